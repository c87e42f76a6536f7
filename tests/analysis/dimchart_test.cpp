// Chart data files: axis values in order of first appearance, the grid with absent
// combinations as 0, the applet parameters and values file, the image chart's axis files and
// script arguments, and the row-count check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/chart.h"
#include "analysis/dimchart.h"
#include "core/sqmsg.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ChartDir {
    fs::path root;
    ChartDir() {
        std::string tmpl = (fs::temp_directory_path() / "quorchart-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        fs::create_directories(root / "drovenix/user/demo/chart");
    }
    ~ChartDir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// A row file holding text, read back by set_rdb_inline; page text and result.
struct ChartRun {
    int rc;
    std::string page;
};
ChartRun run(INPUT& in, const std::string& rows_text, long long rows, std::FILE* script = nullptr) {
    std::FILE* rows_file = std::tmpfile();
    std::fputs(rows_text.c_str(), rows_file);
    char* page_text = nullptr;
    std::size_t page_size = 0;
    std::FILE* page = open_memstream(&page_text, &page_size);
    in.image_script.reset(script);
    const int rc = set_rdb_inline(page, rows_file, rows, &in, 0);
    std::fclose(page);
    std::fclose(rows_file);
    ChartRun r{rc, page_text ? page_text : ""};
    std::free(page_text);
    return r;
}

TEST(ChartData, NumberTexts) {
    struct Case {
        double value;
        int yformat;
        const char* text;
    };
    const std::vector<Case> cases = {{12, 0, "12"}, {12.5, 0, "12.50"}, {2.5, 18, "2.5000"}, {3, 18, "3"},
                                     {-0.001, 0, "-0"}, {1.23456, 22, "1.23456"}, {7.1, 17, "7.100"}};
    for (const Case& c : cases)
        EXPECT_EQ(convertFloatToString(c.value, yformat_decimals(c.yformat)), c.text) << c.value << " " << c.yformat;
}

TEST(ChartData, AppletParametersAndValuesFile) {
    ChartDir dir;
    INPUT in;
    init_nls(&in, "");
    in.dochome = dir.root.string();
    in.user = "demo";
    in.repname = "sales";
    in.axis1 = "SALES.REGION;x";
    in.axis3 = "QUARTER";
    in.axis2 = "Measures;Amount";
    const ChartRun r = run(in, "A;x;1\nB;x;2\nA;y;3\n", 3);
    ASSERT_EQ(r.rc, 0) << in.errmsg;
    EXPECT_EQ(r.page,
              "<param name=axisorder value=\"3,1,2\">\n"
              "<param name=axis3 value=\"REGION;A;B\">\n"
              "<param name=axis2 value=\"QUARTER;x;y\">\n"
              "<param name=axis1 value=\"Measures;Amount\">\n"
              "<param name=values value=@sales.dat>\n"
              "<param name=path value=/quorvmb/drovenix/user/demo/chart/>\n");
    EXPECT_EQ(slurp(dir.root / "drovenix/user/demo/chart/sales.dat"), "1;3;2;0");

    // A later row of the same combination wins; a NULL measure stays NULL; 25 values break twice.
    in.axis1 = "N";
    in.axis3 = "";
    std::string rows;
    for (int i = 0; i < 25; ++i) rows += "v" + std::to_string(i) + ";" + (i == 3 ? std::string("NULL") : std::to_string(i)) + "\n";
    rows += "v0;99\n";
    const ChartRun many = run(in, rows, 26);
    ASSERT_EQ(many.rc, 0) << in.errmsg;
    EXPECT_NE(many.page.find("<param name=axis2 value=\"N;v0;v1;v2;v3;v4;v5;v6;v7;v8;v9;v10;\nv11;"), std::string::npos)
        << many.page;
    EXPECT_NE(many.page.find(";v20;\nv21;"), std::string::npos) << many.page;
    const std::string values = slurp(dir.root / "drovenix/user/demo/chart/sales.dat");
    EXPECT_EQ(values.substr(0, 12), "99;1;2;NULL;");

    // Values as the row file carries them (a ";" as the substitute byte) become one escaped
    // value each: their own "&semi" stays text, their ";" a value's ";", and an escaped last
    // character ends in its entity's ";" before the list's.
    const ChartRun escaped = run(in, "Beta <b>;1\n&semi;2\nZeta\x7Fz;3\nDelta &;4\n", 4);
    ASSERT_EQ(escaped.rc, 0) << in.errmsg;
    EXPECT_NE(escaped.page.find("<param name=axis2 value=\"N;Beta &lt;b&gt;;&amp;ampsemi;Zeta&amp;semiz;Delta &amp;amp\">"),
              std::string::npos)
        << escaped.page;

    // The row count must match the file.
    const ChartRun shorter = run(in, "a;1\nb;2\nc;3\n", 4);
    EXPECT_EQ(shorter.rc, -1);
    EXPECT_EQ(in.errmsg, "Error: QUOR-0912: Internal error, row cache (4) different from row read (3)\n");
    in.errmsg.clear();
    in.axis4 = ";";
    const ChartRun bad4 = run(in, "a;1\n", 1);
    EXPECT_EQ(bad4.rc, -1);
    EXPECT_EQ(in.errmsg, "Error: QUOR-0103: Internal error, axis4 is not defined correctly\n");
    EXPECT_TRUE(in.axis4.empty());
}

TEST(ChartData, ImageChartFilesAndArguments) {
    ChartDir dir;
    INPUT in;
    init_nls(&in, "");
    in.dochome = dir.root.string();
    in.user = "demo";
    in.repname = "img";
    in.gen_image = 1;
    in.appletsize = "400,300";
    in.axis1 = "Region";
    in.axis2 = "M;Amount";
    char* script_text = nullptr;
    std::size_t script_size = 0;
    std::FILE* script = open_memstream(&script_text, &script_size);
    const ChartRun r = run(in, "A;1\nB;2\n", 2, script);
    in.image_script.close();
    const std::string args = script_text ? script_text : "";
    std::free(script_text);
    ASSERT_EQ(r.rc, 0) << in.errmsg;
    EXPECT_EQ(r.page, "");
    const std::string chart = (dir.root / "drovenix/user/demo/chart/").string();
    // The chart engine's input files and its log lie in the run's private folder beside the
    // chart folder.
    const std::string work = chart_image_folder(&in) + "/";
    EXPECT_EQ(work.rfind(chart + ".img.gif.part-", 0), 0u) << work;
    EXPECT_EQ(args, "'@" + work + "img__0_M.dat' '@" + work + "img__0_Region.dat' - - '@" + work +
                        "img__0.dat' '2,1' - '0,1,2' '400' '300' >'" + work + "img.log' 2>&1\n");
    EXPECT_EQ(slurp(work + "img__0_Region.dat"), "Region;A;B");
    EXPECT_EQ(slurp(work + "img__0_M.dat"), "M;Amount");
    EXPECT_EQ(slurp(work + "img__0.dat"), "1;2");
    take_picture_stage(&in);
    EXPECT_FALSE(fs::exists(work));
    // An axis named like a path is refused.
    in.axis1 = "../up";
    EXPECT_EQ(run(in, "A;1\n", 1).rc, -1);
}

}  // namespace
