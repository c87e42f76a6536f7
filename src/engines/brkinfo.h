// Readers the engines call at the start of a run to turn the ";"-lists of the run context
// into values: the sub-style of a drill-to-style report ("substyle="), the break levels
// ("startbrk="), the value prefixes and suffixes of the columns ("rprefix=", "rsuffix="),
// the cross-tab summary labels ("slabel="), and the label texts of break rows.
#pragma once

#include <span>
#include <string>

#include "core/input.h"
#include "output/format.h"

struct BreakFunction;

// Most items read from one of these lists.
inline constexpr int MAX_LIST_ITEMS = 256;

// Reads startbrk: the level count into levels, then the column count of each level into
// counts (at most counts.size()). An empty startbrk gives 0 and touches nothing. 0, or -1
// with SQ1615 when a count is below 1.
int get_break_info(INPUT* pinput, std::span<int> counts, int& levels);
// Fills the first count prefixes and suffixes from rprefix and rsuffix; missing entries and
// entries beginning "null" get the empty text. Always 0.
int get_prefix_suffix_info(INPUT* pinput, std::span<std::string> prefixes, std::span<std::string> suffixes,
                           const std::string& empty, int count);

// Labels of the cross-tab summary rows.
inline constexpr const char* XTAB_LEVEL_LABEL = "Total of";
inline constexpr const char* XTAB_GRAND_LABEL = "Grand Total";
// Entries read from slabel for the cross-tab.
inline constexpr int MAX_XTAB_LABELS = 8;

// Reads substyle "1;<level>|<style>": the level into level, the style into substyle_style.
// A drill report (repstyle 5) needs none. 0, or -1 with SQ1675, SQ1620, SQ1621 or SQ1622.
int get_substyle_info(INPUT* pinput, int& level);
// The fields of a set substyle, for every reader of it: the first must be 1; level and style are
// read from a second field holding "<level>|<style>" (else left as they are); the level must be
// 2 or more and the style one a drill list can open. 0, or -1 with SQ1620, SQ1621 or SQ1622.
int read_substyle_fields(INPUT* pinput, int& level, ReportStyle& style);
// Labels and on/off flags of the summary rows of levels 1..levels (index 0 the grand total),
// from slabel; labels and flags hold levels + 1 entries. Always 0.
int get_xtab_summ_label(INPUT* pinput, int levels, std::span<std::string> labels, std::span<int> flags);
// The label of a break row of level fn.level: "<label> <font color=blue>value</font>", or,
// for the label "null...", "<function> of <names[level]> <font color=blue>value</font>".
// The value is the level's first column in the row, formatted as that column. 0.
int get_column_label(INPUT* pinput, std::string& out, std::span<const int> level_counts, const BreakFunction& fn,
                     std::span<const std::string> values, std::span<const std::string> names,
                     std::span<const ColumnFormat> formats, std::span<const int> widths,
                     std::span<const int> precisions, std::span<const int> types);
// "<names[level]> <font color=blue>value</font>" for a break row of level. 0.
int get_column_savelabel(INPUT* pinput, std::string& out, std::span<const int> level_counts, int level,
                         std::span<const std::string> values, std::span<const std::string> names,
                         std::span<const ColumnFormat> formats, std::span<const int> widths,
                         std::span<const int> precisions, std::span<const int> types);
