// Break and grand summaries: their texts when a group ends or the report ends, and the
// summary rows, one row per level and function with the values under their columns.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "engines/brkfun.h"
#include "engines/skeleton.h"
#include "output/cellfmt.h"
#include "output/extfmt.h"
#include "output/html.h"

namespace {

// Relies on the function codes from SUMFUN_SUM to SUMFUN_COUNT being contiguous; distinct count
// lies apart and is tested by itself. Summaries with another code get no row.
bool summary_function(int f) { return (f >= SUMFUN_SUM && f <= SUMFUN_COUNT) || f == SUMFUN_DISTINCT_COUNT; }
// Counts are shown bare, since a column's number format, prefix and suffix describe its values and
// not how many there are: 12 rows in a money column show as 12.
bool counts(int f) { return f == SUMFUN_COUNT || f == SUMFUN_DISTINCT_COUNT; }
bool drill_style(ReportStyle s) { return s == STYLE_MASTER_ROW || s == STYLE_MASTER_PAIRS || s == STYLE_DRILL || s == STYLE_SUBSTYLE_DRILL; }

// An index outside the list gives an empty text, so callers can pass a column or level the list
// does not cover. The view is valid only as long as the list's string.
std::string_view at(std::span<const std::string> list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size() ? std::string_view(list[static_cast<std::size_t>(i)])
                                                               : std::string_view();
}

void write_text(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

// Computes one summary as plain text, then formats it for display. The caller's number receives
// the plain form, and only when the set has formulas, so that formulas work on 1234.5 and not on a
// text with separators. For grand summaries the level is 0.
void group_summary_value(INPUT* pinput, SummarySet& set, int index, int level, const SummaryColumns& c,
                         std::string& text, std::string* number) {
    const BreakFunction& f = set.functions[static_cast<std::size_t>(index)];
    const int col0 = f.column - 1;
    const auto k = static_cast<std::size_t>(col0);
    int fi = 0;
    // Only a number format is used here; a column with another kind of format is treated as having
    // none.
    const ColumnFormat* format =
        format_exist(col0, c.formats, fi) == FORMAT_NUMBER ? &c.formats[static_cast<std::size_t>(fi)] : nullptr;
    // A missing row or column value becomes an empty string, so calc_break_summary() gets a valid
    // pointer in each case.
    const char* current = c.current != nullptr && c.current[col0] != nullptr ? c.current[col0] : "";
    calc_break_summary(level, 0, index, static_cast<int>(c.formats.size()), k < c.precisions.size() ? c.precisions[k] : 0,
                       k < c.scales.size() ? c.scales[k] : 0, current, text,
                       std::span<BreakFunction>(set.functions), format);
    if (number != nullptr && set.formula_count > 0) *number = text;
    // An empty result stays empty: atof() would turn it into 0 and the format would show a value
    // that does not exist.
    if (!counts(f.function) && format != nullptr && !text.empty()) {
        std::string formatted;
        format_num(pinput, std::atof(text.c_str()), *format, formatted);
        text = formatted;
    }
}

// The end of a group also ends the groups nested in it, so summaries of this level and deeper ones
// are filled and shallower ones keep their texts. With three levels, a change at level 2 fills
// levels 2 and 3 and leaves level 1 alone.
int fill_break_summaries(INPUT* pinput, SummarySet& set, int level, const SummaryColumns& c) {
    std::string text;
    std::string open;
    std::string close;
    for (int i = 0; i < set.break_count; ++i) {
        BreakSummary& b = set.breaks[static_cast<std::size_t>(i)];
        if (b.level < level) continue;
        const BreakFunction& f = set.functions[static_cast<std::size_t>(b.index)];
        const int col0 = b.column - 1;
        group_summary_value(pinput, set, b.index, b.level, c, text, &b.number);
        if (counts(f.function)) {
            b.display = text;
        } else {
            // The prefix and suffix are joined to the value here, so the row writer must not add
            // them again.
            b.display.assign(at(c.prefixes, col0));
            b.display += text;
            b.display.append(at(c.suffixes, col0));
        }
        const SummaryFormat* sf = b.format;
        const bool label_part = sf != nullptr && sf->label_on == 1;
        int has_font = 0;
        open.clear();
        close.clear();
        // A summary format with its label part on supplies the font; otherwise the font comes from
        // the column's own data format.
        if (label_part) {
            get_SF_SH_font_tag(open, pinput, sf, has_font);
            get_SF_SH_end_tag(has_font, close, pinput, sf);
        } else {
            get_EF_TD_font_tag(open, pinput, col0, has_font);
            get_EF_TD_end_tag(has_font, close, pinput, col0);
        }
        b.label = open;
        // The text "null" marks a definition without a label of its own. A function named Sum on a
        // level labelled Region then reads "Sum of Region", followed by the group's value. The
        // level serves as index unchanged, unlike the column, which is reduced by 1.
        if (f.label == "null") {
            b.label += f.name;
            b.label += " of ";
            b.label.append(at(c.level_labels, b.level));
        } else {
            b.label += f.label;
        }
        b.label += ' ';
        b.label += close;
        // The label number "0" leaves out the group's value, but only when the label part of the
        // format is on.
        const bool hide_value = label_part && std::strcmp(sf->label_number, "0") == 0;
        if (!hide_value) {
            const std::string_view value = at(c.break_values, b.level);
            // Without a font from any format the group's value is set in blue to stand out from
            // the label; otherwise it takes the label's own tags.
            if (open.empty()) {
                b.label += "<FONT COLOR=\"blue\">";
                b.label.append(value);
                b.label += "</FONT>";
            } else {
                b.label += open;
                b.label.append(value);
                b.label += close;
            }
        }
    }
    set.break_filled = set.break_count;
    return 0;
}

// Grand summaries keep two forms: display is the value without prefix and suffix, cell is the
// complete table cell with them. The row writer uses cell, so this has to run before
// output_summary().
int fill_grand_summaries(INPUT* pinput, SummarySet& set, const SummaryColumns& c) {
    std::string text;
    for (int i = 0; i < set.grand_count; ++i) {
        ReportSummary& r = set.grand[static_cast<std::size_t>(i)];
        const int col0 = r.column - 1;
        group_summary_value(pinput, set, r.index, 0, c, text, &r.number);
        r.display = text;
        // The cell is emptied before it is built, so a second fill does not carry over the text of
        // the first.
        r.cell.clear();
        get_EF_html_bold_align_col(text, r.cell, at(c.prefixes, col0), at(c.suffixes, col0), pinput, col0,
                                   ALIGN_RIGHT);
    }
    return 0;
}

// Sorts the caller's pairs in place. Rows are written left to right and fill_gap() cannot go back,
// so the columns must ascend. The sort is stable: columns 5, 3, 5 become 3, 5, 5 with the two
// fives in the order they were collected.
int straight_sort(std::span<SummaryPair> pairs) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const SummaryPair& a, const SummaryPair& b) { return a.column < b.column; });
    return 0;
}

