// The CGI programs started directly, as the web server starts them: environment variables
// and a body on standard input, the reply read back from standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../e2e/small_home.h"
#include "access.h"
#include "cgi.h"
#include "run.h"
#include "site.h"
#include "core/cookie.h"

namespace {

namespace fs = std::filesystem;
using small_home::SmallHome;

// What one run of a program left behind. cgi() stores the whole output in raw first and derives
// the headers, body and status from it, so a failed check can print raw to show what really came
// back.
struct Reply {
    int status = 0;                 // from the "Status:" header
    int exit_status = -1;           // the program's
    // Keyed by the exact spelling of the name. A header sent twice keeps its last value, so
    // headers.count() tells only whether it was sent, as 0 or 1.
    std::map<std::string, std::string> headers;
    std::string body;
    std::string raw;
    // Gives "" both for a header that was not sent and for one sent empty. A test that must prove
    // absence asks headers.count() instead.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

// Adds the web side to SmallHome: coded() makes the text a link carries, cgi() sends it to a
// program and returns the parsed reply. Both flags stay as a test sets them, so they hold for its
// later runs too.
class WebHome : public SmallHome {
public:
    // Runs <home>/cgi-bin/<script> with a CGI environment. The program must end as its reply
    // says (0 after a page, a file or a redirect, 1 after a refusal or an error) and write
    // nothing of its own on standard error: a sanitizer's report after the reply fails the test.
    // The program starts with SIGCHLD ignored, as a server may leave it.
    bool chld_ignored = false;
    // Off for a program whose own reader speaks to standard error (a broken configuration).
    bool stderr_checked = true;
    // Builds one shell command, runs it to its end and parses what it left. The files body, reply
    // and cgi-err below base() are written anew by each run, so runs of one home must not overlap,
    // and cgi-err read after a call belongs to the latest one.
    Reply cgi(const std::string& script, const std::string& method, const std::string& query,
              const std::string& body = "", const std::map<std::string, std::string>& extra = {}) const {
        // The stream is a temporary that closes at the end of this statement, so the body is
        // completely on disk before the shell opens it as standard input. Binary mode keeps its
        // bytes equal to the CONTENT_LENGTH sent below.
        std::ofstream(base() / "body", std::ios::binary | std::ios::trunc) << body;
        // With env -i the program sees only the variables listed here, so nothing set in the
        // tester's own shell can change a result. The values pass through q() because queries hold
        // characters such as & and ; that the shell would act on.
        std::string cmd = std::string("env -i ") + (chld_ignored ? "--ignore-signal=CHLD " : "") +
                          "PATH=/usr/bin:/bin REQUEST_METHOD=" + q(method) + " QUERY_STRING=" + q(query) +
                          " GATEWAY_INTERFACE=CGI/1.1";
        // The length is counted in bytes after encoding, as the program receives them. Another
        // method gets neither variable, though its standard input is still the body file.
        if (method == "POST")
            cmd += " CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=" + std::to_string(body.size());
        // Only the value is quoted, so a key must be a plain variable name. These come after the
        // standard ones, and env lets the later of two settings of one name win, so a test can
        // replace a standard variable.
        for (const auto& [k, v] : extra) cmd += " " + k + "=" + q(v);
        // env -i would drop the sanitizers' settings too, so they are handed on when the test
        // itself was started with them.
        for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* options = std::getenv(sanitizer)) cmd += std::string(" ") + sanitizer + "=" + q(options);
        // Standard output and standard error go to separate files: the reply is parsed byte by
        // byte, and a diagnostic mixed into it would spoil the headers or the body.
        cmd += " " + q(path("cgi-bin/" + script).string()) + " <" + q((base() / "body").string()) + " >" +
               q((base() / "reply").string()) + " 2>" + q((base() / "cgi-err").string());
        Reply r;
        r.exit_status = small_home::shell(cmd);
        r.raw = small_home::read_file(base() / "reply");
        // The first empty line parts the headers from the body. For "Status: 200 OK",
        // "Content-Type: text/html" and the body "hi", end is 39 and the body starts at 43.
        // Without an empty line the whole output counts as headers and the body stays empty.
        const std::size_t end = r.raw.find("\r\n\r\n");
        const std::string head = r.raw.substr(0, end);
        r.body = end == std::string::npos ? "" : r.raw.substr(end + 4);
        std::size_t at = 0;
        while (at < head.size()) {
            std::size_t eol = head.find("\r\n", at);
            // The last header has no line end of its own, because head stops just before the empty
            // line. Taking the size as its end also lets the step of 2 below carry at past the
            // end, which finishes the loop.
            if (eol == std::string::npos) eol = head.size();
            const std::string line = head.substr(at, eol - at);
            // Splits at the first ": " only, so a value that holds another one stays whole. A line
            // without it is left out of headers and can be seen only in raw.
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos) r.headers[line.substr(0, colon)] = line.substr(colon + 2);
            at = eol + 2;
        }
        // atoi stops at the first character that is no digit, so "403 Forbidden" gives 403. A
        // reply without a Status header gives 0, which the next check treats as a failure.
        r.status = std::atoi(r.header("Status").c_str());
        const std::string err = small_home::read_file(base() / "cgi-err");
        // Ties the exit status to the reply for each run: 200 and 303 must come with 0, while 403,
        // 500 and a missing status (0) must come with 1. It is an EXPECT, so the caller still gets
        // the reply to examine.
        EXPECT_EQ(r.exit_status, r.status > 0 && r.status < 400 ? 0 : 1) << script << "?" << query << "\n" << err;
        // The only lines allowed there are the diagnostics of an engine run the program started.
        for (std::size_t at = 0; stderr_checked && at < err.size(); at = err.find('\n', at) + 1) {
            // The prefix is nine characters long with its space and must stand at the very start
            // of the line.
            EXPECT_EQ(err.compare(at, 9, "quorsql: "), 0) << script << "?" << query << "\n" << err;
            // Needed for a last line without a line end: find() would return npos, the loop's + 1
            // would wrap it to 0, and the check would start over from the first line without end.
            if (err.find('\n', at) == std::string::npos) break;
        }
        return r;
    }
    // Codes a text with the key that cookie_init supplies for this home, so that the programs of
    // the same home can decode it. A text coded by another WebHome is not meant to be mixed in.
    std::string coded(const std::string& plain) const {
        int key = 0;
        cookie_init(&key, home());
        std::string out;
        cookie_create(key, plain, out);
        return out;
    }
};

