// INPUT: the one run context record of a process. It lives in main's frame for the whole
// run; the global inputptr points to it (only the signal handler reads that pointer) and
// nearly every operation takes it as its first argument, `pinput`.
//
// Field names are the system's own. Two names are C++ keywords and carry a trailing
// underscore: `template_` and `inline_`.
//
// Text buffers are std::string. The capacities below are the limits a value is cut to
// (capacity minus one characters) where the limit is observable; buffers said to grow have
// no limit. Pointer members marked "not owned" point at records their owners keep and
// release; the record never frees them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <oci7.h>

#include "core/code_types.h"
#include "core/file.h"
#include "core/hash.h"
#include "core/msgcat.h"
#include "core/ocisession.h"
#include "core/outfile.h"
#include "core/outstage.h"
#include "core/extfmt_types.h"

struct HtmlRuntime;  // parameter-form runtime (services)

// Capacities of the fixed buffers (the value holds at most capacity - 1 characters).
inline constexpr std::size_t ERRMSG_CAP = 1024;
inline constexpr std::size_t USER_CAP = 128;  // user, fileowner, db_user, repname
inline constexpr std::size_t CHARSET_CAP = 80;
inline constexpr std::size_t LANGUAGE_CAP = 4;
inline constexpr std::size_t LOGIN_CAP = 256;
inline constexpr std::size_t NLS_CONF_CAP = 256;
inline constexpr std::size_t CSVDELIMITER_CAP = 8;
inline constexpr std::size_t CLASS_RPTFILEGEN_CAP = 768;
inline constexpr std::size_t PATH_CAP = 1024;  // scratch_path, dsc_path, defpath, single_page_path
inline constexpr std::size_t SQL_CAP = 98304;
inline constexpr std::size_t TEMPLATE_CAP = 256;  // template_, ftemplate, substyle
inline constexpr std::size_t COLOR_CAP = 40;      // colours, appletsize, charttype, chartcolor, datarange, tics
inline constexpr std::size_t FORMAT_CAP = 20;
inline constexpr std::size_t NAME128_CAP = 128;   // mapfile, chartemplate, pmfile
inline constexpr std::size_t PRINTING_ONLY_CAP = 32;
inline constexpr std::size_t TEXT2K_CAP = 2048;   // the 2,048-byte lists and texts
inline constexpr std::size_t TEXT1K_CAP = 1024;   // startfun, startbrk, dim, dimparent, meas, hier, collen, instruc
inline constexpr std::size_t TEXT512_CAP = 512;   // numfmt, datefmt, submit
inline constexpr std::size_t STARTCOL_CAP = 8192;
inline constexpr std::size_t SEMIBUF_CAP = 8192;

inline constexpr int MAX_FILETYPES = 20;
inline constexpr int MAX_LOOKUP_TYPES = 20;
inline constexpr int MAX_FORMULAS = 17;
inline constexpr int CHART_STRING_COUNT = 12;
inline constexpr int DIMFMT_ENTRIES = 8;

// One FILETYPE=.ext;type line of the configuration file.
struct FileTypeEntry {
    std::string extension;  // with its leading "."
    std::string mime_type;
};

