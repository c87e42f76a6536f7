// Inner interface of the command interpreter: the working state of one get_command call,
// the keyword tables and the handlers they point to. Only the units of src/command and
// their tests include it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file.h"
#include "core/input.h"
#include "services/forms.h"
#include "services/schedule.h"

// Entries of one "blkcmd=" command list.
inline constexpr int MAX_BLKCMD_ENTRIES = 1024;
// Members of a compound or presentation block.
inline constexpr int MAX_MEMBERS = 30;
// Items of a run parameter list.
inline constexpr int MAX_PARAM_ITEMS = 128;
// Recorded-line slots at first use of the log.
inline constexpr int CMDLOG_INITIAL_CAPACITY = 200;

inline constexpr const char* PROMPT_FIRST = "\nQUORSQL> ";
inline constexpr const char* PROMPT_NEXT = "\nQUORSQL>";
inline constexpr const char* RDF_GENERATED = "RDF Generated\n";
inline constexpr const char* DEFINITION_VERSION_LINE = "vsn=VembSQL6.3";
inline constexpr const char* BLKCMD_SEPARATOR = "\v\v";

// The definition file of definition mode. Lines go to a scratch file beside the target,
// which replaces the target only when the block ends well: a failed or unfinished block
// leaves the stored definition as it was and no partial file behind.
struct DefinitionFile {
    bool on = false;            // definition mode
    bool opened = false;        // the scratch file was created
    bool write_failed = false;  // a write returned a negative result
    File stream;
    std::string target;
    std::string scratch;

    DefinitionFile() = default;
    DefinitionFile(const DefinitionFile&) = delete;
    DefinitionFile& operator=(const DefinitionFile&) = delete;
    ~DefinitionFile() { discard(); }
    // Closes and removes the scratch file, if any.
    void discard();
};

struct ReaderRun;

// Working state of one interpreter call; rebuilt at the next call. A definition reader keeps
// one too, for the keyword handlers it shares with the interpreter (reader set).
struct CommandCall {
    INPUT* p;
    int flag;
    File source;                       // definition or script file; none: standard input
    std::vector<std::string> cmdlist;  // "blkcmd=" entries
    std::size_t cmd_next = 0;
    DefinitionFile def;
    bool spblk_given = false;
    bool spblkpost_given = false;
    std::string spblk;
    std::string spblkpost;
    std::vector<std::string> members;
    bool params_copy_taken = false;
    std::string params_copy;
    std::string presentation_dir;
    std::string script_name;
    int password_flag = 1;
    HtmlRuntime form_runtime;
    bool form_active = false;
    ScheduleRequest schedule;
    bool axis4_given = false;  // an "axis4=" line, even an empty one, turns the image chart off
    DefinitionFile user_file;  // "putufile=" target and its scratch file
    std::string user_file_name;
    ReaderRun* reader = nullptr;  // not owned: the reader whose lines these are

    CommandCall(INPUT* pinput, int f) : p(pinput), flag(f) {}
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;
    ~CommandCall() {
        if (p->hrunp == &form_runtime) p->hrunp = nullptr;
    }

    // The form runtime the settings also go to; a reader never fills one.
    HtmlRuntime* form() const { return reader ? nullptr : p->hrunp; }
    bool list_running() const { return p->blkcmd_mode == 1 && cmd_next < cmdlist.size(); }
    // In definition mode: writes the line unless error is set or a write failed, and says
    // true (the caller then does not apply it). Outside definition mode: false.
    bool deferred(std::string_view line);
};

enum class Outcome {
    setting,        // the interpreter reads on; a reader cuts the statement at its last ";" first
    setting_uncut,  // as setting; a reader leaves the statement as it is
    terminal,       // the call ends with 0; a reader ends with its result
    exit,           // the call returns -1 at once ("exit", a failed tree creation)
};

struct Keyword;
using Handler = Outcome (*)(CommandCall& c, const Keyword& k, std::string& line);

