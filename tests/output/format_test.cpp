/*
 * Follows number and date formats from semicolon lists to finished text: lists are parsed into
 * ColumnFormat records, a record is found by its column, and its fields shape a CSV value or a
 * table cell. The format_num tests skip the parsing and build their record with number(). Failures
 * show in the return value and, for some inputs, in the error and errmsg fields of INPUT. Several
 * tests fill the output string with leftover text first, so a call that appends to it or leaves it
 * alone is caught.
 */
#include "output/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/input.h"

namespace {

// The writers leave the position behind their last byte, so the stream is rewound before reading;
// otherwise the result would be empty. The stream stays open and the caller must close it.
std::string read_stream(std::FILE* f) {
    std::string text;
    std::rewind(f);
    // An int, not a char, so that EOF stays distinct from a data byte of 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
    return text;
}

// Builds a record for calls that take the format directly, so the column is a fixed 1. The
// date_code is not assigned here; a test that formats dates has to set it afterwards.
ColumnFormat number(int precision, int grouping, int currency) {
    ColumnFormat f;
    f.column = 1;
    f.kind = FORMAT_NUMBER;
    f.precision = precision;
    f.grouping = grouping;
    f.currency = currency;
    return f;
}

TEST(FormatNum, PrecisionGroupingAndCurrencies) {
    struct Case {
        double value;
        int precision, grouping, currency;
        const char* expected;
    };
    // Rounding works on the stored binary value. 1234.5 is exact, so with no decimals the tie goes
    // to the even 1234, whereas 12.345 is stored slightly above its decimal form and gives 12.35.
    // A small negative keeps its sign after rounding, as in "-0.00".
    const Case cases[] = {
        {1234.5, 2, 1, 1, "$1,234.50"},
        {1234567.891, 2, 2, 3, "DM 1.234.567,89"},
        {-5, 0, 1, 1, "-$5"},
        {1234.5, 2, 2, 4, "BPS 1.234,50"},
        {-1234.5, 2, 2, 4, "-BPS 1.234,50"},
        {1234.5, 2, 0, 2, "\\1234.50"},
        {1234.5, 0, 1, 5, "\\ 1,234"},
        {1234.5, 1, 1, 6, "\x80 1,234.5"},
        {1234.5, 1, 1, 7, "1,234.5"},
        {1234.5, 1, 3, 0, "1234.5"},
        {-0.001, 2, 0, 0, "-0.00"},
        {0.5, 0, 0, 0, "0"},   // the standard conversion rounds half to even
        {1.5, 0, 0, 0, "2"},
        {999, 0, 1, 0, "999"},
        {1000, 0, 1, 0, "1,000"},
        {100000, 0, 2, 0, "100.000"},
        {1000000, 3, 1, 1, "$1,000,000.000"},
        {0, 2, 1, 1, "$0.00"},
        {12.345, 2, 0, 0, "12.35"},
    };
    // Shared by both loops. The single-byte currency 6 case needs the charset untouched, so the
    // loop that assigns in.charset has to come second.
    INPUT in;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " p" + std::to_string(c.precision) + " g" +
                     std::to_string(c.grouping) + " c" + std::to_string(c.currency));
        std::string out = "stale";
        EXPECT_EQ(format_num(&in, c.value, number(c.precision, c.grouping, c.currency), out), 0);
        EXPECT_EQ(out, c.expected);
    }
    // A page that declares UTF-8 gets the euro sign in UTF-8, whatever the charset's case.
    for (const char* charset : {"UTF-8", "utf8", "Utf-8"}) {
        in.charset = charset;
        std::string out;
        format_num(&in, 1234.5, number(1, 1, 6), out);
        EXPECT_EQ(out, "\xE2\x82\xAC 1,234.5") << charset;
    }
}

