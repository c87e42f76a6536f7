// The cross-tab driver: axis checks, the plain-report rerun of a cross-tab without column
// dimensions, the query, the row file of the fetched rows, and its reading back for the
// dimension builder.
#include "analysis/cross.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/crosssum.h"
#include "analysis/dim.h"
#include "core/doctree.h"
#include "core/escape.h"
#include "core/outstage.h"
#include "core/audit.h"
#include "core/codes.h"
#include "core/creatdir.h"
#include "core/files.h"
#include "core/file.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "engines/engine_choice.h"
#include "engines/engines.h"
#include "engines/skeleton.h"
#include "output/csv.h"
#include "output/delivery.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/pageset.h"
#include "output/sendfile.h"

namespace {

// The owner may write; group and others may read and enter, less whatever the process umask takes
// away.
constexpr mode_t NTIER_FOLDER_MODE = 0755;

// Takes text by value, so trimming its semicolons leaves the caller's axis string as it was. Empty
// text gives an empty list, which callers use as "no such axis" or "no entries".
std::vector<std::string> split_axis(std::string text, int max) {
    remove_semicolon(text);
    if (text.empty()) return {};
    return setargs(text, max);
}

// The plain-report rerun of a cross-tab without column dimensions.
int rerun_as_report(INPUT* p) {
    // The report's columns are the row dimensions, then the measures. The first item of axis2 is a
    // label and is dropped: axis1 "region;city" with axis2 "Sales;sum(a);sum(b)" gives
    // "region;city;sum(a);sum(b)", the separator coming from the substr that starts at the
    // semicolon.
    p->startcol = p->axis1;
    const int n = static_cast<int>(split_axis(p->axis1, MAX_REPORT_COLUMNS).size());
    // One "null;" per row dimension goes in front of bgcond, so that its own entries line up with
    // the measure columns: with two dimensions, its first entry becomes the third.
    std::string nulls;
    for (int i = 0; i < n; ++i) nulls += "null;";
    p->bgcond = nulls + p->bgcond;
    const std::size_t semi = p->axis2.find(';');
    if (semi != std::string::npos) p->startcol += p->axis2.substr(semi);
    if (!p->numfmt.empty() && convert_number_format(p, n) != 0) return -1;
    if (convert_crosstab_summ_info(p, n) != 0) return -1;
    // The state is switched before select_engine, which is handed the whole INPUT, and before the
    // report engine runs. prev_state keeps the cross-tab state the block came from.
    p->prev_state = p->state;
    p->state = STATE_REPORT;
    int rc = 0;
    switch (const Engine engine = select_engine(*p, Caller::crosstab_rerun)) {
    case Engine::cache:
    case Engine::cache_java_report:
        p->javareport = engine == Engine::cache_java_report ? 1 : 0;
        rc = build_cache_data(p);
        p->defpath.clear();
        break;
    case Engine::drill_to_style:
        p->repstyle = STYLE_SUBSTYLE_DRILL;  // an n-tier cross-tab's rows run as a drill-to-style report
        rc = process_drill_to_style(p, 0);
        break;
    case Engine::drill_report: rc = process_drill_report(p, 0); break;
    case Engine::drill_chart: rc = process_drill_chart(p, 0); break;
    case Engine::master_detail: rc = master_detail_report(p, 0); break;
    case Engine::query_list: rc = process_query_list(p, 0); break;
    default: rc = process_report_list(p, 0); break;
    }
    // The message has to go out before errmsg is cleared. The 0 returned afterwards tells
    // check_dim_meas that the block is done, even when the report engine failed.
    if (rc < 0) {
        out_error_msg(p);
        // The engine's failure is reported here; the block itself ends normally.
        p->errmsg.clear();
        p->error = 0;
    }
    return 0;
}

// The row file: private to this process, removed when the run ends.
class RowFile {
public:
    // Covers the early exits of a run; after an explicit remove() it finds an empty path and
    // unlinks nothing.
    ~RowFile() { remove(); }
    int open(INPUT* p) {
        std::string path = tmp_folder(p->dochome) + "/" + p->repname + ".XXXXXX.rdb";
        // The 4 is the length of ".rdb", the suffix mkstemps must leave alone while it fills in
        // the X's. A first failure may mean that the tmp folder is missing, so create_dir runs and
        // the call is tried once more.
        int fd = ::mkstemps(path.data(), 4);
        if (fd < 0) {
            create_dir(p);
            fd = ::mkstemps(path.data(), 4);
        }
        if (fd < 0) return -1;
        // Opened for update, because the same stream takes the rows and is later read by the
        // dimension builder. When fdopen fails, the descriptor still belongs to this method, which
        // closes it and unlinks the file.
        file_.reset(::fdopen(fd, "w+"));
        if (!file_) {
            ::close(fd);
            ::unlink(path.c_str());
            return -1;
        }
        // Set last, so that remove() unlinks a file only after open() has succeeded.
        path_ = path;
        return 0;
    }
    std::FILE* get() const { return file_.get(); }
    void remove() {
        file_.close();
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }

private:
    File file_;
    std::string path_;
};

// One fetched value as the row file keeps it, appended to line.
void append_row_value(std::string& line, const char* value, bool dimension) {
    std::string_view v(value);
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!v.empty() && white(v.front())) v.remove_prefix(1);
    while (!v.empty() && white(v.back())) v.remove_suffix(1);
    if (v.empty()) {
        // An empty field would leave a gap between two separators. A dimension gets the word NULL
        // as its group, a measure gets 0.
        line += dimension ? "NULL" : "0";
        return;
    }
    for (char c : v) {
        // The semicolon separates the fields of a row, so one inside a value would shift the
        // columns after it.
        if (c == ';') c = SEMI_SUBSTITUTE;
        // A line break inside a value would split the row.
        else if (c == '\n' || c == '\r') c = ' ';
        line += c;
    }
}

