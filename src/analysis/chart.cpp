// The chart engine: runs a chart definition's SELECT and writes the chart page, either the
// applet with its data as parameters and data files, or (image charts) the page that shows
// the picture and the data arguments of the chart engine's command line.
#include "analysis/chart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/applet.h"
#include "analysis/dimchart.h"
#include "analysis/hierarchy.h"
#include "core/audit.h"
#include "core/cookie.h"
#include "core/creatdir.h"
#include "core/dbfun.h"
#include "core/doctree.h"
#include "core/file.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/outfile.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "engines/skeleton.h"
#include "output/format.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/pageset.h"
#include "output/sendfile.h"
#include "output/yformat.h"

namespace {

// Message ids, not colours: prepare looks up the text of each one, and combination_setup uses
// those texts for sub charts without a colour of their own.
constexpr const char* COLOUR_IDS[CHART_DEFAULT_COLOURS] = {"GRAYBLUE", "RED",  "GREEN", "BLUE", "BROWN", "YELLOW",
                                                           "BLACK",    "PINK", "GRAY",  "WHITE", "LIME",  "ORANGE"};
constexpr int COMPAT_PLAIN_APPLET = 4;
// Axis order of the image engine's data arguments.
constexpr const char* IMAGE_ORDER = "0,1,2";

// Works on its own copy, so removing the semicolon does not change the caller's axis or colour
// text. Empty text gives an empty list without calling setargs.
std::vector<std::string> fields_of(std::string text, int max) {
    remove_semicolon(text);
    if (text.empty()) return {};
    return setargs(text, max);
}

// The text after the last "." of an axis text.
std::string after_last_dot(const std::string& text) {
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

// An axis text as an applet parameter value: ";" restored, HTML-escaped.
std::string axis_param_text(std::string text) {
    replacesemibyfix(text);
    return htmlEscSpecChar(text);
}

// A fetched value as the row file keeps it (grouped charts: empty is "NULL").
void append_row_value(std::string& line, std::string_view v) {
    // value_text already turns blank values into "NULL"; this test also covers a value that is
    // empty after formatting, so that a row never has an empty field.
    if (v.empty()) {
        line += "NULL";
        return;
    }
    for (char c : v) {
        // ";" separates the fields of a row, so one inside a value would shift all later columns.
        if (c == ';') c = SEMI_SUBSTITUTE;
        // A line break inside a value would split the row.
        else if (c == '\n' || c == '\r') c = ' ';
        line += c;
    }
}

// Returns a view into the caller's text, without copying, so it must not outlive that text.
std::string_view trimmed(std::string_view v) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    return v;
}

// A file the run opens and closes on every exit; removed on request. A private file (a row
// cache only this run reads) has a hidden temporary name beside the path it stands for, which
// a signal removes, and is removed when the run ends.
class RunFile {
public:
    RunFile() = default;
    // A file opened by its real name is an output and stays on disk; a private one is deleted here
    // if remove has not run yet.
    ~RunFile() {
        if (private_) remove();
    }
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;
    // The source gives up its private flag, slot and path. Otherwise its destructor would delete
    // the file that the new owner still uses, for example when combination_setup moves files into
    // value_files_.
    RunFile(RunFile&& o) noexcept
        : file_(std::move(o.file_)), path_(std::move(o.path_)), private_(o.private_), slot_(o.slot_) {
        o.private_ = false;
        o.slot_ = -1;
        o.path_.clear();
    }
    // Drops an earlier private file first, so reusing the object does not leave one behind. The
    // new file is not private and survives the object.
    int open(const std::string& path, const char* mode) {
        remove_private();
        path_ = path;
        return file_.open(path, mode);
    }
    // Opens a new private file for writing and reading back.
    int open_private(const std::string& stands_for) {
        remove_private();
        std::string name = output_part_template(stands_for);
        // mkostemp creates the file and writes its unique name back into name. O_CLOEXEC keeps
        // programs started by this process from inheriting the descriptor.
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        std::FILE* stream = ::fdopen(fd, "w+");
        // Until adopt is called nothing owns the descriptor or the file, so both have to be
        // cleaned up by hand.
        if (stream == nullptr) {
            ::close(fd);
            ::unlink(name.c_str());
            return -1;
        }
        file_.adopt(stream, 0);
        path_ = std::move(name);
        private_ = true;
        // The slot ties the path to the clean-up on signals and must be released once the file is
        // gone, which remove does.
        slot_ = register_pending_output(path_);
        return 0;
    }
    std::FILE* get() const { return file_.get(); }
    const std::string& path() const { return path_; }
    int close() { return file_.close(); }
    // Closes before deleting, then clears the flag so that the destructor does not delete a second
    // time. A moved-from object has an empty path and deletes nothing.
    void remove() {
        close();
        if (!path_.empty()) std::remove(path_.c_str());
        release_pending_output(slot_);
        slot_ = -1;
        private_ = false;
    }

private:
    void remove_private() {
        if (private_) remove();
        file_.close();
    }

