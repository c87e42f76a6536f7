// Cells of one row of a drill-to-style report, written one column at a time: the drill list
// levels (a row per value, the first column a link to the child page) and the sub-style
// levels (master blocks, break-report rows, further drill levels); and the master block of a
// master-detail page.
//
// Templates over the engine's condition record (see cellwrite.h for what it must provide).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "core/creatdir.h"
#include "core/input.h"
#include "output/cellwrite.h"
#include "output/drill_label.h"
#include "output/htmlfun.h"

// Names the page a link of a level-`level` row leads to (the child page), into out; 0, or -1
// with the message set. The engine owns the naming (drill numbering or n-tier names).
using DrillLinkName = std::function<int(int level, std::string& out)>;

namespace drill_detail {

template <class Conditions>
int plain_cell(INPUT* p, const DrillTree& t, std::FILE* s, int c, const Conditions* conditions) {
    const auto k = static_cast<std::size_t>(c);
    return html_format_col(p, s, c, t.values[k], t.data_kinds[k], 0, t.formats, conditions[k], t.prefixes[k],
                           t.suffixes[k], t.precisions[k], t.scales[k], t.alignments[k], t.widths[k], 0);
}

// A drill list cell: at the first column of the level a new row and the link to the child.
template <class Conditions>
int list_cell(INPUT* p, const DrillTree& t, int column, int first, int level, int page, int deepest,
              const Conditions* conditions, const DrillLinkName& link_name) {
    std::FILE* s = t.stream(page);
    if (s == nullptr) return 0;
    if (column != first) return plain_cell(p, t, s, column, conditions);
    int& rows = t.row_counts[static_cast<std::size_t>(page)];
    ++rows;
    html_row_color(p, rows, s);
    std::string link;
    if (link_name && link_name(level, link) != 0) return -1;
    const auto k = static_cast<std::size_t>(column);
    return drilldown_format_href_col(p, s, column, t.values[k], t.data_kinds[k], 1, t.formats, conditions[k],
                                     t.prefixes[k], t.suffixes[k], t.precisions[k], t.scales[k], t.alignments[k],
                                     t.widths[k], link, level, deepest, 0);
}

}  // namespace drill_detail

// Master-detail sub-styles (3: a record's pairs on one row, 4: one pair a row). Levels above
// the sub-style level e are drill lists; from e on each column is a label/value pair of the
// record's master block on the page of level `page`. master_end is the column after the last
// master column. 0, or -1 when a link name fails.
template <class Conditions>
int master_detail_substyle(INPUT* p, const DrillTree& t, int column, int first, int level, int page, int e,
                           int master_end, ReportStyle style, int& open, const Conditions* conditions,
                           const DrillLinkName& link_name) {
    if (level < e) return drill_detail::list_cell(p, t, column, first, level, page, e, conditions, link_name);
    std::FILE* s = t.stream(page);
    if (s == nullptr) return 0;
    if (level == e && column == first) ++t.row_counts[static_cast<std::size_t>(page)];
    const auto k = static_cast<std::size_t>(column);
    return write_master_data(p, s, conditions[k], t.labels[k], t.values[k], t.prefixes[k], t.suffixes[k], nullptr,
                             t.data_kinds[k], column, master_end, level == e ? first : 0, style, open, t.formats,
                             t.precisions[k], t.scales[k]);
}

// Break-report sub-styles (0, 2, 8): from level e on, each column's cell text is appended to
// row (the engine writes the collected cells with the record) and cells is raised.
template <class Conditions>
int break_substyle(INPUT* p, const DrillTree& t, std::string& row, int& cells, int column, int first, int level,
                   int page, int e, const Conditions* conditions, const DrillLinkName& link_name) {
    if (level < e) return drill_detail::list_cell(p, t, column, first, level, page, e, conditions, link_name);
    if (level == e && column == first) ++t.row_counts[static_cast<std::size_t>(page)];
    const auto k = static_cast<std::size_t>(column);
    std::string cell;
    get_html_format_col(p, cell, column, t.values[k], t.data_kinds[k], 0, t.formats, conditions[k], t.prefixes[k],
                        t.suffixes[k], t.precisions[k], t.scales[k], t.alignments[k], t.widths[k], 0);
    row += cell;
    ++cells;
    return 0;
}

// The drill-down sub-style (5): every level is a drill list; deepest is the detail level.
template <class Conditions>
int drill_report_substyle(INPUT* p, const DrillTree& t, int column, int first, int level, int page, int deepest,
                          const Conditions* conditions, const DrillLinkName& link_name) {
    return drill_detail::list_cell(p, t, column, first, level, page, deepest, conditions, link_name);
}

// The master block of a master-detail record: label/value pairs of `count` columns, on one row
// (repstyle 3) or one row each (4). The caller closes the table. 0.
template <class Conditions>
int master_label(INPUT* p, std::FILE* stream, int count, const DrillTree& t, const Conditions* conditions) {
    html_table(stream, 0);
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (i == 0 || p->repstyle == STYLE_MASTER_PAIRS) write_html_nl(stream, p->mcolor);
        html_bold_col(stream, t.labels[k], "", "", ALIGN_LEFT, p, -1);
        html_format_col(p, stream, i, t.values[k], t.data_kinds[k], 0, t.formats, conditions[k], t.prefixes[k],
                        t.suffixes[k], t.precisions[k], t.scales[k], ALIGN_LEFT, t.widths[k], 1);
    }
    return put_text(stream, "</TR>\n") < 0 ? -1 : 0;
}
