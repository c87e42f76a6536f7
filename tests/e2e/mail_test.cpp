// Mail from batch runs on a small install home: data alerts and run notifications delivered
// by the installed mail sender to a local SMTP sink started by the test, or appended to an
// mbox file; both argument forms of the sender, the default sender word, refused recipient
// lists and an unknown mailer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "small_home.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the sink the
// test's own environment.
extern char** environ;

using namespace small_home;

namespace {

const std::string OK = "Schedule job ran successfully\n";

// A local SMTP server that keeps each message it receives as a file of a maildir.
class SmtpSink {
public:
    // Starts the server as a child process and waits until it takes connections, at most 600 tries
    // with 50 ms between them, about 30 seconds. A failed start does not throw, so callers test
    // ok() before use.
    explicit SmtpSink(const fs::path& folder) : folder_(folder) {
        port_ = free_port();
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        // With -n the server keeps the user it was started as, -l gives the address, and -c names
        // the handler class, which gets the folder as its argument and stores the mail there.
        std::vector<std::string> args = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", listen,
                                         "-c", "aiosmtpd.handlers.Mailbox", folder.string()};
        // The pointers lead into the strings of args, so args must stay unchanged until the spawn
        // is done. The list has to end in a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number and leaves the process id undefined on failure.
        // Setting -1 keeps the wait, ok() and the destructor from using it.
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        // Ready once it accepts a connection (it binds after its start-up).
        for (int i = 0; pid_ > 0 && i < 600 && !accepting(); ++i) usleep(50000);
    }
    ~SmtpSink() {
        // The guard matters: kill with -1 would signal every process the user may signal. waitpid
        // then collects the child, so no zombie stays behind and the port is released before the
        // next test.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Probes again instead of keeping a flag, so a sink that started and died later is reported
    // too.
    bool ok() const { return pid_ > 0 && accepting(); }
    // The host:port form that MAIL_SERVER takes in the configuration.
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    // The messages received, in no particular order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        std::error_code ec;
        // Delivered messages lie in the maildir's new folder. With an error code a missing folder
        // gives an empty list instead of an exception, which counts as no mail yet.
        for (const auto& e : fs::directory_iterator(folder_ / "new", ec)) out.push_back(read_file(e.path()));
        // The file names of a maildir say nothing useful here, so sorting by content gives a
        // repeatable order.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    // The port in the zeroed address is 0, which lets the system pick a free one. getsockname
    // reads the choice back, and the socket is closed so that the server can bind the port itself.
    static int free_port() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Goes in as the size of the buffer and comes back as the size of the address.
        socklen_t n = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        close(s);
        return ntohs(a.sin_port);
    }
    // Tries one connection to the port and closes it at once. No mail is sent, so a probe adds
    // nothing to messages().
    bool accepting() const {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        return ok;
    }
    fs::path folder_;
    int port_ = 0;
    // A value of -1 means that there is no child to wait for or to stop.
    pid_t pid_ = -1;
};

// One header field of a received message ("" when absent).
std::string header(const std::string& message, const std::string& name) {
    // The leading newline ties the name to the start of a line, so To does not match inside
    // Reply-To. The search text gets a newline in front as well, so that the first header line can
    // be found.
    const std::string key = "\n" + name + ": ";
    const std::size_t at = ("\n" + message).find(key);
    if (at == std::string::npos) return "";
    // The position found is one too high for the message itself, because of the added newline. For
    // a message starting with To: a, the key has 5 characters and is found at 0, so the value
    // starts at 4.
    const std::size_t from = at + key.size() - 1;
    return message.substr(from, message.find('\n', from) - from);
}
// The first blank line ends the header. A message without one has no body and gives an empty
// string.
std::string body(const std::string& message) {
    const std::size_t at = message.find("\n\n");
    return at == std::string::npos ? "" : message.substr(at + 2);
}

// The conditions stand in column order: null for Name, then the limit for SAL. The tests expect
// two mails from it, one to boss@localhost and one to pager@localhost.
constexpr const char* SAL_REPORT =
    "report-start\nstartqry=select ename, sal from emp order by ename\nstartcol=Name;SAL\n"
    "bgcond=null;> 3000 bg=red al=boss@localhost pl=pager@localhost\nreport-end\n";

