/*
 * Reads the text of a report definition into a ReportDefinition. Each line is known by the word it
 * starts with. Most values are stored at once, but the labels, the query and the summary functions
 * are held as text until the last line, because some of them are worked out together. Column names
 * come from the query's select list when no labels are given. A cross-tab definition ends earlier,
 * with a count of header lines in place of labels and functions. Lines with an unknown word are
 * skipped.
 */
#include "reportdef.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A ";" inside a value travels as byte 127.
constexpr char SEMI_FIX = '\x7f';

std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// The text is cut first and byte 127 turned back afterwards, so a restored ";" cannot cut a value
// in two. Empty items in the middle keep their place, and an empty text gives one empty item, not
// none.
std::vector<std::string> split_semicolons(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ';') {
            std::string item(s.substr(start, i - start));
            for (char& c : item)
                if (c == SEMI_FIX) c = ';';
            out.push_back(trim(item));
            start = i + 1;
        }
    }
    // "a;b;" is two items, not three.
    if (!out.empty() && out.back().empty() && !s.empty() && s.back() == ';') out.pop_back();
    return out;
}

bool starts_with_nocase(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

int to_int(const std::string& s) { return std::atoi(s.c_str()); }

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

// The name an item of a select list gets.
std::string item_name(std::string_view item) {
    // The forms are tried in order: sum(x) "Total Pay" gives Total Pay, sal*12 annual gives
    // ANNUAL, emp.sal gives SAL and count( * ) gives COUNT(*).
    std::string text = trim(item);
    // Trailing identifier after whitespace or AS: an alias (a quoted alias keeps its case).
    if (!text.empty() && text.back() == '"') {
        // The opening quote must follow a blank or a closing bracket to start an alias; in
        // emp."Sal" it belongs to the column reference.
        const std::size_t open = text.rfind('"', text.size() - 2);
        if (open != std::string::npos && open > 0 &&
            (std::isspace(static_cast<unsigned char>(text[open - 1])) || text[open - 1] == ')'))
            return text.substr(open + 1, text.size() - open - 2);
    }
    std::size_t start = text.size();
    while (start > 0 && ident_char(text[start - 1])) --start;
    // "expr alias" and "expr AS alias".
    if (start < text.size() && start > 0 && std::isspace(static_cast<unsigned char>(text[start - 1])))
        return upper(std::string_view(text).substr(start));
    // A plain column reference, qualified or not: its last name.
    bool plain = !text.empty();
    for (char c : text)
        if (!ident_char(c) && c != '.') plain = false;
    if (plain) {
        const std::size_t dot = text.rfind('.');
        return upper(dot == std::string::npos ? text : text.substr(dot + 1));
    }
    std::string squeezed;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) squeezed += c;
    return upper(squeezed);
}

}  // namespace

// Text that does not begin with SELECT gives no names. Otherwise each item outside brackets gets
// one, up to FROM: "select a, nvl(b, 0) c from t" gives A and C.
std::vector<std::string> select_list_names(std::string_view sql) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (!starts_with_nocase(sql.substr(i), "select")) return names;
    i += 6;
    // Skip DISTINCT / ALL.
    std::size_t j = i;
    while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
    // The word must be followed by a blank or the end of the text, so a column called distinct_id
    // is not cut.
    for (std::string_view w : {"distinct", "all"}) {
        if (starts_with_nocase(sql.substr(j), w) &&
            (j + w.size() == sql.size() || std::isspace(static_cast<unsigned char>(sql[j + w.size()])))) {
            i = j + w.size();
            break;
        }
    }
    int depth = 0;
    char quote = 0;
    std::size_t item_start = i;
    // Runs one step past the end, where c is a zero byte, so that the last item is closed even
    // without a FROM.
    for (; i <= sql.size(); ++i) {
        const char c = i < sql.size() ? sql[i] : '\0';
        if (quote != 0) {
            // A doubled quote inside a literal closes it and opens it again at once, so the commas
            // and brackets after it are still passed over.
            if (c == quote) quote = 0;
            if (i == sql.size()) break;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        // FROM ends the list only as a whole word outside brackets: neither "extract(year from d)"
        // nor a column from_date stops it.
        const bool at_from = depth == 0 && i > 0 && std::isspace(static_cast<unsigned char>(sql[i - 1])) &&
                             starts_with_nocase(sql.substr(i), "from") &&
                             (i + 4 == sql.size() || !ident_char(sql[i + 4]));
        if (i == sql.size() || at_from || (depth == 0 && c == ',')) {
            names.push_back(item_name(sql.substr(item_start, i - item_start)));
            item_start = i + 1;
            if (i == sql.size() || at_from) break;
        }
    }
    return names;
}

