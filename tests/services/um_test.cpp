// The repository: listings and their reply shapes, login checks, rights replies, who may
// change what, transactions of deletes, ids and the registration of outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "output/publish_record.h"
#include "um_fixture.h"

namespace {

using um_test::Repository;

// Users bob (Designers), carol (Professionals), dave (no group), the owner demo, and a few
// objects of demo's with rights of bob's.
void populate(Repository& r) {
    // The administrator has to be verified first or the UMcu, UMaug and UMcg lines would be
    // refused. That login stays in force when populate returns. A failed ASSERT here leaves only
    // this function, not the calling test.
    ASSERT_EQ(r.verify_admin(), "1\n");
    const std::string pw = Repository::coded("bob-pw");
    // Users come before the UMaug lines that name them. The ids 100 to 103 and 200 are fixed
    // because the SQL below refers to them. demo and dave get an empty password field.
    for (const std::string& line :
         {std::string("UMcu=100;demo;;Owner of the reports;Demo"), "UMcu=101;bob;" + pw + ";Bob's account;Bob B",
          "UMcu=102;carol;" + Repository::coded("carol-pw") + ";;", std::string("UMcu=103;dave;;;"),
          std::string("UMaug=bob;Designers"), std::string("UMaug=carol;Professionals"),
          std::string("UMcg=200;Sales;;Sales people;")})
        ASSERT_EQ(r.cmd(line), "") << line;
    // The rights differ on purpose: bob has 'rp' on p1, 'r' on c1, 'p' on v1 and an empty right on
    // u1, while page c2 has no rights row at all. Both pages point to the set p2 in their last
    // column. Times are stored as 202612171005 and listed as 2026/12/17 10:05.
    ASSERT_EQ(r.run_sql("INSERT INTO PRES VALUES ('p1', 'r.html', 'report', '100', '202612171005', 'srpt');\n"
                        "INSERT INTO PRES VALUES ('p2', 'set.ntr', 'pages', '100', '202612171006', 'ntr');\n"
                        "INSERT INTO CHILD VALUES ('c1', 'page1.html', '', '100', '202612171006', 'crpt', 'set', 'p2');\n"
                        "INSERT INTO CHILD VALUES ('c2', 'page2.html', '', '100', '202612171006', 'crpt', 'set', 'p2');\n"
                        "INSERT INTO VISOBJECT VALUES ('v1', 'q.rpt', 'query', '100', '202612171007', NULL, 'rpt');\n"
                        "INSERT INTO UNIVERSE VALUES ('u1', 'uni1', '', '100', '202612171008', 'uni');\n"
                        "INSERT INTO RPUSERPRES VALUES ('101', 'p1', 'rp');\n"
                        "INSERT INTO RPUSERCHILD VALUES ('101', 'c1', 'r');\n"
                        "INSERT INTO RPUSERVISOBJECT VALUES ('101', 'v1', 'p');\n"
                        "INSERT INTO RPUSERUNIVERSE VALUES ('101', 'u1', '');\n"
                        "INSERT INTO RPGROUPPRES VALUES ('200', 'p1', 'r');\n"),
              "");
}

TEST(Repository, ListingRepliesHaveTheirShapes) {
    Repository r;
    populate(r);
    // The id ds1 given here is the one the DATAOBJ row below refers to, which is how UM1ds=salesq
    // reaches the data source.
    ASSERT_EQ(r.cmd("UMcds=ds1;sales;sqlite;scott;tiger;sales-db"), "1\n");
    ASSERT_EQ(r.run_sql("INSERT INTO DATAOBJ VALUES ('d1', 'salesq', 'sql', 'ds1');\n"
                        "INSERT INTO RPUSERDATAOBJ VALUES ('101', 'd1');\n"
                        "INSERT INTO QVRPFILES VALUES ('demo/Report/Static/r.html', 'demo', 'd', '2026/12/17 10:05', 'sales');\n"),
              "");
    // An empty result still prints its column separators: one bar fewer than the columns, then
    // ";", so four columns give "|||;". In UMpugs=bob;;carol;dave the blank name is skipped and
    // dave, who has no group, adds no row. UMuf and UMgf want three values and report how many are
    // absent: "bob" lacks 2, "bob;x" lacks 1.
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"UMgroup", "Administrators;Designers;Professionals;Sales;\n"},
        {"UMuser", "admin;bob;carol;dave;demo;\n"},
        {"UMgu=Administrators", "admin;\n"},
        {"UMgu=Nobody", ";\n"},
        {"UMug=Designers", "bob;\n"},
        {"UMup=carol", "Professionals;\n"},
        {"UMup=dave", ";\n"},
        {"UMgg=Sales", ";\n"},
        {"UMuds=bob", "salesq;\n"},
        {"UMuds=carol", ";\n"},
        {"UM1g=Sales", "Sales people;\n"},
        {"UM1u=bob", "||Bob's account;\n"},
        {"UM1u=nobody", "||;\n"},
        {"UMds", "sales|sqlite|scott|sales-db;\n"},
        {"UM1ds=salesq", "sqlite|sales||sales-db;\n"},
        {"UM1ds=none", "|||;\n"},
        {"UMldf=demo", "demo/Report/Static/r.html|d|2026/12/17 10:05|sales;\n"},
        {"UMldf=bob", "|||;\n"},
        {"UMpugs=bob;;carol;dave", "bob|Designers;carol|Professionals;\n"},
        {"UMpugs=dave", "|;\n"},
        {"UMpugs=", "|;\n"},
        {"UMpggs=Sales", "|;\n"},
        {"UMuf=bob", "Error: UMuf command error, missing 2 values\n"},
        {"UMuf=bob;x", "Error: UMuf command error, missing 1 value\n"},
        {"UMuf=bob;x;y", "uni1;\n"},
        {"UMgf=Sales;1;%", ";\n"},
        {"UMgf=Sales", "Error: UMgf command error, missing 2 values\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(r.cmd(c.command), c.reply) << c.command;
}

TEST(Repository, RunnerPrintsEveryColumnCountAndLongListingsInPieces) {
    Repository r;
    // The query selects five columns and matches no user, so only the column count passed in
    // shapes the reply. Counts 1 to 5 give 0 to 4 bars, and 7 falls back to a plain ";".
    struct Case {
        int columns;
        const char* empty;
    } cases[] = {{1, ";\n"}, {2, "|;\n"}, {3, "||;\n"}, {4, "|||;\n"}, {5, "||||;\n"}, {7, ";\n"}};
    for (const Case& c : cases)
        EXPECT_EQ(Repository::out([&] {
                      get_UMvalue(&r.in, "SELECT NAME, ID, NAME, ID, NAME FROM QVRPUSERS WHERE NAME = 'x'", {}, 0,
                                  c.columns);
                  }),
                  c.empty)
            << c.columns << " columns";
    std::string script;
    std::string names;
    // Makes users u5000 to u5119, each in group '3', which is Professionals. The script is
    // collected and run once, and names grows into the argument list "u5000;u5001;...;".
    for (int i = 0; i < 120; ++i) {
        const std::string id = std::to_string(5000 + i);
        script += "INSERT INTO QVRPUSERS (ID, NAME) VALUES ('" + id + "', 'u" + id + "');\n";
        script += "INSERT INTO QVRPUSERGROUPS VALUES ('" + id + "', '3');\n";
        names += "u" + id + ";";
    }
    ASSERT_EQ(r.run_sql(script), "");
    const std::string reply = r.cmd("UMpugs=" + names);
    // One ";" per user and a single newline show that a reply of 120 rows is joined without a lost
    // row, a repeated row or a line break in the middle. The two checks after these pin the first
    // and last entries.
    EXPECT_EQ(std::count(reply.begin(), reply.end(), ';'), 120);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 1);
    EXPECT_TRUE(reply.starts_with("u5000|Professionals;u5001|Professionals;")) << reply.substr(0, 80);
    EXPECT_TRUE(reply.ends_with("u5119|Professionals;\n"));
}