namespace {

// Empty cells up to (not including) the relative column `upto`.
void fill_gap(INPUT* pinput, std::FILE* stream, int leading, int& written, int upto) {
    // Does nothing when the row is already at or past the target, as after a wide label. With 1
    // leading column, 2 cells written and a target of 4, it writes cells for the 0-based columns 3
    // and 4.
    while (written < upto) {
        write_html_empty_col(stream, pinput, leading + written);
        ++written;
    }
}

// Writes one row: a label, then the values under their columns, then empty cells to the table's
// edge. With 6 columns, 1 leading and a value in column 4, rel is 3: the label spans 2 cells, no
// gap is needed, the value is the third cell and 2 empty cells follow, 5 in all beside the leading
// one. The first pair after sorting supplies the label for the whole row. The sums flag changes
// only how a two-cell label is written.
int break_row(INPUT* pinput, std::FILE* stream, std::span<const BreakSummary> summaries, int column_count,
              int leading, std::span<SummaryPair> pairs, bool sums) {
    if (pairs.empty()) return 0;
    straight_sort(pairs);
    write_html_nl(stream, pinput->scolor);
    const BreakSummary& first = summaries[static_cast<std::size_t>(pairs[0].index)];
    const SummaryFormat* sf = first.format;
    const bool label_part = sf != nullptr && sf->label_on == 1;
    const int rel = first.column - leading;
    int written = 0;
    std::size_t from = 0;
    std::string cell;
    // With the value in the first free column there is no cell to its left for the label, so the
    // drill styles stack the two in one cell. The loop below then starts at the second pair.
    if (rel == 1 && drill_style(pinput->repstyle)) {
        // Label and value share the first cell.
        int has_font = 0;
        std::string open;
        std::string close;
        get_EF_TD_font_tag(open, pinput, first.column - 1, has_font);
        get_EF_TD_end_tag(has_font, close, pinput, first.column - 1);
        if (label_part) {
            get_SF_SH_begin_tag(1, cell, pinput, sf, 1, "3");
            cell += first.label + open + "<BR>" + first.display + close + "</TH>";
        } else {
            cell = "<TH ALIGN=RIGHT COLSPAN=1>" + first.label + " <BR> " + open + first.display + close + "</TH>";
        }
        write_text(stream, cell);
        written = 1;
        from = 1;
    } else if (rel <= 2) {
        write_SF_Sum_Label(pinput, stream, sf, 1, first.label.c_str(), nullptr, nullptr, nullptr, "2");
        written = 1;
    } else if (sums) {
        if (label_part) {
            get_SF_SH_begin_tag(1, cell, pinput, sf, 2, "2");
            cell += first.label + "</TH>";
        } else {
            cell = "<TH ALIGN=LEFT COLSPAN=2>" + first.label + "</TH>";
        }
        write_text(stream, cell);
        written = 2;
    } else {
        write_SF_Sum_Label(pinput, stream, sf, 2, first.label.c_str(), nullptr, nullptr, nullptr, "2");
        written = 2;
    }
    for (std::size_t k = from; k < pairs.size(); ++k) {
        const BreakSummary& s = summaries[static_cast<std::size_t>(pairs[k].index)];
        // The column counts from 1 and the target from 0 after the leading columns, hence the
        // extra 1. Two summaries on the same column end up in neighbouring cells, because the
        // second finds no gap to fill.
        fill_gap(pinput, stream, leading, written, s.column - leading - 1);
        if (s.format != nullptr && s.format->value.on == 1) {
            write_SF_Sum_Value(pinput, stream, s.format, 0, 1, nullptr, s.display.c_str(), nullptr);
        } else {
            cell.clear();
            // The prefix and suffix are passed empty because fill_break_summaries() has already
            // put them into display.
            get_EF_html_bold_align_col(s.display, cell, "", "", pinput, s.column - 1, ALIGN_RIGHT);
            write_text(stream, cell);
        }
        ++written;
    }
    fill_gap(pinput, stream, leading, written, column_count - leading);
    write_text(stream, "</TR>\n");
    return 0;
}

}  // namespace

