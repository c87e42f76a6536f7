// Outputs made outside the engine: the data cache (the query result as plain CSV) and the
// definition file that the Java report applet and the report-file generator read, the
// applet page, and the run of the generator for PDF and XML.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <fstream>

#include "core/audit.h"
#include "core/codes.h"
#include "core/creatdir.h"
#include "core/doctree.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "engines/engines.h"
#include "engines/skeleton.h"
#include "output/applet_script.h"
#include "output/csv.h"
#include "output/delivery.h"
#include "core/file.h"
#include "output/sendfile.h"
#include "output/yformat.h"

namespace {

// Longest definition line read back.
constexpr std::size_t DEFINITION_LINE_MAX = 98304;

bool starts_nocase(std::string_view line, std::string_view word, std::size_t compare) {
    if (line.size() < compare) return false;
    for (std::size_t i = 0; i < compare; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// A block end after which the widths line stands.
bool block_end(std::string_view line) {
    return starts_nocase(line, "report-end", 10) || starts_nocase(line, "para-end", 8) ||
           starts_nocase(line, "cross-end", 9);
}

// Lines typed in the same block that are not the definition's: logins and the document
// tree owner never reach a file the generators and the web tier read.
bool session_line(std::string_view line) {
    for (std::string_view word : {"connect", "econnect=", "enpwd=", "setuser=", "setfileowner=", "UM"})
        if (line.starts_with(word)) return true;
    return false;
}

std::string collen_line(std::span<const int> widths, int count) {
    std::string line = "collen=";
    for (int i = 0; i < count && static_cast<std::size_t>(i) < widths.size(); ++i)
        line += std::to_string(widths[static_cast<std::size_t>(i)]) + ";";
    return line + "\n";
}

// "\" becomes "/", and of two adjacent "/" the second is dropped.
std::string normalised(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') ++i;
    }
    return out;
}

int open_failed(INPUT* p, const std::string& path) {
    return set_errmsg(p, "Error: QUOR-1040:Fail to open " + path + " PDF rpt file\n");
}

// The pending definition file gets the widths line unless it has one.
int complete_pending(INPUT* p, const std::string& path, std::span<const int> widths, int count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return open_failed(p, path);
    std::string line;
    bool has_widths = false;
    char last = '\n';
    while (std::getline(in, line)) {
        if (line.size() > DEFINITION_LINE_MAX) line.resize(DEFINITION_LINE_MAX);
        if (starts_nocase(line, "collen=", 7)) has_widths = true;
    }
    in.clear();
    in.seekg(0, std::ios::end);
    if (in.tellg() > 0) {
        in.seekg(-1, std::ios::end);
        in.get(last);
    }
    in.close();
    if (has_widths) return 0;
    File out(path, "a");
    if (!out) return open_failed(p, path);
    if (!widths.empty()) {
        // A last line without its line end would swallow the widths.
        std::string text = last == '\n' ? std::string() : std::string("\n");
        text += collen_line(widths, count);
        std::fputs(text.c_str(), out.get());
    }
    errno = 0;
    if (out.close() != 0) {
        if (errno == 0) errno = EIO;
        return check_error(p) != 0 ? -1 : 0;
    }
    return 0;
}

// Where the path's name begins "drovenix", as the web tier serves it.
std::string served_part(std::string_view path) {
    const std::size_t at = path.find("drovenix");
    if (at != std::string_view::npos) return std::string(path.substr(at));
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The cache line of one row: values trimmed; a value holding ",", a quote, CR or LF enclosed
// in quotes with its quotes doubled.
void append_cache_field(std::string& line, std::string_view value) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t a = 0, b = value.size();
    while (a < b && blank(value[a])) ++a;
    while (b > a && blank(value[b - 1])) --b;
    const std::string_view v = value.substr(a, b - a);
    if (v.find_first_of(",\"\r\n") == std::string_view::npos) {
        line.append(v);
        return;
    }
    line += '"';
    for (char c : v) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

class CacheRun {
public:
    explicit CacheRun(INPUT* pinput) : f_(pinput, 0, false), p_(pinput) {}
    int run();

private:
    int open_cache();
    StepExit prepare();
    StepExit rows();
    int finish();
    // The failure ways: the cache closed first, then the frame's exits.
    int general_exit();
    int database_exit();

    EngineFrame f_;
    INPUT* p_;
    File cache_;
    std::string line_;
    std::vector<int> widths_;
};

int CacheRun::open_cache() {
    INPUT* p = p_;
    if (!safe_name(p->repname) || (p->tmp_output != 1 && !safe_name(p->user))) return set_errmsg(p, INVALID_DOCUMENT_PATH);
    std::string root = p->dochome;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    p->scratch_path = run_folder(p, root, report_kind(p)) + "/" + p->repname + ".csv";
    if (p->compound != 1 && !p->stage) {
        // The data cache, the definition file and the PDF, XML or applet page made from them
        // are one output: one run at a time writes it, and its files take their names together
        // when the run ends well. The lock is the one the report engines take for the name.
        const std::string base = output_base(p, report_kind(p));
        if (!output_folder_inside(p, base)) return set_errmsg(p, INVALID_DOCUMENT_PATH);
        if (take_output_lock(p, base) != 0) return -1;
        p->stage = std::make_unique<OutputStage>(p->repname);
    }
    const std::size_t buffer = static_cast<std::size_t>(std::max(p->buffer_cache_size, 0));
    if (cache_.open(staged_output_path(p, p->scratch_path), "w", buffer) != 0) {
        if (create_dir(p) != 0) return -1;
        if (cache_.open(staged_output_path(p, p->scratch_path), "w", buffer) != 0) return engine_error(p, "SQ0385");
    }
    return 0;
}

StepExit CacheRun::prepare() {
    if (f_.read_formats() != 0) return StepExit::general;
    if (f_.parse() != 0) return StepExit::database;
    if (f_.describe_define() != 0) return StepExit::general;
    // Labels: the given ones (their count must match), else the column names.
    if (f_.read_labels(true) != 0) return StepExit::general;
    if (f_.execute() != 0) return StepExit::database;
    widths_.assign(static_cast<std::size_t>(f_.ncols), 0);
    for (int i = 0; i < f_.ncols; ++i) {
        const auto k = static_cast<std::size_t>(i);
        widths_[k] = std::max(static_cast<int>(f_.desc[k].dbsize), static_cast<int>(f_.labels[k].size()));
    }
    line_.reserve(ENGINE_LINE_MAX);
    return StepExit::ok;
}

// The fetch loop.
StepExit CacheRun::rows() {
    while (f_.next_row()) {
        line_.clear();
        for (int i = 0; i < f_.ncols; ++i) {
            if (i > 0) line_ += ',';
            append_cache_field(line_, f_.value(i));
        }
        line_ += '\n';
        if (std::fwrite(line_.data(), 1, line_.size(), cache_.get()) != line_.size()) {
            if (errno == 0) errno = EIO;
            if (check_error(p_) != 0) return StepExit::general;
        }
        if (p_->user_max_rows > 0 && f_.rows >= p_->user_max_rows) break;
    }
    if (f_.fetch_failed()) return StepExit::database;
    return StepExit::ok;
}

int CacheRun::general_exit() {
    cache_.close();
    return f_.general_exit();
}

int CacheRun::database_exit() {
    // The error page only after the cache closed well.
    errno = 0;
    if (cache_.close() != 0) {
        get_errmsg(p_);
        const int saved = p_->compound;
        p_->compound = 1;
        f_.database_exit();
        p_->compound = saved;
        return -1;
    }
    return f_.database_exit();
}

int CacheRun::finish() {
    INPUT* p = p_;
    std::string definition;
    if (createDefFile(p, definition, f_.ncols, widths_, DEFFILE_REPORT) != 0) return -1;
    errno = 0;
    if (cache_.close() != 0) {
        if (errno == 0) errno = EIO;
        if (check_error(p) != 0) return -1;
    }
    const int rows = f_.rows;
    if (p->javareport == 0) {
        // The generator shows numbers with the decimals the pages give them.
        std::vector<int> scales;
        for (int i = 0; i < f_.ncols; ++i) {
            const ColumnDesc& d = f_.desc[static_cast<std::size_t>(i)];
            scales.push_back(d.datatype == TYPE_NUMBER ? std::max<int>(d.scale, 0) : -1);
        }
        if (genPDFFile(p, definition, p->scratch_path, rows, scales) < 0) return -1;
        p->repstyle = STYLE_PDF;
    } else {
        std::string page_path = p->scratch_path.substr(0, p->scratch_path.size() - 3) + "html";
        if (p->compound == 1) {
            createJavaReportHTML(p, p->compound_out, definition, rows);
        } else {
            File page;
            const std::size_t buffer = static_cast<std::size_t>(std::max(p->buffer_cache_size, 0));
            if (page.open(staged_output_path(p, page_path), "w", buffer) != 0) return engine_error(p, "SQ0781");
            createJavaReportHTML(p, page.get(), definition, rows);
            errno = 0;
            if (page.close() != 0) {
                if (errno == 0) errno = EIO;
                if (check_error(p) != 0) return -1;
            }
            p->repstyle = STYLE_BREAK;
        }
    }
    // Inside a compound page the presentation announces the page.
    if (p->compound != 1) sendfile(p);
    return 0;
}

int CacheRun::run() {
    INPUT* p = p_;
    if (validate_select(p, p->sql) < 0) return engine_error(p, "SQ0372");
    f_.start = static_cast<long long>(std::clock());
    if (open_cache() != 0) {
        p->stage.reset();
        p->error = 1;
        return -1;
    }
    const StepExit prepared = prepare();
    if (prepared == StepExit::database) return database_exit();
    if (prepared != StepExit::ok) return general_exit();
    const StepExit fetched = rows();
    if (fetched == StepExit::database) return database_exit();
    if (fetched != StepExit::ok) return general_exit();
    if (finish() != 0) return general_exit();
    return f_.finish_ok();
}

}  // namespace

int createDefFile(INPUT* pinput, std::string& path, int count, std::span<const int> widths, int kind) {
    INPUT* p = pinput;
    if (!p->defpath.empty()) {
        path = normalised(p->defpath);
        p->defpath.clear();
        return complete_pending(p, path, widths, count);
    }
    if (kind != DEFFILE_REPORT && kind != DEFFILE_CROSSTAB)
        return set_errmsg(p, "Error: QUOR-0450:This report style is not supported: " + std::to_string(kind) + "\n");
    if (!p->scratch_path.empty()) path = p->scratch_path;
    else getCSVRPTFileName(p, path, kind == DEFFILE_REPORT ? "rpt" : "csv");
    const std::string_view ext = kind == DEFFILE_REPORT ? "rpt" : "ctb";
    if (path.find('.') == std::string::npos) path += "." + std::string(ext);
    else if (path.size() >= 3) path.replace(path.size() - 3, 3, ext);
    path = normalised(path);

    // A run that stages its outputs writes the file into its staging folder; the readers are
    // given the name it will have.
    File out(staged_output_path(p, path), "w");
    if (!out) return open_failed(p, path);
    const int n = std::min<int>(p->cmdlog_count, static_cast<int>(p->cmdlog_items.size()));
    std::string text;
    for (int i = 0; i < n; ++i) {
        const std::string& line = p->cmdlog_items[static_cast<std::size_t>(i)];
        if (session_line(line)) continue;
        text = line + "\n";
        if (block_end(line) && !widths.empty()) text += collen_line(widths, count);
        std::fputs(text.c_str(), out.get());
    }
    errno = 0;
    if (std::fflush(out.get()) != 0 || out.close() != 0) {
        if (errno == 0) errno = EIO;
        return check_error(p) != 0 ? -1 : 0;
    }
    return 0;
}

int createJavaReportHTML(INPUT* pinput, std::FILE* stream, std::string_view definition_path, int rows) {
    INPUT* p = pinput;
    const int saved_sign = p->sign_applet;
    p->sign_applet = p->sign_applet_printing;
    std::string prefix, suffix;
    getSignAppletPrefixSuffix(p, prefix, suffix);
    auto put = [&](const std::string& text) { std::fputs(text.c_str(), stream); };
    auto param = [&](const std::string& tag) { put(prefix + tag + suffix + "\n"); };
    put("<HTML>\n<HEADER><TITLE></TITLE></HEADER>\n<BODY><CENTER>\n");
    set_javascript_chart_header(p, stream, "print-pa.js");
    put(prefix + "<applet codebase=\"/" + p->vembsql_home + "/packages/\" " + p->javareport_code + ">" + suffix + "\n");
    set_javascript_chart_content(p, stream, p->javareport_code);
    const std::string web = p->http_path + "/" + p->vembsql_home + "/";
    param("<param name=sparesize value=\"10,10,80,25\">");
    param("<param name=parnames value=\"chase,ssqltop,ssqlside,normal,color,plain\">");
    param("<param name=username value=\"" + p->user + "\">");
    param("<param name=rowcount value=" + std::to_string(rows) + ">");
    param("<param name=print_callback value=" + p->cgipath + "/quorcont61>");
    if (!p->printing_only.empty()) param("<param name=printing_only value=" + p->printing_only + ">");
    param("<param name=rowsetname value=\"" + web + served_part(p->scratch_path) + "\">");
    param("<param name=rptfile value=\"" + web + served_part(definition_path) + "\">");
    param("<param name=quorhome value=\"" + web + "\">");
    set_javascript_chart_tailer(p, stream);
    if (p->sign_applet == 0) put("</applet>");
    put("</CENTER></BODY>\n</HTML>\n");
    p->sign_applet = saved_sign;
    return 0;
}

int build_cache_data(INPUT* pinput) {
    CacheRun run(pinput);
    return run.run();
}