TEST(Mail, AlertsReachTheSmtpSink) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    // Started before the configuration is written, because its port is only known then.
    SmtpSink sink(h.base() / "sink");
    ASSERT_TRUE(sink.ok()) << "the SMTP sink (python3-aiosmtpd) did not start";
    h.append_config("MAIL_SERVER=" + sink.server() + "\nEMAIL_ID=reports@localhost");
    h.write("drovenix/user/demo/rpt/sal.rpt", SAL_REPORT);
    const Result r = h.batch("sal.rpt", "sal");
    EXPECT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/sal.html\n" + OK) << r.err;
    const std::string page = h.read("drovenix/user/demo/html/sal.html");
    // The condition is strictly greater, so 5000 is coloured while 3000, exactly at the limit, is
    // not.
    EXPECT_NE(page.find("BGCOLOR=red> 5000"), std::string::npos) << page;
    EXPECT_EQ(page.find("BGCOLOR=red> 3000"), std::string::npos) << page;
    // The page's name is built from the condition: SAL > 3000 turns into SAL_gt_3000, since the
    // sign itself does not appear in the file name.
    const std::string alert = h.read("drovenix/user/demo/html/sal__alert_SAL_gt_3000.html");
    EXPECT_NE(alert.find("<TH ALIGN=LEFT>SAL_gt_3000</TH>"), std::string::npos) << alert;
    EXPECT_NE(alert.find("</TABLE>\n</CENTER>\n</HTML>\n"), std::string::npos) << alert;

    const std::vector<std::string> messages = sink.messages();
    ASSERT_EQ(messages.size(), 2u);
    std::vector<std::string> subjects;
    for (const std::string& m : messages) {
        subjects.push_back(header(m, "Subject"));
        EXPECT_EQ(header(m, "From"), "reports@localhost") << m;
        EXPECT_NE(body(m).find("The following specified condition has been met:\tSAL > 3000.\t\tYour report sal.html"),
                  std::string::npos)
            << m;
        // The order of the messages is not fixed, so the subject decides which recipient to
        // expect.
        const bool pager = header(m, "Subject") != "ALERT from Farlith/Tessary 2.1";
        EXPECT_EQ(header(m, "To"), pager ? "pager@localhost" : "boss@localhost") << m;
    }
    std::sort(subjects.begin(), subjects.end());
    // The loop alone would accept two mails of the same kind; the exact list demands one of each.
    EXPECT_EQ(subjects, (std::vector<std::string>{"ALERT from Farlith/Tessary 2.1",
                                                  "PAGER ALERT from Farlith/Tessary 2.1"}));
}

