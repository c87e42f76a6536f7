// Y-axis format codes: the applet lines of charts and cubes and the image-chart texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/input.h"
#include "output/yformat.h"

namespace {

// Lets the tests compare what a writer sends to a FILE* as a string. get_yformat and
// get_cube_yformat share this signature, so both can be passed in.
std::string lines_of(void (*writer)(std::FILE*, int, INPUT*), int code, INPUT* p) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    writer(f, code, p);
    // buffer and size are only sure to be up to date once the stream is flushed or closed, so this
    // comes before the copy. The buffer outlives the stream and has to be freed by hand.
    std::fclose(f);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

// Builds the expected lines without any script prefix: two for a code without a pattern, four for
// one with a pattern, which then appears under both chartformat and reportformat.
std::string bare(std::string_view floatdata, std::string_view format, std::string_view pattern) {
    std::string out = "<param name=floatdata value=\"" + std::string(floatdata) + "\">\n<param name=format value=\"" +
                      std::string(format) + "\">\n";
    if (!pattern.empty())
        out += "<param name=chartformat value=\"" + std::string(pattern) + "\">\n<param name=reportformat value=\"" +
               std::string(pattern) + "\">\n";
    return out;
}

// The patterns shared by many rows. In Y the source escapes double the backslashes: the text
// itself has two before each "##".
const std::string D = "-$##,$##,$##";
const std::string P = "-##%,##%,##%";
const std::string Y = "-\\\\##,\\\\##,\\\\##";

}  // namespace

// One code gives different numbers in each variant. Code 7 is 10 / -10 for a chart, -12 / -10 for
// a cube, and format 0 with floatdata 10 for an image chart.
TEST(YFormat, CodesInTheirThreeVariants) {
    struct Case {
        int code;
        const char *chart_fd, *chart_fmt, *cube_fd, *cube_fmt, *image_fmt, *image_fd;
        // Kept apart because codes 13 to 16 carry pattern Y in the applet lines but none in the
        // image texts.
        std::string applet_pattern, image_pattern;
    } cases[] = {
        {0, "12", "-2", "10", "-2", "-2", "12", "", ""},
        {1, "10", "0", "-12", "0", "0", "10", "", ""},
        {2, "11", "-1", "-11", "-1", "-1", "11", "", ""},
        {3, "12", "-2", "10", "-2", "-2", "12", "", ""},
        {4, "10", "-10", "-12", "-10", "-10", "10", "", ""},
        {5, "11", "-11", "-11", "-11", "-11", "11", "", ""},
        {6, "12", "-12", "10", "-12", "-12", "12", "", ""},
        {7, "10", "-10", "-12", "-10", "0", "10", D, D},
        {8, "11", "-11", "-11", "-11", "-11", "11", D, D},
        {9, "12", "-12", "10", "-12", "-12", "12", D, D},
        {10, "10", "0", "-12", "0", "0", "10", P, P},
        {11, "11", "-1", "-11", "-1", "-1", "11", P, P},
        {12, "12", "-2", "10", "-2", "-2", "12", P, P},
        {13, "10", "-10", "10", "-10", "-2", "12", Y, ""},
        {14, "11", "-11", "11", "-11", "-2", "12", Y, ""},
        {15, "12", "-12", "12", "-12", "-2", "12", Y, ""},
        {16, "13", "-13", "13", "-13", "-2", "12", Y, ""},
        {17, "13", "-3", "11", "-3", "-3", "13", "", ""},
        {18, "14", "-4", "12", "-4", "-4", "14", "", ""},
        {19, "15", "-5", "13", "-5", "-5", "15", "", ""},
        {20, "13", "-13", "11", "-13", "-13", "13", "", ""},
        {21, "14", "-14", "12", "-14", "-14", "14", "", ""},
        {22, "15", "-15", "13", "-15", "-15", "15", "", ""},
        {23, "13", "-13", "11", "-13", "-13", "13", D, D},
        {24, "14", "-14", "12", "-14", "-14", "14", D, D},
        {25, "15", "-15", "13", "-15", "-15", "15", D, D},
        {26, "13", "-3", "11", "-13", "-3", "13", P, P},
        {27, "14", "-4", "12", "-14", "-4", "14", P, P},
        {28, "15", "-5", "13", "-15", "-5", "15", P, P},
        {29, "12", "-2", "10", "-2", "-2", "12", "", ""},
    };
    INPUT in;
    in.rpt_compatibility = 4;  // bare tags
    in.sign_applet = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        EXPECT_EQ(lines_of(get_yformat, c.code, &in), bare(c.chart_fd, c.chart_fmt, c.applet_pattern));
        EXPECT_EQ(lines_of(get_cube_yformat, c.code, &in), bare(c.cube_fd, c.cube_fmt, c.applet_pattern));
        // The preset value shows that get_yformat_string() leaves pattern alone for a code without
        // one, so a caller must initialise it.
        std::string format, floatdata, pattern = "untouched";
        get_yformat_string(c.code, format, floatdata, pattern);
        EXPECT_EQ(format, c.image_fmt);
        EXPECT_EQ(floatdata, c.image_fd);
        EXPECT_EQ(pattern, c.image_pattern.empty() ? "untouched" : c.image_pattern);
    }
}

// sign_applet takes precedence: when it is 1, both compatibility values give "doc.writeln". Only
// when it is 0 does the value decide, 2 giving "document.writeln" and 4 the bare tags.
TEST(YFormat, LinePrefixesFollowTheAppletSettings) {
    struct Case {
        int sign_applet, compatibility;
        std::string prefix, suffix;
    } cases[] = {
        {0, 2, "document.writeln('", "');"},
        {0, 4, "", ""},
        {1, 2, "doc.writeln('", "');"},
        {1, 4, "doc.writeln('", "');"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sign_applet) + "/" + std::to_string(c.compatibility));
        INPUT in;
        in.sign_applet = c.sign_applet;
        in.rpt_compatibility = c.compatibility;
        // Code 7 has a pattern, so all four lines are written and the wrapping is checked on each.
        // The line break comes after the suffix, outside the script string.
        EXPECT_EQ(lines_of(get_yformat, 7, &in),
                  c.prefix + "<param name=floatdata value=\"10\">" + c.suffix + "\n" + c.prefix +
                      "<param name=format value=\"-10\">" + c.suffix + "\n" + c.prefix +
                      "<param name=chartformat value=\"" + D + "\">" + c.suffix + "\n" + c.prefix +
                      "<param name=reportformat value=\"" + D + "\">" + c.suffix + "\n");
    }
}
