// The drill-chart engine: a break report's groups written as a one-dimension cube for the
// cube builder (members per break level, the last level's summaries as measures), with its
// applet page, the optional detail pages behind each member and their drill-across file,
// then the builder run through a generated script and judged by its log, its exit status and
// the store it leaves.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/applet.h"
#include "analysis/cube.h"
#include "analysis/hierarchy.h"
#include "analysis/image.h"
#include "analysis/namelist.h"
#include "core/audit.h"
#include "core/dbfun.h"
#include "core/doctree.h"
#include "core/escape.h"
#include "core/file.h"
#include "core/files.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/shell.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "engines/brkfun.h"
#include "engines/skeleton.h"
#include "output/cellwrite.h"
#include "output/csv.h"
#include "output/format.h"
#include "output/generated.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/listing.h"
#include "output/pageset.h"
#include "output/sendfile.h"
#include "output/yformat.h"

namespace {

// The longest first line of the builder's log that is read.
constexpr std::size_t BUILDER_LOG_LINE_MAX = 98304;
// A single bit of rpt_compatibility, tested with "&". When set, write_applet writes the callback
// parameter as a plain tag instead of through document.writeln.
constexpr int COMPAT_PLAIN_APPLET = 4;

// A label as the cube files take it: no "#", blanks, "/", "\" and "," as "_".
std::string clean_label(std::string text) {
    // "#" is dropped before the other characters are replaced, so it leaves no "_" behind: "Sales
    // #/Unit, net" becomes "Sales__Unit__net".
    text.erase(std::remove(text.begin(), text.end(), '#'), text.end());
    for (char& c : text)
        if (c == ' ' || c == '/' || c == '\\' || c == ',') c = '_';
    return text;
}

std::string slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// One object serves one run, and its steps depend on each other. prepare fills the labels,
// functions and level data that open_files uses. The fetch loop in run then opens and closes
// members while the groups change, and write_applet and the lists complete the page. run_builder
// comes after that, because it reads the closed cube files. A group is held in values_ and
// members_ until its last row has been seen.
class DrillChartRun {
public:
    DrillChartRun(INPUT* p, int index) : p_(p), index_(index), f_(p, index, false) {}
    int run();

private:
    int prepare();
    int open_files();
    int open_detail_page();
    int close_detail_page();
    int open_member(int level);
    int close_last_member();
    int write_row_detail();
    int write_applet();
    int run_builder();
    int keep_work_files();
    // The way out for errors that occur once the frame is in use and aren't fetch or statement
    // failures, which go through database_exit. The files are let go before the frame ends the
    // run.
    int fail() {
        detail_page_.reset();
        detail_csv_.reset();
        data_.reset();
        hie_.reset();
        mat_.reset();
        return f_.general_exit();
    }
    // literal_text gets the prefix so that the text suits the place it is written to, plain page
    // or script string. Text that holds script code of its own must bypass this function.
    void param(std::string_view text) const { put_text(page(), prefix_ + literal_text(text, prefix_) + suffix_ + "\n"); }
    std::FILE* page() const { return f_.pages->stream(); }