int output_brk_sum_summary(INPUT* pinput, std::FILE* stream, std::span<const BreakSummary> summaries,
                           int column_count, int leading, std::span<SummaryPair> pairs) {
    return break_row(pinput, stream, summaries, column_count, leading, pairs, true);
}

int output_brk_other_summary(INPUT* pinput, std::FILE* stream, std::span<const BreakSummary> summaries,
                             int column_count, int leading, std::span<SummaryPair> pairs) {
    return break_row(pinput, stream, summaries, column_count, leading, pairs, false);
}

// Goes from the deepest level outwards, so inner group totals stand above those of the group
// around them. Within a level, summaries with the same function share a row. The drill styles take
// the list from its start and the others from its end: with a sum listed before an average, drill
// styles write the sum row first, the others the average row.
int output_brk_summary(INPUT* pinput, std::FILE* stream, std::span<const BreakSummary> summaries, int deepest,
                       int shallowest, int leading, int column_count) {
    const int n = static_cast<int>(std::min<std::size_t>(summaries.size(), MAX_BREAK_SUMMARIES));
    const bool forward = pinput->repstyle == STYLE_DRILL || pinput->repstyle == STYLE_SUBSTYLE_DRILL;
    std::array<SummaryPair, MAX_BREAK_SUMMARIES> pairs{};
    for (int level = deepest; level >= shallowest; --level) {
        // Marks the summaries already placed, so that each starts or joins just one row. It is new
        // for each level, where other summaries are eligible.
        std::array<char, MAX_BREAK_SUMMARIES> written{};
        for (int v = 0; v < n; ++v) {
            const int i = forward ? v : n - 1 - v;
            const BreakSummary& s = summaries[static_cast<std::size_t>(i)];
            if (s.level != level || s.hidden || written[static_cast<std::size_t>(i)] || !summary_function(s.function))
                continue;
            std::size_t count = 0;
            pairs[count++] = {i, s.column};
            written[static_cast<std::size_t>(i)] = 1;
            // Searching onwards from v is enough: an earlier visible summary of this level and
            // function would already have collected this one into its row.
            for (int w = v + 1; w < n; ++w) {
                const int j = forward ? w : n - 1 - w;
                const BreakSummary& t = summaries[static_cast<std::size_t>(j)];
                if (t.level == level && t.function == s.function && !t.hidden && !written[static_cast<std::size_t>(j)]) {
                    pairs[count++] = {j, t.column};
                    written[static_cast<std::size_t>(j)] = 1;
                }
            }
            const std::span<SummaryPair> row(pairs.data(), count);
            if (s.function == SUMFUN_SUM) output_brk_sum_summary(pinput, stream, summaries, column_count, leading, row);
            else output_brk_other_summary(pinput, stream, summaries, column_count, leading, row);
        }
    }
    return 0;
}

