// The cube engine: one cube block's SELECT (dimension columns first, measures last) becomes
// the cube builder's input files in the cube directory (data, structure, hierarchy and measure
// files, the drill-across file), the builder runs through a script in a private folder, its
// log is judged, and the page with the cube applet is written (by the OLAP run when an OLAP
// home is configured).
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/applet.h"
#include "analysis/cube.h"
#include "analysis/hierarchy.h"
#include "core/doctree.h"
#include "core/file.h"
#include "engines/brkinfo.h"
#include "core/audit.h"
#include "core/files.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/shell.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "core/texthash.h"
#include "core/textroom.h"
#include "engines/skeleton.h"
#include "output/generated.h"
#include "output/htmlfun.h"
#include "output/pageset.h"
#include "output/sendfile.h"
#include "output/yformat.h"

namespace {

// Part of startbrk read: more than MAX_CUBE_DIMENSIONS fails after reading.
constexpr int STARTBRK_ITEMS = 256;
// yformat codes the cube applet knows.
constexpr int CUBE_YFORMAT_LAST = 12;
// The empty-measure option of RPT_COMPATIBILITY.
constexpr int COMPAT_EMPTY_MEASURE_ZERO = 8;
constexpr const char* MEASURE_NAME = "Measure";

int fail(INPUT* p, std::string_view id, const std::vector<MsgArg>& args = {}) {
    return set_errmsg(p, sqformat(p, id, args) + "\n");
}

bool put(std::FILE* out, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// The per-row writes: a stream of this run only, so without the stream lock.
bool put_row(std::FILE* out, std::string_view text) {
    return text.empty() || fwrite_unlocked(text.data(), 1, text.size(), out) == text.size();
}

// Row files are written in large blocks: a million-row cube writes tens of megabytes. Their
// lines are gathered in memory up to this size and written with one call.
constexpr std::size_t ROW_FILE_BUFFER = 1 << 16;

// Whether a dimension value may hold a character the cube files can't carry (then
// cube_value_problem says which); most values hold none and are passed by one table look-up
// per character.
bool may_hold_problem(std::string_view value, char separator) {
    static constexpr auto table = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : std::string_view("\n\r\";@")) t[c] = true;
        return t;
    }();
    for (char c : value)
        if (table[static_cast<unsigned char>(c)] || c == separator) return true;
    return false;
}

bool white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view v) {
    while (!v.empty() && white(v.front())) v.remove_prefix(1);
    while (!v.empty() && white(v.back())) v.remove_suffix(1);
    return v;
}

// A fetched value trimmed; most have nothing to trim, seen from their two ends.
inline std::string_view trimmed_value(const char* text) {
    const std::string_view v(text);
    if (v.empty() || (!white(v.front()) && !white(v.back()))) return v;
    return trimmed(v);
}

