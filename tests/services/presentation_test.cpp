// Frame and compound presentations: the merging of run values into members, the run form of
// scheduled parameters, and whole presentations run by the real quorsql on a small home
// (EMP and DEPT only) with the demo's presentation definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../e2e/small_home.h"
#include "core/input.h"
#include "services/presentation.h"

namespace fs = std::filesystem;
using small_home::SmallHome;

namespace {

// Relative to the home and ending in a slash, so a file name can be appended directly. success()
// puts "quorvmb/" before it to form the announced address.
const std::string HTML = "drovenix/user/demo/html/";

// Copies demo definitions of the source tree into the home's demo user.
void install_demo(const SmallHome& h, const std::vector<std::string>& names) {
    // The definitions are read from the source tree when the test runs, so editing a demo
    // definition changes what the tests below see.
    for (const std::string& n : names)
        h.write("drovenix/user/demo/rpt/" + n,
                small_home::read_file(fs::path(QUOR_SOURCE_DIR) / "home/demo/rpt" / n));
}

// The complete output of a good batch run. Comparing against it whole also proves that no member
// printed a message or announced a page of its own.
std::string success(const std::string& output) {
    return "Connected\n\nhtmlfile=quorvmb/" + HTML + output + ".html\nSchedule job ran successfully\n";
}

// The search moves on by one character after a hit, so overlapping matches count separately: "aa"
// is found twice in "aaa". The part must not be empty, or every position would count.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every "/quorvmb/..." link of a page (SRC= or HREF=), as a path below the home.
std::vector<std::string> local_links(const std::string& page) {
    // The capture group starts after "/quorvmb/", so HREF="/quorvmb/drovenix/x.htm" yields
    // "drovenix/x.htm", which h.path() can resolve. The match is case-sensitive and needs double
    // quotes; an unquoted attribute is passed over.
    std::vector<std::string> out;
    static const std::regex link(R"((?:SRC|HREF)=\"/quorvmb/([^\"]+)\")");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

}  // namespace

// A run value may change the parameters of a file the definition already lists, but cannot bring
// in another file. In the fifth case b.par takes its new value while c.rpt, which the row does not
// list, is dropped. Row merging trims blanks and ends each entry with ";".
TEST(PresentationMerge, RunValuesChangeParametersNeverFiles) {
    struct Case {
        const char* name;
        const char* row;
        const char* value;
        bool replaced;
        const char* out;
    } cases[] = {
        {"value of the same file replaces its entry", "dept.par &DEPTNO=20;depts.rpt", "dept.par &DEPTNO=10", true,
         "dept.par &DEPTNO=10;depts.rpt;"},
        {"matched by file name, not by position", "depts.rpt; dept.par &DEPTNO=20 ", "dept.par &DEPTNO=30", true,
         "depts.rpt;dept.par &DEPTNO=30;"},
        {"a path to another user's file opens nothing", "sales.par &x=0", "../bob/rpt/sales.par &x=1", false,
         "sales.par &x=0;"},
        {"a file name that only contains the entry's name", "sales.par &x=0", "mysales.par &x=1", false,
         "sales.par &x=0;"},
        {"another file in the same field list", "a.par &A=1;b.par &B=1", "b.par &B=2;c.rpt", true,
         "a.par &A=1;b.par &B=2;"},
        {"empty entries dropped, quotes kept", "a.par &A='x;y';;b.rpt", "a.par &A='u;v'", true,
         "a.par &A='u;v';b.rpt;"},
        {"no value", "a.rpt; b.rpt", "", false, "a.rpt;b.rpt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // The return value tells whether an entry was replaced; out is filled in either case, with
        // the row's own entries when nothing matched.
        EXPECT_EQ(merge_row_values(c.row, c.value, out), c.replaced);
        EXPECT_EQ(out, c.out);
    }

    // Frame members are merged over the whole list, without the closing ";" of a row. Each search
    // goes on after the previous match: once "b.rpt" has matched the second member, "a.par &A=9"
    // reaches the third and leaves the first at 1. The list is cut after the last match, but stays
    // whole when no value matched.
    struct FrameCase {
        const char* name;
        const char* list;
        std::vector<std::string> values;
        const char* out;
    } frames[] = {
        {"one value per member", "dept.par &DEPTNO=20;depts.rpt", {"dept.par &DEPTNO=10", "depts.rpt"},
         "dept.par &DEPTNO=10;depts.rpt"},
        {"members after the last replaced one dropped", "a.par &A=1;b.rpt;c.rpt", {"a.par &A=2"}, "a.par &A=2"},
        {"a foreign file changes nothing", "a.par &A=1;b.rpt", {"../bob/rpt/a.par &A=2", "/etc/x.rpt"},
         "a.par &A=1;b.rpt"},
        {"values walk forward", "a.par &A=1;b.rpt;a.par &A=5", {"b.rpt", "a.par &A=9"}, "a.par &A=1;b.rpt;a.par &A=9"},
    };
    for (const FrameCase& c : frames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge_frame_values(c.list, c.values), c.out);
    }
}

// Items are handed out to the rows that list their files. For "a.par &A=1;b.par &B=2;c.par &C=3"
// the first row takes A and B, joined by "; ", and the second takes C after " | ". A row that
// takes nothing leaves no separator, and in a list of several items one without a blank is
// refused.
TEST(PresentationMerge, ScheduledParameterRunForm) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("quorcmr-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        const char* file;
        const char* params;
        int rc;
        const char* out;
    } cases[] = {
        {"items of two rows", "cmr-start\nhorizontal=a.par &A;b.par &B\nhorizontal=c.par &C\ncmr-end\n",
         "a.par &A=1;b.par &B=2;c.par &C=3", 0, "a.par &A=1; b.par &B=2 | c.par &C=3"},
        {"a row that takes nothing adds no separator", "cmr-start\nhorizontal=x.rpt\nhorizontal=a.par &A\n"
                                                       "horizontal=b.par &B\ncmr-end\n",
         "a.par &A=1;b.par &B=2", 0, "a.par &A=1 | b.par &B=2"},
        {"a frame keeps its first item", "framepar-start\nframelist=a.par &A\nframepar-end\n", "a.par &A=1;b.rpt x", 0,
         "a.par &A=1"},
        {"one item stays as given", "cmr-start\nhorizontal=a.par &A\ncmr-end\n", "a.par &A=1", 0, "a.par &A=1"},
        {"an item without a blank", "cmr-start\nhorizontal=a.par &A\ncmr-end\n", "a.par;b.par &B=1", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before buildCMRParamList opens the file. Truncation removes the previous case's
        // definition.
        std::ofstream(dir / "p.cmr", std::ios::trunc) << c.file;
        INPUT in;
        std::string out;
        EXPECT_EQ(buildCMRParamList(&in, (dir / "p.cmr").string(), c.params, out), c.rc);
        EXPECT_EQ(out, c.out);
        if (c.rc < 0) {
            EXPECT_EQ(in.errmsg, "Error: QUOR-0297: Invalid parameter list\n");
        }
    }
    fs::remove_all(dir);
}

// The definition argument is the presentation's path, a ";" and then the run values. The
// department member shows CLARK and MILLER for department 10 and SMITH for the definition's own
// one, so the names on the page tell which value was used.
TEST(PresentationRuns, CompoundPageWithRunValues) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    install_demo(h, {"board.cmr", "dept.par", "depts.rpt"});
    // Another user's definition that a run value names must never run.
    h.write("drovenix/user/bob/rpt/sales.par",
            "para-start\nreptitle=FOREIGN\nstartqry=select 'FOREIGN' from dept\npara-end\n");

