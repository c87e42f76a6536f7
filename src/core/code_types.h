// The types of the run context's codes: block and command codes (`state`, `prev_state`), report
// styles (`repstyle`) and output types (`out_type`). The numbers are the system's own
// (definition files, logs and front ends carry them), so each type keeps them as its values; a
// number with no name here is still a valid value (`ReportStyle{77}`) and comes back unchanged
// from code_value. Numbers from keywords and run modes are turned into a code once, where they
// are read; the questions about codes are asked through core/codes.h.
#pragma once

// Block and command codes: what a start keyword or a command sets `state` to.
enum class BlockCode : int {
    STATE_NONE = 0,  // between commands
    STATE_QUERY = 2,
    STATE_CONNECT = 7,
    STATE_REPORT = 8,
    STATE_CHART = 15,  // three-dimensional chart
    STATE_PARA = 18,
    STATE_DEFINITION_PRINT = 19,
    STATE_DELETE = 23,
    STATE_SCHEDULE = 24,
    STATE_GETSCHE = 25,
    STATE_FIND = 26,
    STATE_CUBE = 27,
    STATE_PARLIST = 29,
    STATE_JOIN = 31,
    STATE_CHART2D = 32,
    STATE_IMPSQL = 33,
    STATE_EXPSQL = 34,
    STATE_PCHART = 37,
    STATE_PCHART2D = 38,
    STATE_COMPOUND = 40,
    STATE_CSV = 44,
    STATE_DBFUN = 45,
    STATE_DELSCHE = 50,
    STATE_DRILL = 51,        // a report with drill=1
    STATE_DRILL_CHART = 52,  // a report in the drill-chart style
    STATE_FRAME = 54,
    STATE_PCUBE = 55,
    STATE_PROCEDURE_FORM = 63,
    STATE_PARAMETER_FORM = 70,
    STATE_RPT_LIST_DATED = 71,   // "rpt-ext="
    STATE_RPT_LIST = 72,         // "rpt-nt-ext="
    STATE_HTML_LIST_DATED = 73,  // "html-ext=", "all-htmlreport"
    STATE_HTML_LIST = 74,        // "html-nt-ext="
    STATE_GETDESC = 75,
    STATE_CROSS = 81,
    STATE_PCROSS = 86,
    STATE_PUBLISHED_PAGES = 93,  // the published pages of "all-htmlpage" and "UMlufp"
    STATE_GETUFILE = 94,
    STATE_PUTUFILE = 95,
    STATE_PCOMPOUND = 96,  // "cmr-start"; as a listing, the pages of "all-htmlpage"
    STATE_PFRAME = 99,
    STATE_PQUERY = 102,
    STATE_TMPSP = 103,
};
using enum BlockCode;

// Report styles (`repstyle`).
enum class ReportStyle : int {
    STYLE_BREAK = 0,
    STYLE_CSV = 1,
    STYLE_FORM = 2,
    STYLE_MASTER_ROW = 3,    // master-detail, the master as a row
    STYLE_MASTER_PAIRS = 4,  // master-detail, the master as label/value pairs
    STYLE_DRILL = 5,
    STYLE_DRILL_CHART = 6,
    STYLE_LABEL = 8,
    STYLE_GENERATED = 9,  // its generator has run
    STYLE_PDF = 10,
    STYLE_BREAK_LIST = 11,
    STYLE_SUBSTYLE_DRILL = 12,
    STYLE_GENERATOR = 13,
    STYLE_SPREADSHEET = 14,
};
using enum ReportStyle;

// Output types (`out_type`).
enum class OutputType : int {
    OUT_HTML = 0,
    OUT_HTML_CSV = 1,
    OUT_HTML_SPREADSHEET = 2,
    OUT_HTML_CSV_SPREADSHEET = 3,
    OUT_PDF = 4,
    OUT_JAVA_REPORT = 5,
    OUT_HTML_SPREADSHEET_PDF = 7,
    OUT_CSV_NULL = 8,
    OUT_XML = 11,
    OUT_XML_COLUMNS = 12,
};
using enum OutputType;

// The number a code stands for, as definition files, logs and peers carry it.
constexpr int code_value(BlockCode c) { return static_cast<int>(c); }
constexpr int code_value(ReportStyle c) { return static_cast<int>(c); }
constexpr int code_value(OutputType c) { return static_cast<int>(c); }
