// The XML document of a cross-tab: the measures, the column dimensions with the tree of
// their values, then the row dimensions as nested breaks around the data rows.
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/cross.h"
#include "core/escape.h"
#include "core/strclean.h"
#include "output/html.h"

namespace {

void line(std::FILE* s, std::string_view text) {
    put_text(s, text);
    put_text(s, "\n");
}

// The semicolon replacement comes before the escaping, so it works on the raw value and can't
// touch the semicolons that end XML entities.
std::string value_of(const CrosstabModel& mo, int d, int index) {
    std::string v = mo.values[static_cast<std::size_t>(d)][static_cast<std::size_t>(index)];
    replacesemibyfix(v);
    return xml_attribute(v);
}

// Writes every combination of values from dimension d on, nested by recursion, whether or not data
// exists for it. Two dimensions of 2 and 3 values give 2 outer breaks with 3 inner ones each, 8
// elements in all. The recursion ends at the last column dimension.
void printBreakLevel(std::FILE* s, const CrosstabModel& mo, int d, int level) {
    const int end = mo.row_dims + mo.col_dims;
    for (int k = 0; k < mo.count(d); ++k) {
        put_text(s, "<Break Level=\"" + std::to_string(level) + "\" Index=\"" + std::to_string(k) + "\" Name=\"" +
                        xml_attribute(mo.dim_labels[static_cast<std::size_t>(d)]) + "\" Value=\"" + value_of(mo, d, k) +
                        "\">");
        if (d + 1 < end) printBreakLevel(s, mo, d + 1, level + 1);
        line(s, "</Break>");
    }
}

// Writes one stored row as a Row element with a cell per measure. idx must be the decoded position
// of the same row, as getBreakPosition returns it.
void writeXMLMeasureData(std::FILE* s, const CrosstabModel& mo, std::size_t row, const std::vector<int>& idx) {
    put_text(s, "<Row Index=\"0\">");
    std::string dim;
    // Dim joins the column value indexes, outermost first: indexes 1 and 0 give "1:0". Each part
    // equals the Index of a Break at that depth of the tree printBreakLevel writes, which is how a
    // cell is matched to its column.
    for (int c = 0; c < mo.col_dims; ++c) {
        if (c) dim += ":";
        dim += std::to_string(idx[static_cast<std::size_t>(mo.row_dims + c)]);
    }
    const double* v = mo.cells->values(row);
    // "%f" of the largest double needs over 300 characters, so a small buffer would cut it.
    char number[400];
    for (int k = 0; k < mo.m; ++k) {
        put_text(s, "<Cell Index=\"" + std::to_string(k) + "\" Measure=\"" + std::to_string(k) + "\" Dim=\"" + dim +
                        "\">");
        // An absent or failed value is an empty cell.
        if (!test_crosstab_null(v[k])) {
            std::snprintf(number, sizeof number, "%f", v[k]);
            put_text(s, number);
        }
        line(s, "</Cell>");
    }
    line(s, "</Row>");
}

}  // namespace

// Decodes a cell's place as a mixed-radix number: the measure varies fastest, then the last
// dimension, and the first dimension slowest. With 2 measures and dimensions of 3 and 4 values,
// place 14 gives 14 / 2 = 7, then 7 % 4 = 3 and 7 / 4 = 1, so the indexes are {1, 3}.
void getBreakPosition(std::uint64_t place, const CrosstabModel& mo, std::vector<int>& indexes) {
    const int n = mo.row_dims + mo.col_dims;
    indexes.assign(static_cast<std::size_t>(n), 0);
    std::uint64_t q = place / static_cast<std::uint64_t>(mo.m > 0 ? mo.m : 1);
    for (int d = n - 1; d >= 0; --d) {
        const std::uint64_t c = static_cast<std::uint64_t>(mo.count(d));
        // A dimension without values yields index 0 instead of a division by zero.
        indexes[static_cast<std::size_t>(d)] = c ? static_cast<int>(q % c) : 0;
        q = c ? q / c : 0;
    }
}

