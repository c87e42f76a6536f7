// The questions about the run context's codes (their types and names are in core/code_types.h).
// Ask them through these predicates rather than comparing codes one by one, so each rule lives
// once.
#pragma once

#include "core/code_types.h"
#include "core/input.h"

// A cross-tab block code (plain or parameterised).
constexpr bool crosstab_code(BlockCode code) { return code == STATE_CROSS || code == STATE_PCROSS; }
// The current block is a cross-tab.
inline bool crosstab_state(const INPUT* p) { return crosstab_code(p->state); }
// The block a report runs under was a cross-tab (its axis3 rerun as a plain report).
inline bool crosstab_prev(const INPUT* p) { return crosstab_code(p->prev_state); }
// The current block is, or was rewritten from, a cross-tab: its outputs go to the crosstab folder.
inline bool crosstab_block(const INPUT* p) { return crosstab_state(p) || crosstab_prev(p); }

// Output types that carry a spreadsheet copy of the page.
constexpr bool spreadsheet_output(OutputType out_type) {
    return out_type == OUT_HTML_SPREADSHEET || out_type == OUT_HTML_CSV_SPREADSHEET ||
           out_type == OUT_HTML_SPREADSHEET_PDF;
}
inline bool spreadsheet_output(const INPUT* p) { return spreadsheet_output(p->out_type); }
// Output types that write a CSV copy beside the page.
constexpr bool csv_copy_output(OutputType out_type) {
    return out_type == OUT_HTML_CSV || out_type == OUT_HTML_CSV_SPREADSHEET || out_type == OUT_HTML_SPREADSHEET_PDF;
}
// Output types whose rows the list and cross-tab writers put into a CSV file: the CSV twin of
// the pages (with or without the spreadsheet link) and the CSV file without pages.
constexpr bool csv_rows_output(OutputType out_type) {
    return out_type == OUT_HTML_CSV || out_type == OUT_HTML_CSV_SPREADSHEET || out_type == OUT_CSV_NULL;
}
// The XML outputs (row- or column-based).
constexpr bool xml_output(OutputType out_type) { return out_type == OUT_XML || out_type == OUT_XML_COLUMNS; }
inline bool xml_output(const INPUT* p) { return xml_output(p->out_type); }
// Output types a generator program draws instead of the engine's pages: the PDF and the Java
// report page.
constexpr bool generator_output(OutputType out_type) { return out_type == OUT_PDF || out_type == OUT_JAVA_REPORT; }
// Output types drawn from the definition's recorded lines: the generators', XML, and the PDF
// copy of a break report.
constexpr bool recorded_definition_output(OutputType out_type) {
    return generator_output(out_type) || out_type == OUT_HTML_SPREADSHEET_PDF || xml_output(out_type);
}
