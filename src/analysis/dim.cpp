/*
 * Turns a file of rows, with fields parted by semicolons, into the value lists and cells of a
 * crosstab, then has the report written from them. The file is read twice: the first pass gathers
 * the distinct values of each dimension, the second turns each row's values into positions and
 * adds its measures to the store. Any sorting comes between the passes, because it renumbers the
 * values and the cell addresses are built from those numbers. The store belongs to create_dim and
 * is lent to the model only while the report runs.
 */
#include "analysis/dim.h"

#include <cstdlib>
#include <memory>

#include "analysis/crosssum.h"
#include "core/node.h"
#include "core/sqmsg.h"
#include "engines/skeleton.h"
#include "core/strclean.h"

// Positions follow first appearance, and a repeated value gets its old one back: "A", "B", "A"
// give 0, 1, 0.
int DimValues::add_field(std::string_view text) {
    const auto it = index_.find(text);
    if (it != index_.end()) return it->second;
    const int i = static_cast<int>(values_.size());
    values_.emplace_back(text);
    index_.emplace(values_.back(), i);
    return i;
}

int DimValues::find(std::string_view text) const {
    const auto it = index_.find(text);
    return it == index_.end() ? -1 : it->second;
}

// Sorts the values in place and then numbers them anew, so positions handed out by add_field
// before this call no longer hold.
void DimValues::qsort_field(int type, int direction) {
    DateOrder order;
    const bool descending = direction == NODE_DESCENDING;
    // The comparison may change its mind mid-run (dates that turn out to be texts), so the
    // sort is the partition sort that tolerates it rather than std::sort.
    auto before = [&](const std::string& a, const std::string& b) {
        const int c = compareNODE(order, a.c_str(), b.c_str(), type);
        return descending ? c > 0 : c < 0;
    };
    struct Range {
        long lo, hi;
    };
    // Ranges still to sort, both ends included, kept in a list instead of recursion. An empty list
    // of values gives the range 0 to -1, which the inner loop skips.
    std::vector<Range> todo{{0, static_cast<long>(values_.size()) - 1}};
    while (!todo.empty()) {
        Range r = todo.back();
        todo.pop_back();
        while (r.lo < r.hi) {
            // The middle value becomes the pivot and waits at lo, so a list already in order is
            // still split near its middle.
            std::swap(values_[static_cast<std::size_t>(r.lo)], values_[static_cast<std::size_t>((r.lo + r.hi) / 2)]);
            // Values up to last sort before the pivot. Ascending, 4 2 1 3 becomes 2 4 1 3 with
            // pivot 2, then 2 1 4 3 with last at 1, and the final swap gives 1 2 4 3: the pivot is
            // in place and both sides remain.
            long last = r.lo;
            for (long i = r.lo + 1; i <= r.hi; ++i)
                if (before(values_[static_cast<std::size_t>(i)], values_[static_cast<std::size_t>(r.lo)]))
                    std::swap(values_[static_cast<std::size_t>(++last)], values_[static_cast<std::size_t>(i)]);
            std::swap(values_[static_cast<std::size_t>(r.lo)], values_[static_cast<std::size_t>(last)]);
            todo.push_back({r.lo, last - 1});
            r.lo = last + 1;
        }
    }
    // The index still holds the old positions; without the rebuild, find would send rows to the
    // wrong cells.
    index_.clear();
    for (std::size_t i = 0; i < values_.size(); ++i) index_.emplace(values_[i], static_cast<int>(i));
}

std::vector<std::string> DimValues::release() {
    index_.clear();
    return std::move(values_);
}

// The fields are views into line and last only as long as its text. An empty line gives one empty
// field, and whatever follows field number max is dropped: "a;b;c" with max 2 gives "a" and "b".
int split_row_line(std::string_view line, std::string_view* fields, int max) {
    int n = 0;
    std::size_t start = 0;
    while (n < max) {
        const std::size_t semi = line.find(';', start);
        if (semi == std::string_view::npos || n == max - 1) {
            fields[n++] = line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
            break;
        }
        fields[n++] = line.substr(start, semi - start);
        start = semi + 1;
    }
    return n;
}

namespace {

std::string_view trimmed(const char* text, std::size_t length) {
    std::string_view v(text, length);
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!v.empty() && white(v.front())) v.remove_prefix(1);
    while (!v.empty() && white(v.back())) v.remove_suffix(1);
    return v;
}

// Reads the row file line by line into one reused buffer.
class RowReader {
public:
    // The rewind lets each pass start at the first row; the file stays open and remains the
    // caller's.
    explicit RowReader(std::FILE* f) : f_(f) { std::rewind(f_); }
    ~RowReader() { std::free(buf_); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;
    // The fields of the next line; -1 at the end of the file.
    int next(std::string_view* fields, int max) {
        // getline may move or overwrite the buffer, so fields from one call are void after the
        // next. It allocates with malloc, hence the free in the destructor.
        const ssize_t n = ::getline(&buf_, &cap_, f_);
        if (n < 0) return -1;
        return split_row_line(trimmed(buf_, static_cast<std::size_t>(n)), fields, max);
    }

private:
    std::FILE* f_;
    char* buf_ = nullptr;
    std::size_t cap_ = 0;
};

}  // namespace