    struct Case {
        const char* name;
        const char* definition;
        // Names are sought with the closing ">" of the tag before them and the "<" of the next, so
        // they match a whole cell and not part of a longer text.
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"the run value sets the department", "demo/rpt/board.cmr;dept.par &DEPTNO=10", {">CLARK<", ">MILLER<"},
         {">SMITH<", "FOREIGN"}},
        {"without run values the definition's own", "demo/rpt/board.cmr;", {">SMITH<"}, {">CLARK<"}},
        {"a foreign path changes nothing", "demo/rpt/board.cmr;../bob/rpt/sales.par &x=1", {">SMITH<"},
         {">CLARK<", "FOREIGN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write board.html, so the directory is removed first; otherwise a page left by
        // the previous case could pass for this one's.
        fs::remove_all(h.path(HTML));
        const auto r = h.batch(c.definition, "board");
        EXPECT_EQ(r.out, success("board")) << r.err;
        const std::string page = h.read(HTML + "board.html");
        EXPECT_TRUE(page.starts_with("<HTML>\n")) << page;
        EXPECT_TRUE(page.ends_with("</HTML>\n")) << page;
        // One cell for each of the two members of the board.
        EXPECT_EQ(count(page, "<TD valign=TOP>"), 2);
        EXPECT_NE(page.find(">ACCOUNTING<"), std::string::npos);  // the departments member
        for (const char* s : c.present) EXPECT_NE(page.find(s), std::string::npos) << s;
        for (const char* s : c.absent) EXPECT_EQ(page.find(s), std::string::npos) << s;
        // One page: nothing of a member was written beside it.
        std::set<std::string> files;
        // Names starting with a dot are bookkeeping that remains beside the page, so they are left
        // out before the exact comparison.
        for (const auto& e : fs::directory_iterator(h.path(HTML)))
            if (e.path().filename().string()[0] != '.') files.insert(e.path().filename().string());  // not the set's list
        EXPECT_EQ(files, (std::set<std::string>{"board.html"}));
    }
}

// Four members of different kinds share one page in three rows. Their output must be joined inside
// a single HTML document, with one closing tag at the very end.
TEST(PresentationRuns, CompoundOfEveryEngineKind) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const std::string rpt = "drovenix/user/demo/rpt/";
    // brk.rpt and drill.rpt have the same break and sum settings; repstyle=5 is what makes the
    // latter write pages of its own.
    h.write(rpt + "brk.rpt", "report-start\nreptitle=BREAKS\nstartqry=select deptno, ename, sal from emp order by "
                             "deptno, ename\nstartcol=Dept;Name;Salary\nstartbrk=1;1\nstartfun=r_sum;3;1\nreport-end\n");
    h.write(rpt + "jobs.rpt", "query-start\nreptitle=JOBS\nstartqry=select distinct job from emp order by job\n"
                              "query-end\n");
    h.write(rpt + "pivot.ctb", "cross-start\nstartqry=select loc, job, sum(sal) from emp e, dept d where e.deptno = "
                               "d.deptno group by loc, job order by loc, job\naxis1=Location\naxis3=Job\n"
                               "axis2=x;Salary\nmeasumm=1|1\nrepdate=0\ncross-end\n");
    h.write(rpt + "drill.rpt", "report-start\nreptitle=DRILL\nstartqry=select dname, ename, sal from emp e, dept d "
                               "where e.deptno = d.deptno order by dname, ename\nstartcol=Department;Name;Salary\n"
                               "startbrk=1;1\nstartfun=r_sum;3;1\nrepstyle=5\nreport-end\n");
    h.write(rpt + "all.cmr", "cmr-start\nhorizontal=brk.rpt;jobs.rpt\nhorizontal=pivot.ctb\nhorizontal=drill.rpt\n"
                             "cmr-end\n");

