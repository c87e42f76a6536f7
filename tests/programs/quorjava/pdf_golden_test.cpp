// The text of the generator's PDF files as pdftotext reads it, plain and laid out, against
// golden files: break groups and summaries, clipped cells, characters the font lacks, invalid
// UTF-8, a cross-tab's header rows and page breaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

using test_support::expect_golden;
using test_support::output_of;
using test_support::shell_word;
using test_support::spit;

namespace fs = std::filesystem;

// The name also forms the names of the input files, the PDF and the two golden files, so renaming
// a case means renaming its golden files.
struct Case {
    std::string name;
    std::string definition;
    std::string data;
};

// Rows come grouped by department and, within it, by job. A job has 4 + dept / 10 rows, so 5, 6 or
// 7 for departments 10, 20 and 30, and 54 rows in all.
std::string break_rows() {
    const char* jobs[] = {"ANALYST", "CLERK", "MANAGER"};
    std::string rows;
    int n = 0;
    for (int dept = 10; dept <= 30; dept += 10) {
        for (const char* job : jobs) {
            for (int k = 0; k < 4 + dept / 10; ++k, ++n) {
                rows += std::to_string(dept) + "," + job + ",Name" + std::to_string(n) + " of a rather long name,";
                // n runs on across the groups. The remainder is taken before the 800 is added: n =
                // 4 gives a salary of 948 and a commission of 44, while each n divisible by 3
                // leaves the commission empty.
                rows += std::to_string(800 + n * 37 % 4000) + "," + (n % 3 == 0 ? "" : std::to_string(n * 11)) + "\n";
            }
        }
    }
    return rows;
}

std::string character_rows() {
    // The literal "\x01" "ctrl" is split because the c would otherwise be read as one more hex
    // digit. The value in double quotes holds a line feed, so its record spans two lines of the
    // data file.
    const std::vector<std::string> values = {
        "Caf\xe9 (Latin-1)", "Caf\xc3\xa9 na\xc3\xafve", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xf0\x9f\x98\x80 smile",
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "tab\there", "\"line\nbreak\"", "\x80 euro byte", "\x01" "ctrl\x7f",
        "   spaced   ", "\xce\x91\xce\xb2\xce\xb3 \xd0\x96\xd0\xb7"};
    std::string rows;
    // 7 shares no factor with the 11 values, so the second column runs through all of them in
    // another order: i = 1 pairs values[1] with values[7] and 13.25. The pairs repeat after 11
    // rows.
    for (std::size_t i = 0; i < 70; ++i)
        rows += values[i % values.size()] + "," + values[(i * 7) % values.size()] + "," + std::to_string(i * 13) + ".25\n";
    return rows;
}

// Two header lines come first, the upper one with an empty first field. The amounts are computed
// from i and q, so each run gives the same text for the golden files; row 0 starts with 104729.50.
std::string crosstab_rows() {
    std::string rows = ",Q1,Q2,Q3,Q4\nRegion,Amount,Amount,Amount,Amount\n";
    for (int i = 0; i < 70; ++i) {
        rows += "Region " + std::to_string(i);
        for (int q = 1; q <= 4; ++q) rows += "," + std::to_string((i * 7919 + q * 104729) % 1000000) + ".50";
        rows += "\n";
    }
    return rows;
}

}  // namespace

TEST(PdfText, PagesReadBackAsBefore) {
    std::string t = (fs::temp_directory_path() / "quorpdftext-XXXXXX").string();
    const fs::path dir = mkdtemp(t.data());
    const std::vector<Case> cases = {
        {"breaks",
         "report-start\nreptitle=Pay by department and job\nstartqry=select deptno, job, ename, sal, comm from emp\n"
         "startcol=Dept;Job;Name;Salary;Commission\nnumfmt=4;2;1;0\nstartbrk=2;1;1\n"
         "startfun=r_sum;4;2;r_sum;4;1;r_count;3;1;r_sum;4;0;r_formula=r_sum4/r_count3;5;1\n"
         "slabel=null;null;Heads in;null;Pay per head\nreport-end\ncollen=4;8;12;10;10;\n",
         break_rows()},
        {"characters",
         "report-start\nreptitle=Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xe2\x82\xac\nstartqry=select a, b, c from t\n"
         "startcol=Nom;\xc3\x9c" "bersicht;Betrag\nnumfmt=3;2;1;1\nreport-end\n",
         character_rows()},
        {"crosstab", "cross-start\nreptitle=Sales by quarter\naxis1=region\naxis3=quarter\nmeas=amount\ncross-end\n",
         crosstab_rows()},
        // A title in Latin-1: the document's title is UTF-8 like its text.
        {"latin1_title", "report-start\nreptitle=R\xe9sum\xe9 \x80\nstartqry=select a from t\nreport-end\n",
         "one\ntwo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(dir / (c.name + ".rpt"), c.definition);
        spit(dir / (c.name + ".csv"), c.data);
        const fs::path pdf = dir / (c.name + ".pdf");
        int status = -1;
        EXPECT_EQ(output_of(shell_word(std::string(QUOR_BIN_DIR) + "/quorjava") +
                                " -cp /x tavrin.lumenquill.RenderMgr demo " + shell_word((dir / (c.name + ".rpt")).string()) +
                                " " + shell_word((dir / (c.name + ".csv")).string()) + " /h " + shell_word(pdf.string()) +
                                " 4 2>&1",
                            &status),
                  "");
        EXPECT_EQ(status, 0);
        // Each PDF is read twice: the plain reading checks the text and its order, the -layout one
        // also where the columns stand.
        expect_golden("quorjava/pdf_text/" + c.name + ".txt", output_of("pdftotext " + shell_word(pdf.string()) + " - 2>&1"));
        expect_golden("quorjava/pdf_text/" + c.name + ".layout.txt",
                      output_of("pdftotext -layout " + shell_word(pdf.string()) + " - 2>&1"));
    }
    // Reads a PDF made in the loop, so it has to come before the folder is removed. The title's
    // bytes \xe9 and \x80 are not valid UTF-8 and come out as an accented e and the euro sign,
    // which Windows-1252 has at \x80.
    const std::string info = output_of("pdfinfo " + shell_word((dir / "latin1_title.pdf").string()) + " 2>&1");
    EXPECT_NE(info.find("Title:           R\xc3\xa9sum\xc3\xa9 \xe2\x82\xac\n"), std::string::npos) << info;
    std::error_code ec;
    fs::remove_all(dir, ec);
}