// The grand counterpart of break_row(), with the same cell arithmetic. It differs in using the
// finished cell text, and in sharing the first cell only for the two master styles, not for the
// drill styles.
int output_one_summary(INPUT* pinput, std::FILE* stream, std::span<const ReportSummary> summaries, int leading,
                       int column_count, std::span<SummaryPair> pairs) {
    if (pairs.empty()) return 0;
    straight_sort(pairs);
    write_html_nl(stream, pinput->scolor);
    const ReportSummary& first = summaries[static_cast<std::size_t>(pairs[0].index)];
    const int rel = first.column - leading;
    int written = 0;
    std::size_t from = 0;
    if (rel == 1 && (pinput->repstyle == STYLE_MASTER_ROW || pinput->repstyle == STYLE_MASTER_PAIRS)) {
        // The first cell is already a complete table cell, so its outer tags are cut off, from the
        // start through the first closing angle bracket and from the closing header tag on. The
        // inner markup goes into the new cell after the label. A text without those marks is used
        // as it is.
        std::string_view content = first.cell;
        const std::size_t gt = content.find('>');
        if (gt != std::string_view::npos) content = content.substr(gt + 1);
        const std::size_t end = content.find("</TH>");
        if (end != std::string_view::npos) content = content.substr(0, end);
        write_text(stream, "<TH ALIGN=RIGHT COLSPAN=1>" + first.label + " <BR> " + std::string(content) + "</TH>");
        written = 1;
        from = 1;
    } else {
        // The label takes one cell when the first value is in the first or second free column, and
        // two from the third on. With rel 3 it fills both cells before the value.
        const int span = rel <= 2 ? 1 : 2;
        write_SF_Sum_Label(pinput, stream, first.format, span, first.label.c_str(), nullptr, nullptr, nullptr, "2");
        written = span;
    }
    for (std::size_t k = from; k < pairs.size(); ++k) {
        const ReportSummary& s = summaries[static_cast<std::size_t>(pairs[k].index)];
        fill_gap(pinput, stream, leading, written, s.column - leading - 1);
        write_SF_Sum_Value(pinput, stream, s.format, 0, 1, nullptr, s.cell.c_str(), nullptr);
        ++written;
    }
    fill_gap(pinput, stream, leading, written, column_count - leading);
    write_text(stream, "</TR>\n");
    return 0;
}

// Groups the visible summaries by function, one row for each, in the order in which a function
// first appears. With sum on column 4, average on 4 and sum on 5, the first row holds both sums
// and the second the average. Entries past MAX_REPORT_SUMMARIES are left out, which keeps the
// indexes inside the two arrays.
int output_summary(INPUT* pinput, std::FILE* stream, std::span<const ReportSummary> summaries, int leading,
                   int column_count) {
    const int n = static_cast<int>(std::min<std::size_t>(summaries.size(), MAX_REPORT_SUMMARIES));
    std::array<char, MAX_REPORT_SUMMARIES> written{};
    std::array<SummaryPair, MAX_REPORT_SUMMARIES> pairs{};
    for (int i = 0; i < n; ++i) {
        const ReportSummary& s = summaries[static_cast<std::size_t>(i)];
        if (s.hidden || written[static_cast<std::size_t>(i)] || !summary_function(s.function)) continue;
        std::size_t count = 0;
        pairs[count++] = {i, s.column};
        written[static_cast<std::size_t>(i)] = 1;
        for (int j = i + 1; j < n; ++j) {
            const ReportSummary& t = summaries[static_cast<std::size_t>(j)];
            if (t.function == s.function && !t.hidden && !written[static_cast<std::size_t>(j)]) {
                pairs[count++] = {j, t.column};
                written[static_cast<std::size_t>(j)] = 1;
            }
        }
        output_one_summary(pinput, stream, summaries, leading, column_count, std::span<SummaryPair>(pairs.data(), count));
    }
    return 0;
}

// Matches when a record's name is the beginning of the text, and the first such record wins. A
// name that begins another one must therefore come after it: with "ab" ahead of "abc", the text
// "abcd" finds "ab". An empty name matches any text, and -1 means that no record fits.
int search_loc(std::span<const NamedLocation> records, std::string_view text) {
    for (const NamedLocation& r : records) {
        const std::size_t n = std::strlen(r.name);
        if (text.substr(0, n) == std::string_view(r.name, n)) return r.location;
    }
    return -1;
}
