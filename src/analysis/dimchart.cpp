/*
 * Reads the row file back into distinct axis values and one flat array of measure values, then
 * writes both in one of two forms. set_rdb_inline drives the work: it takes the axis names from
 * the INPUT fields, reads the rows, and computes strides that turn the value indexes of a row into
 * an array position. The rows are held in memory until the end, since a stride is known only when
 * the distinct values of the later axes have been counted. Both output forms share the same array
 * and the same axis lookups, and the other functions format numbers or build file paths for them.
 */
#include "analysis/dimchart.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/applet.h"
#include "analysis/chart.h"
#include "analysis/dim.h"
#include "core/doctree.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "engines/skeleton.h"
#include "output/html.h"
#include "core/file.h"

namespace {

constexpr const char* AXIS4_ERROR = "Error: QUOR-0103: Internal error, axis4 is not defined correctly\n";

// The name of an axis text: before its first ";", after its last ".".
std::string axis_name(const std::string& text, const char* fallback) {
    // An axis without a usable name gets the fallback, so a title is never empty here.
    // "T.REGION;East" is cut to "T.REGION" and then to "REGION".
    if (text.empty() || text[0] == ';') return fallback;
    std::string name = text.substr(0, text.find(';'));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
    return name;
}

int open_error(INPUT* p) { return engine_error(p, "SQ0940"); }

// Writes the grid values separated by ";" (no line end).
void write_values(std::FILE* f, const std::vector<double>& grid, const std::vector<char>& nonnull, int decimals) {
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (i) std::fputc(';', f);
        // NULL is written only where a row held it. A combination no row mentioned keeps its
        // initial flag of 1 and comes out as "0".
        const std::string t = nonnull[i] ? convertFloatToString(grid[i], decimals) : std::string("NULL");
        std::fputs(t.c_str(), f);
    }
}

int close_checked(INPUT* p, File& f) {
    // errno is cleared first so that a value left by an earlier call can't pass for the cause of a
    // failed close.
    errno = 0;
    if (f.close() != 0) return open_error(p);
    return 0;
}

}  // namespace

int yformat_decimals(int yformat) {
    // The codes repeat in threes from 17 on: 22 lies 5 above 17, which leaves 2 after division by
    // 3, so it gets 3 + 2 = 5 decimals.
    switch (yformat) {
        case 17: case 20: case 23: case 26: return 3;
        case 18: case 21: case 24: case 27: return 4;
        case 19: case 22: case 25: case 28: return 5;
        default: return 2;
    }
}

std::string convertFloatToString(double value, int decimals) {
    // printf takes a negative precision as none given and would print six decimals, so 2 is set
    // here.
    if (decimals < 0) decimals = 2;
    // The largest double has 309 digits before the point, so with a sign, the point and up to 5
    // decimals it fits in 400 bytes.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string t = text;
    const std::size_t dot = t.find('.');
    // Only decimals that are all zero go: "12.00" becomes "12", while "12.50" keeps its last zero.
    if (dot != std::string::npos && t.find_first_not_of('0', dot + 1) == std::string::npos) t.resize(dot);
    return t;
}

std::string get_image_dim_file(INPUT* p, std::string_view axis, int index) {
    // Both names become part of a path, so each must pass safe_name. The empty result is the
    // caller's sign to stop.
    if (!safe_name(axis) || !safe_name(p->repname)) return {};
    // The chart engine's input, private to the run like the picture it draws from it.
    const std::string folder = chart_image_folder(p);
    if (folder.empty()) return {};
    return folder + "/" + p->repname + "__" + std::to_string(index) + "_" + std::string(axis) + ".dat";
}