// mkdir -p with mode 0755. 0 or -1 (errno set).
int make_dirs(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

char* put_text(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

struct Dimension {
    std::string name;
    std::string caption;
    int first = 0;  // first select-list column
    int end = 0;    // one past its last column
    bool path = false;
    int flag = 0;  // a "hier=" entry
    File slot;
    std::string line;  // the row's path line (a path dimension)
    // The distinct lines of the dimension in the order first seen: the hierarchy is made from
    // them without reading the slot back (memory follows the members). A line seen before has
    // passed the value checks, so a row repeating it skips them.
    TextIndex known;
    std::uint32_t last = 0;  // the number in known of the row before's line
    TextRoom pending;  // lines not yet written to the slot
};

class CubeRun {
public:
    CubeRun(INPUT* p, int part) : p_(p), part_(part), f_(p, part, false) {}
    int run();

private:
    StepExit prepare();
    StepExit rows();
    int end();
    int check_definition();
    int directories();
    int page_head(std::FILE* page);
    int row();
    int flush_lines(File& file, TextRoom& lines);
    int hierarchies();
    int build();
    int keep_work_files();
    void line(std::FILE* page, std::string_view text) const { put(page, prefix_ + std::string(text) + suffix_ + "\n"); }
    int write_failed() {
        if (errno == 0) errno = EIO;
        return check_error(p_) != 0 ? -1 : 0;
    }

    INPUT* p_;
    int part_;
    EngineFrame f_;
    std::string prefix_;
    std::string suffix_;
    std::vector<Dimension> dims_;
    std::vector<int> column_dim_;
    int dim_columns_ = 0;
    std::vector<std::string> measures_;
    std::string dir_;
    // Where the cube files are written and the builder runs: the staging folder of dir_ in a
    // run that stages its outputs (the files take their names in dir_ when the run ends well),
    // else dir_ itself.
    std::string work_;
    std::string mirror_;
    OutputKind kind_ = OutputKind::Cube;  // the run's folder, named in the page parameters
    File data_;
    TextRoom data_lines_;  // rows not yet written to data_
    std::vector<std::string_view> values_;  // the row's trimmed values
    std::string empty_measure_ = std::string(";") + CUBE_NULL_MEASURE;
};

int CubeRun::check_definition() {
    std::vector<int> counts(STARTBRK_ITEMS, 0);
    int levels = 0;
    if (get_break_info(p_, counts, levels) != 0) return -1;
    if (levels > MAX_CUBE_DIMENSIONS) return engine_error(p_, "SQ0331", msg_args(MAX_CUBE_DIMENSIONS));
    if (levels <= 0) return engine_error(p_, "SQ0333");
    if (p_->dim.empty() || p_->meas.empty()) return engine_error(p_, "SQ0335");
    remove_semicolon(p_->dim);
    remove_semicolon(p_->dimparent);
    std::vector<std::string> names = setargs(p_->dim, MAX_CUBE_DIMENSIONS);
    if (static_cast<int>(names.size()) != levels)
        return set_errmsg(p_, "Error: Dimension column error startbrk=(" + std::to_string(levels) + "), dim=(" +
                                  std::to_string(names.size()) + ") mismatched\n");
    std::vector<std::string> captions = p_->dimparent.empty() ? std::vector<std::string>{}
                                                              : setargs(p_->dimparent, MAX_CUBE_DIMENSIONS);
    dims_.resize(static_cast<std::size_t>(levels));
    int column = 0;
    for (int i = 0; i < levels; ++i) {
        Dimension& d = dims_[static_cast<std::size_t>(i)];
        const std::string given = names[static_cast<std::size_t>(i)];
        d.name = given;
        build_dim_name(d.name);
        // The names become file names in the cube directory.
        if (!safe_name(d.name) || d.name == MEASURE_NAME)
            return set_errmsg(p_, "Error: Dimension name \"" + shown_value(given) + "\" can't name a cube file\n");
        for (int j = 0; j < i; ++j)
            if (dims_[static_cast<std::size_t>(j)].name == d.name)
                return set_errmsg(p_, "Error: Dimensions \"" + shown_value(names[static_cast<std::size_t>(j)]) +
                                          "\" and \"" + shown_value(given) + "\" both name the cube file " +
                                          d.name + ".hie; give them different names\n");
        if (static_cast<std::size_t>(i) < captions.size()) {
            d.caption = captions[static_cast<std::size_t>(i)];
            remove_white(d.caption);
            if (d.caption == "null") d.caption.clear();
        }
        const int span = counts[static_cast<std::size_t>(i)];
        d.first = column;
        d.end = column + span;
        d.path = span >= 2;
        for (int k = 0; k < span; ++k) column_dim_.push_back(i);
        column += span;
    }
    dim_columns_ = column;
    return 0;
}

int CubeRun::directories() {
    const std::string root = !p_->pdochome.empty() && p_->dochome_set ? p_->dochome : p_->home;
    kind_ = member_kind(p_, OutputKind::Cube);
    // A frame member's name already carries its number.
    const bool numbered = p_->compound == 1 && (p_->tmp_output == 1 || p_->frame != 1);
    const std::string name = p_->repname + (numbered ? "__" + std::to_string(part_) : "");
    dir_ = run_folder(p_, root, kind_) + "/" + name;
    if (!p_->pdochome.empty()) mirror_ = run_folder(p_, p_->pdochome, kind_) + "/" + name;
    return 0;
}

int CubeRun::page_head(std::FILE* page) {
    write_page_header_info(p_, page, 0, 0, 0, "");
    set_align(page, p_);
    const std::string& alias = p_->doc_vembsql_home;
    const std::string name = p_->repname;
    if (!p_->olaphome.empty()) {
        set_olap_codebase(page, p_);
    } else {
        set_codebase(page, p_);
        line(page, "<param name=lowerdimfirst value=no>");
        line(page, "<param name=dbtype value=\"dbengine\">");
        if (p_->yformat >= 1 && p_->yformat <= CUBE_YFORMAT_LAST) {
            get_cube_yformat(page, p_->yformat, p_);
        } else {
            line(page, "<param name=format value=\"-2\">");
            line(page, "<param name=floatdata value=\"10\">");
        }
        if (p_->iptunnel == 1) {
            write_chart_path(p_, page, part_);
        } else if (p_->compound == 1) {
            const std::string member = name + "__" + std::to_string(part_);
            line(page, "<param name=path value=\"" + web_run_folder(p_, alias, OutputKind::Html) + "/" + member + "\">");
            line(page, "<param name=name value=\"" + member + "\">");
        } else {
            line(page, "<param name=path value=\"" + web_run_folder(p_, alias, kind_) + "/" + name + "\">");
            line(page, "<param name=name value=\"" + name + "\">");
        }
        line(page, "<param name=database value=\"" + name + "\">");
        std::string slashed;
        if (!p_->pdochome.empty()) {
            subFileSeparator(mirror_, slashed);
            line(page, "<param name=strfile value=\"" + slashed + "/" + name + ".str\">");
        } else {
            subFileSeparator(dir_ + "/" + name + ".str", slashed);
            line(page, "<param name=strfile value=\"" + slashed + "\">");
        }
        line(page, "<param name=use_menu value=QuorToolbar>");
        chart_header_param(p_, page);
        line(page, "<param name=disablemenu value=\"open,note,formula,find\">");
        line(page, "<param name=noloader value=yes>");
        line(page, "<param name=headerpos value=top>");
        line(page, "<param name=fittowindow value=yes>");
        setChartTemplate(p_, page);
    }
    line(page, "<param name=sessionid value=\"' + getSessionID_613() + '\">");
    const int count = static_cast<int>(dims_.size());
    std::string head = ";" + std::to_string(count + 1) + ";Measure\n";
    std::string names;
    std::string structure = "\"/htdocs/kelui/\"\n0\n\"" + name + "\" \"DBengine\" \".\"";
    for (int i = 0; i < count; ++i) {
        const std::string& dim = dims_[static_cast<std::size_t>(i)].name;
        structure += " \"" + dim + "\"";
        names += dim + ";";
        if (p_->olaphome.empty()) line(page, "<param name=dim" + std::to_string(i + 1) + " value=@" + dim + ".hie>");
    }
    if (p_->olaphome.empty()) {
        line(page, "<param name=dim" + std::to_string(count + 1) + " value=@Measure.hie>");
        line(page, "<param name=sel" + std::to_string(count + 1) + " value=\"..\">");
        std::string order = "<param name=axisorder value=\"1";
        for (int i = 2; i <= count + 1; ++i) order += "," + std::to_string(i);
        line(page, order + "\">");
        write_cgicallback_info(p_, page, mirror_.empty() ? dir_ : mirror_);
        end_applet(page, p_);
        write_description(p_, page);
        html_page_footer(p_, page);
        put(page, "</HTML>\n");
    }
    for (std::size_t i = 0; i < measures_.size(); ++i) names += (i > 0 ? ";" : "") + measures_[i];
    structure += " \"Measure\"";

    errno = 0;
    if (!put(data_.get(), head + names + "\n") && write_failed() != 0) return -1;
    const std::string str_path = work_ + "/" + name + ".str";
    File str(str_path, "w");
    if (!str) return engine_error(p_, "SQ0337");
    errno = 0;
    if (!put(str.get(), structure) && write_failed() != 0) return -1;
    return close_file(p_, str);
}

// A measure's text not plain enough for write_hundredths is printf's, cut to this size with
// its NUL; the room a row takes per column beyond its values holds that and the separator.
constexpr std::size_t PRINTF_ROOM = 64;
constexpr std::size_t MEASURE_ROOM = PRINTF_ROOM + 8;
static_assert(HUNDREDTHS_MAX <= PRINTF_ROOM);

int CubeRun::row() {
    std::size_t total = 1;
    for (int i = 0; i < f_.ncols; ++i) {
        const std::string_view v = trimmed_value(f_.value(i));
        values_[static_cast<std::size_t>(i)] = v;
        // A dimension value may take twice its size in the member form.
        total += 2 * v.size() + MEASURE_ROOM;
    }
    char* q = data_lines_.room(total);
    for (Dimension& d : dims_) {
        // A one-column dimension's line is its value; a path dimension's its values joined by ";".
        std::string_view line = values_[static_cast<std::size_t>(d.first)];
        if (d.path) {
            d.line.assign(line);
            for (int i = d.first + 1; i < d.end; ++i) d.line.append(";").append(values_[static_cast<std::size_t>(i)]);
            line = d.line;
        }
        // Rows sorted by a dimension repeat the row before's line.
        if (d.last == 0 || !same_text(d.known.texts()[d.last - 1], line)) d.last = d.known.find(line);
        if (d.last == 0) {
            for (int i = d.first; i < d.end; ++i) {
                const std::string_view v = values_[static_cast<std::size_t>(i)];
                if (v.empty()) return engine_error(p_, "SQ0342");
                const std::string problem = may_hold_problem(v, p_->cube_data_separator)
                                                ? cube_value_problem(v, p_->cube_data_separator)
                                                : std::string();
                if (!problem.empty())
                    return set_errmsg(p_, "Error: Dimension " + d.name + " value \"" + shown_value(v) + "\" holds " +
                                              problem + ", which the cube files can't carry\n");
            }
            d.last = d.known.add(line);
        }
        // ":" joins the levels of a path: a value's own ":" is escaped.
        for (int i = d.first; i < d.end; ++i) {
            if (i > 0) *q++ = i == d.first ? ';' : ':';
            q = put_cube_member(q, values_[static_cast<std::size_t>(i)], p_->cube_data_separator);
        }
        if (d.slot) {
            char* s = put_text(d.pending.room(line.size() + 1), line);
            *s++ = '\n';
            d.pending.commit(s);
            if (d.pending.size() >= ROW_FILE_BUFFER && flush_lines(d.slot, d.pending) != 0) return -1;
        }
    }
    for (int i = dim_columns_; i < f_.ncols; ++i) {
        const std::string_view v = values_[static_cast<std::size_t>(i)];
        if (v.empty()) {
            q = put_text(q, (p_->rpt_compatibility & COMPAT_EMPTY_MEASURE_ZERO) != 0 ? std::string_view(";0")
                                                                                         : std::string_view(empty_measure_));
            continue;
        }
        *q++ = ';';
        if (char* e = write_hundredths(q, v)) {
            q = e;
        } else {
            // Hundredths, rounded to an integer.
            const int n = std::snprintf(q, PRINTF_ROOM, "%.0f", std::strtod(f_.value(i), nullptr) * 100.0);
            q += n < 0 ? 0 : std::min(static_cast<std::size_t>(n), PRINTF_ROOM - 1);
        }
    }
    *q++ = '\n';
    data_lines_.commit(q);
    if (data_lines_.size() >= ROW_FILE_BUFFER) return flush_lines(data_, data_lines_);
    return 0;
}

int CubeRun::flush_lines(File& file, TextRoom& lines) {
    errno = 0;
    if (!put_row(file.get(), lines.text()) && write_failed() != 0) return -1;
    lines.clear();
    return 0;
}

int CubeRun::hierarchies() {
    for (Dimension& d : dims_) {
        if (!d.slot) continue;  // a literal hierarchy or one named with "@"
        std::vector<std::string> distinct = d.known.release();
        if (d.flag == 0 && !d.path) {
            if (build_hie_file(p_, d.name, d.caption, d.slot, work_, f_.rows, &distinct) != 0) return -1;
        } else if (build_dim_hierarchy(p_, d.name, d.caption, work_, d.end - d.first, d.slot, f_.rows, &distinct) != 0) {
            // A path dimension's value lines are paths: it gets the tree, with or without "hier=".
            return -1;
        }
    }
    if (build_cube_measure_file(p_, work_, measures_) != 0) return -1;
    return 0;
}

int CubeRun::build() {
    const std::string& name = p_->repname;
    const std::string log = work_ + "/" + name + ".log";
    const std::string store = work_ + "/" + name + CUBE_STORE_SUFFIX;
    // A log of an earlier run must not pass for this run's, nor its store (written in place
    // only inside a presentation page): the store counts when this run's builder made it.
    std::remove(log.c_str());
    struct stat before {};
    const bool had_store = ::stat(store.c_str(), &before) == 0;
    std::string home = p_->home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    ScriptFolder scripts(tmp_folder(home));
    if (scripts.path().empty()) return engine_error(p_, "SQ0340");
    const std::string script_path = scripts.path() + "/" + name + ".sh";
    File script(script_path, "w");
    if (!script) return engine_error(p_, "SQ0340");
    const std::string text = cube_builder_script(p_, work_, name);
    errno = 0;
    if (!put(script.get(), text) && write_failed() != 0) return -1;
    if (close_file(p_, script) != 0) return -1;
    const int status = run_script(script_path, log);
    if (status < 0) return engine_error(p_, "SQ0340");
    if (check_cube_log(p_, log) != 0) return -1;
    // A builder that never ran or was killed leaves a clean log (or the shell's complaint) and
    // no store.
    const std::string said = first_log_line(log, true);
    if (status != 0) {
        std::string reason = generator_failure("cube builder", status);
        if (!said.empty() && status < GENERATOR_SIGNAL_STATUS) reason += ": " + said;
        return engine_error(p_, "SQ0314", msg_args(reason));
    }
    struct stat st {};
    if (::stat(store.c_str(), &st) != 0 ||
        (had_store && st.st_ino == before.st_ino && st.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         st.st_mtim.tv_nsec == before.st_mtim.tv_nsec))
        return engine_error(p_, "SQ0314",
                            msg_args(said.empty() ? "the cube builder made no " + name + CUBE_STORE_SUFFIX : said));
    return 0;
}

// The files of the work folder become outputs of the run, to take their names in the cube
// directory when it ends well.
int CubeRun::keep_work_files() {
    if (work_ == dir_) return 0;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(work_, ec))
        if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
    if (ec) return write_failed();
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        if (staged_output_path(p_, dir_ + "/" + n).empty()) return write_failed();
    return 0;
}

int CubeRun::run() {
    if (p_->compound != 1 && p_->repname.empty()) return engine_error(p_, "SQ0371");
    if (validate_select(p_, p_->sql) < 0) return engine_error(p_, "SQ0372");
    getSignAppletPrefixSuffix(p_, prefix_, suffix_);
    getClickScriptPrefixSuffix(p_, prefix_, suffix_);
    if (check_definition() != 0) return -1;
    if (f_.begin() != 0) return -1;
    return f_.run({[this] { return prepare(); }, [this] { return rows(); }, [this] { return end(); }});
}

// Formats, folders, hierarchies, the query and the files the rows go to.
StepExit CubeRun::prepare() {
    if (f_.read_formats() != 0) return StepExit::general;
    directories();
    std::vector<std::string> targets;
    std::vector<std::string> names;
    for (const Dimension& d : dims_) names.push_back(d.name);
    if (build_dim_sql_matfile(p_, targets, dir_, names, static_cast<int>(names.size())) != 0) return StepExit::general;
    if (make_dirs(dir_) != 0) {
        check_error(p_);
        if (p_->errmsg.empty()) engine_error(p_, "SQ0336");
        return StepExit::general;
    }
    work_ = dir_;
    if (p_->stage) {
        errno = 0;
        const std::string staged = staged_output_path(p_, dir_ + "/" + p_->repname + ".str");
        if (staged.empty()) {
            check_error(p_);
            if (p_->errmsg.empty()) engine_error(p_, "SQ0336");
            return StepExit::general;
        }
        work_ = staged.substr(0, staged.rfind('/'));
    }
    std::vector<int> flags;
    std::vector<File> slots;
    if (get_dimension_hierarchy(p_, static_cast<int>(dims_.size()), flags, slots, work_, names) != 0)
        return StepExit::general;
    for (std::size_t i = 0; i < dims_.size(); ++i) {
        dims_[i].flag = flags[i];
        dims_[i].slot = std::move(slots[i]);
    }

    if (f_.parse() != 0) return StepExit::database;
    const int described = f_.describe_define();
    if (described != 0) return step_exit(described);
    if (f_.execute() != 0) return StepExit::database;

    std::string meas = p_->meas;
    remove_semicolon(meas);
    measures_ = setargs(meas, MAX_CUBE_MEASURES);
    const int expected = dim_columns_ + static_cast<int>(measures_.size());
    if (f_.ncols != expected) {
        engine_error(p_, "SQ0334", msg_args(f_.ncols, expected));
        return StepExit::general;
    }
    values_.resize(static_cast<std::size_t>(f_.ncols));

    data_.open(work_ + "/" + p_->repname + ".dat", "w");
    if (!data_) {
        engine_error(p_, "SQ0336");
        return StepExit::general;
    }
    std::setvbuf(data_.get(), nullptr, _IOFBF, ROW_FILE_BUFFER);
    if (page_head(f_.pages->stream()) != 0) return StepExit::general;

    for (Dimension& d : dims_) {
        if (d.flag != 0) continue;
        d.slot.open(work_ + "/" + d.name + ".hdt", "w+");
        if (!d.slot) {
            engine_error(p_, "SQ0338");
            return StepExit::general;
        }
        std::setvbuf(d.slot.get(), nullptr, _IOFBF, ROW_FILE_BUFFER);
    }
    return StepExit::ok;
}

// The fetch loop.
StepExit CubeRun::rows() {
    while (f_.next_row()) {
        if (row() != 0) return StepExit::general;
    }
    if (f_.fetch_failed()) return StepExit::database;
    return StepExit::ok;
}

// The hierarchies, the builder and the page after the last row: 0 or -1 (general exit).
int CubeRun::end() {
    if (f_.rows == 0) {
        engine_error(p_, "SQ0311");
        return -1;
    }
    if (flush_lines(data_, data_lines_) != 0 || close_file(p_, data_) != 0) return -1;
    for (Dimension& d : dims_)
        if (d.slot && flush_lines(d.slot, d.pending) != 0) return -1;
    if (hierarchies() != 0 || build() != 0) return -1;

    std::FILE* page = f_.pages->stream();
    if (!p_->olaphome.empty() && gen_olap_info(p_, page, work_, dir_) != 0) return -1;
    if (keep_work_files() != 0) return -1;
    errno = 0;
    if ((std::fflush(page) != 0 || std::ferror(page)) && write_failed() != 0) return -1;
    if (p_->compound != 1) {
        f_.pages.reset();  // closes the page before it is announced
        if (p_->frame != 1) sendfile(p_);
    }
    return 0;
}

}  // namespace