// Leaves Document and Tables open; writeXMLYBreak closes them, so it must follow on the same
// stream.
int crosstab_XML_header(INPUT* pinput, std::FILE* s, const CrosstabModel& mo) {
    put_text(s, "<?xml version=\"1.0\" encoding=\"" +
                    xml_attribute(pinput->charset.empty() ? std::string("ISO-8859-1") : pinput->charset) + "\" ?>");
    line(s, "<Document>");
    line(s, "<Tables>");
    line(s, "<AllMeasure>");
    for (int i = 0; i < mo.m; ++i) {
        put_text(s, "<Measure Index=\"" + std::to_string(i) + "\">");
        line(s, "<Header>");
        put_text(s, xml_attribute(mo.measure_labels[static_cast<std::size_t>(i)]));
        line(s, "</Header>");
        line(s, "</Measure>");
    }
    line(s, "</AllMeasure>");
    line(s, "<XDimension>");
    line(s, "<AllColumn>");
    for (int i = 0; i < mo.col_dims; ++i)
        put_text(s, "<Column Index=\"" + std::to_string(i) + "\"><Name>" +
                        xml_attribute(mo.dim_labels[static_cast<std::size_t>(mo.row_dims + i)]) + "</Name></Column>");
    line(s, "</AllColumn>");
    line(s, "<AllBreak>");
    if (mo.col_dims > 0) printBreakLevel(s, mo, mo.row_dims, 1);
    line(s, "</AllBreak>");
    line(s, "</XDimension>");
    return 0;
}

// Streams the rows in store order, opening and closing breaks as the row position changes. Rows of
// one position have to be adjacent, since a position that comes back later opens its breaks again.
int writeXMLYBreak(INPUT*, std::FILE* s, const CrosstabModel& mo) {
    line(s, "<YDimension>");
    line(s, "<AllBreak>");
    line(s, "<AllColumn>");
    for (int i = 0; i < mo.row_dims; ++i)
        put_text(s, "<Column Index=\"" + std::to_string(i) + "\"><Name>" +
                        xml_attribute(mo.dim_labels[static_cast<std::size_t>(i)]) + "</Name></Column>");
    line(s, "</AllColumn>");
    std::vector<int> idx, prev;
    bool data_open = false;
    bool first = true;
    const XTabStore& st = *mo.cells;
    for (std::size_t r = 0; r < st.rows(); ++r) {
        getBreakPosition(st.base(r), mo, idx);
        int changed = -1;
        // Finds the outermost row dimension that differs from the previous row. On the first row
        // prev is still empty, and testing first beforehand keeps it from being read.
        for (int i = 0; i < mo.row_dims; ++i)
            if (first || idx[static_cast<std::size_t>(i)] != prev[static_cast<std::size_t>(i)]) {
                changed = i;
                break;
            }
        if (changed >= 0) {
            // Data sits inside the innermost break, so it has to close before any Break does.
            if (data_open) line(s, "</Data>");
            data_open = false;
            put_text(s, "\n");
            if (!first)
                for (int i = changed; i < mo.row_dims; ++i) line(s, "</Break>");
            // Reopens exactly the levels just closed. Going from {0, 2, 1} to {0, 3, 1} changes
            // dimension 1, so levels 2 and 3 are renewed, although the last index is equal, and
            // level 1 stays open.
            for (int j = changed; j < mo.row_dims; ++j) {
                put_text(s, "<Break Level=\"" + std::to_string(j + 1) + "\" Index=\"1\" Name=\"" +
                                xml_attribute(mo.dim_labels[static_cast<std::size_t>(j)]) + "\" Value=\"" +
                                value_of(mo, j, idx[static_cast<std::size_t>(j)]) + "\">");
                put_text(s, "\n");
            }
            line(s, "<Data>");
            data_open = true;
        }
        // Rows that differ only in their column dimensions land in the same Data element, one Row
        // for each.
        writeXMLMeasureData(s, mo, r, idx);
        prev = idx;
        first = false;
    }
    if (data_open) line(s, "</Data>");
    // After at least one row, one break per row dimension is still open; an empty store opened
    // none.
    if (!first)
        for (int i = 0; i < mo.row_dims; ++i) line(s, "</Break>");
    line(s, "</AllBreak>");
    line(s, "</YDimension>");
    line(s, "</Tables>");
    line(s, "</Document>");
    return 0;
}