    // Nothing follows the ";", so the members run with what their definitions hold.
    const auto r = h.batch("demo/rpt/all.cmr;", "all");
    EXPECT_EQ(r.out, success("all")) << r.err;
    EXPECT_EQ(count(r.out, "htmlfile="), 1);
    const std::string page = h.read(HTML + "all.html");
    for (const char* s : {"BREAKS", "JOBS", ">CLERK<", "NEW YORK", "DRILL"}) EXPECT_NE(page.find(s), std::string::npos) << s;
    EXPECT_TRUE(page.starts_with("<HTML>\n")) << page;
    EXPECT_TRUE(page.ends_with("</TABLE>\n<BR>\n</HTML>\n")) << page;
    // One full-width table for each horizontal line, however many members the line has.
    EXPECT_EQ(count(page, "<TABLE WIDTH=100%>"), 3);
    // The drill member (index 3) names its pages "__d3_", and the page links to them.
    std::vector<std::string> drill_pages;
    // Whatever lies beside the main page, dot files aside, has to come from the drill member.
    // Members are numbered from 0 across the rows: brk.rpt 0, jobs.rpt 1, pivot.ctb 2 and
    // drill.rpt 3.
    for (const auto& e : fs::directory_iterator(h.path(HTML))) {
        const std::string n = e.path().filename().string();
        if (n != "all.html" && n[0] != '.') drill_pages.push_back(n);
    }
    // Without this stop an empty list would let the loop below pass without checking a name.
    ASSERT_FALSE(drill_pages.empty());
    for (const std::string& n : drill_pages) EXPECT_TRUE(n.starts_with("all__d3_")) << n;
    // Links that lead outside the html directory are skipped; those inside must name a file that
    // this run has written.
    for (const std::string& link : local_links(page)) {
        if (link.find("/html/") == std::string::npos) continue;
        EXPECT_TRUE(fs::exists(h.path(link))) << link;
    }
}

