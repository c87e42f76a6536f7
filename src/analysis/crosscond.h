// Conditional formats ("bgcond=") of the measure cells of a cross-tab: one condition list per
// measure, compared as numbers, and the data alerts of the conditions that name recipients.
#pragma once

#include <string>
#include <vector>

#include "output/conditions.h"
#include "output/listing.h"

struct INPUT;

class MeasureConditionSet {
public:
    MeasureConditionSet() = default;
    ~MeasureConditionSet();
    MeasureConditionSet(const MeasureConditionSet&) = delete;
    MeasureConditionSet& operator=(const MeasureConditionSet&) = delete;

    // Reads bgcond for m measures; the measure labels name the alert ids. While the set lives
    // the labels are the run's published column labels. 0, or -1 with the message set.
    int read(INPUT* pinput, const std::vector<std::string>& measure_labels);
    // The conditions of measure j for format_measure_col, or nullptr when it has none.
    const MeasureConditions* of(int j) const;
    // Mails the alerts that fired.
    void send_alerts();

private:
    INPUT* p_ = nullptr;
    std::vector<ColumnConditions> conditions_;
    std::vector<MeasureConditions> lookups_;
    std::vector<std::string> labels_;
    std::vector<char*> label_pointers_;
    std::string value_;
};