    File file_;
    std::string path_;
    bool private_ = false;
    int slot_ = -1;
};

// One chart from statement to finished page. run drives the private steps in order, and they share
// the page stream, the row file and the wrapping strings. A step that fails goes through
// general_exit or database_exit, which give back the files and the original report name before the
// frame ends.
class ChartRun {
public:
    ChartRun(INPUT* p, int index) : p_(p), index_(index), f_(p, index, false) {}
    // Covers the exits that do not call restore themselves; after an explicit restore it does
    // nothing.
    ~ChartRun() { restore(); }
    int run();

private:
    int prepare();
    int open_page();
    int image_head();
    int applet_head();
    int combination_setup();
    StepExit grouped_rows();
    StepExit grouped_end();
    StepExit single_row();
    int applet_end();
    int page_end();
    int general_exit();
    int database_exit();
    void restore();
    void forget_picture();

    std::string quoted(std::string_view text) const { return shell_quote(text) + " "; }
    // Builds the same line as Affix::line in the applet writers, from the strings that prepare
    // fetched once for the run.
    void param(std::string_view text) const {
        put_text(page_, prefix_ + literal_text(text, prefix_) + suffix_ + "\n");
    }
    // Adds to the command line of the chart engine. The pieces arrive from several steps, so their
    // order of writing is the order of the arguments; without an open script the text is dropped.
    void script(std::string_view text) const {
        if (p_->image_script) put_text(p_->image_script.get(), text);
    }
    std::string value_text(int i, bool grouped);

