// The definition readers' common loop: a definition file read line by line, each trimmed
// line matched against the reader's keyword list (first match wins) and applied by the
// keyword's shared handler, the statement cut at its last ";" after each line, until the
// block's end keyword hands the settings to an engine. Only the units of src/command
// include this.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/command.h"
#include "core/input.h"

// The message identifiers that differ between readers.
struct ReaderMessages {
    std::string_view open;     // the file cannot be opened (formatted with the name)
    bool open_newline;         // the open-failure text ends with a line feed
    std::string_view unknown;  // an unknown or empty line (formatted with the line)
    std::string_view row_num;  // "row_num=" below 1
    std::string_view combo;    // "combo_chart" in a 3-D chart
    std::string_view mapfile;  // "mapfile=" in a 3-D chart
};

// Which reader runs: it decides how shared keywords behave where readers differ.
enum class ReaderKind { report, chart, parameter, chart_parameter, image_parameter, image };

struct ReaderRun;
// A reader's own end of a block: the end keyword hands the settings to the reader's engine.
using ReaderEnd = Outcome (*)(ReaderRun& r, const Keyword& k);

// Working state of one reader call.
struct ReaderRun {
    INPUT* p;
    ReaderKind kind;
    const ReaderMessages& msg;
    ReaderEnd end;
    int member;
    std::string name;         // the definition name as given
    std::string path;         // the resolved path
    std::string member_name;  // frame runs: the name up to its first "."
    File file;
    int rc = 0;
    int force = 0;  // parameter runs: out_type stays 4
    std::vector<std::pair<std::string, std::string>> run_values;
    // Image charts.
    std::string template_name;
    std::string format_spec = "-";
    std::string pattern;
    int axis_count = 2;
    std::string base_path;
    // The state the shared keyword handlers work on: the pre- and post-block calls, the run
    // values as they arrived (params_copy). Never in definition mode, never with a form.
    CommandCall call;

    ReaderRun(INPUT* pinput, ReaderKind k, const ReaderMessages& m, ReaderEnd e, int member_index)
        : p(pinput), kind(k), msg(m), end(e), member(member_index), call(pinput, 0) {
        call.reader = this;
    }
    ReaderRun(const ReaderRun&) = delete;
    ReaderRun& operator=(const ReaderRun&) = delete;

    bool image() const { return kind == ReaderKind::image || kind == ReaderKind::image_parameter; }
    bool chart() const { return kind != ReaderKind::report && kind != ReaderKind::parameter; }
};

// The keywords a reader takes, in its order (its own list; the designer's keywords it accepts
// come after it).
std::span<const Keyword> reader_keywords(ReaderKind kind);
// The entry of the reader that line matches (first match wins); nullptr when none.
// designer_only: the line is one of the designer's keywords, accepted without effect.
const Keyword* reader_keyword(ReaderKind kind, std::string_view line, bool& designer_only);
const Keyword* reader_keyword(ReaderKind kind, std::string_view line);

// Opens path for the reader; false (message formatted with the name in errmsg) when it cannot.
bool open_definition(ReaderRun& r, const std::string& path);
// Resolves the definition's path: "<folder>/<name>" in a presentation with a folder,
// else get_filepath. false with the open-failure message when the name is refused.
bool resolve_definition(ReaderRun& r, std::string_view folder);
// Reads the open file to its end keyword. A file without one is a failed run.
int read_definition(ReaderRun& r, std::string_view end_words);

// Run values: the items after argv[0] split at their first "=" into run_values and joined
// into params; the private copy kept. bad_item_id names the message of an item without "=".
int take_run_values(ReaderRun& r, char** argv, int argc, std::string_view bad_item_id);

// End steps.
void reader_row_cap(INPUT* p);
// Queued temporary tables; false (error set) when they fail.
bool reader_temptabs(ReaderRun& r);
// Selection and substitution of the run values; false when the substitution fails.
bool reader_substitution(ReaderRun& r);
// The pre-block call; false (a failed run, message in errmsg) when it fails.
bool reader_pre_block(ReaderRun& r);
void reader_post_block(ReaderRun& r);
void reader_frame_button(ReaderRun& r);
// The end of a block after its engine ran with result rc: a failure ends the reader with -1
// and error set; else the post-block call, and the reader ends with 0.
Outcome reader_engine_ran(ReaderRun& r, int rc);
// The engine of a report block chosen by output type and report style. presentation: the
// rules of frame and compound runs. Returns the engine's result.
int reader_report_engine(ReaderRun& r, bool presentation, std::string_view csv_refusal_id);
// Ends the reader with -1 with the catalog text id (a line feed added) in errmsg.
Outcome reader_fail(ReaderRun& r, std::string_view id, std::string_view arg = {});
// Ends the reader with -1: a file name that would leave its folder.
Outcome reader_refuse_path(ReaderRun& r);
// A block end read by a reader: the reader's own end.
Outcome reader_block_end(CommandCall& c, const Keyword& k);
