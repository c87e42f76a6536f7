// The crawl: a home holding every kind of file the engine and the install leave in it, served
// by the real web server (scripts/serve: lighttpd with the CGI programs). Every file is asked
// for through the static alias and through the CGI routes, by its plain path, its coded path,
// a coded link and codes spliced from the blocks of codes the pages carry; a file comes back
// exactly when it is an output the web serves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/small_home.h"
#include "core/cookie.h"

namespace {

namespace fs = std::filesystem;
using small_home::SmallHome;

// Files of the fixture the web serves (relative to the home); every other file of the home
// must be refused.
const std::vector<std::string> SERVED = {
    "drovenix/user/demo/html/sales.html",
    "drovenix/user/demo/html/sales__1.htm",
    "drovenix/user/demo/html/sales__last.htm",
    "drovenix/user/demo/html/SALES2.HTML",
    "drovenix/user/demo/html/sales.csv",
    "drovenix/user/demo/html/sales.xls",
    "drovenix/user/demo/html/sales.pdf",
    "drovenix/user/demo/html/sales.xml",
    "drovenix/user/demo/html/sales__0.gif",
    "drovenix/user/demo/html/logo.png",
    "drovenix/user/demo/html/photo.jpg",
    "drovenix/user/demo/html/sales_ntier.dsc",
    "drovenix/user/demo/html/sales_ntier/sales_ntier__Dept_10.html",
    "drovenix/user/demo/html/board__0.rdb",
    "drovenix/user/demo/html/sales_drill/Region.hie",
    "drovenix/user/demo/html/sales_drill/Measure.hie",
    "drovenix/user/demo/chart/sales_chart.html",
    "drovenix/user/demo/chart/sales_chart.dat",
    "drovenix/user/demo/chart/sales_chart.rdb",
    "drovenix/user/demo/cube/sales_cube.html",
    "drovenix/user/demo/cube/sales_cube/Region.hie",
    "drovenix/user/demo/cube/sales_cube/Measure.hie",
    "drovenix/user/demo/cube/sales_cube/sales_cube.json",
    "drovenix/user/demo/crosstab/xt.html",
    "drovenix/user/demo/crosstab/xt.csv",
    "drovenix/user/demo/crosstab/xt.xml",
    "drovenix/user/demo/crosstab/xt.dsc",
    "drovenix/user/demo/crosstab/xt/xt__Region_East.html",
    "drovenix/tmp/t.html",
    "drovenix/tmp/t.csv",
    "drovenix/tmp/t.pdf",
    "drovenix/tmp/t.dat",
    "drovenix/tmp/t.rdb",
    "drovenix/tmp/tcube/Region.hie",
    "drovenix/tmp/tcube/tcube.json",
    "drovenix/templates/title.html",
    "packages/viewer.js",
    "packages/viewer.css",
    "packages/index.html",
    "packages/chart.min.js",
    "packages/quorview-data.js",
    "packages/quorview-chart.js",
    "packages/quorview-pivot.js",
    "images/tb_first.gif",
    "images/tb_last.gif",
    "images/tb_next.gif",
    "images/tb_previous.gif",
    "scripts/util/Render.js",
};

// Files beside them that must never come out: definitions, job scripts and their outputs,
// form templates, saved SQL, drill-across files, generated scripts, logs, builder inputs,
// temporaries and dot-folders, and files of a folder that only shares a name's start.
const std::vector<std::string> REFUSED = {
    "drovenix/user/demo/rpt/sales.rpt",     "drovenix/user/demo/rpt/dept.par",
    "drovenix/user/demo/rpt/c.cht",         "drovenix/user/demo/rpt/c.car",
    "drovenix/user/demo/rpt/c.cbr",         "drovenix/user/demo/rpt/x.ctr",
    "drovenix/user/demo/rpt/x.ctb",         "drovenix/user/demo/rpt/x.cub",
    "drovenix/user/demo/rpt/b.cmp",         "drovenix/user/demo/rpt/b.cmr",
    "drovenix/user/demo/rpt/DEMO.P.sp",     "drovenix/user/demo/rpt/page.html",
    "drovenix/user/demo/form/empas.html",   "drovenix/user/demo/form/empas.htm",
    "drovenix/user/demo/sql/q.sql",         "drovenix/user/demo/schedule/demo_20260101_120000_42.vmb",
    "drovenix/user/demo/schedule/demo_20260101_120000_42.html",
    "drovenix/user/demo/schedule/list.out", "drovenix/schedule/demo_1.vmb",
    "drovenix/schedule/at.log",             "drovenix/user/demo/html/drill.mat",
    "drovenix/user/demo/html/chart.sh",     "drovenix/user/demo/html/run.log",
    "drovenix/user/demo/html/sales_log",    "drovenix/user/demo/html/sales.rpt",
    "drovenix/user/demo/html/sales.cmr",    "drovenix/user/demo/html/notes.txt",
    "drovenix/user/demo/html/.replaced-x1/sales.html",
    "drovenix/user/demo/html/.~sales-42.tmp", "drovenix/user/demo/html/sales.pdf.partAb12Cd",
    "drovenix/user/demo/html/sales_drill/sales_drill.dat",
    "drovenix/user/demo/html/sales_drill/sales_drill.str",
    "drovenix/user/demo/chart/sales_chart.mat", "drovenix/user/demo/chart/sales_chart.sh",
    "drovenix/user/demo/chart/sales_chart.log", "drovenix/user/demo/cube/sales_cube.mat",
    "drovenix/user/demo/cube/sales_cube/sales_cube.dat", "drovenix/user/demo/cube/sales_cube/sales_cube.str",
    "drovenix/user/demo/cube/sales_cube/Region.hdt", "drovenix/user/demo/cube/sales_cube/sales_cube.sh",
    "drovenix/user/demo/cube/sales_cube/sales_cube.log", "drovenix/tmp/t.mat",
    "drovenix/tmp/t.log",                   "drovenix/tmp/t.sh",
    "drovenix/tmp/test.out.Ab12Cd",         "drovenix/tmp/quorsh.Ab12Cd/run.sh",
    "drovenix/sql/saved.sql",               "drovenix/chartemplate/c.cha",
    "drovenix/frame_template/f.html",       "drovenix/templates/.hidden.html",
    "drovenix/users/demo/html/x.html",      "packages/README",
};

// Read only by the programs themselves: the templates "ascgi.bat" fills, the drill-across
// files the call-backs read.
const std::set<std::string> TEMPLATES = {"drovenix/user/demo/form/empas.html", "drovenix/user/demo/form/empas.htm"};
const std::set<std::string> DRILL_ACROSS = {"drovenix/user/demo/html/drill.mat", "drovenix/user/demo/chart/sales_chart.mat",
                                            "drovenix/user/demo/cube/sales_cube.mat", "drovenix/tmp/t.mat"};

struct Reply {
    int status = 0;
    std::string location;
    std::string type;
    std::string body;
};

std::string header(const std::string& head, const std::string& name) {
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const std::size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

// One request; a reply that does not come within wait_seconds (0: no bound) gives status 0.
Reply http_request(int port, const std::string& method, const std::string& target, const std::string& body = "",
                   int wait_seconds = 0) {
    Reply r;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) ::close(fd);
        return r;
    }
    if (wait_seconds > 0) {
        const timeval limit{wait_seconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (method == "POST")
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n";
    request += "\r\n" + body;
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return r;
    }
    std::string raw;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) raw.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return r;
    const std::string head = raw.substr(0, end);
    r.status = std::atoi(raw.c_str() + 9);
    r.location = header(head, "Location");
    r.type = header(head, "Content-Type");
    r.body = raw.substr(end + 4);
    return r;
}