    INPUT* p_;
    int index_;
    EngineFrame f_;
    std::string prefix_, suffix_;
    File page_file_;
    // Either the stream of page_file_ or, for a compound member, the stream borrowed from
    // compound_out, which this run must not close.
    std::FILE* page_ = nullptr;
    RunFile rdb_;
    // Used by image combination charts: entry i takes the values of result column i, and entry 0
    // starts with the label of the first axis.
    std::vector<RunFile> value_files_;
    // Path of the chart's data files without extension. mirror_base_ is the same path below
    // pdochome and stays empty when there is no mirror.
    std::string base_, mirror_base_;
    std::string saved_name_;
    bool renamed_ = false;
    bool image_ = false;
    int subcharts_ = 0;
    // The fields of axis2: entry 0 is not a measure, and entry i names sub chart i.
    std::vector<std::string> a2_;
    std::string formatted_;
    std::string picture_;  // the picture this run asks the image script for
};

// A blank value becomes "NULL" in a grouped chart but "0" in a single-row chart, where each column
// is a point to draw. Other values are formatted by csv_format for their column.
std::string ChartRun::value_text(int i, bool grouped) {
    const std::string_view v = trimmed(f_.value(i));
    formatted_.clear();
    if (v.empty()) return grouped ? "NULL" : "0";
    csv_format(p_, i, v, f_.formats, formatted_);
    return formatted_;
}

// The flag makes repeated calls harmless, which matters because the exits, the end of run and the
// destructor all call this.
void ChartRun::restore() {
    if (renamed_) {
        p_->repname = saved_name_;
        renamed_ = false;
    }
}

void ChartRun::forget_picture() {
    if (picture_.empty()) return;
    // A failed chart draws nothing: its picture is not waited for.
    std::vector<std::string> kept = take_expected_pictures(p_);
    for (std::string& path : kept)
        if (path != picture_) add_expected_picture(p_, std::move(path));
    picture_.clear();
}

// The report name is restored before the frame's exit runs, so that the frame works with the
// original name and not the "__index" one. Clearing value_files_ and closing the streams comes
// first as well.
int ChartRun::general_exit() {
    forget_picture();
    value_files_.clear();
    rdb_.close();
    page_file_.close();
    restore();
    return f_.general_exit();
}

// Same clean-up as general_exit; the frame's database exit at the end is the difference.
int ChartRun::database_exit() {
    forget_picture();
    value_files_.clear();
    rdb_.close();
    page_file_.close();
    restore();
    return f_.database_exit();
}

int ChartRun::prepare() {
    // The first entry stands for the whole list: once it is filled, later charts in the same
    // context skip the lookups.
    if (p_->chart_strings[0].empty())
        for (int i = 0; i < CHART_DEFAULT_COLOURS; ++i) p_->chart_strings[i] = sqgetmsg(p_, COLOUR_IDS[i], 0);
    getSignAppletPrefixSuffix(p_, prefix_, suffix_);
    getClickScriptPrefixSuffix(p_, prefix_, suffix_);
    return 0;
}

// The chart page, its values file, the row file the applet reads and the drill-across file are
// one output: one run at a time writes them, into the run's staging folder, and they take
// their names together when the run ends well (an image chart's once its picture is drawn).
int ChartRun::open_page() {
    const std::string path = htmlfile_path(p_);
    if (path.empty()) return set_errmsg(p_, INVALID_DOCUMENT_PATH);
    // An image chart's run took its output's lock before it made its script: the same lock.
    const std::string key = p_->gen_image == 1 ? chart_output_key(p_) : path.substr(0, path.rfind('.'));
    // The folder check comes before the lock and the stage, so a path outside the output folder
    // creates nothing.
    if (!output_folder_inside(p_, key)) return set_errmsg(p_, INVALID_DOCUMENT_PATH);
    // A presentation's member writes into the presentation's set, under its lock.
    if (!(p_->stage && p_->stage->enclosing())) {
        if (take_output_lock(p_, key) != 0) return -1;
        // The stage has to exist before the first staged_output_path call below, which places the
        // page inside it.
        p_->stage = std::make_unique<OutputStage>(p_->repname);
    }
    const std::size_t buffer = p_->buffer_cache_size > 0 ? static_cast<std::size_t>(p_->buffer_cache_size) : 0;
    std::string where = staged_output_path(p_, path);
    // A first failure is not reported yet; the folders are created and the path is computed again,
    // and a second failure is the one that counts.
    if (where.empty() || page_file_.open(where, "w", buffer) != 0) {
        // A new user's folders may not exist yet.
        create_dir(p_);
        where = staged_output_path(p_, path);
        if (where.empty() || page_file_.open(where, "w", buffer) != 0) return output_open_failure(p_, path, errno);
    }
    return 0;
}

// Writes a page that shows a picture still to be drawn, and registers the picture as expected.
// picture_ remembers the path so that forget_picture can withdraw it if a later step fails.
int ChartRun::image_head() {
    const std::string& root = p_->dochome;
    std::string picture = run_folder(p_, root, member_kind(p_, OutputKind::Chart)) + "/" + p_->repname;
    if (p_->compound == 1) picture += "__" + std::to_string(index_);
    picture += ".gif";
    add_expected_picture(p_, picture);
    picture_ = picture;
    std::string coded;
    // The picture path is coded into the address of the image, and that address is then coded once
    // more for the page script, which is given the second result.
    cookie_create(p_->cookie_key, "image/gif;" + picture, coded);
    const std::string url = p_->cgipath + "/" + SCRIPT_CONT + "?" + coded;
    if (p_->compound != 1) p_->image_url = url;
    std::string twice;
    cookie_create(p_->cookie_key, url, twice);
    put_text(page_, "<CENTER>\n<SCRIPT LANGUAGE='JavaScript'>\n");
    put_text(page_, "document.write('<IMG SRC=' + tmodHREF_613_IMG(\"" + twice + "\") + ' valign=TOP>');\n");
    put_text(page_, "</SCRIPT>\n</CENTER>\n");
    if (rdb_.open_private(base_ + ".rdb") != 0) return engine_error(p_, "SQ0392");
    return 0;
}

// Decides where the rows go, then opens the applet tag and writes the parameters known before any
// row is fetched. An inline chart that is neither grouped nor a combination gets no row file,
// since single_row writes its values straight into the page.
int ChartRun::applet_head() {
    const bool combo = p_->combo_chart == 1;
    if (p_->inline_ == 0 && !combo) {
        // The applet reads this row file: an output that takes its name with the page.
        const std::string where = staged_output_path(p_, base_ + ".rdb");
        if (where.empty() || rdb_.open(where, "w") != 0) return engine_error(p_, "SQ0392");
    } else if ((p_->inline_ == 1 && p_->grouping == 1) || combo) {
        // Read back into the page by this run only.
        if (rdb_.open_private(base_ + ".rdb") != 0) return engine_error(p_, "SQ0392");
    }
    set_align(page_, p_);
    // This opens the applet tag, so every parameter below has to come after it.
    set_codebase(page_, p_);
    param("<param name=delimiter value=;>");
    param("<param name=print_callback value=" + p_->cgipath + "/quorcont61>");
    // Does not go through param: the single quotes have to end the literal so that
    // getSessionID_613() is called in the browser, and escaping would turn the call into plain
    // text.
    put_text(page_, prefix_ + "<param name=sessionid value=\"' + getSessionID_613() + '\">" + suffix_ + "\n");
    if (p_->sorting == 1) param("<param name=sorting value=valueasc>");
    else if (p_->sorting == 2) param("<param name=sorting value=valuedes>");
    if (!combo && p_->inline_ == 0) {
        if (p_->iptunnel == 1) {
            write_chart_path(p_, page_, index_);
        } else {
            // A frame member's page names the chart folder here, as it always has.
            const OutputKind kind = p_->compound == 1 ? OutputKind::Html : OutputKind::Chart;
            param("<param name=path value=\"" + web_run_folder(p_, p_->doc_vembsql_home, kind) + "\">");
        }
    } else if (p_->iptunnel == 1) {
        write_chart_path(p_, page_, index_);
    }
    if (p_->compound == 1) param("<param name=name value=" + p_->repname + "__" + std::to_string(index_) + ">");
    else param("<param name=name value=" + p_->repname + ">");
    param("<param name=use_menu value=QuorToolbar>");
    param("<param name=disablemenu value=\"open,note,formula,direction,find\">");
    set_tics(page_, p_);
    if (!p_->format.empty()) {
        param("<param name=format value=\"" + htmlEscSpecChar(p_->format) + "\">");
        param("<param name=floatdata value=\"10\">");
    }
    if (!p_->datarange.empty()) param("<param name=datarange value=\"" + htmlEscSpecChar(p_->datarange) + "\">");
    chart_header_param(p_, page_);
    if (!p_->footer.empty()) param("<param name=footer value=\"" + htmlEscSpecChar(p_->footer) + "\">");
    // An explicit format has already been written above, so yformat is consulted when there is
    // none.
    if (p_->format.empty()) get_yformat(page_, p_->yformat, p_);
    if (!combo && p_->inline_ == 0) param("<param name=filetype value=RDBr>");
    return 0;
}

// Prepares a chart with several sub charts and checks that the number of selected columns fits the
// axes. For an applet it writes the parameters of each sub chart; for a picture it opens one value
// file per column.
int ChartRun::combination_setup() {
    const std::size_t semi = p_->axis1.find(';');
    // Keeps the text up to and including the first ";", so "T.Region;x" becomes "T.Region;" and
    // the label below "Region;".
    if (semi != std::string::npos) p_->axis1.resize(semi + 1);
    RunFile first;
    // The image engine's value files lie in the run's private picture folder; the applet's
    // label file, which nothing reads, is private to the run.
    const std::string folder = image_ ? chart_image_folder(p_) : std::string();
    if (image_ && folder.empty()) return engine_error(p_, "SQ0323");
    const int opened = image_ ? first.open(folder + "/" + p_->repname + "__" + std::to_string(index_) + "_0.dat", "w+")
                              : first.open_private(tmp_folder(p_->dochome) + "/" + p_->repname + "__01.ca");
    if (opened != 0) return engine_error(p_, "SQ0323");
    std::string label = after_last_dot(p_->axis1);
    // The label and its separator; the values follow it.
    if (label.empty() || label.back() != ';') label += ';';
    put_text(first.get(), label);
    if (!image_) param("<param name=charttype value=combo>");
    a2_ = setargs(p_->axis2, CHART_AXIS2_FIELDS);
    const int n = static_cast<int>(a2_.size());
    // The first field of axis2 is not a measure, so four fields give three sub charts, within the
    // limits 0 and CHART_MAX_SUBCHARTS.
    subcharts_ = std::min(std::max(n - 1, 0), CHART_MAX_SUBCHARTS);
    const int a3 = p_->axis3.empty() ? 0 : 1;
    const int a4 = p_->axis4.empty() ? 0 : static_cast<int>(fields_of(p_->axis4, CHART_MAX_AXIS4 + 1).size());
    // One column for axis1, one per measure and one for each further axis field: three measures,
    // an axis3 and two axis4 fields need 1 + 3 + 1 + 2 = 7 columns.
    const int expected = 1 + subcharts_ + a3 + a4;
    if (expected != f_.ncols) return engine_error(p_, "SQ0324", msg_args(expected, f_.ncols));
    if (!image_) {
        first.close();
        param("<param name=nsubcharts value=" + std::to_string(subcharts_) + ">");
        const std::vector<std::string> colours = fields_of(p_->chartcolor, CHART_MAX_SUBCHARTS);
        const std::vector<std::string> types = fields_of(p_->meascht, CHART_MAX_SUBCHARTS);
        // The names carry two numbers, sub chart and axis. With an axis3 and no axis4, sub chart 1
        // gets subaxis11 to subaxis13: the first names the measure and the others are "..".
        for (int i = 1; i <= subcharts_; ++i)
            for (int j = 1; j <= a3 + a4 + 2; ++j)
                param("<param name=subaxis" + std::to_string(i) + std::to_string(j) + " value=\"" +
                      (j == 1 ? htmlEscSpecChar(a2_[static_cast<std::size_t>(i)]) : std::string("..")) + "\">");
        for (int i = 1; i <= subcharts_; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - 1);
            const std::string type = k < types.size() && !types[k].empty() ? types[k] : "line";
            param("<param name=subtype" + std::to_string(i) + " value=\"" + htmlEscSpecChar(type) + "\">");
            // Sub charts beyond the default list take the colours again from the start.
            const std::string colour = k < colours.size() && !colours[k].empty()
                                           ? colours[k]
                                           : p_->chart_strings[k % CHART_DEFAULT_COLOURS];
            param("<param name=subcolors" + std::to_string(i) + " value=\"" + htmlEscSpecChar(colour) + "\">");
        }
        return 0;
    }
    // The label file goes in first and the loop starts at 1, so that the position in value_files_
    // equals the column number.
    value_files_.push_back(std::move(first));
    for (int i = 1; i < f_.ncols; ++i) {
        RunFile f;
        if (f.open(folder + "/" + p_->repname + "__" + std::to_string(index_) + "_" + std::to_string(i) + ".dat",
                   "w+") != 0)
            return engine_error(p_, "SQ0325");
        value_files_.push_back(std::move(f));
    }
    return 0;
}

