// Column header rows, measure cells of cross-tabs, and the HTML listing page of documents.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/code_types.h"
#include "output/format.h"

struct INPUT;

// Listing page columns.
inline constexpr std::size_t LISTING_NAME_WIDTH = 35;
inline constexpr std::size_t LISTING_OWNER_WIDTH = 20;
inline constexpr std::size_t LISTING_TYPE_WIDTH = 7;
inline constexpr std::size_t LISTING_DATE_WIDTH = 16;
inline constexpr std::size_t LISTING_DESCRIPTION_WIDTH = 40;
// Listing kind of an n-tier report.
inline constexpr int LISTING_NTIER = 4;

// 1 for the output types that carry a spreadsheet copy (2, 3, 7), else 0.
int isExcelOutType(OutputType out_type);

// The column header row of columns first .. count - 1. 0, or negative on a failed write.
int detail_header(INPUT* pinput, std::FILE* stream, std::span<const std::string> labels,
                  std::span<const int> alignments, std::span<const int> widths, int first, int count);

// The conditions of one measure column: receives the "%.2f" text of the value and gives the
// background attribute and font text of the first holding condition (empty when none).
using MeasureConditions = std::function<void(std::string_view value_text, std::string& bg, std::string& font)>;

// One right-aligned measure cell. conditions is nullptr when the column has none.
int format_measure_col(INPUT* pinput, std::FILE* stream, int column, double value,
                       std::span<const ColumnFormat> formats, const MeasureConditions* conditions, int highlight,
                       int use_conditions, int bold);

// One row of the listing page; row 0 or 1 creates the page as compound_out. 0, or -1 when
// the page cannot be created.
int one_page_html(INPUT* pinput, std::string_view name, std::string_view date, std::string_view owner,
                  std::string_view description, int kind, int row);
// Closes the listing page opened by one_page_html (compound_out is then none). 0, or -1 when
// the close failed. The page is closed only through this call.
int close_listing_page(INPUT* pinput);