TEST(Repository, LoginChecksVerifyHashedPasswords) {
    Repository r;
    populate(r);
    const std::string bob = Repository::coded("bob-pw");
    // The two commands differ for carol, who is in Professionals: her correct password gets 1 from
    // UMver1 but 0 from UMver, while bob in Designers passes UMver. dave has no password, and an
    // empty one doesn't let him in. The verified column is the user expected in um_login()
    // afterwards, which is empty for a refused check or a missing password.
    struct Case {
        std::string command;
        const char* reply;
        const char* verified;
    } cases[] = {
        {"UMver1=admin/" + Repository::coded(um_test::ADMIN_PASSWORD), "1\n", "admin"},
        {"UMver=admin/" + Repository::coded(um_test::ADMIN_PASSWORD), "1\n", "admin"},
        {"UMver1=admin/" + Repository::coded("wrong"), "0\n", ""},
        {"UMver=bob/" + bob, "1\n", "bob"},
        {"UMver=carol/" + Repository::coded("carol-pw"), "0\n", ""},
        {"UMver1=carol/" + Repository::coded("carol-pw"), "1\n", "carol"},
        {"UMver1=dave/", "0\n", ""},
        {"UMver1=admin/", "0\n", ""},
        {"UMver1=nobody/" + bob, "0\n", ""},
        {"UMver=bob", "Error: UMver missing password\n", ""},
        {"UMver1=bob", "Error: UMver1 missing password\n", ""},
    };
    for (const Case& c : cases) {
        // Cleared before each case, or the user left by an earlier success would still be there
        // after a refusal and the check on um_login().user would fail.
        um_login() = UmLogin{};
        EXPECT_EQ(r.cmd(c.command), c.reply) << c.command;
        EXPECT_EQ(um_login().user, c.verified) << c.command;
    }
    // The stored password is a salted hash, never the text, and no listing shows it.
    const std::string stored = r.query("SELECT PASSWORD FROM QVRPUSERS WHERE NAME = 'bob'");
    // The "$y$" prefix names the crypt scheme, so the check also fails if another kind of hash is
    // stored.
    EXPECT_TRUE(stored.starts_with("$y$")) << stored;
    EXPECT_EQ(stored.find("bob-pw"), std::string::npos);
    // dave was created with an empty password field. The answer is one row with an empty column,
    // so no hash of an empty text was stored for him.
    EXPECT_EQ(r.query("SELECT PASSWORD FROM QVRPUSERS WHERE NAME = 'dave'"), "\n");
}