// One cross-tab query from parse to finished output. prepare() gets the cursor and the output
// heads ready. run() then sends the rows either straight into a spreadsheet page or into the row
// file, which a builder turns into the pivot; generator() follows for PDF and Java report output.
// The INPUT is borrowed and its fields are changed along the way.
class CrosstabRun {
public:
    CrosstabRun(INPUT* p, int part) : p_(p), part_(part), f_(p, part, false) {}
    int run(int dimensions);

private:
    StepExit prepare();
    int spreadsheet_head();
    int spreadsheet_end();
    int generator();

    INPUT* p_;
    int part_;
    EngineFrame f_;
    RowFile rdb_;
    std::vector<std::string> csv_names_;
};

// Writes the table's opening and its field headings. The first row dimension and the first column
// dimension become the row and column fields, further ones page fields. Measures start at index 1,
// because item 0 of axis2 is the label.
int CrosstabRun::spreadsheet_head() {
    std::FILE* s = f_.pages->stream();
    html_crosstab_table(s, p_->taborder);
    write_html_nl(s, p_->hcolor);
    const std::vector<std::string> rows = split_axis(p_->axis1, XTAB_MAX_AXIS_ITEMS);
    const std::vector<std::string> cols = split_axis(p_->axis3, XTAB_MAX_AXIS_ITEMS);
    const std::vector<std::string> meas = split_axis(p_->axis2, XTAB_MAX_AXIS_ITEMS);
    for (std::size_t i = 0; i < rows.size(); ++i)
        html_crosstab_col(p_, s, rows[i], ALIGN_LEFT, i == 0 ? XTAB_ROWFIELD : XTAB_PAGEFIELD);
    for (std::size_t i = 0; i < cols.size(); ++i)
        html_crosstab_col(p_, s, cols[i], ALIGN_LEFT, i == 0 ? XTAB_COLFIELD : XTAB_PAGEFIELD);
    for (std::size_t i = 1; i < meas.size(); ++i) html_crosstab_col(p_, s, meas[i], ALIGN_RIGHT, XTAB_DATAFIELD);
    put_text(s, "</TR>\n");
    return 0;
}

