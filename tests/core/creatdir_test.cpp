/*
 * Checks how a run's settings become paths, folders and page names in the document tree. The tests
 * are table-driven: a loop takes a fresh INPUT per row, calls the function in question and
 * compares its result as well as the fields the call leaves in INPUT. FirstOutputFile makes a new
 * temporary home per row, while OpenFiles, CreateTree and PageList share one home between rows, so
 * what an earlier row wrote is still on disk for a later one. Tests whose calls can change the
 * working directory put the old one back through KeepCwd.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/creatdir.h"
#include "core/files.h"
#include "core/input.h"
#include "home_fixture.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary so that line ends are compared byte for byte. A file that can't be opened gives
// an empty string and no error, so a match with non-empty text also proves that the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Keeps the test program's working directory across create_dir.
struct KeepCwd {
    // Taken when the object is built, so a KeepCwd has to be declared before the first call that
    // can change the directory.
    fs::path saved = fs::current_path();
    ~KeepCwd() { fs::current_path(saved); }
};

}  // namespace

// The returned path is only part of the result: htmlfile_path also leaves single_page_path,
// out_type and xtab_csv_path in INPUT, and rows that expect none of these check that they stay
// empty or 0.
TEST(DocumentTree, FirstOutputFile) {
    struct Case {
        const char* name;
        int tmp = 0, repstyle = 0, office97 = 0, compound = 0, frame = 0, multipage = 1, state = 8, prev_state = 0,
            ntiers = 0, form_output = -1;
        std::string path;  // below <dochome>/drovenix/
        // Expected single_page_path, empty when the run has no second file. Which name is returned
        // depends on the format: with multipage 0 a spreadsheet returns r__page.xls and keeps
        // r.xls here, while an HTML report returns r.html and keeps r__page.html here.
        std::string copy;
        // A row that stops before this field expects out_type 0 and no CSV path. The cross-tab CSV
        // rows do so on purpose: they return r.csv, yet only the CSV lists with repstyle 1 set
        // out_type to 8.
        int out_type = 0;
        std::string csv;
    } cases[] = {
        {"temporary CSV list", 1, 1, 0, 0, 0, 1, 8, 0, 0, -1, "tmp/r.csv", "", 8, "tmp/r.csv"},
        {"temporary spreadsheet, one page", 1, 0, 1, 0, 0, 0, 8, 0, 0, -1, "tmp/r__page.xls", "tmp/r.xls"},
        {"temporary spreadsheet in a compound page is HTML", 1, 0, 1, 1, 0, 1, 8, 0, 0, -1, "tmp/r.html", ""},
        {"temporary frame member", 1, 0, 0, 0, 1, 1, 8, 0, 0, -1, "tmp/r.htm", ""},
        {"temporary cross-tab CSV", 1, 13, 0, 0, 0, 1, 81, 0, 0, -1, "tmp/r.csv", ""},
        {"temporary page, single file", 1, 0, 0, 0, 0, 0, 8, 0, 0, -1, "tmp/r.html", "tmp/r__page.html"},
        {"report page", 0, 0, 0, 0, 0, 1, 8, 0, 0, -1, "user/u1/html/r.html", ""},
        {"report page, single file", 0, 0, 0, 0, 0, 0, 8, 0, 0, -1, "user/u1/html/r.html", "user/u1/html/r__page.html"},
        {"n-tier report", 0, 0, 0, 0, 0, 1, 8, 0, 1, -1, "user/u1/html/r/r.html", ""},
        {"n-tier report after a cross-tab", 0, 0, 0, 0, 0, 1, 8, 81, 1, -1, "user/u1/crosstab/r/r.html", ""},
        {"report after a cross-tab", 0, 0, 0, 0, 0, 1, 2, 86, 0, -1, "user/u1/crosstab/r.html", ""},
        {"chart", 0, 0, 0, 0, 0, 1, 15, 0, 0, -1, "user/u1/chart/r.html", ""},
        {"cube", 0, 0, 0, 0, 0, 1, 27, 0, 0, -1, "user/u1/cube/r.html", ""},
        {"parameter form", 0, 0, 0, 0, 0, 1, 70, 0, 0, 1, "user/u1/form/r.html", ""},
        {"parameter form into html", 0, 0, 0, 0, 0, 1, 70, 0, 0, 0, "user/u1/html/r.html", ""},
        {"procedure form", 0, 0, 0, 0, 0, 1, 63, 0, 0, -1, "user/u1/html/r.html", ""},
        {"cross-tab", 0, 0, 0, 0, 0, 1, 81, 0, 0, -1, "user/u1/crosstab/r.html", ""},
        {"frame member", 0, 0, 0, 0, 1, 1, 8, 0, 0, -1, "user/u1/html/r.htm", ""},
        {"cross-tab CSV", 0, 13, 0, 0, 0, 1, 81, 0, 0, -1, "user/u1/crosstab/r.csv", ""},
        {"CSV list", 0, 1, 0, 0, 0, 1, 8, 0, 0, 2, "user/u1/html/r.csv", "", 8, "user/u1/html/r.csv"},
        {"CSV list as form", 0, 1, 0, 0, 0, 1, 8, 0, 0, 1, "user/u1/form/r.html", "", 8},
        {"spreadsheet, one page", 0, 0, 1, 0, 0, 0, 8, 0, 0, -1, "user/u1/html/r__page.xls", "user/u1/html/r.xls"},
        {"spreadsheet style, pages", 0, 14, 0, 0, 0, 1, 8, 0, 0, -1, "user/u1/html/r.xls", ""},
        {"spreadsheet n-tier cross-tab", 0, 0, 1, 0, 0, 1, 81, 0, 1, -1, "user/u1/crosstab/r/r.xls", ""},
        {"spreadsheet cross-tab", 0, 0, 1, 0, 0, 1, 81, 0, 0, -1, "user/u1/crosstab/r.xls", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A home per row keeps files and folders made for one row from deciding the next.
        TempHome home;
        // A stale file lies in the html folder for every row, and the expected paths must come out
        // the same with it there.
        home.write("drovenix/user/u1/html/r.ntr", "stale");
        INPUT in;
        in.home = home.path();
        in.dochome = home.path();
        in.user = "u1";
        in.repname = "r";
        // A temporary run lands in tmp/ whatever its state: the cross-tab CSV gives tmp/r.csv with
        // the flag and user/u1/crosstab/r.csv without it.
        in.tmp_output = c.tmp;
        in.repstyle = ReportStyle{c.repstyle};
        in.office97 = c.office97;
        in.compound = c.compound;
        in.frame = c.frame;
        in.multipage = c.multipage;
        in.state = BlockCode{c.state};
        // The previous state can choose the folder. State 2 after prev_state 86 goes to
        // user/u1/crosstab/r.html, although the run itself is a report.
        in.prev_state = BlockCode{c.prev_state};
        in.ntiers = c.ntiers;
        // Value 1 moves the output to the form folder, and 0 keeps a parameter form in html. For a
        // CSV list, 1 also changes the name to r.html and leaves xtab_csv_path empty, while 2
        // keeps html/r.csv.
        in.form_output = c.form_output;
        const std::string base = home.path() + "/drovenix/";
        EXPECT_EQ(htmlfile_path(&in), base + c.path);
        // The base is added only to a non-empty expectation; otherwise a row without a second file
        // would be compared with the bare folder.
        EXPECT_EQ(in.single_page_path, c.copy.empty() ? "" : base + c.copy);
        EXPECT_EQ(code_value(in.out_type), c.out_type);
        EXPECT_EQ(in.xtab_csv_path, c.csv.empty() ? "" : base + c.csv);
    }
}

// No row calls create_dir first, so the first one shows that opening an output builds the folders
// it needs. The later definition rows write into that same tree.
TEST(DocumentTree, OpenFiles) {
    KeepCwd cwd;
    TempHome home;
    struct Case {
        const char* name;
        int state;
        std::string repname;
        bool deffile;
        int rc;
        std::string path;     // below the home
        std::string content;  // of a definition file
        std::string errmsg;
    } cases[] = {
        {"first output creates the tree", 8, "r", false, 0, "drovenix/user/u1/html/r.html", "", ""},
        {"an output name with a path is refused", 8, "../../x", false, -1, "", "", INVALID_DOCUMENT_PATH},
        {"report definition", 8, "r", true, 0, "drovenix/user/u1/rpt/r.rpt", "report-start\nvsn=VembSQL6.3\n", ""},
        {"cube definition", 27, "c", true, 0, "drovenix/user/u1/rpt/c.cub", "cube-start\nvsn=VembSQL6.3\n", ""},
        {"unknown block kind", 3, "r", true, -1, "", "", "Error: QUOR-0739: Wrong command definition file option\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.home = home.path();
        in.dochome = home.path();
        in.user = "u1";
        in.repname = c.repname;
        in.state = BlockCode{c.state};
        File out;
        // The state matters to open_deffile: 8 gives a .rpt file that begins with report-start, 27
        // a .cub file that begins with cube-start, and 3 is refused with -1.
        EXPECT_EQ(c.deffile ? open_deffile(&in, out) : open_htmlfile(&in, out), c.rc);
        EXPECT_EQ(in.errmsg, c.errmsg);
        // Runs after a refused open too, and must return 0 there as well. For the other rows it
        // has to come before the file is read, so that buffered text has reached the disk.
        EXPECT_EQ(close_file(&in, out), 0);
        if (!c.path.empty()) {
            EXPECT_TRUE(fs::exists(home.dir / c.path));
            // The HTML row leaves the content empty, so only the existence of its file is checked.
            if (!c.content.empty()) {
                EXPECT_EQ(read_file(home.dir / c.path), c.content);
            }
        }
    }
    EXPECT_FALSE(fs::exists(home.dir.parent_path() / "x.html"));
}

// The order of the rows counts: the second repeats the first over folders that already exist and
// must still return 0 with no message.
TEST(DocumentTree, CreateTree) {
    KeepCwd cwd;
    TempHome home;
    TempHome docroot;
    // A name of its own beside the home, so a folder that happens to exist there cannot decide the check.
    const std::string escape = home.dir.filename().string() + "-escape";
    struct Case {
        const char* name;
        std::string user;
        bool separate_root;
        int rc;
        std::string errmsg;
    } cases[] = {
        {"first time", "u1", false, 0, ""},
        {"second time", "u1", false, 0, ""},
        {"separate document root", "u1", true, 0, ""},
        {"an owner that is a path", "../" + escape, false, -1, "Error: QUOR-0736: Can't create required directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.home = home.path();
        in.dochome = c.separate_root ? docroot.path() : home.path();
        // Goes together with dochome: the flag is 1 only in the row where the document root is a
        // folder other than the home.
        in.dochome_set = c.separate_root ? 1 : 0;
        in.user = c.user;
        EXPECT_EQ(create_dir(&in), c.rc);
        EXPECT_EQ(in.errmsg, c.errmsg);
        // The call leaves the process in the parent of the home, in the refused row too. The
        // expected side is made canonical because a temporary folder may be reached through a
        // link, while the current path comes back resolved.
        EXPECT_EQ(fs::current_path(), fs::canonical(home.dir.parent_path()));
        if (c.rc == 0) {
            for (const char* d : {"schedule", "tmp", "sql", "templates", "user/u1/rpt", "user/u1/html", "user/u1/chart",
                                  "user/u1/cube", "user/u1/sql", "user/u1/schedule", "user/u1/form",
                                  "user/u1/crosstab"})
                EXPECT_TRUE(fs::is_directory(home.dir / "drovenix" / d)) << d;
        }
        // A separate root gets the user's output folders and tmp, but templates stays in the home
        // alone.
        if (c.separate_root) {
            EXPECT_TRUE(fs::is_directory(docroot.dir / "drovenix/user/u1/crosstab"));
            EXPECT_TRUE(fs::is_directory(docroot.dir / "drovenix/tmp"));
            EXPECT_FALSE(fs::exists(docroot.dir / "drovenix/templates"));
        }
    }
    EXPECT_FALSE(fs::exists(home.dir / "drovenix/user" / escape));
    EXPECT_FALSE(fs::exists(home.dir.parent_path() / escape));
}

// A bare name goes to the user's own rpt folder, a name with a separator is taken from the users'
// folder, and a full path is accepted only if it lies inside that folder.
TEST(DocumentTree, DefinitionPaths) {
    TempHome home;
    struct Case {
        std::string name;
        int rc;
        std::string path;  // "" when refused; "~" stands for the home
    } cases[] = {
        {"sales.rpt", 0, "~/drovenix/user/u1/rpt/sales.rpt"},
        {"u2/rpt/b.rpt", 0, "~/drovenix/user/u2/rpt/b.rpt"},
        {"u2\\rpt\\b.rpt", 0, "~/drovenix/user/u2\\rpt\\b.rpt"},
        {"~/drovenix/user/u1/rpt/full.rpt", 0, "~/drovenix/user/u1/rpt/full.rpt"},
        {"/etc/passwd", -1, ""},
        // A sibling folder sharing the prefix of the users' folder is outside it.
        {"~/drovenix/users/u1/rpt/x.rpt", -1, ""},
        {"~/drovenix/user2/u1/rpt/x.rpt", -1, ""},
        {"~/drovenix/admin/vembsql.cfg", -1, ""},
        {"~/drovenix/user/../admin/vembsql.cfg", -1, ""},
        {"../admin/vembsql.cfg", -1, ""},
        {"u1/../../admin/vembsql.cfg", -1, ""},
        {"bad\x01name", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Swaps a leading ~ for the home, whose path is known only at run time. The empty path of
        // a refused row stays empty.
        auto expand = [&](std::string s) {
            if (!s.empty() && s[0] == '~') s = home.path() + s.substr(1);
            return s;
        };
        INPUT in;
        in.home = home.path();
        in.dochome = home.path();
        in.user = "u1";
        in.audit_level = 1;
        // Starts non-empty so that a refusal is seen to clear the caller's string.
        std::string path = "old";
        EXPECT_EQ(get_filepath(&in, expand(c.name), path), c.rc);
        EXPECT_EQ(path, expand(c.path));
        EXPECT_EQ(in.errmsg, c.rc == 0 ? "" : "Error: invalid document path\n");
        if (c.rc == 0) {
            // The object is what follows the last forward slash. Backslashes are not separators
            // here: u2\rpt\b.rpt is kept whole as the object.
            EXPECT_EQ(in.audit_object, path.substr(path.rfind('/') + 1));
        }
    }
    // A link out of the tree does not count as inside it.
    fs::create_directories(home.dir / "drovenix/user/u1");
    // As text, the name asked for below lies inside the user's folder; only following the link
    // shows that it leads to /etc. The parent folder has to exist before the link can be made.
    fs::create_directory_symlink("/etc", home.dir / "drovenix/user/u1/etc");
    INPUT in;
    in.home = home.path();
    in.dochome = home.path();
    in.user = "u1";
    std::string path;
    EXPECT_EQ(get_filepath(&in, "u1/etc/passwd", path), -1);
}

TEST(DocumentTree, PageNames) {
    // Has to stay longer than NTIER_VALUE_MAX, or the last row would no longer show a cut.
    const std::string long_value(300, 'v');
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        std::vector<std::string> values;
        int levels;
        // The smaller of levels and max decides how many column and value pairs enter the name: 2
        // levels with a maximum of 1 give s__A_1.html.
        int max;
        // The base and two underscores, then column and value joined by single ones. Each replaced
        // character gives its own underscore, so the space, ampersand and space in "North/East &
        // Co" become three.
        std::string page;
    } cases[] = {
        {"separators become underscores", {"REGION"}, {"North/East & Co"}, 1, 5, "s__REGION_North_East___Co.html"},
        {"'#' is dropped, '?' and '\\' replaced", {"A", "B"}, {"x#1", "a?b\\c"}, 2, 5, "s__A_x1_B_a_b_c.html"},
        {"levels cut at the maximum", {"A", "B"}, {"1", "2"}, 2, 1, "s__A_1.html"},
        {"long values are cut", {"A"}, {long_value}, 1, 1, "s__A_" + std::string(NTIER_VALUE_MAX, 'v') + ".html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        std::string out;
        EXPECT_EQ(constr_ntier_file(&in, out, "s", c.columns, c.values, c.levels, c.max), 0);
        EXPECT_EQ(out, c.page);
    }
    INPUT in;
    std::string out;
    // The 2 does not show in the name of a plain run; with compound set below, the same arguments
    // add it as d2.
    constr_drill_file(&in, out, "r", 2, 1, 3);
    EXPECT_EQ(out, "r__1_3.htm");
    in.compound = 1;
    constr_drill_file(&in, out, "r", 2, 1, 3);
    EXPECT_EQ(out, "r__d2_1_3.htm");
}

TEST(DocumentTree, PageList) {
    TempHome home;
    // Made by hand because no call in this test is there to create the tree.
    fs::create_directories(home.dir / "drovenix/user/u1/html");
    fs::create_directories(home.dir / "drovenix/user/u1/crosstab");
    const std::vector<std::string> cols{"REGION"};
    const std::vector<std::vector<std::string>> rows{{"East", "West"}};
    struct Case {
        const char* name;
        int use_comm;
        int tmp;
        std::string base;
        bool xtab;
        // One call per entry, each picking a value of the single row: 0 is East, 1 is West. The
        // cross-tab row passes East twice, and the list must still hold it once.
        std::vector<int> index_per_call;
        std::string list;  // "-" when no list may be written
        std::string folder;
    } cases[] = {
        {"registered outputs get a list", 1, 0, "r", false, {0, 1}, "r__REGION_East.html\nr__REGION_West.html\n",
         "html"},
        {"temporary runs get none", 1, 1, "r", false, {0, 1}, "-", "html"},
        {"unregistered runs get none", 0, 0, "r", false, {0}, "-", "html"},
        {"a base with a folder gets none", 1, 0, "x/r", false, {0}, "-", "html"},
        {"a cross-tab page enters once per block", 1, 0, "r", true, {0, 0, 1},
         "r__REGION_East.html\nr__REGION_West.html\n", "crosstab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.home = home.path();
        in.dochome = home.path();
        in.user = "u1";
        in.repname = "r";
        in.use_comm = c.use_comm;
        in.tmp_output = c.tmp;
        in.state = c.xtab ? STATE_CROSS : STATE_REPORT;
        const fs::path list = home.dir / "drovenix/user/u1" / c.folder / "r.dsc";
        // Rows share the name r.dsc, so the list from the first row would otherwise make the rows
        // that expect none fail.
        fs::remove(list);
        for (int i : c.index_per_call) {
            std::string out;
            const std::vector<std::string> values{rows[0][i]};
            const std::vector<int> idx{i};
            // The cross-tab form takes the whole rows and an index into them, the plain form the
            // value already picked. For i = 1 both lead to r__REGION_West.html.
            if (c.xtab) EXPECT_EQ(constr_xtab_ntier_file(&in, out, c.base, cols, rows, idx, 1, 1), 0);
            else EXPECT_EQ(constr_ntier_file(&in, out, c.base, cols, values, 1, 1), 0);
        }
        // Must come before the list is read, and returns 0 also when no list was begun. The path
        // stays in dsc_path after the file is closed.
        EXPECT_EQ(close_page_list(&in), 0);
        EXPECT_FALSE(in.dsc_file);
        if (c.list == "-") EXPECT_FALSE(fs::exists(list));
        else {
            EXPECT_EQ(read_file(list), c.list);
            EXPECT_EQ(in.dsc_path, list.string());
        }
        in.ntier_names.clear();
    }
}
