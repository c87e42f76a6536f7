// Readers the engines call at the start of a run to turn the ";"-lists of the run context
// into values: the break levels ("startbrk=") and the value prefixes and suffixes of the
// columns ("rprefix=", "rsuffix=").
#pragma once

#include <span>
#include <string>

#include "core/input.h"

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