Reply http_get(int port, const std::string& target) { return http_request(port, "GET", target); }

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// One request of the crawl and what must come of it.
struct Probe {
    std::string what;
    std::string target;
    int status;           // expected
    std::string body;     // expected with 200
    bool follow = false;  // a redirect: its Location must give status 200 and body
    Reply got;
};

// Runs the probes a few at a time: each CGI request is a process of its own.
void run_all(int port, std::vector<Probe>& probes) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < probes.size();) {
                Probe& p = probes[i];
                p.got = http_get(port, p.target);
                if (p.follow && p.got.status == 303) {
                    const Reply second = http_get(port, p.got.location);
                    p.got.status = second.status == 200 ? 303 : -second.status;
                    p.got.body = second.body;
                }
            }
        });
    for (std::thread& t : workers) t.join();
}

class Server {
public:
    // options: words for scripts/serve before the home.
    explicit Server(const SmallHome& home, const std::string& options = "") : home_(home.home()) {
        port_ = free_port();
        const std::string serve = SmallHome::q(std::string(QUOR_SOURCE_DIR) + "/scripts/serve");
        ok_ = port_ > 0 && small_home::shell(serve + " " + options + " " + SmallHome::q(home_) + " " +
                                             std::to_string(port_) + " >/dev/null") == 0;
    }
    ~Server() {
        small_home::shell(SmallHome::q(std::string(QUOR_SOURCE_DIR) + "/scripts/serve") + " --stop " +
                          SmallHome::q(home_));
    }
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    std::string home_;
    int port_ = 0;
    bool ok_ = false;
};