std::string shown_value(std::string_view v) {
    std::string out;
    for (char c : v) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

char* write_hundredths(char* out, std::string_view number) {
    // The hundredths are the digits themselves, the decimals filled to two: no arithmetic,
    // and within 2^50 hundredths the double product is nearer than 0.25 to that number.
    const char* p = number.data();
    const char* const end = p + number.size();
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
    char* q = out;
    if (p != end && (*p == '-' || *p == '+')) {
        if (*p == '-') *q++ = '-';  // "-0" too, as printf writes a negative zero
        ++p;
    }
    char* const digits = q;
    std::size_t whole = 0;
    for (; p != end && digit(*p); ++p) {
        if (++whole > 13) return nullptr;
        *q++ = *p;
    }
    std::size_t decimals = 0;
    if (p != end && *p == '.') {
        for (++p; p != end && digit(*p); ++p) {
            if (++decimals > 2) return nullptr;
            *q++ = *p;
        }
    }
    if (p != end || whole + decimals == 0) return nullptr;
    for (; decimals < 2; ++decimals) *q++ = '0';
    if (*digits == '0') {
        // Leading zeros go, but for the last digit.
        char* first = digits;
        while (first + 1 < q && *first == '0') ++first;
        std::memmove(digits, first, static_cast<std::size_t>(q - first));
        q -= first - digits;
    }
    return q;
}

bool append_hundredths(std::string& out, std::string_view number) {
    char text[HUNDREDTHS_MAX];
    const char* end = write_hundredths(text, number);
    if (end == nullptr) return false;
    out.append(text, static_cast<std::size_t>(end - text));
    return true;
}

const std::string& subFileSeparator(const std::string& source, std::string& destination) {
    destination = source;
    for (char& c : destination)
        if (c == '\\') c = '/';
    return source;
}

std::string cube_builder_script(const INPUT* pinput, const std::string& dir, const std::string& name) {
    const std::string option = pinput->java_cp_option.empty() ? "classpath" : pinput->java_cp_option;
    return "#!/bin/sh\ncd " + shell_quote(dir) + "\n" + shell_quote(pinput->javapath) + " " + shell_quote("-" + option) +
           " " + shell_quote(pinput->classpath) + " " + shell_quote(CUBE_BUILDER_CLASS) + " " +
           shell_quote(CUBE_BUILDER_VERSION) + " " + shell_quote(name) + " - " + shell_quote(dir + "/" + name + ".str") +
           " > " + shell_quote(dir + "/" + name + ".log") + " 2>&1\n";
}

int check_cube_log(INPUT* pinput, const std::string& log) {
    File in(log, "r");
    if (!in) return fail(pinput, "SQ0370");
    std::string line;
    int c = 0;
    bool any = true;
    while (any) {
        line.clear();
        any = false;
        while (line.size() < CUBE_LOG_LINE_MAX && (c = std::getc(in.get())) != EOF) {
            any = true;
            if (c == '\n') break;
            line.push_back(static_cast<char>(c));
        }
        std::string_view t = trimmed(line);
        if (t.starts_with("fatal error") || t.starts_with("error")) return fail(pinput, "SQ0314", msg_args(t));
    }
    return 0;
}

int process_cube(INPUT* pinput, int part_index) {
    CubeRun run(pinput, part_index);
    return run.run();
}