// Fetches all rows. An image combination spreads each row over the value files, one column per
// file; every other chart writes a row as one line "a;b;c" to the row file.
StepExit ChartRun::grouped_rows() {
    const bool image_combo = image_ && p_->combo_chart == 1;
    std::string line;
    while (f_.next_row()) {
        if (image_combo) {
            for (int i = 0; i < f_.ncols && i < static_cast<int>(value_files_.size()); ++i) {
                std::string v = value_text(i, true);
                // Runs before the separator is inserted, so it can affect semicolons of the value
                // but not the one that divides two rows.
                removesemibyfix(v);
                // File 0 holds the label and its ";" already; later rows follow a ";".
                if (f_.rows > 1) v.insert(0, ";");
                put_text(value_files_[static_cast<std::size_t>(i)].get(), v);
            }
            continue;
        }
        line.clear();
        for (int i = 0; i < f_.ncols; ++i) {
            if (i > 0) line += ';';
            append_row_value(line, value_text(i, true));
        }
        line += '\n';
        // fwrite may fail without setting errno, so it is cleared first and EIO stands in when no
        // cause is given.
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), rdb_.get()) != line.size()) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return StepExit::general;
        }
    }
    // A broken fetch also ends the loop, so it is checked before the row count; otherwise a
    // failure on the first row would be reported as an empty result.
    if (f_.fetch_failed()) return StepExit::database;
    if (f_.rows == 0) return step_exit(engine_error(p_, "SQ0384"));
    return StepExit::ok;
}

