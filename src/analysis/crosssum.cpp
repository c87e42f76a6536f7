/*
 * Turns a cross-tab's request strings into summary settings and computes its formula measures.
 * Each measure gets a row-summary type and a vertical kind, and each break level a flag for its
 * summary rows. Formula measures occupy the slots after the plain ones in a values array, so they
 * can be recomputed in place whenever the plain values change. The rest tests sums for zero and
 * sizes the label lists.
 */
#include "analysis/crosssum.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engines/brkinfo.h"
#include "core/postfix.h"
#include "core/strclean.h"
#include "core/strlist.h"

bool XTabSummaryInfo::any_vertical() const {
    for (int k : kinds)
        if (k > 0) return true;
    return false;
}

bool XTabSummaryInfo::any_row_summary() const {
    for (int t : types)
        if (t != ROWSUM_NONE) return true;
    return false;
}

bool XTabSummaryInfo::any_kind(int kind) const {
    for (int k : kinds)
        if (k == kind) return true;
    return false;
}

int get_crosstab_summ_info(INPUT* pinput, int m, XTabSummaryInfo& info, int row_dims) {
    info.types.assign(static_cast<std::size_t>(m), 0);
    info.kinds.assign(static_cast<std::size_t>(m), 0);
    std::string meas = pinput->meas;
    remove_semicolon(meas);
    if (!meas.empty()) {
        const std::vector<std::string> entries = setargs(meas, XTAB_MAX_SUMMARY_ENTRIES);
        // An entry "2|3" gives type 2 and kind 3; without a bar the kind stays 0. Measures beyond
        // the last entry keep 0 for both, and entries beyond m are ignored.
        for (std::size_t i = 0; i < entries.size() && i < static_cast<std::size_t>(m); ++i) {
            info.types[i] = std::atoi(entries[i].c_str());
            const std::size_t bar = entries[i].find('|');
            if (bar != std::string::npos) info.kinds[i] = std::atoi(entries[i].c_str() + bar + 1);
        }
    }
    info.levels = 0;
    info.break_entries.clear();
    std::string brk = pinput->startbrk;
    remove_semicolon(brk);
    if (!brk.empty()) {
        const std::vector<std::string> items = setargs(brk, 256);
        int levels = items.empty() ? 0 : std::atoi(items[0].c_str());
        if (levels < 0) levels = 0;
        // With 3 row dimensions a requested 5 becomes 2; with none the result is 0, not -1.
        if (levels > row_dims - 1) levels = row_dims > 0 ? row_dims - 1 : 0;
        info.levels = levels;
        for (int l = 0; l < levels; ++l) {
            // Item 0 is the level count, so the entry of level l sits at l + 1.
            const std::size_t k = static_cast<std::size_t>(l) + 1;
            // A level without an entry gets its summary rows.
            info.break_entries.push_back(k < items.size() ? std::atoi(items[k].c_str()) : 1);
        }
    }
    return 0;
}

int compute_xtab_formula(INPUT*, std::string_view formula, int plain, const double* values, double& result) {
    std::string text;
    text.reserve(formula.size() + 64);
    for (std::size_t i = 0; i < formula.size();) {
        const char c = formula[i];
        // An "m" not followed by a digit is copied through as ordinary formula text.
        if ((c == 'm' || c == 'M') && i + 1 < formula.size() && formula[i + 1] >= '0' && formula[i + 1] <= '9') {
            std::size_t j = i + 1;
            long n = 0;
            while (j < formula.size() && formula[j] >= '0' && formula[j] <= '9') {
                // Growth stops once n reaches 100000, so a long digit run can't overflow, yet its
                // digits are still consumed.
                if (n < 100000) n = n * 10 + (formula[j] - '0');
                ++j;
            }
            // A reference to no plain measure makes the formula fail.
            if (n < 1 || n > plain) return -1;
            const double v = values[n - 1];
            char number[400];  // "%.4f" of any double
            // A null counts as 0 here, and the value enters the text with four decimals: a third
            // becomes 0.3333.
            std::snprintf(number, sizeof number, "%.4f", test_crosstab_null(v) ? 0.0 : v);
            text += number;
            i = j;
        } else {
            text += c;
            ++i;
        }
        if (text.size() >= XTAB_FORMULA_MAX) return -1;
    }
    PostfixStatus status;
    double value = 0;
    const int rc = evaluateExpression(status, text, &value);
    if (rc == EVAL_OK && std::isfinite(value)) {
        result = value;
        return 0;
    }
    return rc == EVAL_DIVIDE_BY_ZERO ? 2 : -1;
}

void calc_xtab_formula(INPUT* pinput, int plain, int m, double* values) {
    // Formulas read only the first plain values, so none sees another's result and their order
    // doesn't matter. With plain 2, the first formula lands in values[2]. A division by zero and
    // any other failure both store XTAB_NULL.
    for (int f = 0; f < pinput->formula_count && plain + f < m && f < XTAB_MAX_FORMULAS; ++f) {
        double r = 0;
        values[plain + f] =
            compute_xtab_formula(pinput, pinput->formulas[static_cast<std::size_t>(f)], plain, values, r) == 0
                ? r
                : XTAB_NULL;
    }
}

int check_all_zero_values(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (std::fabs(values[i]) > XTAB_ZERO) return 0;
    return 1;
}

void get_xtab_summ_label(INPUT* pinput, int levels, std::vector<std::string>& labels, std::vector<int>& flags) {
    // One slot more than the levels, for the grand total at index 0; a negative count is taken as
    // 0.
    const std::size_t n = static_cast<std::size_t>(levels < 0 ? 0 : levels) + 1;
    labels.assign(n, std::string());
    flags.assign(n, 1);
    // The spans select the other overload, which fills the presized vectors and can't resize them.
    get_xtab_summ_label(pinput, levels, std::span<std::string>(labels), std::span<int>(flags));
}