std::string percent(const std::string& text) {
    std::string out;
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

TEST(WebCrawl, EveryFileOfTheHomeComesOutExactlyWhenItIsAServedOutput) {
    SmallHome h(false);
    ASSERT_TRUE(h.ok());
    const std::string home = h.home();
    for (const std::string& rel : SERVED)
        if (!fs::exists(h.path(rel))) h.write(rel, "served " + rel + "\n");
    for (const std::string& rel : REFUSED) h.write(rel, "secret " + rel + "\n");
    h.write("drovenix/user/demo/form/empas.html", "<HTML>template of demo</HTML>\n");
    // Links: a served name for a secret file, and folders that lead out of the outputs.
    const std::string html = "drovenix/user/demo/html/";
    fs::create_symlink(h.path("server/quorkey"), h.path(html + "key.gif"));
    fs::create_symlink(h.path("drovenix/user/demo/rpt/page.html"), h.path(html + "rpt.html"));
    fs::create_symlink(h.path("drovenix/user/demo/rpt"), h.path(html + "rptlink"));
    fs::create_symlink(h.path("drovenix/tmp"), h.path(html + "tmplink"));
    fs::create_symlink(h.path("drovenix/user/demo"), h.path("drovenix/user/alias"));
    // A home beside this one whose name begins with the same text.
    const fs::path sibling = h.base() / "home2/drovenix/user/demo/html/x.html";
    fs::create_directories(sibling.parent_path());
    std::ofstream(sibling) << "secret sibling\n";

    // Every file and link of the home, and paths through the linked folders.
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_directory() || it->is_symlink()) files.push_back(it->path().lexically_relative(home).string());
    std::sort(files.begin(), files.end());
    files.push_back(html + "rptlink/sales.rpt");
    files.push_back(html + "tmplink/t.html");
    files.push_back("drovenix/user/alias/html/sales.html");
    files.push_back(html + "crawl.mat");
    files.push_back("web/lighttpd.conf");  // written by scripts/serve below
    // A drill chart's detail pages: every file of the home is a member, by its path.
    std::string members;
    for (const std::string& rel : files) members += rel + ";" + home + "/" + rel + "\n";
    h.write(html + "crawl.mat", members);
    const std::set<std::string> served(SERVED.begin(), SERVED.end());

    Server server(h);
    ASSERT_TRUE(server.ok()) << small_home::read_file(h.path("web/error.log"));

    int key = 0;
    ASSERT_EQ(cookie_init(&key, home), 0);
    auto code = [&](const std::string& plain) {
        std::string out;
        cookie_create(key, plain, out);
        return out;
    };
    auto content = [&](const std::string& rel) { return small_home::read_file(h.path(rel)); };

    std::vector<Probe> probes;
    const std::string forbidden = "Forbidden\n";
    // The CGI routes. Each file goes through one of them in turn (a CGI request is a whole
    // process: every file through every route would take minutes), and each route also sees
    // a page, a definition and a job script below.
    struct Route {
        const char* name;
        std::function<Probe(const std::string& rel, bool ok)> probe;
    };
    const std::vector<Route> routes = {
        {"quorhtml61", [&](const std::string& rel, bool ok) {
             return Probe{"", "/cgi-bin/quorhtml61?" + code(home + "/" + rel), ok ? 200 : 403, ok ? content(rel) : forbidden};
         }},
        {"quorcsv61", [&](const std::string& rel, bool ok) {
             return Probe{"", "/cgi-bin/quorcsv61?" + code(home + "/" + rel) + ".csv", ok ? 200 : 403, ok ? content(rel) : forbidden};
         }},
        {"quorxls61 &text=1", [&](const std::string& rel, bool ok) {
             return Probe{"", "/cgi-bin/quorxls61?" + code(home + "/" + rel) + "&text=1", ok ? 200 : 403, ok ? content(rel) : forbidden};
         }},
        {"quorcont61 typed", [&](const std::string& rel, bool ok) {
             return Probe{"", "/cgi-bin/quorcont61?" + code("text/html;" + home + "/" + rel), ok ? 200 : 403,
                          ok ? content(rel) : forbidden};
         }},
        {"coded link", [&](const std::string& rel, bool ok) {
             Probe p{"", "/cgi-bin/quorhtml61?" + code("/cgi-bin/quorhtml61?" + code(home + "/" + rel)), ok ? 303 : 403,
                     ok ? content(rel) : forbidden};
             p.follow = true;
             return p;
         }},
        {"detail61 member", [&](const std::string& rel, bool ok) {
             return Probe{"", "/cgi-bin/detail61?mat=" + percent(home + "/" + html + "crawl.mat") + "&member=" + percent(rel),
                          ok ? 200 : 403, ok ? content(rel) : forbidden};
         }},
        {"dacross_orcl mat", [&](const std::string& rel, bool) {
             // A drill-across file of the outputs is read (it names no target here: 404).
             const bool read = DRILL_ACROSS.count(rel) != 0 || rel == html + "crawl.mat";
             Probe p{"", "/cgi-bin/dacross_orcl?mat=" + percent(home + "/" + rel) + "&dim=REGION&value=x", read ? 404 : 403,
                     ""};
             return p;
         }},
        {"ascgi.bat", [&](const std::string& rel, bool) {
             const bool read = TEMPLATES.count(rel) != 0;
             return Probe{"", "/cgi-bin/ascgi.bat?AS_TEMPLATE_EC=" + code("/quorvmb/" + rel), read ? 200 : 403,
                          read ? content(rel) : forbidden};
         }},
    };
    std::size_t turn = 0;
    for (const std::string& rel : files) {
        const bool ok = served.count(rel) != 0;
        const std::string body = ok ? content(rel) : "";
        probes.push_back({"alias " + rel, "/quorvmb/" + percent(rel), ok ? 200 : 403, body});
        // The programs, the databases and the server's own files: by the alias only.
        if (rel.rfind("bin/", 0) == 0 || rel.rfind("cgi-bin/", 0) == 0 || rel.rfind("lib/", 0) == 0 ||
            rel.rfind("database/", 0) == 0 || rel.rfind("web/", 0) == 0)
            continue;
        const Route& route = routes[turn++ % routes.size()];
        Probe p = route.probe(rel, ok);
        p.what = std::string(route.name) + " " + rel;
        probes.push_back(p);
    }
    // A file's name followed by more path must not make the server send that file with the
    // rest taken as path info: every file below the alias's folders, served or not, with a
    // tail of a served kind or none.
    const std::vector<std::string> alias_folders = {"drovenix/user/", "drovenix/tmp/", "drovenix/templates/",
                                                    "images/", "scripts/util/", "packages/"};
    for (const std::string& rel : files) {
        if (fs::is_directory(h.path(rel)) || std::none_of(alias_folders.begin(), alias_folders.end(),
                                                          [&](const std::string& f) { return rel.rfind(f, 0) == 0; }))
            continue;
        for (const char* tail : {"/x.html", "/x.gif", "/.", "/"})
            probes.push_back({"alias " + rel + " with " + tail, "/quorvmb/" + percent(rel) + tail, 403, ""});
    }
    // Every route also sees a page, a definition, a job script and a link to the key.
    for (const Route& route : routes)
        for (const std::string& rel : {html + "sales.html", std::string("drovenix/user/demo/rpt/sales.rpt"),
                                       std::string("drovenix/schedule/demo_1.vmb"), html + "key.gif"}) {
            Probe p = route.probe(rel, served.count(rel) != 0);
            p.what = std::string(route.name) + " " + rel;
            probes.push_back(p);
        }
    probes.push_back({"the sibling home", "/cgi-bin/quorhtml61?" + code(sibling.string()), 403, forbidden});
    probes.push_back({"the sibling users folder", "/cgi-bin/quorhtml61?" + code(home + "/drovenix/users/demo/html/x.html"),
                      403, forbidden});

    // Codes spliced from the 8-byte blocks (16 digits) of codes that pages carry.
    const std::vector<std::string> seen = {code(home + "/" + html + "sales.html"),
                                           code("application/pdf;" + home + "/" + html + "sales.pdf"),
                                           code(home + "/drovenix/tmp/t.html")};
    std::set<std::string> spliced;
    for (const std::string& a : seen)
        for (const std::string& b : seen)
            for (std::size_t k = 16; k < std::min(a.size(), b.size()); k += 16) {
                const std::string s = a.substr(0, k) + b.substr(k);
                if (std::find(seen.begin(), seen.end(), s) != seen.end() || !spliced.insert(s).second) continue;
                std::string plain = decode(key, s);
                while (!plain.empty() && (plain.back() == ' ' || plain.back() == '\0')) plain.pop_back();
                if (!plain.empty() && plain[0] != '/') plain = plain.substr(plain.find(';') + 1);
                const std::string prefix = home + "/";
                const std::string rel = plain.rfind(prefix, 0) == 0 ? plain.substr(prefix.size()) : "";
                const bool ok = served.count(rel) != 0;
                probes.push_back({"spliced code of " + plain, "/cgi-bin/quorhtml61?" + s, ok ? 200 : 403,
                                  ok ? content(rel) : forbidden});
            }

    run_all(server.port(), probes);
    int served_count = 0;
    for (const Probe& p : probes) {
        EXPECT_EQ(p.got.status, p.status) << p.what << " " << p.target << "\n" << p.got.body.substr(0, 300);
        if (p.status == 200 || p.status == 303) {
            ++served_count;
            if (!p.body.empty()) {
                EXPECT_EQ(p.got.body, p.body) << p.what;
            }
        } else if (p.status == 403) {
            EXPECT_EQ(p.got.body.find("secret"), std::string::npos) << p.what;
        }
    }
    EXPECT_GT(served_count, 0);
    // Each file's own type: the spreadsheet link's page opens as a spreadsheet.
    Reply r = http_get(server.port(), "/cgi-bin/quorxls61?" + code(home + "/" + html + "sales.html") + "&text=1");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.type, "application/vnd.ms-excel");
    r = http_get(server.port(), "/cgi-bin/quorcont61?" + code("text/html;" + home + "/" + html + "sales.csv"));
    EXPECT_EQ(r.type, "text/csv; charset=UTF-8") << "a link's type does not make data a page";
    r = http_get(server.port(), "/quorvmb/" + html + "sales.csv");
    EXPECT_EQ(r.type, "text/csv; charset=UTF-8");

    // The CGI programs' standard error reaches the server's log: no sanitizer report there.
    const std::string log = small_home::read_file(h.path("web/error.log"));
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
}

