// The frame every report engine runs in, in two halves. The query half: the describe and
// define loop with the fetch buffer of each type and the fetch loop's row rule. The
// report-output half: the checks before anything is opened, the output folder and
// frame-mode name, the labels, widths and alignments, and the three ways out (plain,
// general and database), run by one helper. The engines add their cells and closing rows.
//
// What others hold by address (the fetch indicators, the published widths and label
// pointers) and the break level counts are sized once (256 columns) when the frame is built;
// the rest of the per-column state once the query is described (one per column). Fetching a
// row reuses it all and allocates nothing.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbfun.h"
#include "core/input.h"
#include "core/sqmsg.h"
#include "output/conditions.h"
#include "output/csv.h"
#include "core/extfmt_types.h"
#include "output/format.h"
#include "output/pageset.h"

// Per-column arrays of one engine run.
inline constexpr int MAX_REPORT_COLUMNS = 256;
// Select items one query may have (the 256th fails with SQ1230).
inline constexpr int MAX_QUERY_ITEMS = 255;
// Pending row text kept between cells of one row.
inline constexpr std::size_t ENGINE_LINE_MAX = 98304;
// Rows per page when the definition gives none (or a value below 1).
inline constexpr int DEFAULT_ROWPAGES = 200;
// Records per label grid row when the definition gives none (or a value below 1).
inline constexpr int DEFAULT_LABELSIZE = 3;
// Bytes added behind every fetch buffer.
inline constexpr int FETCH_BUFFER_SLACK = 30;
// A NUMBER without precision (an expression): shown with 38 digits and 2 decimals.
inline constexpr int EXPRESSION_PRECISION = 38;
inline constexpr int EXPRESSION_SCALE = 2;
inline constexpr int EXPRESSION_BUFFER = 43;
// Widths above this many characters are left to the browser.
inline constexpr int MAX_FIXED_WIDTH_CHARS = 40;
inline constexpr int PIXELS_PER_CHAR = 12;
// Number precision and scale of columns that are not NUMBER.
inline constexpr int TEXT_PRECISION = 20;
inline constexpr int TEXT_SCALE = 2;

// Internal type codes the describe gives.
inline constexpr int TYPE_VARCHAR2 = 1;
inline constexpr int TYPE_NUMBER = 2;
inline constexpr int TYPE_LONG = 8;
inline constexpr int TYPE_ROWID = 11;
inline constexpr int TYPE_DATE = 12;
inline constexpr int TYPE_RAW = 23;
inline constexpr int TYPE_LONG_RAW = 24;
inline constexpr int ROWID_BUFFER = 19;
inline constexpr int DATE_BUFFER = 20;

// Audit operations of a report run.
inline constexpr int AUDIT_REPORT = 8;
inline constexpr int AUDIT_REPORT_ERROR = 20;

// The conditions of a cell written without any (summary and label cells): the cell writers
// take their plain forms.
struct NoConditions {
    int count = 0;
};
inline void get_bg_font(const NoConditions&, int, std::string&, std::string&, std::string&, INPUT*, int) {}

// The catalog text of id with its arguments and a line end into errmsg; error set; -1.
int engine_error(INPUT* pinput, std::string_view id, const std::vector<MsgArg>& args = {});

// The widths and alignments of the columns: data kind 2 and alignment 3 (right) for NUMBER
// columns, else 1 and 2 (left); width 12 pixels a character, 0 above 40 characters. 0.
int calc_column_width(INPUT* pinput, std::span<const ColumnDesc> columns, std::span<const std::string> labels,
                      int count, std::span<int> widths, std::span<int> data_kinds, std::span<int> alignments,
                      std::span<const std::string> prefixes, std::span<const std::string> suffixes);

// Level (from 1) of break column `column` (0-based) and the range [first, end) of its level.
// For a column beyond every level the level stays as it was.
int get_blevel(int column, std::span<const int> level_counts, int levels, int& level, int& first, int& end);

// In frame and compound runs clears ntiers; 1 (and repstyle 5) when substyle names style 5.
int check_substyle(INPUT* pinput);

// What a fetch gave.
enum class FetchResult { row, end, failed };

// The query half of an engine run: the SELECT on the session's cursor, its describe and
// define with a fetch buffer for each column, the buffers that keep the previous row, and
// the fetch loop's row cap. Cross-tab, chart and cube runs that write other outputs need
// only this half.
class QueryFrame {
public:
    // list: the list engine's variant (buffers of size + 1, negative scales kept).
    QueryFrame(INPUT* pinput, bool list);
    QueryFrame(const QueryFrame&) = delete;
    QueryFrame& operator=(const QueryFrame&) = delete;

    // The SELECT parsed on the session's cursor. 0, or -1 (a database failure).
    int parse();
    // Describe and define. 0, or -1 with the message set.
    int describe_define();
    // 0, or -1 (a database failure).
    int execute();
    // The buffers that keep the previous row. 0, or -1 with SQ1205.
    int alloc_previous();
    // The fetch loop's head: fetches the next row and says whether there is one. After false,
    // fetch_failed() tells a failed fetch (the database exit) from the end of the rows.
    bool next_row() {
        last_fetch_ = fetch();
        return last_fetch_ == FetchResult::row;
    }
    bool fetch_failed() const { return last_fetch_ == FetchResult::failed; }
    // Gives back the value and previous-row buffers.
    void release_buffers();