// What one command sets: init_command puts all of it back to these values before the next
// command, so a setting never carries from one interactive command into the next.
struct CommandSettings {
    BlockCode state = STATE_NONE;
    BlockCode prev_state = STATE_NONE;
    ReportStyle repstyle = STYLE_BREAK;
    ReportStyle substyle_style = STYLE_BREAK;
    int diszero = 0;
    int rowpages = 200;
    int onepage = 0;
    int pagenum = 1;
    int repdate = 1;
    int taborder = 1;
    int onebrkline = 1;
    int onesumline = 1;
    int rep_align = 0;
    int detail = 1;
    int hinside = 0;
    int inline_ = 1;  // "inline"
    int ntiers = 0;
    int combo_chart = 0;
    int grouping = 1;
    int yformat = 0;
    int labelsize = 3;
    int needheader = 1;
    int needesc = 0;
    OutputType out_type = OUT_HTML;
    int multipage = 1;
    int widthadjust = 1;
    int showpar = 0;
    int csv_header_on = 1;
    int office97 = 0;
    int showtot = 1;
    int appletype = 0;
    int gen_image = 0;
    std::string dsc_path;
    int row_num = 0;
    int fetchmax = 0;
    std::string cgicallback;
    std::string audit_object;
    std::string template_;  // "template"
    std::string ftemplate;
    std::string sql;
    std::string startcol;
    std::string startfun;
    std::string startbrk;
    std::string substyle;
    std::string numfmt;
    std::string datefmt;
    std::string slabel;
    std::string rprefix;
    std::string rsuffix;
    std::string tbfmt;
    std::string thfmt;
    std::string tdfmt;
    std::string shfmt;
    std::string sdfmt;
    ExtFormat* ext_formats = nullptr;       // not owned: the running engine's records
    int ext_format_count = 0;               // of them: the columns beyond have no format set
    std::vector<SummaryFormat> sum_formats; // one record per break function of the running engine
    int usefmt = 1;
    int* col_widths = nullptr;              // not owned: the running engine's widths
    char** col_labels = nullptr;            // not owned: the running engine's labels
    std::string bgcond;
    std::string reptitle;
    std::string allcolor;
    std::string mcolor;                     // the default colour once a command starts
    std::string altcolor;
    std::string tcolor;
    std::string scolor;                     // the default colour once a command starts
    std::string axis1;
    std::string axis2;
    std::string axis3;
    std::string axis4;                      // empty: not set
    std::string appletsize;
    std::string mapfile;
    std::string chartemplate;
    std::string charttype;
    std::string chartcolor;
    std::string datarange;
    std::string tics;
    std::string format;
    std::string footer;
    std::string pmfile;
    std::string printing_only;
    std::string description;
    std::string rdesc;
    std::string rfolderid;
    std::string params;
    std::string pre_params;
    std::string post_params;
    std::string flabel;
    int formula_count = 0;
    int nullzero = 0;
    std::string dim;
    std::string dimsql;
    std::string dimparent;
    std::string meas;
    std::string hier;
    int dimfmt = 0;
    std::array<int, DIMFMT_ENTRIES> dimfmt_level{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int, DIMFMT_ENTRIES> dimfmt_type{1, 1, 1, 1, 1, 1, 1, 1};
    int ptype = 1;
    std::string invar;
    std::string submit;
    std::string poplist;
    std::string collen;
    std::string instruc;
    std::string csvdelimiter = ",";
    std::string nls_conf;
    int use_font_point = 0;
    int form_output = -1;
    HtmlRuntime* hrunp = nullptr;           // not owned: a record in the caller's frame
    std::unordered_set<std::string> ntier_names;  // n-tier pages already in the page list
    int sorting = 0;
    std::string image_url;
};

struct INPUT : CommandSettings {
    int rpt_title_br_count = 2;
    int rpt_date_br_count = 2;
    int tmp_output = 0;                     // kept across commands of a compound, frame or batch run
    int compound = 0;
    int connected = 0;
    int user_set = 0;
    int seterr = 0;
    int setjs = 1;
    int batch_mode = 0;
    int frame = 0;
    int title_style = 0;
    int fborder = 0;
    int max_return_rows = 1000;
    int dbtype = 1;
    int long_data_size = 1024;
    int buffer_cache_size = 65536;
    int error = 0;
    int encode_url = 0;
    int record_batch_files = 0;
    int show_description = 0;
    int use_comm = 0;
    int use_gsche = 0;
    int set_drill_path = 0;
    std::string single_page_path;
    int iptunnel = 0;
    int iptunnelparm_count = 0;
    int iptunnelparm_capacity = 0;
    std::vector<std::string> iptunnelparm;
    int audit_level = 0;
    int lookup_table_on = 0;
    std::array<int, MAX_LOOKUP_TYPES> lookup_table_types{};
    int lookup_table_count = 0;
    int lookup_column_on = 0;
    std::array<int, MAX_LOOKUP_TYPES> lookup_column_types{};
    int lookup_column_count = 0;
    int filetype_count = 0;
    int dochome_set = 0;
    int framesize = 0;
    int chart_cab_zip = 0;
    int schedule_count = 0;
    File image_script;  // the chart block's image script until the chart generator runs it
    File dsc_file;      // the block's page list until it is registered or the next command
    std::string java_cp_option;
    FILE* compound_out = nullptr;  // not owned: a presentation's page or frame list, or listing_page
    File listing_page;             // the directory listing page while it is written
    File csv_out;                  // the run's CSV file
    std::string scratch_path;
    std::string home;
    std::string dochome;
    std::string pdochome;
    std::string olaphome;
    std::string codebase;
    std::string javapath;
    std::string classpath;
    std::string cgipath;
    std::string http_path;
    std::string dbtype_name = "ORACLE";
    std::string default_template;
    std::string user;
    std::string fileowner;
    std::string encoded_password;
    std::string encoded_login;
    std::string hcolor;                     // kept across commands once set (COL_NAME_BG)
    std::unique_ptr<OciSession> lda;
    std::string errmsg;                     // at most ERRMSG_CAP - 1 characters
    std::string last_failure;               // the last failure printed (printed_failure)
    // The staged outputs of the engine run in progress (none outside engine runs), and the
    // lock of the output it writes, held to the end of the run.
    std::unique_ptr<OutputStage> stage;
    OutputLock output_lock;
    // An image chart's pictures: the private folder they are drawn in until the run judges
    // them whole, and the pictures its image script is to leave (one per chart of a
    // presentation). The chart engine makes them, the image-chart run takes them; kept across
    // the commands of a presentation, never across runs.
    std::unique_ptr<OutputStage> picture_stage;
    std::vector<std::string> expected_pictures;
    std::string db_user;
    std::string repname;
    std::string meascht;
    std::string framelist;
    std::string mail_server;
    std::string mailer;
    std::string email_id;
    std::string email_header;
    std::array<std::string, MAX_FORMULAS> formulas;
    int set_null_zero = 0;
    std::array<FileTypeEntry, MAX_FILETYPES> filetype;
    std::string vembsql_home = "quorvmb";
    std::string doc_vembsql_home = "quorvmb";
    std::string login;
    int cookie_key = 0;
    int only_select = 1;
    const char* cur_page = nullptr;         // not owned: into the engine's page-name buffer
    int url_codebase = 0;
    std::string asurl;
    int form_first_year = 1980;             // the date widget's years: FORM_FIRST_YEAR to
    int form_years_ahead = 10;              // the current year plus FORM_YEARS_AHEAD
    int blkcmd_mode = 0;
    std::string charset;
    std::string language;
    MessageCatalog msgcat;
    std::array<std::string, CHART_STRING_COUNT> chart_strings;
    int um_connected = 0;
    Lda um_lda{};
    Cda um_cda{};
    std::array<unsigned char, 256> um_hda{};
    std::vector<std::string> temptab_list;
    int javareport = 0;
    std::string javareport_code;
    std::string pagesetup;
    int cmdlog_recording = 0;
    std::vector<std::string> cmdlog_items;
    int cmdlog_count = 0;
    int cmdlog_capacity = 0;
    std::string defpath;
    HashBuckets temptab_registry;
    int sql_in_mat_file = 0;
    int user_allow_cartesian = 0;
    int user_max_rows = 0;
    int max_return_rows_cfg = 0;
    int oracle_synonym = 0;
    int rpt_compatibility = 2;
    std::string class_rptfilegen = "tavrin.lumenquill.RenderMgr";
    int table_default_layout = 1;
    int sign_applet = 0;
    int sign_applet_printing = 0;
    int double_quote_csv = 0;
    std::string xtab_csv_path;
    char cube_data_separator = '@';
    std::string semibuf;
    int semibuf_cap = 0;
};

// The process's record; set by main right after the signal handlers are installed.
extern INPUT* inputptr;

// Builds the record: checks the argument count (argc is the entry count of the argument
// vector, arg1 its first argument), sets the install home, loads the codec key and
// allocates every buffer. Returns 0. Failures print their message and end the process
// with status 1 (an argument-count failure prints the SQ0000 frame).
int alloc_space(int argc, const char* arg1, INPUT* pinput);

// Per-command reset of the record: its CommandSettings back to their defaults, plus the
// few values kept across commands; always 0.
int init_command(INPUT* pinput);

// Releases what the record owns.
void free_space(INPUT* pinput);

// free_space, the prompt line, exit status 1 (fatal configuration checks).
[[noreturn]] void exit_free_partial(INPUT* pinput);

// Copies text into a buffer of the given capacity, cutting it to capacity - 1 characters.
inline void set_capped(std::string& buffer, std::string_view text, std::size_t capacity) {
    if (capacity > 0 && text.size() > capacity - 1) text = text.substr(0, capacity - 1);
    buffer.assign(text);
}
