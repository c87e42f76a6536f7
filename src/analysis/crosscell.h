// The cross-tab cell store: every fetched row's measures placed in the full grid of the
// cross-tab (row dimensions, then column dimensions, then the measure), kept sorted by place.
//
// A row of the store holds its base place (the place of its first measure) and its m measure
// values; cell j of a row has the place base + j. Places are 64-bit: a sparse grid of many
// dimensions passes 2^32. Several rows may share a base (a repeated dimension tuple); all are
// kept and a lookup finds one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The value of an absent or failed cell. Null tests use a window around it, never equality.
inline constexpr double XTAB_NULL = -1.11e-200;
inline constexpr double XTAB_NULL_LOW = -1.12e-200;
inline constexpr double XTAB_NULL_HIGH = -1.1e-200;

// 1 when value lies strictly inside the null window, else 0.
int test_crosstab_null(double value);

// 0 for divisor 0; else the non-negative remainder of location by divisor.
int modula(std::uint64_t location, int divisor);

// One cell as the writers see it.
struct XTabCell {
    double value = XTAB_NULL;
    std::uint64_t location = 0;
    std::uint64_t row_position = 0;  // location of the first measure / grid columns
};

class XTabStore {
public:
    // m measures per row; grid_columns = (product of the column-dimension value counts) x m.
    XTabStore(int m, std::uint64_t grid_columns);

    void reserve(std::size_t rows);
    // Appends a row; values holds m doubles.
    void add_row(std::uint64_t base, const double* values);

    int measures() const { return m_; }
    std::uint64_t grid_columns() const { return grid_columns_; }
    std::size_t rows() const { return base_.size(); }
    std::size_t count() const { return base_.size() * static_cast<std::size_t>(m_); }
    std::uint64_t base(std::size_t row) const { return base_[row]; }
    std::uint64_t row_position(std::size_t row) const { return grid_columns_ ? base_[row] / grid_columns_ : 0; }
    double* values(std::size_t row) { return &values_[row * static_cast<std::size_t>(m_)]; }
    const double* values(std::size_t row) const { return &values_[row * static_cast<std::size_t>(m_)]; }
    XTabCell cell(std::size_t index) const;

    // Row helpers of the sort.
    int compare_rows(std::size_t a, std::size_t b) const;
    void swap_rows(std::size_t a, std::size_t b);

private:
    int m_;
    std::uint64_t grid_columns_;
    std::vector<std::uint64_t> base_;
    std::vector<double> values_;
};

// -1, 0 or 1 by location.
int compLocValue(const XTabCell& a, const XTabCell& b);
// Exchanges rows i and j of the store.
void swapXTabCell(XTabStore& store, std::size_t i, std::size_t j);
// Sorts rows first..last (inclusive) by place. Equal places keep no particular order.
void qsortXTabCell(XTabStore& store, long long first, long long last);
// Index (row x m + measure) of a cell at location, or -1. The store must be sorted.
long long binarySearchCellKey(const XTabStore& store, std::uint64_t location);
// Index of a cell in grid row, or -1. The store must be sorted.
long long binarySearchRowPos(const XTabStore& store, std::uint64_t grid_row);
// The value of a cell at location, or XTAB_NULL.
double getCellValue(const XTabStore& store, std::uint64_t location);
// Sets the value of the first cell at location; nothing when there is none.
void putCellValue(XTabStore& store, std::uint64_t location, double value);