TEST(Repository, RightsRepliesAcrossObjectKinds) {
    Repository r;
    populate(r);
    // Right letters become one number: 'rp' gives 4, 'r' gives 1, 'p' gives 3, and an empty right
    // gives 0. An object without a rights row (page2.html), an unknown user and an unknown object
    // also give 0, so the reply can't tell them apart. UMgaf1 uses the same numbers for a group:
    // Sales has 'r' on r.html, hence 1.
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"UMuaf1=demo/Report/Static/r.html;bob", "4\n"},
        {"UMuaf1=demo/Report/Static/set.ntr/page1.html;bob", "1\n"},
        {"UMuaf1=demo/Report/Static/set.ntr/page2.html;bob", "0\n"},
        {"UMuaf1=demo/Report/Dynamic/q.rpt;bob", "3\n"},
        {"UMuaf1=demo/Universe//uni1;bob", "0\n"},
        {"UMuaf1=demo/Report/Static/r.html;nobody", "0\n"},
        {"UMuaf1=demo/Report/Static/none.html;bob", "0\n"},
        {"UMuaf1=demo/Report/Static/r.html", "Error: UMuaf1 command error, missing values\n"},
        {"UMgaf1=demo/Report/Static/r.html;Sales", "1\n"},
        {"UMgaf1=demo/Report/Dynamic/q.rpt;Sales", "0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(r.cmd(c.command), c.reply) << c.command;
}

TEST(Repository, ChangesNeedAnAdministrator) {
    const std::string refused = "Error: UM change refused: verify an administrator (or the owner) with UMver= first\n";
    // The check query must give a different answer once the change is done, and it is compared
    // both after the refusal and after the success. For UMeupw=carol;; the count of NULL passwords
    // goes up because an empty password clears the stored one.
    struct Case {
        const char* command;
        const char* done;  // reply when an administrator is verified
        const char* check;  // a query whose answer changes
    } cases[] = {
        {"UMcu=300;erin;;;", "", "SELECT COUNT(*) FROM QVRPUSERS WHERE NAME = 'erin'"},
        {"UMcg=301;Audit;;;", "", "SELECT COUNT(*) FROM QVRPGROUPS WHERE NAME = 'Audit'"},
        {"UMaug=dave;Designers", "", "SELECT COUNT(*) FROM QVRPUSERGROUPS WHERE UMUSERID = '103'"},
        {"UMdu=dave", "1\n", "SELECT COUNT(*) FROM QVRPUSERS WHERE NAME = 'dave'"},
        {"UMcds=ds9;ds9;sqlite;u;p;c", "1\n", "SELECT COUNT(*) FROM QVRPDATASOURCES"},
        {"UMeud=dave;new", "1\n", "SELECT DESCRIPTION FROM QVRPUSERS WHERE NAME = 'dave'"},
        {"UMgrf=demo/Report/Static/r.html|1|0|dave", "1\n", "SELECT COUNT(*) FROM RPUSERPRES WHERE PID = '103'"},
        {"UMrdf=demo/Report/Dynamic/q.rpt", "1\n", "SELECT COUNT(*) FROM VISOBJECT"},
        {"UMdf=demo/Report/Static/r.html", "1\n", "SELECT COUNT(*) FROM RPUSERPRES"},
        {"UMcomb=UMcu=302;fred;;;~UMaug=fred;Sales", "", "SELECT COUNT(*) FROM QVRPUSERS WHERE NAME = 'fred'"},
        {"UMeupw=carol;;", "1\n", "SELECT COUNT(*) FROM QVRPUSERS WHERE PASSWORD IS NULL"},
    };
    // Each case gets its own repository because the commands would disturb one another: after
    // UMdu=dave, for instance, UMeud=dave would have no user to change.
    for (const Case& c : cases) {
        Repository r;
        populate(r);
        // Taken after populate and before any attempt, so it serves as the reference for both
        // outcomes.
        const std::string before = r.query(c.check);
        // bob is verified, but is no administrator and dave's things are not his.
        ASSERT_EQ(r.cmd("UMver=bob/" + Repository::coded("bob-pw")), "1\n");
        // The UMver=bob above has replaced the administrator that populate left verified. UMcomb
        // is refused with the same single message, not one for each command in its batch.
        EXPECT_EQ(r.cmd(c.command), refused) << c.command;
        EXPECT_EQ(r.query(c.check), before) << c.command;
        ASSERT_EQ(r.verify_admin(), "1\n");
        EXPECT_EQ(r.cmd(c.command), c.done) << c.command;
        // The same command line that was refused must now take effect, which shows that the
        // refusal came from who was verified and not from a malformed command.
        EXPECT_NE(r.query(c.check), before) << c.command;
    }
}