// Closes the table and the page. Inside a presentation (compound 1) the stream is neither flushed
// nor sent here; in a frame run it is flushed but not sent.
int CrosstabRun::spreadsheet_end() {
    std::FILE* s = f_.pages->stream();
    put_text(s, "</TABLE>\n");
    html_page_footer(p_, s);
    write_description(p_, s);
    put_text(s, "</HTML>\n");
    if (p_->compound != 1) {
        // Cleared so that an old errno is not taken for the cause of a flush failure.
        errno = 0;
        if ((std::fflush(s) != 0 || std::ferror(s)) && check_error(p_) != 0) return -1;
        if (p_->frame != 1) sendfile(p_);
    }
    return 0;
}

// Expects the axes already checked by check_dim_meas; dimensions is the row and column dimensions
// together, which are the first columns of the query. Errors after begin() leave through the
// frame's exits, the database one for parse, execute and fetch failures, the general one for the
// rest.
int CrosstabRun::run(int dimensions) {
    if (p_->out_type == OUT_XML_COLUMNS) return engine_error(p_, "SQ1155");
    if (p_->compound != 1 && p_->repname.empty()) return engine_error(p_, "SQ0371");
    // PDF and the Java report: the pivot goes to a CSV cache that the generator reads.
    if (generator_output(p_->out_type)) p_->repstyle = STYLE_GENERATOR;
    // Databases that return groups unordered get the rows sorted by every dimension.
    if ((p_->dbtype == 3 || p_->dbtype == 6) && p_->sql.find("order") == std::string::npos &&
        p_->sql.find("ORDER") == std::string::npos) {
        // Sorts by column position: three dimensions give " ORDER BY 1,2,3". This works because
        // the dimensions stand before the measures in the select list.
        p_->sql += " ORDER BY 1";
        for (int i = 2; i <= dimensions; ++i) p_->sql += "," + std::to_string(i);
    }
    // A member of a presentation or frame has its n-tier cross-tab turned into a drill one. It
    // comes before the folder step below, which is then skipped because ntiers is 0.
    if ((p_->frame == 1 || p_->compound == 1) && p_->ntiers == 1) {
        p_->repstyle = STYLE_DRILL;
        p_->ntiers = 0;
    }
    // The pages of an n-tier cross-tab live in a folder named after the output.
    if (p_->ntiers == 1 && p_->tmp_output != 1) {
        // Both names become parts of a path that is about to be created, so they are checked
        // first.
        if (!safe_name(p_->user) || !safe_name(p_->repname)) return set_errmsg(p_, INVALID_DOCUMENT_PATH);
        const std::string dir = user_folder(p_->dochome, p_->user, OutputKind::Crosstab) + "/" + p_->repname;
        // An existing folder is fine; a failure shows when the first page is opened.
        if (::mkdir(dir.c_str(), NTIER_FOLDER_MODE) != 0 && errno == ENOENT) {
            create_dir(p_);
            ::mkdir(dir.c_str(), NTIER_FOLDER_MODE);
        }
    }
    // The pages of a cross-tab go to the user's crosstab folder.
    const BlockCode prev = p_->prev_state;
    // begin() must see the cross-tab state in prev_state. The old value is put back before the
    // result is tested, so a failed begin() does not leave it changed.
    p_->prev_state = p_->state;
    const int begun = f_.begin();
    p_->prev_state = prev;
    if (begun != 0) return -1;

    const StepExit prepared = prepare();
    if (prepared == StepExit::database) return f_.database_exit();
    if (prepared != StepExit::ok) return f_.general_exit();
    // Read once after prepare(). A spreadsheet run has no row file open, so its branch in the loop
    // must end with continue and must not reach the fwrite.
    const bool spreadsheet = p_->repstyle == STYLE_SPREADSHEET;
    std::string line;
    std::string escaped;  // a value as page text
    while (f_.next_row()) {
        f_.write_csv();
        if (spreadsheet) {
            std::FILE* s = f_.pages->stream();
            put_text(s, "<TR>");
            for (int i = 0; i < f_.ncols; ++i) html_col(s, html_text(f_.value(i), escaped), "", "", 0, p_, -1);
            put_text(s, "</TR>\n");
            if (f_.check_writes() != 0) return f_.general_exit();
            continue;
        }
        line.clear();
        for (int i = 0; i < f_.ncols; ++i) {
            if (i > 0) line += ';';
            append_row_value(line, f_.value(i), i < dimensions);
        }
        line += '\n';
        // A short write may leave errno at zero; EIO then stands in, so that check_error has an
        // error to work with.
        if (std::fwrite(line.data(), 1, line.size(), rdb_.get()) != line.size()) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return f_.general_exit();
        }
    }
    // The loop ends on a fetch error as well as at the last row, so this test comes before the row
    // count is believed. Otherwise a failure on the first fetch would be reported as an empty
    // result.
    if (f_.fetch_failed()) return f_.database_exit();
    if (f_.rows == 0) {
        engine_error(p_, "SQ0328");
        return f_.general_exit();
    }
    if (spreadsheet) {
        if (spreadsheet_end() != 0) return f_.general_exit();
        return f_.finish_ok();
    }
    errno = 0;
    // The builder reads this same stream, and C requires a flush or a reposition between writing
    // and reading. A full disk may also show only here, once the buffered rows are written out.
    if (std::fflush(rdb_.get()) != 0) {
        if (errno == 0) errno = EIO;
        if (check_error(p_) != 0) return f_.general_exit();
    }
    const std::string saved = f_.saved_name.empty() ? p_->repname : f_.saved_name;
    // set_rdb_crosstab refuses an empty row axis, so a cross-tab with column dimensions alone goes
    // to the one-dimension builder.
    const int built = split_axis(p_->axis1, XTAB_MAX_AXIS_ITEMS).empty()
                          ? build_one_dim_crosstab(*f_.pages, rdb_.get(), f_.rows, p_, part_, saved)
                          : set_rdb_crosstab(*f_.pages, rdb_.get(), f_.rows, p_, part_, saved);
    // Removed as soon as the builder returns, whether it succeeded or not; generator() works from
    // the CSV cache instead.
    rdb_.remove();
    if (built != 0) return f_.general_exit();
    if (p_->repstyle == STYLE_GENERATOR && generator_output(p_->out_type) && generator() != 0)
        return f_.general_exit();
    return f_.finish_ok();
}