TEST(WebFiles, ServesOnlyOutputFoldersOfTheTree) {
    WebHome h;
    ASSERT_TRUE(h.ok());
    const std::string home = h.home();
    // The contents are compared byte for byte below, line end included. The drill-across file and
    // the script really exist, so their refusal cannot be put down to a missing file.
    h.write("drovenix/user/demo/html/page.html", "<HTML>page</HTML>\n");
    h.write("drovenix/user/demo/html/page.csv", "A,B\n1,2\n");
    h.write("drovenix/user/demo/html/book.xls", "sheet\n");
    h.write("drovenix/user/demo/html/sales.pdf", "%PDF-1.4\n");
    h.write("drovenix/user/demo/html/drill.mat", "EN_UID=ABCDEF\n");
    h.write("drovenix/user/demo/chart/c.sh", "#!/bin/sh\n");
    h.write("drovenix/tmp/t.html", "<HTML>tmp</HTML>\n");
    // Both links lie in an output folder, and key.html even has a page's name. They can be refused
    // only by looking at where they lead, not at how the path is spelled.
    fs::create_symlink(h.path("server/quorkey"), h.path("drovenix/user/demo/html/key.html"));
    fs::create_symlink("/etc", h.path("drovenix/user/demo/html/etc"));
    const std::string html = home + "/drovenix/user/demo/html/";

    struct Case {
        const char* what;
        std::string script;
        std::string plain;  // the text the link codes; "" means the raw argument below
        // When plain is given too, this is added after the coded text, as with the ".csv" and
        // ".xls" endings.
        std::string raw;
        int status;
        std::string type;
        std::string body;
    };
    // In the ".." row the four steps up from html pass demo, user and drovenix and reach the home,
    // so the path names the real key file; the encoded row spells the same steps with %2e. A
    // missing file is answered with 403 like a forbidden one, so the reply does not tell which
    // files exist.
    const std::vector<Case> cases = {
        {"an HTML page", "quorhtml61", html + "page.html", "", 200, "text/html", "<HTML>page</HTML>\n"},
        {"a CSV file with its suffix", "quorcsv61", html + "page.csv", ".csv", 200, "text/csv; charset=UTF-8", "A,B\n1,2\n"},
        {"a temporary page", "quorhtml61", home + "/drovenix/tmp/t.html", "", 200, "text/html", "<HTML>tmp</HTML>\n"},
        {"a PDF named with its type", "quorcont61", "application/pdf;" + html + "sales.pdf", "", 200, "application/pdf", "%PDF-1.4\n"},
        {"a spreadsheet by user and name", "quorxls61", home + ";demo;book.xls", ".xls", 200, "application/vnd.ms-excel", "sheet\n"},
        {"a header in the type is not sent", "quorcont61", "text/html\r\nSet-Cookie: a=b;" + html + "sales.pdf", "", 200,
         "application/pdf", "%PDF-1.4\n"},
        {"..", "quorhtml61", html + "../../../../server/quorkey", "", 403, "", ""},
        {"encoded ..", "quorhtml61", html + "%2e%2e/%2e%2e/%2e%2e/%2e%2e/server/quorkey", "", 403, "", ""},
        {"absolute outside", "quorhtml61", "/etc/passwd", "", 403, "", ""},
        {"relative", "quorhtml61", "drovenix/user/demo/html/page.html", "", 403, "", ""},
        {"symlink to the key", "quorhtml61", html + "key.html", "", 403, "", ""},
        {"symlink out of the tree", "quorhtml61", html + "etc/passwd", "", 403, "", ""},
        {"the key", "quorhtml61", home + "/server/quorkey", "", 403, "", ""},
        {"the stored demo login", "quorhtml61", home + "/server/demo-login", "", 403, "", ""},
        {"the configuration", "quorhtml61", home + "/drovenix/admin/vembsql.cfg", "", 403, "", ""},
        {"a drill-across file", "quorhtml61", html + "drill.mat", "", 403, "", ""},
        {"a generated script", "quorhtml61", home + "/drovenix/user/demo/chart/c.sh", "", 403, "", ""},
        {"a folder", "quorhtml61", html, "", 403, "", ""},
        {"a missing file", "quorhtml61", html + "none.html", "", 403, "", ""},
        {"spreadsheet user ..", "quorxls61", home + ";..;demo/html/book.xls", "", 403, "", ""},
        {"not a codec text", "quorhtml61", "", "../../server/quorkey", 403, "", ""},
        {"percent-encoded path", "quorhtml61", "", "%2e%2e%2fserver%2fquorkey", 403, "", ""},
    };
    for (const Case& c : cases) {
        // For the CSV row this gives the coded path followed by ".csv". The last two rows have no
        // plain text, so their raw argument is sent as it stands, without any coding.
        const std::string query = c.plain.empty() ? c.raw : h.coded(c.plain) + c.raw;
        const Reply r = h.cgi(c.script, "GET", query);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.raw;
        if (c.status == 200) {
            EXPECT_EQ(r.header("Content-Type"), c.type) << c.what;
            EXPECT_EQ(r.body, c.body) << c.what;
        } else {
            // The body must be exactly this text, so a refusal can carry neither part of the file
            // nor the path that was asked for.
            EXPECT_EQ(r.body, "Forbidden\n") << c.what;
        }
        // Matters most for the row that puts a line break and a header into the content type: had
        // it been sent on unchanged, cgi() would have found Set-Cookie as a header of its own.
        EXPECT_EQ(r.headers.count("Set-Cookie"), 0u) << c.what;
    }
}

