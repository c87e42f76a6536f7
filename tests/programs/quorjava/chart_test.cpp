// The chart engine classes of the launcher: GIF pictures of known values decoded again with
// libgd (size, bar heights, pie slice areas), the number texts of the value axis, and the
// failures (a value file that cannot be read).
#include <gd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher.h"
#include "plotengine.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder that lives as long as the object, so the pictures and value files vanish even
// when an ASSERT leaves the test early.
struct Folder {
    fs::path root;
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "quorplot-XXXXXX").string();
        // mkdtemp() replaces the X's in place, hence the writable string.
        root = mkdtemp(tmpl.data());
    }
    ~Folder() {
        // With the error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string file(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(root / name, std::ios::binary) << text;
        return (root / name).string();
    }
};

// Owns a decoded GIF. im stays null if the file is missing or cannot be decoded, so a test must
// check it before calling the methods.
struct Picture {
    gdImagePtr im = nullptr;
    explicit Picture(const fs::path& path) {
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            im = gdImageCreateFromGif(f);
            std::fclose(f);
        }
    }
    ~Picture() {
        if (im) gdImageDestroy(im);
    }
    // The palette entry of chart colour i, or -1.
    int colour(int i) const {
        int r, g, b;
        chart_colour(i, r, g, b);
        // An absent colour gives -1, which no pixel holds: top_of() then also returns -1 and
        // count() returns 0.
        return gdImageColorExact(im, r, g, b);
    }
    // The topmost row holding colour c, or -1.
    int top_of(int c) const {
        // Rows run from the top downwards, so a taller bar gives a smaller result.
        for (int y = 0; y < gdImageSY(im); ++y)
            for (int x = 0; x < gdImageSX(im); ++x)
                if (gdImageGetPixel(im, x, y) == c) return y;
        return -1;
    }
    long count(int c) const {
        long n = 0;
        // Each match adds 1, which makes the sum the colour's area in pixels.
        for (int y = 0; y < gdImageSY(im); ++y)
            for (int x = 0; x < gdImageSX(im); ++x) n += gdImageGetPixel(im, x, y) == c;
        return n;
    }
};

// Runs a class through the launcher; its one output line (empty on success).
std::string launch_words(const std::vector<std::string>& words) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    launch(words, out);
    // Closing comes first, as it brings text and size up to date.
    std::fclose(out);
    std::string s = text ? text : "";
    std::free(text);
    return s;
}

// Draws 10, 30 and 20 with the 2D and the 3D engine and compares where the bars begin, not their
// exact pixels, so the check holds for both looks.
TEST(ChartPicture, BarHeightsFollowTheValues) {
    Folder d;
    const std::string measure = d.file("m.dat", "Measure;SAL");
    const std::string cats = d.file("c.dat", "JOB;CLERK;MANAGER;O'Brien");
    const std::string values = d.file("v.dat", "10;30;20");
    struct Case {
        const char* engine;
        const char* template_name;
    };
    for (const Case& c : {Case{"quorvmb.Plot2DKit.Plot2DEngine", "default2D"}, Case{"quorvmb.PlotKit.PlotEngine", "default3D"}}) {
        const std::string base = (d.root / c.template_name).string();
        // base carries no ending; the engine adds ".gif". The last two words, 400 and 300, come
        // back as the picture's width and height.
        const std::string out = launch_words({"-cp", "x", c.engine, "/none", c.template_name, base, "Pay#+#+#+#+12#+#+",
                                              "--", ";12,-2,-,-,-", "@" + measure, "@" + cats, "-", "-", "@" + values,
                                              "2,1", "-", "0,1,2", "400", "300"});
        EXPECT_EQ(out, "") << c.engine;
        Picture p(base + ".gif");
        ASSERT_NE(p.im, nullptr) << c.engine;
        EXPECT_EQ(gdImageSX(p.im), 400) << c.engine;
        EXPECT_EQ(gdImageSY(p.im), 300) << c.engine;
        // One series: each category has its own colour, the legend lies below the bars.
        const int low = p.top_of(p.colour(0)), high = p.top_of(p.colour(1)), mid = p.top_of(p.colour(2));
        // These must stop the test: a missing bar gives -1, which would pass the comparisons below
        // as a very high one.
        ASSERT_GE(low, 0) << c.engine;
        ASSERT_GE(high, 0) << c.engine;
        ASSERT_GE(mid, 0) << c.engine;
        // y grows downwards: the bar for 30 has the smallest row, then 20, then 10.
        EXPECT_LT(high, mid) << c.engine;
        EXPECT_LT(mid, low) << c.engine;
    }
}

