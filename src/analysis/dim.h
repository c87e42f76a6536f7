// The dimension builder: the distinct values of every dimension (each value kept once), the
// place of every row in the grid of the dimensions, and the hand-over of the cross-tab cells
// to the page writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/cross.h"
#include "core/input.h"

// The distinct values of one dimension in order of first appearance (or sorted).
class DimValues {
public:
    // The index of text, appending it when it is new.
    int add_field(std::string_view text);
    // The index of text, or -1.
    int find(std::string_view text) const;
    const std::vector<std::string>& values() const { return values_; }
    std::size_t size() const { return values_.size(); }
    // Sorts by compareNODE of the given type, descending for direction 2; indexes follow.
    void qsort_field(int type, int direction);
    std::vector<std::string> release();

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };
    std::vector<std::string> values_;
    std::unordered_map<std::string, int, Hash, Equal> index_;
};

// Splits a trimmed row-file line at ";" into at most max fields. The count of fields.
int split_row_line(std::string_view line, std::string_view* fields, int max);

// Reads the rows of the row file (from its start, `rows` lines) into the value lists and the
// cell store of model, then runs the page writer. model holds the labels and counts on entry.
// 0, or -1 with errmsg set.
int create_dim(INPUT* pinput, PageSet& pages, std::FILE* rows_file, long long rows, CrosstabModel& model);
