/*
 * Ties the condition lists of a run to the measures of a cross-tab. read loads the lists,
 * publishes the measure labels in the INPUT and builds one lookup per measure that has conditions;
 * the writer fetches these with of while it formats cells, and send_alerts comes last. The lookups
 * capture this object and the INPUT, so both must outlive their use.
 */
#include "analysis/crosscond.h"

#include "core/input.h"
#include "output/alert.h"

MeasureConditionSet::~MeasureConditionSet() {
    // Withdraws the labels only while they are still this set's own, so a pointer published later
    // by other code survives.
    if (p_ != nullptr && p_->col_labels == label_pointers_.data()) p_->col_labels = nullptr;
}

int MeasureConditionSet::read(INPUT* pinput, const std::vector<std::string>& measure_labels) {
    p_ = pinput;
    const int m = static_cast<int>(measure_labels.size());
    conditions_.assign(static_cast<std::size_t>(m), ColumnConditions{});
    lookups_.assign(static_cast<std::size_t>(m), MeasureConditions{});
    // Measures are numbers: "> 100" must compare 25.00 as a number, not as a text.
    const std::vector<int> types(static_cast<std::size_t>(m), CONDITION_NUMBER_TYPE);
    if (get_conditional_format_info(pinput, conditions_, m, types) != 0) return -1;
    labels_ = measure_labels;
    label_pointers_.assign(CONDITION_LABEL_COLUMNS, nullptr);
    // The pointers refer to the strings in labels_, which must not change while published;
    // measures past CONDITION_LABEL_COLUMNS get no label here.
    for (int j = 0; j < m && j < CONDITION_LABEL_COLUMNS; ++j)
        label_pointers_[static_cast<std::size_t>(j)] = labels_[static_cast<std::size_t>(j)].data();
    pinput->col_labels = label_pointers_.data();
    for (int j = 0; j < m; ++j) {
        if (conditions_[static_cast<std::size_t>(j)].count == 0) continue;
        lookups_[static_cast<std::size_t>(j)] = [this, j](std::string_view text, std::string& bg, std::string& font) {
            value_.assign(text);
            get_bg_font(conditions_[static_cast<std::size_t>(j)], CONDITION_NUMBER_TYPE, value_, bg, font, p_, j);
        };
    }
    return 0;
}

const MeasureConditions* MeasureConditionSet::of(int j) const {
    // An index out of range and a measure without conditions both give nullptr.
    if (j < 0 || static_cast<std::size_t>(j) >= lookups_.size() || !lookups_[static_cast<std::size_t>(j)]) return nullptr;
    return &lookups_[static_cast<std::size_t>(j)];
}

void MeasureConditionSet::send_alerts() {
    if (p_ != nullptr) alert_user(p_, conditions_, static_cast<int>(conditions_.size()));
}
