/*
 * Keeps the break summary values of a drill run and writes them back as HTML table rows. Values
 * enter a caller-owned store under a level, function and column key; level pages later repeat the
 * parent group's values from it, and the detail page turns the deepest level's values into break
 * records. A value must be stored before its page is written, or the page has an empty cell or no
 * row. Report-level summaries bypass the store: they are grouped by function, and each group
 * becomes one row aligned to the header.
 */
#include "engines/drill_summary.h"

#include <vector>

#include "core/escape.h"

#include "output/cellfmt.h"
#include "output/extfmt.h"
#include "output/html.h"

namespace {

// The range test depends on the numeric order of the SUMFUN codes from SUM to COUNT; the distinct
// count is tested on its own.
bool aligned_function(int f) {
    return (f >= SUMFUN_SUM && f <= SUMFUN_COUNT) || f == SUMFUN_DISTINCT_COUNT;
}

}  // namespace

// A second call with the same key replaces only the text, so the format pointer from the first
// call stays. The pointer is kept as given, so its target must outlive the store's use.
int store_drill_summary(std::string_view text, int level, int function, int column, const SummaryFormat* format,
                        DrillSummaryStore& store) {
    // Longer text is cut, not rejected: 300 bytes are stored as the first 255.
    const std::string_view kept = text.substr(0, DRILL_SUMMARY_TEXT_MAX);
    bool found = false;
    for (int i = 0; i < store.count; ++i) {
        DrillSummaryEntry& e = store.entries[static_cast<std::size_t>(i)];
        if (e.level == level && e.function == function && e.column == column) {
            e.text.assign(kept);
            found = true;
        }
    }
    // A full store still accepts new text for existing keys; a new key is dropped and the result
    // is 0 all the same.
    if (found || store.count >= MAX_DRILL_SUMMARIES) return 0;
    DrillSummaryEntry& e = store.entries[static_cast<std::size_t>(store.count++)];
    e.column = column;
    e.level = level;
    e.function = function;
    e.format = format;
    e.text.assign(kept);
    return 0;
}

// Looks up each visible function of this level among the entries one level up, matching function
// and column. Nothing is written at level 1, which has no parent, or when either side has nothing
// to show.
int write_drill_summary(INPUT* pinput, std::FILE* stream, int level, const DrillSummaryColumns& columns,
                        const DrillSummaryStore& store, std::span<const BreakFunction> functions, int function_count) {
    if (level <= 1 || stream == nullptr) return 0;
    bool parent = false;
    for (int i = 0; i < store.count; ++i) parent = parent || store.entries[static_cast<std::size_t>(i)].level == level - 1;
    bool shown = false;
    for (int i = 0; i < function_count; ++i) {
        const BreakFunction& f = functions[static_cast<std::size_t>(i)];
        shown = shown || (f.level == level && f.hidden == 0);
    }
    if (!parent || !shown) return 0;
    // Sums the column counts of the levels above the parent. With level 3 and counts 2, 1, 4 this
    // gives 2, the zero-based index of the parent's first column, and the group cell below spans 4
    // columns.
    int parent_first = 0;
    for (int l = 1; l < level - 1; ++l) parent_first += columns.level_counts[static_cast<std::size_t>(l - 1)];
    write_html_nl(stream, pinput->scolor);
    const char* group = columns.previous[parent_first];
    html_bold_col_span(stream, html_text(group != nullptr ? group : ""), "", "", columns.level_counts[static_cast<std::size_t>(level - 1)],
                       ALIGN_LEFT, pinput, -1);
    for (int i = 0; i < function_count; ++i) {
        const BreakFunction& f = functions[static_cast<std::size_t>(i)];
        if (f.level != level || f.hidden != 0) continue;
        const DrillSummaryEntry* match = nullptr;
        for (int j = 0; j < store.count && match == nullptr; ++j) {
            const DrillSummaryEntry& e = store.entries[static_cast<std::size_t>(j)];
            if (e.level == level - 1 && e.function == f.function && e.column == f.column) match = &e;
        }
        if (match == nullptr) {
            // The empty cell holds the place of the missing value, so that later values do not
            // shift left.
            write_html_empty_col(stream, pinput, -1);
            continue;
        }
        // Columns are 1-based while prefixes and suffixes are indexed from 0, so f.column must be
        // at least 1.
        const auto k = static_cast<std::size_t>(f.column - 1);
        write_SF_Sum_Value(pinput, stream, match->format, 0, 1, columns.prefixes[k].c_str(), match->text.c_str(),
                           columns.suffixes[k].c_str());
    }
    return put_text(stream, "</TR>\n") < 0 ? -1 : 0;
}