// The page of a report with a spreadsheet copy and a PDF (out_type 7) links its spreadsheet
// as a coded link to "quorxls61?<coded page>&text=1": the page comes back as a spreadsheet.
TEST(WebFiles, SpreadsheetLinkOfAPageAnswersWithTheSpreadsheet) {
    WebHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/emp7.rpt",
            "report-start\nreptitle=Employees\nstartqry=select ename, sal from emp order by ename\n"
            "startcol=Name;Salary\nout_type=7\nreport-end\n");
    const small_home::Result run = h.batch("demo/rpt/emp7.rpt", "emp7");
    const std::string page = h.read("drovenix/user/demo/html/emp7.html");
    const std::size_t cell = page.find(">Excel 97 Output<");
    // The searches below count back from this position, so the test stops here if the page has no
    // such cell.
    ASSERT_NE(cell, std::string::npos) << run.out << page;
    // Searches backwards from the link's caption to the nearest HREF before it, so that other
    // links on the page do not matter. The 6 skips HREF=" itself, and the link runs to the next
    // quote.
    const std::size_t href = page.rfind("HREF=\"", cell) + 6;
    const std::string coded_link = page.substr(href, page.find('"', href) - href);

    // As the page script sends it: the coded link to the page script, which leads on to the
    // spreadsheet script with the "&text=1" ending.
    Reply r = h.cgi("quorhtml61", "GET", coded_link);
    ASSERT_EQ(r.status, 303) << r.raw;
    const std::string location = r.header("Location");
    ASSERT_EQ(location.rfind("/cgi-bin/quorxls61?", 0), 0u) << location;
    ASSERT_NE(location.find("&text=1"), std::string::npos) << location;
    // Follows the redirect by hand, as a browser would: what stands after the "?" becomes the
    // query string of the next program, with "&text=1" still attached.
    r = h.cgi("quorxls61", "GET", location.substr(location.find('?') + 1));
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.header("Content-Type"), "application/vnd.ms-excel");
    EXPECT_NE(r.body.find(">SMITH<"), std::string::npos) << r.body;

    // Any "&name=value" ending is taken; what comes before it must still be a served file.
    const std::string page_code = location.substr(location.find('?') + 1, location.find('&') - location.find('?') - 1);
    // Correctly coded and an existing file, but in the rpt folder: its refusal shows that a valid
    // code alone does not open a file.
    const std::string rpt_code = h.coded(h.home() + "/drovenix/user/demo/rpt/emp7.rpt");
    struct Case {
        std::string script, query;
        int status;
    };
    // The first two rows show that the ending may hold several pairs or another name. The last two
    // have nothing usable before the "&": one has no code at all, the other only the first 16
    // characters of one.
    const std::vector<Case> cases = {
        {"quorxls61", page_code + "&text=1&x=2", 200},
        {"quorhtml61", page_code + "&lang=en", 200},
        {"quorxls61", rpt_code + "&text=1", 403},
        {"quorxls61", "&text=1", 403},
        {"quorxls61", page_code.substr(0, 16) + "&text=1", 403},
    };
    for (const Case& c : cases) EXPECT_EQ(h.cgi(c.script, "GET", c.query).status, c.status) << c.script << "?" << c.query;
}

