// Cross-tab summary settings, formula measures and summary labels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/crosscell.h"
#include "core/input.h"

// Measures of a cross-tab (after the first item of axis2) and formula labels.
inline constexpr int XTAB_MAX_MEASURES = 15;
inline constexpr int XTAB_MAX_FORMULAS = MAX_FORMULAS;
// Summary entries read from meas, labels from slabel.
inline constexpr int XTAB_MAX_SUMMARY_ENTRIES = 17;
inline constexpr int XTAB_MAX_SUMMARY_LABELS = 8;
// A formula text after its measures are substituted.
inline constexpr std::size_t XTAB_FORMULA_MAX = 1024;
// Sums within this distance of 0 count as 0.
inline constexpr double XTAB_ZERO = 1e-9;

// Row-summary types and vertical-summary kinds of interest.
inline constexpr int ROWSUM_NONE = 0;
inline constexpr int ROWSUM_PERCENT = 2;
inline constexpr int ROWSUM_SHARE_OF_GRAND = 4;
inline constexpr int VSUM_NONE = 0;
inline constexpr int VSUM_PERCENT = 2;
inline constexpr int VSUM_SUM_AND_PERCENT = 3;

struct XTabSummaryInfo {
    std::vector<int> types;          // per measure: row-summary type
    std::vector<int> kinds;          // per measure: vertical-summary kind
    int levels = 0;                  // break levels (at most row dimensions - 1)
    std::vector<int> break_entries;  // per level: 0 writes no summary rows
    bool any_vertical() const;
    bool any_row_summary() const;
    bool any_kind(int kind) const;
};

// Reads meas and startbrk for m measures and the given number of row dimensions. 0.
int get_crosstab_summ_info(INPUT* pinput, int m, XTabSummaryInfo& info, int row_dims);

// Evaluates one formula over the plain measures (referenced "m1", "m2", ...). 0 with result
// set; 2 for a division by zero; -1 for any other failure (a bad text, a reference outside
// the plain measures, a text too long once substituted). Leaves errmsg and error untouched.
int compute_xtab_formula(INPUT* pinput, std::string_view formula, int plain, const double* values, double& result);

// Recomputes the formula measures (the last formula_count of m) of values from its plain ones.
void calc_xtab_formula(INPUT* pinput, int plain, int m, double* values);

// 1 when every value lies within XTAB_ZERO of 0 (also for no values).
int check_all_zero_values(const double* values, std::size_t count);

// Label 0: the grand-total label, labels 1..levels the break labels; flags 1 append the
// value or measure label.
void get_xtab_summ_label(INPUT* pinput, int levels, std::vector<std::string>& labels, std::vector<int>& flags);
