// The PDF of a break report laid out as the report: read back with pdftotext, each group has
// its header line and its summary lines, whose sums and counts are the database's own,
// written as the pages write them (the column's number format, formulas included).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "small_home.h"
#include "support/files.h"

using namespace small_home;

namespace {

using test_support::output_of;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Blank runs squeezed to one blank, ends trimmed: the words of a pdftotext line.
std::string words(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// "1,234.50" for 1234.5: the number format numfmt=4;2;1;0 of the definition.
std::string grouped(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string digits(text);
    const std::size_t dot = digits.find('.');
    std::string out;
    for (std::size_t i = 0; i < dot; ++i) {
        if (i > 0 && (dot - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out + digits.substr(dot);
}

}  // namespace

TEST(PdfBreaks, GroupsAndSumsOfATwoLevelReport) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/pay.rpt",
            "report-start\nreptitle=Pay by department and job\nout_type=4\n"
            "startqry=select deptno, job, ename, sal, comm from emp order by deptno, job, ename\n"
            "startcol=Dept;Job;Name;Salary;Commission\nnumfmt=4;2;1;0\nstartbrk=2;1;1\n"
            "startfun=r_sum;4;2;r_sum;4;1;r_count;3;1;r_sum;4;0;r_formula=r_sum4/r_count3;5;1\n"
            "slabel=null;null;Heads in;null;Pay per head\nreport-end\n");
    const Result r = h.batch("pay.rpt", "pay");
    ASSERT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/pay.pdf\nSchedule job ran successfully\n")
        << r.err;
    const std::string text =
        output_of("pdftotext -layout " + SmallHome::q(h.path("drovenix/user/demo/html/pay.pdf").string()) + " - 2>&1");

    // The PDF's groups: the summary lines under each department's header line.
    std::map<std::string, std::string> shown;  // "10/CLERK" or "10" or "" -> the line's words
    std::string dept;
    for (const std::string& raw : lines_of(text)) {
        const std::string line = words(raw);
        if (line.rfind("Dept: ", 0) == 0) dept = line.substr(6);
        else if (line.rfind("Sum of Job ", 0) == 0) shown[dept + "/" + line.substr(11, line.find(' ', 11) - 11)] = line;
        else if (line.rfind("Sum of Dept ", 0) == 0 || line.rfind("Heads in ", 0) == 0) shown[dept + " " + line.substr(0, 3)] = line;
        else if (line.rfind("Report Sum", 0) == 0) shown["report"] = line;
    }

    // The database's sums and counts.
    const std::string quordb = SmallHome::q(h.path("bin/quordb").string()) + " --home " + SmallHome::q(h.home());
    const auto rows = [&](const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        const std::vector<std::string> lines = lines_of(output_of(quordb + " query default DEMO " + SmallHome::q(sql)));
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::vector<std::string> fields;
            std::istringstream in(lines[i]);
            for (std::string f; std::getline(in, f, '|');) fields.push_back(f);
            out.push_back(fields);
        }
        return out;
    };
    const auto jobs = rows("SELECT DEPTNO, JOB, SUM(SAL) FROM EMP GROUP BY DEPTNO, JOB ORDER BY 1, 2");
    ASSERT_EQ(jobs.size(), 9u);
    for (const auto& j : jobs) {
        SCOPED_TRACE(j[0] + " " + j[1]);
        EXPECT_EQ(shown[j[0] + "/" + j[1]], "Sum of Job " + j[1] + " " + grouped(std::atof(j[2].c_str()))) << text;
    }
    const auto depts = rows("SELECT DEPTNO, SUM(SAL), COUNT(*) FROM EMP GROUP BY DEPTNO ORDER BY 1");
    ASSERT_EQ(depts.size(), 3u);
    for (const auto& d : depts) {
        SCOPED_TRACE(d[0]);
        const double sum = std::atof(d[1].c_str());
        const int heads = std::atoi(d[2].c_str());
        // The formula stands on the sum's line, in its own column.
        char per_head[32];
        std::snprintf(per_head, sizeof per_head, "%.2f", sum / heads);
        EXPECT_EQ(shown[d[0] + " Sum"], "Sum of Dept " + d[0] + " " + grouped(sum) + " " + per_head) << text;
        EXPECT_EQ(shown[d[0] + " Hea"], "Heads in " + d[0] + " " + std::to_string(heads)) << text;
    }
    const auto total = rows("SELECT SUM(SAL) FROM EMP");
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(shown["report"], "Report Sum " + grouped(std::atof(total[0][0].c_str()))) << text;
    // Every employee has a row.
    for (const auto& e : rows("SELECT ENAME, SAL FROM EMP"))
        EXPECT_NE(text.find(e[0]), std::string::npos) << e[0];
}
