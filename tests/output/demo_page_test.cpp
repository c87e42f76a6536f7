// A report table as the break-report engine writes it, through every format of this folder:
// number and date formats, extended table, header and data formats, and a summary line.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/input.h"
#include "output/cellfmt.h"
#include "output/cellwrite.h"
#include "output/extfmt.h"
#include "output/format.h"
#include "output/html.h"

namespace demo_page_test {

// An empty condition set for html_format_col, so that the expected page depends on the column
// formats alone.
struct NoConditions {
    int count = 0;
};
// Returning 0 and leaving the three strings untouched means no condition adds a colour or font. It
// shares a namespace with NoConditions, so an unqualified call in a template can find it through
// argument-dependent lookup.
int get_bg_font(const NoConditions&, int, std::string&, std::string&, std::string&, INPUT*, int) { return 0; }

// The column number counts from 1: SAL is given as 4 here, although the row loop reaches it at
// index 3.
struct SummaryFunction {
    int column = 0;
    int function = 0;
    int count = 0;
    double total = 0;
    double maximum = 0;
    double minimum = 0;
};

// The rewind is needed both to start at the first byte and to switch the stream from writing to
// reading. The character is held as an int so that EOF stays distinct from a byte of 0xFF.
std::string read_all(std::FILE* f) {
    std::string text;
    std::rewind(f);
    int c;
    while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
    return text;
}

TEST(DemoPage, EmpTableWithNumberDateAndExtendedFormats) {
    INPUT in;
    in.language = "en";
    // The stored forms of the keywords: "%" doubled, final ";" removed.
    in.numfmt = "4;2;1;1";
    // The first number is the column, so HIREDATE, the third, gets layout 7 and shows 17-DEC-1980
    // as December 17, 1980.
    in.datefmt = "3;7";
    in.tbfmt = "1|90%%|1|0|4";
    in.thfmt = "null;null;null;||||||||||navy";
    in.tdfmt = "null;|||2||||||||b-name;null;|||3||||||||||<I>|</I>";
    in.sdfmt = "|||3||||ffffcc";
    std::vector<ColumnFormat> formats;
    // Numbers are parsed before dates, which makes formats[0] the SAL format that the total relies
    // on further down.
    ASSERT_EQ(get_number_format(&in, in.numfmt, formats), 0);
    ASSERT_EQ(get_date_format(&in, in.datefmt, formats), 0);
    std::array<ExtFormat, MAX_EXT_FORMATS> records{};
    init_extra_format(&in, records, "");
    int count = 0;
    ASSERT_EQ(get_extra_format_args(EXT_TABLE, &in, in.tbfmt.data(), records, count), 0);
    ASSERT_EQ(get_extra_format_args(EXT_HEADER, &in, in.thfmt.data(), records, count), 0);
    ASSERT_EQ(get_extra_format_args(EXT_DATA, &in, in.tdfmt.data(), records, count), 0);
    // The vector must have its full size before the records are initialised and filled.
    in.sum_formats.resize(MAX_SUMMARY_FORMATS);
    init_summary_format(&in, in.sum_formats, "");
    ASSERT_EQ(get_summary_format_args(SUM_VALUE, &in, in.sdfmt.data(), in.sum_formats, count), 0);

    // Values as the database layer delivers them.
    const char* labels[] = {"EMPNO", "ENAME", "HIREDATE", "SAL"};
    const int kinds[] = {DATA_KIND_NUMBER, 1, 1, DATA_KIND_NUMBER};
    // The semicolon in KING;SR must survive as data, and the empty salary must show as a BR inside
    // the cell.
    const std::vector<std::array<const char*, 4>> rows = {
        {"7369", "SMITH", "17-DEC-1980", "800"},
        {"7499", "ALLEN", "20-FEB-1981", "1600"},
        {"7839", "KING;SR", "17-NOV-1981", ""},
    };
    std::array<SummaryFunction, 1> sums{};
    sums[0] = {4, SUMFUN_SUM, 0, 0, 0, 0};

    std::FILE* page = std::tmpfile();
    ASSERT_NE(page, nullptr);
    NoConditions none;
    html_table_width(&in, page, 1, 0);
    std::fputs("\n", page);
    write_html_nl(page, "");
    for (int c = 0; c < 4; ++c) html_bold_col(page, labels[c], "", "", ALIGN_CENTER, &in, c);
    std::fputs("</TR>\n", page);
    for (const auto& row : rows) {
        write_html_nl(page, "");
        for (int c = 0; c < 4; ++c) {
            html_format_col(&in, page, c, row[c], kinds[c], 0, std::span(formats), none, "", "", 6, 0,
                            kinds[c] == DATA_KIND_NUMBER ? ALIGN_RIGHT : ALIGN_LEFT, 0, 1);
            // atof gives 0 for the empty salary, so the sum is 800 + 1600 + 0 = 2400.
            if (c == 3) sums[0].total += std::atof(row[c]);
        }
        std::fputs("</TR>\n", page);
    }
    std::string total;
    // The total comes back as text, so it is converted to a number again before format_num turns
    // it into $2,400.00.
    calc_break_summary(0, 0, 0, static_cast<int>(formats.size()), 8, 2, "", total, std::span(sums), &formats[0]);
    std::string shown;
    format_num(&in, std::atof(total.c_str()), formats[0], shown);
    write_html_nl(page, "");
    // With a null format the plain label cell is written; its span of 3 leaves the fourth column
    // for the value.
    write_SF_Sum_Label(&in, page, nullptr, 3, nullptr, "Sum", "SAL", nullptr, nullptr);
    write_SF_Sum_Value(&in, page, &in.sum_formats[0], 0, 0, nullptr, shown.c_str(), nullptr);
    std::fputs("</TR>\n</TABLE>\n", page);

    EXPECT_EQ(read_all(page),
              "<TABLE ALIGN=CENTER WIDTH=90% BORDER=1 CELLSPACING=0 CELLPADDING=4>\n"
              "<TR>\n"
              "<TH ALIGN=CENTER>EMPNO</TH><TH ALIGN=CENTER>ENAME</TH><TH ALIGN=CENTER>HIREDATE</TH>"
              "<TH><FONT COLOR=navy>SAL</FONT></TH></TR>\n"
              "<TR>\n"
              "<TD ALIGN=RIGHT>7369</TD><TD ALIGN=LEFT CLASS=b-name>SMITH</TD>"
              "<TD ALIGN=LEFT>December 17, 1980</TD><TD ALIGN=RIGHT><I>$800.00</I></TD></TR>\n"
              "<TR>\n"
              "<TD ALIGN=RIGHT>7499</TD><TD ALIGN=LEFT CLASS=b-name>ALLEN</TD>"
              "<TD ALIGN=LEFT>February 20, 1981</TD><TD ALIGN=RIGHT><I>$1,600.00</I></TD></TR>\n"
              "<TR>\n"
              "<TD ALIGN=RIGHT>7839</TD><TD ALIGN=LEFT CLASS=b-name>KING;SR</TD>"
              "<TD ALIGN=LEFT>November 17, 1981</TD><TD ALIGN=RIGHT><I><BR></I></TD></TR>\n"
              "<TR>\n"
              "<TH ALIGN=LEFT COLSPAN=3>Sum of SAL</TH><TD ALIGN=RIGHT BGCOLOR=ffffcc>$2,400.00</TD></TR>\n"
              "</TABLE>\n");
    std::fclose(page);
}

}  // namespace demo_page_test
