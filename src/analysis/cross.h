// The cross-tab engine: driver and row file, the tables handed from the dimension builder to
// the page writer, and the writers of the pivot (HTML pages, CSV text, XML document).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/crosscell.h"
#include "core/input.h"

class PageSet;

// Row plus column dimensions of one cross-tab.
inline constexpr int XTAB_MAX_DIMENSIONS = 7;
// Fields read from one line of the row file.
inline constexpr int XTAB_MAX_ROW_FIELDS = 24;
// Items of a copy of axis2 or axis3 split by the checks.
inline constexpr int XTAB_MAX_AXIS_ITEMS = 128;

// Everything the page writer needs of one pivot.
struct CrosstabModel {
    int row_dims = 0;
    int col_dims = 0;
    int m = 0;      // measures, formula measures included
    int plain = 0;  // measures without the formula measures
    std::vector<std::string> dim_labels;             // row dimensions first
    std::vector<std::string> measure_labels;
    std::vector<std::vector<std::string>> values;    // distinct values per dimension
    XTabStore* cells = nullptr;
    int part = 0;
    std::string saved_name;
    int count(int d) const { return static_cast<int>(values[static_cast<std::size_t>(d)].size()); }
};

// Axis checks; on the pivot path stores the number of dimensions. With an empty axis3 runs
// the cross-tab as a plain report and returns 0. 0 or -1.
int check_dim_meas(INPUT* pinput, int& dimensions, int part);
// Rewrites the cross-tab summaries into break functions for the plain-report rerun. 0 or -1.
int convert_crosstab_summ_info(INPUT* pinput, int row_dims);
// Reads the row file back and hands its tables to the dimension builder. 0 or -1.
int set_rdb_crosstab(PageSet& pages, std::FILE* rows_file, long long rows, INPUT* pinput, int part,
                     const std::string& saved_name);
// The one-axis cross-tab (no row dimensions). 0 or -1.
int build_one_dim_crosstab(PageSet& pages, std::FILE* rows_file, long long rows, INPUT* pinput, int part,
                           const std::string& saved_name);
// The page writer: sorts the cells and writes the whole output. 0, or -1 with errmsg set.
int crosstab_report(INPUT* pinput, PageSet& pages, CrosstabModel& model);

// XML document of a cross-tab (out_type 11).
int crosstab_XML_header(INPUT* pinput, std::FILE* stream, const CrosstabModel& model);
int writeXMLYBreak(INPUT* pinput, std::FILE* stream, const CrosstabModel& model);
// The value index of every dimension of a place (row dimensions first).
void getBreakPosition(std::uint64_t place, const CrosstabModel& model, std::vector<int>& indexes);
