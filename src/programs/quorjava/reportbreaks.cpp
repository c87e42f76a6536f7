/*
 * Turns data records, one at a time, into group headers, detail rows and summaries. Each record is
 * compared with the break values of the record before it. Where a level changed, that level and
 * those below it are closed, which prints their summaries and restarts their running values, and
 * only then does the record enter the totals. Level 0 summaries run over the whole report and come
 * out of end(), which must be called after the last record. The layout keeps a reference to the
 * definition, which has to outlive it.
 */
#include "reportbreaks.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "celltext.h"
#include "core/postfix.h"
#include "output/numtext.h"

namespace {

// Decimals of a summary of a column whose decimals the engine did not give (its text scale).
constexpr int DEFAULT_DECIMALS = 2;
// An average of a column with a number format keeps this many decimals before the format.
constexpr int FORMATTED_AVERAGE_DECIMALS = 4;

std::string_view trimmed(std::string_view v) {
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    return v;
}

// The copy is needed because atof wants a terminated string. Reading stops where the number ends,
// so "12 kg" gives 12, and an empty field gives 0.
double number_of(std::string_view v) { return std::atof(std::string(trimmed(v)).c_str()); }

const char* function_name(int code) {
    switch (code) {
        case SUMMARY_SUM: return "Sum";
        case SUMMARY_AVERAGE: return "Average";
        case SUMMARY_MAXIMUM: return "Maximum";
        case SUMMARY_MINIMUM: return "Minimum";
        default: return "Count";
    }
}

bool counts(int code) { return code == SUMMARY_COUNT || code == SUMMARY_DISTINCT_COUNT; }

// The code of the function word at the start of text ("r_sum3": sum), 0 for none.
int token_code(std::string_view text) {
    // Five characters are enough to tell the words apart, so "r_count4" and "R_COU4" both give the
    // count.
    for (const auto& [word, code] : {std::pair<std::string_view, int>{"r_sum", SUMMARY_SUM},
                                     {"r_avg", SUMMARY_AVERAGE},
                                     {"r_max", SUMMARY_MAXIMUM},
                                     {"r_min", SUMMARY_MINIMUM},
                                     {"r_cou", SUMMARY_COUNT}})
        if (text.size() >= word.size() && std::equal(word.begin(), word.end(), text.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return code;
    return 0;
}

const NumberFormat* number_format(const ReportDefinition& def, int column1) {
    for (const NumberFormat& f : def.numbers)
        if (f.column == column1) return &f;
    return nullptr;
}

}  // namespace

// first_ holds running sums of the level sizes: levels of 1 and 2 columns give 0, 1, 3. Level l
// covers the columns from first_[l - 1] up to, but not including, first_[l]. The running values
// are sized here, so the definition's functions must not grow afterwards.
BreakLayout::BreakLayout(const ReportDefinition& def) : def_(def), running_(def.functions.size()) {
    first_.push_back(0);
    for (int n : def.break_levels) first_.push_back(first_.back() + n);
}

int BreakLayout::level_of_column(int column0) const {
    for (std::size_t l = 1; l < first_.size(); ++l)
        if (column0 < first_[l]) return static_cast<int>(l);
    return 0;
}

// The level must be 1 or more, since level - 1 is the index. A level of several columns is named
// after its first column only.
std::string BreakLayout::level_label(int level) const {
    const auto c = static_cast<std::size_t>(first_[static_cast<std::size_t>(level) - 1]);
    return c < def_.labels.size() ? def_.labels[c] : std::string();
}

// Reads the group being closed, so it must run before row() puts the new record's break values
// into current_.
std::string BreakLayout::break_value(int level) const {
    const auto c = static_cast<std::size_t>(first_[static_cast<std::size_t>(level) - 1]);
    std::string shown;
    display_text(def_, static_cast<int>(c), c < current_.size() ? current_[c] : std::string(), shown);
    return shown;
}

std::string BreakLayout::fixed(double value, int decimals) const {
    std::string out;
    number_text(value, decimals, 0, 0, true, out);
    return out;
}

// The summary's value as the engine prints it before a number format: the column's decimals
// (a count as a whole number); the running values restart.
std::string BreakLayout::raw_text(std::size_t f) {
    // Call this once per function when its level closes: it also clears the running values, so a
    // second call would give the text of an empty group.
    const SummaryFunction& fn = def_.functions[f];
    Running& r = running_[f];
    const int column0 = fn.column - 1;
    const auto k = static_cast<std::size_t>(column0);
    int decimals = k < def_.scales.size() && def_.scales[k] >= 0 ? def_.scales[k] : DEFAULT_DECIMALS;
    std::string text;
    switch (fn.function) {
        case SUMMARY_SUM: text = fixed(r.total, decimals); break;
        case SUMMARY_AVERAGE:
            // An average needs more decimals than its column: 1 and 2 in a whole-number column
            // give "1.50". With a number format it is "1.5000", for the format to work on.
            if (number_format(def_, fn.column) != nullptr) decimals = FORMATTED_AVERAGE_DECIMALS;
            else if (decimals == 0) decimals = DEFAULT_DECIMALS;
            if (r.count > 0) text = fixed(r.total / static_cast<double>(r.count), decimals);
            break;
        case SUMMARY_MAXIMUM: text = fixed(r.maximum, decimals); break;
        case SUMMARY_MINIMUM: text = fixed(r.minimum, decimals); break;
        default: text = std::to_string(r.count); break;
    }
    r = Running{};
    return text;
}

void BreakLayout::summaries(int level, std::vector<ReportLine>& out) {
    // All plain functions of the level are read before a line is built, hidden ones too, because a
    // formula may use a function that stands after it in the list.
    std::vector<std::string> raw(def_.functions.size());
    std::vector<bool> here(def_.functions.size(), false);
    for (std::size_t f = 0; f < def_.functions.size(); ++f) {
        const SummaryFunction& fn = def_.functions[f];
        if (fn.level != level || !fn.formula.empty()) continue;
        here[f] = true;
        raw[f] = raw_text(f);
    }
    const std::string value = level > 0 ? break_value(level) : std::string();
    // "null" means that no label was given. A sum is then "Report Sum" at level 0 and "Sum of Dept
    // 10" at a break level, where a given label "Total" becomes "Total 10".
    auto label_of = [&](const SummaryFunction& fn) {
        const std::string name = fn.formula.empty() ? function_name(fn.function) : "Formula";
        if (level == 0) return fn.label != "null" ? fn.label : "Report " + name;
        return (fn.label != "null" ? fn.label : name + " of " + level_label(level)) + " " + value;
    };
    const std::size_t columns = def_.labels.size();
    // One line per function, the summaries of that function side by side; a formula stands on
    // the line of the function it uses first.
    std::vector<int> codes;
    // Runs parallel to codes: lines[i] shows the function codes[i]. The label comes from the
    // function that opens the line; later functions with the same code only add cells.
    std::vector<ReportLine> lines;
    for (std::size_t f = 0; f < def_.functions.size(); ++f) {
        const SummaryFunction& fn = def_.functions[f];
        if (fn.level != level || fn.hidden) continue;
        std::size_t at = 0;
        while (at < codes.size() && codes[at] != fn.function) ++at;
        if (at == codes.size()) {
            codes.push_back(fn.function);
            ReportLine line;
            line.kind = ReportLine::Kind::summary;
            line.level = level;
            line.label = label_of(fn);
            line.cells.assign(std::max(columns, static_cast<std::size_t>(fn.column)), std::string());
            lines.push_back(std::move(line));
        }
        ReportLine& line = lines[at];
        const auto k = static_cast<std::size_t>(fn.column - 1);
        if (line.cells.size() <= k) line.cells.resize(k + 1);
        std::string shown;
        if (fn.formula.empty()) {
            const NumberFormat* format = number_format(def_, fn.column);
            if (format != nullptr && !counts(fn.function) && !raw[f].empty()) format_number_text(raw[f], *format, shown);
            else shown = raw[f];
        } else {
            // Each function word with its column becomes the numeric text of that summary.
            std::string expr;
            const std::string& e = fn.formula;
            // With 100.00 for r_sum3 and -5.00 for r_sum4, "r_sum3-r_sum4" becomes
            // "(100.00)-(-5.00)"; the brackets keep a minus sign apart from the operator before
            // it. Other text is copied character by character.
            for (std::size_t i = 0; i < e.size();) {
                const int code = e.compare(i, 2, "r_") == 0 || e.compare(i, 2, "R_") == 0
                                     ? token_code(std::string_view(e).substr(i))
                                     : 0;
                if (code == 0) {
                    expr += e[i++];
                    continue;
                }
                std::size_t j = i + 2;
                while (j < e.size() && std::isalpha(static_cast<unsigned char>(e[j]))) ++j;
                const int column = std::atoi(e.c_str() + j);
                while (j < e.size() && std::isdigit(static_cast<unsigned char>(e[j]))) ++j;
                std::string text;
                // Only plain functions of this level can match, and the last match wins, so a
                // plain count later in the list takes the place of a distinct count.
                for (std::size_t g = 0; g < def_.functions.size(); ++g)
                    if (here[g] && def_.functions[g].column == column &&
                        (def_.functions[g].function == code ||
                         (code == SUMMARY_COUNT && def_.functions[g].function == SUMMARY_DISTINCT_COUNT)))
                        text = raw[g];
                expr += "(" + (text.empty() ? std::string("x") : text) + ")";
                i = j;
            }
            PostfixStatus status;
            double v = 0;
            if (evaluateExpression(status, expr, &v) != EVAL_OK) {
                shown = "Undefined";
            } else if (const NumberFormat* format = number_format(def_, fn.column); format != nullptr) {
                number_text(v, format->precision, format->grouping, format->currency, true, shown);
            } else {
                shown = fixed(v, DEFAULT_DECIMALS);
            }
        }
        line.cells[k] = shown;
    }
    for (ReportLine& line : lines) out.push_back(std::move(line));
}

// Innermost first, so a subgroup's summaries stand above those of the group that holds it.
void BreakLayout::close_levels(int from, std::vector<ReportLine>& out) {
    for (int l = static_cast<int>(def_.break_levels.size()); l >= from; --l) summaries(l, out);
}

void BreakLayout::row(const std::vector<std::string>& fields, std::vector<ReportLine>& out) {
    const int levels = static_cast<int>(def_.break_levels.size());
    int changed = levels + 1;
    if (!any_row_) {
        changed = 1;
    } else {
        // Levels are tested from the outside in, and the first that differs decides, since it ends
        // the inner groups even if their own values stay the same. Field texts are compared as
        // they came, not as displayed, and a missing field counts as empty.
        for (int l = 1; l <= levels && changed > levels; ++l)
            for (int c = first_[static_cast<std::size_t>(l) - 1]; c < first_[static_cast<std::size_t>(l)]; ++c) {
                const auto k = static_cast<std::size_t>(c);
                const std::string_view now = k < fields.size() ? std::string_view(fields[k]) : std::string_view();
                if (now != (k < current_.size() ? std::string_view(current_[k]) : std::string_view())) changed = l;
            }
    }
    // This must come before current_ is replaced and before the record is added below: the labels
    // need the old break values, and the totals must not take in a record of the next group.
    if (any_row_ && changed <= levels) close_levels(changed, out);
    const auto break_columns = static_cast<std::size_t>(first_.back());
    current_.assign(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(std::min(break_columns, fields.size())));
    // Going from Dept 10, Job A to Dept 20, Job A changes level 1, so both levels get a new header
    // line.
    for (int l = changed; l <= levels; ++l) {
        ReportLine group;
        group.kind = ReportLine::Kind::group;
        group.level = l;
        for (int c = first_[static_cast<std::size_t>(l) - 1]; c < first_[static_cast<std::size_t>(l)]; ++c) {
            const auto k = static_cast<std::size_t>(c);
            display_text(def_, c, k < fields.size() ? std::string_view(fields[k]) : std::string_view(), shown_);
            if (!group.label.empty()) group.label += "   ";
            group.label += (k < def_.labels.size() ? def_.labels[k] : std::string()) + ": " + shown_;
        }
        out.push_back(std::move(group));
    }
    for (std::size_t f = 0; f < def_.functions.size(); ++f) {
        const SummaryFunction& fn = def_.functions[f];
        if (!fn.formula.empty()) continue;
        const auto k = static_cast<std::size_t>(fn.column - 1);
        const std::string_view v = k < fields.size() ? trimmed(fields[k]) : std::string_view();
        Running& r = running_[f];
        const double n = number_of(v);
        switch (fn.function) {
            case SUMMARY_SUM: r.total += n; break;
            // An empty field adds 0 and still counts as a row, so 10, empty and 20 average to 10.
            case SUMMARY_AVERAGE:
                r.total += n;
                ++r.count;
                break;
            case SUMMARY_MAXIMUM:
                // started lets the first value replace the initial 0: the maximum of -5 and -3 is
                // -3, not 0.
                if (!r.started || n > r.maximum) r.maximum = n;
                break;
            case SUMMARY_MINIMUM:
                if (!r.started || n < r.minimum) r.minimum = n;
                break;
            case SUMMARY_COUNT:
                if (!v.empty()) ++r.count;
                break;
            case SUMMARY_DISTINCT_COUNT:
                // Counts changes from one record to the next, so equal values have to stand
                // together within the group: A, A, B gives 2.
                if (!r.started || v != r.previous) ++r.count;
                r.previous.assign(v);
                break;
            default: break;
        }
        r.started = true;
    }
    ReportLine detail;
    detail.kind = ReportLine::Kind::detail;
    // Cells of break columns stay empty but keep their place, so cell k is still column k.
    detail.cells.resize(fields.size());
    // The break values stand in the group lines above.
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (level_of_column(static_cast<int>(k)) == 0) display_text(def_, static_cast<int>(k), fields[k], detail.cells[k]);
    out.push_back(std::move(detail));
    any_row_ = true;
}

void BreakLayout::end(std::vector<ReportLine>& out) {
    // Without records there is no output at all, not even report summaries of zero.
    if (!any_row_) return;
    close_levels(1, out);
    summaries(0, out);
}
