// Parameterised and image definitions run by the real quorsql, in batch and through the
// interactive "runpar=" and "runcar=" commands, on a home holding only EMP and DEPT.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/safe_name.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes, line ends included. A file that can't be opened gives an empty
// string rather than an error, so a check that a name is absent means something only beside one
// that shows the page was written.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A throwaway home with its own database and a DEMO account. Each test builds one, so no
// definitions, outputs or accounts carry over between tests; the destructor removes the whole
// tree.
class SmallHome {
public:
    SmallHome() {
        std::string tmpl = (fs::temp_directory_path() / "quorrdr-XXXXXX").string();
        // mkdtemp writes the chosen name over the XXXXXX in place, so it needs the string's own
        // writable buffer.
        base_ = mkdtemp(tmpl.data());
        home_ = base_ / "home";
        const std::string bin = shell_quote(std::string(QUOR_BIN_DIR));
        const std::string home = shell_quote(home_.string());
        const std::string quordb = bin + "/quordb --home " + home;
        // Each step needs the one before: the home, then its database, then the account, then the
        // tables loaded as that account. Joined with &&, the first failure stops the chain and
        // leaves ok_ false. Only standard output is discarded, so a failing step's error text
        // still shows in the test log.
        std::string cmd = shell_quote(std::string(QUOR_SOURCE_DIR) + "/scripts/make-home") + " --link --no-demo --bin " +
                          bin + " " + home + " >/dev/null && " + quordb + " create-database default >/dev/null && " +
                          "printf '%s\\n' " + shell_quote(PASSWORD) + " | " + quordb +
                          " create-account default DEMO >/dev/null && " + quordb + " run-sql default DEMO " +
                          shell_quote(std::string(QUOR_SOURCE_DIR) + "/home/demo/10-emp-dept.sql") + " >/dev/null";
        ok_ = std::system(cmd.c_str()) == 0;
        // write() opens files but makes no folders, so the definition folder has to exist before a
        // test stores anything in it.
        fs::create_directories(home_ / "drovenix/user/demo/rpt");
        fs::create_directories(home_ / "drovenix/user/demo/chart");
    }
    ~SmallHome() {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        fs::remove_all(base_, ec);
    }
    bool ok() const { return ok_; }
    std::string login() const { return "DEMO/" + std::string(PASSWORD); }
    // The login in the coded form that batch runs take as their second argument; interactive runs
    // send login() as plain text after "connect=". cookie_init gets this home before encrypt2 is
    // called, as the engine must decode the result with the same home.
    std::string coded_login() const {
        int key = 0;
        cookie_init(&key, home_.string());
        std::string out;
        encrypt2(login(), out);
        return out;
    }
    fs::path path(const std::string& rel) const { return home_ / rel; }
    // rel starts at the user's folder: "demo/rpt/c.car" lands in drovenix/user/demo/rpt. The
    // stream is a temporary, closed at the end of the statement, so the text is on disk before the
    // next run starts.
    void write(const std::string& rel, const std::string& text) const {
        std::ofstream(path("drovenix/user/" + rel), std::ios::trunc) << text;
    }
    // quorsql with args after the program name; stdin from input.
    std::string run(const std::vector<std::string>& args, const std::string& input = "") const {
        // Written even when input is empty, so a batch run reads end of file at once instead of
        // waiting on the terminal.
        std::ofstream(base_ / "in", std::ios::trunc) << input;
        std::string cmd = "env TZ=UTC " + shell_quote(std::string(QUOR_BIN_DIR) + "/quorsql");
        // Quoting keeps each argument whole: in "dept.par;&DEPTNO=10" a bare shell would end the
        // command at the semicolon.
        for (const std::string& a : args) cmd += " " + shell_quote(a);
        cmd += " <" + shell_quote((base_ / "in").string()) + " >" + shell_quote((base_ / "out").string()) +
               " 2>/dev/null";
        std::system(cmd.c_str());
        // Only standard output comes back; the exit status is dropped, so tests judge a run by its
        // closing "successfully" or "unsuccessfully" line.
        return slurp(base_ / "out");
    }
    std::string home() const { return home_.string(); }

private:
    static constexpr const char* PASSWORD = "reader-test-pw";
    fs::path base_, home_;
    bool ok_ = false;
};