// A frame presentation writes a frameset, a list page and one numbered page per member. Its run
// values are separated by "|", one for each member, and the first sets the department to 10.
TEST(PresentationRuns, FramePresentationFiles) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    install_demo(h, {"board_frame.cmr", "dept.par", "depts.rpt"});

    const auto r = h.batch("demo/rpt/board_frame.cmr;dept.par &DEPTNO=10|depts.rpt", "boardf");
    EXPECT_EQ(r.out, success("boardf")) << r.err;
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(h.path(HTML)))
        if (e.path().filename().string()[0] != '.') files.insert(e.path().filename().string());  // not the sets' lists
    // Erasing a name that is not in the set does nothing, so the CSV file is allowed here but not
    // required.
    files.erase("boardf__1.csv");  // the report's CSV twin
    EXPECT_EQ(files, (std::set<std::string>{"boardf.html", "boardf__list.htm", "boardf__0.htm", "boardf__1.htm"}));

    const std::string frameset = h.read(HTML + "boardf.html");
    // The frameset tag is expected inside a script's writeln call, which is the form used unless
    // the configuration turns scripts off.
    EXPECT_NE(frameset.find("document.writeln('<FRAMESET cols=\"25%, 75%\">');"), std::string::npos) << frameset;
    EXPECT_NE(frameset.find("NAME=list>"), std::string::npos);
    EXPECT_NE(frameset.find("NAME=body>"), std::string::npos);
    const std::string list = h.read(HTML + "boardf__list.htm");
    EXPECT_NE(list.find("<H2>List of Selections:</H2>"), std::string::npos) << list;
    // One link per member, each opening in the frame that the frameset names "body".
    EXPECT_EQ(count(list, "Target=\"body\""), 2) << list;
    EXPECT_NE(list.find("<b>Employees of one department</b>"), std::string::npos) << list;
    EXPECT_NE(list.find("<b>Departments</b>"), std::string::npos) << list;
    const std::string dept = h.read(HTML + "boardf__0.htm");
    EXPECT_NE(dept.find(">CLARK<"), std::string::npos);
    EXPECT_EQ(dept.find(">SMITH<"), std::string::npos);
    EXPECT_NE(h.read(HTML + "boardf__1.htm").find(">ACCOUNTING<"), std::string::npos);

    // Every link of the frameset and the list resolves to a written file.
    std::vector<std::string> links = local_links(frameset);
    // The frameset leads to the list page and the list leads to the members, so the two sets of
    // links are needed together to reach every page.
    for (const std::string& l : local_links(list)) links.push_back(l);
    std::set<std::string> pages;
    for (const std::string& link : links) {
        EXPECT_TRUE(fs::exists(h.path(link))) << link;
        // Only the part after the last slash is kept, and a set drops repeats, so several links to
        // one page count once below.
        if (link.find("/html/") != std::string::npos) pages.insert(link.substr(link.rfind('/') + 1));
    }
    EXPECT_EQ(pages, (std::set<std::string>{"boardf__list.htm", "boardf__0.htm", "boardf__1.htm"}));

    // Without scripts (bit 4 of RPT_COMPATIBILITY) the frameset stands as plain lines.
    h.append_config("RPT_COMPATIBILITY=6");
    // The 6 just appended is 4 + 2, so it has bit 4 set. This run has its own output name and
    // gives no run values, which is why the member page shows SMITH again.
    const auto plain = h.batch("demo/rpt/board_frame.cmr;", "plainf");
    EXPECT_EQ(plain.out, success("plainf")) << plain.err;
    const std::string literal = h.read(HTML + "plainf.html");
    EXPECT_EQ(literal.find("<SCRIPT"), std::string::npos) << literal;
    EXPECT_EQ(literal.find("getSessionIDURL()"), std::string::npos);
    EXPECT_NE(literal.find("\n<FRAMESET cols=\"25%, 75%\">\n"), std::string::npos) << literal;
    EXPECT_NE(h.read(HTML + "plainf__0.htm").find(">SMITH<"), std::string::npos);
}