// The PDF of the cached pivot, or the Java report page that reads it. The result line is
// printed only once the generator's file is made and its log is clean.
int CrosstabRun::generator() {
    // Trailing slashes are dropped so that the path built from the root has no doubled one; a root
    // of "/" alone is kept.
    std::string root = p_->dochome;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::string csv = run_folder(p_, root, OutputKind::Crosstab) + "/" + p_->repname + ".csv";
    p_->scratch_path = csv;
    p_->javareport = 1;
    std::string definition;
    if (createDefFile(p_, definition, 0, {}, DEFFILE_CROSSTAB) != 0) return -1;
    if (p_->out_type == OUT_PDF) {
        // The generator works in the cross-tab folder.
        const BlockCode prev = p_->prev_state;
        // The same exchange of prev_state as around begin(), again undone before the result is
        // tested.
        p_->prev_state = p_->state;
        const int rc = genPDFFile(p_, definition, csv, f_.rows);
        p_->prev_state = prev;
        if (rc < 0) return -1;
        // sendfile runs while the style says PDF; the style is set to its final value afterwards,
        // so the order of these lines matters.
        p_->repstyle = STYLE_PDF;
        if (p_->compound != 1 && p_->frame != 1) sendfile(p_);
        p_->repstyle = STYLE_GENERATED;
        return 0;
    }
    // Drops "csv" but keeps the dot: "sales.csv" becomes "sales.html".
    const std::string page_path = csv.substr(0, csv.size() - 3) + "html";
    if (p_->compound == 1) {
        createJavaReportHTML(p_, p_->compound_out, definition, 0);
    } else {
        File page;
        // The page is opened at its staged path, not at page_path itself. A negative buffer size
        // is raised to 0, since the cast to size_t would make it enormous.
        if (page.open(staged_output_path(p_, page_path), "w",
                      static_cast<std::size_t>(std::max(p_->buffer_cache_size, 0))) != 0)
            return engine_error(p_, "SQ0781");
        createJavaReportHTML(p_, page.get(), definition, 0);
        errno = 0;
        // Closing writes out the last buffered text, so a write error may appear only at this
        // point.
        if (page.close() != 0) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return -1;
        }
        p_->repstyle = STYLE_GENERATED;
    }
    if (p_->frame != 1) sendfile(p_);
    p_->defpath.clear();
    return 0;
}