// The decision alone, for a home below a dot-folder and a document root configured apart:
// roots compare by whole components, and only what lies below a root must not begin with ".".
TEST(WebAccess, DecidesByWholeComponentsBelowTheRoots) {
    // The fields are filled in by hand instead of by load_site, so the roots can be chosen freely
    // and no home has to be set up on disk.
    web::Site site;
    site.home = site.home_named = "/srv/.quor/home";
    site.dochome = "/data/docs";        // resolved
    site.dochome_named = "/srv/docs";   // as configured (a link to /data/docs)
    site.alias = "quorvmb";
    struct Case {
        std::string path;
        web::Use use;
        bool allowed;
    };
    // "/data/docs2" continues the root's text and "/data/doc" is a part of it, so a plain
    // comparison of prefixes would confuse them with "/data/docs"; "users" and "htmlx" try the
    // same further down. The dot in "/srv/.quor" belongs to a root and is accepted, the one in
    // ".replaced-1" lies below a root and is not. The path chart/c.mat stands twice, allowed for a
    // callback and refused for serving, because the use takes part in the decision.
    const std::vector<Case> cases = {
        {"/data/docs/drovenix/user/demo/html/a.html", web::Use::serve, true},
        {"/srv/docs/drovenix/user/demo/html/a.html", web::Use::serve, true},
        {"/data/docs//drovenix/user/demo/crosstab/x/x__A.HTM", web::Use::serve, true},
        {"/srv/.quor/home/images/tb_first.gif", web::Use::serve, true},
        {"/srv/.quor/home/packages/viewer/chart.js", web::Use::serve, true},
        {"/data/docs/drovenix/users/demo/html/a.html", web::Use::serve, false},
        {"/data/docs2/drovenix/user/demo/html/a.html", web::Use::serve, false},
        {"/data/doc/drovenix/user/demo/html/a.html", web::Use::serve, false},
        {"/data/docs/drovenix/user/demo/htmlx/a.html", web::Use::serve, false},
        {"/data/docs/drovenix/user/demo/html/.replaced-1/a.html", web::Use::serve, false},
        {"/data/docs/drovenix/user/demo/html/../rpt/a.html", web::Use::serve, false},
        {"/data/docs/drovenix/user/demo/html/a.html/../../rpt/s.rpt", web::Use::serve, false},
        {"/data/docs/drovenix/user/demo/html", web::Use::serve, false},
        {"/data/docs/drovenix/user/html/a.html", web::Use::serve, false},
        {"/srv/.quor/home/drovenix/user/demo/html/a.html", web::Use::serve, false},
        {"/data/docs/drovenix/user/demo/form/f.html", web::Use::serve, false},
        {"/data/docs/drovenix/user/demo/form/f.html", web::Use::template_, true},
        {"/data/docs/drovenix/user/demo/html/f.html", web::Use::template_, false},
        {"/data/docs/drovenix/user/demo/chart/c.mat", web::Use::callback, true},
        {"/data/docs/drovenix/user/demo/rpt/c.mat", web::Use::callback, false},
        {"/data/docs/drovenix/user/demo/chart/c.mat", web::Use::serve, false},
        {"drovenix/user/demo/html/a.html", web::Use::serve, false},
    };
    for (const Case& c : cases) EXPECT_EQ(web::allowed_path(site, c.path, c.use), c.allowed) << c.path;
}

// The parameterised definition the form posts run: the rows of one department, four a page.
const char* EMP_PAR =
    "pquery-start\n"
    "reptitle=Employees of &DEPTNO\n"
    "startqry=select deptno, ename, job, sal from emp where deptno = &DEPTNO order by deptno, ename\n"
    "startcol=Dept;Name;Job;Salary\n"
    "startbrk=1;1\n"
    "rowpages=4\n"
    "out_type=1\n"
    "param=&DEPTNO;Department;NUMBER;DEMO.DEPT.DEPTNO\n"
    "paramval=&DEPTNO=10\n"
    "para-end\n";

