// Forms through the interactive channel of the real quorsql: "bldform=" on a parameter
// definition and a procedure form run with "@", each page read back by the standard HTML
// parser the way a browser reads it. The home carries only the demo's small tables.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/safe_name.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary, so the bytes come back unchanged. A file that can't be opened gives an empty
// string, which then shows up as a failed comparison in the test.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Owns one temporary folder, base_. The install home lies in base_/home, and the files in, out and
// parsed lie beside it, so the harness's own files never mix with the home's. A test must check
// ok() first, because the constructor reports a failed setup only there.
class SmallHome {
public:
    SmallHome() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // string, and each test gets its own folder.
        std::string tmpl = (fs::temp_directory_path() / "quorform-XXXXXX").string();
        base_ = mkdtemp(tmpl.data());
        home_ = base_ / "home";
        const std::string src = QUOR_SOURCE_DIR;
        const std::string quordb = shell_quote(home_.string() + "/bin/quordb") + " --home " + shell_quote(home_.string());
        // The steps are joined with &&, so the first failure stops the rest. The order matters:
        // quordb is run from the home's own bin folder, which make-home has to build first, and
        // the account must exist before run-sql loads the tables as DEMO. The password goes into
        // echo without quotes, so it must stay free of shell characters.
        const std::string cmd =
            shell_quote(src + "/scripts/make-home") + " --bin " + shell_quote(QUOR_BIN_DIR) + " --link --no-demo " +
            shell_quote(home_.string()) + " >/dev/null && " + quordb + " create-database default >/dev/null && " +
            "echo " + password_ + " | " + quordb + " create-account default DEMO >/dev/null && " + quordb +
            " run-sql default DEMO " + shell_quote(src + "/home/demo/10-emp-dept.sql") + " >/dev/null && " + quordb +
            " run-sql default DEMO " + shell_quote(src + "/home/demo/30-procedures.sql") + " >/dev/null";
        ok_ = std::system(cmd.c_str()) == 0;
        // definition() opens its file with a plain ofstream, which creates no folders, so the rpt
        // folder has to exist beforehand.
        fs::create_directories(home_ / "drovenix/user/demo/rpt");
    }
    ~SmallHome() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    bool ok() const { return ok_; }
    std::string login() const { return "DEMO/" + password_; }
    fs::path path(const std::string& rel) const { return home_ / rel; }
    void definition(const std::string& name, const std::string& text) const {
        std::ofstream(home_ / "drovenix/user/demo/rpt" / name, std::ios::binary) << text;
    }
    // Feeds the lines to quorsql as standard input and returns its standard output. Standard error
    // and the exit status are dropped, so a test judges a run by its text and by the files it
    // leaves. The next call overwrites both files.
    std::string interactive(const std::string& input) const {
        std::ofstream(base_ / "in", std::ios::binary | std::ios::trunc) << input;
        const std::string cmd = shell_quote(std::string(QUOR_BIN_DIR) + "/quorsql") + " " +
                                shell_quote("QUORHOME=" + home_.string()) + " <" + shell_quote((base_ / "in").string()) +
                                " >" + shell_quote((base_ / "out").string()) + " 2>/dev/null";
        std::system(cmd.c_str());
        return slurp(base_ / "out");
    }
    // What the standard HTML parser reads from a page.
    std::string parsed(const std::string& rel) const {
        // Standard error joins the output here, so a script that fails puts its message into the
        // text being compared.
        const std::string cmd = "python3 " + shell_quote(std::string(QUOR_SOURCE_DIR) + "/tests/e2e/check_form.py") + " " +
                                shell_quote((home_ / rel).string()) + " >" + shell_quote((base_ / "parsed").string()) +
                                " 2>&1";
        std::system(cmd.c_str());
        return slurp(base_ / "parsed");
    }

private:
    fs::path base_, home_;
    std::string password_ = "formtest42";
    bool ok_ = false;
};

}  // namespace

TEST(Forms, ParameterAndProcedureFormsInTheCommandChannel) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    // The five parameters cover a bare name, a table column, a column list, a date and a fixed
    // list. The last list holds a double quote and a less-than sign, which the page has to escape.
    h.definition("emp.par",
                 "pquery-start\n"
                 "startqry=select ename from emp where job in (&JOB) and deptno = &DEPT\n"
                 "param=&NAME\n"
                 "param=&DEPT;Department;NUMBER;DEMO.EMP.DEPTNO\n"
                 "param=&JOB;Job;CHAR;DEMO.EMP.JOB;false;true;;true;false\n"
                 "param=&HIRED;Hired;DATE;none;true;false;;\n"
                 "param=&KIND;Kind;CHAR;x;false;true;A \"big\" one,B<C\n"
                 "para-end\n");
    h.definition("DEMO.REPORT_PKG.FILL_SEL_DEPT.sp",
                 "p-start\ninvar=P_DEPTS\nstartcol=Departments\npoplist=select deptno from dept order by deptno\np-end\n");
    // This name has a single part, with no owner before it, so running it must be refused.
    h.definition("RAISE_SAL.sp", "p-start\ninvar=P_PCT\nstartcol=Percent\np-end\n");

    // Each repfile line names the output of the form after it. The refused form comes last, in the
    // same run as the two good ones.
    const std::string out = h.interactive("setuser=demo\nconnect=" + h.login() +
                                          "\nrepfile=empform\nbldform=emp.par|0\n"
                                          "repfile=deptform\n@DEMO.REPORT_PKG.FILL_SEL_DEPT.sp\n"
                                          "repfile=badform\n@RAISE_SAL.sp\n");
    // The line breaks at both ends of the text make this match a whole output line.
    EXPECT_NE(out.find("\nhtmlfile=quorvmb/drovenix/user/demo/html/empform.html\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nhtmlfile=quorvmb/drovenix/user/demo/html/deptform.html\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: the procedure form RAISE_SAL must be named owner.procedure or owner.package.procedure\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("not available yet"), std::string::npos) << out;
    // The refused form must not leave a page behind either.
    EXPECT_FALSE(fs::exists(h.path("drovenix/user/demo/html/badform.html")));

    // One widget per "param=" line (the date widget's parts travel under its name), after
    // the login fields.
    EXPECT_EQ(h.parsed("drovenix/user/demo/html/empform.html"),
              "form post /cgi-bin/quorerep\n"
              "fields userid passwd procdef ihome loc &NAME &DEPT &JOB &HIRED &HIRED1 &HIRED2 &HIRED3 &HIRED4 "
              "&HIRED5 &HIRED6 &HIRED7 &KIND\n");
    EXPECT_EQ(h.parsed("drovenix/user/demo/html/deptform.html"),
              "form post /cgi-bin/quorproc\nfields userid passwd procdef ihome loc P_DEPTS\n");
    // The value with a double quote reaches the browser whole.
    EXPECT_NE(slurp(h.path("drovenix/user/demo/html/empform.html")).find("VALUE=\"'A &quot;big&quot; one'\""),
              std::string::npos);
}
