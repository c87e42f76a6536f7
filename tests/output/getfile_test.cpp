/*
 * Runs the directory listings against a temporary home tree and compares the text they send. A
 * test fills the tree, sets home, user and a state code in INPUT, and calls the lister inside
 * captured(), which hands back the written text while the return code is stored separately. The
 * state code chooses the folder, the filter and the form of an item. Where dates are printed, file
 * times and the time zone are fixed first so that the text is exact.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "output/getfile.h"
#include "core/input.h"
#include "core/home_fixture.h"
#include "core/session_fixture.h"

namespace fs = std::filesystem;

namespace {

// STAMP and WHEN are the same moment and must change together. Listings print minutes only, so the
// 6 seconds disappear.
constexpr std::time_t STAMP = 1709633106;  // 2024-03-05 10:05:06 UTC
const char* const WHEN = "2024/03/05 10:05";

// Listings print local time, so tests that compare dates create this first. tzset makes the C
// library take up the new TZ value, which then stays in force for the process.
struct UtcClock {
    UtcClock() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// The time is set after the write, because writing would renew it.
void touch(const TempHome& home, const std::string& rel) {
    home.write(rel, "x");
    fs::last_write_time(home.dir / rel,
                        fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(STAMP)));
}

// The items of a reply as a set (directory order is the file system's).
std::multiset<std::string> items(const std::string& reply) {
    // A multiset, so that an entry listed twice is not hidden.
    std::multiset<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < reply.size(); ++i)
        if (reply[i] == ';') {
            out.insert(reply.substr(start, i - start));
            start = i + 1;
        }
    // Text after the last semicolon gets a prefix that no expected item has: "a;b" gives "a" and
    // "rest:b". A missing final semicolon therefore fails the comparison.
    if (start < reply.size()) out.insert("rest:" + reply.substr(start));
    return out;
}

}  // namespace

// The filter looks for the extension anywhere in the name, so b.rpt.bak is listed among the
// definitions while c.cht is not.
TEST(Listings, ItemForms) {
    UtcClock utc;
    TempHome home;
    touch(home, "drovenix/user/u1/rpt/a.rpt");
    touch(home, "drovenix/user/u1/rpt/b.rpt.bak");
    touch(home, "drovenix/user/u1/rpt/c.cht");
    touch(home, "drovenix/user/u1/html/p.html");
    touch(home, "drovenix/user/u1/html/o.txt");
    touch(home, "drovenix/templates/t.html");
    touch(home, "drovenix/user/u1/chart/d.cha");
    touch(home, "drovenix/user/u1/form/f.txt");
    // An existing folder without entries differs from a missing one: the first answers nothing and
    // returns 0, the second sends ";" and a newline and returns -1.
    fs::create_directories(home.dir / "drovenix/user/u1/cube");
    struct Case {
        const char* name;
        int code;
        int rc;
        std::multiset<std::string> items;
        // Empty means that the items are compared instead. An empty reply therefore needs its own
        // mark, "-".
        std::string exact;  // when not empty, the whole reply
    } cases[] = {
        {"dated definitions, containment filter", 17, 0,
         {std::string(WHEN) + "|a.rpt", std::string(WHEN) + "|b.rpt.bak"}, ""},
        {"plain names", 56, 0, {"a.rpt", "b.rpt.bak"}, ""},
        {"charts of the rpt folder", 57, 0, {"c.cht"}, ""},
        {"pages", 60, 0, {"p.html"}, ""},
        {"templates of the install home", 28, 0, {"t.html"}, ""},
        {"chart descriptions of the user", 48, 0, {"user/d.cha"}, ""},
        {"a folder with other files answers nothing", 83, 0, {}, "-"},
        {"an empty folder answers nothing", 79, 0, {}, "-"},
        {"a missing folder (user without a tree)", 97, -1, {}, ";\n"},
        {"unknown code", 3, -1, {}, "Error: QUOR-0050: Internal error: Wrong input command for getfile\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.home = home.path();
        in.dochome = home.path();
        // Code 97 runs as a user for whom no files were made, so the folder it lists does not
        // exist.
        in.user = c.code == 97 ? "nobody" : "u1";
        in.state = BlockCode{c.code};
        int rc = 0;
        const std::string out = captured([&] { rc = getfile(&in); });
        EXPECT_EQ(rc, c.rc);
        if (c.exact == "-") EXPECT_EQ(out, "");
        else if (!c.exact.empty()) EXPECT_EQ(out, c.exact);
        else EXPECT_EQ(items(out), c.items) << out;
    }
}

// getfile_ext takes the form from the state: dated, plain, or counted with no text. get_child
// drops the extension of "rep.ntr" to find the folder rep and leaves out .hidden. A path that
// climbs out of the tree or is absolute gets the same reply as a missing folder.
TEST(Listings, ExtensionsChildrenAndTimes) {
    UtcClock utc;
    TempHome home;
    touch(home, "drovenix/user/u1/html/a.pdf");
    touch(home, "drovenix/user/u1/html/b.html");
    touch(home, "drovenix/user/u1/html/rep/rep__A_1.html");
    touch(home, "drovenix/user/u1/html/rep/.hidden");
    fs::create_directories(home.dir / "drovenix/user/u1/html/empty");
    struct Case {
        const char* name;
        std::function<int(INPUT*)> call;
        int rc;
        std::string out;
    } cases[] = {
        {"dated extension", [](INPUT* p) { p->state = STATE_HTML_LIST_DATED; int n = 0; return getfile_ext(p, ".pdf", n); }, 0,
         std::string(WHEN) + "|a.pdf;"},
        {"plain extension", [](INPUT* p) { p->state = STATE_HTML_LIST; int n = 0; return getfile_ext(p, ".pdf", n); }, 0, "a.pdf;"},
        {"counted only", [](INPUT* p) { p->state = STATE_PCOMPOUND; int n = 0; return getfile_ext(p, ".pdf", n); }, 0, ""},
        {"unknown extension code", [](INPUT* p) { p->state = STATE_GETDESC; int n = 0; return getfile_ext(p, ".pdf", n); }, -1,
         "Error: QUOR-0058: Internal error: Wrong input command for getfile\n"},
        {"children of an n-tier output", [](INPUT* p) { return get_child(p, "u1/html/rep.ntr"); }, 0,
         std::string(WHEN) + "|rep__A_1.html;"},
        {"no children", [](INPUT* p) { return get_child(p, "u1/html/empty"); }, 0, ";"},
        {"children outside the tree are refused", [](INPUT* p) { return get_child(p, "../../../etc"); }, -1, ";\n"},
        {"an absolute folder is refused", [](INPUT* p) { return get_child(p, "/etc"); }, -1, ";\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.home = home.path();
        in.dochome = home.path();
        in.user = "u1";
        int rc = 0;
        const std::string out = captured([&] { rc = c.call(&in); });
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(out, c.out);
    }
    INPUT in;
    in.state = STATE_HTML_LIST_DATED;
    in.dochome = home.path();
    in.user = "u1";
    int counter = 0;
    // The text is captured only to keep it out of the test's output; the counter is what matters
    // here.
    captured([&] { getfile_ext(&in, ".pdf", counter); });
    EXPECT_EQ(counter, 6);  // ".", "..", a.pdf, b.html, rep, empty: every entry counts
    std::string when = "unchanged";
    EXPECT_EQ(getfile_timestamp(&in, (home.dir / "drovenix/user/u1/html/a.pdf").string(), when), 0);
    EXPECT_EQ(when, WHEN);
    // Preset again to show that a failed lookup leaves the caller's string alone.
    when = "unchanged";
    EXPECT_EQ(getfile_timestamp(&in, (home.dir / "none").string(), when), -1);
    EXPECT_EQ(when, "unchanged");
}

// A listing too long for one small buffer must arrive without lost or doubled names. Plain names
// are asked for, so no clock is fixed.
TEST(Listings, PiecesOfManyEntries) {
    TempHome home;
    for (int i = 0; i < 1200; ++i) home.write("drovenix/user/u1/rpt/f" + std::to_string(i) + ".rpt", "");
    INPUT in;
    in.dochome = home.path();
    in.user = "u1";
    in.state = BlockCode{56};
    const std::string out = captured([&] { getfile(&in); });
    EXPECT_EQ(items(out).size(), 1200u);
    // An unterminated last name would still count as one of the 1200 items, so the final semicolon
    // is checked separately.
    EXPECT_EQ(out.back(), ';');
}
