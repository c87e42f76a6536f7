// The chart engine classes: the arguments and value files of an image chart read into the
// chart's categories, series and values, then drawn.
#include "plotengine.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The byte the report engine writes in place of a ";" inside a value.
constexpr char SEMI_SUBSTITUTE = '\x7F';
// Stands between the parts of the title argument. Its length, 4, is written as a number where the
// pattern is cut out.
constexpr const char* TITLE_SEPARATOR = "#+#+";

// Keeps empty fields, so "a;;b" gives three and an empty text gives one empty field. The result
// therefore has at least one element, which the callers rely on when they skip the first with
// begin() + 1. Substitute bytes are turned back after the cut, so a restored ";" does not split
// its value.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    for (std::string& f : out)
        for (char& c : f)
            if (c == SEMI_SUBSTITUTE) c = ';';
    return out;
}

bool is_file_word(const std::string& w) { return w.size() > 1 && w[0] == '@'; }

// The fields of a value file's one line.
int read_value_file(const std::string& word, std::vector<std::string>& fields, std::string& error) {
    const std::string path = word.substr(1);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the value file " + path;
        return -1;
    }
    std::string line;
    // Only the first line is read; an empty file leaves line empty and yields one empty field.
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    fields = split(line, ';');
    return 0;
}

// Gives 0 for an empty field, one containing "NULL", text without a leading number, and infinities
// or NaN, so the chart values are finite. Text after a leading number is ignored: "12 pcs" is 12.
double number_of(const std::string& text) {
    if (text.empty() || text.find("NULL") != std::string::npos) return 0.0;
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// A side outside the limits is replaced by the fallback, not clamped to the nearest limit.
int side_of(const std::string& text, int fallback) {
    const int v = std::atoi(text.c_str());
    return v >= CHART_MIN_SIDE && v <= CHART_MAX_SIDE ? v : fallback;
}

// Reads a chart given by axis files: the first lists the measures, the last the categories, and a
// middle one, if present, the groups. Each group and measure pair becomes one series with a value
// per category.
int read_grouped(const std::vector<std::string>& data, ChartData& chart, std::string& error) {
    std::size_t i = 0;
    std::vector<std::vector<std::string>> axes;
    for (; i < data.size() && is_file_word(data[i]); ++i) {
        axes.emplace_back();
        if (read_value_file(data[i], axes.back(), error) != 0) return -1;
    }
    if (axes.size() < 2 || axes.size() > 3) {
        error = "a chart takes two or three axis files";
        return -1;
    }
    // "- -" then the values file.
    while (i < data.size() && data[i] == "-") ++i;
    if (i >= data.size() || !is_file_word(data[i])) {
        error = "no values file given";
        return -1;
    }
    std::vector<std::string> grid;
    if (read_value_file(data[i], grid, error) != 0) return -1;
    // Order, "-", "0,1,2", then width and height.
    if (i + 5 < data.size()) {
        // With i at the values file, i + 1 to i + 3 are the order, "-" and "0,1,2", so width is at
        // i + 4 and height at i + 5. Unless both are there, neither is read.
        chart.width = side_of(data[i + 4], CHART_DEFAULT_WIDTH);
        chart.height = side_of(data[i + 5], CHART_DEFAULT_HEIGHT);
    }
    // The first field of an axis file is its heading, not a member, and is skipped on each axis.
    const std::vector<std::string> measures(axes[0].begin() + 1, axes[0].end());
    chart.categories.assign(axes.back().begin() + 1, axes.back().end());
    // One unnamed group stands in when there is no middle axis, so g is 1 and the same loops and
    // index serve both forms.
    std::vector<std::string> groups{""};
    if (axes.size() == 3) groups.assign(axes[1].begin() + 1, axes[1].end());
    const std::size_t m = measures.size(), g = groups.size(), c = chart.categories.size();
    for (std::size_t s = 0; s < g; ++s) {
        for (std::size_t j = 0; j < m; ++j) {
            // The group name alone is enough when there is a single measure; with more, the
            // measure name is added to tell the series apart.
            std::string name = axes.size() == 3 ? (m == 1 ? groups[s] : groups[s] + " " + measures[j]) : measures[j];
            chart.series.push_back(name);
            std::vector<double> row(c, 0.0);
            for (std::size_t k = 0; k < c; ++k) {
                // In the grid the measure changes fastest, then the group, then the category. With
                // 2 groups and 3 measures, category 1, group 1, measure 2 (from 0) is at 1 * 6 + 1
                // * 3 + 2 = 11. Positions past the end of the grid leave 0.
                const std::size_t pos = k * g * m + s * m + j;
                if (pos < grid.size()) row[k] = number_of(grid[pos]);
            }
            chart.values.push_back(std::move(row));
        }
    }
    return 0;
}

int read_single_row(const std::vector<std::string>& data, ChartData& chart, std::string& error) {
    // Label;m1;m2, "None;VALUE", "-", "-", the values.
    if (data.size() < 5) {
        error = "a one-row chart needs its measure names and values";
        return -1;
    }
    const std::vector<std::string> names = split(data[0], ';');
    chart.categories.assign(names.begin() + 1, names.end());
    // The values have no heading field, unlike the names: "Label;m1;m2" with "5;7" gives m1 = 5
    // and m2 = 7. Missing values stay 0 and extra ones are dropped.
    const std::vector<std::string> fields = split(data[4], ';');
    std::vector<double> row(chart.categories.size(), 0.0);
    for (std::size_t k = 0; k < row.size() && k < fields.size(); ++k) row[k] = number_of(fields[k]);
    chart.series.push_back("VALUE");
    chart.values.push_back(std::move(row));
    return 0;
}

// Reads a chart with one value file per series. data[0] is the category file and data[1] the
// series names as plain text; the caller has made sure that both exist. Words up to the next file
// word are skipped, and the series end at the first word after that which is not a file.
int read_combination(const std::vector<std::string>& data, ChartData& chart, std::string& error) {
    std::vector<std::string> first;
    if (read_value_file(data[0], first, error) != 0) return -1;
    chart.categories.assign(first.begin() + 1, first.end());
    const std::vector<std::string> names = split(data[1], ';');
    std::size_t i = 2;
    while (i < data.size() && !is_file_word(data[i])) ++i;
    // Starts at 1 because names[0] is the heading. A file beyond the given names is called by its
    // number, such as "Series 3".
    std::size_t k = 1;
    for (; i < data.size() && is_file_word(data[i]); ++i, ++k) {
        std::vector<std::string> fields;
        if (read_value_file(data[i], fields, error) != 0) return -1;
        std::vector<double> row(chart.categories.size(), 0.0);
        for (std::size_t c = 0; c < row.size() && c < fields.size(); ++c) row[c] = number_of(fields[c]);
        chart.series.push_back(k < names.size() ? names[k] : "Series " + std::to_string(k));
        chart.values.push_back(std::move(row));
    }
    if (chart.series.empty()) {
        error = "a combination chart needs its value files";
        return -1;
    }
    return 0;
}

}  // namespace