// Encodes the fields as a browser posts a form. They come as a list of pairs, not a map, so their
// order is kept and a name may occur more than once, which the procedure test relies on. The field
// &DEPTNO with the value 10;&X=1 becomes %26DEPTNO=10%3B%26X%3D1.
std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields) {
    auto enc = [](const std::string& s) {
        std::string out;
        const char* hex = "0123456789ABCDEF";
        // The type must be unsigned: a byte above 127 in a signed char would be negative, and the
        // shift below would then index outside hex.
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')
                out += static_cast<char>(c);
            else if (c == ' ') out += '+';
            else {
                out += '%';
                // The upper four bits give the first digit and the lower four the second: "&" is
                // 0x26, so 2 and 6 give %26.
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string body;
    // The body is empty only before the first field, so the "&" stands between fields and never at
    // the start.
    for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + enc(k) + "=" + enc(v);
    return body;
}

TEST(WebForms, PostRunsTheReportAndRefusesWhatItMustNot) {
    WebHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/emp.par", EMP_PAR);
    h.write("drovenix/user/demo/rpt/locked.rpt", "report-start\nreport-end\n");
    // The definition stores a value for both parameters. The case that posts only &DEPTNO shows
    // that a parameter missing from the post is reported and its stored 'CLERK' is not quietly
    // used.
    h.write("drovenix/user/demo/rpt/two.par",
            "pquery-start\nstartqry=select ename from emp where deptno = &DEPTNO and job = &JOB\n"
            "param=&DEPTNO;Department;NUMBER\nparam=&JOB;Job;CHAR;x;true;true\nparamval=&DEPTNO=10;&JOB='CLERK'\n"
            "para-end\n");
    // Unreadable: no rights, or for root, whom rights do not stop, a link that leads to itself.
    const fs::path locked = h.path("drovenix/user/demo/rpt/locked.rpt");
    if (::geteuid() == 0) {
        fs::remove(locked);
        // The target is the link's own name, relative to its folder, so each attempt to open it
        // leads back to the link and fails for root as well.
        fs::create_symlink(locked.filename(), locked);
    } else {
        fs::permissions(locked, fs::perms::none);
    }
    const std::string coded = h.coded_login();

    // ihome and loc name another home and user: the run still uses this home and the login's user.
    Reply r = h.cgi("quorerep", "POST", "",
                    form_body({{"userid", coded}, {"passwd", "1"}, {"procdef", "emp.par"}, {"ihome", "/etc"},
                               {"loc", "scott"}, {"&DEPTNO", "20"}}));
    ASSERT_EQ(r.status, 303) << r.raw << small_home::read_file(h.base() / "cgi-err");
    const std::string location = r.header("Location");
    // rfind with position 0 matches only at the start of the text, so this reads as "begins with".
    ASSERT_EQ(location.rfind("/quorvmb/drovenix/tmp/emp_w", 0), 0u) << location;
    // The alias /quorvmb/ stands for the home's folder in a web address, so cutting it off leaves
    // the page's path below the home. The definition itself stores department 10, so finding JONES
    // and not CLARK proves that the posted 20 was used.
    const std::string page = small_home::read_file(h.path(location.substr(std::string("/quorvmb/").size())));
    EXPECT_NE(page.find(">JONES<"), std::string::npos) << page;   // department 20
    EXPECT_EQ(page.find(">CLARK<"), std::string::npos) << page;   // department 10

    // Plain user name and password work as well.
    r = h.cgi("quorerep", "POST", "",
              form_body({{"userid", "DEMO"}, {"passwd", SmallHome::PASSWORD}, {"procdef", "emp.par"}, {"&DEPTNO", "10"}}));
    EXPECT_EQ(r.status, 303) << r.raw;

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> fields;
        int status;
        std::string in_body;
    };
    // The rows with 400 are refused for what the request says: no login, a definition that is not
    // the user's, a malformed value. The rows with 500 passed those checks and failed later, at
    // the login, at the definition file or over a parameter without a value. The expected texts
    // are written as they stand in HTML, hence &amp; and &lt;.
    const std::vector<Case> cases = {
        {"no login", {{"procdef", "emp.par"}, {"&DEPTNO", "10"}}, 400, "no login"},
        {"a definition outside the user's folder", {{"userid", coded}, {"passwd", "1"}, {"procdef", "../../server/quorpw"}}, 400,
         "no definition"},
        {"another user's folder", {{"userid", coded}, {"passwd", "1"}, {"procdef", "scott/rpt/emp.par"}}, 400, "no definition"},
        {"a value that adds a parameter", {{"userid", coded}, {"passwd", "1"}, {"procdef", "emp.par"}, {"&DEPTNO", "10;&X=1"}},
         400, "&amp;DEPTNO is not valid"},
        {"a value with a line break", {{"userid", coded}, {"passwd", "1"}, {"procdef", "emp.par"}, {"&DEPTNO", "10\nX"}}, 400,
         "control characters"},
        {"a wrong password", {{"userid", "DEMO"}, {"passwd", "wrong"}, {"procdef", "emp.par"}}, 500, "ORA-01017"},
        {"a missing definition, its name escaped",
         {{"userid", coded}, {"passwd", "1"}, {"procdef", "<b>x.par"}, {"&DEPTNO", "10"}}, 500, "&lt;b&gt;x.par"},
        // A definition that cannot be opened is a failed run; its reason names the file.
        {"a missing definition file", {{"userid", coded}, {"passwd", "1"}, {"procdef", "nosuch.rpt"}}, 500,
         "QUOR-0184: " + h.home() + "/drovenix/user/demo/rpt/nosuch.rpt Not Found"},
        {"a field the post left out is named",
         {{"userid", coded}, {"passwd", "1"}, {"procdef", "two.par"}, {"&DEPTNO", "10"}}, 500,
         "parameter &amp;JOB has no value"},
        {"a definition file that cannot be read", {{"userid", coded}, {"passwd", "1"}, {"procdef", "locked.rpt"}}, 500,
         "QUOR-0184: " + h.home() + "/drovenix/user/demo/rpt/locked.rpt Not Found"},
    };
    for (const Case& c : cases) {
        r = h.cgi("quorerep", "POST", "", form_body(c.fields));
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.raw;
        EXPECT_EQ(r.header("Content-Type"), "text/html; charset=UTF-8") << c.what;
        EXPECT_NE(r.body.find(c.in_body), std::string::npos) << c.what << "\n" << r.body;
        // Guards the row whose definition name holds a tag: the name is shown in the message, but
        // must not reach the browser as markup.
        EXPECT_EQ(r.body.find("<b>"), std::string::npos) << c.what;
        EXPECT_EQ(r.headers.count("Location"), 0u) << c.what;
    }

    // A run that fails in the database answers with the database's message and a link to the
    // run's error page, not with the engine's protocol lines.
    std::string bad = EMP_PAR;
    // "from emp" is eight characters long and is first found in the query, so only the table name
    // changes. The definition still parses, and the error comes from the database, which knows no
    // such table.
    bad.replace(bad.find("from emp"), 8, "from nosuch");
    h.write("drovenix/user/demo/rpt/bad.par", bad);
    r = h.cgi("quorerep", "POST", "", form_body({{"userid", coded}, {"passwd", "1"}, {"procdef", "bad.par"}, {"&DEPTNO", "10"}}));
    EXPECT_EQ(r.status, 500) << r.raw;
    EXPECT_NE(r.body.find("ORA-00942"), std::string::npos) << r.body;
    for (const char* protocol : {"Connected", "htmlfile=", "(parse_par)"})
        EXPECT_EQ(r.body.find(protocol), std::string::npos) << protocol << "\n" << r.body;
    const std::size_t link = r.body.find("<A HREF=\"/quorvmb/drovenix/tmp/");
    // The link's position is used in the lines below, so without it the test ends here.
    ASSERT_NE(link, std::string::npos) << r.body;
    // The 9 skips the opening <A HREF=" so that the search finds the quote that closes the
    // address, not the one that opens it.
    const std::size_t end = r.body.find('"', link + 9);
    const std::string error_page = r.body.substr(link + 9, end - link - 9);
    // Opens the linked page on disk, so the link must lead to a page that was written and that
    // names the same database error.
    EXPECT_NE(small_home::read_file(h.path(error_page.substr(std::string("/quorvmb/").size()))).find("ORA-00942"),
              std::string::npos)
        << error_page;
}

// Started with SIGCHLD ignored, as a server may leave it, the program still learns how the
// programs the engine starts ended: a PDF run waits for its generator. A run that fails after
// naming its page is still a failure.
TEST(WebForms, TheEnginesProgramsAreWaitedForEvenWithChildSignalsIgnored) {
    WebHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/rpt/emp4.rpt",
            "report-start\nreptitle=Employees\nstartqry=select ename, sal from emp order by ename\n"
            "startcol=Name;Salary\nout_type=4\nreport-end\n");
    std::string bad = EMP_PAR;
    bad.replace(bad.find("from emp"), 8, "from nosuch");
    h.write("drovenix/user/demo/rpt/bad.par", bad);
    const std::string coded = h.coded_login();
    // Holds h by reference, so each call uses the chld_ignored that the loop has just set.
    const auto post = [&](const char* definition) {
        return h.cgi("quorerep", "POST", "", form_body({{"userid", coded}, {"passwd", "1"}, {"procdef", definition}}));
    };
    // A program started with SIGCHLD ignored inherits that setting. The system then discards the
    // exit status of ended children, and waiting for one reports that there is none. The run with
    // the default setting comes first, to show that the report itself works.
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGCHLD ignored" : "SIGCHLD default");
        h.chld_ignored = ignored;
        Reply r = post("emp4.rpt");
        ASSERT_EQ(r.status, 303) << r.raw;
        const std::string location = r.header("Location");
        ASSERT_EQ(location.rfind("/quorvmb/drovenix/tmp/emp4_w", 0), 0u) << location;
        ASSERT_TRUE(location.ends_with(".pdf")) << location;
        // Looks into the file and not only at its name: a PDF begins with %PDF-, which an empty or
        // unfinished file would lack.
        EXPECT_EQ(h.read(location.substr(std::string("/quorvmb/").size())).rfind("%PDF-", 0), 0u) << location;
        r = post("bad.par");
        EXPECT_EQ(r.status, 500) << r.raw;
        EXPECT_NE(r.body.find("<A HREF=\"/quorvmb/drovenix/tmp/"), std::string::npos) << r.body;
    }
}