// Steps before the first row.
StepExit CrosstabRun::prepare() {
    if (f_.parse() != 0) return StepExit::database;
    if (f_.describe_define() != 0) return StepExit::general;
    if (f_.execute() != 0) return StepExit::database;
    std::FILE* s = f_.pages->stream();
    // A spreadsheet leaves here, before the row file is opened and before the page and CSV headers
    // are written.
    if (p_->repstyle == STYLE_SPREADSHEET) return step_exit(spreadsheet_head());
    if (rdb_.open(p_) != 0) return step_exit(engine_error(p_, "SQ0336"));
    if (p_->repstyle != STYLE_CSV && p_->repstyle != STYLE_GENERATOR) write_page_header_info(p_, s, 0, 0, 0, "");
    if (csv_rows_output(p_->out_type)) {
        // The CSV headings follow the query's column order: axis1 "region", axis3 "year" and axis2
        // "Sales;sum(x)" give "region;year;sum(x)", with the label left out.
        std::string names = p_->axis1 + ";" + p_->axis3;
        remove_semicolon(names);
        const std::size_t semi = p_->axis2.find(';');
        if (semi != std::string::npos) names += p_->axis2.substr(semi);
        remove_semicolon(names);
        csv_names_ = setargs(names, MAX_REPORT_COLUMNS);
        csv_header(p_, csv_names_);
    }
    return StepExit::ok;
}

}  // namespace

// Trims the three axes in place, so later steps see the trimmed text. Without column dimensions it
// runs the whole report itself and leaves dimensions untouched; otherwise 0 means that dimensions
// is set and the limits hold. A nonzero result stops process_crosstab.
int check_dim_meas(INPUT* p, int& dimensions, int) {
    remove_semicolon(p->axis1);
    remove_semicolon(p->axis2);
    remove_semicolon(p->axis3);
    if (p->axis3.empty()) return rerun_as_report(p);
    const int cols = static_cast<int>(split_axis(p->axis3, XTAB_MAX_AXIS_ITEMS).size());
    const int items = static_cast<int>(split_axis(p->axis2, XTAB_MAX_AXIS_ITEMS).size());
    // One less than the item count, because the first item of axis2 is the label and not a
    // measure.
    if (items - 1 > XTAB_MAX_MEASURES) return engine_error(p, "SQ0837", msg_args(items - 1, XTAB_MAX_MEASURES));
    const int rows = static_cast<int>(split_axis(p->axis1, XTAB_MAX_AXIS_ITEMS).size());
    // Too many dimensions fails this block only; a presentation keeps its other members.
    if (rows + cols > XTAB_MAX_DIMENSIONS)
        return engine_error(p, "SQ0838", msg_args(rows + cols, XTAB_MAX_DIMENSIONS));
    dimensions = rows + cols;
    // Drilling needs something to drill into: at least two row dimensions, a break level of 1 or
    // more at the start of startbrk, and at least one measure marked for a summary.
    if (p->repstyle == STYLE_DRILL || p->repstyle == STYLE_SUBSTYLE_DRILL || p->ntiers == 1) {
        std::string brk = p->startbrk;
        const std::size_t semi = brk.find(';');
        if (semi == std::string::npos) return engine_error(p, rows >= 2 ? "SQ0840" : "SQ0839");
        if (rows < 2) return engine_error(p, "SQ0839");
        if (std::atoi(brk.c_str()) < 1) return engine_error(p, "SQ0840");
        std::string meas = p->meas;
        remove_semicolon(meas);
        for (const std::string& e : split_axis(meas, XTAB_MAX_SUMMARY_ENTRIES)) {
            const std::size_t bar = e.find('|');
            // The number after the bar switches the summary on: "qty|0;amount|1" passes on its
            // second entry, while an entry without a bar counts as off.
            if (bar != std::string::npos && std::atoi(e.c_str() + bar + 1) > 0) return 0;
        }
        return engine_error(p, "SQ0841");
    }
    return 0;
}

