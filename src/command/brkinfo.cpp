/*
 * Turns text lists of the run context into arrays the caller owns, bounding each write by the
 * span's size and leaving the stored text as it was.
 */
#include "command/brkinfo.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"

int get_break_info(INPUT* pinput, std::span<int> counts, int& levels) {
    if (pinput->startbrk.empty()) return 0;
    std::string text = pinput->startbrk;
    remove_semicolon(text);
    const std::vector<std::string> items = setargs(text, MAX_LIST_ITEMS);
    if (items.empty()) return 0;
    levels = std::atoi(items[0].c_str());
    // Item 0 was the level count, so item i lands in counts[i - 1]: items 2, 5, 3 give levels 2
    // and counts 5, 3.
    for (std::size_t i = 1; i < items.size() && i - 1 < counts.size(); ++i) {
        const int n = std::atoi(items[i].c_str());
        // Text that is not a number reads as 0 and fails here too; levels and the earlier counts
        // are already written by then.
        if (n < 1) return set_errmsg(pinput, sqformat(pinput, "SQ1615", {}) + "\n");
        counts[i - 1] = n;
    }
    return 0;
}

namespace {

void fill_affixes(const std::string& list, std::span<std::string> out, const std::string& empty, int count) {
    if (list.empty()) return;
    const std::vector<std::string> items = setargs(list, MAX_LIST_ITEMS);
    // A negative count becomes 0 before the cast, which would otherwise make it a huge size.
    const std::size_t n = std::min({items.size(), out.size(), static_cast<std::size_t>(std::max(count, 0))});
    for (std::size_t i = 0; i < n; ++i) out[i] = items[i].rfind("null", 0) == 0 ? empty : items[i];
}

}  // namespace

int get_prefix_suffix_info(INPUT* pinput, std::span<std::string> prefixes, std::span<std::string> suffixes,
                           const std::string& empty, int count) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    // Defaults go in first, because fill_affixes leaves slots beyond the end of a short list
    // untouched.
    for (std::size_t i = 0; i < n && i < prefixes.size(); ++i) prefixes[i] = empty;
    for (std::size_t i = 0; i < n && i < suffixes.size(); ++i) suffixes[i] = empty;
    fill_affixes(pinput->rprefix, prefixes, empty, count);
    fill_affixes(pinput->rsuffix, suffixes, empty, count);
    return 0;
}
