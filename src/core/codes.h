// The run context's codes: block and command codes (`state`, `prev_state`), report styles
// (`repstyle`) and output types (`out_type`). The integers are the system's own (definition
// files, logs and front ends carry them), so the names only label them. Ask the questions
// through the predicates below rather than comparing numbers, so each rule lives once.
#pragma once

#include "core/input.h"

// Block and command codes: what a start keyword or a command set `state` to.
inline constexpr int STATE_NONE = 0;  // between commands
inline constexpr int STATE_QUERY = 2;
inline constexpr int STATE_CONNECT = 7;
inline constexpr int STATE_REPORT = 8;
inline constexpr int STATE_CHART = 15;  // three-dimensional chart
inline constexpr int STATE_PARA = 18;
inline constexpr int STATE_DEFINITION_PRINT = 19;
inline constexpr int STATE_DELETE = 23;
inline constexpr int STATE_SCHEDULE = 24;
inline constexpr int STATE_GETSCHE = 25;
inline constexpr int STATE_FIND = 26;
inline constexpr int STATE_CUBE = 27;
inline constexpr int STATE_PARLIST = 29;
inline constexpr int STATE_JOIN = 31;
inline constexpr int STATE_CHART2D = 32;
inline constexpr int STATE_IMPSQL = 33;
inline constexpr int STATE_EXPSQL = 34;
inline constexpr int STATE_PCHART = 37;
inline constexpr int STATE_PCHART2D = 38;
inline constexpr int STATE_CSV = 44;
inline constexpr int STATE_DBFUN = 45;
inline constexpr int STATE_DELSCHE = 50;
inline constexpr int STATE_DRILL = 51;        // a report with drill=1
inline constexpr int STATE_DRILL_CHART = 52;  // a report with repstyle=6
inline constexpr int STATE_PCUBE = 55;
inline constexpr int STATE_PROCEDURE_FORM = 63;
inline constexpr int STATE_PARAMETER_FORM = 70;
inline constexpr int STATE_GETDESC = 75;
inline constexpr int STATE_CROSS = 81;
inline constexpr int STATE_PCROSS = 86;
inline constexpr int STATE_GETUFILE = 94;
inline constexpr int STATE_PUTUFILE = 95;
inline constexpr int STATE_TMPSP = 103;

// Report styles (`repstyle`).
inline constexpr int STYLE_BREAK = 0;
inline constexpr int STYLE_CSV = 1;
inline constexpr int STYLE_FORM = 2;
inline constexpr int STYLE_MASTER_ROW = 3;    // master-detail, the master as a row
inline constexpr int STYLE_MASTER_PAIRS = 4;  // master-detail, the master as label/value pairs
inline constexpr int STYLE_DRILL = 5;
inline constexpr int STYLE_DRILL_CHART = 6;
inline constexpr int STYLE_LABEL = 8;
inline constexpr int STYLE_GENERATED = 9;  // its generator has run
inline constexpr int STYLE_PDF = 10;
inline constexpr int STYLE_BREAK_LIST = 11;
inline constexpr int STYLE_SUBSTYLE_DRILL = 12;
inline constexpr int STYLE_GENERATOR = 13;
inline constexpr int STYLE_SPREADSHEET = 14;

// Output types (`out_type`).
inline constexpr int OUT_HTML = 0;
inline constexpr int OUT_HTML_CSV = 1;
inline constexpr int OUT_HTML_SPREADSHEET = 2;
inline constexpr int OUT_HTML_CSV_SPREADSHEET = 3;
inline constexpr int OUT_PDF = 4;
inline constexpr int OUT_JAVA_REPORT = 5;
inline constexpr int OUT_HTML_SPREADSHEET_PDF = 7;
inline constexpr int OUT_CSV_NULL = 8;
inline constexpr int OUT_XML = 11;
inline constexpr int OUT_XML_COLUMNS = 12;

// A cross-tab block code (plain or parameterised).
constexpr bool crosstab_code(int code) { return code == STATE_CROSS || code == STATE_PCROSS; }
// The current block is a cross-tab.
inline bool crosstab_state(const INPUT* p) { return crosstab_code(p->state); }
// The block a report runs under was a cross-tab (its axis3 rerun as a plain report).
inline bool crosstab_prev(const INPUT* p) { return crosstab_code(p->prev_state); }
// The current block is, or was rewritten from, a cross-tab: its outputs go to the crosstab folder.
inline bool crosstab_block(const INPUT* p) { return crosstab_state(p) || crosstab_prev(p); }

// Output types that carry a spreadsheet copy of the page.
constexpr bool spreadsheet_output(int out_type) {
    return out_type == OUT_HTML_SPREADSHEET || out_type == OUT_HTML_CSV_SPREADSHEET ||
           out_type == OUT_HTML_SPREADSHEET_PDF;
}
inline bool spreadsheet_output(const INPUT* p) { return spreadsheet_output(p->out_type); }
// Output types that write a CSV copy beside the page.
constexpr bool csv_copy_output(int out_type) {
    return out_type == OUT_HTML_CSV || out_type == OUT_HTML_CSV_SPREADSHEET || out_type == OUT_HTML_SPREADSHEET_PDF;
}
// The XML outputs (row- or column-based).
constexpr bool xml_output(int out_type) { return out_type == OUT_XML || out_type == OUT_XML_COLUMNS; }
inline bool xml_output(const INPUT* p) { return xml_output(p->out_type); }
