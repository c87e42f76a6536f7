// The command language of quorsql fed on standard input, on an install home made by
// scripts/make-home with the demo database. Standard output is compared exactly where the
// whole reply is this program's, and by its pieces where a listing depends on the data.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/safe_name.h"
#include "support/install_home.h"

namespace fs = std::filesystem;

namespace {

const std::string P1 = "\nQUORSQL> ";
const std::string P2 = "\nQUORSQL>";

using test_support::slurp;

using Transcript = test_support::RunResult;

// A copy of the suite's demo home.
class DemoHome : public test_support::InstallHome {
public:
    DemoHome() : InstallHome(Kind::demo, "quorcmd") {}
    const std::string& login() const { return demo_login(); }
    Transcript interactive(const std::string& input) const {
        return capture(shell_quote(std::string(QUOR_BIN_DIR) + "/quorsql") + " " + shell_quote("QUORHOME=" + home()),
                       input);
    }
};

}  // namespace

TEST(CommandLanguage, SaveRunAndList) {
    DemoHome h;
    ASSERT_TRUE(h.ok());
    const std::string start = "setuser=demo\nconnect=" + h.login() + "\n";

    // A report definition saved at the prompt.
    Transcript save = h.interactive(start + "report-start\nrepdef=sales\nstartqry=select * from emp\nreport-end\n");
    EXPECT_EQ(save.out, P1 + P2 + "Connected\n" + P1 + P2 + P2 + P2 + "RDF Generated\n" + P1);
    EXPECT_EQ(save.status, 0);
    EXPECT_EQ(slurp(h.path("drovenix/user/demo/rpt/sales.rpt")),
              "report-start\nvsn=VembSQL6.3\nstartqry=select * from emp\nreport-end\n");

    // Run by name: the block runs the report engine on its statement.
    Transcript at = h.interactive(start + "repfile=sales\n@sales.rpt\n");
    EXPECT_EQ(at.out, P1 + P2 + "Connected\n" + P1 + P2 + "\nhtmlfile=quorvmb/drovenix/user/demo/html/sales.html\n" + P1);
    EXPECT_NE(slurp(h.path("drovenix/user/demo/html/sales.html")).find(">SMITH<"), std::string::npos);

    // A parameter block: the engine runs the substituted statement (only the one clerk of
    // department 10 is listed).
    Transcript para = h.interactive(start +
                             "para-start\nrepfile=clerks\n"
                             "startqry=select ename from emp where deptno = &DEPT and job = &JOB\n"
                             "paramval=&DEPT=10;&JOB=CLERK\npara-end\n");
    EXPECT_NE(para.out.find("\nhtmlfile=quorvmb/drovenix/user/demo/html/clerks.html\n"), std::string::npos) << para.out;
    const std::string clerks = slurp(h.path("drovenix/user/demo/html/clerks.html"));
    EXPECT_NE(clerks.find(">MILLER<"), std::string::npos);
    EXPECT_EQ(clerks.find(">KING<"), std::string::npos);

    // Catalog and value lists, the definition listing, refused deletions.
    struct Case {
        const char* command;
        std::string reply_contains;
    } cases[] = {
        {"user-table", "DEPT;EMP;SALES;SALGRADE;"},
        {"describe EMP", "EMPNO NUMBER;ENAME VARCHAR2;"},
        {"getdatalist=EMP.JOB", "CLERK;SALESMAN;MANAGER;ANALYST;PRESIDENT;\n"},
        {"getjoin=EMP;DEPT", "DEMO.EMP.DEPTNO = DEMO.DEPT.DEPTNO;\n"},
        {"all-rpt", "|sales.rpt;"},
        {"del=../../etc/x", "Error: invalid document path\n"},
        {"del=other/rpt/sales.rpt", "Error: invalid document path\n"},
        {"findrptfile=sales.rpt", "Yes\n"},
        {"getufile=demo/rpt/sales.rpt", "l=report-start\nl=vsn=VembSQL6.3\nl=startqry=select * from emp\nl=report-end\n"},
        {"getufile=../../server/quorpw", "Error: QUOR-0209: ../../server/quorpw Not Found (get_command)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Transcript r = h.interactive(start + c.command + "\n");
        std::string head = P1 + P2 + "Connected\n" + P1;
        ASSERT_EQ(r.out.substr(0, head.size()), head);
        std::string reply = r.out.substr(head.size());
        EXPECT_NE(reply.find(c.reply_contains), std::string::npos) << reply;
        EXPECT_EQ(reply.substr(reply.size() - P1.size()), P1);
    }
    EXPECT_TRUE(fs::exists(h.path("drovenix/user/demo/rpt/sales.rpt")));
}

TEST(CommandLanguage, UserFileRoundTrip) {
    DemoHome h;
    ASSERT_TRUE(h.ok());
    fs::create_directories(h.path("drovenix/user/demo/sql"));
    Transcript r = h.interactive("setuser=demo\nconnect=" + h.login() +
                          "\nputufile=demo/sql/a.txt\nl=first\nl=second\nfile-end=\ngetufile=demo/sql/a.txt\n");
    EXPECT_EQ(r.out, P1 + P2 + "Connected\n" + P1 + P2 + P2 + P2 + "File Saved.\n" + P1 + "l=first\nl=second\n" + P1);
    EXPECT_EQ(slurp(h.path("drovenix/user/demo/sql/a.txt")), "first\nsecond\n");
}