// Unlike the alert test, no EMAIL_ID is set, so the sender shown is the default word Tavrin. The
// recipients come from the command line and not from the report.
TEST(Mail, NotificationsToTheSmtpSink) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    SmtpSink sink(h.base() / "sink");
    ASSERT_TRUE(sink.ok()) << "the SMTP sink (python3-aiosmtpd) did not start";
    h.append_config("MAIL_SERVER=" + sink.server());
    h.write("drovenix/user/demo/rpt/emp.rpt", "report-start\nstartqry=select ename from emp\nreport-end\n");
    h.write("drovenix/user/demo/rpt/bad.rpt", "report-start\nstartqry=select nothing from emp\nreport-end\n");
    struct Case {
        const char* name;
        const char* definition;
        const char* recipients;
        std::vector<std::string> expected;  // To | Subject | From | body, sorted
    } cases[] = {
        {"success with a pager copy", "emp.rpt", "r1@localhost, r2@localhost,PL= p1@localhost ",
         {"p1@localhost|Message Paging from Tavrin Orpel Scheduler|Tavrin|2024/03/05 10:05\tSchedule job ran "
          "successfully.\tReport Generated: out.html\t\n",
          "r1@localhost, r2@localhost|Message from Tavrin Orpel Scheduler|Tavrin|2024/03/05 10:05\tSchedule job "
          "ran successfully.\tReport Generated: out.html\t\n"}},
        {"a refused recipient list sends nothing", "emp.rpt", "r1@localhost/x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink keeps its mail for the whole test, so each case is measured by how many
        // messages it adds.
        const std::size_t before = sink.messages().size();
        const Result r = h.run({h.home(), h.coded_login(), c.definition, "out", "1", c.recipients});
        EXPECT_NE(r.out.find(OK), std::string::npos) << r.out << r.err;
        std::vector<std::string> got;
        const std::vector<std::string> all = sink.messages();
        // Checked before the content: a refused list must add nothing, although the report itself
        // still runs successfully.
        ASSERT_EQ(all.size(), before + c.expected.size());
        for (const std::string& m : all) {
            got.push_back(header(m, "To") + "|" + header(m, "Subject") + "|" + header(m, "From") + "|" + body(m));
        }
        std::sort(got.begin(), got.end());
        // got holds all mail so far, not just this case's. The refused case is therefore judged by
        // the count alone, and a case that expects mail can only be compared while no earlier one
        // has sent any.
        if (!c.expected.empty()) {
            EXPECT_EQ(got, c.expected);
        }
    }
    // A failed run mails its reason on one line.
    const std::size_t before = sink.messages().size();
    const Result r = h.run({h.home(), h.coded_login(), "bad.rpt", "bad", "1", "ops@localhost"});
    EXPECT_NE(r.out.find("Schedule job ran unsuccessfully"), std::string::npos) << r.out;
    const std::vector<std::string> all = sink.messages();
    ASSERT_EQ(all.size(), before + 1);
    for (const std::string& m : all) {
        // Skips the two mails of the first case, which are still in the sink.
        if (header(m, "To") != "ops@localhost") continue;
        const std::string b = body(m);
        EXPECT_EQ(b.rfind("2024/03/05 10:05 Schedule job ran unsuccessfully, No Report or Chart generated.\tReason - "
                          "Error: ORA-00900: invalid SQL statement",
                          0),
                  0u)
            << b;
        // The first newline is also the last character, so the reason, though it comes from a
        // database error, stays on one line.
        EXPECT_EQ(b.find('\n'), b.size() - 1) << b;
    }
}

// No server runs here: the sender appends to a file, which is then read back. The cases differ
// only in the configuration lines added to the same base.
TEST(Mail, MboxFileAndArgumentForms) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    const fs::path box = h.base() / "mail.mbox";
    h.write("drovenix/user/demo/rpt/sal.rpt", SAL_REPORT);
    struct Case {
        const char* name;
        std::string config;
        std::string from;  // "" when nothing is mailed
        std::string out_contains;
    } cases[] = {
        {"quormail without EMAIL_ID", "MAIL_SERVER=file:" + box.string(), "Tavrin", OK},
        {"postie with EMAIL_ID", "MAIL_SERVER=file:" + box.string() + "\nMAILER=postie\nEMAIL_ID=me@localhost",
         "me@localhost", OK},
        {"an unknown mailer", "MAIL_SERVER=file:" + box.string() + "\nMAILER=sendit", "",
         "Error: QUOR-3920: We don't support other mail program except postie and quormail.\n"},
    };
    // Kept so that each case starts from the installed configuration. Without writing it back, the
    // MAILER and EMAIL_ID lines of one case would still be there in the next.
    const std::string config = h.read("drovenix/admin/vembsql.cfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sender appends, so mail left from the case before would be listed again. Removing a
        // file that does not exist is no error.
        fs::remove(box);
        h.write("drovenix/admin/vembsql.cfg", config);
        h.append_config(c.config);
        const Result r = h.batch("sal.rpt", "sal");
        EXPECT_NE(r.out.find(c.out_contains), std::string::npos) << r.out << r.err;
        // Python's mailbox module reads the file as any mail reader would.
        const std::string script =
            "import mailbox,sys\n"
            "for m in mailbox.mbox(sys.argv[1]):\n"
            "    print(m['To'], m['From'], m['Subject'], repr(m.get_payload(decode=True).decode('utf-8')), sep='|')\n";
        h.write("read.py", script);
        const std::string listing = (h.base() / "listing").string();
        // mailbox.mbox creates a missing file, so the script also ends with status 0 when nothing
        // was mailed and then prints nothing.
        ASSERT_EQ(shell("/usr/bin/python3 " + h.q(h.path("read.py").string()) + " " + h.q(box.string()) + " > " +
                        h.q(listing)),
                  0);
        const std::string got = read_file(listing);
        if (c.from.empty()) {
            EXPECT_EQ(got, "");
            continue;
        }
        // The two forms differ in how the parts of the text are joined: a blank with the default
        // sender, a newline and a blank with EMAIL_ID set. The backslash is doubled because repr
        // prints a newline as the two characters \n.
        const std::string joint = c.from == "Tavrin" ? " " : "\\n ";
        // Ends with the escaped newline of the message, the closing quote from repr and the real
        // newline from print.
        const std::string text = "2024/03/05 10:05" + joint +
                                 "Dernavolt Tessary 2.1 Alert for this report sal.\\t\\tThe following specified "
                                 "condition has been met:\\tSAL > 3000.\\t\\tYour report sal.html is ready.  Please "
                                 "check it in your inbox.\\t" + joint + "\\n'\n";
        // Both mails carry the same text and differ in recipient and subject. The file keeps the
        // order of sending, the alert first and the pager copy after it.
        EXPECT_EQ(got, "boss@localhost|" + c.from + "|ALERT from Farlith/Tessary 2.1|'" + text + "pager@localhost|" +
                           c.from + "|PAGER ALERT from Farlith/Tessary 2.1|'" + text);
    }
}

}  // namespace