namespace {

// The code of a function word ("r_sum", "r_count", ... by prefix); 0 for none.
int function_code(std::string_view word) {
    if (starts_with_nocase(word, "r_distinctcount")) return SUMMARY_DISTINCT_COUNT;
    if (starts_with_nocase(word, "r_count")) return SUMMARY_COUNT;
    if (starts_with_nocase(word, "r_sum")) return SUMMARY_SUM;
    if (starts_with_nocase(word, "r_avg")) return SUMMARY_AVERAGE;
    if (starts_with_nocase(word, "r_max")) return SUMMARY_MAXIMUM;
    if (starts_with_nocase(word, "r_min")) return SUMMARY_MINIMUM;
    return 0;
}

// The summary functions of "startfun=" triples (word; column; level) and their labels; a
// formula's inputs that no stated function gives are added as hidden functions.
std::vector<SummaryFunction> summary_functions(const std::string& startfun, const std::string& slabel) {
    std::vector<SummaryFunction> out;
    const std::vector<std::string> items = split_semicolons(startfun);
    const std::vector<std::string> labels = split_semicolons(slabel);
    // "r_sum;3;1;r_avg;4;0" gives a sum of column 3 at level 1 and an average of column 4 over the
    // whole report. An incomplete triple at the end is left out.
    for (std::size_t k = 0; k + 2 < items.size(); k += 3) {
        SummaryFunction f;
        f.column = to_int(items[k + 1]);
        f.level = to_int(items[k + 2]);
        // Labels go by the triple's place in the list, not by the size of out, so a triple dropped
        // below does not shift the labels after it.
        const std::size_t n = k / 3;
        f.label = n < labels.size() && !labels[n].empty() ? labels[n] : "null";
        if (starts_with_nocase(items[k], "r_formula=")) {
            f.formula = items[k].substr(10);
            // A formula takes the code of the first function word found in it, which decides the
            // summary line it is printed on; sum stands when none is found.
            f.function = SUMMARY_SUM;
            for (std::size_t at = f.formula.find("r_"); at != std::string::npos; at = f.formula.find("r_", at + 2))
                if (const int code = function_code(std::string_view(f.formula).substr(at)); code != 0) {
                    f.function = code;
                    break;
                }
        } else {
            f.function = function_code(items[k]);
        }
        // Columns below 1 are dropped because the report layout indexes with column - 1.
        if (f.column > 0 && f.function != 0) out.push_back(std::move(f));
    }
    // Hidden functions are appended to the same list, so the number to walk is fixed first.
    const std::size_t stated = out.size();
    for (std::size_t i = 0; i < stated; ++i) {
        if (out[i].formula.empty()) continue;
        // This is a copy because the push_back below may move the elements of out and leave a
        // reference dangling.
        const std::string expr = out[i].formula;
        const int level = out[i].level;
        for (std::size_t at = expr.find("r_"); at != std::string::npos; at = expr.find("r_", at + 2)) {
            const int code = function_code(std::string_view(expr).substr(at));
            std::size_t digits = at + 2;
            while (digits < expr.size() && std::isalpha(static_cast<unsigned char>(expr[digits]))) ++digits;
            const int column = std::atoi(expr.c_str() + digits);
            if (code == 0 || column <= 0) continue;
            // The search takes in hidden functions already added, so a word used twice is added
            // once. The level must match too, because a formula is worked out from summaries of
            // its own level only.
            bool covered = false;
            for (const SummaryFunction& f : out)
                covered = covered || (f.formula.empty() && f.column == column && f.level == level && f.function == code);
            if (!covered) out.push_back({column, level, code, "null", "", true});
        }
    }
    return out;
}

}  // namespace

