// Parsing of summary functions and formulas, their accumulation and the formula values.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"
#include "engines/brkfun.h"
#include "output/cellfmt.h"

// Cases leave the trailing expectations they do not check at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace engine_test;

// Drives the summary code from its text form to its final numbers, mostly through tables of cases.
// Parsing cases fill one SummarySet in two calls, formulas first and plain functions second, and
// compare either the counts or the exact error text. Accumulation feeds rows one at a time and
// reads the finished text, while formula evaluation gets ready-made BreakSummary values instead of
// parsed ones. The string helpers build long startfun texts for the limit cases; their items end
// in a semicolon, so they can be joined without a separator.
std::string repeat(const std::string& item, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += item;
    return s;
}

// Each formula gets its own output column, because two formulas at the same column and break are
// refused. All of them read r_sum3, so one hidden function serves them all: formulas(2) gives
// "r_formula=r_sum3+1;3;1;r_formula=r_sum3+1;4;1;".
std::string formulas(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "r_formula=r_sum3+1;" + std::to_string(3 + i) + ";1;";
    return s;
}

TEST(BreakFunctions, ParsesStartfun) {
    // A startfun is a run of function;column;level triples. Level 0 lands in the grand summaries
    // and the other levels used here in the break summaries.
    struct Case {
        const char* name;
        std::string startfun;
        // Columns up to this number are break columns and take no summary: with 2, column 2 is
        // refused and column 3 accepted.
        int break_columns;
        int rc;
        std::string errmsg;
        // Hidden functions are those a formula needs but the text does not state. They are
        // included in functions as well, so hidden is a part of that count, not an addition to it.
        int functions, hidden, formulas, grand, breaks;
        std::string first_grand_label;
    };
    // In "r_count;3;1;r_formula=r_sum3/r_count3;3;1" the count is already stated, so only the sum
    // is added: 2 functions, 1 of them hidden. Without the stated count, both functions are
    // hidden.
    const std::vector<Case> cases = {
        {"one break and one grand summary", "r_sum;3;1;r_count;4;0", 2, 0, "", 2, 0, 0, 1, 1, "Report Count"},
        {"r_summary reads as a sum", "r_summary;3;0", 2, 0, "", 1, 0, 0, 1, 0, "Report Sum"},
        {"a function on a break column", "r_sum;2;1", 2, -1,
         "Error: QUOR-1617: Internal error: Summary function can't be apply on break column: 2\n"},
        {"column 0", "r_sum;x;1", 2, -1, "Error: QUOR-1609: Internal error: Summary function column is not a number: x\n"},
        {"an unknown word", "r_median;3;1", 2, -1,
         "Error: QUOR-1677: Internal error: Wrong summary function name: r_median\n"},
        {"a formula adds its hidden functions", "r_formula=r_sum3/r_count3;3;1", 2, 0, "", 2, 2, 1, 0, 2},
        {"a formula reuses a stated function", "r_count;3;1;r_formula=r_sum3/r_count3;3;1", 2, 0, "", 2, 1, 1, 0, 2},
        {"an unknown formula token", "r_formula=r_med3/2;3;1", 2, -1,
         "Error: QUOR-1632: Internal error: formula Summary function error: r_med3/2\n"},
        {"two formulas in one place", "r_formula=r_sum3*2;4;1;r_formula=r_sum3*3;4;1", 2, -1,
         "Error: QUOR-1658: Formula output position conflict with another formula output postion at column: 4 and "
         "break: 1\n"},
        {"50 formulas", formulas(50), 2, 0, "", 1, 1, 50, 0, 1},
        {"51 formulas", formulas(51), 2, -1, "Error: QUOR-1652: Too many user defined formulas, Maximum allowed: 50\n"},
        {"100 break summaries", repeat("r_sum;3;1;", 100), 2, 0, "", 100, 0, 0, 0, 100},
        {"101 break summaries", repeat("r_sum;3;1;", 101), 2, -1,
         "Error: QUOR-1654: Too many break summary functions, Maximum allowed: 100\n"},
        {"101 grand summaries", repeat("r_sum;3;0;", 101), 2, -1,
         "Error: QUOR-1653: Too many report summary functions, Maximum allowed: 100\n"},
        // Columns beyond the select list (60 items here) are refused before anything is kept.
        {"a function beyond the select list", "r_sum;61;1", 2, -1,
         "Error: QUOR-1609: Internal error: Summary function column is not a number: 61\n"},
        {"a function at the largest integer", "r_sum;2147483647;1", 2, -1,
         "Error: QUOR-1609: Internal error: Summary function column is not a number: 2147483647\n"},
        {"a formula placed beyond the select list", "r_formula=r_sum2*2;2147483647;1", 2, -1,
         "Error: QUOR-1609: Internal error: Summary function column is not a number: 2147483647\n"},
        {"a formula reading a column beyond the select list", "r_formula=r_sum257*2;4;1", 2, -1,
         "Error: QUOR-1609: Internal error: Summary function column is not a number: 257\n"},
        {"the last select item", "r_sum;60;0", 2, 0, "", 1, 0, 0, 1, 0},
    };
    EngineHome h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh("select 1 from dual", "f");
        h.in.startfun = c.startfun;
        SummarySet set;
        // The select list is given as 60 items, which makes column 60 the last one accepted. The
        // second call runs only after the first succeeds, so rc and errmsg belong to the first
        // step that failed.
        int rc = get_formula_function_info(&h.in, set, c.break_columns, 60);
        if (rc == 0) rc = get_sumfun_info(&h.in, set);
        EXPECT_EQ(rc, c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(h.in.errmsg, c.errmsg);
            // After a refusal the contents of the set are not checked, only the code and the
            // message.
            continue;
        }
        EXPECT_EQ(set.function_count, c.functions);
        int hidden = 0;
        // Only the first function_count entries are in use, so the loop stops there and not at the
        // end of the array.
        for (int i = 0; i < set.function_count; ++i) hidden += set.functions[static_cast<std::size_t>(i)].hidden;
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(set.formula_count, c.formulas);
        EXPECT_EQ(set.grand_count, c.grand);
        EXPECT_EQ(set.break_count, c.breaks);
        if (!c.first_grand_label.empty()) { EXPECT_EQ(set.grand[0].label, c.first_grand_label); }
    }
}

