/*
 * Table-driven tests of how run values reach a statement and how definition files are recognised.
 * Values written as &NAME=value items are chosen by separateParameters and put into the statement
 * and title of an INPUT by process_substitution; each step is tested separately. The later tests
 * write small definition files under the demo user's folder through an Interpreter and then look
 * up or check them, so they depend on that folder layout.
 */
#include <optional>
#include <string>

#include "command/params.h"
#include "command/parse.h"
#include "core/validators.h"
#include "command_fixture.h"

// A list is judged item by item: in 10, 'A', x y the first two pass unchanged and the last becomes
// 'x y'. A value with a stray quote is wrapped whole and its inner quotes are doubled, so O'Brien
// turns into 'O''Brien' and can't end the literal early.
TEST(Substitution, StatementAndTexts) {
    struct Case {
        const char* name;
        std::string params;
        std::string sql;
        std::string expected_sql;
        std::string title = "";
        std::string expected_title = "";
    } cases[] = {
        {"number and string", "&DEPT=10;&JOB='CLERK'", "where d = &DEPT and j = &JOB",
         "where d = 10 and j = 'CLERK'"},
        {"bare text becomes a literal", "&JOB=CLERK", "j = &JOB", "j = 'CLERK'"},
        {"odd quote becomes one literal", "&N=O'Brien", "n = &N", "n = 'O''Brien'"},
        {"injection through a quote", "&N=x' or '1'='1", "n = &N", "n = 'x'' or ''1''=''1'"},
        {"quoted injection stays one literal", "&N='x' or '1'='1'", "n = &N", "n = '''x'' or ''1''=''1'''"},
        {"list of values keeps commas and blanks", "&L=10, 'A', x y", "in (&L)", "in (10, 'A', 'x y')"},
        {"longest name first", "&DEPT=1;&DEPTNO=2", "&DEPTNO + &DEPT", "2 + 1"},
        {"followed by a word character", "&DEPT=1", "&DEPTX &DEPT", "&DEPTX 1"},
        {"every whole-word occurrence", "&A=5", "&A+&A,&A", "5+5,5"},
        // A value is inserted once: it is never searched for placeholders again.
        {"value holding its own placeholder", "&A=&A", "x = &A", "x = '&A'"},
        {"two-placeholder injection attempt", "&A=&B;&B=1 or 1=1", "a = &A and b = &B",
         "a = '&B' and b = '1 or 1=1'"},
        {"item without = is skipped", "junk;&A=1", "&A junk", "1 junk"},
        {"list ending in ;;", "&A=1;;", "&A", "1"},
        {"title without quotes", "&T='Sales ''Q1'''", "&T", "'Sales ''Q1'''", "Title &T", "Title Sales   Q1  "},
        {"title keeps a $ suffix", "&T=1", "&T", "1", "&T$", "1$"},
        // Web-form input shown on a page is text, never markup.
        {"markup in a title value is escaped", "&T=<script>x</script>", "&T", "'<script>x</script>'", "Title &T",
         "Title &lt;script&gt;x&lt;/script&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.params = c.params;
        in.sql = c.sql;
        in.reptitle = c.title;
        EXPECT_EQ(process_substitution(&in), 0);
        EXPECT_EQ(in.sql, c.expected_sql);
        EXPECT_EQ(in.reptitle, c.expected_title);
    }
}

// The choice looks only at the first place where the name's text occurs. In "&DEPTNO and &DEPT"
// that place is followed by N, so &DEPT=1 is dropped, although process_substitution would replace
// the later &DEPT. Items used by the pre-call go to pre_params, and chosen items are written with
// a closing semicolon.
TEST(Substitution, Selection) {
    struct Case {
        const char* name;
        std::string list;
        std::string sql;
        std::optional<std::string> pre;
        std::string params, pre_params;
    } cases[] = {
        {"only what the statement uses", "&DEPT=1;&DEPTNO=2", "x = &DEPTNO", std::nullopt, "&DEPTNO=2;", ""},
        {"first occurrence decides", "&DEPT=1", "&DEPTNO and &DEPT", std::nullopt, "", ""},
        {"followed by $", "&A=1", "&A$", std::nullopt, "", ""},
        {"pre-call", "&A=1;&B=2", "&A", std::string("P(&B)"), "&A=1;", "&B=2;"},
        {"quoted ; stays in one item", "&A='x;y';&B=2", "&A &B", std::nullopt, "&A='x;y';&B=2;", ""},
        {"user macro in the values", "&U=%CURR_USER%", "&U", std::nullopt, "&U=demo;", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.user = "demo";
        in.sql = c.sql;
        std::optional<std::string_view> pre;
        // The view borrows the text in the table row, which outlives the call.
        if (c.pre) pre = *c.pre;
        EXPECT_EQ(separateParameters(&in, pre, std::nullopt, c.list), 0);
        EXPECT_EQ(in.params, c.params);
        EXPECT_EQ(in.pre_params, c.pre_params);
    }
}

TEST(Substitution, ItemsBeyondTheLimitAreIgnored) {
    std::string list;
    // The list holds P0 to P129. P127 is the 128th item and is replaced, while P128, the 129th,
    // stays as typed, so the limit is 128 items.
    for (int i = 0; i < 130; ++i) list += "&P" + std::to_string(i) + "=" + std::to_string(i) + ";";
    INPUT in;
    in.params = list;
    in.sql = "&P127 &P128";
    process_substitution(&in);
    EXPECT_EQ(in.sql, "127 &P128");
}

// The text is changed in place and the inserted name is not searched again, or a user named
// %CURR_USER% would never finish. A quote in the user name is doubled to keep the surrounding
// literal whole.
TEST(Substitution, UserMacro) {
    struct Case {
        const char* user;
        const char* text;
        const char* out;
    } cases[] = {
        {"REPORTS", "'%CURR_USER%' and %CURR_USER%", "'REPORTS' and REPORTS"},
        {"REPORTS", "$CURR_USER$ $curr_user$ $Curr_User$", "REPORTS REPORTS $Curr_User$"},
        {"O'Hara", "owner = '$CURR_USER$'", "owner = 'O''Hara'"},
        {"%CURR_USER%", "%CURR_USER%", "%CURR_USER%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string t = c.text;
        sub_macro(c.user, t);
        EXPECT_EQ(t, c.out);
    }
}

TEST(Substitution, SaveParameter) {
    INPUT in;
    EXPECT_EQ(save_parameter(&in, "&A=1;"), 0);
    EXPECT_EQ(in.params, "&A=1");
    // An empty text leaves the stored value alone, whereas the next call replaces it instead of
    // adding to it.
    save_parameter(&in, "");
    EXPECT_EQ(in.params, "&A=1");
    save_parameter(&in, "&B=2");
    EXPECT_EQ(in.params, "&B=2");
}

TEST(Substitution, MemberLookups) {
    Interpreter t;
    t.home.write("drovenix/user/demo/rpt/p.cmp",
                 "com-start\nhorizontal=a.par x=1;b.rpt;\nhorizontal=img=c.car;\ncom-end\n");
    // A name ends at its first semicolon, so nosemi, which has none, is passed over, and &LATE is
    // not found because it stands after para-end.
    t.home.write("drovenix/user/demo/rpt/a.par", "para-start\nparam=&DEPT;x;y\nparam=&JOB;z\nparam=nosemi\npara-end\nparam=&LATE;\n");
    t.home.write("drovenix/user/demo/rpt/b.rpt", "report-start\nreport-end\n");
    t.home.write("drovenix/user/demo/rpt/c.car", "pcht-start\nparam=&C;1\npara-end\n");
    std::string out;
    EXPECT_EQ(get_ParCombo_File_List(&t.in, "demo/rpt/p.cmp", out), 0);
    EXPECT_EQ(out, "a.par;b.rpt;;img=c.car;");
    EXPECT_EQ(get_Par_From_Par_File(&t.in, "a.par", out), 0);
    EXPECT_EQ(out, "&DEPT &JOB");
    EXPECT_EQ(get_Par_From_Par_File(&t.in, "img=c.car", out), 0);
    EXPECT_EQ(out, "&C");
    EXPECT_EQ(t.call("getcmrpar=demo/rpt/p.cmp\n"), "\nQUORSQL> a.par &DEPT &JOB;img=c.car &C;");
}

// Here 0 accepts and -1 refuses. check_def_file wants a table and a non-blank column for a report
// but neither for a query, and reads no further than the end line. check_all_def is content with a
// start line followed by an end line, and both match by prefix, so pcross-starX closed by
// pcube-enX passes.
TEST(Validators, Files) {
    struct Case {
        const char* name;
        std::string content;  // "-" for a missing file
        int def, cmp, all;
    } cases[] = {
        {"report with table and columns", "report-start\nfromtab=EMP\nsel_col=ENAME\nreport-end\n", 0, -1, 0},
        {"empty sel_col", "report-start\nfromtab=EMP\nsel_col=  \nreport-end\n", -1, -1, 0},
        {"query needs no table", "query-start\nquery-end\n", 0, -1, 0},
        {"fromtab after the end line", "report-start\nsel_col=A\nreport-end\nfromtab=EMP\n", -1, -1, 0},
        {"com-end before com-start", "com-end\ncom-start\n", -1, -1, -1},
        {"compound", "com-start\nhorizontal=a\ncom-end\n", -1, 0, 0},
        {"no end line", "report-start\nfromtab=A\nsel_col=B\n", -1, -1, -1},
        {"pcross prefix", "pcross-starX\npcube-enX\n", -1, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interpreter t;
        t.home.write("drovenix/user/demo/rpt/f", c.content);
        std::string path = t.path("drovenix/user/demo/rpt/f").string();
        EXPECT_EQ(check_def_file(&t.in, path), c.def);
        EXPECT_EQ(check_cmp_file(&t.in, path), c.cmp);
        EXPECT_EQ(check_all_def(&t.in, path), c.all);
    }
    Interpreter t;
    // No file is written here. The message shortens a path in the user tree to demo/rpt/none.rpt,
    // but quotes /x/bad whole.
    std::string missing = t.path("drovenix/user/demo/rpt/none.rpt").string();
    EXPECT_EQ(check_all_def(&t.in, missing), -1);
    EXPECT_EQ(t.in.errmsg, "Error: QUOR-0305: demo/rpt/none.rpt Not Found");
    EXPECT_EQ(check_def_file(&t.in, "/x/bad"), -1);
    EXPECT_EQ(t.in.errmsg, "Error: QUOR-0301: /x/bad Not Found");
}