    const char* value(int i) const {
        assert(i >= 0 && i < ncols);
        return values_[static_cast<std::size_t>(i)].get();
    }
    char* previous(int i) {
        assert(i >= 0 && i < ncols);
        return previous_[static_cast<std::size_t>(i)].get();
    }
    // Keeps a value of column i as the previous row's; bounded by the kept buffer's room.
    void keep_previous(int i, const char* value) {
        copy_column_value(previous(i), static_cast<std::size_t>(room(i)) + 1, value);
    }
    int room(int i) const {
        assert(i >= 0 && i < ncols);
        return room_[static_cast<std::size_t>(i)];
    }

    INPUT* p;
    bool list;
    int ncols = 0;
    int rows = 0;
    std::vector<ColumnDesc> desc;  // one per column of the query
    std::vector<int16_t> indicators;

private:
    // Fetches the next row into the value buffers, applying the row cap.
    FetchResult fetch();

    std::vector<ColumnBuffer> values_;
    std::vector<ColumnBuffer> previous_;
    std::vector<int> room_;  // bytes odefin may fill, the NUL included
    FetchResult last_fetch_ = FetchResult::end;
};

// How a step of an engine run ended: the run goes on, or takes the general exit (message set)
// or the database exit (the database's message is fetched there).
enum class [[nodiscard]] StepExit { ok, general, database };
// A step's 0, or failure with the message set, as its exit.
inline StepExit step_exit(int rc) { return rc == 0 ? StepExit::ok : StepExit::general; }

// The steps of an engine run after EngineFrame::begin(). end gives 0 or -1 (the general exit).
// cleanup, when given, runs before the exit of a failed rows or end step.
struct EngineSteps {
    std::function<StepExit()> prepare;
    std::function<StepExit()> rows;
    std::function<int()> end;
    std::function<void()> cleanup = {};
};

// One report engine run: the query half and the report-output half (page set, CSV twin,
// labels and layout, audit, and the three ways out: plain, general and database).
class EngineFrame : public QueryFrame {
public:
    // list: the list engine's variant (see QueryFrame; labels read after the execute).
    EngineFrame(INPUT* pinput, int member, bool list);
    ~EngineFrame();
    EngineFrame(const EngineFrame&) = delete;
    EngineFrame& operator=(const EngineFrame&) = delete;

    // Checks, clock, frame-mode name, output folder and base path, first page and CSV twin,
    // rows per page. 0, or -1 (the plain exit: the message is set, the name restored).
    int begin();
    // Runs the steps and takes the exit the first failed one calls for; after the last step
    // the successful end. The engine has called begin().
    int run(const EngineSteps& steps);
    // Number and date formats. 0, or -1 with the message set.
    int read_formats();
    // Describe and define, with room for the CSV twin's texts. 0, or -1 with the message set.
    int describe_define();
    // Labels from startcol or the column names. 0, or -1 with SQ0374.
    int read_labels(bool names_when_empty);
    // Number precision and scale, prefixes and suffixes, extended formats, published widths
    // and labels, column widths and alignments.
    void column_layout();
    // The conditional formats of the columns; with_types compares NUMBER columns as numbers.
    // 0, or -1 with the message set.
    int read_conditions(bool with_types);
    // Sends the data alerts of the run (the callback of the last page).
    void send_alerts();
    // Break levels from startbrk. 0, or -1 with the message set.
    int read_breaks();

    // The current row as a CSV line for the twin (values as the number and date formats show
    // them), then the line written. 0, or negative on a failed write.
    int write_csv();
    // The current row's CSV line as write_csv put it together, line end included, or empty
    // when it made none (no twin).
    std::string_view csv_line() const { return csv_line_.text(); }

    // Writes text to the page stream and, when open, the single-file copy.
    void out(std::string_view text);
    // Judges the page stream after a row: 0, or -1 with SQ0830/SQ0831 when a write failed.
    int check_writes();

    // The successful end after the engine's last page: buffers, audit, CSV close. 0.
    int finish_ok();
    // The general exit: audit, page closed, name restored, CSV closed. -1.
    int general_exit();
    // The database exit: the session's message, then as the general exit with the SQL error
    // page outside compound mode. -1.
    int database_exit();

    TableHeader header() const;

    int member;
    long long start = 0;
    std::string base;        // page base path: folder and output name, no extension
    std::string saved_name;  // repname before the frame-mode renaming
    std::unique_ptr<PageSet> pages;

    // Per column: label_pointers and widths have 256 entries (the cell writers read them by
    // column number), the others one per column of the query once it is described.
    std::vector<std::string> labels;
    std::vector<char*> label_pointers;
    std::vector<int> widths;
    std::vector<int> data_kinds;   // 2 NUMBER, 1 other
    std::vector<int> alignments;   // 3 right, 2 left
    std::vector<std::string> prefixes;
    std::vector<std::string> suffixes;
    std::vector<int> precisions;
    std::vector<int16_t> scales;
    std::vector<ExtFormat> ext_formats;
    std::vector<ColumnFormat> formats;
    std::vector<ColumnConditions> conditions;
    std::vector<int> level_counts;
    int levels = 0;
    int break_columns = 0;  // columns taken by all break levels

private:
    void restore_name();
    void release_published();
    // Discards the run's staged outputs, unless they belong to an enclosing presentation.
    void drop_stage();
    int close_outputs();

    std::vector<std::string> csv_values_;  // formatted values, reused from row to row
    CsvLine csv_line_;
    std::string format_specs_[3];  // the extended format texts the records point into
    ExtFormat* published_formats_ = nullptr;  // what column_layout published as the run's records
    bool renamed_ = false;
    bool audited_ = false;
};