// Each failure must surface as the batch result: the message once, the closing line for an
// unsuccessful job, and no announced page. In broken.cmr the bad member comes after one that
// works, so pages already produced have to be withheld.
TEST(PresentationRuns, FailuresAreTheOutcome) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    install_demo(h, {"depts.rpt"});
    const std::string rpt = "drovenix/user/demo/rpt/";
    h.write(rpt + "bad.rpt", "report-start\nstartqry=select nosuchcolumn from emp\nreport-end\n");
    h.write(rpt + "broken.cmr", "cmr-start\nhorizontal=depts.rpt\nhorizontal=bad.rpt;depts.rpt\ncmr-end\n");
    h.write(rpt + "missing.cmr", "cmr-start\nhorizontal=depts.rpt;nosuch.rpt\ncmr-end\n");
    h.write(rpt + "nolist.cmr", "framepar-start\nframelist=\nframepar-end\n");
    std::string rows = "cmr-start\n";
    // 31 rows, one more than the limit of 30, and all valid, so the row count is the sole reason
    // to fail.
    for (int i = 0; i < 31; ++i) rows += "horizontal=depts.rpt\n";
    h.write(rpt + "rows.cmr", rows + "cmr-end\n");

    struct Case {
        const char* name;
        const char* definition;
        const char* message;
    } cases[] = {
        {"a failing member stops the page", "demo/rpt/broken.cmr;", "NOSUCHCOLUMN"},
        {"a missing member", "demo/rpt/missing.cmr;", "nosuch.rpt"},
        {"an empty frame list", "demo/rpt/nolist.cmr;", "Error: QUOR-0215: Frame report must have at least one"},
        {"more rows than a presentation holds", "demo/rpt/rows.cmr;", "Error: QUOR-0188: Can't handle more than 30 row"},
        {"a presentation that does not exist", "demo/rpt/nosuch.cmr;", "nosuch.cmr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(h.path(HTML));
        const auto r = h.batch(c.definition, "failed");
        EXPECT_EQ(r.out.find("htmlfile="), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("Schedule job ran unsuccessfully\n")) << r.out;
        // A member's error passes through the presentation on its way out and must not be reported
        // a second time there.
        EXPECT_EQ(count(r.out, c.message), 1) << r.out;
        // A failed presentation writes nothing: neither its page nor a member's.
        std::set<std::string> files;
        // The directory was removed above and a failed run need not create it again. With an error
        // code the iterator then becomes an end iterator instead of throwing, and the set stays
        // empty. Dot files are not filtered here, so leftover bookkeeping would fail the check
        // too.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(h.path(HTML), ec)) files.insert(e.path().filename().string());
        EXPECT_EQ(files, std::set<std::string>{});
    }

    // A frameset page that cannot take its place fails the presentation, which announces nothing.
    h.write(rpt + "frame.cmr", "framepar-start\nframelist=depts.rpt\nframepar-end\n");
    fs::remove_all(h.path(HTML));
    // A directory now holds the name the frameset page needs. The member itself runs well, so the
    // failure comes at the point where the finished page is put in place.
    fs::create_directories(h.path(HTML + "failedf.html"));
    const auto r = h.batch("demo/rpt/frame.cmr;", "failedf");
    EXPECT_EQ(r.out, "Connected\nError: QUOR-0831: System error: Is a directory(parsePresentationPar)\n"
                     "Schedule job ran unsuccessfully\n");
}