// Each row holds the row dimensions, the column dimensions and then the plain measures, in that
// order.
int create_dim(INPUT* pinput, PageSet& pages, std::FILE* rows_file, long long rows, CrosstabModel& model) {
    const int n = model.row_dims + model.col_dims;
    const int m = model.m;
    std::vector<DimValues> dims(static_cast<std::size_t>(n));
    std::string_view fields[XTAB_MAX_ROW_FIELDS];

    // First pass: the value lists.
    {
        RowReader reader(rows_file);
        long long read = 0;
        while (read < rows) {
            const int count = reader.next(fields, XTAB_MAX_ROW_FIELDS);
            if (count < 0) break;
            ++read;
            // A short row counts as "NULL" in its absent dimensions. The second pass must use the
            // same text, or its lookup would find nothing.
            for (int d = 0; d < n; ++d) dims[static_cast<std::size_t>(d)].add_field(d < count ? fields[d] : "NULL");
        }
        if (read < rows) return engine_error(pinput, "SQ1112", msg_args(rows, read));
    }
    // The level entry is passed as the comparison type and the type entry as the direction; a
    // level of 0 keeps the order of first appearance.
    if (pinput->dimfmt == 1)
        for (int d = 0; d < n && d < DIMFMT_ENTRIES; ++d)
            if (pinput->dimfmt_level[static_cast<std::size_t>(d)] != 0)
                dims[static_cast<std::size_t>(d)].qsort_field(pinput->dimfmt_level[static_cast<std::size_t>(d)],
                                                              pinput->dimfmt_type[static_cast<std::size_t>(d)]);

    // Strides: the last dimension m, each other the next one's times the next one's count.
    std::vector<std::uint64_t> stride(static_cast<std::size_t>(n), static_cast<std::uint64_t>(m));
    // With 2, 3 and 4 values and m = 2 the strides are 24, 8 and 2, so positions 1, 2, 3 start at
    // 24 + 16 + 6 = 46, the last pair of the 48 cells.
    for (int d = n - 2; d >= 0; --d)
        stride[static_cast<std::size_t>(d)] =
            stride[static_cast<std::size_t>(d) + 1] * dims[static_cast<std::size_t>(d) + 1].size();
    // Cells in one row of the grid: the column dimensions' counts multiplied together, times m.
    std::uint64_t grid_columns = static_cast<std::uint64_t>(m);
    for (int d = model.row_dims; d < n; ++d) grid_columns *= dims[static_cast<std::size_t>(d)].size();

    XTabStore store(m, grid_columns);
    std::vector<double> values(static_cast<std::size_t>(m), XTAB_NULL);
    try {
        store.reserve(static_cast<std::size_t>(rows));
        RowReader reader(rows_file);
        for (long long r = 0; r < rows; ++r) {
            const int count = reader.next(fields, XTAB_MAX_ROW_FIELDS);
            if (count < 0) return engine_error(pinput, "SQ1112", msg_args(rows, r));
            std::uint64_t base = 0;
            for (int d = 0; d < n; ++d)
                base += static_cast<std::uint64_t>(dims[static_cast<std::size_t>(d)].find(d < count ? fields[d] : "NULL")) *
                        stride[static_cast<std::size_t>(d)];
            // atof needs a terminated text and a field is only a view, so it is copied here, cut
            // to 127 characters. A measure absent from the row becomes XTAB_NULL instead.
            char number[128];
            for (int j = 0; j < model.plain; ++j) {
                const int f = n + j;
                if (f >= count) {
                    values[static_cast<std::size_t>(j)] = XTAB_NULL;
                    continue;
                }
                const std::string_view v = fields[f].substr(0, sizeof number - 1);
                v.copy(number, v.size());
                number[v.size()] = '\0';
                values[static_cast<std::size_t>(j)] = std::atof(number);
            }
            // Runs on the full set of m values before add_row, so the store receives its results
            // along with the plain measures.
            calc_xtab_formula(pinput, model.plain, m, values.data());
            store.add_row(base, values.data());
        }
    } catch (const std::bad_alloc&) {
        return engine_error(pinput, "SQ1111");
    }
    // Releasing empties the lookups, so it has to wait until every row has been placed.
    model.values.clear();
    for (DimValues& d : dims) model.values.push_back(d.release());
    model.cells = &store;
    const int rc = crosstab_report(pinput, pages, model);
    // The store ends with this function, so the model must not keep its address.
    model.cells = nullptr;
    return rc;
}