// Only the start of the name counts, and a name that matches no prefix gives a bar chart.
ChartKind chart_kind_of(const std::string& name) {
    if (name.starts_with("pie")) return ChartKind::pie;
    if (name.starts_with("stack")) return ChartKind::stacked;
    if (name.starts_with("line") || name.starts_with("xy")) return ChartKind::line;
    if (name.starts_with("area")) return ChartKind::area;
    return ChartKind::bar;
}

int read_chart_arguments(const std::vector<std::string>& args, bool three_d, ChartData& chart, std::string& error) {
    chart = ChartData{};
    chart.three_d = three_d;
    // Folder, name, base, title, "--", [parameter file], axis argument: at least six.
    if (args.size() < 7) {
        error = "usage: template-folder template-name output-base title -- [parameter-file] axes data...";
        return -1;
    }
    chart.kind = chart_kind_of(args[1]);
    if (args[2].empty()) {
        error = "no output base given";
        return -1;
    }
    chart.output = args[2] + ".gif";
    const std::string& title = args[3];
    const std::size_t sep = title.find(TITLE_SEPARATOR);
    // Without a separator sep is npos and the whole argument is the title. "Sales#+#+$#+#+x" gives
    // the title "Sales" and the pattern "$"; what follows the second separator is not used.
    chart.title = title.substr(0, sep);
    if (sep != std::string::npos) {
        const std::size_t after = sep + 4;
        const std::size_t next = title.find(TITLE_SEPARATOR, after);
        chart.pattern = title.substr(after, next == std::string::npos ? std::string::npos : next - after);
    }
    std::size_t i = 5;
    // The axis argument begins with ";", so another non-empty word here is taken for the optional
    // parameter file and passed over.
    if (i < args.size() && !args[i].empty() && args[i][0] != ';') ++i;  // the chart parameter file
    if (i >= args.size() || args[i].empty() || args[i][0] != ';') {
        error = "no axis argument given";
        return -1;
    }
    const std::size_t comma = args[i].find(',');
    // The code is the number after the first comma: ";0,12" gives 12. Without a comma the default
    // stays.
    if (comma != std::string::npos) chart.format_code = std::atoi(args[i].c_str() + comma + 1);
    const std::vector<std::string> data(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    if (data.size() < 2) {
        error = "no chart data given";
        return -1;
    }
    int rc = 0;
    // The leading file words decide the form: two or more mean axis files, one a combination
    // chart, none a single row written in the arguments. The order of the tests matters, as the
    // second would also accept the first form.
    if (is_file_word(data[0]) && is_file_word(data[1])) rc = read_grouped(data, chart, error);
    else if (is_file_word(data[0])) rc = read_combination(data, chart, error);
    else rc = read_single_row(data, chart, error);
    if (rc != 0) return -1;
    // A reader can succeed with nothing to draw, for instance when an axis file holds just its
    // heading.
    if (chart.categories.empty() || chart.series.empty()) {
        error = "the chart has no values";
        return -1;
    }
    return 0;
}

// Formats by code, whose sign is ignored: below 10 it is the number of decimals, from 10 on it is
// 10 plus the decimals and thousands are grouped. At most 5 decimals are written. Code 12 turns
// 1234567.891 into "1,234,567.89".
std::string chart_number_text(double value, int format_code, const std::string& pattern) {
    const int code = std::abs(format_code);
    const bool grouped = code >= 10;
    const int decimals = std::min(grouped ? code - 10 : code, 5);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value) < 5e-324 ? 0.0 : value);
    std::string t = text;
    // A small negative value can round to zero: -0.001 with two decimals prints "-0.00", and the
    // sign is removed here.
    if (t == "-0" || (t.starts_with("-0.") && t.find_first_not_of("0.", 1) == std::string::npos)) t.erase(0, 1);
    if (grouped) {
        const std::size_t neg = t[0] == '-' ? 1 : 0;
        std::size_t end = t.find('.');
        if (end == std::string::npos) end = t.size();
        // Works from the right, so an insertion does not shift the places still to come. The bound
        // keeps a comma from landing before the first digit: "-123" stays, "-1234" becomes
        // "-1,234".
        for (std::size_t at = end; at > neg + 3; at -= 3) t.insert(at - 3, ",");
    }
    // The dollar sign goes after a minus, as in "-$5", and wins when the pattern holds both signs.
    // The percent sign is only appended; the value is not multiplied by 100.
    if (pattern.find('$') != std::string::npos) t.insert(t[0] == '-' ? 1 : 0, "$");
    else if (pattern.find('%') != std::string::npos) t += "%";
    return t;
}

namespace {

int plot(const Invocation& call, bool three_d, std::string& error) {
    ChartData chart;
    if (read_chart_arguments(call.args, three_d, chart, error) != 0) return -1;
    return draw_chart(chart, error);
}

}  // namespace

// The two engines differ only in the three_d flag; the kind of chart comes from the template name
// in the arguments.
int plot_engine_3d(const Invocation& call, std::string& error) { return plot(call, true, error); }
int plot_engine_2d(const Invocation& call, std::string& error) { return plot(call, false, error); }