TEST(Repository, OwnersChangeTheirOwnPasswordAndObjects) {
    Repository r;
    populate(r);
    // Makes bob (id 101) the owner of p1, so the report is now addressed as
    // bob/Report/Static/r.html instead of demo/Report/Static/r.html.
    ASSERT_EQ(r.run_sql("UPDATE PRES SET RPUSER_ = '101' WHERE ID = 'p1';"), "");
    ASSERT_EQ(r.cmd("UMver=bob/" + Repository::coded("bob-pw")), "1\n");
    // bob changes his own password without an administrator, and the next line proves it by
    // logging in with the new one.
    EXPECT_EQ(r.cmd("UMeupw=bob;" + Repository::coded("bob-new")), "1\n");
    EXPECT_EQ(r.cmd("UMver=bob/" + Repository::coded("bob-new")), "1\n");
    // Two grants on one object for the same user: the second replaces the first. After code 4
    // carol's right reads 4, and after code 2 it reads 0, so the code sent and the number read
    // back are not always equal.
    EXPECT_EQ(r.cmd("UMgrf=bob/Report/Static/r.html|4|0|carol"), "1\n");
    EXPECT_EQ(r.cmd("UMuaf1=bob/Report/Static/r.html;carol"), "4\n");
    EXPECT_EQ(r.cmd("UMgrf=bob/Report/Static/r.html|2|0|carol"), "1\n");
    EXPECT_EQ(r.cmd("UMuaf1=bob/Report/Static/r.html;carol"), "0\n");
    // bob is still the verified user, so carol's password is out of his reach. Only the absence of
    // "1" is checked, not the wording of the reply.
    EXPECT_NE(r.cmd("UMeupw=carol;" + Repository::coded("x")), "1\n");
}

TEST(Repository, FileDescriptionIsCutToFifty) {
    Repository r;
    populate(r);
    // populate adds nothing to QVRPFILES, so the row that UMefdc is to change has to be planted
    // first.
    ASSERT_EQ(r.run_sql("INSERT INTO QVRPFILES (NAME, USERNAME) VALUES ('demo/Report/Static/r.html', 'demo');"), "");
    const std::string eighty(80, 'd');
    // A text that is too long is cut without complaint: 80 characters are sent, the reply is still
    // 1, and 50 are stored.
    EXPECT_EQ(r.cmd("UMefdc=demo/Report/Static/r.html;" + eighty), "1\n");
    EXPECT_EQ(r.query("SELECT DESCRIPTION FROM QVRPFILES"), std::string(50, 'd') + "\n");
    // A file without a row answers 0, and this command doesn't create one.
    EXPECT_EQ(r.cmd("UMefdc=demo/none;x"), "0\n");
    // UMcu cuts a user's description to the same length: 60 characters go in and 50 stay.
    EXPECT_EQ(r.cmd("UMcu=400;long;;" + std::string(60, 'x') + ";"), "");
    EXPECT_EQ(r.query("SELECT DESCRIPTION FROM QVRPUSERS WHERE NAME = 'long'"), std::string(50, 'x') + "\n");
}

TEST(Repository, FileChangesByAnotherUserChangeNothing) {
    Repository r;
    populate(r);
    ASSERT_EQ(r.run_sql("INSERT INTO QVRPFILES (NAME, USERNAME, DESCRIPTION, DATASOURCE) VALUES "
                        "('demo/Report/Static/r.html', 'demo', 'old', 'ds0');"),
              "");
    // Reads both columns together, so each command is also checked for not touching the column
    // that belongs to the other.
    const std::string check = "SELECT DESCRIPTION, DATASOURCE FROM QVRPFILES";
    // bob is verified but owns no file and is no administrator.
    ASSERT_EQ(r.cmd("UMver=bob/" + Repository::coded("bob-pw")), "1\n");
    // These two commands don't print the refusal message that other changes give. For a user who
    // is neither owner nor administrator they answer 0, the same reply as for a file that has no
    // row, and leave the row as it was.
    for (const char* command : {"UMefdc=demo/Report/Static/r.html;new", "UMefds=demo/Report/Static/r.html;ds9"}) {
        EXPECT_EQ(r.cmd(command), "0\n") << command;
        EXPECT_EQ(r.query(check), "old|ds0\n") << command;
    }
    // The same two commands go through once an administrator is verified, so the earlier 0 was due
    // to the user and not to the file name.
    ASSERT_EQ(r.verify_admin(), "1\n");
    EXPECT_EQ(r.cmd("UMefdc=demo/Report/Static/r.html;new"), "1\n");
    EXPECT_EQ(r.cmd("UMefds=demo/Report/Static/r.html;ds9"), "1\n");
    EXPECT_EQ(r.query(check), "new|ds9\n");
}

TEST(Repository, RemovingAPageSetIsAllOrNothing) {
    Repository r;
    populate(r);
    // A failure at the last statement (the set's own row) leaves the pages too.
    ASSERT_EQ(r.run_sql("CREATE TRIGGER KEEP_PRES BEFORE DELETE ON PRES BEGIN SELECT RAISE(ABORT, 'kept'); END;\n/\n"),
              "");
    // The database's error text comes first and the command's own result, 0, ends the reply, hence
    // the checks on both ends.
    const std::string reply = r.cmd("UMrdf=demo/Report/Static/set.ntr");
    EXPECT_TRUE(reply.starts_with("Error: ")) << reply;
    EXPECT_TRUE(reply.ends_with("0\n")) << reply;
    // Both pages of the set are still there, so their deletion was rolled back together with the
    // failed one.
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM CHILD"), "2\n");
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM PRES WHERE ID = 'p2'"), "1\n");
    ASSERT_EQ(r.run_sql("DROP TRIGGER KEEP_PRES;"), "");
    // With the trigger gone the same command succeeds in the same session, so the failure left no
    // half-open transaction in its way. The pages go from 2 to 0 along with the set's row.
    EXPECT_EQ(r.cmd("UMrdf=demo/Report/Static/set.ntr"), "1\n");
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM CHILD"), "0\n");
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM PRES WHERE ID = 'p2'"), "0\n");
}