// Joins the stored entries of the deepest level with the break functions of the same key, then
// leaves the layout to output_brk_summary.
int write_drill_detail_summary(INPUT* pinput, std::FILE* stream, int levels, std::span<const int> level_counts,
                               const DrillSummaryStore& store, std::span<const BreakFunction> functions,
                               int function_count, int column_count) {
    if (stream == nullptr) return 0;
    // The counts of all levels add up to the zero-based index of the first detail column: 2 and 1
    // give 3.
    int first_detail = 0;
    for (int l = 0; l < levels; ++l) first_detail += level_counts[static_cast<std::size_t>(l)];
    std::vector<BreakSummary> records;
    for (int i = 0; i < store.count && records.size() < MAX_BREAK_SUMMARIES; ++i) {
        const DrillSummaryEntry& e = store.entries[static_cast<std::size_t>(i)];
        if (e.level != levels) continue;
        for (int j = 0; j < function_count; ++j) {
            const BreakFunction& f = functions[static_cast<std::size_t>(j)];
            if (f.level != levels || f.function != e.function || f.column != e.column) continue;
            BreakSummary b;
            // The index is the position in functions, not in the store; label, format and hidden
            // flag also come from the function, and only the text comes from the entry.
            b.index = j;
            b.column = e.column;
            b.function = e.function;
            b.level = e.level;
            b.hidden = f.hidden;
            b.label = f.name;
            b.display = e.text;
            b.number = e.text;
            b.format = f.format;
            records.push_back(std::move(b));
        }
    }
    if (records.empty()) return 0;
    return output_brk_summary(pinput, stream, records, levels, levels, first_detail, column_count);
}

int output_drill_one_summary(INPUT* pinput, std::FILE* stream, std::span<const ReportSummary> records,
                             int label_span, int row_width, std::span<SummaryPair> group) {
    if (group.empty()) return 0;
    // The gap arithmetic below needs ascending columns. The caller's group is reordered in place,
    // and the label is then taken from whichever record ends up first.
    if (group.size() > 1) straight_sort(group);
    const ReportSummary& first = records[static_cast<std::size_t>(group[0].index)];
    write_html_nl(stream, pinput->scolor);
    write_SF_Sum_Label(pinput, stream, first.format, label_span, first.label.c_str(), nullptr, nullptr, nullptr, "2");
    // position is the last column filled so far. With label_span 1, values at 3 and 5 and
    // row_width 6, one empty cell goes before each value and one after the last, making 6 columns.
    int position = label_span;
    for (const SummaryPair& g : group) {
        const ReportSummary& r = records[static_cast<std::size_t>(g.index)];
        for (int i = 0; i < g.column - position - 1; ++i) write_html_empty_col(stream, pinput, -1);
        write_SF_Sum_Value(pinput, stream, r.format, 0, 1, nullptr, r.cell.c_str(), nullptr);
        position = g.column;
    }
    for (int i = 0; i < row_width - position; ++i) write_html_empty_col(stream, pinput, -1);
    return put_text(stream, "</TR>\n") < 0 ? -1 : 0;
}

// Works in two passes: records with a header position (level above 0) go into aligned rows, those
// with level 0 into a separate table.
int output_drill_summary(INPUT* pinput, std::FILE* stream, std::span<const ReportSummary> records, int label_span,
                         int row_width) {
    // The cap matches the fixed arrays below; records past it are ignored.
    const int n = static_cast<int>(std::min<std::size_t>(records.size(), MAX_REPORT_SUMMARIES));
    if (n <= 0 || stream == nullptr) return 0;
    std::array<char, MAX_REPORT_SUMMARIES> used{};
    std::array<SummaryPair, MAX_REPORT_SUMMARIES> group{};
    for (int i = 0; i < n; ++i) {
        const ReportSummary& r = records[static_cast<std::size_t>(i)];
        if (!aligned_function(r.function) || r.level == 0 || used[static_cast<std::size_t>(i)]) continue;
        std::size_t count = 0;
        group[count++] = {i, r.level};
        used[static_cast<std::size_t>(i)] = 1;
        // Collects the later records of the same function, so each function gives one row, placed
        // where its first record stands. The used marks stop those records from starting rows of
        // their own.
        for (int j = i + 1; j < n; ++j) {
            const ReportSummary& t = records[static_cast<std::size_t>(j)];
            if (t.level == 0 || used[static_cast<std::size_t>(j)] || t.function != r.function) continue;
            group[count++] = {j, t.level};
            used[static_cast<std::size_t>(j)] = 1;
        }
        output_drill_one_summary(pinput, stream, records, label_span, row_width,
                                 std::span<SummaryPair>(group.data(), count));
    }
    bool table = false;
    for (int i = 0; i < n; ++i) {
        const ReportSummary& r = records[static_cast<std::size_t>(i)];
        if (r.level != 0 || r.hidden != 0) continue;
        // The current table is closed only once a visible record without a position turns up. No
        // closing tag follows the loop, so the table is still open on return.
        if (!table) {
            put_text(stream, "</TABLE><BR><BR>\n");
            html_table_width(pinput, stream, pinput->taborder != 0 ? 1 : 0, 0);
            table = true;
        }
        write_html_nl(stream, pinput->scolor);
        write_SF_Sum_Label(pinput, stream, r.format, label_span, r.label.c_str(), nullptr, nullptr, nullptr, "2");
        write_SF_Sum_Value(pinput, stream, r.format, 0, 1, nullptr, r.cell.c_str(), nullptr);
        put_text(stream, "</TR>");
    }
    return 0;
}