// Options of the generic setting handlers (set_text, set_flag, set_number), and of the
// handlers that honour them for a reader.
enum KeywordOption : unsigned {
    OPT_NONEMPTY = 1u << 0,   // an empty value: no effect, nothing written
    OPT_TRIM = 1u << 1,       // the value loses surrounding white space first
    OPT_NOERROR = 1u << 2,    // applied only while error is not set
    OPT_APPEND = 1u << 3,     // added to the end of the field
    OPT_SEMI = 1u << 4,       // one trailing ";" removed from the stored text
    OPT_PERCENT = 1u << 5,    // every "%" doubled
    OPT_SPACES = 1u << 6,     // runs of blanks as "&nbsp" (replaceSpace)
    OPT_APPLY = 1u << 7,      // applied in definition mode too, never written ("a")
    OPT_PATH = 1u << 8,       // a file name below the document tree: no "..", not absolute
    OPT_FIRST0 = 1u << 9,     // flag: a value beginning with "0" gives 0
    OPT_FIRST1 = 1u << 10,    // flag: a value beginning with "1" gives 1
    OPT_ELSE = 1u << 11,      // flag: any other value gives the opposite
    OPT_W1 = 1u << 12,        // written only when the value is one the flag takes
    OPT_PLAIN = 1u << 13,     // a reader: the value into the row's text field, as set_text does
    OPT_UNCUT = 1u << 14,     // a reader: an empty value leaves the statement uncut
};

// One keyword: compared with the start of the line over `compare` characters (0: the whole
// word; more than the word: the word alone), unless the line begins with `unless`. The
// interpreter's chains hold the rows; a reader's list holds them as that reader applies them.
struct Keyword {
    std::string_view word;
    Handler handler;
    int code = 0;   // list, command or block code, kind, or capacity of a fixed field
    int code2 = 0;  // second listing code
    std::size_t compare = 0;
    std::string_view unless = {};
    std::string INPUT::*text = nullptr;
    int INPUT::*number = nullptr;
    unsigned opts = 0;

    constexpr std::size_t compared() const { return compare ? compare : word.size(); }
};

// The keyword the line starts with, by its first character's chain; nullptr when none.
const Keyword* find_keyword(std::string_view line);
// The whole chain of a first character (empty when the character has none).
std::span<const Keyword> keyword_chain(char first);

// The text after the first "=" of the line (empty when it has none).
std::string value_of(std::string_view line);