// Turns the cross-tab's summary settings into the report's startfun and slabel, where n is the
// number of dimension columns before the measures. With n 2, one break level, meas "a|1;b|1", no
// labels and a plain style, startfun becomes "r_sum;3;1;r_sum;4;1;r_sum;3;0;r_sum;4;0" and slabel
// "null;null;Grand Total;Grand Total". It overwrites slabel, its own input, so it must run once
// per block.
int convert_crosstab_summ_info(INPUT* p, int n) {
    std::string brk = p->startbrk;
    remove_semicolon(brk);
    if (brk.empty() && (p->ntiers == 1 || p->repstyle == STYLE_DRILL || p->repstyle == STYLE_DRILL_CHART)) return engine_error(p, "SQ0388");
    const int b = brk.empty() ? 0 : std::max(0, std::atoi(brk.c_str()));
    if (p->ntiers == 1) p->substyle = "1;" + std::to_string(b) + "|5";
    // Labels: one per break level, then the grand total.
    std::vector<std::string> level_labels(static_cast<std::size_t>(b) + 1, "null");
    std::vector<int> level_flags(static_cast<std::size_t>(b) + 1, 1);
    std::string grand = "Grand Total";
    const std::vector<std::string> entries = split_axis(p->slabel, XTAB_MAX_SUMMARY_LABELS);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string text = entries[i];
        int flag = 1;
        const std::size_t bar = text.find('|');
        if (bar != std::string::npos) {
            flag = std::atoi(text.c_str() + bar + 1);
            text.resize(bar);
        }
        // Entry 0 belongs to level 1, and the entry after the last level is the grand total. With
        // b 2, the third entry replaces "Grand Total" unless it is empty or "null"; later entries
        // are ignored.
        if (i < static_cast<std::size_t>(b)) {
            level_labels[i + 1] = text;
            level_flags[i + 1] = flag;
        } else if (i == static_cast<std::size_t>(b) && !text.empty() && text != "null") {
            grand = text;
        }
    }
    const std::vector<std::string> meas = split_axis(p->meas, XTAB_MAX_SUMMARY_ENTRIES);
    // Positions in meas of the measures to be summed. Both loops below walk this list, which keeps
    // functions and labels in step.
    std::vector<int> taking;
    for (std::size_t i = 0; i < meas.size(); ++i) {
        const std::size_t bar = meas[i].find('|');
        if (bar != std::string::npos && std::atoi(meas[i].c_str() + bar + 1) > 0) taking.push_back(static_cast<int>(i));
    }
    const std::vector<std::string> items = split_axis(p->axis2, XTAB_MAX_AXIS_ITEMS);
    const bool with_measure = p->repstyle == STYLE_DRILL || p->ntiers == 1;
    std::string fun, labels;
    for (int level = b; level >= 1; --level) {
        for (int i : taking) {
            // Report columns count from 1 and the n dimensions come first, so measure i is column
            // n + i + 1.
            fun += "r_sum;" + std::to_string(n + i + 1) + ";" + std::to_string(level) + ";";
            const std::string& label = level_labels[static_cast<std::size_t>(level)];
            const std::size_t k = static_cast<std::size_t>(i) + 1;
            // The measure's name is added when the level's flag is not 0. Its index is i + 1, as
            // axis2 starts with the label; the size test covers a meas list longer than axis2.
            if (with_measure && level_flags[static_cast<std::size_t>(level)] != 0 && k < items.size())
                labels += label + " " + items[k] + ";";
            else labels += label + ";";
        }
    }
    // Level 0 is the grand total, added after the break levels in the same measure order.
    for (int i : taking) {
        fun += "r_sum;" + std::to_string(n + i + 1) + ";0;";
        labels += grand + ";";
    }
    remove_semicolon(fun);
    remove_semicolon(labels);
    p->startfun = fun;
    p->slabel = labels;
    return 0;
}