int set_rdb_inline(FILE* page, std::FILE* rows_file, long long rows, INPUT* p, int index, std::string_view prefix,
                   std::string_view suffix) {
    struct Axis4Release {
        INPUT* p;
        ~Axis4Release() { p->axis4.clear(); }
    } release{p};

    std::string a2 = p->axis2;
    remove_semicolon(a2);
    // The first field is the title of the measure axis, hence one place more than the measures. At
    // least one measure must follow it, since m is the innermost stride.
    const std::vector<std::string> a2f = setargs(a2, CHART_MAX_MEASURES + 1);
    if (a2f.size() < 2) return set_errmsg(p, "Error: Wrong value for axis2\n");
    const int m = static_cast<int>(a2f.size()) - 1;
    std::vector<std::string> names;
    names.push_back(axis_name(p->axis1, "Axis1"));
    // The names must follow the order of the row's columns: axis1, axis3, then those of axis4.
    // With axis4 set, axis3 keeps its place even when empty, under the name "Axis3".
    if (!p->axis4.empty() || !p->axis3.empty()) names.push_back(axis_name(p->axis3, "Axis3"));
    if (!p->axis4.empty()) {
        std::string a4 = p->axis4;
        remove_semicolon(a4);
        const std::vector<std::string> more = a4.empty() ? std::vector<std::string>{} : setargs(a4, CHART_MAX_AXIS4);
        if (more.empty()) return set_errmsg(p, AXIS4_ERROR);
        names.insert(names.end(), more.begin(), more.end());
    }
    const int n = static_cast<int>(names.size());

    // Rows: the distinct values of every axis, then the grid.
    std::vector<DimValues> dims(static_cast<std::size_t>(n));
    // Both arrays are flat: the index of row r on axis d is at r * n + d, and its measure j is at
    // r * m + j in row_values and row_nonnull.
    std::vector<int> row_index;  // rows x n value indexes
    std::vector<double> row_values;
    std::vector<char> row_nonnull;
    std::string_view fields[XTAB_MAX_ROW_FIELDS];
    char* buf = nullptr;
    std::size_t cap = 0;
    long long read = 0;
    // The file may be positioned at its end after writing, so reading starts over from the first
    // line.
    std::rewind(rows_file);
    try {
        for (;;) {
            const ssize_t got = ::getline(&buf, &cap, rows_file);
            if (got < 0) break;
            // One line too many is enough to prove a mismatch. It is counted but not stored, and
            // the comparison after the loop reports it.
            if (read >= rows) {
                ++read;
                break;
            }
            std::string_view line(buf, static_cast<std::size_t>(got));
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
            // The fields are views into buf, which the next getline overwrites, so they must be
            // used up within this pass. A short line gives empty axis values and NULL measures.
            const int count = split_row_line(line, fields, XTAB_MAX_ROW_FIELDS);
            for (int d = 0; d < n; ++d)
                row_index.push_back(dims[static_cast<std::size_t>(d)].add_field(d < count ? fields[d] : ""));
            for (int j = 0; j < m; ++j) {
                const std::string_view v = n + j < count ? fields[n + j] : std::string_view("NULL");
                const bool null = v.find("NULL") != std::string_view::npos;
                row_nonnull.push_back(null ? 0 : 1);
                // atof needs a terminated string and a view has no terminator, so at most 127
                // characters are copied and closed with a zero byte.
                char number[128];
                const std::string_view t = v.substr(0, sizeof number - 1);
                t.copy(number, t.size());
                number[t.size()] = '\0';
                row_values.push_back(null ? 0.0 : std::atof(number));
            }
            ++read;
        }
    } catch (const std::bad_alloc&) {
        // getline allocated this buffer with malloc, so it must be freed by hand on this path as
        // well as after the loop.
        std::free(buf);
        return engine_error(p, "SQ0911");
    }
    std::free(buf);
    if (read != rows) return engine_error(p, "SQ0912", msg_args(rows, read));

    if (p->gen_image != 1 && page != nullptr) {
        std::string order;
        if (n == 1) order = "2,1";
        else if (n == 2) order = "3,1,2";
        else {
            // The first dimension comes first, then the measures as axis 1, then the other
            // dimensions in their order. Three dimensions give "4,1,3,2".
            order = std::to_string(n + 1) + ",1";
            for (int d = n; d >= 2; --d) order += "," + std::to_string(d);
        }
        put_text(page, std::string(prefix) + "<param name=axisorder value=\"" + order + "\">" + std::string(suffix) + "\n");
    }

    // Strides: the measure 1, the last axis m, each other the next one's times its count.
    std::vector<std::size_t> stride(static_cast<std::size_t>(n), static_cast<std::size_t>(m));
    // With 2 measures and axes of 3 and 4 values the strides are 8 and 2 and the grid has 24
    // cells. Indexes 1 and 2 with measure 1 land at 8 + 4 + 1 = 13.
    for (int d = n - 2; d >= 0; --d)
        stride[static_cast<std::size_t>(d)] = stride[static_cast<std::size_t>(d) + 1] * dims[static_cast<std::size_t>(d) + 1].size();
    const std::size_t size = stride[0] * dims[0].size();
    std::vector<double> grid(size, 0.0);
    std::vector<char> nonnull(size, 1);
    const std::size_t row_count = row_index.size() / static_cast<std::size_t>(n);
    for (std::size_t r = 0; r < row_count; ++r) {
        std::size_t base = 0;
        for (int d = 0; d < n; ++d)
            base += static_cast<std::size_t>(row_index[r * static_cast<std::size_t>(n) + static_cast<std::size_t>(d)]) *
                    stride[static_cast<std::size_t>(d)];
        for (int j = 0; j < m; ++j) {
            // When two rows have the same combination of axis values, the later one replaces the
            // earlier; nothing is added up.
            grid[base + static_cast<std::size_t>(j)] = row_values[r * static_cast<std::size_t>(m) + static_cast<std::size_t>(j)];
            nonnull[base + static_cast<std::size_t>(j)] = row_nonnull[r * static_cast<std::size_t>(m) + static_cast<std::size_t>(j)];
        }
    }
    const int decimals = yformat_decimals(p->yformat);
    // Axis d (and the measure axis as d = n) with its values.
    auto axis_values = [&](int d) {
        std::vector<std::string> v;
        if (d < n) v = dims[static_cast<std::size_t>(d)].values();
        else v.assign(a2f.begin() + 1, a2f.end());
        return v;
    };
    auto axis_title = [&](int d) { return d < n ? names[static_cast<std::size_t>(d)] : a2f[0]; };

    if (p->gen_image != 1) {
        if (page != nullptr) {
            for (int d = 0; d <= n; ++d) {
                // Parameter numbers run against the index: with two dimensions they are axis3 and
                // axis2, and the measures are axis1. The axisorder text relies on this numbering.
                const int number = d < n ? n + 1 - d : 1;
                std::string text = std::string(prefix) + "<param name=axis" + std::to_string(number) + " value=\"" +
                                   literal_text(htmlEscSpecChar(axis_title(d)), prefix) + ";";
                const std::vector<std::string> values = axis_values(d);
                for (std::size_t i = 0; i < values.size(); ++i) {
                    // The row file carries a value's ";" as the substitute byte; an "&semi" in
                    // it is the value's own text.
                    std::string v = values[i];
                    htmlEscChar3(v);
                    text += literal_text(htmlEscSpecChar(v), prefix);
                    if (i + 1 < values.size()) {
                        text += ";";
                        // The break follows the 11th value, the 21st and so on. With a prefix the
                        // text sits inside a script string, so the string is closed and joined to
                        // a new one instead of holding a raw line break.
                        if (i > 0 && i % CHART_VALUES_PER_LINE == 0) text += prefix.empty() ? "\n" : "' + \n'";
                    }
                }
                text += "\">" + std::string(suffix) + "\n";
                put_text(page, text);
            }
        }
        if (!safe_name(p->repname)) return open_error(p);
        const std::string path = output_base(p, OutputKind::Chart) + ".dat";
        // The values file is an output the page names: it takes its name with the page.
        const std::string where = staged_output_path(p, path);
        File f;
        if (where.empty() || f.open(where, "w", 0) != 0) return open_error(p);
        write_values(f.get(), grid, nonnull, decimals);
        if (close_checked(p, f) != 0) return -1;
        if (page != nullptr) {
            if (p->combo_chart != 1)
                put_text(page, std::string(prefix) + "<param name=values value=@" + p->repname + ".dat>" +
                                   std::string(suffix) + "\n");
            const std::string where = web_run_folder(p, p->doc_vembsql_home, OutputKind::Chart) + "/";
            put_text(page, std::string(prefix) + "<param name=path value=" + where + ">" + std::string(suffix) + "\n");
        }
        return 0;
    }

    // Image chart: the values file, one file per axis, and their arguments on the script.
    if (!safe_name(p->repname)) return open_error(p);
    const std::string folder = chart_image_folder(p);
    if (folder.empty()) return open_error(p);
    const std::string values_path = folder + "/" + p->repname + "__" + std::to_string(index) + ".dat";
    File values;
    if (values.open(values_path, "w", 0) != 0) return open_error(p);
    std::string args;
    // Counting down puts the measure axis first and axis1 last, so the file arguments stand in the
    // order of the axis numbers.
    for (int d = n; d >= 0; --d) {
        const std::string file = get_image_dim_file(p, axis_title(d), index);
        if (file.empty()) return open_error(p);
        File f;
        if (f.open(file, "w", 0) != 0) return open_error(p);
        std::string line = axis_title(d);
        for (const std::string& v : axis_values(d)) line += ";" + v;
        put_text(f.get(), line);
        if (close_checked(p, f) != 0) return -1;
        args += shell_quote("@" + file) + " ";
    }
    write_values(values.get(), grid, nonnull, decimals);
    if (close_checked(p, values) != 0) return -1;
    std::string width = p->appletsize, height = p->appletsize;
    const std::size_t comma = p->appletsize.find(',');
    // "640,480" gives width 640 and height 480; a size without a comma serves for both.
    if (comma != std::string::npos) {
        width = p->appletsize.substr(0, comma);
        height = p->appletsize.substr(comma + 1);
    }
    args += "- - " + shell_quote("@" + values_path) + " " + shell_quote(n == 1 ? "2,1" : "3,1,2") + " - " +
            shell_quote("0,1,2") + " " + shell_quote(width) + " " + shell_quote(height) + " >" +
            shell_quote(chart_log_path(p)) + " 2>&1\n";
    if (p->image_script) put_text(p->image_script.get(), args);
    return 0;
}