TEST(Repository, EveryCommandNeedsTheSession) {
    // Built without connecting, and the fixture has also cleared the login, so nobody is verified
    // here.
    Repository r(false);
    // Commands that change things, such as UMdu=a, answer with the session message and not with
    // the administrator refusal, so the session is checked before the user. UMconn is left out
    // because it is the command that opens the session. A new command that uses the repository
    // belongs in this list.
    for (const char* command :
         {"UMver=a/b", "UMver1=a/b", "UMuds=a", "UMgroup", "UMuser", "UMgu=a", "UMgg=a", "UMuaf=a", "UMuaf1=a;b",
          "UMgaf=a", "UMgaf1=a;b", "UMpggs=a", "UMpugs=a", "UMgrf=a", "UMluf=a;1;%", "UMlgf=a;1;%", "UMlufp=a;1;x",
          "UMlgfp=a;1;x", "UMsdf=a", "UMldf=a", "UMidf=a", "UMcfd=1;PRES", "UMindf=a", "UMefdc=a;b", "UMefdt=a|b",
          "UMefds=a;b", "UMrdf=a", "UMup=a", "UMgp=a", "UMug=a", "UMuf=a;b;c", "UMgf=a;b;c", "UMdds=a", "UMcds=a",
          "UMeds=a", "UMeu=a", "UMcomb=UMcu=1;a", "UMcu=1;a", "UMeupw=a;b", "UMeud=a;b", "UMaug=a;b", "UMrug=a;b",
          "UMadsu=a;b", "UMruds=a;b", "UMdu=a", "UMcg=1;a", "UMegd=a;b", "UMagg=a;b", "UMrgg=a;b", "UMdg=a",
          "UMdf=a", "UMds", "UM1ds=a", "UM1g=a", "UM1u=a"})
        EXPECT_EQ(r.cmd(command), "Error: UM not yet connected\n") << command;
    // These three are called directly and not through um_command, so each has to make the session
    // check itself.
    EXPECT_EQ(Repository::out([&] { get_UMfiles(&r.in); }), "Error: UM not yet connected\n");
    EXPECT_EQ(Repository::out([&] { get_UMchild(&r.in, "demo/html/x"); }), "Error: UM not yet connected\n");
    EXPECT_EQ(Repository::out([&] { exec_set_of_dml(&r.in, "x", 5); }), "Error: UM not yet connected\n");
}

TEST(Repository, RegisteringAPageSetGivesDistinctIds) {
    Repository r;
    populate(r);
    // The list of page files is handed over as an open stream. After the fputs its position is at
    // the end, so the code that reads it must go back to the start first.
    std::FILE* list = std::tmpfile();
    ASSERT_NE(list, nullptr);
    std::fputs("sales__Region_East.html\nsales__Region_West.html\n  sales__Region_North.html \n", list);
    // The context owns the stream from here on, so the test must not close it.
    r.in.dsc_file.reset(list);
    // Together with the drill style below, this makes the output a set of pages instead of a
    // single report.
    r.in.ntiers = 1;
    r.in.repstyle = STYLE_SUBSTYLE_DRILL;
    r.in.description = "by region";
    EXPECT_EQ(Repository::out([&] { insert_file_info_into_rp(&r.in, "sales.html"); }), "");
    // Publishing has to release the list once it is used; if it stayed open, the next output
    // published from this context would find it again.
    EXPECT_FALSE(r.in.dsc_file);
    // The output was named sales.html, but the set is registered as sales.ntr with type ntr. The
    // name sales.html goes to one of its pages.
    EXPECT_EQ(r.query("SELECT NAME, TYPE, DESCRIPTION FROM PRES WHERE NAME = 'sales.ntr'"), "sales.ntr|ntr|by region\n");
    // Four pages are expected: the three from the list and sales.html itself. The spaces around
    // the North line in the list are trimmed, and PNAME holds the set's name without its
    // extension.
    EXPECT_EQ(r.query("SELECT NAME, PNAME FROM CHILD WHERE PRES_ = (SELECT ID FROM PRES WHERE NAME = 'sales.ntr') "
                      "ORDER BY NAME"),
              "sales.html|sales\nsales__Region_East.html|sales\nsales__Region_North.html|sales\n"
              "sales__Region_West.html|sales\n");
    // Two pages from populate and four new ones make 6. Pages registered in one go must not share
    // an id, so the distinct count has to equal the row count.
    EXPECT_EQ(r.query("SELECT COUNT(DISTINCT ID), COUNT(*) FROM CHILD"), "6|6\n");
    // Publishing again updates the rows instead of adding any.
    r.in.ntiers = 0;
    // With no tiers and this style the same function registers a single report of type srpt and
    // adds no pages.
    r.in.repstyle = STYLE_BREAK;
    EXPECT_EQ(Repository::out([&] { insert_file_info_into_rp(&r.in, "plain.html"); }), "");
    // The id is kept with the newline that query() puts after each row, which is why the
    // comparison below drops the last character.
    const std::string id = r.query("SELECT ID FROM PRES WHERE NAME = 'plain.html'");
    r.in.description = "again";
    EXPECT_EQ(Repository::out([&] { insert_file_info_into_rp(&r.in, "plain.html"); }), "");
    // The id is unchanged while the description is the new one. A second row would also show here,
    // since the query would then return two lines.
    EXPECT_EQ(r.query("SELECT ID, TYPE, DESCRIPTION FROM PRES WHERE NAME = 'plain.html'"),
              id.substr(0, id.size() - 1) + "|srpt|again\n");
    // The owner's published reports, by name, with their times.
    r.in.state = BlockCode{16};
    const std::string listing = Repository::out([&] { get_UMfiles(&r.in); });
    // The times of plain.html and sales.ntr come from the moment of publishing, so only their
    // names are matched. r.html has a fixed time from populate. The match also shows the order:
    // plain.html stands directly before r.html.
    EXPECT_NE(listing.find("|plain.html;2026/12/17 10:05|r.html;"), std::string::npos) << listing;
    EXPECT_NE(listing.find("|sales.ntr;"), std::string::npos) << listing;
    EXPECT_TRUE(listing.ends_with(";\n")) << listing;
}