// Passes names and values directly as words instead of "@" files and gives no size, so the picture
// falls back to 620 by 400.
TEST(ChartPicture, PieSlicesFollowTheValues) {
    Folder d;
    const std::string base = (d.root / "pie").string();
    // The one-row form: measure names, then the values of the one row.
    const std::string out = launch_words({"quorvmb.Plot2DKit.Plot2DEngine", "/none", "pie2D", base, "#+#+#+#+12#+#+",
                                          "--", ";12,-2,-,-,-", "Measure;A;B;C", "None;VALUE", "-", "-", "20;60;20",
                                          "-", "-", "0,1,2"});
    EXPECT_EQ(out, "");
    Picture p(base + ".gif");
    ASSERT_NE(p.im, nullptr);
    EXPECT_EQ(gdImageSX(p.im), 620);
    EXPECT_EQ(gdImageSY(p.im), 400);
    const long a = p.count(p.colour(0)), b = p.count(p.colour(1)), c = p.count(p.colour(2));
    // Needed before the ratios, since b > 2 * a would also hold for a slice that was never drawn.
    EXPECT_GT(a, 0);
    // 60 against 20 is a ratio of 3; asking for more than 2 leaves room for pixels lost to edges.
    EXPECT_GT(b, 2 * a);
    EXPECT_GT(b, 2 * c);
}

// Whatever goes wrong, the launcher must print a single error line and leave no picture behind.
TEST(ChartPicture, FailuresAreOneErrorLine) {
    Folder d;
    const std::string base = (d.root / "x").string();
    const std::string measure = d.file("m.dat", "Measure;SAL");
    const std::string cats = d.file("c.dat", "JOB;A;B");
    // Only the path is made; the file is never written.
    const std::string gone = (d.root / "gone.dat").string();
    struct Case {
        const char* name;
        std::vector<std::string> data;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"missing values file", {"@" + measure, "@" + cats, "-", "-", "@" + gone, "2,1", "-", "0,1,2", "400", "300"},
         "error: cannot read the value file "},
        {"missing axis file", {"@" + measure, "@" + gone, "-", "-", "@" + cats, "2,1", "-", "0,1,2", "400", "300"},
         "error: cannot read the value file "},
        {"no data", {}, "error: usage: "},
        {"data without values", {"@" + measure}, "error: no chart data given"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"quorvmb.Plot2DKit.Plot2DEngine", "/none", "default2D", base, "#+#+", "--",
                                          ";12,-2,-,-,-"};
        // The row's words follow the common ones, so the row with no data ends right after the
        // format word and gets the usage line.
        words.insert(words.end(), c.data.begin(), c.data.end());
        const std::string out = launch_words(words);
        // A search limited to position 0 tests the beginning only, as the rest of the message may
        // vary.
        EXPECT_EQ(out.rfind(c.line, 0), 0u) << c.name << ": " << out;
        // The first line break must be the last character, which rules out a second line.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << c.name;
        EXPECT_FALSE(fs::exists(base + ".gif")) << c.name;
    }
}

