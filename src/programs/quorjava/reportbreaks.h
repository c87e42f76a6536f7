// The lines of a report as the report-file generator lays them out: the definition's break
// groups with a header line each, the detail rows, the break summaries of every "startfun="
// function (formulas included) when a group ends, and the report summaries at the end. The
// texts are those of the engine's pages: labels "Sum of Dept 10", numbers by the column's
// number format or decimals.
#pragma once

#include <string>
#include <vector>

#include "reportdef.h"

struct ReportLine {
    enum class Kind { group, detail, summary };
    Kind kind = Kind::detail;
    int level = 0;                   // group and summary lines: the break level, 0 the report
    std::string label;               // group: "Dept: 10"; summary: "Sum of Dept 10"
    std::vector<std::string> cells;  // detail: each column's text; summary: the values by column
};

class BreakLayout {
public:
    explicit BreakLayout(const ReportDefinition& def);

    // One record of the data: the summary lines of the groups it ends, the header lines of the
    // groups it begins and its detail line, appended to out.
    void row(const std::vector<std::string>& fields, std::vector<ReportLine>& out);
    // After the last record: the summary lines of the open groups and of the report.
    void end(std::vector<ReportLine>& out);

private:
    struct Running {
        double total = 0;
        double maximum = 0;
        double minimum = 0;
        long long count = 0;
        bool started = false;
        std::string previous;  // distinct count: the column's previous value in the group
    };
    int level_of_column(int column0) const;
    std::string level_label(int level) const;
    std::string break_value(int level) const;
    std::string fixed(double value, int decimals) const;
    std::string raw_text(std::size_t f);
    void summaries(int level, std::vector<ReportLine>& out);
    void close_levels(int from, std::vector<ReportLine>& out);

    const ReportDefinition& def_;
    std::vector<int> first_;  // first column (0-based) of each level, and one past the last
    std::vector<Running> running_;
    std::vector<std::string> current_;  // the values of the open groups' break columns
    bool any_row_ = false;
    std::string shown_;
};
