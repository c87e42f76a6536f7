/*
 * Checks how format lists are parsed into records and how those records become HTML tags and
 * cells. Two fixtures, one for columns and one for summary lines, initialise their records, parse
 * the texts given to them and keep both alive for the tag builders. Most tests then walk a table
 * of cases and compare the produced HTML exactly. Where tags are built piece by piece, the font
 * step reports whether it opened a tag and the end step uses that to close it, so the order is
 * begin, font, end.
 */
#include "output/extfmt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "core/input.h"

namespace {

// Writing and reading share one stream, so the rewind has to come before the first read.
std::string read_stream(std::FILE* f) {
    std::string text;
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
    return text;
}

// One engine run's formats: the stored texts stay alive as long as the records.
struct ColumnFormats {
    INPUT in;
    std::array<ExtFormat, MAX_EXT_FORMATS> records{};
    // Stays zero until a test fills it and points in.col_widths at it.
    std::array<int, MAX_EXT_FORMATS> widths{};
    // The parser needs writable text, so the literals are copied into strings owned by the
    // fixture.
    std::string tb, th, td;
    // A value of -1 means that the list was empty and never parsed, which differs from a parsed
    // list that yields 0.
    int table_count = -1, header_count = -1, data_count = -1;

    ColumnFormats(const char* tbfmt, const char* thfmt, const char* tdfmt, int use_font_point = 0) {
        // Set ahead of the parsing so that the setting is already in place at whichever stage a
        // point size such as 10 becomes SIZE=2.
        in.use_font_point = use_font_point;
        tb = tbfmt;
        th = thfmt;
        td = tdfmt;
        // The records must be initialised before any list is parsed into them; table, header and
        // data formats then fill separate parts of the same array.
        init_extra_format(&in, records, "");
        if (!tb.empty()) get_extra_format_args(EXT_TABLE, &in, tb.data(), records, table_count);
        if (!th.empty()) get_extra_format_args(EXT_HEADER, &in, th.data(), records, header_count);
        if (!td.empty()) get_extra_format_args(EXT_DATA, &in, td.data(), records, data_count);
    }
};

TEST(ExtFormat, TableTag) {
    struct Case {
        const char* tbfmt;
        int widthadjust;
        int table_on;
        const char* expected;
    };
    // An empty width becomes 100% only while widthadjust is on, and an empty border still gives a
    // bare BORDER. The value null600 counts as empty because it starts with null, hence 100%
    // again. Values after the eighth are dropped. A list holding nothing but empty or null values
    // switches the table format off.
    const Case cases[] = {
        {"1|600|0", 1, 1, "<TABLE ALIGN=CENTER WIDTH=600 BORDER=0>"},
        {"|||2", 1, 1, "<TABLE WIDTH=100% BORDER CELLSPACING=2>"},
        {"|||2", 0, 1, "<TABLE BORDER CELLSPACING=2>"},
        {"2|50%%|1|0|3|rep|id=t|<CAPTION>x</CAPTION>|extra|ignored", 1, 1,
         "<TABLE WIDTH=50% BORDER=1 CELLSPACING=0 CELLPADDING=3 CLASS=rep id=t><CAPTION>x</CAPTION>"},
        {"nullish|null600|1", 1, 1, "<TABLE WIDTH=100% BORDER=1>"},
        {"null", 1, 0, nullptr},
        {"|null|", 1, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tbfmt);
        ColumnFormats f(c.tbfmt, "", "");
        // Changing this after the parsing still has an effect, because the tag builder reads it
        // when it runs.
        f.in.widthadjust = c.widthadjust;
        EXPECT_EQ(f.table_count, 1);
        EXPECT_EQ(f.records[0].table_on, c.table_on);
        // A switched-off format has no expected tag, so only its count and flag are checked.
        if (!c.expected) continue;
        std::string out;
        EXPECT_EQ(get_EF_TB_tag(out, &f.in, 0), c.expected);
    }
}

TEST(ExtFormat, LongHtmlPartsAreCut) {
    // Both texts are meant to be longer than FORMAT_HTML_MAX; if that limit were raised to 200 or
    // more, the cut would no longer be exercised.
    const std::string long_class(200, 'c');
    const std::string long_close(200, 'z');
    // Eleven bars put the class in the twelfth place; the empty thirteenth is followed by the
    // opening HTML and then the closing HTML.
    const std::string td = std::string(11, '|') + long_class + "||<B>|" + long_close;
    ColumnFormats f("", "", td.c_str());
    std::string begin;
    get_EF_TD_begin_tag(1, begin, &f.in, 0, -1);
    // The B tag still appears after the cut class, so shortening one value doesn't disturb those
    // behind it.
    EXPECT_EQ(begin, "<TD CLASS=" + std::string(FORMAT_HTML_MAX, 'c') + "><B>");
    std::string end;
    // Passing 0 says that no font tag is open, so no closing FONT is expected before the long
    // text.
    get_EF_TD_end_tag(0, end, &f.in, 0);
    EXPECT_EQ(end, long_close);  // the closing HTML is written whole
}

TEST(ExtFormat, ColumnCellParts) {
    // A null begin marks a row whose format is off, where the tag checks are skipped. The font
    // text has a second use: whether it is empty decides which has_font value is expected.
    struct Case {
        const char* name;
        const char* thfmt;
        const char* tdfmt;
        int use_font_point;
        int column;
        bool header;
        int colspan;
        int expected_count;
        int on;
        const char* begin;
        const char* font;
        const char* end;
    };
    // A list has fifteen places: nowrap, row span, column span, align, vertical align, width,
    // height, background, font face, size, colour, class, attributes, opening HTML and closing
    // HTML. Align 1, 2 and 3 mean centre, left and right; other codes write nothing. The count
    // includes null columns ahead of a used one, so "null;1|||1" gives 2, while "null;;null" gives
    // 0.
    const Case cases[] = {
        {"null column then nowrap centre", "", "null;1|||1", 0, 1, false, -1, 2, 1, "<TD NOWRAP ALIGN=CENTER>", "", ""},
        {"null column is off", "", "null;1|||1", 0, 0, false, -1, 2, 0, nullptr, nullptr, nullptr},
        {"font parts", "||||||||Arial|3|red", "", 0, 0, true, -1, 1, 1, "<TH>", "<FONT FACE=Arial SIZE=3 COLOR=red>",
         "</FONT>"},
        {"point size converted", "||||||||Arial|10|red", "", 1, 0, true, -1, 1, 1, "<TH>",
         "<FONT FACE=Arial SIZE=2 COLOR=red>", "</FONT>"},
        {"sixteenth value ignored", "1|2|3|3|2|40|20|ffcc00|||||||</I>|sixteenth", "", 0, 0, true, -1, 1, 1,
         "<TH NOWRAP ROWSPAN=2 COLSPAN=3 ALIGN=RIGHT VALIGN=TOP WIDTH=40 HEIGHT=20 BGCOLOR=ffcc00>", "", "</I>"},
        {"caller's span wins", "||2", "", 0, 0, true, 5, 1, 1, "<TH COLSPAN=5>", "", ""},
        {"span of the format", "||2", "", 0, 0, true, -1, 1, 1, "<TH COLSPAN=2>", "", ""},
        {"unknown align codes", "|||4|0", "", 0, 0, true, -1, 1, 1, "<TH>", "", ""},
        {"valign middle, bottom", "", "||||1;||||3", 0, 1, false, -1, 2, 1, "<TD VALIGN=BOTTOM>", "", ""},
        {"nullx switches on empty", "", "nullx", 0, 0, false, -1, 1, 1, "<TD>", "", ""},
        {"all null lists", "", "null;;null", 0, 0, false, -1, 0, 0, nullptr, nullptr, nullptr},
        {"percent shown once", "", "|||||50%%", 0, 0, false, -1, 1, 1, "<TD WIDTH=50%>", "", ""},
        {"class attrs open close", "", "|||||||||||big|id=x|<I>|</I>", 0, 0, false, -1, 1, 1,
         "<TD CLASS=big id=x><I>", "", "</I>"},
        {"font with close", "", "null;||||||||Arial||||||</B>", 0, 1, false, -1, 2, 1, "<TD>",
         "<FONT FACE=Arial>", "</FONT></B>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnFormats f("", c.thfmt, c.tdfmt, c.use_font_point);
        EXPECT_EQ(c.header ? f.header_count : f.data_count, c.expected_count);
        const CellFormat& part = c.header ? f.records[c.column].header : f.records[c.column].data;
        EXPECT_EQ(part.on, c.on);
        if (!c.begin) continue;
        std::string begin, font, end;
        // Starting at -1 shows that the font step really sets the flag to 0 or 1. The end step
        // takes the result, so the two calls can't be swapped.
        int has_font = -1;
        if (c.header) {
            get_EF_TH_begin_tag(1, begin, &f.in, c.column, c.colspan);
            get_EF_TH_font_tag(font, &f.in, c.column, has_font);
            get_EF_TH_end_tag(has_font, end, &f.in, c.column);
        } else {
            get_EF_TD_begin_tag(1, begin, &f.in, c.column, c.colspan);
            get_EF_TD_font_tag(font, &f.in, c.column, has_font);
            get_EF_TD_end_tag(has_font, end, &f.in, c.column);
        }
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(font, c.font);
        EXPECT_EQ(has_font, *c.font ? 1 : 0);
        EXPECT_EQ(end, c.end);
    }
}

TEST(ExtFormat, HeaderWidthFallbackAndPartialTags) {
    // Header column 0 has nowrap but no width, and column 1 has its own width of 77, so the
    // fallback and the override can be told apart.
    ColumnFormats f("", "1;|||||77", "1");
    f.widths[0] = 120;
    // The pointer refers to the fixture's own array, so it stays valid only as long as f does.
    f.in.col_widths = f.widths.data();
    struct Case {
        int full;
        bool header;
        int column;
        int widthadjust;
        const char* expected;
    };
    // The stored width of 120 is used only when a header has no width of its own and widthadjust
    // is on. The last two rows step just outside both ends of the record range.
    const Case cases[] = {
        {1, true, 0, 1, "<TH NOWRAP WIDTH=120>"},
        {1, true, 0, 0, "<TH NOWRAP>"},
        {1, true, 1, 1, "<TH WIDTH=77>"},
        {1, false, 0, 1, "<TD NOWRAP>"},  // data cells have no width fallback
        {0, true, 0, 1, "x NOWRAP WIDTH=120>"},
        {1, true, -1, 1, "x"},  // no record: nothing appended
        {1, true, MAX_EXT_FORMATS, 1, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header ? "TH" : "TD") + " full " + std::to_string(c.full) + " column " +
                     std::to_string(c.column) + " widthadjust " + std::to_string(c.widthadjust));
        f.in.widthadjust = c.widthadjust;
        // Builders append to their output. The "x" makes that visible where no opening tag is
        // written: a partial tag must follow it, and a column without a record must leave it
        // alone. Complete tags start from an empty string.
        std::string out = c.full == 1 && c.column >= 0 && c.column < MAX_EXT_FORMATS ? "" : "x";
        if (c.header) get_EF_TH_begin_tag(c.full, out, &f.in, c.column, -1);
        else get_EF_TD_begin_tag(c.full, out, &f.in, c.column, -1);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(ExtFormat, CompleteCells) {
    // The three data columns differ on purpose: the first has a font and closing HTML but no cell
    // attributes, the second is on with every value empty, and the third has a background colour.
    ColumnFormats f("", "|||2||||eeeeee|||navy", "||||||||Arial||||||</I>;nullx;|||||||ff0000");
    struct Case {
        const char* name;
        int which;  // 0 data, 1 header, 2 header from data with align
        int column;
        int align;
        const char* expected;
    };
    // For a header built from a data format, the caller's align is used only when the format adds
    // no attributes to the cell. Column 2 has a background, so align 1 is ignored; column 0 has
    // only a font, so align 3 still gives RIGHT. Here 1 is centre, 2 is left, 3 is right and 0
    // writes none.
    const Case cases[] = {
        {"data cell", 0, 0, 0, "<TD><FONT FACE=Arial>[7]</FONT></I></TD>"},
        {"header cell", 1, 0, 0, "<TH ALIGN=LEFT BGCOLOR=eeeeee><FONT COLOR=navy>[7]</FONT></TH>"},
        {"header from data with attributes", 2, 2, 1, "<TH BGCOLOR=ff0000>[7]</TH>"},
        {"header from plain data, right", 2, 1, 3, "<TH ALIGN=\"RIGHT\">[7]</TH>"},
        {"header from plain data, centre", 2, 1, 1, "<TH ALIGN=\"CENTER\">[7]</TH>"},
        {"header from plain data, left", 2, 1, 2, "<TH ALIGN=\"LEFT\">[7]</TH>"},
        {"header from plain data, none", 2, 1, 0, "<TH>[7]</TH>"},
        {"header from data with font", 2, 0, 3, "<TH ALIGN=\"RIGHT\"><FONT FACE=Arial>[7]</FONT></I></TH>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        if (c.which == 0) get_EF_html_col("7", out, "[", "]", &f.in, c.column);
        else if (c.which == 1) get_EF_html_bold_col("7", out, "[", "]", &f.in, c.column);
        else get_EF_html_bold_align_col("7", out, "[", "]", &f.in, c.column, c.align);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(ExtFormat, UnknownKindsChangeNothing) {
    ColumnFormats f("", "", "");
    std::string spec = "1|2";
    // An arbitrary non-zero start, so that a rejected call which reset or set the count would be
    // noticed.
    int count = 42;
    EXPECT_EQ(get_extra_format_args(3, &f.in, spec.data(), f.records, count), -1);
    EXPECT_EQ(get_extra_format_args(5, &f.in, spec.data(), f.records, count), -1);
    std::array<SummaryFormat, 4> sums{};
    EXPECT_EQ(get_summary_format_args(2, &f.in, spec.data(), sums, count), -1);
    EXPECT_EQ(count, 42);
    // Parsing takes writable text, so this confirms that an unknown kind is refused before the
    // text is altered.
    EXPECT_EQ(spec, "1|2");
}

TEST(ExtFormat, ListsBeyondTheRecordsAreNotUsed) {
    INPUT in;
    std::array<ExtFormat, 2> records{};
    init_extra_format(&in, records, "");
    std::string td = "1;1;1;1";
    int count = 0;
    ASSERT_EQ(get_extra_format_args(EXT_DATA, &in, td.data(), records, count), 0);
    // The count reports all four lists although only two records exist, so a caller must not use
    // it as an index limit without checking the array size.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(records[1].data.on, 1);

    std::string many;
    // Three hundred one-value lists go past the parser's own limit, and the count must then stop
    // at MAX_FORMAT_VALUES.
    for (int i = 0; i < 300; ++i) many += "1;";
    std::array<ExtFormat, MAX_EXT_FORMATS> all{};
    init_extra_format(&in, all, "");
    ASSERT_EQ(get_extra_format_args(EXT_DATA, &in, many.data(), all, count), 0);
    EXPECT_EQ(count, MAX_FORMAT_VALUES);
}

// The summary counterpart of ColumnFormats. Labels and values are parsed into different parts of
// the same records, so entry 1 of both lists lands in records[1].
struct SummaryFormats {
    INPUT in;
    std::array<SummaryFormat, MAX_SUMMARY_FORMATS> records{};
    std::string sh, sd;
    int label_count = -1, value_count = -1;
    SummaryFormats(const char* shfmt, const char* sdfmt) : sh(shfmt), sd(sdfmt) {
        init_summary_format(&in, records, "");
        if (!sh.empty()) get_summary_format_args(SUM_LABEL, &in, sh.data(), records, label_count);
        if (!sd.empty()) get_summary_format_args(SUM_VALUE, &in, sd.data(), records, value_count);
    }
};

TEST(SummaryFormat, ParsingAndParts) {
    // Fifteen bars place the "0" sixteenth, the last label value that is read; the seventeenth is
    // dropped. The first value list has only bars and therefore stays off.
    SummaryFormats f("|||||||||||||||0|seventeenth;null;|||||||||12", "|||||||||||||;|||1||||cccccc");
    EXPECT_EQ(f.label_count, 3);
    EXPECT_EQ(f.value_count, 2);
    EXPECT_EQ(f.records[0].label_on, 1);
    EXPECT_STREQ(f.records[0].label_number, "0");
    EXPECT_EQ(f.records[1].label_on, 0);
    EXPECT_EQ(f.records[0].value.on, 0);  // only empty values
    EXPECT_EQ(f.records[1].value.on, 1);
    EXPECT_STREQ(f.records[2].size, "12");  // summary sizes are not converted
    struct Case {
        const char* name;
        int record;
        int kind;  // summary value kind, or -1 for a label with default_align
        const char* default_align;
        int colspan;
        const char* expected;
    };
    // Kind 1 builds a TD, kind 2 a TH, and kind 0 only the attributes, with no closing tag. A
    // value without an alignment goes right. A label without one follows its default: null or
    // empty means left, "1" centre and "3" right, while an unknown "7" writes no ALIGN.
    const Case cases[] = {
        {"value data", 1, 1, nullptr, -1, "<TD ALIGN=CENTER BGCOLOR=cccccc></TD>"},
        {"value header span", 1, 2, nullptr, 2, "<TH COLSPAN=2 ALIGN=CENTER BGCOLOR=cccccc></TH>"},
        {"value bare", 1, 0, nullptr, -1, " ALIGN=CENTER BGCOLOR=cccccc>"},
        {"value empty align is right", 2, 1, nullptr, -1, "<TD ALIGN=RIGHT></TD>"},
        {"label no default", 0, -1, nullptr, -1, "<TH ALIGN=LEFT>"},
        {"label empty default", 0, -1, "", -1, "<TH ALIGN=LEFT>"},
        {"label default centre", 0, -1, "1", 3, "<TH COLSPAN=3 ALIGN=CENTER>"},
        {"label default right", 0, -1, "3", -1, "<TH ALIGN=RIGHT>"},
        {"label default other", 0, -1, "7", -1, "<TH>"},
        {"label size", 2, -1, "2", -1, "<TH ALIGN=LEFT><FONT SIZE=12>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        int has_font = 0;
        const SummaryFormat* sf = &f.records[c.record];
        if (c.kind >= 0) {
            // All three steps append to the same string, with has_font carried from the font step
            // to the end step.
            get_SF_SD_begin_tag(c.kind, out, &f.in, sf, c.colspan);
            get_SF_SD_font_tag(out, &f.in, sf, has_font);
            get_SF_SD_end_tag(has_font, c.kind, out, &f.in, sf);
        } else {
            // No end step follows for labels, so their expected texts stop after the opening tags.
            get_SF_SH_begin_tag(1, out, &f.in, sf, c.colspan, c.default_align);
            get_SF_SH_font_tag(out, &f.in, sf, has_font);
        }
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SummaryFormat, LabelCells) {
    SummaryFormats f("||||||||||navy|||<B>|</B>", "");
    const SummaryFormat* fmt = &f.records[0];
    // The stream and the buffer have separate expected texts because the two writers differ in
    // small ways, such as "Total n" against "Totaln" in a formatted cell or the quotes round the
    // note's colour.
    struct Case {
        const char* name;
        const SummaryFormat* sf;
        const char* label;
        const char* function_name;
        const char* column_name;
        const char* note;
        int result;
        const char* stream_text;
        const char* buffer_text;
    };
    // A label that is null or reads "null" is replaced by the function and column names, as in
    // "Sum of SALARY". If the column name is missing as well, nothing is written and the stream
    // version returns -1. A format that is switched off gives the same plain cell as a null one.
    const Case cases[] = {
        {"plain null label uses names", nullptr, "null", "Sum", "SALARY", nullptr, 0,
         "<TH ALIGN=LEFT COLSPAN=3>Sum of SALARY</TH>", "<TH ALIGN=LEFT COLSPAN=3>Sum of SALARY</TH>"},
        {"plain label with note", nullptr, "Total", "Sum", "SALARY", "(dept)", 0,
         "<TH ALIGN=LEFT COLSPAN=3>Total <FONT COLOR=blue>(dept)</font></TH>",
         "<TH ALIGN=LEFT COLSPAN=3>Total <FONT COLOR=blue>(dept)</FONT></TH>"},
        {"plain names with note", nullptr, nullptr, "Avg", "SAL", "n", 0,
         "<TH ALIGN=LEFT COLSPAN=3>Avg of SAL <FONT COLOR=blue>n</FONT></TH>",
         "<TH ALIGN=LEFT COLSPAN=3>Avg of SAL <FONT COLOR=\"BLUE\">n</FONT></TH>"},
        {"nothing to write", nullptr, "null", "Sum", nullptr, nullptr, -1, "", ""},
        {"formatted label with note", fmt, "Total", nullptr, nullptr, "n", 0,
         "<TH COLSPAN=3 ALIGN=LEFT><B><FONT COLOR=navy>Total n</FONT></B></TH>",
         "<TH COLSPAN=3 ALIGN=LEFT><B><FONT COLOR=navy>Totaln</FONT></B></TH>"},
        {"formatted names", fmt, nullptr, "Max", "SAL", nullptr, 0,
         "<TH COLSPAN=3 ALIGN=LEFT><B><FONT COLOR=navy>Max of SAL</FONT></B></TH>",
         "<TH COLSPAN=3 ALIGN=LEFT><B><FONT COLOR=navy>Max of SAL</FONT></B></TH>"},
        {"format switched off", &f.records[1], "L", nullptr, nullptr, nullptr, 0,
         "<TH ALIGN=LEFT COLSPAN=3>L</TH>", "<TH ALIGN=LEFT COLSPAN=3>L</TH>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(write_SF_Sum_Label(&f.in, stream, c.sf, 3, c.label, c.function_name, c.column_name, c.note,
                                     nullptr),
                  c.result);
        EXPECT_EQ(read_stream(stream), c.stream_text);
        std::fclose(stream);
        std::string out = "stale";
        // The buffer version returns its own output pointer even when there is nothing to write,
        // and the old text must be gone by then.
        EXPECT_EQ(get_SF_Sum_Label(&f.in, &out, c.sf, 3, c.label, c.function_name, c.column_name, c.note, nullptr),
                  &out);
        EXPECT_EQ(out, c.buffer_text);
    }
    // Without a buffer the result is null, even though the label and format are usable.
    EXPECT_EQ(get_SF_Sum_Label(&f.in, nullptr, fmt, 3, "x", nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(SummaryFormat, ValueCells) {
    // Record 0 is parsed but stays off because all its values are empty; record 1 is on and sets
    // only the font colour.
    SummaryFormats f("", "|||||||||||||;||||||||||blue");
    struct Case {
        const char* name;
        const SummaryFormat* sf;
        int is_header;
        const char* prefix;
        const char* value;
        int result;
        const char* expected;
    };
    // A value that already begins with a cell tag isn't wrapped in a second one. In plain form it
    // gets just a missing closing tag, so "<TD>7" becomes "<TD>7</TD>". With a format, the font
    // goes inside the existing cell and the suffix lands before the closing tags, giving "7]". If
    // the opening tag never ends, the call returns -1 and writes nothing.
    const Case cases[] = {
        {"plain data", nullptr, 0, nullptr, "12.5", 0, "<TD ALIGN=\"RIGHT\">12.5</TD>"},
        {"plain header", nullptr, 1, "$", "12.5", 0, "<TH ALIGN=\"RIGHT\">$12.5</TH>"},
        {"plain header, built cell", nullptr, 1, nullptr, "<TH ALIGN=RIGHT>7</TH>", 0, "<TH ALIGN=RIGHT>7</TH>"},
        {"plain data, built cell", nullptr, 0, nullptr, "<TD>7", 0, "<TD>7</TD>"},
        {"format off", &f.records[0], 0, nullptr, "3", 0, "<TD ALIGN=\"RIGHT\">3</TD>"},
        {"format data", &f.records[1], 0, "[", "3", 0, "<TD ALIGN=RIGHT><FONT COLOR=blue>[3]</FONT></TD>"},
        {"format, built cell", &f.records[1], 1, nullptr, "<TH ALIGN=RIGHT>7</TH>", 0,
         "<TH ALIGN=RIGHT><FONT COLOR=blue>7]</FONT></TH>"},
        {"format, unfinished cell", &f.records[1], 1, nullptr, "<TH ALIGN=RIGHT", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(write_SF_Sum_Value(&f.in, stream, c.sf, -1, c.is_header, c.prefix, c.value,
                                     c.sf == &f.records[1] ? "]" : nullptr),
                  c.result);
        EXPECT_EQ(read_stream(stream), c.expected);
        std::fclose(stream);
    }
}

}  // namespace
