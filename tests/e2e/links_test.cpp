// Symbolic links and other users' folders against the commands that write, delete and read
// files of the document tree: a link planted in the tree never carries a write, a deletion
// or a read to what it points at, and a user reaches only the user's own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "small_home.h"

namespace {

namespace fs = std::filesystem;
using small_home::Result;
using small_home::SmallHome;

// The text of every file outside the tree. The loop below searches replies for its first words, so
// the two must be changed together.
constexpr const char* OUTSIDE_TEXT = "outside, never touched\n";

// Used by both the page case and the CSV case; only the output name, and with it the planted link,
// differs.
const std::string EMP_REPORT =
    "report-start\nreptitle=Employees\nstartqry=select ename, sal from emp order by ename\n"
    "startcol=Name;Salary\nout_type=1\nreport-end\n";

// Each case plants one link to a folder or file of its own outside the tree, runs one command and
// then reads the outside files again. The cases share a home and run in order, and the test
// removes no planted link between them.
TEST(SymbolicLinks, WritesDeletionsAndReadsStayInTheTree) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/emp.rpt", EMP_REPORT);
    // The query names a column that emp does not have, so the run fails and its error page is
    // written to the path where a link waits.
    h.write("drovenix/user/demo/rpt/bad.rpt",
            "report-start\nstartqry=select nosuch from emp\nout_type=1\nreport-end\n");
    // Gives the del= cases a real page to act on, beside the linked folders and files.
    h.write("drovenix/user/demo/html/evil.html", "page\n");