TEST(Repository, NestingGroupsRefusesCycles) {
    Repository r;
    populate(r);
    ASSERT_EQ(r.cmd("UMcg=210;A;;;"), "");
    ASSERT_EQ(r.cmd("UMcg=211;B;;;"), "");
    ASSERT_EQ(r.cmd("UMcg=212;C;;;"), "");
    // Builds the chain A, B, C in two steps. Linking C to A would close it into a ring, so that is
    // refused even though C and A have no direct link yet.
    EXPECT_EQ(r.cmd("UMagg=A;B"), "");
    EXPECT_EQ(r.cmd("UMagg=B;C"), "");
    EXPECT_EQ(r.cmd("UMagg=C;A"), "Error: QUOR-1517: Unable to add C to A; Reason: Cyclical group hierarchy not allowed\n");
    // A group paired with itself gets the input error and not the cycle error, just as an unknown
    // group does.
    EXPECT_EQ(r.cmd("UMagg=A;A"), "Error: QUOR-1516: Unable to add group's sub-group: A Reason: input data errors\n");
    EXPECT_EQ(r.cmd("UMagg=A;Nope"), "Error: QUOR-1516: Unable to add group's sub-group: Nope Reason: input data errors\n");
    // UMgg and UMgp follow the links in opposite directions and go one step only: C gives B but
    // not A, and A gives B but not C. UMpggs lists the direct pairs for several groups at once.
    EXPECT_EQ(r.cmd("UMgg=C"), "B;\n");
    EXPECT_EQ(r.cmd("UMgp=A"), "B;\n");
    EXPECT_EQ(r.cmd("UMpggs=A;B"), "A|B;B|C;\n");
    // A combined batch stops at an unknown item and leaves the earlier ones undone.
    EXPECT_EQ(r.cmd("UMcomb=UMcu=220;gina;;;~UMxx=1"),
              "Error: QUOR-1504: Unable to complete combine command: UMxx=1.\n");
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM QVRPUSERS WHERE NAME = 'gina'"), "0\n");
}

TEST(Repository, AccessThroughGroupsStopsAtDenials) {
    Repository r;
    populate(r);
    // Group '2' is Designers and is granted obj with 1, while carol (102) has her own row with 0.
    // She is also put into Designers, so her own denial and the group's grant now meet.
    ASSERT_EQ(r.run_sql("INSERT INTO QVRPOBJSBYPRIV VALUES ('2', 'obj', '1', 1);\n"
                        "INSERT INTO QVRPOBJSBYPRIV VALUES ('102', 'obj', '1', 0);\n"
                        "INSERT INTO QVRPUSERGROUPS VALUES ('102', '2');\n"),
              "");
    // Here 1 means access and 2 means none, unlike UMuaf1, where none is 0. bob gets in through
    // Designers, and carol's own denial wins over the same group's grant. dave, without a group,
    // and the unknown user both read 2.
    EXPECT_EQ(r.cmd("UMuaf=obj;bob;carol;dave;nobody"), "bob|1;carol|2;dave|2;nobody|2;\n");
    EXPECT_EQ(r.cmd("UMgaf=obj;Designers;Sales"), "Designers|1;Sales|2;\n");
    EXPECT_EQ(r.cmd("UMuaf=other;bob"), "bob|2;\n");
}