namespace {

// EMP by DEPT as a master-detail report: one master block per department, and sums that
// equal the database's own.
TEST(MasterDetailRun, EmployeesByDepartment) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    // The third column is the salary. It is summed at level 1 for each department and at level 0
    // for the whole report.
    h.write("drovenix/user/demo/rpt/md.rpt",
            "report-start\nrepstyle=3\nstartqry=select deptno, ename, sal from emp order by deptno, ename\n"
            "startcol=Dept;Name;Salary\nstartbrk=1;1\nstartfun=r_sum;3;1;r_sum;3;0\nreport-end\n");
    const Result r = h.batch("md.rpt", "md");
    EXPECT_EQ(r.out, "Connected\n\nhtmlfile=quorvmb/drovenix/user/demo/html/md.html\n" + OK) << r.err;
    const std::string page = h.read("drovenix/user/demo/html/md.html");
    // The expected sums come from the database and not from figures in the test. The format gives
    // two decimals and no padding, so the text can be searched for in the page as it stands.
    const std::string query = h.home() + "/bin/quordb --home " + h.q(h.home()) +
                              " query default DEMO \"select deptno, to_char(sum(sal), 'FM99990.00') from emp group "
                              "by deptno order by deptno\" > " + h.q((h.base() / "sums").string());
    ASSERT_EQ(shell(query), 0);
    std::istringstream rows(read_file(h.base() / "sums"));
    std::string line;
    std::getline(rows, line);  // the heading
    int groups = 0;
    while (std::getline(rows, line)) {
        if (line.empty()) continue;
        // A row has the form department|sum, and the first bar divides it.
        const std::string dept = line.substr(0, line.find('|'));
        const std::string sum = line.substr(line.find('|') + 1);
        const std::string master = "<TH ALIGN=LEFT>Dept</TH><TD ALIGN=LEFT>" + dept + "</TD>";
        const std::string total =
            "Sum of Dept <FONT COLOR=\"blue\">" + dept + "</FONT></TH><TH ALIGN=\"RIGHT\">" + sum + "</TH>";
        // Both the heading of the master block and its sum line must name the department, so a sum
        // placed under the wrong one is noticed.
        EXPECT_NE(page.find(master), std::string::npos) << master << "\n" << page;
        EXPECT_NE(page.find(total), std::string::npos) << total << "\n" << page;
        ++groups;
    }
    // Makes sure that the loop really compared something: an empty query result would pass without
    // a single check.
    EXPECT_EQ(groups, 3) << read_file(h.base() / "sums");
    EXPECT_NE(page.find("Report Sum</TH><TH ALIGN=\"RIGHT\">29025.00</TH>"), std::string::npos) << page;
}

}  // namespace