// A refused value returns -1 and empties the output, so a caller that ignores the result cannot
// print the previous cell's text. Only the negative precision is recorded as an error in INPUT;
// NaN and infinity are refused silently.
TEST(FormatNum, RefusedValuesLeaveNoStaleText) {
    struct Case {
        const char* name;
        double value;
        int precision;
        bool sets_error;
    };
    const Case cases[] = {
        {"negative precision", 12.5, -1, true},
        {"not a number", std::nan(""), 2, false},
        {"infinity", std::numeric_limits<double>::infinity(), 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh INPUT per case: the error set by the negative precision would otherwise still be
        // there for the two cases that expect none.
        INPUT in;
        std::string out = "12.50 from the cell before";
        EXPECT_EQ(format_num(&in, c.value, number(c.precision, 1, 1), out), -1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(in.error != 0, c.sets_error);
    }
}

// A precision of 100000 is cut to MAX_DECIMALS rather than refused, even for a value with 301
// digits before the decimal point.
TEST(FormatNum, HugePrecisionIsBounded) {
    INPUT in;
    std::string out;
    format_num(&in, 1e300, number(100000, 1, 0), out);
    // Grouping 1 separates thousands with commas, so the first dot is the decimal point. With
    // grouping 2 this search would stop at a thousands separator.
    const auto dot = out.find('.');
    ASSERT_NE(dot, std::string::npos);
    EXPECT_EQ(out.size() - dot - 1, static_cast<std::size_t>(MAX_DECIMALS));
}

// A number record takes four fields (column, precision, grouping, currency) and a date record two
// (column, date code). Kind 1 marks the parsed number records and kind 2 the date records.
TEST(FormatLists, NumberAndDateListGrammar) {
    struct Case {
        const char* numfmt;  // nullptr: not parsed
        const char* datefmt;
        int result;
        const char* message;  // expected errmsg start on failure
        std::vector<ColumnFormat> expected;
    };
    // A field that is not a number reads as 0, so "x;2;y;1" gives column 0, precision 2, grouping
    // 0, currency 1. The field count must be exact: a trailing semicolon after four fields is
    // already an error, and so is a date list of three fields.
    const Case cases[] = {
        {"2;2;1;1", nullptr, 0, "", {{2, 1, 2, 1, 1, 0}}},
        {"2;2;1;1;5;0;2;3", "3;3", 0, "", {{2, 1, 2, 1, 1, 0}, {5, 1, 0, 2, 3, 0}, {3, 2, 0, 0, 0, 3}}},
        {"x;2;y;1", nullptr, 0, "", {{0, 1, 2, 0, 1, 0}}},
        {"2;2;1", nullptr, -1, "QUOR-0778:Invalid number format string", {}},
        {"2;2;1;1;", nullptr, -1, "QUOR-0778:Invalid number format string", {}},
        {"2;-1;1;1", nullptr, -1, "Error: QUOR-0770: Number of decimal places can't be negative", {}},
        {nullptr, "3;3;4", -1, "QUOR-0779:Invalid date format string", {}},
        {nullptr, "3;3;4;25", 0, "", {{3, 2, 0, 0, 0, 3}, {4, 2, 0, 0, 0, 25}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("numfmt=") + (c.numfmt ? c.numfmt : "-") + " datefmt=" +
                     (c.datefmt ? c.datefmt : "-"));
        INPUT in;
        std::vector<ColumnFormat> formats;
        int result = 0;
        // Both parsers append to the same vector, so date records follow number records. The date
        // list is read only when the number list was accepted.
        if (c.numfmt) result = get_number_format(&in, c.numfmt, formats);
        if (result == 0 && c.datefmt) result = get_date_format(&in, c.datefmt, formats);
        EXPECT_EQ(result, c.result);
        if (c.result != 0) {
            EXPECT_EQ(in.error, 1);
            // rfind with position 0 matches only at the start, so the message may carry further
            // text after the expected part.
            EXPECT_EQ(in.errmsg.rfind(c.message, 0), 0u) << in.errmsg;
            continue;
        }
        ASSERT_EQ(formats.size(), c.expected.size());
        for (std::size_t i = 0; i < formats.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(formats[i].column, c.expected[i].column);
            EXPECT_EQ(formats[i].kind, c.expected[i].kind);
            EXPECT_EQ(formats[i].precision, c.expected[i].precision);
            EXPECT_EQ(formats[i].grouping, c.expected[i].grouping);
            EXPECT_EQ(formats[i].currency, c.expected[i].currency);
            EXPECT_EQ(formats[i].date_code, c.expected[i].date_code);
        }
    }
}

// Too many records are cut, not refused: the call still returns 0, and the last record kept is for
// column 64, which shows that the first records survive and not the last.
TEST(FormatLists, RecordLimits) {
    INPUT in;
    std::string numfmt;
    for (int i = 1; i <= 70; ++i) numfmt += std::to_string(i) + ";2;1;1;";
    // Removes the semicolon after the final record, since a list that ends in one is malformed.
    numfmt.pop_back();
    std::vector<ColumnFormat> formats;
    // 280 fields: the text after the 256th is dropped, leaving 64 whole records.
    ASSERT_EQ(get_number_format(&in, numfmt, formats), 0);
    EXPECT_EQ(formats.size(), static_cast<std::size_t>(MAX_NUMBER_FORMATS));
    EXPECT_EQ(formats.back().column, 64);
}

// Lists count columns from 1 but the lookup takes them from 0, so column0 1 finds the records for
// column 2. That column has a number and a date record, and the number record wins because it was
// parsed first.
TEST(FormatLookup, FirstRecordOfColumnWinsAndCsvValues) {
    INPUT in;
    std::vector<ColumnFormat> formats;
    ASSERT_EQ(get_number_format(&in, "2;2;1;1", formats), 0);
    ASSERT_EQ(get_date_format(&in, "2;25;3;25", formats), 0);
    struct Case {
        int column0;
        const char* text;
        double value;
        int kind;
        const char* csv_text;
        const char* csv_num;
    };
    // A date record does not apply to a numeric value, so 3.14159 falls back to two decimals,
    // "3.14". A column without any record keeps its text unchanged, semicolon included, and gets
    // the same two decimals for numbers.
    const Case cases[] = {
        {1, "1234.5", 1234.5, FORMAT_NUMBER, "$1,234.50", "$1,234.50"},
        {2, "15-JAN-99", 3.14159, FORMAT_DATE, "1999-01-15", "3.14"},
        {0, "abc;def", -2.5, 0, "abc;def", "-2.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column0));
        int index = -1;
        EXPECT_EQ(format_exist(c.column0, formats, index), c.kind);
        // On a miss the index is set to 0, which is also the position of the first record. Only
        // the returned kind tells the two apart.
        if (c.kind == 0) {
            EXPECT_EQ(index, 0);
        }
        std::string out = "stale";
        csv_format(&in, c.column0, c.text, formats, out);
        EXPECT_EQ(out, c.csv_text);
        out = "stale";
        csv_num_format(&in, c.column0, c.value, formats, out);
        EXPECT_EQ(out, c.csv_num);
    }
}

// The offset is added to the first field of each group of four: "1;2;1;1" moved by 3 becomes
// "4;2;1;1". The list is rebuilt from parsed values, so an "x" comes back as 0. A malformed list
// returns -1 and in.numfmt stays as it was.
TEST(FormatLists, ConvertNumberFormatShiftsColumns) {
    struct Case {
        const char* numfmt;
        int offset;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {"", 3, 0, ""},
        {"1;2;1;1", 3, 0, "4;2;1;1"},
        {"1;2;1;1;2;x;2;3", 2, 0, "3;2;1;1;4;0;2;3"},
        {"1;2;1", 3, -1, "1;2;1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numfmt);
        INPUT in;
        in.numfmt = c.numfmt;
        EXPECT_EQ(convert_number_format(&in, c.offset), c.result);
        EXPECT_EQ(in.numfmt, c.expected);
    }
}

// Numbers are right-aligned and dates are not. Only is_header 1 gives a TH; 2 gives a TD like 0. A
// kind that is neither number nor date writes nothing at all.
TEST(FormattedCells, FileOutputWriters) {
    struct Case {
        bool cond;
        int kind;
        const char* value;
        int is_header;
        const char* expected;
    };
    const Case cases[] = {
        {false, FORMAT_NUMBER, "1234.5", 1, "<TH ALIGN=RIGHT>[$1,234.50]</TH>"},
        {false, FORMAT_NUMBER, "1234.5", 0, "<TD ALIGN=RIGHT>[$1,234.50]</TD>"},
        {false, FORMAT_DATE, "15-JAN-99", 1, "<TH>[1999-01-15]</TH>"},
        {false, FORMAT_DATE, "15-JAN-99", 0, "<TD>[1999-01-15]</TD>"},
        {false, 3, "15-JAN-99", 0, ""},
        {true, FORMAT_NUMBER, "1234.5", 1, "<TH ALIGN=RIGHT BGCOLOR=red><font color=blue> [$1,234.50]</TH>"},
        {true, FORMAT_NUMBER, "1234.5", 0, "<TD ALIGN=RIGHT BGCOLOR=red><font color=blue> [$1,234.50]</TD>"},
        {true, FORMAT_DATE, "15-JAN-99", 1, "<TH BGCOLOR=red><font color=blue> [1999-01-15]</TH>"},
        {true, FORMAT_DATE, "15-JAN-99", 2, "<TD BGCOLOR=red><font color=blue> [1999-01-15]</TD>"},
        {true, 0, "15-JAN-99", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cond ? "cond " : "plain ") + std::to_string(c.kind) + " " + c.value);
        INPUT in;
        // One record serves both kinds. Its own kind stays FORMAT_NUMBER even in the date cases,
        // so the writers must go by the kind argument.
        ColumnFormat f = number(2, 1, 1);
        f.date_code = 25;
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        if (c.cond)
            do_file_cond_output(&in, c.kind, c.value, "[", "]", "BGCOLOR=red", "<font color=blue>", f,
                                c.is_header, stream);
        else
            do_file_output(&in, c.kind, c.value, "[", "]", f, c.is_header, stream);
        EXPECT_EQ(read_stream(stream), c.expected);
        std::fclose(stream);
    }
}

// With points on, sizes map to steps 1 to 7: 5 gives 1, 6 and 10 give 2, 12 gives 3, 13 to 17 give
// 4, 18 to 23 give 5, 24 to 29 give 6, and 30 or more 7. With points off the text is kept, so "+1"
// passes through. Output type 7 empties the text in either mode.
TEST(AdjustFontSize, PointsOutputTypeAndEmptyTexts) {
    struct Case {
        int use_font_point;
        int out_type;
        const char* size;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, "5", "1"},  {1, 0, "6", "2"},   {1, 0, "10", "2"}, {1, 0, "12", "3"}, {1, 0, "13", "4"},
        {1, 0, "17", "4"}, {1, 0, "18", "5"},  {1, 0, "23", "5"}, {1, 0, "24", "6"}, {1, 0, "29", "6"},
        {1, 0, "30", "7"}, {1, 0, "72", "7"},  {0, 0, "12", "12"}, {0, 0, "+1", "+1"},
        {0, 7, "12", ""},  {1, 7, "12", ""},   {1, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("size ") + c.size + " points " + std::to_string(c.use_font_point) +
                     " type " + std::to_string(c.out_type));
        INPUT in;
        in.use_font_point = c.use_font_point;
        in.out_type = OutputType{c.out_type};
        // The text after the size belongs to the next field and must stay intact.
        std::string buffer = std::string(c.size) + '\0' + "next";
        // The text is edited in place, so a result must never be longer than the size it replaces.
        adjustFontSize(&in, buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.expected);
        // The offset uses the original length, not the new one: after "12" became "3", the next
        // field still starts at index 3.
        EXPECT_STREQ(buffer.c_str() + std::string(c.size).size() + 1, "next");
    }
    INPUT in;
    // A null text has to be accepted; the test passes if the call returns.
    adjustFontSize(&in, nullptr);
}

}  // namespace