TEST(Repository, PathsAndTypeCodes) {
    // The code depends on both the folder and the extension: .ntr under Report/Static is ntr, but
    // under Crosstab/Static it is cntr. A file inside a set gets the page code, crpt or cctb, and
    // its name keeps the set in front, as in s.ntr/p.html. is_static is the return value, which is
    // 1 for the paths under Static.
    struct Case {
        const char* path;
        const char* code;
        const char* name;
        int is_static;
    } cases[] = {
        {"demo/Report/Dynamic/a.rpt", "rpt", "a.rpt", 0},
        {"demo/Report/Dynamic/a.par", "par", "a.par", 0},
        {"demo/Report/Static/a.html", "srpt", "a.html", 1},
        {"demo/Report/Static/s.ntr", "ntr", "s.ntr", 1},
        {"demo/Report/Static/s.ntr/p.html", "crpt", "s.ntr/p.html", 1},
        {"demo/Combo/Dynamic/c", "cmp", "c", 0},
        {"demo/Chart/Dynamic/c.car", "car", "c.car", 0},
        {"demo/Chart/Dynamic/c.cht", "cht", "c.cht", 0},
        {"demo/Chart/Static/c.html", "scht", "c.html", 1},
        {"demo/Crosstab/Dynamic/x.ctr", "ctr", "x.ctr", 0},
        {"demo/Crosstab/Static/x.ntr", "cntr", "x.ntr", 1},
        {"demo/Crosstab/Static/x.ntr/p.html", "cctb", "x.ntr/p.html", 1},
        {"demo/Cube/Dynamic/k", "cub", "k", 0},
        {"demo/Cube/Static/k.html", "scub", "k.html", 1},
        {"demo/Form/Static/f.html", "frm", "f.html", 1},
        {"demo/Universe//u", "uni", "u", 0},
        {"demo/Other/x", "?", "demo/Other/x", 0},
    };
    for (const Case& c : cases) {
        // The code starts as "?", which is also what the unknown path expects. In that case the
        // name comes back as the whole path.
        std::string code = "?", name;
        EXPECT_EQ(UM_decode_filetype(code, name, c.path), c.is_static) << c.path;
        EXPECT_EQ(code, c.code) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        // Only these kinds can be turned back into the same path with an empty last argument.
        // Pages need the name of their set there, a universe encodes to an empty text, and an
        // unknown kind has no path form.
        if (code != "uni" && code != "?" && code != "crpt" && code != "cctb") {
            EXPECT_EQ(UM_encode_fileid(name, code, "demo", ""), c.path) << c.path;
        }
    }
    // The set is passed without its extension and appears that way in the result, so a page path
    // that was decoded from s.ntr/p.html isn't restored exactly.
    EXPECT_EQ(UM_encode_fileid("p.html", "crpt", "demo", "s"), "demo/Report/Static/s/p.html");
    EXPECT_EQ(UM_encode_fileid("u", "uni", "demo", ""), "");
}

}  // namespace