// A failure that ends the process inside the engine or its configuration reader, before the
// program's own code runs again, still answers the request: with the reason when the engine
// gave one, never with nothing.
TEST(WebForms, AProcessEndedEarlyStillAnswers) {
    WebHome h;
    ASSERT_TRUE(h.ok());
    web::Site site;
    std::string why;
    ::unsetenv("QUORHOME");
    // QUORHOME is removed first, so that a value from the tester's environment plays no part. The
    // site is loaded from the path of a program in the small home, and the result 0 means it was
    // found.
    ASSERT_EQ(web::load_site(site, h.path("cgi-bin/quorerep").c_str(), why), 0) << why;

    // The engine's start fails for a home without its installation key, and ends the process.
    const fs::path keyless = h.base() / "keyless";
    // The server folder exists but holds no quorkey, so it is the key file that is missing and not
    // the folder.
    fs::create_directories(keyless / "server");
    const fs::path reply = h.base() / "early-reply";
    // The engine ends its process, so this runs in a child that gtest starts. The child's
    // variables are lost to the test, so its reply comes back through a file put in place of
    // standard output. std::exit(0) is reached only if the call returns, and then the expected
    // exit status 1 fails the test. The empty pattern accepts any text on standard error.
    EXPECT_EXIT(
        {
            const int fd = ::open(reply.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDOUT_FILENO);
            web::run_engine_and_reply(site, {keyless.string(), h.coded_login(), "demo/rpt/emp.par", "early", "3"});
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string text = small_home::read_file(reply);
    EXPECT_EQ(text.rfind("Status: 500 Internal Server Error\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("Error: the installation key file " + keyless.string() + "/server/quorkey"), std::string::npos)
        << text;

    // The configuration is read before anything else: without CGIPATH its reader ends the process.
    std::string config;
    std::istringstream lines(h.read("drovenix/admin/vembsql.cfg"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("CGIPATH=", 0) != 0) config += line + "\n";
    // From here on this home is not usable for other runs, so this part has to stay last in the
    // test.
    h.write("drovenix/admin/vembsql.cfg", config);
    h.stderr_checked = false;
    for (const char* script : {"quorhtml61", "quorerep", "ascgi.bat"}) {
        const Reply r = h.cgi(script, "GET", "");
        EXPECT_EQ(r.status, 500) << script << "\n" << r.raw;
        EXPECT_NE(r.body.find("The web tier is not configured."), std::string::npos) << script << "\n" << r.raw;
    }
}

// A coded link (ENCODE_URL) sent back to a file script leads to the link it stands for, and
// only to one of the file scripts of this server.
TEST(WebFiles, CodedLinksLeadOnlyToOurFileScripts) {
    WebHome h;
    ASSERT_TRUE(h.ok());
    h.write("drovenix/user/demo/html/page.html", "<HTML>page</HTML>\n");
    // A page that would be served if asked for directly, so the refusals below can come only from
    // the link around it.
    const std::string inner = h.coded(h.home() + "/drovenix/user/demo/html/page.html");
    struct Case {
        const char* what;
        std::string argument;
        int status;
        std::string location;
    };
    // Only the outer coding is undone: the address sent back still carries the page as the coded
    // inner text. In the second row the argument stands outside the outer code, after the $, and
    // is joined to the link once that is decoded. The last row hides a line break and a header
    // inside a link that is otherwise accepted.
    const std::vector<Case> cases = {
        {"a page link", h.coded("/cgi-bin/quorhtml61?" + inner), 303, "/cgi-bin/quorhtml61?" + inner},
        {"a content link with its argument after $", h.coded("/cgi-bin/quorcont61?") + "$" + inner, 303,
         "/cgi-bin/quorcont61?" + inner},
        {"another server", h.coded("http://example.com/cgi-bin/quorhtml61?" + inner), 403, ""},
        {"another program", h.coded("/cgi-bin/other?" + inner), 403, ""},
        {"a header in the link", h.coded("/cgi-bin/quorhtml61?" + inner + "\r\nSet-Cookie: a=b"), 403, ""},
    };
    for (const Case& c : cases) {
        const Reply r = h.cgi("quorhtml61", "GET", c.argument);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.raw;
        // For a refused link this expects "", which header() also returns when no Location was
        // sent.
        EXPECT_EQ(r.header("Location"), c.location) << c.what;
        EXPECT_EQ(r.headers.count("Set-Cookie"), 0u) << c.what;
    }
}

// Procedure forms, application-server templates and the drill chart's detail call-back.
TEST(WebScripts, ProcedureTemplateAndDetailCallbacks) {
    WebHome h;
    ASSERT_TRUE(h.ok());
    const std::string coded = h.coded_login();
    const std::string quordb = SmallHome::q(h.path("bin/quordb").string()) + " --home " + SmallHome::q(h.home());
    // Asks the database directly, beside the web programs, so a test can compare what is really
    // stored with what a reply claims. Errors go into the same text and so make a comparison fail
    // visibly.
    auto query = [&](const std::string& sql) {
        small_home::shell(quordb + " query default DEMO " + SmallHome::q(sql) + " >" + SmallHome::q((h.base() / "q").string()) + " 2>&1");
        return small_home::read_file(h.base() / "q");
    };

    // quorproc: the values reach the procedure as binds, several of one name as a table.
    h.write("drovenix/user/demo/rpt/DEMO.REPORT_PKG.FILL_SEL_DEPT.sp",
            "p-start\ninvar=P_DEPTS\nstartcol=Departments\npoplist=select deptno from dept\np-end\n");
    h.write("drovenix/user/demo/rpt/DEMO.RAISE_SAL.sp", "p-start\ninvar=P_DEPTNO;P_PCT\nstartcol=Dept;Percent\np-end\n");
    Reply r = h.cgi("quorproc", "POST", "",
                    form_body({{"userid", coded}, {"passwd", "1"}, {"procdef", "DEMO.REPORT_PKG.FILL_SEL_DEPT.sp"},
                               {"P_DEPTS", "10"}, {"P_DEPTS", "30"}}));
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_NE(r.body.find("completed successfully"), std::string::npos) << r.body;
    // The first line is the column's heading. Both departments must be there: a program that kept
    // just one of the two P_DEPTS fields would still have reported success.
    EXPECT_EQ(query("SELECT DEPTNO FROM SEL_DEPT ORDER BY 1"), "DEPTNO\n10\n30\n");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> fields;
        int status;
        std::string in_body;
    };
    // The raise of 99 percent is turned down by the procedure itself, so its message comes back
    // with 500. The department that carries a DELETE statement counts as a success, because the
    // text is only a value. The last two rows are refused with 400, one for its name and one
    // because no such file exists.
    const std::vector<Case> cases = {
        {"a refused raise comes back escaped",
         {{"userid", coded}, {"passwd", "1"}, {"procdef", "DEMO.RAISE_SAL.sp"}, {"P_DEPTNO", "10"}, {"P_PCT", "99"}}, 500,
         "raise must be between 0 and 50 percent"},
        {"a value is data, not SQL",
         {{"userid", coded}, {"passwd", "1"}, {"procdef", "DEMO.RAISE_SAL.sp"}, {"P_DEPTNO", "10); DELETE FROM EMP; --"},
          {"P_PCT", "1"}},
         200, "completed successfully"},
        {"a name that is not a procedure", {{"userid", coded}, {"passwd", "1"}, {"procdef", "DEMO.X;DROP.sp"}}, 400,
         "no procedure definition"},
        {"a definition of no file", {{"userid", coded}, {"passwd", "1"}, {"procdef", "DEMO.NONE.sp"}}, 400,
         "no procedure definition"},
    };
    for (const Case& c : cases) {
        r = h.cgi("quorproc", "POST", "", form_body(c.fields));
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.raw;
        EXPECT_NE(r.body.find(c.in_body), std::string::npos) << c.what << "\n" << r.body;
    }
    // Proves the row above: had the value been run as SQL, the employees would be gone.
    EXPECT_EQ(query("SELECT COUNT(*) FROM EMP"), "COUNT(*)\n14\n");

    // ascgi.bat: the step-1 template is filled from the database, step 2 runs the report.
    h.write("drovenix/user/demo/rpt/emp.par", EMP_PAR);
    const small_home::Result built = h.interactive("repfile=empas\nbldform=emp.par|1\n");
    const std::size_t ec = built.out.find("AS_TEMPLATE_EC=");
    ASSERT_NE(ec, std::string::npos) << built.out;
    // The 15 is the length of "AS_TEMPLATE_EC=", and the code runs to the end of that line of the
    // output.
    const std::string step1 = built.out.substr(ec + 15, built.out.find('\n', ec) - ec - 15);
    r = h.cgi("ascgi.bat", "GET", "AS_TEMPLATE_EC=" + step1);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_NE(r.body.find("<SELECT NAME=\"DEPTNO\">\n<OPTION VALUE=\"10\">10\n<OPTION VALUE=\"20\">20\n"), std::string::npos)
        << r.body;
    // No marker may be left in the page, for it would mean that an item of the template was not
    // filled in.
    EXPECT_EQ(r.body.find("<!-- AS_"), std::string::npos) << r.body;
    const std::size_t hidden = r.body.find("NAME=AS_TEMPLATE_EC VALUE=");
    ASSERT_NE(hidden, std::string::npos);
    // Takes the code of the second step out of the page's hidden field, as a browser would send it
    // back. The 26 is the length of the text searched for; the value has no quotes, so it ends at
    // the ">".
    const std::string step2 = r.body.substr(hidden + 26, r.body.find('>', hidden) - hidden - 26);
    r = h.cgi("ascgi.bat", "GET", "AS_TEMPLATE_EC=" + step2 + "&DEPTNO=20");
    ASSERT_EQ(r.status, 303) << r.raw;
    const std::string page = h.read(r.header("Location").substr(std::string("/quorvmb/").size()));
    EXPECT_NE(page.find(">JONES<"), std::string::npos) << page;
    // Decodes to 20;&X=1, the same attempt to add a parameter that the form posts refuse.
    r = h.cgi("ascgi.bat", "GET", "AS_TEMPLATE_EC=" + step2 + "&DEPTNO=20%3B%26X%3D1");
    EXPECT_EQ(r.status, 400) << r.raw;
    // The text is coded correctly and begins with this server's alias, so it is the place of the
    // file that leads to the refusal.
    r = h.cgi("ascgi.bat", "GET", "AS_TEMPLATE_EC=" + h.coded("/quorvmb/server/quorkey"));
    EXPECT_EQ(r.status, 403) << r.raw;
    // A step-2 item that names no form field is a malformed template: refused with the reason.
    for (const char* item : {"DEPTNO=", "DEPTNO=$", "DEPTNO='$'"}) {
        // The three items have nothing after the equals sign, a $ without a name, and the same in
        // quotes. Each round writes the template anew under one name.
        const std::string tag = std::string("<!-- AS_REPORT NAME=emp.par;") + item + " CS=DEMO/x -->";
        h.write("drovenix/user/demo/form/broken.htm", "<HTML>\n" + tag + "\n</HTML>\n");
        r = h.cgi("ascgi.bat", "GET", "AS_TEMPLATE_EC=" + h.coded("/quorvmb/drovenix/user/demo/form/broken.htm") + "&DEPTNO=20");
        EXPECT_EQ(r.status, 400) << tag << "\n" << r.raw;
        // The expected text is escaped like the page: the apostrophe of the message as &#39;, and
        // the item through html_escape, since the third one holds quotes itself.
        EXPECT_NE(r.body.find("The template&#39;s item " + web::html_escape(item) + " names no form field."), std::string::npos)
            << tag << "\n" << r.body;
    }

    // detail61: the member's detail page named in the chart's drill-across file.
    const std::string base = h.home() + "/drovenix/user/demo/html/chart";
    h.write("drovenix/user/demo/html/chart__m1.htm", "<HTML>Europe rows</HTML>\n");
    // Each line gives a member and the page it leads to. Asia points at the key file, so a member
    // that is properly listed can still lead to a file that must not be served.
    h.write("drovenix/user/demo/html/chart.mat", "Europe;" + base + "__m1.htm\nAsia;" + h.home() + "/server/quorkey\n");
    // Holds the same good line for Europe as the chart's own file, so its refusal can come only
    // from the folder it lies in.
    h.write("drovenix/admin/other.mat", "Europe;" + base + "__m1.htm\n");
    r = h.cgi("detail61", "GET", "mat=" + base + ".mat&member=Europe");
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body, "<HTML>Europe rows</HTML>\n");
    // A member that is found but leads to a forbidden file gives 403, while Africa below, which
    // has no line in the file, gives 404.
    r = h.cgi("detail", "GET", "mat=" + base + ".mat&member=Asia");
    EXPECT_EQ(r.status, 403) << r.raw;
    r = h.cgi("detail61", "GET", "mat=" + base + ".mat&member=Africa");
    EXPECT_EQ(r.status, 404) << r.raw;
    r = h.cgi("detail61", "GET", "mat=" + h.home() + "/drovenix/admin/other.mat&member=Europe");
    EXPECT_EQ(r.status, 403) << r.raw;

    // dacross_orcl: a dimension's definition target runs with the member as its parameter,
    // under the login the cube's drill-across file holds.
    const std::string cube = h.home() + "/drovenix/user/demo/cube/sales";
    // The first line holds the coded login, so the requests below name no user. The other lines
    // give a dimension and its target: a definition for DEPTNO, an SQL text for JOB.
    h.write("drovenix/user/demo/cube/sales.mat",
            "EN_UID=" + coded + "\nDEPTNO;demo/rpt/emp.par\nJOB;SELECT ename FROM emp\n");
    // The value 20 must win over the 10 stored in emp.par, since JONES belongs to department 20.
    r = h.cgi("dacross_orcl", "GET", "mat=" + cube + ".mat&dim=DEPTNO&value=20");
    ASSERT_EQ(r.status, 303) << r.raw;
    EXPECT_NE(h.read(r.header("Location").substr(std::string("/quorvmb/").size())).find(">JONES<"), std::string::npos);
    r = h.cgi("dacross_orcl", "GET", "mat=" + cube + ".mat&dim=DEPTNO&value=20%3B%26X%3D1");
    EXPECT_EQ(r.status, 400) << r.raw;
    // JOB is listed, but its target is an SQL text and no definition, so the request is refused
    // with 400. REGION below has no line at all and gives 404.
    r = h.cgi("dacross_orcl", "GET", "mat=" + cube + ".mat&dim=JOB&value=CLERK");
    EXPECT_EQ(r.status, 400) << r.raw;
    r = h.cgi("dacross_orcl", "GET", "mat=" + cube + ".mat&dim=REGION&value=x");
    EXPECT_EQ(r.status, 404) << r.raw;
}

}  // namespace
