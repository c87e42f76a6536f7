// The cell store: the null window, the place arithmetic, the sort with repeated places and
// the lookups on a sorted store.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/crosscell.h"

namespace {

TEST(CrossCell, NullWindowAndModula) {
    struct Case {
        double value;
        int null;
    };
    const std::vector<Case> cases = {{XTAB_NULL, 1}, {-1.115e-200, 1}, {-1.1e-200, 0}, {-1.12e-200, 0},
                                     {0.0, 0},       {1.11e-200, 0},   {-1.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(test_crosstab_null(c.value), c.null) << c.value;
    struct Mod {
        std::uint64_t location;
        int divisor;
        int expected;
    };
    const std::vector<Mod> mods = {{7, 3, 1}, {7, 0, 0}, {6, 3, 0}, {(1ULL << 40) + 5, 4, 1}, {9, -4, 1}};
    for (const Mod& m : mods) EXPECT_EQ(modula(m.location, m.divisor), m.expected) << m.location << " % " << m.divisor;
}

TEST(CrossCell, SortedStoreLookups) {
    // Two measures, four grid columns (two column tuples) per grid row.
    XTabStore store(2, 4);
    const std::vector<std::pair<std::uint64_t, std::vector<double>>> rows = {
        {10, {5, 6}}, {0, {1, 2}}, {(1ULL << 33) * 4, {9, 9}}, {2, {3, 4}}, {10, {7, 8}}, {4, {XTAB_NULL, 1}}};
    for (const auto& r : rows) store.add_row(r.first, r.second.data());
    qsortXTabCell(store, 0, static_cast<long long>(store.rows()) - 1);
    for (std::size_t i = 1; i < store.rows(); ++i) EXPECT_LE(store.base(i - 1), store.base(i)) << i;
    EXPECT_EQ(store.count(), 12u);

    struct Lookup {
        std::uint64_t location;
        double value;  // XTAB_NULL: no cell
    };
    const std::vector<Lookup> lookups = {{0, 1}, {1, 2}, {3, 4}, {5, 1}, {6, XTAB_NULL}, {(1ULL << 35) + 1, 9}};
    for (const Lookup& l : lookups) {
        const double v = getCellValue(store, l.location);
        if (test_crosstab_null(l.value)) EXPECT_TRUE(test_crosstab_null(v)) << l.location;
        else EXPECT_EQ(v, l.value) << l.location;
    }
    // A repeated place gives one of its values, never their sum.
    const double twice = getCellValue(store, 10);
    EXPECT_TRUE(twice == 5 || twice == 7) << twice;

    EXPECT_GE(binarySearchRowPos(store, 0), 0);
    EXPECT_GE(binarySearchRowPos(store, 2), 0);
    EXPECT_EQ(binarySearchRowPos(store, 3), -1);
    EXPECT_GE(binarySearchRowPos(store, 1ULL << 33), 0);
    const long long at = binarySearchCellKey(store, 3);
    ASSERT_GE(at, 0);
    EXPECT_EQ(store.cell(static_cast<std::size_t>(at)).location, 3u);
    EXPECT_EQ(store.cell(static_cast<std::size_t>(at)).row_position, 0u);

    putCellValue(store, 6, 42);  // no cell there: nothing changes
    EXPECT_TRUE(test_crosstab_null(getCellValue(store, 6)));
    putCellValue(store, 1, 42);
    EXPECT_EQ(getCellValue(store, 1), 42);

    XTabStore empty(2, 4);
    EXPECT_EQ(binarySearchCellKey(empty, 0), -1);
    EXPECT_EQ(binarySearchRowPos(empty, 0), -1);
    EXPECT_TRUE(test_crosstab_null(getCellValue(empty, 0)));
    qsortXTabCell(empty, 0, -1);
}

TEST(CrossCell, SortOfManyRepeatedPlaces) {
    // Many rows of few tuples (an ungrouped query) sort without quadratic work.
    XTabStore store(1, 3);
    for (int i = 0; i < 200000; ++i) {
        const double v = i;
        store.add_row(static_cast<std::uint64_t>((i * 7) % 3), &v);
    }
    qsortXTabCell(store, 0, static_cast<long long>(store.rows()) - 1);
    for (std::size_t i = 1; i < store.rows(); ++i) ASSERT_LE(store.base(i - 1), store.base(i)) << i;
}

}  // namespace