// A presentation whose member fails leaves the previous presentation as it was: its page and
// every member's file (a frame's form member too), byte for byte, and nothing of its own.
TEST(PresentationRuns, FailingMemberKeepsThePreviousPresentation) {
    // Each case makes a good run, records the directory, breaks one member and runs again under
    // the same output name. The second run may change nothing on disk, so new pages can replace
    // the old ones only after every member has succeeded.
    SmallHome h;
    ASSERT_TRUE(h.ok());
    install_demo(h, {"depts.rpt"});
    const std::string rpt = "drovenix/user/demo/rpt/";
    h.write(rpt + "emp.par", "pquery-start\nstartqry=select ename from emp where deptno = &DEPT\n"
                             "param=&DEPT;Department;NUMBER;DEMO.EMP.DEPTNO\npara-end\n");
    h.write(rpt + "names.rpt", "report-start\nstartqry=select ename, sal from emp order by ename\nreport-end\n");
    h.write(rpt + "comp.cmr", "cmr-start\nhorizontal=depts.rpt;names.rpt\ncmr-end\n");
    // The "bldform=" member is a parameter form, not a report; as the first in the list it becomes
    // p__0.htm.
    h.write(rpt + "frame.cmr", "framepar-start\nframelist=bldform=emp.par|0;depts.rpt;names.rpt\nframepar-end\n");
    struct Case {
        const char* name;
        const char* definition;
        std::set<std::string> files;  // what the good run leaves
    } cases[] = {
        {"compound", "demo/rpt/comp.cmr;", {"p.html"}},
        {"frame with a form member", "demo/rpt/frame.cmr;",
         {"p.html", "p__list.htm", "p__0.htm", "p__1.htm", "p__1.csv", "p__2.htm"}},
    };
    // Maps each file name to its full content. Dot files are included, so the set's own list is
    // also held to be unchanged.
    const auto listing = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(h.path(HTML)))
            out[e.path().filename().string()] = small_home::read_file(e.path());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(h.path(HTML));
        // The previous case left names.rpt in its failing form, so the working text is restored
        // before the good run.
        h.write(rpt + "names.rpt", "report-start\nstartqry=select ename, sal from emp order by ename\nreport-end\n");
        const auto good = h.batch(c.definition, "p");
        EXPECT_EQ(good.out.find("Error"), std::string::npos) << good.out;
        const auto before = listing();
        std::set<std::string> names;
        // Dot files are left out of this comparison with the table, though they stay in the
        // recorded listing.
        for (const auto& [name, text] : before)
            if (name[0] != '.') names.insert(name);  // not the set's list
        EXPECT_EQ(names, c.files);
        // The last member now fails, after the others have written their pages.
        h.write(rpt + "names.rpt", "report-start\nstartqry=select nosuchcolumn from emp\nreport-end\n");
        // names.rpt is the last member in both presentations, so the failure arrives when the
        // others have nothing left to do.
        const auto failed = h.batch(c.definition, "p");
        EXPECT_TRUE(failed.out.ends_with("Schedule job ran unsuccessfully\n")) << failed.out;
        EXPECT_EQ(failed.out.find("htmlfile=quorvmb/" + HTML), std::string::npos) << failed.out;
        // Comparing the maps covers names and contents at once: a missing, added or altered file
        // makes them differ. EXPECT_TRUE keeps whole pages out of the failure text.
        EXPECT_TRUE(listing() == before);
    }
}