// More functions than the array holds (each formula token adds a hidden one) fail cleanly.
TEST(BreakFunctions, BoundsHiddenFunctions) {
    EngineHome h;
    h.fresh("select 1 from dual", "f");
    std::string startfun;
    // 50 formulas of 6 tokens ask for 300 different functions, above the 256 allowed, while the
    // number of formulas stays at its own limit of 50 and does not fail first.
    for (int f = 0; f < 50; ++f) {
        std::string expr = "r_formula=";
        for (int t = 0; t < 6; ++t) {
            // i runs from 0 to 299 and the columns from 4 to 253, inside the 255 given below. At i
            // = 250 the column wraps back to 4, and the change to r_min keeps that pair different
            // from the r_max one at i = 0.
            const int i = f * 6 + t;
            expr += (t ? "+" : "") + std::string(i < 250 ? "r_max" : "r_min") + std::to_string(4 + i % 250);
        }
        startfun += expr + ";" + std::to_string(3 + f) + ";1;";
    }
    h.in.startfun = startfun;
    SummarySet set;
    EXPECT_EQ(get_formula_function_info(&h.in, set, 2, 255), -1);
    EXPECT_EQ(h.in.errmsg, "Error: QUOR-1654: Too many break summary functions, Maximum allowed: 256\n");
    // Even on failure the count must stay within the array, since callers index functions by it.
    EXPECT_LE(set.function_count, MAX_BREAK_FUNCTIONS);
}