// Hands the fetched rows over in one of three ways: as arguments of the image engine, as
// parameters inside the page, or as a separate row file whose axis names are written here.
StepExit ChartRun::grouped_end() {
    const bool combo = p_->combo_chart == 1;
    if (image_ && combo) {
        std::string args;
        for (std::size_t i = 0; i < value_files_.size(); ++i) {
            errno = 0;
            // Closing writes out the buffered values before the script can refer to the file, and
            // shows a write error that was still pending.
            if (value_files_[i].close() != 0) return step_exit(engine_error(p_, "SQ0325"));
            args += quoted("@" + value_files_[i].path());
            if (i == 0) {
                // After the first file come the axis texts and settings. With two sub charts they
                // are axis2, "2,2,1", "..", "..", "0", "1" and 2, followed by the two remaining
                // value files.
                args += quoted(p_->axis2) + quoted("2," + std::to_string(subcharts_) + ",1");
                for (int k = 0; k < subcharts_; ++k) args += quoted("..");
                for (int k = 0; k < subcharts_; ++k) args += quoted(std::to_string(k));
                args += std::to_string(subcharts_) + " ";
            }
        }
        args += "- - " + quoted(IMAGE_ORDER) + ">" + shell_quote(chart_log_path(p_)) + " 2>&1\n";
        script(args);
        // image_head opened a row file for every picture, but a combination keeps its values in
        // value_files_ and has no use for it.
        rdb_.remove();
        return StepExit::ok;
    }
    if (combo || p_->inline_ == 1 || image_) {
        errno = 0;
        // The stream was written and is now read back through the same handle, which C requires to
        // be flushed or repositioned in between.
        if (std::fflush(rdb_.get()) != 0) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return StepExit::general;
        }
        if (set_rdb_inline(page_, rdb_.get(), f_.rows, p_, index_, prefix_, suffix_) != 0) return StepExit::general;
        if (combo) {
            rdb_.close();
            // Reads the values file that lies at the chart's own output path and turns it into one
            // parameter per sub chart.
            fillChartSubvalue(p_, page_, subcharts_);
        } else {
            rdb_.remove();
        }
        return StepExit::ok;
    }
    // Grouped file: the applet reads the row file and takes the axis names from here.
    errno = 0;
    // Buffered rows may reach the disk only at this point, so a full disk can show up here even
    // though each fwrite succeeded.
    if (rdb_.close() != 0) {
        if (errno == 0) errno = EIO;
        if (check_error(p_) != 0) return StepExit::general;
    }
    const std::string a1 = !p_->axis1.empty() && p_->axis1[0] == ';' ? "Axis1;1" : after_last_dot(p_->axis1);
    param("<param name=axis1 value=\"" + axis_param_text(a1) + "\">");
    const std::size_t semi = p_->axis2.find(';');
    const std::string a2 =
        semi != std::string::npos && semi + 1 == p_->axis2.size() ? "Measure;Axis2" : after_last_dot(p_->axis2);
    param("<param name=axis2 value=\"" + axis_param_text(a2) + "\">");
    if (!p_->axis3.empty()) {
        const std::string a3 = p_->axis3[0] == ';' ? "Axis3;2" : after_last_dot(p_->axis3);
        param("<param name=axis3 value=\"" + axis_param_text(a3) + "\">");
        param("<param name=values value=3>");
    } else {
        param("<param name=values value=2>");
    }
    return StepExit::ok;
}