// The default of 20 differs from the 10 passed in the batch run, so the employees listed show
// which value was used.
const std::string DEPT_PAR =
    "para-start\nstartqry=select ename, job, sal from emp where deptno = &DEPTNO order by ename\n"
    "paramval=&DEPTNO=20\npara-end\n";

}  // namespace

TEST(ParameterisedRuns, BatchAndInteractive) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("demo/rpt/dept.par", DEPT_PAR);
    const std::string page = "drovenix/user/demo/html/dept.html";

    // The run value replaces the definition's default.
    std::string out = h.run({h.home(), h.coded_login(), "demo/rpt/dept.par;&DEPTNO=10", "dept", "1"});
    EXPECT_EQ(out, "Connected\n\nhtmlfile=quorvmb/" + page + "\nSchedule job ran successfully\n");
    std::string html = slurp(h.path(page));
    EXPECT_NE(html.find(">CLARK<"), std::string::npos);
    EXPECT_NE(html.find(">MILLER<"), std::string::npos);
    EXPECT_EQ(html.find(">SMITH<"), std::string::npos);

    // A value that tries to widen the statement arrives as one literal: no employee matches.
    out = h.run({h.home(), h.coded_login(), "demo/rpt/dept.par;&DEPTNO=' or 1=1 --", "dept", "1"});
    // Matching nobody is still a successful run, and it rewrites the page: CLARK, left there by
    // the run before, must be gone.
    EXPECT_EQ(out, "Connected\n\nhtmlfile=quorvmb/" + page + "\nSchedule job ran successfully\n");
    html = slurp(h.path(page));
    EXPECT_EQ(html.find(">CLARK<"), std::string::npos);
    EXPECT_EQ(html.find(">SMITH<"), std::string::npos);

    // "runpar=" at the prompt reaches the same reader: the default department 20 this time.
    out = h.run({"QUORHOME=" + h.home()}, "setuser=demo\nconnect=" + h.login() + "\nrepfile=d20\nrunpar=dept.par\n");
    // Interactive output also carries the replies to the other commands, so the line is searched
    // for rather than the whole text compared.
    EXPECT_NE(out.find("\nhtmlfile=quorvmb/drovenix/user/demo/html/d20.html\n"), std::string::npos) << out;
    html = slurp(h.path("drovenix/user/demo/html/d20.html"));
    EXPECT_NE(html.find(">SMITH<"), std::string::npos);
    EXPECT_EQ(html.find(">CLARK<"), std::string::npos);

    // A definition without its end line is a failed run.
    h.write("demo/rpt/cut.par", "para-start\nstartqry=select ename from emp\n");
    out = h.run({h.home(), h.coded_login(), "demo/rpt/cut.par;&X=1", "cut", "1"});
    // "Connected" comes first: the login is made before the definition is found to be cut. No
    // htmlfile line may appear.
    EXPECT_EQ(out, "Connected\nError: the definition demo/rpt/cut.par ends without its end line (para-end)(parse_par)\n"
                   "Schedule job ran unsuccessfully\n");
}

