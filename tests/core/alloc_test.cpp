/*
 * Checks what survives in an INPUT record when init_command prepares it for the next command.
 * Per-command values must return to their defaults, configuration must stay, and an open page list
 * must be closed with its text on disk. A separate table covers set_capped, the copy that cuts
 * text to a field's capacity.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/input.h"

TEST(RunContext, PerCommandReset) {
    // The rows differ only in three flags. Any one of them, when set, keeps tmp_output at 1; with
    // all three at 0 it is cleared.
    struct Case {
        const char* name;
        int compound, frame, batch_mode;
        int tmp_output_after;
    } cases[] = {
        {"interactive command returns to the user folders", 0, 0, 0, 0},
        {"batch run keeps its output folder", 0, 0, 1, 1},
        {"compound keeps it", 1, 0, 0, 1},
        {"frame keeps it", 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        // From here on fields get values unlike their defaults, so a field that the reset misses
        // shows up below.
        in.max_return_rows = 77;
        in.dochome = "/docs";
        in.rpt_compatibility = 6;
        in.compound = c.compound;
        in.frame = c.frame;
        in.batch_mode = c.batch_mode;
        in.tmp_output = 1;
        in.out_type = OUT_HTML_CSV;
        in.rowpages = 50;
        in.reptitle = "Title";
        in.sql = "select 1";
        in.hcolor = "ff0000";
        in.mcolor = "00ff00";
        in.scolor = "0000ff";
        in.csvdelimiter = "tab";
        in.nls_conf = "DEFAULT_LANGUAGE x";
        in.dimfmt_level[3] = 2;
        in.dimfmt_type[3] = 2;
        in.form_output = 1;
        in.image_url = "http://x";
        in.sum_formats.assign(MAX_SUMMARY_FORMATS, SummaryFormat{});
        in.sum_formats[5].label_on = 1;
        // The array lives on the stack, so the record only borrows it: the reset may null the
        // pointer but must not free it.
        int widths[3] = {};
        in.col_widths = widths;
        in.ntier_names.insert("page1");

        EXPECT_EQ(init_command(&in), 0);

        EXPECT_EQ(in.tmp_output, c.tmp_output_after);
        EXPECT_EQ(in.out_type, OUT_HTML);
        EXPECT_EQ(in.rowpages, 200);
        EXPECT_EQ(in.reptitle, "");
        EXPECT_EQ(in.sql, "");
        EXPECT_EQ(in.hcolor, "ff0000");  // a configured header colour survives
        // Unlike the header colour, these two go back to the default even when they were set.
        EXPECT_EQ(in.mcolor, "cccccc");
        EXPECT_EQ(in.scolor, "cccccc");
        EXPECT_EQ(in.csvdelimiter, ",");
        EXPECT_EQ(in.nls_conf, "");
        // Index 3 shows that the reset goes past the first entries of the arrays.
        EXPECT_EQ(in.dimfmt_level[3], -1);
        EXPECT_EQ(in.dimfmt_type[3], 1);
        EXPECT_EQ(in.form_output, -1);
        EXPECT_EQ(in.image_url, "");
        EXPECT_TRUE(in.sum_formats.empty()) << "the previous command's summary formats are gone";
        EXPECT_EQ(in.col_widths, nullptr);
        EXPECT_EQ(in.ntier_names.count("page1"), 0u);
        // configuration values are not part of the reset
        EXPECT_EQ(in.max_return_rows, 77);
        EXPECT_EQ(in.dochome, "/docs");
        EXPECT_EQ(in.rpt_compatibility, 6);
    }
    // The other half of the header colour rule: an empty value is filled with the default.
    INPUT empty_header;
    init_command(&empty_header);
    EXPECT_EQ(empty_header.hcolor, "cccccc");
}

// The 80- and 1024-character inputs are one character too long, so an off-by-one in the cut fails
// here.
TEST(RunContext, CappedCopies) {
    struct Case {
        std::size_t capacity;
        std::string text;
        std::string expected;
    } cases[] = {
        {USER_CAP, std::string(200, 'u'), std::string(127, 'u')},
        {USER_CAP, "fin", "fin"},
        {CHARSET_CAP, std::string(80, 'c'), std::string(79, 'c')},
        {ERRMSG_CAP, std::string(1024, 'e'), std::string(1023, 'e')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Old content must be replaced, not appended to.
        std::string buffer = "old";
        set_capped(buffer, c.text, c.capacity);
        EXPECT_EQ(buffer, c.expected);
    }
}

// The page list of one command is finished before the next command starts: its names reach
// the file and nothing of it is carried over.
TEST(RunContext, PageListClosedAtReset) {
    // A writable array is needed because mkstemp replaces the X characters in place.
    char path[] = "/tmp/quor-dsc-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    INPUT in;
    in.dsc_file.open(path, "w");
    ASSERT_TRUE(in.dsc_file);
    // The text may still sit in the stream's buffer; reading it back after the reset proves it was
    // flushed.
    std::fputs("page__1.htm\n", in.dsc_file.get());
    EXPECT_EQ(init_command(&in), 0);
    EXPECT_FALSE(in.dsc_file);
    std::FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    std::remove(path);
    EXPECT_STREQ(line, "page__1.htm\n");
}