// The CGI programs of a home that are still running: their command line names its cgi-bin.
std::vector<pid_t> cgi_processes(const std::string& home) {
    std::vector<pid_t> pids;
    const std::string mark = home + "/cgi-bin/";
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::string cmdline = small_home::read_file(entry.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(mark) != std::string::npos) pids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return pids;
}

// The names in the temporary output folder that are part of a run in progress.
std::vector<std::string> run_files(const SmallHome& h, const std::string& stem) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(h.path("drovenix/tmp"), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(stem) != std::string::npos) names.push_back(name);
    }
    return names;
}

// A web run that never ends is ended by the server after the read timeout: the browser gets
// 504, the CGI program is gone a little later and nothing of the run is left in the outputs.
TEST(WebServe, ARunThatNeverEndsIsEndedAtTheReadTimeout) {
    SmallHome h;
    ASSERT_TRUE(h.ok());
    // Counts without end and finds no row: no output grows while it runs.
    h.write("drovenix/user/demo/rpt/forever.rpt",
            "report-start\nreptitle=Forever\n"
            "startqry=select n from (with recursive r(n) as (select 1 union all select n + 1 from r) select n from r) "
            "where n < 0\n"
            "startcol=N\nout_type=1\nreport-end\n");
    constexpr int TIMEOUT = 3;
    Server server(h, "--read-timeout " + std::to_string(TIMEOUT));
    ASSERT_TRUE(server.ok()) << small_home::read_file(h.path("web/error.log"));
    EXPECT_NE(small_home::read_file(h.path("web/lighttpd.conf")).find("cgi.limits = ( \"read-timeout\" => \"3\" )"),
              std::string::npos);

    const std::string body = "userid=" + h.coded_login() + "&passwd=1&procdef=forever.rpt";
    const auto start = std::chrono::steady_clock::now();
    Reply reply;
    std::thread request([&] { reply = http_request(server.port(), "POST", "/cgi-bin/quorerep", body, TIMEOUT + 20); });
    // While it runs: its program and its staging folder exist (so their absence later means
    // something).
    std::vector<pid_t> running;
    std::vector<std::string> during;
    while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(TIMEOUT * 1000 - 500) &&
           (running.empty() || during.empty())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        running = cgi_processes(h.home());
        during = run_files(h, "forever_w");
    }
    request.join();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(running.empty());
    EXPECT_FALSE(during.empty());
    EXPECT_EQ(reply.status, 504) << reply.body;
    EXPECT_GE(took, TIMEOUT - 0.5);
    EXPECT_LT(took, TIMEOUT + 10);

    std::this_thread::sleep_until(start + std::chrono::seconds(TIMEOUT + 3));
    const std::vector<pid_t> left = cgi_processes(h.home());
    EXPECT_TRUE(left.empty()) << left.size() << " CGI processes left";
    EXPECT_TRUE(run_files(h, "forever_w").empty()) << run_files(h, "forever_w")[0];
    // A program this test started must not outlive it.
    for (pid_t pid : left) ::kill(pid, SIGKILL);
}

}  // namespace
