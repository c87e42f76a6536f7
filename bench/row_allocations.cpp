// Heap allocations per fetched row of the break report and the list engine: each run is made
// over N and over 2N rows of a generated table, on one page (so page breaks do not count) and
// with the same groups, after a first run that grows the writers' reused texts; the
// difference in operator new calls is divided by N.
// usage: row_allocations [N [folder]]      (default 1000; the pages and CSV files of the 2N
//        runs are copied to folder, to compare the output of two builds)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <ocilite_admin.h>

#include "core/dbfun.h"
#include "core/input.h"
#include "core/sqmsg.h"
#include "engines/engines.h"

namespace {

bool counting = false;
long long allocations = 0;

void* counted(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

// Rows (g, city, d, qty, amount, note): three groups whatever the row count, each row a
// date, numbers with decimals and a text that needs CSV quoting now and then.
std::string table_script(int rows) {
    std::string s =
        "CREATE TABLE T (N NUMBER(8), G VARCHAR2(8), CITY VARCHAR2(12), D DATE, QTY NUMBER(6), AMOUNT NUMBER(10,2), "
        "NOTE VARCHAR2(20));\n";
    static const char* const groups[] = {"East", "North", "West"};
    static const char* const cities[] = {"Boston", "Albany", "Denver"};
    for (int i = 1; i <= rows; ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "INSERT INTO T VALUES (%d, '%s', '%s', '2023-%02d-%02d 00:00:00', %d, %d.%02d, '%s');\n", i,
                      groups[i % 3], cities[(i / 3) % 3], i % 12 + 1, i % 28 + 1, i % 50, i % 900, i % 100,
                      i % 7 == 0 ? "a, \"b\"" : "plain");
        s += line;
    }
    return s;
}

struct Home {
    fs::path dir;
    std::string password = "benchpw1";
    INPUT in;
    unsigned char hda[256] = {};

    explicit Home(int rows) {
        std::string tmpl = (fs::temp_directory_path() / "quorbench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        fs::create_directories(dir / "server");
        fs::create_directories(dir / "drovenix/admin");
        std::ofstream(dir / "server/quorkey") << "0123456789ABCDEF\n";
        std::ofstream(dir / "drovenix/admin/vembsql.cfg") << "CGIPATH=/cgi-bin\n";
        const std::string root = (dir / "database").string();
        fs::create_directories(root);
        std::string error;
        if (ocilite::create_database(root, "default", error) != 0 ||
            ocilite::create_account(root, "default", "DEMO", password, "", error) != 0 ||
            ocilite::run_sql_script(root, "default", "DEMO", table_script(rows), error) != 0) {
            std::fprintf(stderr, "row_allocations: %s\n", error.c_str());
            std::exit(1);
        }
        in.home = dir.string();
        in.dochome = dir.string();
        if (oci_connect(&in, hda, "DEMO/" + password) != 0) {
            std::fprintf(stderr, "row_allocations: no logon\n");
            std::exit(1);
        }
        init_nls(&in, "");
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

struct Case {
    const char* name;  // also the output name
    const char* columns;
    std::function<void(INPUT&)> setup;
    int (*engine)(INPUT*, int);
};

long long allocations_of(Home& h, const Case& c, int rows) {
    init_command(&h.in);
    h.in.user = "demo";
    h.in.batch_mode = 1;
    h.in.repdate = 0;
    h.in.error = 0;
    h.in.errmsg.clear();
    h.in.sql = std::string("select ") + c.columns + " from t where n <= " + std::to_string(rows) + " order by g, n";
    h.in.repname = c.name;
    h.in.rowpages = 1 << 30;  // one page: page breaks are not rows
    c.setup(h.in);
    allocations = 0;
    counting = true;
    const int rc = c.engine(&h.in, 0);
    counting = false;
    if (rc != 0) {
        std::fprintf(stderr, "row_allocations: %s failed: %s\n", c.name, h.in.errmsg.c_str());
        std::exit(1);
    }
    return allocations;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (n <= 0) return 2;
    // The engines print their result lines on standard output; the figures go to a copy of it.
    std::FILE* report = fdopen(dup(1), "w");
    std::freopen("/dev/null", "w", stdout);

    Home h(2 * n);
    const auto formats = [](INPUT& in) {
        in.numfmt = "6;2;1;1;5;0;1;0";
        in.datefmt = "4;7";
        in.tdfmt = "null;null;null;|||2||||||||b-name;null;|||3||||||||||<I>|</I>";
        in.allcolor = "ffffff";
        in.altcolor = "eeeeee";
        in.usefmt = 1;
    };
    const std::vector<Case> cases = {
        {"break", "g, n, city, d, qty, amount, note",
         [&](INPUT& in) {
             formats(in);
             in.startbrk = "1;1";
             in.startfun = "r_sum;6;1;r_count;5;1;r_sum;6;0;r_count;5;0";
             in.out_type = OUT_HTML_CSV;
         },
         process_report_list},
        {"list", "g, n, city, d, qty, amount, note", [&](INPUT& in) { formats(in); }, process_query_list},
        {"csvlist", "g, n, city, d, qty, amount, note",
         [&](INPUT& in) {
             formats(in);
             in.repstyle = STYLE_CSV;
         },
         process_query_list},
    };
    std::fprintf(report, "%-14s %12s %12s %16s\n", "engine", "allocs N", "allocs 2N", "per extra row");
    for (const Case& c : cases) {
        // A first run grows the writers' reused texts; the measured runs start from there.
        allocations_of(h, c, n);
        const long long one = allocations_of(h, c, n);
        const long long two = allocations_of(h, c, 2 * n);
        std::fprintf(report, "%-14s %12lld %12lld %16.2f\n", c.name, one, two,
                     static_cast<double>(two - one) / n);
    }
    std::fclose(report);
    if (argc > 2) {
        fs::create_directories(argv[2]);
        fs::copy(h.dir / "drovenix", argv[2], fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    }
    return 0;
}