// Fills the model for create_dim from the axes and formulas, then lets it read the row file. It
// needs at least one row dimension, one column dimension and one measure or formula.
int set_rdb_crosstab(PageSet& pages, std::FILE* rows_file, long long rows, INPUT* p, int part,
                     const std::string& saved_name) {
    CrosstabModel model;
    const std::vector<std::string> items = split_axis(p->axis2, MAX_FORMULAS);
    for (std::size_t i = 1; i < items.size(); ++i) model.measure_labels.push_back(items[i]);
    // Counted before the formulas are appended: two query measures and one formula give plain 2
    // and m 3.
    model.plain = static_cast<int>(model.measure_labels.size());
    // Reset first, so that a run without formulas, or one refused below, does not keep an earlier
    // count.
    p->formula_count = 0;
    if (!p->flabel.empty()) {
        const std::vector<std::string> labels = split_axis(p->flabel, XTAB_MAX_FORMULAS);
        const std::vector<std::string> eqs = split_axis(p->startfun, XTAB_MAX_FORMULAS);
        // Each label needs an equation at the same position; surplus equations are ignored.
        if (eqs.size() < labels.size())
            return set_errmsg(p, "Error: QUOR-0300: Command line error, number formula equations: " +
                                     std::to_string(eqs.size()) + " != number of formula label: " +
                                     std::to_string(labels.size()) + "\n");
        for (std::size_t i = 0; i < labels.size(); ++i) {
            p->formulas[i] = eqs[i];
            model.measure_labels.push_back(labels[i]);
        }
        p->formula_count = static_cast<int>(labels.size());
    }
    model.m = static_cast<int>(model.measure_labels.size());
    const std::vector<std::string> rows_axis = split_axis(p->axis1, XTAB_MAX_DIMENSIONS);
    const std::vector<std::string> cols_axis = split_axis(p->axis3, XTAB_MAX_DIMENSIONS);
    if (rows_axis.empty() || cols_axis.empty()) return set_errmsg(p, "Error: Wrong value for axis1 or axis3\n");
    if (model.m == 0) return set_errmsg(p, "Error: Wrong value for axis2\n");
    model.row_dims = static_cast<int>(rows_axis.size());
    model.col_dims = static_cast<int>(cols_axis.size());
    // Row dimensions first, then column dimensions, the same order as the leading fields of each
    // line in the row file.
    model.dim_labels = rows_axis;
    model.dim_labels.insert(model.dim_labels.end(), cols_axis.begin(), cols_axis.end());
    model.part = part;
    model.saved_name = saved_name;
    return create_dim(p, pages, rows_file, rows, model);
}

int process_crosstab(INPUT* pinput, int part) {
    int dimensions = 0;
    if (check_dim_meas(pinput, dimensions, part) != 0) return -1;
    // With no column dimensions, check_dim_meas has already run the block as a plain report, so
    // there is no pivot to build.
    if (pinput->axis3.empty()) return 0;
    CrosstabRun run(pinput, part);
    return run.run(dimensions);
}
