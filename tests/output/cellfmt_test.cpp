/*
 * Runs tables of fetched texts through the value formatters and compares the resulting text. The
 * first test pads decimals without a column format, the second picks a format by column, and the
 * last two turn a break record into its summary text and check how the record restarts. Output
 * strings start with a marker word, so a value that was written, cleared or left alone can be told
 * apart.
 */
#include "output/cellfmt.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/input.h"

namespace {

TEST(CellValue, FixedDecimalsOfFetchedNumbers) {
    struct Case {
        const char* value;
        int width;
        int decimals;
        const char* expected;
    };
    // The decimals are a minimum: 12.5 becomes 12.50 but 12.345 keeps its third digit. In these
    // cases the width pads just the negative value, -3.00 to 8 characters. An empty text stays
    // empty and does not become zero, and 1.2.3 is read up to its second point.
    const Case cases[] = {
        {"12", 10, 2, "12.00"},    {"12.5", 10, 2, "12.50"},  {"12.345", 10, 2, "12.345"},
        {"-3", 0, 2, "-3.00"},     {"-3", 8, 2, "   -3.00"}, {".5", 0, 2, ".50"},
        {"-.25", 0, 2, "-.25"},    {"800", 0, 0, "800"},      {"800", 0, 1, "800.0"},
        {"5.", 0, 2, "5.00"},      {"1E+20", 0, 1, "100000000000000000000.0"},
        {"1.2.3", 0, 2, "1.20"},   {" 7", 0, 1, "7.0"},       {"", 0, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "' width " + std::to_string(c.width) + " decimals " +
                     std::to_string(c.decimals));
        std::string out = "stale";
        EXPECT_EQ(floatConvertCharToChar(c.value, out, c.width, c.decimals), 0);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(CellValue, FormatNumColByColumnFormat) {
    INPUT in;
    in.language = "de";
    std::vector<ColumnFormat> formats;
    // Format strings count columns from 1 and the cases from 0, so "1;" here formats case column 0
    // and "2;" below formats column 1. Columns 2 and 3 are left without a format.
    ASSERT_EQ(get_number_format(&in, "1;2;2;3", formats), 0);
    ASSERT_EQ(get_date_format(&in, "2;27", formats), 0);
    struct Case {
        int column;
        const char* value;
        int data_kind;
        const char* expected;
    };
    // The number format applies to column 0 whichever data kind is passed. Column 2 has no format,
    // so it takes the width 10 and 3 decimals of the call: 12.5 becomes 12.500 with four blanks
    // before it. \xC4 is the single-byte Latin-1 form of the umlaut A.
    const Case cases[] = {
        {0, "1234.5", DATA_KIND_NUMBER, "DM 1.234,50"},
        {0, "-.5", 1, "-DM 0,50"},
        {1, "05-MAR-99", 1, "5.M\xC4R 1999"},
        {2, "12.5", DATA_KIND_NUMBER, "    12.500"},
        {2, "-.25", DATA_KIND_NUMBER, "    -0.250"},
        {3, "ABC", 1, "ABC"},
        {0, "", DATA_KIND_NUMBER, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + " value " + c.value);
        std::string out = "stale";
        EXPECT_EQ(format_num_col(&in, out, c.value, c.data_kind, formats, 10, 3, c.column), 0);
        EXPECT_EQ(out, c.expected);
    }
}

// The engine's record, with the fields the summary reads.
struct TestBreakFunction {
    // The case tables fill the record by position, so the field order matters: {1, SUMFUN_SUM, 3,
    // 10.5, 0, 0} is column 1 with count 3 and total 10.5.
    int column = 1;
    int function = 0;
    int count = 0;
    double total = 0;
    double maximum = 0;
    double minimum = 0;
};

TEST(BreakSummary, ValueTextsAndRestart) {
    struct Case {
        const char* name;
        TestBreakFunction before;
        int decimals;
        bool column_has_format;
        const char* current;
        const char* expected;
        TestBreakFunction after;
    };
    // A sum clears the total but keeps the count, while an average clears both. Averages of 10
    // over 3 rows give 3.33, or 3.3333 when a number format applies. A maximum or minimum restarts
    // from the current text, so "-.5" becomes -0.5.
    const Case cases[] = {
        {"sum", {1, SUMFUN_SUM, 3, 10.5, 0, 0}, 2, false, "9", "10.50", {1, SUMFUN_SUM, 3, 0, 0, 0}},
        {"average, decimals 0 gives 2", {1, SUMFUN_AVERAGE, 3, 10, 0, 0}, 0, false, "9", "3.33",
         {1, SUMFUN_AVERAGE, 0, 0, 0, 0}},
        {"average, column decimals", {1, SUMFUN_AVERAGE, 4, 10, 0, 0}, 1, false, "9", "2.5",
         {1, SUMFUN_AVERAGE, 0, 0, 0, 0}},
        {"average, number format keeps 4", {1, SUMFUN_AVERAGE, 3, 10, 0, 0}, 1, true, "9", "3.3333",
         {1, SUMFUN_AVERAGE, 0, 0, 0, 0}},
        {"average over no rows is empty", {1, SUMFUN_AVERAGE, 0, 0, 0, 0}, 2, false, "9", "",
         {1, SUMFUN_AVERAGE, 0, 0, 0, 0}},
        {"maximum restarts from the current row", {1, SUMFUN_MAXIMUM, 2, 0, 800, 100}, 0, false, "-.5", "800",
         {1, SUMFUN_MAXIMUM, 2, 0, -0.5, -0.5}},
        {"minimum", {1, SUMFUN_MINIMUM, 2, 0, 800, 100}, 1, false, "950", "100.0",
         {1, SUMFUN_MINIMUM, 2, 0, 950, 950}},
        {"count", {1, SUMFUN_COUNT, 7, 0, 0, 0}, 2, false, "x", "7", {1, SUMFUN_COUNT, 0, 0, 0, 0}},
        {"distinct count", {1, SUMFUN_DISTINCT_COUNT, 3, 0, 0, 0}, 2, false, "x", "3",
         {1, SUMFUN_DISTINCT_COUNT, 0, 0, 0, 0}},
        {"unknown code leaves out", {1, 99, 3, 5, 0, 0}, 2, false, "x", "stale", {1, 99, 3, 5, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tested record stands at index 1 behind a blank one, so code that ignored the index
        // would give a different result.
        std::array<TestBreakFunction, 2> functions{};
        functions[1] = c.before;
        ColumnFormat format;
        // The format is passed in both cases. Column 1 matches the record, column 5 matches none.
        format.column = c.column_has_format ? 1 : 5;
        format.kind = FORMAT_NUMBER;
        std::string out = "stale";
        EXPECT_EQ(calc_break_summary(0, 0, 1, 1, 8, c.decimals, c.current, out, std::span(functions), &format), 0);
        EXPECT_EQ(out, c.expected);
        const TestBreakFunction& f = functions[1];
        EXPECT_EQ(f.count, c.after.count);
        EXPECT_DOUBLE_EQ(f.total, c.after.total);
        // The extremes are compared just for the function that uses them. The table's value for
        // the other one is not checked.
        if (c.before.function == SUMFUN_MAXIMUM) {
            EXPECT_DOUBLE_EQ(f.maximum, c.after.maximum);
        }
        if (c.before.function == SUMFUN_MINIMUM) {
            EXPECT_DOUBLE_EQ(f.minimum, c.after.minimum);
        }
    }
}

TEST(BreakSummary, IndexOutsideTheRecordsWritesNothing) {
    std::array<TestBreakFunction, 1> functions{};
    // A valid function code, so that nothing but the index, 1 or -1 against a single record, can
    // stop the write.
    functions[0].function = SUMFUN_SUM;
    std::string out = "kept";
    EXPECT_EQ(calc_break_summary(0, 0, 1, 0, 0, 2, "1", out, std::span(functions), nullptr), 0);
    EXPECT_EQ(calc_break_summary(0, 0, -1, 0, 0, 2, "1", out, std::span(functions), nullptr), 0);
    EXPECT_EQ(out, "kept");
}

}  // namespace