TEST(BreakFunctions, Accumulates) {
    struct Case {
        const char* name;
        int function;
        std::vector<const char*> values;
        std::string text;  // the summary text with width 10 and 2 decimals
    };
    // Distinct count compares a value with the one before it, so a, a, b, a has three runs and
    // gives 3, although only two values differ. Counts print without decimals; the average of 1, 2
    // and 6 prints as 3.00.
    const std::vector<Case> cases = {
        {"sum", SUMFUN_SUM, {"1.5", "2", "-.5"}, "3.00"},
        {"average", SUMFUN_AVERAGE, {"1", "2", "6"}, "3.00"},
        {"maximum", SUMFUN_MAXIMUM, {"-3", "-1", "-2"}, "-1.00"},
        {"minimum", SUMFUN_MINIMUM, {"3", "1", "2"}, "1.00"},
        {"count skips empty values", SUMFUN_COUNT, {"a", "", "b"}, "2"},
        {"distinct count counts runs", SUMFUN_DISTINCT_COUNT, {"a", "a", "b", "a"}, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BreakFunction> f(1);
        f[0].column = 1;
        f[0].level = 1;
        f[0].function = c.function;
        // Room for the previous row's value of the single column; test values must fit in 16 bytes
        // with their terminator.
        char kept[16] = {};
        char* previous[1] = {kept};
        for (std::size_t r = 0; r < c.values.size(); ++r) {
            const char* values[1] = {c.values[r]};
            // Calculation comes before the backup, so that previous still holds the row before.
            // The other way round, a value would be compared with itself and no new run would be
            // seen.
            calc_break_function(0, static_cast<int>(r) + 1, 1, values, previous, f);
            backup_distinct_count_data(0, 1, f, values, previous);
        }
        std::string text;
        calc_break_summary(1, 0, 0, 0, 10, 2, "", text, std::span<BreakFunction>(f), nullptr);
        EXPECT_EQ(text, c.text);
    }
}

TEST(BreakFunctions, ComputesFormulas) {
    struct Case {
        const char* name;
        std::string expression;
        std::string sum, count;  // numeric texts of sum and count of column 3 at level 1
        int rc;
        double value;
    };
    // The return code separates three outcomes: 0 for a value, 2 for an undefined result and -1
    // for a formula that cannot be resolved. With count 1 and sum -.25, r_count3-r_sum3 must give
    // 1 + 0.25 = 1.25, so the two adjacent minus signs must not be misread.
    const std::vector<Case> cases = {
        {"a quotient", "r_sum3/r_count3", "10.00", "4", 0, 2.5},
        {"a division by a zero count is undefined", "r_sum3/r_count3", "10.00", "0", 2, 0},
        {"numbers without a leading digit", "r_sum3*2", ".5", "1", 0, 1.0},
        {"negative values after an operator", "r_count3-r_sum3", "-.25", "1", 0, 1.25},
        {"an empty value is undefined", "r_sum3+1", "", "1", 2, 0},
        {"a token without a summary", "r_sum4+1", "1", "1", -1, 0},
    };
    EngineHome h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.fresh("select 1 from dual", "f");
        // Both summaries share column and level and differ only in function, so a token must match
        // on the function too.
        std::vector<BreakSummary> s(2);
        s[0].column = 3;
        s[0].level = 1;
        s[0].function = SUMFUN_SUM;
        s[0].number = c.sum;
        s[1].column = 3;
        s[1].level = 1;
        s[1].function = SUMFUN_COUNT;
        s[1].number = c.count;
        // No successful case expects -1, so a result that was never written shows up.
        double value = -1;
        EXPECT_EQ(compute_formula(&h.in, c.expression, 1, s, value), c.rc);
        if (c.rc == 0) { EXPECT_DOUBLE_EQ(value, c.value); }
    }
}

TEST(BreakFunctions, RegroupsForDrillStyles) {
    // Items are triples and labels run beside them, one per triple. The two level 2 entries change
    // places, and their labels a and b must move with them; the rest keeps its order.
    std::vector<std::string> items = {"r_sum", "3", "2", "r_max", "4", "2", "r_sum", "3", "1",
                                      "r_sum", "5", "0", "r_min", "6", "0"};
    std::vector<std::string> labels = {"a", "b", "c", "d", "e"};
    // The 5 is the number of triples, a third of the 15 strings.
    rearrange_fun(items, labels, 5);
    EXPECT_EQ(items, (std::vector<std::string>{"r_max", "4", "2", "r_sum", "3", "2", "r_sum", "3", "1", "r_sum",
                                                 "5", "0", "r_min", "6", "0"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"b", "a", "c", "d", "e"}));
}

}  // namespace
