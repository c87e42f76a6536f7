// Rows are written without heap allocations: a break report (number, date and extended
// formats, CSV twin) and the list engine's plain table and CSV list make as many operator new
// calls over 2N rows as over N rows. The counting operator new below replaces the global one
// for this whole test program; it only counts while a measured engine call runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine_fixture.h"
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
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace engine_test;

constexpr int ROWS = 150;

// Rows in three groups whatever the count, with dates, decimals and texts that need quoting.
std::string rows_script() {
    std::string s =
        "CREATE TABLE MANY (N NUMBER(8), G VARCHAR2(8), CITY VARCHAR2(12), D DATE, QTY NUMBER(6), "
        "AMOUNT NUMBER(10,2), NOTE VARCHAR2(20));\n";
    static const char* const groups[] = {"East", "North", "West"};
    static const char* const cities[] = {"Boston", "Albany", "Denver"};
    for (int i = 1; i <= 2 * ROWS; ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "INSERT INTO MANY VALUES (%d, '%s', '%s', '2023-%02d-%02d 00:00:00', %d, %d.%02d, '%s');\n", i,
                      groups[i % 3], cities[(i / 3) % 3], i % 12 + 1, i % 28 + 1, i % 50, i % 900, i % 100,
                      i % 7 == 0 ? "a, \"b\"" : "plain");
        s += line;
    }
    return s;
}

struct AllocationCase {
    const char* name;
    std::function<void(INPUT&)> setup;
    int (*engine)(INPUT*, int);
};

void with_formats(INPUT& in) {
    in.numfmt = "6;2;1;1;5;0;1;0";
    in.datefmt = "4;7";
    in.tdfmt = "null;null;null;|||2||||||||b-name;null;|||3||||||||||<I>|</I>";
    in.usefmt = 1;
    in.allcolor = "ffffff";
    in.altcolor = "eeeeee";
}

TEST(RowAllocations, RowsAllocateNothing) {
    EngineHome h;
    ASSERT_EQ(h.db.run(rows_script()), "");
    const std::vector<AllocationCase> cases = {
        {"break_report",
         [](INPUT& in) {
             with_formats(in);
             in.startbrk = "1;1";
             in.startfun = "r_sum;6;1;r_count;5;1;r_sum;6;0;r_count;5;0";
             in.out_type = OUT_HTML_CSV;
         },
         process_report_list},
        {"list_table", with_formats, process_query_list},
        {"csv_list",
         [](INPUT& in) {
             with_formats(in);
             in.repstyle = STYLE_CSV;
         },
         process_query_list},
    };
    const auto run = [&](const AllocationCase& c, int rows) {
        h.fresh("select g, n, city, d, qty, amount, note from many where n <= " + std::to_string(rows) +
                    " order by g, n",
                c.name);
        // One page: page breaks are not rows.
        h.in.rowpages = 1 << 30;
        c.setup(h.in);
        const Outcome o = run_captured([&] {
            allocations = 0;
            counting = true;
            const int rc = c.engine(&h.in, 0);
            counting = false;
            return rc;
        });
        EXPECT_EQ(o.rc, 0) << c.name << ": " << h.in.errmsg;
        return allocations;
    };
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first run grows the texts the writers reuse.
        run(c, ROWS);
        const long long once = run(c, ROWS);
        const long long twice = run(c, 2 * ROWS);
        EXPECT_GT(once, 0) << "the counter is not in place";
        EXPECT_EQ(twice, once) << (twice - once) << " allocations over " << ROWS << " more rows";
    }
}

}  // namespace
