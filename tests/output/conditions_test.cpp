/*
 * Checks how a column's colouring conditions are read from text, applied to cell values and turned
 * into alert pages. get_condition parses one column's text into a ColumnConditions record, and
 * get_bg_font then compares a cell with that record to give a background attribute and a font tag.
 * The alert tests take the same two steps but look at what is left behind: the ids in the record's
 * fired list and the HTML pages in a scratch tree. Settings, the error flag and the message text
 * travel in the INPUT.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/input.h"
#include "output/alert.h"
#include "output/conditions.h"
#include "output_fixture.h"

namespace {

using output_test::ScratchTree;
using output_test::slurp;

// One row of the parser table. Type 1 treats the column as text and type 2 as numbers, rc is the
// return value, and the fields ending in 0 describe the first condition only. An op0 of 0 stands
// for a condition that was skipped but still counted.
struct ParseCase {
    const char* text;
    int type;
    int rc;
    int count;
    int op0;
    const char* value0;
    const char* bg0;
    const char* fg0;
    const char* size0;
    const char* mail;
    const char* pager;
    const char* message;  // part of errmsg, "" for none
};

TEST(Conditions, ParsesOneColumn) {
    const ParseCase cases[] = {
        {"> 100 bg=red fg=white al=a@x.org", 2, 0, 1, COND_GT, "100", "red", "white", "", "a@x.org", "", ""},
        {">= 5 bg=red|<= 1 bg=blue", 2, 0, 2, COND_GE, "5", "red", "", "", "", "", ""},
        {"<= 5 fsize=4", 2, 0, 1, COND_LE, "5", "", "", "4", "", "", ""},
        {"!= abc bg=red", 1, 0, 1, COND_NE, "abc", "red", "", "", "", "", ""},
        {"<> abc bg=red", 1, 0, 1, COND_NE, "abc", "red", "", "", "", "", ""},
        {"< abc bg=red", 1, 0, 1, COND_LT, "abc", "red", "", "", "", "", ""},
        {"= abc bg=red pl=p@x.org", 1, 0, 1, COND_EQ, "abc", "red", "", "", "", "p@x.org", ""},
        {"all x bg=green", 2, 0, 1, COND_ALL, "x", "green", "", "", "", "", ""},
        // Blanks inside a value need the "!^" separator.
        {"=!^ New York !^bg=red", 1, 0, 1, COND_EQ, "New York", "red", "", "", "", "", ""},
        // An operator and a value alone: the condition is skipped.
        {"> 100", 2, 0, 1, 0, "", "", "", "", "", "", ""},
        // Four characters or fewer: no conditions.
        {"> 1 ", 2, 0, 0, 0, "", "", "", "", "", "", ""},
        {"> 1 bg=a|> 2 bg=b|> 3 bg=c|> 4 bg=d|> 5 bg=e|> 6 bg=f|> 7 bg=g|> 8 bg=h", 2, 0, 8, COND_GT, "1", "a",
         "", "", "", "", ""},
        // Nine conditions disable the column's conditions, without a message.
        {"> 1 bg=a|> 2 bg=b|> 3 bg=c|> 4 bg=d|> 5 bg=e|> 6 bg=f|> 7 bg=g|> 8 bg=h|> 9 bg=i", 2, 0, 0, 0, "", "", "",
         "", "", "", ""},
        {"~ 5 bg=red", 2, -1, 1, 0, "", "", "", "", "", "", "QUOR-1329"},
        {"> 10*2 bg=red", 2, -1, 1, 0, "", "", "", "", "", "", "QUOR-1730"},
        {"> 10*2 bg=red", 1, 0, 1, COND_GT, "10*2", "red", "", "", "", "", ""},
        {"> -5 bg=red", 2, 0, 1, COND_GT, "-5", "red", "", "", "", "", ""},
        {"> +5 bg=red", 2, 0, 1, COND_GT, "+5", "red", "", "", "", "", ""},
        {"> 1,000 bg=red", 2, 0, 1, COND_GT, "1,000", "red", "", "", "", "", ""},
        // An item that is no attribute clears the condition's attributes and recipient lists.
        {"> 5 bg=red al=a@x.org junk", 2, 0, 1, COND_GT, "5", "", "", "", "", "", ""},
        {"> 5 bg=red a/b", 2, -1, 1, COND_GT, "5", "", "", "", "", "", "QUOR-1730"},
        // An empty attribute changes nothing; recipients count only on the first condition.
        {"> 5 bg= fg=blue|< 1 bg=x al=late@x.org", 2, 0, 2, COND_GT, "5", "", "blue", "", "", "", ""},
    };
    for (const ParseCase& c : cases) {
        INPUT in;
        ColumnConditions r;
        const int rc = get_condition(&in, r, c.text, c.type);
        const std::string where = std::string("condition \"") + c.text + "\" type " + std::to_string(c.type);
        EXPECT_EQ(rc, c.rc) << where;
        // Searching for an empty string succeeds at position 0, so rows without a message pass
        // here and are held to an empty errmsg further on.
        EXPECT_NE(in.errmsg.find(c.message), std::string::npos) << where << ": " << in.errmsg;
        // After an error only the return value and the message are checked, so the count given in
        // such a row is not compared.
        if (c.message[0] != '\0') continue;
        EXPECT_EQ(in.errmsg, "") << where;
        EXPECT_EQ(r.count, c.count) << where;
        if (r.count == 0) continue;
        EXPECT_EQ(r.op[0], c.op0) << where;
        if (c.op0 == 0) continue;
        EXPECT_EQ(r.value[0], c.value0) << where;
        // The set flags decide whether a colour or size applies. An attribute whose flag is off is
        // compared as an empty string, whatever its text holds.
        EXPECT_EQ(r.bg_set[0] ? r.bg_color[0] : std::string(), c.bg0) << where;
        EXPECT_EQ(r.fg_set[0] ? r.fg_color[0] : std::string(), c.fg0) << where;
        EXPECT_EQ(r.size_set[0] ? r.font_size[0] : std::string(), c.size0) << where;
        EXPECT_EQ(r.mail_list, c.mail) << where;
        EXPECT_EQ(r.pager_list, c.pager) << where;
    }
}

// In a number column 10*2 is refused as an expression, while a text column takes it as a literal
// value. The failure shows in three places that must agree: the return value, the error flag and
// the full message with its line feed.
TEST(Conditions, ExpressionInNumberColumnSetsTheErrorFlag) {
    INPUT in;
    ColumnConditions r;
    EXPECT_EQ(get_condition(&in, r, "> 10*2 bg=red", 2), -1);
    EXPECT_EQ(in.error, 1);
    EXPECT_EQ(in.errmsg, "Error: QUOR-1730: Expression is not allowed in comparison\n");
}

struct CellCase {
    const char* conditions;
    int type;
    const char* value;
    const char* bg;
    const char* font;
    const char* shown;  // the value after the lookup
};

// Conditions are tried in order and the first that holds decides alone. With "> 10 bg=red|> 0
// bg=blue" the value 5 fails the first and takes blue from the second; with "> 1 bg=red" in front
// it stops at red.
TEST(Conditions, ColoursTheFirstHoldingCondition) {
    const CellCase cases[] = {
        {"> 100 bg=red fg=white", 2, "150", "BGCOLOR=red", "<font color=white>", "150"},
        {"> 100 bg=red fg=white", 2, "100", "", "", "100"},
        {"> 100 bg=red fg=white", 2, "99.5", "", "", "99.5"},
        // The reading of a number stops at the comma: 1,000 compares as 1.
        {"> 1,000 bg=red", 2, "2", "BGCOLOR=red", "", "2"},
        {"< -5 bg=red", 2, "-6", "BGCOLOR=red", "", "-6"},
        // Texts compare byte by byte after both sides are trimmed; the shown value is trimmed too.
        {"= abc bg=red", 1, "  abc  ", "BGCOLOR=red", "", "abc"},
        {"= abc bg=red", 1, "abd", "", "", "abd"},
        // As texts "800" sorts after "3000"; as numbers it does not.
        {"> 3000 bg=red", 1, "800", "BGCOLOR=red", "", "800"},
        {"> 3000 bg=red", 2, "800", "", "", "800"},
        {"> 1 bg=red|> 0 bg=blue", 2, "5", "BGCOLOR=red", "", "5"},
        {"> 10 bg=red|> 0 bg=blue", 2, "5", "BGCOLOR=blue", "", "5"},
        {">= 5 fsize=4", 2, "5", "", "<font size=4>", "5"},
        {"<= 5 fg=red fsize=4", 2, "5", "", "<font color=red size=4>", "5"},
        {"!= 5 bg=red", 2, "5.0", "", "", "5.0"},
        {"all x bg=green", 1, "anything", "BGCOLOR=green", "", "anything"},
        {"> 100", 2, "500", "", "", "500"},
    };
    for (const CellCase& c : cases) {
        INPUT in;
        in.tmp_output = 1;
        ColumnConditions r;
        ASSERT_EQ(get_condition(&in, r, c.conditions, c.type), 0) << c.conditions;
        // The outputs start with leftover text, so rows where no condition holds prove that it is
        // overwritten with empty strings and not just left alone.
        std::string value = c.value, bg = "stale", font = "stale";
        EXPECT_EQ(get_bg_font(r, c.type, value, bg, font, &in, 0), 0);
        const std::string where = std::string(c.conditions) + " on \"" + c.value + "\"";
        EXPECT_EQ(bg, c.bg) << where;
        EXPECT_EQ(font, c.font) << where;
        EXPECT_EQ(value, c.shown) << where;
    }
}

// One setting holds the conditions of several columns, split at semicolons and matched to the
// types by position. A "null" entry must reset the count of a used record to 0, and an unknown
// operator in one column makes the whole call fail.
TEST(Conditions, ColumnsOfOneSetting) {
    INPUT in;
    in.bgcond = "null;> 100 bg=red fg=white al=boss@x.org;~ 1 bg=red";
    std::vector<ColumnConditions> records(3);
    records[0].count = 5;
    const int types[] = {1, 2, 2};
    // Only as many columns as the report has are read: the bad third text is never seen.
    EXPECT_EQ(get_conditional_format_info(&in, records, 2, types), 0);
    EXPECT_EQ(records[0].count, 0);
    EXPECT_EQ(records[1].count, 1);
    EXPECT_EQ(records[1].mail_list, "boss@x.org");
    EXPECT_EQ(get_conditional_format_info(&in, records, 3, types), -1);
    EXPECT_NE(in.errmsg.find("QUOR-1329"), std::string::npos);
}

struct SpecCase {
    const char* spec;
    const char* bg;
    const char* font;
};

// A first item without a key is the background colour, which bg= can also name. The font tag keeps
// a blank before its closing bracket, unlike the tag from get_bg_font, so the two are not equal as
// strings.
TEST(Conditions, MasterColourSpec) {
    const SpecCase cases[] = {
        {"yellow;fg=red", "BGCOLOR=yellow", "<font color=red >"},
        {"bg=blue;fsize=2", "BGCOLOR=blue", "<font size=2 >"},
        {"yellow;fg=red;fsize=5", "BGCOLOR=yellow", "<font color=red size=5 >"},
        {"fg=red", "", "<font color=red >"},
    };
    for (const SpecCase& c : cases) {
        std::string bg, font;
        extract_bg_font(c.spec, bg, font);
        EXPECT_EQ(bg, c.bg) << c.spec;
        EXPECT_EQ(font, c.font) << c.spec;
    }
}

// A run context over a scratch tree whose column 0 is labelled label.
struct AlertRun {
    ScratchTree tree;
    INPUT in;
    std::string label;
    // The INPUT keeps pointers into this object: labels[0] points at the characters of label, and
    // col_labels at this array. Copying an AlertRun or changing label afterwards could leave them
    // pointing at the wrong memory.
    char* labels[1];
    explicit AlertRun(const std::string& l) : label(l) {
        output_test::prepare(in, tree);
        in.repname = "sales";
        in.tmp_output = 0;
        labels[0] = label.data();
        in.col_labels = labels;
    }
    // Runs one lookup on column 0 and drops the colours, since these tests look at r.fired and the
    // page. The value is copied first because get_bg_font may trim it in place.
    void cell(ColumnConditions& r, int type, const std::string& v) {
        std::string value = v, bg, font;
        get_bg_font(r, type, value, bg, font, &in, 0);
    }
};

// Two of the three values exceed 3000. Their id, made of label, operator and value with a closing
// comma, is recorded once, while both values end up on the same page.
TEST(Alerts, FiredValuesGoOnTheIdsPage) {
    AlertRun run("SAL");
    ColumnConditions r;
    ASSERT_EQ(get_condition(&run.in, r, "> 3000 bg=red al=boss@x.org", 2), 0);
    for (const char* v : {"5000", "800", "3500"}) run.cell(r, 2, v);
    EXPECT_EQ(r.fired, "SAL_gt_3000,");
    const std::string page = slurp(run.tree.html() / "sales__alert_SAL_gt_3000.html");
    EXPECT_EQ(page.rfind("<HTML>\n<CENTER>\n<TABLE BORDER>\n<TR>\n", 0), 0u) << page;
    EXPECT_NE(page.find("TARGET=alert> 5000</A></TH></TR>\n\n"), std::string::npos) << page;
    EXPECT_NE(page.find("TARGET=alert> 3500</A></TH></TR>\n\n"), std::string::npos) << page;
    EXPECT_EQ(page.find("800"), std::string::npos) << page;
    EXPECT_NE(page.find("<TH BGCOLOR=red><A HREF="), std::string::npos) << page;
}

// An alert needs a recipient, by al= or pl=, and tmp_output at 0. In the label Pay*? the last two
// characters become underscores, which together with _all gives Pay___all.
TEST(Alerts, WhoFiresAndWhereThePageGoes) {
    struct Case {
        const char* label;
        const char* conditions;
        int tmp_output;
        const char* fired;
        const char* page;  // "" when none is written
    };
    const Case cases[] = {
        {"SAL", "> 3000 bg=red pl=pager@x.org", 0, "SAL_gt_3000,", "sales__alert_SAL_gt_3000.html"},
        {"SAL", "> 3000 bg=red", 0, "", ""},
        {"SAL", "> 3000 bg=red al=boss@x.org", 1, "", ""},
        {"Pay*?", "all x al=boss@x.org", 0, "Pay___all,", "sales__alert_Pay___all.html"},
        // The readable id keeps the value; the page name keeps only safe characters.
        {"../x", "> 1/2 al=boss@x.org", 0, "../x_gt_1/2,", "sales__alert____x_gt_1_2.html"},
    };
    for (const Case& c : cases) {
        AlertRun run(c.label);
        run.in.tmp_output = c.tmp_output;
        ColumnConditions r;
        ASSERT_EQ(get_condition(&run.in, r, c.conditions, 1), 0) << c.conditions;
        run.cell(r, 1, "9000");
        const std::string where = std::string(c.label) + " / " + c.conditions;
        EXPECT_EQ(r.fired, c.fired) << where;
        std::vector<std::string> pages;
        // The whole scratch tree is walked, not just the html folder, so a page written to a
        // neighbouring folder is counted too.
        for (const auto& e : std::filesystem::recursive_directory_iterator(run.tree.dir))
            if (e.is_regular_file()) pages.push_back(e.path().filename().string());
        if (c.page[0] == '\0') {
            EXPECT_TRUE(pages.empty()) << where << ": " << (pages.empty() ? "" : pages[0]);
        } else {
            ASSERT_EQ(pages.size(), 1u) << where;
            EXPECT_EQ(pages[0], c.page) << where;
            EXPECT_TRUE(std::filesystem::exists(run.tree.html() / c.page)) << where;
        }
    }
}

// Each id takes 30 characters for the label, 4 for _eq_, 14 for the value and 1 for the comma.
// Eight ids of 49 make 392, well above the 255 checked below.
TEST(Alerts, EveryFiredIdIsKeptHoweverLongTheList) {
    AlertRun run("A_LONG_COLUMN_LABEL_FOR_ALERTS");
    ColumnConditions r;
    ASSERT_EQ(get_condition(&run.in, r, "all x al=boss@x.org", 1), 0);
    std::string conditions;
    for (int i = 0; i < 8; ++i) conditions += (i ? "|" : "") + std::string("= value_number_") + std::to_string(i) +
                                              " bg=red" + (i == 0 ? " al=boss@x.org" : "");
    // Reading into the same record must replace the earlier "all x" condition. If that one stayed
    // in front it would hold for every value, and no _eq_ id would appear.
    ASSERT_EQ(get_condition(&run.in, r, conditions, 1), 0);
    for (int i = 0; i < 8; ++i) run.cell(r, 1, "value_number_" + std::to_string(i));
    EXPECT_GT(r.fired.size(), 255u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(r.fired.find("A_LONG_COLUMN_LABEL_FOR_ALERTS_eq_value_number_" + std::to_string(i) + ","),
                  std::string::npos)
            << i;
}

// A missing file and an empty one both give 0, so the result does not tell them apart.
TEST(Alerts, FileExistsWithContent) {
    ScratchTree tree;
    tree.write("empty", "");
    tree.write("full", "x");
    EXPECT_EQ(file_exists_with_content((tree.dir / "empty").string()), 0);
    EXPECT_EQ(file_exists_with_content((tree.dir / "full").string()), 1);
    EXPECT_EQ(file_exists_with_content((tree.dir / "missing").string()), 0);
}

}  // namespace
