// The readers of the ";"-lists the engines take at the start of a run: sub-style, break
// levels, column prefixes and suffixes, cross-tab summary labels, and break-row labels.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engines/brkinfo.h"
#include "core/input.h"
#include "core/sqmsg.h"
#include "engines/brkfun.h"

// A value that passes "1;" is split at the "|" into a level and a style. Both are stored before
// they are checked, so "1;1|3" fails with level 1 and style 3 already set. "2;1|3" is refused on
// its first field, and both stay 0. An empty list is an error for style 3 but not for style 5.
TEST(ListReaders, Substyle) {
    struct Case {
        int repstyle;
        const char* substyle;
        int rc, level, style;
        std::string errmsg;
    } cases[] = {
        {5, "", 0, 0, 0, ""},
        {3, "", -1, 0, 0, "Error: QUOR-1675: Substyle is not set.\n"},
        {12, "2;1|3", -1, 0, 0, "Error: QUOR-1620: Only one sub report style allow.\n"},
        {12, "1;1|3", -1, 1, 3, "Error: QUOR-1621: Substyle Report need to begin at least at second break\n"},
        {12, "1;2|6", -1, 2, 6,
         "Error: QUOR-1622: Only master detail report, form, label, drill, and break style allow in substyle report.\n"},
        {12, "1;2|4", 0, 2, 4, ""},
        {12, "1;3|8", 0, 3, 8, ""},
        // Only the second ";" field counts, and only with its "|".
        {12, "1;3|4;2|6", 0, 3, 4, ""},
        {12, "1;;3|4", -1, 0, 0, "Error: QUOR-1621: Substyle Report need to begin at least at second break\n"},
        {12, "1;3", -1, 0, 0, "Error: QUOR-1621: Substyle Report need to begin at least at second break\n"},
        {12, "1", -1, 0, 0, "Error: QUOR-1621: Substyle Report need to begin at least at second break\n"},
        {12, " 1; 2| 3", 0, 2, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.repstyle) + " " + c.substyle);
        INPUT in;
        init_nls(&in, "");
        in.repstyle = ReportStyle{c.repstyle};
        in.substyle = c.substyle;
        // The level starts at 0, so a row expecting 0 cannot tell a level left alone from one set
        // to 0.
        int level = 0;
        EXPECT_EQ(get_substyle_info(&in, level), c.rc);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(code_value(in.substyle_style), c.style);
        EXPECT_EQ(in.errmsg, c.errmsg);
    }
}

// The first two entries fill slots 1 and 2, and the third fills slot 0, the grand total. An entry
// that is missing, blank or "null" keeps the default text, and "|0" clears the flag that is
// otherwise 1. So "Sum|0;null;All" gives All, Sum, Total of with flags 1, 0, 1.
TEST(ListReaders, CrossTabSummaryLabels) {
    struct Case {
        const char* slabel;
        std::array<std::string, 3> labels;
        std::array<int, 3> flags;
    } cases[] = {
        {"", {"Grand Total", "Total of", "Total of"}, {1, 1, 1}},
        {"Sum|0;null;All", {"All", "Sum", "Total of"}, {1, 0, 1}},
        {"A;B", {"Grand Total", "A", "B"}, {1, 1, 1}},
        {"A", {"Grand Total", "A", "Total of"}, {1, 1, 1}},
        {";B|1;All|0", {"All", "Total of", "B"}, {0, 1, 1}},
        {"A;B;null", {"Grand Total", "A", "B"}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slabel);
        INPUT in;
        in.slabel = c.slabel;
        std::array<std::string, 3> labels;
        std::array<int, 3> flags{};
        EXPECT_EQ(get_xtab_summ_label(&in, 2, labels, flags), 0);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(flags, c.flags);
    }
}

// A label that begins with "null", such as "nullx", gives way to the function name and the column
// name. The saved label uses neither the function nor its label, only the column name and value.
TEST(ListReaders, BreakRowLabels) {
    struct Case {
        int level;
        const char* label;
        std::string text, savetext;
    } cases[] = {
        {1, "Dept", "Dept <font color=blue>10</font>", "DEPTNO <font color=blue>10</font>"},
        {2, "null", "Sum of JOB <font color=blue>CLERK</font>", "JOB <font color=blue>CLERK</font>"},
        {1, "nullx", "Sum of DEPTNO <font color=blue>10</font>", "DEPTNO <font color=blue>10</font>"},
    };
    INPUT in;
    // Level 1 owns two columns and level 2 owns one, so the value for level 2 is values[2], CLERK,
    // after the two of level 1. The names are indexed by level, which is why slot 0 is blank.
    const std::array<int, 2> counts{2, 1};
    const std::array<std::string, 4> values{"10", "ACCOUNTING", "CLERK", "1300"};
    const std::array<std::string, 3> names{"", "DEPTNO", "JOB"};
    const std::array<int, 4> widths{2, 10, 5, 4}, precisions{0, 0, 0, 0}, types{1, 1, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BreakFunction fn;
        fn.level = c.level;
        fn.name = "Sum";
        fn.label = c.label;
        std::string out;
        EXPECT_EQ(get_column_label(&in, out, counts, fn, values, names, {}, widths, precisions, types), 0);
        EXPECT_EQ(out, c.text);
        // The same string is passed again, so this call has to replace the text of the previous
        // one, not append to it.
        EXPECT_EQ(get_column_savelabel(&in, out, counts, c.level, values, names, {}, widths, precisions, types), 0);
        EXPECT_EQ(out, c.savetext);
    }
}
