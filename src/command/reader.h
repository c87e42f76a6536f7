// The definition readers' common loop: a definition file read line by line, each trimmed
// line matched against the reader's own keyword table (first match wins) and applied to the
// run context, the statement cut at its last ";" after each line, until the block's end
// keyword hands the settings to an engine. Only the units of src/command include this.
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

// Working state of one reader call.
struct ReaderRun {
    INPUT* p;
    ReaderKind kind;
    const ReaderMessages& msg;
    int member;
    std::string name;         // the definition name as given
    std::string path;         // the resolved path
    std::string member_name;  // frame runs: the name up to its first "."
    File file;
    int rc = 0;
    int force = 0;  // parameter runs: out_type stays 4
    bool spblk_given = false;
    bool spblkpost_given = false;
    std::string spblk;
    std::string spblkpost;
    bool copy_taken = false;  // the run values as they arrived, before the file was read
    std::string params_copy;
    std::vector<std::pair<std::string, std::string>> run_values;
    // Image charts.
    std::string template_name;
    std::string format_spec = "-";
    std::string pattern;
    int axis_count = 2;
    std::string base_path;
    CommandCall interp;  // the interpreter's state for keywords handled as there

    ReaderRun(INPUT* pinput, ReaderKind k, const ReaderMessages& m, int member_index)
        : p(pinput), kind(k), msg(m), member(member_index), interp(pinput, 0) {}
};

enum class Step {
    next,          // read on; the statement is cut at its last ";" first
    next_no_cut,   // read on without the cut
    end,           // the reader ends with rc
};

struct ReaderKeyword;
using ReaderAction = Step (*)(ReaderRun& r, const ReaderKeyword& k, std::string& line);

// What a keyword does, as data; `call` names the keywords with a handling of their own.
enum class Act {
    ignore,  // accepted, no effect
    interp,  // the interpreter's handling of the same keyword (outside definition mode, no form)
    text,    // the value into a text field (options below)
    number,  // the value as a number
    first1,  // a value beginning "1" gives 1
    first0,  // a value beginning "0" gives 0
    zero,    // the field becomes 0, whatever the value
    block,   // state = code
    call,    // the action function
};

enum ReaderOption : unsigned {
    R_TRIM = 1u << 0,      // the value trimmed
    R_NONEMPTY = 1u << 1,  // an empty value changes nothing
    R_APPEND = 1u << 2,    // appended to the field, which grows
    R_SEMI = 1u << 3,      // one trailing ";" of the stored text removed
    R_NOERROR = 1u << 4,   // not applied while error is set
    R_PATH = 1u << 5,      // a file name below its folder: refused when it would leave it
};

struct ReaderKeyword {
    std::string_view word;
    std::size_t compare = 0;  // characters compared; 0: the whole word
    Act act = Act::ignore;
    unsigned opts = 0;
    std::string INPUT::*text = nullptr;
    int INPUT::*number = nullptr;
    std::size_t cap = 0;  // capacity of a fixed text field (0: grows)
    int code = 0;
    ReaderAction call = nullptr;

    std::size_t compared() const { return compare ? compare : word.size(); }
};

// Small constructors of table rows.
inline ReaderKeyword RX(std::string_view w, std::size_t compare = 0) { return {w, compare, Act::ignore}; }
inline ReaderKeyword RI(std::string_view w, unsigned opts = 0) { return {w, 0, Act::interp, opts}; }
inline ReaderKeyword RT(std::string_view w, std::string INPUT::*f, unsigned opts, std::size_t cap = 0) {
    return {w, 0, Act::text, opts, f, nullptr, cap};
}
inline ReaderKeyword RN(std::string_view w, int INPUT::*f, unsigned opts = 0) {
    return {w, 0, Act::number, opts, nullptr, f};
}
inline ReaderKeyword R1(std::string_view w, int INPUT::*f) { return {w, 0, Act::first1, 0, nullptr, f}; }
inline ReaderKeyword R0(std::string_view w, int INPUT::*f) { return {w, 0, Act::first0, 0, nullptr, f}; }
inline ReaderKeyword RZ(std::string_view w, int INPUT::*f) { return {w, 0, Act::zero, 0, nullptr, f}; }
inline ReaderKeyword RB(std::string_view w, int state, std::size_t compare = 0) {
    return {w, compare, Act::block, 0, nullptr, nullptr, 0, state};
}
inline ReaderKeyword RC(std::string_view w, ReaderAction a, int code = 0, std::size_t compare = 0) {
    return {w, compare, Act::call, 0, nullptr, nullptr, 0, code, a};
}
inline ReaderKeyword RB(std::string_view w, BlockCode state, std::size_t compare = 0) {
    return RB(w, code_value(state), compare);
}
inline ReaderKeyword RC(std::string_view w, ReaderAction a, BlockCode state, std::size_t compare = 0) {
    return RC(w, a, code_value(state), compare);
}

// Opens path for the reader; false (message formatted with the name in errmsg) when it cannot.
bool open_definition(ReaderRun& r, const std::string& path);
// Resolves the definition's path: "<folder>/<name>" in a presentation with a folder,
// else get_filepath. false with the open-failure message when the name is refused.
bool resolve_definition(ReaderRun& r, std::string_view folder);
// Reads the open file to its end keyword. A file without one is a failed run.
int read_definition(ReaderRun& r, std::span<const ReaderKeyword> table, std::string_view end_words);
// The first row of table that line starts with; nullptr when none.
const ReaderKeyword* match_reader_keyword(std::span<const ReaderKeyword> table, std::string_view line);

// The row of the reader's chain that line matches (first match wins); nullptr when none.
const ReaderKeyword* reader_keyword(ReaderKind kind, std::string_view line);

// Run values: the items after argv[0] split at their first "=" into run_values and joined
// into params; the private copy kept. bad_item_id names the message of an item without "=".
int take_run_values(ReaderRun& r, char** argv, int argc, std::string_view bad_item_id);

// Shared actions.
Step act_startqry_append(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_template(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_row_num(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_paramval(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_spblk(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_temptab(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_path_text(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_combo_chart(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_mapfile(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_out_type(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_user_max_rows(ReaderRun& r, const ReaderKeyword& k, std::string& line);
Step act_rep_align(ReaderRun& r, const ReaderKeyword& k, std::string& line);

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
// The engine of a report block chosen by output type and report style. presentation: the
// rules of frame and compound runs. Returns the engine's result.
int reader_report_engine(ReaderRun& r, bool presentation, std::string_view csv_refusal_id);
// Ends the reader with -1 with the catalog text id (a line feed added) in errmsg.
Step reader_fail(ReaderRun& r, std::string_view id, std::string_view arg = {});
