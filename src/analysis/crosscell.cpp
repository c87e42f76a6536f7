/*
 * Stores cross-tab rows, sorts them and finds single cells in them. Rows are appended with
 * add_row, ordered once by qsortXTabCell and then searched by halving, so a row added after the
 * sort makes the lookups unreliable until the store is sorted again. Bases and measure values sit
 * in two parallel vectors that swap_rows moves together. The lookups split a place into base and
 * measure by its remainder, which needs bases that are multiples of m.
 */
#include "analysis/crosscell.h"

#include <cmath>
#include <utility>

// The marker must be tested before any arithmetic: added to 5 it vanishes and leaves a plain 5.
// Zero lies outside the window and counts as a real value.
int test_crosstab_null(double value) { return value > XTAB_NULL_LOW && value < XTAB_NULL_HIGH ? 1 : 0; }

int modula(std::uint64_t location, int divisor) {
    if (divisor == 0) return 0;
    // Widening before the negation keeps the smallest int from overflowing; location 17 with
    // divisor -5 gives 2.
    const std::uint64_t d = divisor < 0 ? static_cast<std::uint64_t>(-static_cast<long long>(divisor))
                                        : static_cast<std::uint64_t>(divisor);
    return static_cast<int>(location % d);
}

// At least one measure, because m_ is a divisor in cell and in the lookups.
XTabStore::XTabStore(int m, std::uint64_t grid_columns) : m_(m < 1 ? 1 : m), grid_columns_(grid_columns) {}

void XTabStore::reserve(std::size_t rows) {
    base_.reserve(rows);
    values_.reserve(rows * static_cast<std::size_t>(m_));
}

void XTabStore::add_row(std::uint64_t base, const double* values) {
    base_.push_back(base);
    // Copies exactly m_ doubles; the source must not point into values_, which may move while it
    // grows.
    values_.insert(values_.end(), values, values + m_);
}

XTabCell XTabStore::cell(std::size_t index) const {
    // With three measures, index 7 is row 2, measure 1. The index is not checked against count().
    const std::size_t row = index / static_cast<std::size_t>(m_);
    const std::size_t j = index % static_cast<std::size_t>(m_);
    return XTabCell{values_[index], base_[row] + j, row_position(row)};
}

int XTabStore::compare_rows(std::size_t a, std::size_t b) const {
    return base_[a] < base_[b] ? -1 : (base_[a] > base_[b] ? 1 : 0);
}

void XTabStore::swap_rows(std::size_t a, std::size_t b) {
    if (a == b) return;
    std::swap(base_[a], base_[b]);
    double* x = values(a);
    double* y = values(b);
    for (int j = 0; j < m_; ++j) std::swap(x[j], y[j]);
}

int compLocValue(const XTabCell& a, const XTabCell& b) {
    return a.location < b.location ? -1 : (a.location > b.location ? 1 : 0);
}

void swapXTabCell(XTabStore& store, std::size_t i, std::size_t j) { store.swap_rows(i, j); }

void qsortXTabCell(XTabStore& store, long long lo, long long hi) {
    // Middle pivot with a three-way split: rows equal to the pivot (a repeated tuple) are
    // placed once and never looked at again. The smaller side recurses, the larger loops.
    while (lo < hi) {
        // Taking the middle row keeps input that is already sorted from splitting one-sidedly.
        store.swap_rows(static_cast<std::size_t>(lo), static_cast<std::size_t>(lo + (hi - lo) / 2));
        const std::uint64_t pivot = store.base(static_cast<std::size_t>(lo));
        long long lt = lo, i = lo + 1, gt = hi;
        // Rows lo..lt-1 are below the pivot, lt..i-1 equal it, i..gt are unseen and those after gt
        // are above. A row swapped in from gt is unseen, so i stays.
        while (i <= gt) {
            const std::uint64_t b = store.base(static_cast<std::size_t>(i));
            if (b < pivot) store.swap_rows(static_cast<std::size_t>(lt++), static_cast<std::size_t>(i++));
            else if (b > pivot) store.swap_rows(static_cast<std::size_t>(i), static_cast<std::size_t>(gt--));
            else ++i;
        }
        // The recursive call gets at most half of the rows, which bounds the stack depth by the
        // logarithm of the row count.
        if (lt - lo < hi - gt) {
            qsortXTabCell(store, lo, lt - 1);
            lo = gt + 1;
        } else {
            qsortXTabCell(store, gt + 1, hi);
            hi = lt - 1;
        }
    }
}

namespace {
// Index of a row whose base lies in [from, to), or -1.
long long find_row(const XTabStore& store, std::uint64_t from, std::uint64_t to) {
    // Signed bounds let an empty store start with hi at -1, so the loop is skipped.
    long long lo = 0, hi = static_cast<long long>(store.rows()) - 1;
    while (lo <= hi) {
        const long long mid = lo + (hi - lo) / 2;
        const std::uint64_t b = store.base(static_cast<std::size_t>(mid));
        if (b < from) lo = mid + 1;
        else if (b >= to) hi = mid - 1;
        else return mid;
    }
    return -1;
}
}  // namespace

long long binarySearchCellKey(const XTabStore& store, std::uint64_t location) {
    const int m = store.measures();
    const std::uint64_t j = location % static_cast<std::uint64_t>(m);
    const std::uint64_t base = location - j;
    // With three measures, place 17 is measure 2 of base 15; found in row 4, it gives index 14.
    const long long row = find_row(store, base, base + 1);
    return row < 0 ? -1 : row * m + static_cast<long long>(j);
}

long long binarySearchRowPos(const XTabStore& store, std::uint64_t grid_row) {
    const std::uint64_t gc = store.grid_columns();
    if (gc == 0) return -1;
    // With 12 grid columns, grid row 2 covers places 24 to 35. The hit may be any stored row in
    // that span, not always the leftmost.
    const long long row = find_row(store, grid_row * gc, (grid_row + 1) * gc);
    return row < 0 ? -1 : row * store.measures();
}

double getCellValue(const XTabStore& store, std::uint64_t location) {
    const long long i = binarySearchCellKey(store, location);
    if (i < 0) return XTAB_NULL;
    const int m = store.measures();
    return store.values(static_cast<std::size_t>(i / m))[i % m];
}

void putCellValue(XTabStore& store, std::uint64_t location, double value) {
    long long i = binarySearchCellKey(store, location);
    if (i < 0) return;
    const int m = store.measures();
    // The first cell in array order with that place.
    long long row = i / m;
    while (row > 0 && store.base(static_cast<std::size_t>(row - 1)) == store.base(static_cast<std::size_t>(row))) --row;
    store.values(static_cast<std::size_t>(row))[i % m] = value;
}