void parse_report_definition(std::string_view text, ReportDefinition& def) {
    def = ReportDefinition{};
    std::string sql;
    std::string startcol;
    std::string startfun, slabel;
    std::istringstream in{std::string(text)};
    std::string line;
    bool crosstab = false;
    bool first = true;
    int row_dims = 0, col_dims = 0, needheader = 1;
    while (std::getline(in, line)) {
        // read_report_definition opens the file in binary, so the carriage return of a CR LF line
        // end can still be here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view l = line;
        auto value = [&](std::string_view word) { return std::string(l.substr(word.size())); };
        // Only the first line that is not blank decides whether this is a cross-tab.
        if (first && !trim(l).empty()) {
            first = false;
            crosstab = starts_with_nocase(trim(l), "cross-start") || starts_with_nocase(trim(l), "pcross-start");
        }
        auto items = [](const std::string& list) {
            int n = 0;
            for (const std::string& item : split_semicolons(list)) n += item.empty() ? 0 : 1;
            return n;
        };
        if (starts_with_nocase(l, "axis1=")) {
            row_dims = items(value("axis1="));
        } else if (starts_with_nocase(l, "axis3=")) {
            col_dims = items(value("axis3="));
        } else if (starts_with_nocase(l, "needheader=")) {
            needheader = to_int(trim(value("needheader=")));
        } else if (starts_with_nocase(l, "reptitle=")) {
            def.title = trim(value("reptitle="));
        } else if (starts_with_nocase(l, "startcol=")) {
            // A label list may continue on the next "startcol=" line after a closing ";".
            if (!startcol.empty() && startcol.back() == ';') startcol += value("startcol=");
            else startcol = value("startcol=");
        } else if (starts_with_nocase(l, "startqry=")) {
            sql = value("startqry=");
        } else if (starts_with_nocase(l, "collen=")) {
            def.widths.clear();
            for (const std::string& w : split_semicolons(value("collen="))) def.widths.push_back(to_int(w));
        } else if (starts_with_nocase(l, "numfmt=")) {
            // A later line replaces the whole list, and a last group of fewer than four numbers is
            // left out.
            def.numbers.clear();
            const auto f = split_semicolons(value("numfmt="));
            for (std::size_t k = 0; k + 3 < f.size(); k += 4)
                def.numbers.push_back({to_int(f[k]), to_int(f[k + 1]), to_int(f[k + 2]), to_int(f[k + 3])});
        } else if (starts_with_nocase(l, "startbrk=")) {
            // The number of levels, then the columns of each.
            const auto f = split_semicolons(value("startbrk="));
            // "2;1;2" is two levels, the first of one column and the second of two. Numbers beyond
            // the stated count are ignored, and a size below 1 becomes 1, so that each level has a
            // first column to take its label from.
            def.break_levels.clear();
            for (std::size_t k = 1; k < f.size() && static_cast<int>(k) <= to_int(f.empty() ? "0" : f[0]); ++k)
                def.break_levels.push_back(std::max(to_int(f[k]), 1));
        } else if (starts_with_nocase(l, "startfun=")) {
            startfun = value("startfun=");
        } else if (starts_with_nocase(l, "slabel=")) {
            slabel = value("slabel=");
        } else if (starts_with_nocase(l, "datefmt=")) {
            def.dates.clear();
            const auto f = split_semicolons(value("datefmt="));
            for (std::size_t k = 0; k + 1 < f.size(); k += 2) def.dates.push_back({to_int(f[k]), to_int(f[k + 1])});
        }
    }
    // The title does not pass through split_semicolons, so its byte 127 is turned back here.
    for (char& c : def.title)
        if (c == SEMI_FIX) c = ';';
    // With row dimensions, two column dimensions and needheader at 1 give 3 header lines. The
    // early return leaves labels and functions empty, while title and widths are kept.
    if (crosstab) {
        // Column dimensions (and the measure labels) head the pivot; a cross-tab without row
        // dimensions has one header line.
        def.header_rows = row_dims == 0 ? 1 : col_dims + (needheader == 1 ? 1 : 0);
        def.numbers.clear();
        def.dates.clear();
        def.break_levels.clear();
        return;
    }
    def.functions = summary_functions(startfun, slabel);
    if (!startcol.empty()) def.labels = split_semicolons(startcol);
    else def.labels = select_list_names(sql);
}

// Fails only when the file cannot be opened, and def is then left as it was. The content is not
// judged: an empty file gives a default definition and 0.
int read_report_definition(const std::string& path, ReportDefinition& def, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the report definition " + path;
        return -1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    parse_report_definition(text.str(), def);
    return 0;
}