    struct Case {
        std::string what;
        std::string link;       // below the home; points at the case's outside folder or a file in it
        bool to_folder;
        std::function<Result()> run;
        // When false, the state of the link itself is not checked, only the files behind it.
        bool replaced;          // the link is then a regular file
        std::string reply_has;  // a text the reply holds (empty: none checked)
    };
    // Returns a function that runs the commands later, in the loop. The text is captured by copy
    // because the argument is a temporary that is gone by then; the home is captured by reference
    // and outlives the cases.
    const auto commands = [&](const std::string& text) { return [&h, text] { return h.interactive(text); }; };
    const Case cases[] = {
        {"del= with a page folder that is a link", "drovenix/user/demo/html/evil", true,
         commands("del=demo/html/evil.html\n"), false, ""},
        {"del= with a numbered page folder that is a link", "drovenix/user/demo/html/evil__0", true,
         commands("del=demo/html/evil.html\n"), false, ""},
        {"del= with a cube folder that is a link", "drovenix/user/demo/cube/c", true, commands("del=demo/cube/c.cub\n"),
         false, ""},
        {"del= with a derived file that is a link", "drovenix/user/demo/html/evil.png", false,
         commands("del=demo/html/evil.html\n"), false, ""},
        {"report page", "drovenix/user/demo/html/linked.html", false,
         [&h] { return h.batch("demo/rpt/emp.rpt", "linked"); }, true, "Schedule job ran successfully"},
        {"CSV twin of the page", "drovenix/user/demo/html/twin.csv", false,
         [&h] { return h.batch("demo/rpt/emp.rpt", "twin"); }, true, "Schedule job ran successfully"},
        {"SQL error page", "drovenix/tmp/bad.html", false, [&h] { return h.batch("demo/rpt/bad.rpt", "bad"); }, true,
         "Schedule job ran unsuccessfully"},
        {"expsql=", "drovenix/sql/saved.sql", false, commands("startqry=select ename from emp\nexpsql=saved\n"), true, ""},
        {"impsql=", "drovenix/sql/shown.sql", false, commands("impsql=shown.sql\n"), false,
         "Can't Open sql file: shown.sql"},
        {"putufile=", "drovenix/user/demo/rpt/put.txt", false,
         commands("putufile=demo/rpt/put.txt\nl=hello\nfile-end=\n"), false,
         "demo/rpt/put.txt Can't be opened for saving"},
        {"getufile=", "drovenix/user/demo/rpt/got.txt", false, commands("getufile=demo/rpt/got.txt\n"), false,
         "demo/rpt/got.txt Not Found"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, outside0, outside1 and so on, so damage done by one case
        // cannot be blamed on another.
        const fs::path outside = h.base() / ("outside" + std::to_string(k++));
        fs::create_directories(outside);
        // Names every deletion pattern of a page, chart or cube would match.
        for (const char* name : {"secret.txt", "evil.html", "evil__1.htm", "c.cub"})
            std::ofstream(outside / name) << OUTSIDE_TEXT;
        const fs::path link = h.path(c.link);
        // Some parents, such as the cube folder, may not exist in a fresh home.
        fs::create_directories(link.parent_path());
        // Throws if the path is already taken, so each case needs a link path that neither the
        // setup nor an earlier case has used.
        fs::create_symlink(c.to_folder ? outside : outside / "secret.txt", link);

        const Result r = c.run();
        if (!c.reply_has.empty()) {
            EXPECT_NE(r.out.find(c.reply_has), std::string::npos) << r.out << r.err;
        }
        // A command that read through the link would show the outside text in its reply.
        EXPECT_EQ(r.out.find("outside, never"), std::string::npos) << r.out;
        // Comparing the full text covers a write and a deletion alike: a changed, emptied or
        // missing file does not give this text back.
        for (const char* name : {"secret.txt", "evil.html", "evil__1.htm", "c.cub"})
            EXPECT_EQ(small_home::read_file(outside / name), OUTSIDE_TEXT) << name;
        if (c.replaced) {
            // symlink_status looks at the link itself. A plain is_regular_file on the path would
            // follow a link to secret.txt and be true even if nothing had been replaced.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link))) << c.link;
            EXPECT_FALSE(small_home::read_file(link).empty()) << c.link;
        }
    }
    // Being a regular file is not enough: the page and the saved SQL must hold the real output of
    // their commands.
    EXPECT_NE(small_home::read_file(h.path("drovenix/user/demo/html/linked.html")).find("KING"), std::string::npos);
    EXPECT_NE(small_home::read_file(h.path("drovenix/sql/saved.sql")).find("select ename from emp"), std::string::npos);
}

// The first session is the plain demo user, who is refused the folders of others. The same reads
// and writes are then tried as an administrator and must succeed, which shows that the refusals
// come from the user's rights and not from bad paths.
TEST(UserFolders, FilesOfAnotherUserAreNeitherReadNorWritten) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/smith/rpt/s.rpt", "SMITH'S OWN\n");
    // The folder name demox begins with demo, so a check that compares only the bare prefix,
    // without the slash after it, would let the user in.
    h.write("drovenix/user/demox/rpt/s.rpt", "SMITH'S OWN\n");
    h.write("drovenix/user/demo/rpt/mine.txt", "mine\n");
    struct Case {
        std::string command;
        std::string reply_has;
        // Empty for commands that write nothing or are allowed to write.
        std::string not_made;  // a file the command must not have made
    };
    // The path with two dots starts in the user's own folder and then leaves it, so looking at the
    // first part of the path alone would not be enough.
    const Case cases[] = {
        {"getufile=smith/rpt/s.rpt", "smith/rpt/s.rpt Not Found", ""},
        {"getufile=demox/rpt/s.rpt", "demox/rpt/s.rpt Not Found", ""},
        {"getufile=demo/../smith/rpt/s.rpt", "Not Found", ""},
        {"putufile=smith/rpt/planted.rpt\nl=report-start\nfile-end=", "smith/rpt/planted.rpt Can't be opened for saving",
         "drovenix/user/smith/rpt/planted.rpt"},
        {"putufile=demox/rpt/planted.rpt\nl=x\nfile-end=", "Can't be opened for saving",
         "drovenix/user/demox/rpt/planted.rpt"},
        // The user's own folder stays open to the user.
        {"getufile=demo/rpt/mine.txt", "l=mine\n", ""},
        {"putufile=demo/rpt/new.txt\nl=new\nfile-end=", "File Saved.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Result r = h.interactive(c.command + "\n");
        EXPECT_NE(r.out.find(c.reply_has), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("SMITH'S OWN"), std::string::npos) << r.out;
        if (!c.not_made.empty()) {
            EXPECT_FALSE(fs::exists(h.path(c.not_made)));
        }
    }
    // Each l= line of the command becomes one line of the file, without the l= and with a newline.
    EXPECT_EQ(small_home::read_file(h.path("drovenix/user/demo/rpt/new.txt")), "new\n");

    // A verified administrator of the repository reaches every user's folder.
    std::string login = h.read("server/admin-login");
    while (!login.empty() && login.back() == '\n') login.pop_back();
    // The login has the form name/password. The newlines were stripped above, since they would
    // otherwise be coded as part of the password.
    const std::size_t slash = login.find('/');
    int key = 0;
    cookie_init(&key, h.home());
    std::string coded;
    encrypt2(login.substr(slash + 1), coded);
    // The connection and the login come first in the same session, because the file commands after
    // them depend on the rights gained there. Only the password is sent coded; the name stays
    // plain.
    const Result admin = h.interactive("UMconn\nUMver1=" + login.substr(0, slash) + "/" + coded +
                                       "\ngetufile=smith/rpt/s.rpt\nputufile=smith/rpt/fixed.rpt\nl=x\nfile-end=\n");
    EXPECT_NE(admin.out.find("l=SMITH'S OWN\n"), std::string::npos) << admin.out;
    EXPECT_NE(admin.out.find("File Saved."), std::string::npos) << admin.out;
    EXPECT_EQ(small_home::read_file(h.path("drovenix/user/smith/rpt/fixed.rpt")), "x\n");
}

}  // namespace