#define QUOR_HANDLER(name) Outcome name(CommandCall&, const Keyword&, std::string&)
// blocks.cpp
QUOR_HANDLER(kw_block_start);
QUOR_HANDLER(kw_frm_start);
QUOR_HANDLER(kw_query_end);
QUOR_HANDLER(kw_cross_end);
QUOR_HANDLER(kw_cube_end);
QUOR_HANDLER(kw_chart_end);
QUOR_HANDLER(kw_report_end);
QUOR_HANDLER(kw_para_end);
QUOR_HANDLER(kw_com_end);
QUOR_HANDLER(kw_p_end);
QUOR_HANDLER(kw_frame_end);
QUOR_HANDLER(kw_frm_end);
QUOR_HANDLER(kw_bldform);
// deffile.cpp
QUOR_HANDLER(kw_definition);
// settings.cpp: generic
QUOR_HANDLER(set_text);
QUOR_HANDLER(set_flag);
QUOR_HANDLER(set_number);
QUOR_HANDLER(kw_user_max_rows);
QUOR_HANDLER(kw_write_only);
QUOR_HANDLER(kw_no_effect);
// settings.cpp: queries, reports, formats, output
QUOR_HANDLER(kw_startqry);
QUOR_HANDLER(kw_paramval);
QUOR_HANDLER(kw_spblk);
QUOR_HANDLER(kw_temptab);
QUOR_HANDLER(kw_cartesian);
QUOR_HANDLER(kw_allow_cartesian);
QUOR_HANDLER(kw_row_num);
QUOR_HANDLER(kw_fetchmax);
QUOR_HANDLER(kw_repstyle);
QUOR_HANDLER(kw_drill);
QUOR_HANDLER(kw_labelsize);
QUOR_HANDLER(kw_rep_align);
QUOR_HANDLER(kw_detail);
QUOR_HANDLER(kw_usefmt);
QUOR_HANDLER(kw_taborder);
QUOR_HANDLER(kw_rowpages);
QUOR_HANDLER(kw_onepage);
QUOR_HANDLER(kw_repdate);
QUOR_HANDLER(kw_reptitle);
QUOR_HANDLER(kw_needesc);
QUOR_HANDLER(kw_template);
QUOR_HANDLER(kw_ftemplate);
QUOR_HANDLER(kw_output_name);
QUOR_HANDLER(kw_out_type);
QUOR_HANDLER(kw_office97);
QUOR_HANDLER(kw_decrypt);
QUOR_HANDLER(kw_csvdelimiter);
// settings.cpp: charts, cubes, forms, presentations, session
QUOR_HANDLER(kw_charttype);
QUOR_HANDLER(kw_combo_chart);
QUOR_HANDLER(kw_nogroup);
QUOR_HANDLER(kw_axis3);
QUOR_HANDLER(kw_axis4);
QUOR_HANDLER(kw_format);
QUOR_HANDLER(kw_chart_file);
QUOR_HANDLER(kw_datarange);
QUOR_HANDLER(kw_mapfile);
QUOR_HANDLER(kw_sorting);
QUOR_HANDLER(kw_cgicallback);
QUOR_HANDLER(kw_gen_image);
QUOR_HANDLER(kw_dimsql);
QUOR_HANDLER(kw_dimfmt);
QUOR_HANDLER(kw_flabel);
QUOR_HANDLER(kw_param);
QUOR_HANDLER(kw_parpos);
QUOR_HANDLER(kw_playout);
QUOR_HANDLER(kw_enpwd);
QUOR_HANDLER(kw_ptype);
QUOR_HANDLER(kw_horizontal);
QUOR_HANDLER(kw_framelist);
QUOR_HANDLER(kw_setuser);
QUOR_HANDLER(kw_setfileowner);
QUOR_HANDLER(kw_language);
// commands.cpp
QUOR_HANDLER(kw_listing);
QUOR_HANDLER(kw_tree_listing);
QUOR_HANDLER(kw_tables);
QUOR_HANDLER(kw_procedures);
QUOR_HANDLER(kw_describe);
QUOR_HANDLER(kw_find);
QUOR_HANDLER(kw_connect);
QUOR_HANDLER(kw_econnect);
QUOR_HANDLER(kw_exit);
QUOR_HANDLER(kw_expsql);
QUOR_HANDLER(kw_impsql);
QUOR_HANDLER(kw_sql);
QUOR_HANDLER(kw_getdatalist);
QUOR_HANDLER(kw_getjoin);
QUOR_HANDLER(kw_getdbtype);
QUOR_HANDLER(kw_getdbfun);
QUOR_HANDLER(kw_getpv);
QUOR_HANDLER(kw_getpid);
QUOR_HANDLER(kw_geturl);
QUOR_HANDLER(kw_getchild);
QUOR_HANDLER(kw_ext_listing);
QUOR_HANDLER(kw_all_htmlreport);
QUOR_HANDLER(kw_getufile);
QUOR_HANDLER(kw_putufile);
QUOR_HANDLER(kw_l);
QUOR_HANDLER(kw_file_end);
QUOR_HANDLER(kw_getcmp);
QUOR_HANDLER(kw_getpar);
QUOR_HANDLER(kw_getdesc);
QUOR_HANDLER(kw_getcmrpar);
QUOR_HANDLER(kw_getcmrparlist);
QUOR_HANDLER(kw_del);
QUOR_HANDLER(kw_sche);
QUOR_HANDLER(kw_getsche);
QUOR_HANDLER(kw_delsche);
QUOR_HANDLER(kw_run);
QUOR_HANDLER(kw_version);
QUOR_HANDLER(kw_blkcmd);
QUOR_HANDLER(kw_um);
#undef QUOR_HANDLER

// deffile.cpp: definition files.
// The file kind of a block code: start line and extension; false when the code has none.
bool definition_kind(BlockCode state, std::string_view& start_line, std::string_view& extension);
// Ends a block in definition mode: writes the end line, closes the file and puts it in
// place ("RDF Generated"), or removes it and prints the failure. true when saved.
bool finish_definition(CommandCall& c, std::string_view end_line);

// parse.cpp
int handle_missing_command(INPUT* pinput, std::string_view line);