// Draws a result of one row, in which each column is a measure and becomes a point. axis2 holds a
// title followed by the column names, so "Measure;Sales;Cost" expects two columns.
StepExit ChartRun::single_row() {
    const std::string a2 = after_last_dot(p_->axis2);
    if (p_->inline_ == 1) {
        if (image_) script(quoted(a2));
        else param("<param name=axis1 value=\"" + axis_param_text(a2) + "\">");
    } else {
        // The title without the names: "Measure;Sales;Cost" is written as "Measure;1".
        const std::string first = a2.substr(0, a2.find(';'));
        param("<param name=axis1 value=\"" + axis_param_text(first) + ";1\">");
        param("<param name=values value=2>");
        param("<param name=filetype value=RDBr>");
    }
    // The axis arguments enter the script before the row is fetched, and the values follow further
    // down. Moving either would change the order of the command line.
    if (image_) script(quoted("None;VALUE") + "- - ");
    else param("<param name=axis2 value=\"None;VALUE\">");
    if (!f_.next_row()) return f_.fetch_failed() ? StepExit::database : step_exit(engine_error(p_, "SQ0384"));
    const std::vector<std::string> names = setargs(p_->axis2, CHART_AXIS2_FIELDS);
    const int expected = static_cast<int>(names.size()) - 1;
    if (f_.ncols != expected) return step_exit(engine_error(p_, "SQ0320", msg_args(f_.ncols, expected)));
    if (p_->inline_ == 0) {
        std::string text;
        for (int i = 0; i < f_.ncols; ++i) {
            std::string v = value_text(i, false);
            removesemibyfix(v);
            // Turns the row on its side, one line per column: values 10 and 20 under Sales and
            // Cost become "Sales;10" and "Cost;20".
            text += names[static_cast<std::size_t>(i) + 1] + ";" + v + "\n";
        }
        put_text(rdb_.get(), text);
        errno = 0;
        if (rdb_.close() != 0) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return StepExit::general;
        }
        return StepExit::ok;
    }
    std::string values, shown;
    for (int i = 0; i < f_.ncols; ++i) {
        if (i > 0) {
            values += ';';
            shown += ';';
        }
        std::string v = value_text(i, false);
        removesemibyfix(v);
        // Two versions are built: values goes to the shell and is quoted there, while shown is
        // escaped for the HTML attribute.
        values += v;
        shown += axis_param_text(v);
    }
    if (image_) {
        script(quoted(values) + "- - " + quoted(IMAGE_ORDER) + ">" + shell_quote(chart_log_path(p_)) + " 2>&1\n");
        rdb_.remove();
    } else {
        param("<param name=values value=\"" + shown + "\">");
    }
    return StepExit::ok;
}

