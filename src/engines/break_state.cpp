/*
 * Compares the current row with the previous one and prepares the texts and column views that
 * summary rows are built from. bind runs once and stores pointers into the frame's buffers;
 * afterwards changed and the accessors read whatever row those buffers hold. When a group ends,
 * refresh_break_values must run before the break values are used, and before the previous row is
 * overwritten. The accumulators are not held here but in the SummarySet the caller passes in.
 */
#include "engines/break_state.h"

#include <cassert>
#include <cstring>

#include "core/escape.h"
#include "output/cellfmt.h"

void BreakState::bind() {
    // The engines refuse a report whose break columns leave no detail column before this.
    assert(f_.levels >= 0 && f_.break_columns < f_.ncols);
    const auto n = static_cast<std::size_t>(f_.ncols);
    current_.assign(n, nullptr);
    previous_.assign(n, nullptr);
    // The pointers are taken once and not per row, so the frame's buffers must stay where they are
    // while rows are fetched.
    for (int i = 0; i < f_.ncols; ++i) {
        current_[static_cast<std::size_t>(i)] = f_.value(i);
        previous_[static_cast<std::size_t>(i)] = f_.previous(i);
    }
    const auto levels = static_cast<std::size_t>(f_.levels) + 1;
    level_labels_.assign(levels, std::string());
    break_values_.assign(levels, std::string());
    // first is the running sum of the level counts: with counts 2 and 1, level 1 takes its label
    // from column 0 and level 2 from column 2.
    for (int l = 1, first = 0; l <= f_.levels; ++l) {
        assert(first < f_.ncols);
        level_labels_[static_cast<std::size_t>(l)] = f_.labels[static_cast<std::size_t>(first)];
        break_values_[static_cast<std::size_t>(l)].reserve(SUMMARY_TEXT_SIZE);
        first += f_.level_counts[static_cast<std::size_t>(l - 1)];
    }
}

// The comparison is byte by byte on the fetched text, so "1" and "1.0" differ, as do upper and
// lower case. Neither pointer may be null.
bool BreakState::changed(int column) const { return std::strcmp(current(column), previous(column)) != 0; }

void BreakState::refresh_break_values(int from_level) {
    assert(from_level >= 1 && from_level <= f_.levels);
    int first = 0;
    // The walk starts at level 1 even when from_level is deeper, because first depends on all the
    // counts before it. Outer levels keep their text, as their groups have not ended.
    for (int level = 1; level <= f_.levels; ++level) {
        if (level >= from_level) {
            const auto k = static_cast<std::size_t>(first);
            std::string& value = break_values_[static_cast<std::size_t>(level)];
            format_num_col(f_.p, value, previous_[k], f_.data_kinds[k], f_.formats, f_.precisions[k], f_.scales[k],
                           first);
            // The summary labels show the value as text.
            html_text_in_place(value, escape_scratch_);
        }
        first += f_.level_counts[static_cast<std::size_t>(level - 1)];
    }
}

// The spans refer to the frame's own vectors, cut to ncols entries, so each vector must hold at
// least that many and must not be resized while the result is in use.
SummaryColumns BreakState::summary_columns() const {
    const auto n = static_cast<std::size_t>(f_.ncols);
    SummaryColumns c;
    c.precisions = std::span<const int>(f_.precisions.data(), n);
    c.scales = std::span<const int16_t>(f_.scales.data(), n);
    c.prefixes = std::span<const std::string>(f_.prefixes.data(), n);
    c.suffixes = std::span<const std::string>(f_.suffixes.data(), n);
    c.formats = f_.formats;
    c.data_kinds = std::span<const int>(f_.data_kinds.data(), n);
    c.current = current_.data();
    c.level_labels = level_labels_;
    c.break_values = break_values_;
    return c;
}

FormulaContext BreakState::formula_context() const {
    const auto n = static_cast<std::size_t>(f_.ncols);
    return FormulaContext{std::span<const std::string>(f_.prefixes.data(), n),
                          std::span<const std::string>(f_.suffixes.data(), n), f_.formats, level_labels_,
                          break_values_};
}

// Although the method is const, it changes set, where the finished group's accumulators restart. A
// second call for the same group would therefore not give the same text.
void BreakState::summary_text(SummarySet& set, int index, std::string& out) const {
    assert(index >= 0 && index < set.function_count);
    const BreakFunction& fn = set.functions[static_cast<std::size_t>(index)];
    // The function readers accept only columns of the select list and levels of the report.
    assert(fn.column >= 1 && fn.column <= f_.ncols);
    assert(fn.level >= 0 && fn.level <= f_.levels);
    group_summary_value(f_.p, set, index, fn.level, summary_columns(), out, nullptr);
}
