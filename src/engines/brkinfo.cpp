/*
 * Turns the list settings held in the run context into numbers, texts and flags in storage the
 * caller owns, and builds the label texts of break rows. Each reader splits its setting with
 * setargs, then writes only as many entries as the receiving spans can hold. Readers of optional
 * lists put defaults in place first or leave the caller's values alone, so an unset list is not an
 * error. Refusals go through set_errmsg, whose result is returned, and values read before the
 * refusal stay written. The label builders share one lookup that finds the first column of a break
 * level and formats its value.
 */
#include "engines/brkinfo.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/sqmsg.h"
#include "engines/brkfun.h"
#include "output/cellfmt.h"
#include "core/strclean.h"
#include "core/strlist.h"

// For "2;1;2" levels becomes 2, counts[0] 1 and counts[1] 2. Items beyond counts.size() are
// ignored, and the level count is not compared with the number of counts given.
int get_break_info(INPUT* pinput, std::span<int> counts, int& levels) {
    if (pinput->startbrk.empty()) return 0;
    // A copy is edited here, so startbrk itself keeps its text.
    std::string text = pinput->startbrk;
    remove_semicolon(text);
    const std::vector<std::string> items = setargs(text, MAX_LIST_ITEMS);
    if (items.empty()) return 0;
    levels = std::atoi(items[0].c_str());
    for (std::size_t i = 1; i < items.size() && i - 1 < counts.size(); ++i) {
        const int n = std::atoi(items[i].c_str());
        // Text that is not a number reads as 0 and is refused here too. By now levels and the
        // counts before this one have been written.
        if (n < 1) return set_errmsg(pinput, sqformat(pinput, "SQ1615", {}) + "\n");
        counts[i - 1] = n;
    }
    return 0;
}

namespace {

// Writes only the entries the list supplies, so the caller must set the defaults first.
void fill_affixes(const std::string& list, std::span<std::string> out, const std::string& empty, int count) {
    if (list.empty()) return;
    const std::vector<std::string> items = setargs(list, MAX_LIST_ITEMS);
    // A negative count is raised to 0 before the cast, which would otherwise make it a huge
    // number. With 3 items, 5 places and a count of 2, two entries are written.
    const std::size_t n = std::min({items.size(), out.size(), static_cast<std::size_t>(std::max(count, 0))});
    for (std::size_t i = 0; i < n; ++i) out[i] = items[i].rfind("null", 0) == 0 ? empty : items[i];
}

}  // namespace

int get_prefix_suffix_info(INPUT* pinput, std::span<std::string> prefixes, std::span<std::string> suffixes,
                           const std::string& empty, int count) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    // The defaults come before the lists because fill_affixes returns at once for an empty list
    // and stops early for a short one.
    for (std::size_t i = 0; i < n && i < prefixes.size(); ++i) prefixes[i] = empty;
    for (std::size_t i = 0; i < n && i < suffixes.size(); ++i) suffixes[i] = empty;
    fill_affixes(pinput->rprefix, prefixes, empty, count);
    fill_affixes(pinput->rsuffix, suffixes, empty, count);
    return 0;
}

namespace {

constexpr int SUBSTYLE_ITEMS = 2;
constexpr ReportStyle SUBSTYLES_ALLOWED[] = {STYLE_BREAK, STYLE_FORM, STYLE_MASTER_ROW, STYLE_MASTER_PAIRS, STYLE_DRILL, STYLE_LABEL};

// One slabel entry: the label up to a "|", and "0" right after it turns the row off.
void read_label(const std::string& entry, std::string& label, int& flag) {
    // "Sales|0" gives the label "Sales" and flag 0. With any other text after the bar the flag
    // keeps the value it came in with, so the caller sets it beforehand.
    auto bar = entry.find('|');
    if (bar == std::string::npos) {
        label = entry;
        flag = 1;
        return;
    }
    label = entry.substr(0, bar);
    if (bar + 1 < entry.size() && entry[bar + 1] == '0') flag = 0;
}

// Skips the columns of the levels above to reach the first column of this one. With counts 1, 2, 1
// and level 3 it adds 1 + 2 and takes values[3]; levels 0 and 1 both give column 0. A column
// beyond the row gives an empty text.
std::string level_value(INPUT* p, std::span<const int> level_counts, int level, std::span<const std::string> values,
                        std::span<const ColumnFormat> formats, std::span<const int> widths,
                        std::span<const int> precisions, std::span<const int> types) {
    std::size_t column = 0;
    for (int i = 0; i + 1 < level && static_cast<std::size_t>(i) < level_counts.size(); ++i)
        column += static_cast<std::size_t>(std::max(level_counts[i], 0));
    std::string out;
    if (column >= values.size()) return out;
    // The type, width and precision lists may be shorter than the row; a missing entry counts as
    // 0.
    auto at = [column](std::span<const int> a) { return column < a.size() ? a[column] : 0; };
    format_num_col(p, out, values[column], at(types), formats, at(widths), at(precisions), static_cast<int>(column));
    return out;
}

// Names are indexed by the level itself, whereas level_counts holds level 1 at index 0.
std::string name_of(std::span<const std::string> names, int level) {
    return level >= 0 && static_cast<std::size_t>(level) < names.size() ? names[level] : std::string();
}

}  // namespace