// Writes the last parameters and closes the tag, so nothing may be added to the applet after it.
// The template comes here because its defaults belong to the parameter list too.
int ChartRun::applet_end() {
    setChartTemplate(p_, page_);
    write_cgicallback_info(p_, page_, mirror_base_.empty() ? base_ : mirror_base_);
    // With a drill-across statement the call-back parameter below is left out.
    if (!p_->dimsql.empty()) {
        p_->dimsql.clear();
    } else if (!p_->cgicallback.empty()) {
        const std::string target = htmlEscSpecChar(p_->cgicallback);
        if ((p_->rpt_compatibility & COMPAT_PLAIN_APPLET) != 0)
            param("<param name=cgicallback value=\"" + target + "\">");
        else
            put_text(page_, prefix_ + "<param name=cgicallback value=\"' + setCgiCallBack_613() + '" +
                                literal_text(target, prefix_) + "\"' + '>" + suffix_ + "\n");
        p_->cgicallback.clear();
    }
    end_applet(page_, p_);
    return 0;
}

int ChartRun::page_end() {
    html_page_footer(p_, page_);
    write_description(p_, page_);
    put_text(page_, "</HTML>\n");
    // A compound member writes into a page that others continue, so it is neither closed nor sent
    // here. A frame member's page is closed but not sent.
    if (p_->compound != 1) {
        errno = 0;
        if (page_file_.close() != 0) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return -1;
        }
        if (p_->frame != 1) sendfile(p_);
    }
    return 0;
}