namespace {

TEST(Repository, ObjectRepliesAndFileRecords) {
    Repository r;
    populate(r);
    r.in.show_description = 0;
    // In UMluf and UMlgf the second value is the wanted right. bob's 'rp' on r.html satisfies 1
    // and 4, his 'r' on page1.html satisfies only 1, and his 'p' on q.rpt satisfies 3. The type
    // srpt also brings in pages of a set. A quote inside the type is compared as plain text, so
    // that line matches nothing. UMcfd answers "not found" for a table such as QVRPUSERS, which
    // holds no objects.
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"UMcfd=p1;PRES", "demo/Report/Static/r.html\n"},
        {"UMcfd=c1;CHILD", "demo/Report/Static//page1.html\n"},
        {"UMcfd=zz;PRES", "Error: PRES Fileid zz not found.\n"},
        {"UMcfd=p1;QVRPUSERS", "Error: QVRPUSERS Fileid p1 not found.\n"},
        {"UMsdf=demo/Report/Static/r.html", "demo/Report/Static/r.html|report|2026/12/17 10:05|;\n"},
        {"UMsdf=demo/Report/Dynamic/q.rpt", "demo/Report/Dynamic/q.rpt|query|2026/12/17 10:07|;\n"},
        {"UMsdf=demo/Report/Static/none.html", "|||;\n"},
        // Ordered by the objects' own names.
        {"UMluf=bob;1;srpt", "demo/Report/Static/set/page1.html|2026/12/17 10:06;demo/Report/Static/r.html|2026/12/17 10:05;\n"},
        {"UMluf=bob;4;%", "demo/Report/Static/r.html|2026/12/17 10:05;\n"},
        {"UMluf=bob;3;rpt", "demo/Report/Dynamic/q.rpt|2026/12/17 10:07;\n"},
        {"UMluf=bob;1;x' OR '1'='1", "|||;\n"},
        {"UMluf=nobody;1;%", "|;\n"},
        {"UMluf=bob;1", "Error: UMluf command error, missing values\n"},
        {"UMlgf=Sales;1;srpt", "demo/Report/Static/r.html|2026/12/17 10:05;\n"},
        {"UMlgf=Sales;3;srpt", "|||;\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(r.cmd(c.command), c.reply) << c.command;

    // The folder in the path selects the kind of set. set.ntr is a report set, so its two pages
    // are listed under html, while the same name under crosstab finds nothing.
    EXPECT_EQ(Repository::out([&] { get_UMchild(&r.in, "demo/html/set.ntr"); }),
              "2026/12/17 10:06|page1.html;2026/12/17 10:06|page2.html;\n");
    EXPECT_EQ(Repository::out([&] { get_UMchild(&r.in, "demo/crosstab/set.ntr"); }), ";\n");

    // File times and registered files.
    EXPECT_EQ(r.cmd("UMefdt=demo/a.rpt|2026/01/02 03:04;nobar;demo/b.rpt| "), "1\n");
    EXPECT_EQ(r.query("SELECT NAME, DATEMODIFIED FROM QVRPFILES WHERE NAME = 'demo/a.rpt'"),
              "demo/a.rpt|2026/01/02 03:04\n");
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM QVRPFILES"), "2\n");
    // The files have to exist on disk for UMindf to register them. An id under Report/Static is
    // looked up in the owner's html folder and one under Report/Dynamic in rpt.
    r.home.write("drovenix/user/demo/html/r.html", "<HTML>");
    r.home.write("drovenix/user/demo/rpt/q.rpt", "report-start");
    // gone.html has no file and gets no row, yet the command still answers 1, so the reply doesn't
    // say how many were registered. The query below shows the two that were.
    EXPECT_EQ(r.cmd("UMindf=demo/Report/Static/r.html;demo/Report/Dynamic/q.rpt;demo/Report/Static/gone.html"), "1\n");
    EXPECT_EQ(r.query("SELECT NAME, USERNAME FROM QVRPFILES WHERE USERNAME = 'demo' ORDER BY NAME"),
              "demo/Report/Dynamic/q.rpt|demo\ndemo/Report/Static/r.html|demo\n");
    // An owner that is no plain name never becomes part of a file path.
    ASSERT_EQ(r.cmd("UMver=bob/" + Repository::coded("bob-pw")), "1\n");
    // The first part of the path is taken as the owner. bob is not "..", so he is stopped by the
    // owner check before the name itself matters.
    EXPECT_EQ(r.cmd("UMindf=../Report/Static/r.html"), "Error: UM change refused: verify an administrator (or the "
                                                        "owner) with UMver= first\n");
    ASSERT_EQ(r.verify_admin(), "1\n");
    // An administrator passes the owner check, so this line tests the check on the name: the entry
    // is skipped with a reply of 1 and leaves no row.
    EXPECT_EQ(r.cmd("UMindf=../Report/Static/r.html"), "1\n");
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM QVRPFILES WHERE NAME LIKE '%..%'"), "0\n");
}

TEST(Repository, PublishingTakesTheVerifiedOwner) {
    Repository r;
    populate(r);
    ASSERT_EQ(r.cmd("UMver=bob/" + Repository::coded("bob-pw")), "1\n");
    // The owner comes from the path, not from the second value: demo is sent there, but the row
    // gets bob's id 101. The time 2026/12/01 08:30 is stored as 202612010830.
    EXPECT_EQ(r.cmd("UMidf=bob/Chart/Static/c.html;demo;a chart;2026/12/01 08:30;"), "1\n");
    EXPECT_EQ(r.query("SELECT NAME, RPUSER_, TYPE, MODIFIED, DESCRIPTION FROM PRES WHERE NAME = 'c.html'"),
              "c.html|101|scht|202612010830|a chart\n");
    // The reverse case: the path names demo, so bob is refused although he gives his own name as
    // the second value.
    EXPECT_EQ(r.cmd("UMidf=demo/Chart/Static/d.html;bob;;;"),
              "Error: UM change refused: verify an administrator (or the owner) with UMver= first\n");
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM PRES WHERE NAME = 'd.html'"), "0\n");
    // A definition with its data object.
    ASSERT_EQ(r.run_sql("INSERT INTO DATAOBJ VALUES ('d1', 'salesq', 'sql', NULL);"), "");
    // A definition under Dynamic goes to VISOBJECT, while the chart output above went to PRES. The
    // last value is the data object's name, and the row stores its id, d1.
    EXPECT_EQ(r.cmd("UMidf=bob/Crosstab/Dynamic/x.ctr;bob;cross;;salesq"), "1\n");
    EXPECT_EQ(r.query("SELECT TYPE, DATAOBJ_ FROM VISOBJECT WHERE NAME = 'x.ctr'"), "ctr|d1\n");
    // bob owns this path, so the owner check passes and the unknown folder is what fails. The
    // reply is an error line followed by the result 0.
    EXPECT_EQ(r.cmd("UMidf=bob/Unknown/x;bob;;;"), "Error: no object kind in the path bob/Unknown/x\n0\n");
}

TEST(Repository, ListingPageOfReachableObjects) {
    Repository r;
    populate(r);
    // demo (id 100) is granted a file that belongs to bob. Its description comes from the matching
    // QVRPFILES row, and the page is searched for that text below.
    ASSERT_EQ(r.run_sql("INSERT INTO QVRPOBJSBYPRIV VALUES ('100', 'bob/Report/Static/shared.html', '1', 1);\n"
                        "INSERT INTO QVRPFILES VALUES ('bob/Report/Static/shared.html', 'bob', 'shared one', "
                        "'2026/12/03 04:05', NULL);\n"),
              "");
    // The listing is written as a file into this folder, which the fixture doesn't create.
    std::filesystem::create_directories(r.home.dir / "drovenix/tmp");
    const std::string reply = r.cmd("UMlufp=demo;1;html");
    const std::string marker = "htmlfile=";
    const std::size_t at = reply.find(marker);
    ASSERT_NE(at, std::string::npos) << reply;
    // Takes what stands between the last slash and the final newline. For "htmlfile=x/ab.html\n"
    // the size is 19 and the slash is at 10, so 19 - 10 - 2 = 7 characters from position 11 give
    // "ab.html".
    const std::string name = reply.substr(reply.rfind('/') + 1, reply.size() - reply.rfind('/') - 2);
    const std::string page = um_test::slurp(r.home.dir / "drovenix/tmp" / name);
    // demo's own report and the file shared by bob both appear on the page, so owned and granted
    // objects are merged. The single pages of a set are left out.
    EXPECT_NE(page.find("r.html"), std::string::npos) << page;
    EXPECT_NE(page.find("shared one"), std::string::npos) << page;
    EXPECT_EQ(page.find("page1.html"), std::string::npos) << page;
    EXPECT_EQ(r.cmd("UMlgfp=Nobody;1;html"), "Error: UMlufp command error, user undefined\n");
    EXPECT_EQ(r.cmd("UMlufp=demo;1"), "Error: UMlufp command error, missing values\n");
}

}  // namespace
