// A value chosen in a generated parameter form reaches the report's query as the value shown.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "small_home.h"

using namespace small_home;

namespace {

// The VALUE of the OPTION that shows shown, with the page's entities read back.
std::string option_value(const std::string& page, const std::string& shown) {
    const std::regex option("<OPTION (?:SELECTED )?VALUE=\"([^\"]*)\">([^\\n]*)\\n");
    for (std::sregex_iterator it(page.begin(), page.end(), option), end; it != end; ++it) {
        std::string text = (*it)[2];
        std::string value = (*it)[1];
        for (const auto& [entity, c] : {std::pair{"&#39;", "'"}, {"&#039;", "'"}, {"&quot;", "\""}, {"&amp;", "&"}})
            for (std::size_t at; (at = value.find(entity)) != std::string::npos;) value.replace(at, std::strlen(entity), c);
        for (const auto& [entity, c] : {std::pair{"&#39;", "'"}, {"&#039;", "'"}, {"&amp;", "&"}})
            for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), c);
        if (text == shown) return value;
    }
    return "<none>";
}

}  // namespace

TEST(FormValues, AnApostropheInAQuotedListEntryReachesTheQuery) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/who.par",
            "pquery-start\n"
            "startqry=select count(*) as hits from emp where &NAME = 'O''Brien'\n"
            "param=&NAME;Name;CHAR;x;false;true;O'Brien,SMITH\n"
            "para-end\n");
    const Result form = h.interactive("repfile=whoform\nbldform=who.par|0\n");
    ASSERT_NE(form.out.find("htmlfile=quorvmb/drovenix/user/demo/html/whoform.html"), std::string::npos) << form.out;
    const std::string value = option_value(h.read("drovenix/user/demo/html/whoform.html"), "O'Brien");
    EXPECT_EQ(value, "'O''Brien'");

    const Result run = h.batch("demo/rpt/who.par;&NAME=" + value, "who");
    EXPECT_NE(run.out.find("Schedule job ran successfully"), std::string::npos) << run.out << run.err;
    EXPECT_NE(h.read("drovenix/user/demo/html/who.html").find(">14.00<"), std::string::npos)
        << h.read("drovenix/user/demo/html/who.html");
}

// A run that gives values gives the whole list: a placeholder it left out is named when the
// statement fails, and a run that fills every placeholder names none.
TEST(FormValues, APlaceholderTheRunLeftWithoutAValueIsNamed) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/pay.par",
            "pquery-start\n"
            "startqry=select ename from emp where job = &JOB and sal >= &MINSAL and ename <> 'R&D'\n"
            "param=&JOB;Job;CHAR;x;true;true\n"
            "param=&MINSAL;Lowest salary;NUMBER\n"
            "param=&D;Unused;NUMBER\n"
            "paramval=&JOB='CLERK';&MINSAL=0\n"
            "para-end\n");
    const struct {
        const char* values;
        bool ok;
        const char* named;
    } cases[] = {
        {";&JOB='SALESMAN';&MINSAL=1500", true, ""},
        {";&JOB='SALESMAN'", false, "quorsql: parameter &MINSAL has no value\n"},
        {";&MINSAL=1500", false, "quorsql: parameter &JOB has no value\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        const Result run = h.batch(std::string("demo/rpt/pay.par") + c.values, "pay");
        EXPECT_EQ(run.out.find("Schedule job ran successfully") != std::string::npos, c.ok) << run.out << run.err;
        if (*c.named == 0) {
            EXPECT_EQ(run.err.find("has no value"), std::string::npos) << run.err;
        } else {
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
            // 'R&D' is a literal, not the placeholder &D.
            EXPECT_EQ(run.err.find("parameter &D "), std::string::npos) << run.err;
        }
    }
}
