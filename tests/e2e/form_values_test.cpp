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
