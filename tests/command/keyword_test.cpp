/*
 * Checks which table row the interpreter's keyword lookup picks for a line, without running any
 * command. One test feeds chosen lines to find_keyword and compares the full word of the row
 * found, or expects null. The other walks the table by first character and looks each keyword up
 * by its own spelling, which reveals rows hidden behind earlier ones. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "command/command.h"

// The expected word is the row's whole word, which can be longer than the line: "getcmrparli"
// finds "getcmrparlist=" because fewer characters are compared than the word has. "describe-s" is
// too short for "describe-sp" and falls through to "describe".
TEST(KeywordTables, FirstMatchByPrefixInTableOrder) {
    struct Case {
        const char* line;
        const char* word;  // "" for no keyword
    } cases[] = {
        {"exit", "exit"},
        {"exit now please", "exit"},
        {"exitx", "exit"},
        {"connect scott/tiger", "connect"},
        {"connect=scott/tiger", "connect"},
        {"connectxyz", "connect"},
        {"econnect=scott/ABC", "econnect="},
        {"econnectX", "econnect="},
        {"all-sp", "all-sp"},
        {"all-spx", "all-sp"},
        {"all-spr", "all-spr"},
        {"all-sprocs", "all-spr"},
        {"all-nt-sp", "all-nt-sp"},
        {"describe EMP", "describe"},
        {"describe-sp DEMO.P", "describe-sp"},
        {"describe-s", "describe"},
        {"all-desc", "all-desc"},
        {"all-des", "all-desc"},
        {"all-cube", "all-cube"},
        {"all-cub", "all-cub"},
        {"ctab-nt-h", "ctab-nt-html"},
        {"ctab-nt-html", "ctab-nt-html"},
        {"getcmrparlist=x&P", "getcmrparlist="},
        {"getcmrparli", "getcmrparlist="},
        {"getcmrpar=x.cmr", "getcmrpar="},
        {"frm-start;a.par|0", "frm-start;"},
        {"frm-start", "frm-start;"},
        {"frm-end", "frm-end"},
        {"ord_asc", "ord_asc="},
        {"sqlcol_alias", "sqlcol_alias="},
        {"gen_image=0", "gen_image="},
        {"gen_image", "gen_image"},
        {"gen_imageX", "gen_image"},
        {"spblk=p", "spblk="},
        {"spblkpost=p", "spblkpost="},
        {"template=t.html", "template="},
        {"templatelist", "templatelist"},
        {"stylesheet=x", "stylesheet="},
        {"stylesheetlist", "stylesheetlist"},
        {"repdef=sales", "repdef="},
        {"report-end", "report-end"},
        {"rdesc=x", "rdesc"},
        {"getpid", "getpid"},
        {"getpv", "getpv"},
        {"UMds", "UMds"},
        {"UMdsx=1", "UMds"},
        {"UMconnect", "UMconn"},
        {"UMgaf1=x", "UMgaf1="},
        {"user-table", "user-table"},
        {"version", "version"},
        {"Quor_end", "Quor_end"},
        {"l=line", "l="},
        {"load", "load"},
        {"query-start", "query-start"},
        {"bldform=x", "bldform="},
        {"Report-start", ""},
        {"", ""},
        {"   ", ""},
        {"zzz", ""},
        {"xyz=1", ""},
        {"kind=1", ""},
        {"rep", ""},
        {"@sales.rpt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Keyword* k = find_keyword(c.line);
        if (*c.word == '\0') {
            // The message is evaluated only when the check fails, that is when k is not null, so
            // reading k->word is valid there.
            EXPECT_EQ(k, nullptr) << k->word;
        } else {
            // ASSERT leaves the test on null, since the next line reads through the pointer.
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->word, c.word);
        }
    }
}

// A keyword placed after a shorter keyword that takes its lines can never be reached.
TEST(KeywordTables, EveryKeywordIsReachableByItsOwnSpelling) {
    std::set<std::string> unreachable_by_design;
    // Covers the printable ASCII characters except the blank. The end value 0x7f still fits a
    // signed char, so the counter does not overflow.
    for (char first = 0x21; first < 0x7f; ++first) {
        for (const Keyword& k : keyword_chain(first)) {
            SCOPED_TRACE(std::string(k.word));
            // A keyword with a new first letter must be added to this list; k, x and z are not in
            // it.
            EXPECT_NE(std::string_view("UbeiqacdfghjlmnoprstuvwyIQ").find(k.word[0]), std::string_view::npos);
            const Keyword* found = find_keyword(k.word);
            ASSERT_NE(found, nullptr);
            if (unreachable_by_design.count(std::string(k.word))) continue;
            // Fails if an earlier row takes the spelling: "all-spr" has to come before "all-sp",
            // whose shorter comparison would match it too.
            EXPECT_EQ(found->word, k.word);
        }
    }
}