// A presentation that fails before its image members are drawn takes their pictures with it:
// the next image chart of the session waits for its own picture only.
TEST(PresentationRuns, FailedPresentationLeavesNoPicturesBehind) {
    // Both blocks have to go through one interactive session, since what is tested is state
    // carried from the first to the second.
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const std::string rpt = "drovenix/user/demo/rpt/";
    // In the compound row this chart stands before bad.rpt, so its picture is already pending when
    // the presentation fails.
    h.write(rpt + "member.cht", "chart2d-start\nstartqry=select job, sum(sal) from emp group by job order by job\n"
                                "axis1=JOB\naxis2=Measure;Pay\nchart-end\n");
    h.write(rpt + "bad.rpt", "report-start\nstartqry=select nosuchcolumn from emp\nreport-end\n");
    const auto r = h.interactive("comfile=comp\ncmr-start\nhorizontal=img=member.cht;bad.rpt\ncmr-end\n"
                                 "chartfile=pic\nchart2d-start\ngen_image=1\n"
                                 "startqry=select job, sum(sal) from emp group by job order by job\n"
                                 "axis1=JOB\naxis2=Measure;Pay\nchart-end\n");
    // The first check proves that the compound really failed. The single htmlfile line must then
    // belong to the chart that follows, whose picture has to exist under its own name, pic.gif.
    EXPECT_NE(r.out.find("NOSUCHCOLUMN"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("QUOR-0796"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "htmlfile="), 1) << r.out;
    EXPECT_TRUE(fs::exists(h.path("drovenix/user/demo/chart/pic.gif")));
}

// Presentations typed as command blocks instead of being read from a file. The output name comes
// from the repfile line ahead of each block, and run values stand directly in the member lines.
TEST(PresentationRuns, InterpreterBlocks) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    install_demo(h, {"dept.par", "depts.rpt"});
    struct Case {
        const char* name;
        const char* commands;
        const char* reply;  // the block's reply line
        // Files the block must leave behind. An empty list marks the failing case, for which no
        // htmlfile line may appear.
        std::vector<const char*> files;
    } cases[] = {
        {"compound block", "repfile=ib\ncom-start\nhorizontal=depts.rpt;dept.par &DEPTNO=10\ncom-end\n",
         "\nhtmlfile=quorvmb/drovenix/user/demo/html/ib.html\n", {"ib.html"}},
        {"compound presentation block", "repfile=ic\ncmr-start\nhorizontal=dept.par &DEPTNO=10\ncmr-end\n",
         "\nhtmlfile=quorvmb/drovenix/user/demo/html/ic.html\n", {"ic.html"}},
        {"frame presentation block",
         "repfile=if\nframepar-start\nframelist=dept.par &DEPTNO=10;depts.rpt\nframepar-end\n",
         "\nhtmlfile=quorvmb/drovenix/user/demo/html/if.html\n",
         {"if.html", "if__list.htm", "if__0.htm", "if__1.htm"}},
        {"a member line naming no definition", "repfile=ix\ncmr-start\nhorizontal=nothing here\ncmr-end\n",
         "Error: QUOR-1413: Invalid par definition file.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the directory makes the existence checks below speak for this block alone.
        fs::remove_all(h.path(HTML));
        const auto r = h.interactive(c.commands);
        // The reply is searched for, not compared whole, so other text of the session around it
        // does not matter.
        EXPECT_NE(r.out.find(c.reply), std::string::npos) << r.out;
        EXPECT_EQ(count(r.out, "htmlfile="), c.files.empty() ? 0 : 1) << r.out;
        for (const char* f : c.files) EXPECT_TRUE(fs::exists(h.path(HTML + f))) << f;
    }
    // The department member of the compound block shows department 10 only.
    h.interactive("repfile=ib\ncom-start\nhorizontal=depts.rpt;dept.par &DEPTNO=10\ncom-end\n");
    // The loop clears the directory at the start of every case, so its ib.html is gone by now; the
    // block was run again just above to have a page to read.
    const std::string page = h.read(HTML + "ib.html");
    EXPECT_NE(page.find(">CLARK<"), std::string::npos);
    EXPECT_EQ(page.find(">SMITH<"), std::string::npos);
}