// Reads the arguments without drawing, to pin down how the two longer forms fill categories,
// series and values.
TEST(ChartPicture, ArgumentForms) {
    Folder d;
    const std::string first = d.file("f0.dat", "REGION;East;West");
    const std::string one = d.file("f1.dat", "1;2");
    const std::string two = d.file("f2.dat", "3;4");
    const std::string measure = d.file("m.dat", "Measure;S1;S2");
    const std::string series = d.file("s.dat", "Q;x;y");
    const std::string cats = d.file("c.dat", "R;A;B");
    // Eight values for 2 measures, 2 series and 2 categories. The measure changes fastest, then
    // the series, then the category: A takes 1 to 4 and B the rest, so "x S1" is {1, 5}. NULL
    // counts as 0, giving {4, 0} for "y S2".
    const std::string grid = d.file("g.dat", "1;2;3;4;5;6;7;NULL");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> categories, series;
        std::vector<std::vector<double>> values;
    };
    const std::vector<Case> cases = {
        {"combination with a parameter file",
         {"/t", "default3D", "/o/b", "#+#+", "--", "/t/p.txt", ";13,-2,-,-,-", "@" + first, "Measure;Sales;Cost",
          "2,2,1", "..", "..", "0", "1", "2", "@" + one, "@" + two, "-", "-", "0,1,2"},
         {"East", "West"}, {"Sales", "Cost"}, {{1, 2}, {3, 4}}},
        {"three axes",
         {"/t", "default3D", "/o/b", "#+#+", "--", ";13,-2,-,-,-", "@" + measure, "@" + series, "@" + cats, "-", "-",
          "@" + grid, "3,1,2", "-", "0,1,2", "500", "bad"},
         {"A", "B"}, {"x S1", "x S2", "y S1", "y S2"}, {{1, 5}, {2, 6}, {3, 7}, {4, 0}}},
    };
    for (const Case& c : cases) {
        ChartData chart;
        std::string error;
        ASSERT_EQ(read_chart_arguments(c.args, true, chart, error), 0) << c.name << ": " << error;
        EXPECT_EQ(chart.output, "/o/b.gif") << c.name;
        EXPECT_EQ(chart.categories, c.categories) << c.name;
        EXPECT_EQ(chart.series, c.series) << c.name;
        EXPECT_EQ(chart.values, c.values) << c.name;
    }
    ChartData chart;
    std::string error;
    // The same row ends in "500" and "bad": the width is taken, while the unreadable height falls
    // back to the default without an error.
    ASSERT_EQ(read_chart_arguments(cases[1].args, true, chart, error), 0);
    EXPECT_EQ(chart.width, 500);
    EXPECT_EQ(chart.height, CHART_DEFAULT_HEIGHT);
}

// The rows show the code's effect: -2 gives two decimals, -12 the same with thousands commas, -10
// commas and no decimals. A pattern adds its sign, so -5 becomes "-$5". A value that rounds to
// zero loses its minus: -0.001 is "0.00".
TEST(ChartPicture, AxisNumberTexts) {
    struct Case {
        double value;
        int code;
        const char* pattern;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1234.5, -2, "", "1234.50"},     {1234.5, -12, "", "1,234.50"},  {1234567, -10, "", "1,234,567"},
        {-1234, -10, "", "-1,234"},      {0.1234, -4, "", "0.1234"},     {50, -10, "-##%,##%,##%", "50%"},
        {-5, -10, "-$##,$##,$##", "-$5"}, {-0.001, -2, "", "0.00"},       {100, 0, "", "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chart_number_text(c.value, c.code, c.pattern), c.text) << c.value << " " << c.code;
}

}  // namespace

namespace {

// Category labels that do not fit are thinned, never cut to a common prefix: sixteen
// quarters "2020-Q1" ... of 40 pixels each in slots of 25 pixels show every second one.
TEST(ChartPicture, CategoryLabelsThinned) {
    struct Case {
        int widest;
        double slot;
        int count;
        int step;
    };
    // The step is the smallest that gives the widest label 6 pixels to spare: 40 fits a slot of 46
    // but not 45.9, and slots of 10 need 5 of them. It never exceeds the label count, so 400 in
    // slots of 10 stops at 16, and a slot of 0 gives 1 instead of a division by zero.
    const std::vector<Case> cases = {
        {40, 60, 16, 1}, {40, 46, 16, 1}, {40, 45.9, 16, 2}, {40, 25, 16, 2},
        {40, 10, 16, 5}, {400, 10, 16, 16}, {40, 0, 16, 1}, {40, 5, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(category_label_step(c.widest, c.slot, c.count), c.step)
            << c.widest << " px in " << c.slot << " px slots of " << c.count;
}

}  // namespace
