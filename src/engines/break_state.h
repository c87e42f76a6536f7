// The break bookkeeping of the engines that group rows by their leading columns (break
// report, master-detail, drill-down and drill-to-style): the current and previous row's
// values, the label of each level's first column, the group values the summary labels show,
// and the views of the columns that the summary and formula texts read.
//
// Rows stream through it: the views point into the frame's fetch and previous-row buffers,
// and the group values are formatted into strings kept from group to group.
#pragma once

#include <cassert>
#include <string>
#include <vector>

#include "engines/brkfun.h"
#include "engines/skeleton.h"

class BreakState {
public:
    // The frame outlives the state (an engine declares its frame first).
    explicit BreakState(EngineFrame& frame) : f_(frame) {}
    BreakState(const BreakState&) = delete;
    BreakState& operator=(const BreakState&) = delete;

    // After the frame's read_breaks and alloc_previous: the row views and each level's label.
    void bind();

    const char* current(int column) const {
        assert(column >= 0 && static_cast<std::size_t>(column) < current_.size());
        return current_[static_cast<std::size_t>(column)];
    }
    const char* previous(int column) const {
        assert(column >= 0 && static_cast<std::size_t>(column) < previous_.size());
        return previous_[static_cast<std::size_t>(column)];
    }
    // The rows as the summary functions read them.
    const char* const* current_row() const { return current_.data(); }
    char* const* previous_row() const { return previous_.data(); }
    // Whether the column's value differs from the previous row's.
    bool changed(int column) const;
    // Keeps the column's value as the previous row's.
    void keep(int column) { f_.keep_previous(column, current(column)); }

    // The label of the level's first column, and the group value the last refresh gave it.
    const std::string& level_label(int level) const {
        assert(level >= 1 && static_cast<std::size_t>(level) < level_labels_.size());
        return level_labels_[static_cast<std::size_t>(level)];
    }
    const std::string& break_value(int level) const {
        assert(level >= 1 && static_cast<std::size_t>(level) < break_values_.size());
        return break_values_[static_cast<std::size_t>(level)];
    }
    // The group values of the levels from from_level on, from the previous row (the group that
    // ended), formatted as their columns and escaped as page text.
    void refresh_break_values(int from_level);

    SummaryColumns summary_columns() const;
    FormulaContext formula_context() const;
    // The text of function index's finished group, by its column's number format unless it
    // counts (its accumulators restart).
    void summary_text(SummarySet& set, int index, std::string& out) const;

private:
    EngineFrame& f_;
    std::vector<const char*> current_;
    std::vector<char*> previous_;
    std::vector<std::string> level_labels_;  // [level]; entry 0 unused
    std::vector<std::string> break_values_;  // [level]; entry 0 unused
    std::string escape_scratch_;
};