TEST(ParameterisedRuns, Charts) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    // The title holds $HOME and backquotes, which a shell would expand; the image request below
    // draws this same definition through a script.
    h.write("demo/rpt/c.car", "pcht2d-start\nstartqry=select job, sum(sal) from emp where deptno = &D group by job\n"
                              "axis1=JOB\naxis2=Measure;Pay\ncharttype=pie\nreptitle=Pay $HOME `x`\npara-end\n");
    h.write("demo/rpt/c.cht", "chart2d-start\nstartqry=select job, sum(sal) from emp group by job\naxis1=JOB\n"
                              "axis2=Measure;Pay\nchart-end\n");

    // "runcar=" reaches the chart reader, which hands the chart to the engine.
    std::string out = h.run({"QUORHOME=" + h.home()}, "setuser=demo\nconnect=" + h.login() +
                                                          "\nchartfile=c\nruncar=c.car;&D=10\n");
    EXPECT_NE(out.find("htmlfile=quorvmb/drovenix/user/demo/chart/c.html\n"), std::string::npos) << out;
    // The three jobs listed are those of department 10, so the value &D=10 reached the query;
    // SALESMAN, for one, would appear if all departments were read.
    EXPECT_NE(slurp(h.path("drovenix/user/demo/chart/c.html")).find("<param name=axis2 value=\"JOB;CLERK;MANAGER;PRESIDENT\">"),
              std::string::npos);

    // An image request runs the chart engine's script, which draws the picture and goes.
    out = h.run({h.home(), h.coded_login(), "img=demo/rpt/c.car;&D=10", "pay", "1"});
    EXPECT_NE(out.find("Schedule job ran successfully\n"), std::string::npos) << out;
    EXPECT_NE(out.find("htmlfile=/cgi-bin/quorcont61?"), std::string::npos) << out;
    // file_size throws when the file is missing, so this fails for an absent picture as well as an
    // empty one.
    EXPECT_TRUE(fs::file_size(h.path("drovenix/user/demo/chart/pay.gif")) > 0);
    EXPECT_FALSE(fs::exists(h.path("drovenix/user/demo/chart/pay.sh")));

    // The same image request on a plain chart definition, which takes no run values.
    out = h.run({h.home(), h.coded_login(), "img=demo/rpt/c.cht", "pic", "1"});
    EXPECT_NE(out.find("Schedule job ran successfully\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::file_size(h.path("drovenix/user/demo/chart/pic.gif")) > 0);

    // A chart with a fourth axis asked for as a picture is an applet chart, and the run succeeds.
    h.write("demo/rpt/a4.cht", "chart-start\nstartqry=select deptno, job, mgr, sum(sal) from emp group by deptno, job, mgr\n"
                               "axis1=DEPTNO\naxis3=JOB\naxis4=MGR\naxis2=Measure;Pay\nchart-end\n");
    out = h.run({h.home(), h.coded_login(), "img=demo/rpt/a4.cht", "a4", "1"});
    EXPECT_EQ(out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/chart/a4.html\nSchedule job ran successfully\n");
    EXPECT_NE(slurp(h.path("drovenix/user/demo/chart/a4.html")).find("<param name=axisorder value=\"4,1,3,2\">"),
              std::string::npos);
    // Neither a picture nor a leftover script: the request ended as a page, although it was made
    // with "img=".
    EXPECT_FALSE(fs::exists(h.path("drovenix/user/demo/chart/a4.gif")));
    EXPECT_FALSE(fs::exists(h.path("drovenix/user/demo/chart/a4.sh")));
}

// A new user's first image chart: the chart folder does not exist yet and is made for it.
namespace {

TEST(ImageCharts, FirstChartOfANewUser) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    h.write("demo/rpt/first.cht", "chart2d-start\nstartqry=select job, sum(sal) from emp group by job\n"
                                  "axis1=JOB\naxis2=Measure;Pay\nchart-end\n");
    // The constructor made this folder, so it is removed to give the state a new user starts from.
    fs::remove_all(h.path("drovenix/user/demo/chart"));
    const std::string out = h.run({h.home(), h.coded_login(), "img=demo/rpt/first.cht", "first", "1"});
    EXPECT_NE(out.find("Schedule job ran successfully\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(h.path("drovenix/user/demo/chart/first.gif")));
}

}  // namespace