// "1;2|5" sets level 2 and style 5. Both are stored before they are checked, so a refused substyle
// can still have changed them.
int read_substyle_fields(INPUT* p, int& level, ReportStyle& style) {
    const std::vector<std::string> items = setargs(p->substyle, SUBSTYLE_ITEMS);
    if (items.empty() || std::atoi(items[0].c_str()) != 1) return set_errmsg(p, sqformat(p, "SQ1620", {}) + "\n");
    if (items.size() > 1) {
        auto bar = items[1].find('|');
        if (bar != std::string::npos) {
            level = std::atoi(items[1].substr(0, bar).c_str());
            style = ReportStyle{std::atoi(items[1].substr(bar + 1).c_str())};
        }
    }
    // Without a bar in the second field, these checks judge the values the caller passed in.
    if (level < 2) return set_errmsg(p, sqformat(p, "SQ1621", {}) + "\n");
    if (std::find(std::begin(SUBSTYLES_ALLOWED), std::end(SUBSTYLES_ALLOWED), style) == std::end(SUBSTYLES_ALLOWED))
        return set_errmsg(p, sqformat(p, "SQ1622", {}) + "\n");
    return 0;
}

// A drill report without a substyle leaves level and substyle_style as they were; one that has a
// substyle is checked like any other style.
int get_substyle_info(INPUT* p, int& level) {
    if (p->substyle.empty()) {
        if (p->repstyle == STYLE_DRILL) return 0;
        return set_errmsg(p, sqformat(p, "SQ1675", {}) + "\n");
    }
    return read_substyle_fields(p, level, p->substyle_style);
}

int get_xtab_summ_label(INPUT* p, int levels, std::span<std::string> labels, std::span<int> flags) {
    // One place in each span is kept for the grand total at index 0, hence the - 1. Three levels
    // with spans of 4 give n = 3, with spans of 3 only 2.
    const int n = std::max(0, std::min({levels, static_cast<int>(labels.size()) - 1, static_cast<int>(flags.size()) - 1}));
    if (labels.empty() || flags.empty()) return 0;
    for (int i = 1; i <= n; ++i) {
        labels[i] = XTAB_LEVEL_LABEL;
        flags[i] = 1;
    }
    labels[0] = XTAB_GRAND_LABEL;
    flags[0] = 1;
    if (p->slabel.empty()) return 0;
    const std::vector<std::string> entries = setargs(p->slabel, MAX_XTAB_LABELS);
    const int count = static_cast<int>(entries.size());
    // Only a list longer than the levels names the grand total, and its last entry does so. For
    // two levels "A;B;C" puts A at 1, B at 2 and C at 0, while "A;B" leaves the default grand
    // total label.
    if (count > n) {
        const std::string& last = entries.back();
        if (!last.empty() && last != "null") read_label(last, labels[0], flags[0]);
    }
    for (int i = 0; i < std::min(count, n); ++i) {
        const std::string& e = entries[i];
        if (e.empty() || e.starts_with("null")) continue;
        read_label(e, labels[i + 1], flags[i + 1]);
    }
    return 0;
}

int get_column_label(INPUT* p, std::string& out, std::span<const int> level_counts, const BreakFunction& fn,
                     std::span<const std::string> values, std::span<const std::string> names,
                     std::span<const ColumnFormat> formats, std::span<const int> widths,
                     std::span<const int> precisions, std::span<const int> types) {
    std::string value = level_value(p, level_counts, fn.level, values, formats, widths, precisions, types);
    // A label beginning "null" asks for the composed text, such as "Sum of Region" before the
    // value. A null function name is written as an empty text, since a string cannot be built from
    // it.
    if (!fn.label.starts_with("null")) out = fn.label + " <font color=blue>" + value + "</font>";
    else out = std::string(fn.name ? fn.name : "") + " of " + name_of(names, fn.level) + " <font color=blue>" + value + "</font>";
    return 0;
}

int get_column_savelabel(INPUT* p, std::string& out, std::span<const int> level_counts, int level,
                         std::span<const std::string> values, std::span<const std::string> names,
                         std::span<const ColumnFormat> formats, std::span<const int> widths,
                         std::span<const int> precisions, std::span<const int> types) {
    std::string value = level_value(p, level_counts, level, values, formats, widths, precisions, types);
    out = name_of(names, level) + " <font color=blue>" + value + "</font>";
    return 0;
}
