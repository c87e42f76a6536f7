/*
 * Checks the helpers that name, find, delete and copy document files, judging them by return code,
 * by the message in INPUT::errmsg or on the output, and by what is left on disk. Tests that touch
 * the document tree build it in a TempHome and set INPUT::dochome and INPUT::user first, because
 * the helpers work out folders and permission from those two. Each case gets its own INPUT, so an
 * error recorded by one can't show up in the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/input.h"
#include "home_fixture.h"
#include "session_fixture.h"

namespace fs = std::filesystem;

namespace {

// Every file below dir, as paths relative to it.
std::set<std::string> files_below(const fs::path& dir) {
    // Folders are entered with a trailing "/", so an expected set can tell a folder that was
    // emptied and kept from one that was removed. A missing dir gives an empty set, where the
    // iterator would throw.
    std::set<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.insert(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
    return out;
}

}  // namespace

TEST(FileChecks, NewDocumentNames) {
    // One message is reported per name, and the order of the checks decides which: "q1 s.x" holds
    // both a dot and a blank and gets the extension message. A refusal returns -1 and also sets
    // INPUT::error to 1.
    struct Case {
        std::string name;
        int rc;
        std::string errmsg;
    } cases[] = {
        {"sales", 0, ""},
        {"", -1, "Error: QUOR-0832: No filename Specified\n"},
        {"q1.sales", -1, "Error: QUOR-0833: Filename do not allow extension\n"},
        {"q1 s.x", -1, "Error: QUOR-0833: Filename do not allow extension\n"},
        {"q1 sales", -1, "Error: QUOR-0834: Filename do not allow space\n"},
        {"a__b", -1, "Error: QUOR-0835: Filename do not allow two contiguous underscore '__'\n"},
        {"a#b", -1, "Error: QUOR-0836: Filename do not allow # character\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        EXPECT_EQ(check_file(c.name, &in), c.rc);
        EXPECT_EQ(in.errmsg, c.errmsg);
        EXPECT_EQ(in.error, c.rc == 0 ? 0 : 1);
    }
}

// The kind picks the folder and how strictly the name is matched. For kind 1, "sales.html" is
// answered by sales.xls and "q.html" by q.ntr, and for kind 8 "c.html" by c.csv. A name that
// climbs with ".." gets the path error in place of Yes or No, even where the file exists, as
// theirs.rpt does.
TEST(FileChecks, ExistenceAnswers) {
    TempHome home;
    home.write("drovenix/user/u1/html/sales.xls", "x");
    home.write("drovenix/user/u1/html/q.ntr", "x");
    home.write("drovenix/user/u1/rpt/r.rpt", "x");
    home.write("drovenix/user/u1/crosstab/c.csv", "x");
    home.write("drovenix/user/u2/rpt/theirs.rpt", "x");
    home.write("drovenix/sql/s.sql", "x");
    struct Case {
        std::string name;
        int kind;
        std::string out;
    } cases[] = {
        {"sales.html", 1, "Yes\n"},  // only the spreadsheet variant exists
        {"q.html", 1, "Yes\n"},
        {"none.html", 1, "No\n"},
        {"noext", 1, "No\n"},
        {"r.rpt", 2, "Yes\n"},
        {"r.rpt", 3, "Yes\n"},
        {"r.rpt", 4, "No\n"},
        {"c.html", 8, "Yes\n"},
        {"s.sql", 6, "Yes\n"},
        {"x", 9, "Error: QUOR-0828: Internal Error: typeflag=9, should be between 1-4\n"},
        {"../../u2/rpt/theirs.rpt", 2, INVALID_DOCUMENT_PATH},
        {"../u1/rpt/r.rpt", 6, INVALID_DOCUMENT_PATH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " kind " + std::to_string(c.kind));
        INPUT in;
        in.dochome = home.path();
        in.user = "u1";
        EXPECT_EQ(captured([&] { check_exist(&in, c.name, c.kind); }), c.out);
    }
}

TEST(FileChecks, DeleteWithDerivedFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // below drovenix/user
        std::string doc;
        // 0 doesn't mean something was deleted: a name without an extension leaves everything in
        // place and still returns 0. The refused paths return -1, and their files must all
        // survive.
        int rc;
        std::set<std::string> left;  // below drovenix/user/u1 (and u2)
    } cases[] = {
        {"page with its derived files",
         {"u1/html/sales.html", "u1/html/sales.csv", "u1/html/sales.xls", "u1/html/sales__1.htm",
          "u1/html/sales__last.htm", "u1/html/sales__0/p.htm", "u1/html/sales/n.html", "u1/html/sales_summary.html"},
         "u1/html/sales.html", 0, {"u1/", "u1/html/", "u1/html/sales_summary.html"}},
        {"definition only", {"u1/rpt/sales.rpt", "u1/rpt/sales.cht"}, "u1/rpt/sales.rpt", 0,
         {"u1/", "u1/rpt/", "u1/rpt/sales.cht"}},
        {"no extension deletes nothing", {"u1/html/readme", "u1/html/readme.html"}, "u1/html/readme", 0,
         {"u1/", "u1/html/", "u1/html/readme", "u1/html/readme.html"}},
        {"a name with blanks", {"u1/html/my report.html", "u1/html/my report.csv", "u1/html/my.html"},
         "u1/html/my report.html", 0, {"u1/", "u1/html/", "u1/html/my.html"}},
        {"a star in the name is literal", {"u1/html/a*.html", "u1/html/ab.html"}, "u1/html/a*.html", 0,
         {"u1/", "u1/html/", "u1/html/ab.html"}},
        {"cross-tab n-tier output", {"u1/crosstab/x.ntr", "u1/crosstab/x.html", "u1/crosstab/x__1.html",
                                     "u1/crosstab/x/a.html", "u1/crosstab/xy.html"},
         "u1/crosstab/x.ntr", 0, {"u1/", "u1/crosstab/", "u1/crosstab/xy.html"}},
        {"cube output", {"u1/cube/c.html", "u1/cube/c.dat", "u1/cube/c/f.html"}, "u1/cube/c.html", 0,
         {"u1/", "u1/cube/"}},
        {"chart output", {"u1/chart/c.html", "u1/chart/c.dat", "u1/chart/c__1.html"}, "u1/chart/c.html", 0,
         {"u1/", "u1/chart/", "u1/chart/c__1.html"}},
        {"another user's document is refused", {"u2/html/sales.html"}, "u2/html/sales.html", -1,
         {"u2/", "u2/html/", "u2/html/sales.html"}},
        {"a way out through '..' is refused", {"u2/html/sales.html"}, "u1/../u2/html/sales.html", -1,
         {"u2/", "u2/html/", "u2/html/sales.html"}},
        {"a deeper path is refused", {"u1/html/sales/n.html"}, "u1/html/sales/n.html", -1,
         {"u1/", "u1/html/", "u1/html/sales/", "u1/html/sales/n.html"}},
        {"an unknown folder is refused", {"u1/x/a.html"}, "u1/x/a.html", -1, {"u1/", "u1/x/", "u1/x/a.html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        // Parent folders are created on the way, which is why the expected sets list them as well.
        for (const auto& f : c.files) home.write("drovenix/user/" + f, "x");
        INPUT in;
        in.dochome = home.path();
        in.user = "u1";
        // The document is named relative to drovenix/user and has to be the user's own folder, a
        // known document folder and a plain file name. "u1/../u2/html/sales.html" starts with the
        // right user and is still refused.
        EXPECT_EQ(del_file(&in, c.doc), c.rc);
        EXPECT_EQ(in.errmsg, c.rc == 0 ? "" : INVALID_DOCUMENT_PATH);
        EXPECT_EQ(files_below(home.dir / "drovenix/user"), c.left);
    }
}

TEST(FileChecks, CopyAndErrors) {
    TempHome home;
    home.write("empty", "");
    // The content is longer than one 4096-byte block and has a NUL right after the first 4096
    // bytes, so a copy that treated the data as text would come out short and fail the comparison.
    std::string big(10000, 'q');
    big[4096] = '\0';
    home.write("big", big);
    struct Case {
        const char* name;
        std::string source;
        std::string target;
        int rc;
    } cases[] = {
        {"empty file", "empty", "empty.copy", 0},
        {"more than one block", "big", "big.copy", 0},
        {"missing source", "none", "none.copy", -1},
        {"target folder missing", "big", "no/such/dir", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copyfile((home.dir / c.source).string(), (home.dir / c.target).string()), c.rc);
        if (c.rc == 0) {
            // Read in binary and compared whole, so a lost tail or a changed byte shows as well as
            // a wrong length.
            std::ifstream a(home.dir / c.source, std::ios::binary), b(home.dir / c.target, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
        }
    }

    struct ErrCase {
        int err;
        int rc;
        std::string errmsg;
    } errs[] = {
        {0, 0, ""},
        {EINVAL, 0, ""},
        {ENOSPC, -1, "Error: QUOR-0830: Driver terminated due to Disk is full,please exit.\n"},
        {EACCES, -1, std::string("Error: QUOR-0831: System error: ") + std::strerror(EACCES) + "\n"},
    };
    for (const auto& e : errs) {
        SCOPED_TRACE(e.err);
        INPUT in;
        // Set as the last step before the call, since library calls in between may change errno.
        // EINVAL counts as no error here and gives 0 with an empty message, just like errno 0.
        errno = e.err;
        EXPECT_EQ(check_error(&in), e.rc);
        EXPECT_EQ(in.errmsg, e.errmsg);
    }
    INPUT in;
    File none;
    // Closing a File that holds no stream counts as success, the same as closing an open one.
    EXPECT_EQ(close_file(&in, none), 0);
    File f((home.dir / "closing").string(), "w");
    EXPECT_EQ(close_file(&in, f), 0);
    EXPECT_FALSE(f);
}

// The path is cut at its last "/", which belongs to neither part. "/c.sh" gives an empty folder
// with 0, while "c.sh" gives -1 and leaves both outputs empty, so the return code is what tells
// the root folder from a path without a slash.
TEST(FileChecks, SplitPath) {
    struct Case {
        std::string path;
        int rc;
        std::string folder;
        std::string name;
    } cases[] = {
        {"/a/b/c.sh", 0, "/a/b", "c.sh"},
        {"c.sh", -1, "", ""},
        {"/c.sh", 0, "", "c.sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string folder, name;
        EXPECT_EQ(extract_file(c.path, folder, name), c.rc);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
    }
}
