// Formula measures, summary settings and summary labels of cross-tabs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/crosssum.h"

namespace {

// Checks formula evaluation and the parsing of summary settings and labels by calling the
// functions directly on an INPUT, with no database or page output. Formula text first goes through
// compute_xtab_formula for one result, then through calc_xtab_formula, which fills the formula
// columns behind the plain measures. The last test feeds in the raw setting strings and compares
// the parsed vectors whole, so their padding and defaults count too.
TEST(CrossSum, FormulaMeasures) {
    INPUT in;
    struct Case {
        const char* formula;
        std::vector<double> values;
        int rc;
        double result;
    };
    const std::vector<Case> cases = {
        {"m1/m2", {10, 4}, 0, 2.5},
        {"m1 / m2", {10, 0}, 2, 0},          // division by zero
        {"m1-m2", {10, -5}, 0, 15},          // a negative operand
        {"m2*m1", {-3, -2}, 0, 6},
        {"(m1+m2)*2", {1.5, 2}, 0, 7},
        {"m3+1", {1, 2}, -1, 0},             // no third plain measure
        {"m0", {1, 2}, -1, 0},
        {"m1+", {1, 2}, -1, 0},              // a bad text
        {"m12", {1, 2}, -1, 0},
    };
    for (const Case& c : cases) {
        // The result is compared only where the case expects success, so a failing formula may
        // leave anything here.
        double r = -999;
        const int rc = compute_xtab_formula(&in, c.formula, static_cast<int>(c.values.size()), c.values.data(), r);
        EXPECT_EQ(rc, c.rc) << c.formula;
        if (c.rc == 0) {
            EXPECT_DOUBLE_EQ(r, c.result) << c.formula;
        }
        // A failure shows in the return code alone. Both fields must stay untouched, also because
        // the cases share one INPUT.
        EXPECT_EQ(in.error, 0) << c.formula;
        EXPECT_TRUE(in.errmsg.empty()) << c.formula;
    }
    // A text that would pass its bound once the measures are put in fails.
    std::string longer = "m1";
    while (longer.size() < 400) longer += "+m1";
    // The text has 134 references in 401 characters; at nine digits each it grows to 1339.
    const double big[] = {123456789.0};
    double r = 0;
    EXPECT_EQ(compute_xtab_formula(&in, longer, 1, big, r), -1);
}

TEST(CrossSum, FormulaColumnsOfASum) {
    INPUT in;
    in.formula_count = 2;
    in.formulas[0] = "m1/m2";
    in.formulas[1] = "m2-m1";
    // The two 99s are placeholders that must be overwritten: 6/0 becomes null and 0-6 becomes -6.
    std::vector<double> v = {6, 0, 99, 99};
    calc_xtab_formula(&in, 2, 4, v.data());
    EXPECT_TRUE(test_crosstab_null(v[2]));
    EXPECT_EQ(v[3], -6);
}

TEST(CrossSum, SettingsAndLabels) {
    struct Case {
        const char* meas;
        const char* startbrk;
        int row_dims;
        std::vector<int> types, kinds;
        int levels;
        std::vector<int> entries;
    };
    // Missing measure entries become 0, levels stop one short of the row dimensions (5 becomes 1
    // for two), and a missing break entry counts as 1.
    const std::vector<Case> cases = {
        {"1|1;2", "2;1;0", 3, {1, 2, 0}, {1, 0, 0}, 2, {1, 0}},
        {"4|3;", "5;1;1;1;1;1", 2, {4, 0, 0}, {3, 0, 0}, 1, {1}},
        {"", "", 2, {0, 0, 0}, {0, 0, 0}, 0, {}},
        {"1|1;1|2;1|0", "1", 2, {1, 1, 1}, {1, 2, 0}, 1, {1}},
    };
    for (const Case& c : cases) {
        INPUT in;
        in.meas = c.meas;
        in.startbrk = c.startbrk;
        XTabSummaryInfo info;
        get_crosstab_summ_info(&in, 3, info, c.row_dims);
        EXPECT_EQ(info.types, c.types) << c.meas;
        EXPECT_EQ(info.kinds, c.kinds) << c.meas;
        EXPECT_EQ(info.levels, c.levels) << c.startbrk;
        EXPECT_EQ(info.break_entries, c.entries) << c.startbrk;
    }
    struct Labels {
        const char* slabel;
        int levels;
        std::vector<std::string> labels;
        std::vector<int> flags;
    };
    // Result 0 is the grand total, read from the entry after the last level; null or a missing
    // entry keeps the default text.
    const std::vector<Labels> label_cases = {
        {"", 2, {"Grand Total", "Total of", "Total of"}, {1, 1, 1}},
        {"Region total|0;null;All", 2, {"All", "Region total", "Total of"}, {1, 0, 1}},
        {"Sub;null", 1, {"Grand Total", "Sub"}, {1, 1}},
        {"x;Everything|0", 1, {"Everything", "x"}, {0, 1}},
    };
    for (const Labels& c : label_cases) {
        INPUT in;
        in.slabel = c.slabel;
        std::vector<std::string> labels;
        std::vector<int> flags;
        get_xtab_summ_label(&in, c.levels, labels, flags);
        EXPECT_EQ(labels, c.labels) << c.slabel;
        EXPECT_EQ(flags, c.flags) << c.slabel;
    }
}

}  // namespace