    INPUT* p_;
    int index_;
    EngineFrame f_;
    std::string prefix_, suffix_;
    std::vector<BreakFunction> functions_;
    int function_count_ = 0;
    std::vector<std::string> labels_;
    std::string dim_name_;
    // dir_ is the final folder of the cube files. mirror_dir_ is the same folder below pdochome,
    // empty when that is unset; the page's strfile parameter prefers it. detail_base_ is the stem
    // of the detail page and .mat names.
    std::string dir_, mirror_dir_, detail_base_, name_;
    // Where the cube files are written and the builder runs: dir_'s staging folder in a run
    // that stages its outputs (they take their names in dir_ when the run ends well), else dir_.
    std::string work_;
    // mat_, detail_page_ and detail_csv_ are opened only with detail 1, so code that uses them
    // must test for that first.
    File data_, hie_, mat_, detail_page_, detail_csv_;
    // One list per level. lists_[0] starts with "Total" and takes the top members; each deeper
    // list holds a parent's text followed by its children, parent after parent.
    std::vector<hlist> lists_;
    std::vector<std::string> values_;   // the break values of the current groups, per level
    std::vector<std::string> members_;  // the member texts of the current groups, per level
    // These numbers never restart within a run, which is what keeps the numbered members apart.
    std::vector<int> numbers_;          // running member numbers per level
    std::vector<int> first_column_;     // the first select-list column of each level
    // The pointers are taken once before the first fetch and read for each row, so they depend on
    // the frame keeping its value buffers in place.
    std::vector<const char*> row_values_;
    std::vector<char*> previous_;
    int page_number_ = 0;
    int detail_rows_ = 0;
};

int DrillChartRun::prepare() {
    getSignAppletPrefixSuffix(p_, prefix_, suffix_);
    getClickScriptPrefixSuffix(p_, prefix_, suffix_);
    if (f_.read_formats() != 0) return -1;
    // Value 2 is folded into 1 here, so the rest of the run needs to test for 1 only.
    if (p_->detail == 2) p_->detail = 1;
    if (p_->detail == 1 && p_->rowpages == 0) p_->rowpages = DEFAULT_ROWPAGES;
    if (f_.read_labels(true) != 0) return -1;
    labels_.clear();
    for (int i = 0; i < f_.ncols; ++i) labels_.push_back(clean_label(f_.labels[static_cast<std::size_t>(i)]));
    if (f_.read_breaks() != 0) return -1;
    // At least one break level must exist, since the last level's index, levels - 1, is used
    // without a further test.
    if (f_.levels < 1) return engine_error(p_, "SQ0388");
    // The break columns can't take up the whole select list: at least one column must remain to be
    // summarized.
    if (f_.break_columns >= f_.ncols) return engine_error(p_, "SQ0389");
    // The vector has its full size while get_function_info fills it, then is cut to the count
    // found, because close_last_member walks all of its entries.
    functions_.assign(MAX_BREAK_FUNCTIONS, BreakFunction{});
    if (get_function_info(p_, functions_, function_count_, f_.break_columns, f_.ncols) != 0) return -1;
    functions_.resize(static_cast<std::size_t>(function_count_));
    dim_name_ = labels_[0];
    std::replace(dim_name_.begin(), dim_name_.end(), ' ', '_');
    if (f_.alloc_previous() != 0) return -1;
    for (int i = 0; i < f_.ncols; ++i) previous_.push_back(f_.previous(i));
    row_values_.assign(static_cast<std::size_t>(f_.ncols), nullptr);
    return 0;
}

int DrillChartRun::open_files() {
    name_ = p_->repname;
    // The parts of a compound report share repname, so the part index keeps their folders apart:
    // part 2 of "sales" uses "sales__2".
    const std::string suffix = p_->compound == 1 ? "__" + std::to_string(index_) : std::string();
    auto folder = [&](const std::string& root) {
        return run_folder(p_, root, OutputKind::Html) + "/" + name_ + suffix;
    };
    dir_ = folder(p_->dochome);
    if (!p_->pdochome.empty()) mirror_dir_ = folder(p_->pdochome);
    detail_base_ = output_base(p_, OutputKind::Html, name_);
    // The dimension's name names a file of the cube.
    if (!safe_name(dim_name_)) return set_errmsg(p_, INVALID_DOCUMENT_PATH);
    ::mkdir(dir_.c_str(), 0777);
    if (!mirror_dir_.empty()) ::mkdir(mirror_dir_.c_str(), 0777);
    work_ = dir_;
    if (p_->stage) {
        // The staging folder is found by asking for the staged path of one file in dir_ and
        // cutting off the file name. The other cube files are then written beside it.
        const std::string staged = staged_output_path(p_, dir_ + "/" + name_ + ".str");
        if (staged.empty()) return engine_error(p_, "SQ0391");
        work_ = staged.substr(0, staged.rfind('/'));
    }
    {
        // The inner block closes this file at its end, well before the builder reads it.
        File str(work_ + "/" + name_ + ".str", "w");
        if (!str) return engine_error(p_, "SQ0391");
        put_text(str.get(), "\"/htdocs/kelui/\"\n0\n\"" + name_ + "\" \"DBengine\" \".\" \"" + dim_name_ +
                                "\" \"Measure\"\n");
    }
    data_.open(work_ + "/" + name_ + ".dat", "w");
    if (!data_) return engine_error(p_, "SQ0392");
    // The heading is left without a line end: build_measure_hie gets the same stream next, and
    // close_last_member starts its lines with "\n".
    put_text(data_.get(), ";2;Measure\n" + dim_name_);
    File measure(work_ + "/Measure.hie", "w");
    if (!measure) return engine_error(p_, "SQ0393");
    // The measure dimension's caption line comes before its members.
    put_text(measure.get(), "\"Measure\"\n\n");
    if (build_measure_hie(p_, measure, data_.get(), f_.levels, functions_, labels_) != 0) return -1;
    hie_.open(work_ + "/" + dim_name_ + ".hie", "w");
    if (!hie_) return engine_error(p_, "SQ0395");
    put_text(hie_.get(), "\"" + dim_name_ + "\" @\n");
    // From here on the files serve the detail pages only. The first page is opened now, before any
    // row is fetched, so the loop in run needs to change pages only from the second group on.
    if (p_->detail != 1) return 0;
    const std::string mat = p_->compound == 1 ? detail_base_ + "__" + std::to_string(index_) + ".mat" : detail_base_ + ".mat";
    mat_.open(staged_output_path(p_, mat), "w");
    if (!mat_) return engine_error(p_, "SQ0396");
    // The type line has one code per break level, 2 for a number and 1 for anything else: a number
    // level above a text level gives "2|1|".
    if (p_->sql_in_mat_file != 0) {
        std::string head = "#SQL=" + p_->sql + "\n#BREAKCOLUMNTYPE=";
        for (int i = 0; i < f_.levels && i < f_.ncols; ++i)
            head += f_.desc[static_cast<std::size_t>(i)].datatype == TYPE_NUMBER ? "2|" : "1|";
        put_text(mat_.get(), head + "\n");
    }
    return open_detail_page();
}

int DrillChartRun::open_detail_page() {
    // The counter is raised before use, so pages start at __m1. Page 3 of part 2 in a compound
    // report ends in "__m3_2". close_last_member builds the same name for the .mat file, so the
    // two must stay in step.
    ++page_number_;
    detail_rows_ = 0;
    const std::string stem = detail_base_ + "__m" + std::to_string(page_number_) +
                             (p_->compound == 1 ? "_" + std::to_string(index_) : std::string());
    detail_page_.open(staged_output_path(p_, stem + ".htm"), "w");
    detail_csv_.open(staged_output_path(p_, stem + ".csv"), "w");
    if (!detail_page_ || !detail_csv_) return engine_error(p_, "SQ0397");
    std::FILE* s = detail_page_.get();
    write_page_header_info(p_, s, 0, 0, 0, stem + ".htm");
    put_text(s, "<CENTER>\n");
    html_table_width(p_, s, p_->taborder, f_.ncols);
    detail_header(p_, s, f_.labels, f_.alignments, f_.widths, 0, f_.ncols);
    for (int i = 0; i < f_.ncols; ++i)
        csv_Delimiter_Out_File(detail_csv_.get(), i == 0 ? "" : p_->csvdelimiter, p_->csvdelimiter,
                               f_.labels[static_cast<std::size_t>(i)], p_->double_quote_csv);
    put_text(detail_csv_.get(), "\n");
    return 0;
}

int DrillChartRun::close_detail_page() {
    if (!detail_page_) return 0;
    std::FILE* s = detail_page_.get();
    put_text(s, "</TABLE><BR>\n");
    html_page_footer(p_, s);
    put_text(s, "</CENTER>\n</BODY>\n</HTML>\n");
    errno = 0;
    // When the page fails to close, the CSV file is not closed here. The callers then go to
    // fail(), which resets both.
    const bool failed = detail_page_.close() != 0 || detail_csv_.close() != 0;
    if (failed) return engine_error(p_, "SQ0397");
    return 0;
}

int DrillChartRun::write_row_detail() {
    std::FILE* s = detail_page_.get();
    // The break is tested before a row is written, so no empty table follows the last row. With 50
    // rows per page it comes before row 51 and passes 50 / 50 = 1 as the number of the page just
    // ended.
    if (p_->rowpages > 0 && detail_rows_ > 0 && detail_rows_ % p_->rowpages == 0) {
        put_text(s, "</TABLE><BR>\n");
        html_onepage_break(p_, s, detail_rows_ / p_->rowpages);
        html_table_width(p_, s, p_->taborder, f_.ncols);
        detail_header(p_, s, f_.labels, f_.alignments, f_.widths, 0, f_.ncols);
    }
    ++detail_rows_;
    html_row_color(p_, detail_rows_, s);
    for (int i = 0; i < f_.ncols; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        html_format_col(p_, s, i, f_.value(i), f_.data_kinds[k], 0, f_.formats, f_.conditions[k], f_.prefixes[k],
                        f_.suffixes[k], 0, f_.scales[k], f_.alignments[k], f_.widths[k], 0);
    }
    put_text(s, "</TR>\n");
    // The CSV line takes the fetched values without the HTML formats, prefixes and scales applied
    // above.
    for (int i = 0; i < f_.ncols; ++i)
        csv_Delimiter_Out_File(detail_csv_.get(), i == 0 ? "" : p_->csvdelimiter, p_->csvdelimiter, f_.value(i),
                               p_->double_quote_csv);
    put_text(detail_csv_.get(), "\n");
    return 0;
}

// The member of a new group: its break value, and in deeper levels the value above in
// brackets, in the member form of the cube files, which carries ":" ";" and "@" of a value.
int DrillChartRun::open_member(int level) {
    const std::size_t l = static_cast<std::size_t>(level);
    // The value is tested before any list or file takes it, so a value the cube format can't hold
    // ends the run with a message that names its column.
    if (const std::string problem = hierarchy_member_problem(values_[l]); !problem.empty())
        return set_errmsg(p_, "Error: The " + f_.labels[static_cast<std::size_t>(first_column_[l])] +
                                  " value \"" + shown_value(values_[l]) + "\" holds " + problem +
                                  ", which the drill chart's files can't carry\n");
    std::string text;
    append_cube_member(text, values_[l].empty() ? std::string_view("NULL") : std::string_view(values_[l]), '@');
    if (level > 0) {
        text += '(';
        append_cube_member(text, values_[l - 1].empty() ? std::string_view("NULL") : std::string_view(values_[l - 1]),
                           '@');
        text += ')';
    }
    // From the third level on, a value and its parent can recur under another grandparent: "Red"
    // in "Shoes" may exist for both East and West. The running number tells them apart as
    // "Red(Shoes)(1)" and "Red(Shoes)(2)".
    if (f_.levels >= 3 && level >= 2) text += "(" + std::to_string(++numbers_[l]) + ")";
    members_[l] = text;
    // The new member also heads a section in the list one level down, where its children will
    // follow. The first such section creates the list, and later ones are set off by a "\n" entry.
    if (l + 1 < lists_.size()) {
        if (lists_[l + 1].empty()) lists_[l + 1] = get_hlist(p_, text);
        else {
            insert_hlist(p_, lists_[l + 1], "\n");
            insert_hlist(p_, lists_[l + 1], text);
        }
    }
    insert_hlist(p_, lists_[l], text);
    return 0;
}

// Writes out the last-level group that has just ended, so it must run while members_, values_ and
// page_number_ still belong to that group. It also clears the totals for the next one.
int DrillChartRun::close_last_member() {
    const std::size_t last = static_cast<std::size_t>(f_.levels - 1);
    const std::string& member = members_[last];
    std::string line = "\n" + member;
    for (BreakFunction& fn : functions_) {
        // Function levels count from 1, so only functions of the deepest level match; those of
        // upper levels give no measure here.
        if (fn.level != f_.levels) continue;
        char number[512];
        if (fn.function == SUMFUN_SUM) {
            const int width = f_.desc[static_cast<std::size_t>(fn.column - 1)].precision;
            // Measures go out as whole numbers multiplied by 100: a total of 12.34 is written as
            // "1234" and a count of 3 as "300". The clamp limits the padding, so even the largest
            // double fits in the buffer; remove_white then takes the padding off.
            std::snprintf(number, sizeof number, "%*.*f", std::clamp(width, 0, 100), 0, fn.total * 100);
        } else {
            std::snprintf(number, sizeof number, "%d", fn.count * 100);
        }
        std::string t = number;
        remove_white(t);
        line += ";" + t;
        fn.total = 0;
        fn.count = 0;
    }
    put_text(data_.get(), line);
    if (f_.levels >= 2) {
        // With several levels the member text carries its parent, so the plain value follows after
        // "@", as in "Q1(2023)@Q1". With a single level the member is already the plain value.
        std::string line = "\n\"" + member + "@";
        append_cube_member(line, values_[last].empty() ? std::string_view("NULL") : std::string_view(values_[last]), '@');
        put_text(hie_.get(), line + "\"");
    } else {
        put_text(hie_.get(), "\n\"" + member + "\"");
    }
    if (p_->detail == 1) {
        // Links the member to its detail page, as in "Q1(2023);<base>__m3.htm". This needs the
        // number of the page still open, so the next page may be opened only afterwards.
        put_text(mat_.get(), member + ";" + detail_base_ + "__m" + std::to_string(page_number_) +
                                 (p_->compound == 1 ? "_" + std::to_string(index_) : std::string()) + ".htm\n");
    }
    return 0;
}

int DrillChartRun::write_applet() {
    std::FILE* s = page();
    write_page_header_info(p_, s, 0, 0, 0, "");
    set_align(s, p_);
    set_codebase(s, p_);
    if (p_->yformat >= 1 && p_->yformat <= 28) {
        get_cube_yformat(s, p_->yformat, p_);
    } else {
        param("<param name=format value=\"-2\">");
        param("<param name=floatdata value=\"10\">");
    }
    param("<param name=delimiter value=;>");
    param("<param name=lowerdimfirst value=no>");
    param("<param name=strfile value=\"" + slashes(mirror_dir_.empty() ? dir_ : mirror_dir_) + "/" + name_ + ".str\">");
    // This goes round param() because the text contains a script call between quotes, and
    // literal_text must not change those quotes.
    put_text(s, prefix_ + "<param name=sessionid value=\"' + getSessionID_613() + '\">" + suffix_ + "\n");
    param("<param name=dbtype value=\"dbengine\">");
    if (p_->iptunnel == 1) {
        write_chart_path(p_, s, index_);
    } else {
        const std::string member = p_->compound == 1 ? "__" + std::to_string(index_) : std::string();
        const std::string folder = web_run_folder(p_, p_->doc_vembsql_home, OutputKind::Html);
        param("<param name=path value=\"" + folder + "/" + name_ + member + "\">");
        param("<param name=name value=\"" + name_ + member + "\">");
    }
    param("<param name=database value=\"" + name_ + "\">");
    // The two dimensions are read from the files open_files made: dim1 holds the break members and
    // dim2 the measures.
    param("<param name=dim1 value=@" + dim_name_ + ".hie>");
    param("<param name=dim2 value=@Measure.hie>");
    param("<param name=sel2 value=\"..\">");
    param("<param name=axisorder value=\"1,2\">");
    // The break columns' labels, top level first: the viewer names the level a chart shows.
    std::string levels;
    for (int i = 0; i < f_.levels && i < static_cast<int>(labels_.size()); ++i)
        levels += (i ? ";" : "") + htmlEscSpecChar(labels_[static_cast<std::size_t>(i)]);
    param("<param name=levels value=\"" + levels + "\">");
    param("<param name=use_menu value=QuorToolbar>");
    chart_header_param(p_, s);
    param("<param name=disablemenu value=\"open,note,formula,find\">");
    param("<param name=noloader value=yes>");
    if (p_->detail == 1) {
        // The path must be built like the one in open_files, part index included, or the callback
        // would look for another file.
        const std::string mat = p_->compound == 1 ? slashes(detail_base_) + "__" + std::to_string(index_) + ".mat"
                                                  : slashes(detail_base_) + ".mat";
        if ((p_->rpt_compatibility & COMPAT_PLAIN_APPLET) != 0)
            param("<param name=cgicallback value=\"" + p_->cgipath + "/detail, " + mat + ", b\">");
        else
            put_text(s, "document.writeln('<param name=cgicallback value=\"' + setCgiCallBack_613() + '" +
                            literal_text(p_->cgipath + "/detail61, " + mat + ", b", "'") + "\"' + '>')\n");
    }
    setChartTemplate(p_, s);
    return 0;
}

int DrillChartRun::run_builder() {
    // The script carries the environment: it is written in a private folder and goes with it.
    std::string home = p_->home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    ScriptFolder scripts(tmp_folder(home));
    if (scripts.path().empty()) return engine_error(p_, "SQ0340");
    const std::string script = scripts.path() + "/" + name_ + ".sh";
    const std::string log = work_ + "/" + name_ + ".log";
    {
        File f(script, "w");
        if (!f) return engine_error(p_, "SQ0340");
        set_java_path(f.get(), work_, "");
        // Each path and name is quoted by itself, so blanks or shell characters in it don't split
        // the argument. Normal and error output share the log, which is judged below.
        const std::string line = shell_quote(p_->javapath) + " " + shell_quote("-" + p_->java_cp_option) + " " +
                                 shell_quote(p_->classpath) + " quorvmb.CubeStore.BuildStore 2003 " +
                                 shell_quote(name_) + " - " + shell_quote(work_ + "/" + name_ + ".str") + " > " +
                                 shell_quote(log) + " 2>&1\n";
        put_text(f.get(), line);
        // The script must be closed before it is run, so that the shell finds all of it and a
        // failed write is noticed.
        if (f.close() != 0) return engine_error(p_, "SQ0340");
    }
    // A log left by an earlier run would be judged as this one's if the script failed to start, so
    // it is removed first.
    std::remove(log.c_str());
    const int status = run_script(script, "/dev/null");
    std::ifstream in(log, std::ios::binary);
    // Without a log, the exit status is the only evidence. If it names a failure, that is
    // reported, else the general message for a missing log.
    if (!in) {
        const std::string failure = generator_failure("cube builder", status);
        if (!failure.empty()) return engine_error(p_, "SQ0314", msg_args(failure));
        return engine_error(p_, "SQ0313");
    }
    std::string first;
    std::getline(in, first);
    if (first.size() > BUILDER_LOG_LINE_MAX) first.resize(BUILDER_LOG_LINE_MAX);
    remove_white(first);
    // Only the first line is judged, and case counts: "error" or a Java class name such as
    // "java.io.IOException" in it fails the run.
    if (first.find("error") != std::string::npos || first.find("java.") != std::string::npos)
        return engine_error(p_, "SQ0314", msg_args(first));
    // A clean log is not enough: the builder ended well and wrote the store the page reads.
    if (const std::string failure = generator_failure("cube builder", status); !failure.empty())
        return engine_error(p_, "SQ0314", msg_args(failure));
    struct stat st {};
    if (::stat((work_ + "/" + name_ + CUBE_STORE_SUFFIX).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return engine_error(p_, "SQ0314", msg_args("the cube builder made no " + name_ + CUBE_STORE_SUFFIX));
    return 0;
}

// The files of the work folder become outputs of the run, to take their names in dir_ when
// it ends well.
int DrillChartRun::keep_work_files() {
    // Without staging, the builder has already worked in the final folder and there is nothing to
    // hand over.
    if (work_ == dir_) return 0;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(work_, ec))
        if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so sorting makes the order of registration the same
    // in each run.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        if (ec || staged_output_path(p_, dir_ + "/" + n).empty()) return engine_error(p_, "SQ0392");
    return 0;
}

int DrillChartRun::run() {
    if (p_->compound != 1 && p_->repname.empty()) return engine_error(p_, "SQ0382");
    if (validate_select(p_, p_->sql) < 0) return engine_error(p_, "SQ0383");
    p_->office97 = 0;
    // Up to f_.begin() nothing needs undoing, so errors return -1 directly. After it, each exit
    // passes through the frame.
    if (check_function_levels(p_) != 0) return -1;
    if (f_.begin() != 0) return -1;
    if (f_.parse() != 0) return f_.database_exit();
    if (f_.describe_define() != 0) return fail();
    if (f_.execute() != 0) return f_.database_exit();
    if (prepare() != 0) return fail();
    f_.column_layout();
    if (p_->detail == 1 && f_.read_conditions(true) != 0) return fail();
    if (open_files() != 0) return fail();
    const int levels = f_.levels;
    lists_.assign(static_cast<std::size_t>(levels), hlist{});
    lists_[0] = get_hlist(p_, "Total");
    values_.assign(static_cast<std::size_t>(levels), std::string());
    members_.assign(static_cast<std::size_t>(levels), std::string());
    numbers_.assign(static_cast<std::size_t>(levels), 0);
    first_column_.assign(static_cast<std::size_t>(levels), 0);
    for (int l = 1; l < levels; ++l)
        first_column_[static_cast<std::size_t>(l)] =
            first_column_[static_cast<std::size_t>(l) - 1] + f_.level_counts[static_cast<std::size_t>(l) - 1];
    std::vector<std::string> row(static_cast<std::size_t>(levels));
    for (int i = 0; i < f_.ncols; ++i) row_values_[static_cast<std::size_t>(i)] = f_.value(i);
    while (f_.next_row()) {
        f_.write_csv();
        for (int l = 0; l < levels; ++l) {
            const int c = first_column_[static_cast<std::size_t>(l)];
            std::string& text = row[static_cast<std::size_t>(l)];
            text.clear();
            // Groups are compared by their formatted text, not the raw value: with a format that
            // shows only the month, two days of one month belong to the same group.
            csv_format(p_, c, f_.value(c), f_.formats, text);
            remove_white(text);
        }
        // changed is the topmost level with a new value, or levels when there is none. From 2023,
        // Q1, Jan to 2023, Q2, Jan it is 1, so levels 1 and 2 are both reopened although "Jan" is
        // the same. The first row opens all levels.
        int changed = f_.rows == 1 ? 0 : levels;
        for (int l = 0; l < levels && changed == levels; ++l)
            if (row[static_cast<std::size_t>(l)] != values_[static_cast<std::size_t>(l)]) changed = l;
        if (changed < levels) {
            if (f_.rows > 1) {
                // The old member is closed before the page changes and before values_ is
                // overwritten, because its lines use both.
                if (close_last_member() != 0) return fail();
                if (p_->detail == 1 && (close_detail_page() != 0 || open_detail_page() != 0)) return fail();
                reset_distinct_count_col(function_count_, functions_, previous_.data(), 1);
            }
            // Levels open from the top down: open_member takes the parent's value from the level
            // above, and the parent must head its section before the children are added.
            for (int l = changed; l < levels; ++l) {
                values_[static_cast<std::size_t>(l)] = row[static_cast<std::size_t>(l)];
                if (open_member(l) != 0) return fail();
            }
        }
        for (int i = 0; i < f_.ncols; ++i) {
            // The calculation gets the previous row's values before the backup call replaces them;
            // in the reverse order it would be handed the current row twice.
            calc_break_function(i, f_.rows, function_count_, row_values_.data(), previous_.data(), functions_);
            backup_distinct_count_data(i, function_count_, functions_, row_values_.data(), previous_.data());
        }
        if (p_->detail == 1 && write_row_detail() != 0) return fail();
    }
    // The loop ends alike for the last row and for a failed fetch, so the two are told apart here
    // before anything is completed.
    if (f_.fetch_failed()) return f_.database_exit();
    // Without rows no member was ever opened, and closing one would write an empty line to the
    // cube files.
    if (f_.rows == 0) {
        engine_error(p_, "SQ0384");
        return fail();
    }
    // A group is otherwise closed by the first row of the next, so the last one has to be closed
    // here.
    if (close_last_member() != 0) return fail();
    if (write_applet() != 0) return fail();
    if (p_->showtot == 1) {
        // With showtot 1 the "Total" list joins the hierarchy file as its last section. Otherwise
        // it goes to the page as the applet's selection, which must be written before end_applet.
        for (int l = levels - 1; l >= 0; --l) output_hlist(hie_.get(), lists_[static_cast<std::size_t>(l)]);
    } else {
        for (int l = levels - 1; l >= 1; --l) output_hlist(hie_.get(), lists_[static_cast<std::size_t>(l)]);
        output_applet_sel_hlist(p_, page(), lists_[0]);
    }
    end_applet(page(), p_);
    html_page_footer(p_, page());
    write_description(p_, page());
    put_text(page(), "</HTML>\n");
    if (p_->detail == 1 && close_detail_page() != 0) return fail();
    errno = 0;
    // The single "&" is deliberate: "&&" would stop at the first failure and leave the remaining
    // files unclosed.
    const bool closed = (!mat_ || mat_.close() == 0) & (data_.close() == 0) &
                        (hie_.close() == 0);
    if (!closed) {
        engine_error(p_, "SQ0392");
        return fail();
    }
    if (f_.check_writes() != 0) return fail();
    // The page is complete before the builder reads the cube files.
    if (p_->compound != 1 && std::fflush(page()) != 0) {
        // errno can be 0 after a failed flush, so EIO is put in to give check_error an error to
        // report.
        if (errno == 0) errno = EIO;
        if (check_error(p_) != 0) return fail();
    }
    // The hand-over follows a successful build only, since the store and the log exist in the work
    // folder just then and a failed run must not pass its files on.
    if (run_builder() != 0 || keep_work_files() != 0) return fail();
    if (p_->compound != 1 && p_->frame != 1) sendfile(p_);
    if (p_->detail == 1) f_.send_alerts();
    return f_.finish_ok();
}

}  // namespace

int process_drill_chart(INPUT* pinput, int part_index) {
    DrillChartRun run(pinput, part_index);
    return run.run();
}