// Runs the statement first and opens the page after it has been executed, so a failing statement
// leaves no page behind. Returns the number of rows drawn when all went well.
int ChartRun::run() {
    prepare();
    // Tested before axis4 can switch the picture off below, so a picture combination with an axis3
    // is refused even when an axis4 is present.
    if (p_->gen_image == 1 && p_->combo_chart == 1 && !p_->axis3.empty()) {
        engine_error(p_, "SQ0326");
        return general_exit();
    }
    if (!p_->axis4.empty()) {
        remove_semicolon(p_->axis4);
        // A chart with a fourth axis is drawn by the applet. This has to happen before open_page
        // and image_ read gen_image.
        p_->gen_image = 0;
    }
    if (p_->compound != 1 && p_->repname.empty()) return engine_error(p_, "SQ0371");
    if (validate_select(p_, p_->sql) < 0) return engine_error(p_, "SQ0383");
    f_.start = static_cast<long long>(std::clock());
    if (f_.parse() != 0) return database_exit();
    if (f_.read_formats() != 0) return general_exit();
    if (f_.describe_define() != 0) {
        if (p_->errmsg.empty()) get_errmsg(p_);
        return general_exit();
    }
    if (f_.execute() != 0) return database_exit();
    if (p_->frame == 1) {
        saved_name_ = p_->repname;
        // Frame members share one report name, so the index keeps their files apart: member 2 of
        // "rep" writes as "rep__2" until restore.
        p_->repname = saved_name_ + "__" + std::to_string(index_);
        renamed_ = true;
    }
    // Names below become file names.
    if (!safe_name(p_->repname) || (p_->tmp_output != 1 && !safe_name(p_->user))) {
        set_errmsg(p_, INVALID_DOCUMENT_PATH);
        return general_exit();
    }
    if (p_->compound == 1) {
        page_ = p_->compound_out;
    } else {
        if (open_page() != 0) {
            // A stage that belongs to a presentation is left alone, because its other members
            // still need it.
            if (p_->stage && !p_->stage->enclosing()) p_->stage.reset();
            restore();
            return -1;
        }
        page_ = page_file_.get();
    }
    // The row file's base path.
    {
        const bool mirror = !p_->pdochome.empty() && p_->dochome_set != 0;
        // Compound members and mirrored runs keep their data files below dochome, all others below
        // home.
        const std::string& root = p_->compound == 1 || mirror ? p_->dochome : p_->home;
        auto base_of = [&](const std::string& r) {
            std::string base = run_folder(p_, r, member_kind(p_, OutputKind::Chart)) + "/" + p_->repname;
            if (p_->compound == 1) base += "__" + std::to_string(index_);
            return base;
        };
        base_ = base_of(root);
        if (mirror) mirror_base_ = base_of(p_->pdochome);
    }
    // A combination needs grouped rows. The flag is cleared before applet_head, which chooses the
    // row file by it.
    if (p_->grouping == 0) p_->combo_chart = 0;
    {
        // The drill-across file beside the row file; the applet's call-back names it.
        std::vector<std::string> targets;
        if (build_dim_sql_matfile(p_, targets, base_, {}, p_->axis3.empty() ? 1 : 2) != 0) return general_exit();
    }
    // The first seven characters are exchanged for the message text and the rest stays, so
    // "measure;Sales" keeps its ";Sales". A shorter axis2 does not match.
    if (p_->axis2.compare(0, 7, "measure") == 0) p_->axis2 = sqgetmsg(p_, "Measure", 0) + p_->axis2.substr(7);
    write_page_header_info(p_, page_, 0, 0, 0, "");
    image_ = p_->gen_image == 1;
    if ((image_ ? image_head() : applet_head()) != 0) return general_exit();
    if (p_->combo_chart == 1 && combination_setup() != 0) return general_exit();
    StepExit drawn = StepExit::ok;
    if (p_->grouping == 0) {
        drawn = single_row();
    } else {
        drawn = grouped_rows();
        if (drawn == StepExit::ok) drawn = grouped_end();
    }
    if (drawn == StepExit::database) return database_exit();
    if (drawn != StepExit::ok) return general_exit();
    // A picture page has no applet tag to complete.
    if (!image_) applet_end();
    if (page_end() != 0) return general_exit();
    restore();
    const int rows = f_.rows;
    // A chart drawn as a picture outside a presentation keeps its page and result line back
    // until the image-chart run has the picture: they take their places with it.
    std::unique_ptr<OutputStage> held;
    // Moving the stage out keeps finish_ok from finding it in the run context. It is put back
    // afterwards for the image run; if finish_ok fails, held discards it on return.
    if (image_ && p_->stage && !p_->stage->enclosing()) held = std::move(p_->stage);
    if (f_.finish_ok() != 0) return -1;
    if (held) p_->stage = std::move(held);
    return rows;
}

// What one chart changes in the run context stays with that chart.
class ChartState {
public:
    explicit ChartState(INPUT* p) : p_(p), axis1_(p->axis1), axis2_(p->axis2), axis3_(p->axis3) {}
    ~ChartState() {
        p_->axis1 = axis1_;
        p_->axis2 = axis2_;
        p_->axis3 = axis3_;
        p_->axis4.clear();
        p_->dimsql.clear();
        p_->cgicallback.clear();
    }
    ChartState(const ChartState&) = delete;
    ChartState& operator=(const ChartState&) = delete;

private:
    INPUT* p_;
    std::string axis1_, axis2_, axis3_;
};

}  // namespace

int process_chart_list(INPUT* pinput, int index) {
    // Declared before run and so destroyed after it: the chart has finished its own clean-up
    // before the axes are put back, on failing exits as well.
    ChartState state(pinput);
    ChartRun run(pinput, index);
    return run.run();
}
