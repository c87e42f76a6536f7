/*
 * Parses the summary functions and formulas requested for report columns, accumulates column
 * values row by row, and computes formulas by writing finished summary numbers into the expression
 * text and evaluating it. A SummarySet carries the state: get_formula_function_info fills and
 * sorts its functions first, then get_sumfun_info makes the grand and break records, whose index
 * refers back to those sorted positions. For a row, calc_break_function has to run before
 * backup_distinct_count_data replaces the kept value it compares with. The formula steps read the
 * number texts of the summaries, so those must be filled before calc_formula, calc_formula_value
 * or calc_summary_formula runs. Inside the formula code 0 means a value, 2 an undefined result and
 * -1 an error with its message set.
 */
#include "engines/brkfun.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/postfix.h"
#include "core/sqmsg.h"
#include "core/strlist.h"
#include "engines/brkinfo.h"
#include "engines/skeleton.h"
#include "output/cellfmt.h"
#include "output/extfmt.h"
#include "output/html.h"

namespace {

// A fetched value as atof reads it. The database's number texts are plain decimals, which the
// correctly rounded from_chars reads to the same double at a fraction of the cost; anything
// else (blanks, a sign, a text column) goes to atof.
double parse_number(const char* value) {
    const char* end = value + std::strlen(value);
    double v = 0;
    const auto r = std::from_chars(value, end, v);
    // Both tests are needed: "12abc" parses without an error but stops early, and atof then gives
    // 12. An empty text fails here and comes out of atof as 0.
    if (r.ec == std::errc() && r.ptr == end) return v;
    return std::atof(value);
}

// compare is the number of leading characters that must match, so whatever follows them in the
// item is ignored. name points to a literal, which lets BreakFunction keep the bare pointer.
struct FunctionWord {
    const char* word;
    std::size_t compare;
    int code;
    const char* name;
};

// Compared by prefix, in this order.
constexpr FunctionWord function_words[] = {
    {"r_sum", 5, SUMFUN_SUM, "Sum"},
    {"r_avg", 5, SUMFUN_AVERAGE, "Average"},
    {"r_max", 5, SUMFUN_MAXIMUM, "Maximum"},
    {"r_min", 5, SUMFUN_MINIMUM, "Minimum"},
    {"r_count", 7, SUMFUN_COUNT, "Count"},
    {"r_distinctcount", 15, SUMFUN_DISTINCT_COUNT, "Count"},
};
constexpr const char* formula_word = "r_formula=";
// Must equal the length of formula_word: it serves both as the prefix length to compare and as the
// offset where the expression starts.
constexpr std::size_t formula_word_size = 10;

// The default label for a grand summary. A distinct count has no case of its own and shares
// "Report Count".
const char* report_label(int function) {
    switch (function) {
        case SUMFUN_SUM: return "Report Sum";
        case SUMFUN_AVERAGE: return "Report Average";
        case SUMFUN_MAXIMUM: return "Report Maximum";
        case SUMFUN_MINIMUM: return "Report Minimum";
        default: return "Report Count";
    }
}

// Function codes of the formula tokens "r_sum", "r_avg", "r_max", "r_min", "r_cou(nt)".
struct Token {
    // begin and end are offsets into the whole expression, end being one past the token. In
    // "r_sum3/r_count2" the first token is 0 to 6 with column 3, the second 7 to 15 with column 2.
    std::size_t begin = 0;
    std::size_t end = 0;
    int function = 0;
    std::string_view column_text;
    int column = 0;
};

// Other characters, a comma for instance, do not end a token. They stay in column_text, where atoi
// stops at them.
bool token_end(char c) { return c == ' ' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/'; }

// The next "r_" token of expr from `from`: 1 found, 0 none, -1 unknown word.
int next_token(std::string_view expr, std::size_t from, Token& t) {
    const std::size_t at = expr.find("r_", from);
    if (at == std::string_view::npos) return 0;
    // A word cut short by the end of the text gives a shorter view, matches nothing below and is
    // reported as unknown.
    const std::string_view word = expr.substr(at + 2, 3);
    std::size_t digits = at + 5;
    if (word == "sum") t.function = SUMFUN_SUM;
    else if (word == "avg") t.function = SUMFUN_AVERAGE;
    else if (word == "max") t.function = SUMFUN_MAXIMUM;
    else if (word == "min") t.function = SUMFUN_MINIMUM;
    else if (word == "cou") {
        t.function = SUMFUN_COUNT;
        // Both "r_cou2" and "r_count2" are accepted, so the start of the column digits depends on
        // which spelling is there.
        if (expr.substr(at + 2, 5) == "count") digits = at + 7;
    } else {
        return -1;
    }
    std::size_t end = std::min(digits, expr.size());
    while (end < expr.size() && !token_end(expr[end])) ++end;
    t.begin = at;
    t.end = end;
    t.column_text = expr.substr(std::min(digits, expr.size()), end - std::min(digits, expr.size()));
    // atoi needs a terminated string and a view into the expression has none, hence the copy. A
    // token without digits gives column 0, which the parser refuses.
    t.column = std::atoi(std::string(t.column_text).c_str());
    return 1;
}

// The function code a formula shows under: its first function word.
int formula_function(std::string_view expr) {
    // The order of this table decides, not the position in the text: "r_max2/r_sum3" is shown
    // under the sum. An expression holding none of these words falls back to the sum as well.
    static constexpr std::pair<const char*, int> order[] = {
        {"r_sum", SUMFUN_SUM}, {"r_avg", SUMFUN_AVERAGE}, {"r_max", SUMFUN_MAXIMUM},
        {"r_min", SUMFUN_MINIMUM}, {"r_count", SUMFUN_COUNT}};
    for (const auto& [word, code] : order)
        if (expr.find(word) != std::string_view::npos) return code;
    return SUMFUN_SUM;
}

// A summary number as the evaluator reads it: plain decimal with a leading digit. false
// when the text holds no finite number.
bool plain_number(std::string_view text, std::string& out) {
    if (text.empty()) return false;
    const std::string copy(text);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    // Nothing parsed, infinity and NaN are all turned down, so they make the formula undefined
    // instead of reaching the evaluator as text.
    if (end == copy.c_str() || !std::isfinite(v)) return false;
    // "%.6f" writes no exponent, so 1e20 becomes 21 digits and six decimals. The largest double
    // takes 309 digits before the point, which still fits.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    out = buf;
    return true;
}

// Puts the numbers into a formula. 0 with the text, 2 when a number is undefined, -1 with
// the message set. number_of(token) gives the numeric text or nullptr when none exists.
template <class NumberOf>
int substitute(INPUT* pinput, std::string_view expr, std::string& text, const char* missing_id,
               NumberOf number_of) {
    // Copies the expression piece by piece, replacing each token by its number. With a sum of 50
    // and a count of 4, "r_sum3/r_count3*100" becomes "50.000000/4.000000*100".
    text.clear();
    std::size_t from = 0;
    bool undefined = false;
    Token t;
    for (;;) {
        const int found = next_token(expr, from, t);
        if (found < 0) return engine_error(pinput, "SQ1632", msg_args(expr));
        if (found == 0) break;
        text.append(expr.substr(from, t.begin - from));
        const std::string* number = number_of(t);
        // No summary for the token is an error, while a summary whose text holds no number only
        // makes the result undefined.
        if (number == nullptr) return engine_error(pinput, missing_id, msg_args(expr));
        std::string plain;
        // An undefined number does not end the loop, so a bad token further on is still found and
        // its -1 takes precedence over the 2.
        if (plain_number(*number, plain)) text += plain;
        else undefined = true;
        from = t.end;
        // Checked after each number so the text cannot keep growing, and once more after the tail
        // is added. The longest accepted text has FORMULA_TEXT_MAX - 1 characters.
        if (text.size() >= FORMULA_TEXT_MAX) return engine_error(pinput, "SQ1632", msg_args(expr));
    }
    text.append(expr.substr(from));
    if (text.size() >= FORMULA_TEXT_MAX) return engine_error(pinput, "SQ1632", msg_args(expr));
    return undefined ? 2 : 0;
}

int evaluate(INPUT* pinput, const std::string& text, double& value) {
    const int rc = evaluateExpression(pinput, text.c_str(), &value);
    if (rc == EVAL_OK) return 0;
    // Division by zero is an ordinary outcome of a report, such as a ratio over an empty count. It
    // joins the undefined result instead of stopping the run.
    if (rc == EVAL_DIVIDE_BY_ZERO) return 2;
    // A message already set by the evaluator is kept, and the general one is used only when there
    // is none.
    if (!pinput->error) engine_error(pinput, "SQ1632", msg_args(text));
    return -1;
}

// The value of a formula result: by the column's number format, else "%.2f".
std::string formula_value_text(INPUT* pinput, int column, double value, std::span<const ColumnFormat> formats) {
    int index = 0;
    std::string text;
    // format_exist takes a 0-based column and sets index to the format it found. A format of
    // another kind is not applied to a formula result.
    if (format_exist(column - 1, formats, index) == FORMAT_NUMBER) {
        format_num(pinput, value, formats[static_cast<std::size_t>(index)], text);
        return text;
    }
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return buf;
}

// Gives an empty view for an index outside the list, so prefix, suffix and label lists may be
// shorter than the columns. The view points into the list, which must outlive it.
std::string_view at(std::span<const std::string> list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size() ? std::string_view(list[static_cast<std::size_t>(i)])
                                                               : std::string_view();
}

}  // namespace

int rearrange_fun(std::vector<std::string>& items, std::vector<std::string>& labels, int triples) {
    // items is flat, three entries for each function: word, column, level. Both vectors must cover
    // all the triples, which the caller arranges by resizing labels first.
    const auto level_of = [&](int k) { return std::atoi(items[static_cast<std::size_t>(k * 3 + 2)].c_str()); };
    int k = 0;
    while (k < triples) {
        const int level = level_of(k);
        // The first level 0 ends the work, and everything from there on keeps its place. Triples
        // A, B, C, D with levels 2, 2, 1, 0 come out as B, A, C, D.
        if (level == 0) break;
        int end = k + 1;
        while (end < triples && level_of(end) == level) ++end;
        for (int a = k, b = end - 1; a < b; ++a, --b) {
            for (int f = 0; f < 3; ++f)
                std::swap(items[static_cast<std::size_t>(a * 3 + f)], items[static_cast<std::size_t>(b * 3 + f)]);
            // The label moves with its triple, since the two are matched only by position.
            std::swap(labels[static_cast<std::size_t>(a)], labels[static_cast<std::size_t>(b)]);
        }
        k = end;
    }
    return 0;
}

int check_function_levels(INPUT* pinput) {
    if (pinput->startfun.empty()) return 0;
    std::vector<int> counts(MAX_REPORT_COLUMNS, 0);
    int levels = 0;
    // get_break_info may leave its own message and error flag. Both are put back on failure so
    // this check does not report a fault that belongs to the break list.
    const std::string kept_message = pinput->errmsg;
    const int kept_error = pinput->error;
    if (get_break_info(pinput, counts, levels) != 0) {
        pinput->errmsg = kept_message;
        pinput->error = kept_error;
        return 0;
    }
    const std::vector<std::string> items = setargs(pinput->startfun, MAX_FUNCTION_ITEMS);
    // Starts at the level entry of the first triple and steps from level to level. An incomplete
    // triple at the end is passed over, as it is by the parser.
    for (std::size_t k = 2; k < items.size(); k += 3) {
        const int level = std::atoi(items[k].c_str());
        if (level < 0 || level > levels)
            return set_errmsg(pinput, "Error: the summary function " + items[k - 2] + " of column " + items[k - 1] +
                                          " names break level " + items[k] + ", but the report has " +
                                          std::to_string(levels) + " break level(s)\n");
    }
    return 0;
}

int get_formula_function_info(INPUT* pinput, SummarySet& set, int break_columns, int select_items) {
    // Starts from an empty set, so a repeated call does not add to the functions of an earlier
    // one.
    set.function_count = 0;
    set.formula_count = 0;
    set.functions.clear();
    set.formulas.clear();
    const std::vector<std::string> split = setargs(pinput->startfun, MAX_FUNCTION_ITEMS);
    std::vector<std::string> items = pinput->startfun.empty() ? std::vector<std::string>() : split;
    // The division drops an incomplete last triple.
    const int triples = static_cast<int>(items.size()) / 3;

    // A record for each function: formats listed beyond them are never shown.
    pinput->sum_formats.resize(static_cast<std::size_t>(std::clamp(triples, 0, MAX_SUMMARY_FORMATS)));
    init_summary_format(pinput, pinput->sum_formats, "");
    int count = 0;
    if (!pinput->shfmt.empty()) {
        // The parser gets a writable copy held by the set. Since the formats point into this text,
        // it must not be changed or reassigned while they are in use.
        set.label_spec = pinput->shfmt;
        get_summary_format_args(SUM_LABEL, pinput, set.label_spec.data(), pinput->sum_formats, count);
    }
    if (!pinput->sdfmt.empty()) {
        set.value_spec = pinput->sdfmt;
        get_summary_format_args(SUM_VALUE, pinput, set.value_spec.data(), pinput->sum_formats, count);
    }

    std::vector<std::string> labels = setargs(pinput->slabel, MAX_REPORT_COLUMNS);
    // Gives every triple a label entry, so the lookups by position here and in rearrange_fun stay
    // in range. Missing and blank labels become "null", the marker later steps replace by a
    // default label.
    labels.resize(static_cast<std::size_t>(std::max(triples, 0)));
    for (std::string& l : labels)
        if (l.empty()) l = "null";
    if (pinput->repstyle == STYLE_DRILL || pinput->repstyle == STYLE_SUBSTYLE_DRILL) rearrange_fun(items, labels, triples);

    set.functions.reserve(static_cast<std::size_t>(std::clamp(triples, 0, MAX_BREAK_FUNCTIONS)));
    for (int k = 0; k < triples; ++k) {
        const std::string& word = items[static_cast<std::size_t>(k * 3)];
        const std::string& column_text = items[static_cast<std::size_t>(k * 3 + 1)];
        const int column = std::atoi(column_text.c_str());
        const int level = std::atoi(items[static_cast<std::size_t>(k * 3 + 2)].c_str());
        // Points into pinput->sum_formats, so that vector must not be resized once the functions
        // hold these pointers. Triples past MAX_SUMMARY_FORMATS have no format.
        const SummaryFormat* format = static_cast<std::size_t>(k) < pinput->sum_formats.size()
                                          ? &pinput->sum_formats[static_cast<std::size_t>(k)]
                                          : nullptr;
        const FunctionWord* fw = nullptr;
        // The loop runs on after a match, which is harmless because no two of the prefixes can
        // match the same word.
        for (const FunctionWord& w : function_words)
            if (word.compare(0, w.compare, w.word) == 0) fw = &w;
        const bool formula = word.compare(0, formula_word_size, formula_word) == 0;
        if (fw == nullptr && !formula) return engine_error(pinput, "SQ1677", msg_args(word));
        // A column beyond the select list has no values and no room in the per-column arrays.
        if (column == 0 || column > select_items) return engine_error(pinput, "SQ1609", msg_args(column_text));
        // The break columns are the first ones of the select list and cannot be summarized. With
        // two of them, column 3 is the first that a function may name.
        if (column <= break_columns) return engine_error(pinput, "SQ1617", msg_args(column_text));
        if (formula) {
            if (set.formula_count >= MAX_FORMULA_COLUMNS)
                return engine_error(pinput, "SQ1652", msg_args(MAX_FORMULA_COLUMNS));
            FormulaColumn& f = set.formulas.emplace_back();
            ++set.formula_count;
            f.expression = word.substr(formula_word_size);
            f.column = column;
            f.level = level;
            f.function = formula_function(f.expression);
            f.label = labels[static_cast<std::size_t>(k)];
            f.format = format;
        } else {
            if (set.function_count >= MAX_BREAK_FUNCTIONS)
                return engine_error(pinput, "SQ1654", msg_args(MAX_BREAK_FUNCTIONS));
            BreakFunction& b = set.functions.emplace_back();
            ++set.function_count;
            b.column = column;
            b.level = level;
            b.function = fw->code;
            b.name = fw->name;
            b.label = labels[static_cast<std::size_t>(k)];
            b.format = format;
        }
    }

    // This check has to come before the hidden functions are added. Only functions that were asked
    // for can clash with a formula, and growing the vector could move the storage this span points
    // into.
    const auto stated = std::span<BreakFunction>(set.functions.data(), static_cast<std::size_t>(set.function_count));
    for (int i = 0; i < set.formula_count; ++i) {
        const FormulaColumn& f = set.formulas[static_cast<std::size_t>(i)];
        // A formula takes the place of its function code in the summary rows. "r_sum3/r_count3" on
        // column 3 at level 1 therefore clashes with a stated r_sum on column 3 at level 1.
        for (const BreakFunction& b : stated)
            if (b.column == f.column && b.level == f.level && b.function == f.function)
                return engine_error(pinput, "SQ1624", msg_args(f.column, f.level));
        for (int j = 0; j < i; ++j) {
            const FormulaColumn& g = set.formulas[static_cast<std::size_t>(j)];
            // Two formulas on one column and level are refused even when their function codes
            // differ.
            if (g.column == f.column && g.level == f.level)
                return engine_error(pinput, "SQ1658", msg_args(f.column, f.level));
        }
    }

    // The functions a formula reads and nobody asked for are kept hidden.
    for (int i = 0; i < set.formula_count; ++i) {
        const FormulaColumn& f = set.formulas[static_cast<std::size_t>(i)];
        std::size_t from = 0;
        Token t;
        for (;;) {
            const int found = next_token(f.expression, from, t);
            if (found < 0) return engine_error(pinput, "SQ1632", msg_args(f.expression));
            if (found == 0) break;
            from = t.end;
            if (t.column == 0 || t.column > select_items)
                return engine_error(pinput, "SQ1609", msg_args(t.column_text));
            if (t.column <= break_columns) return engine_error(pinput, "SQ1617", msg_args(t.column_text));
            bool covered = false;
            for (int j = 0; j < set.function_count && !covered; ++j) {
                const BreakFunction& b = set.functions[static_cast<std::size_t>(j)];
                // The level compared is that of the formula, as a formula reads only summaries of
                // its own level. Hidden functions added for earlier tokens count too, so several
                // formulas share one accumulator.
                covered = b.column == t.column && b.level == f.level && b.function == t.function;
            }
            if (covered) continue;
            if (set.function_count >= MAX_BREAK_FUNCTIONS)
                return engine_error(pinput, "SQ1654", msg_args(MAX_BREAK_FUNCTIONS));
            BreakFunction& b = set.functions.emplace_back();
            ++set.function_count;
            b.column = t.column;
            b.level = f.level;
            b.function = t.function;
            // For "r_sum3/r_count4" at level 1 with only r_sum on column 3 stated at that level, a
            // single hidden count on column 4 is added here.
            b.hidden = 1;
            b.name = "Formula";
            b.label = "null";
            b.format = f.format;
        }
    }
    // Sorting comes last because get_sumfun_info stores positions in this vector as indexes, and a
    // later reordering would make them point at other functions.
    brkfun_straight_sort(set.functions, set.function_count);
    return 0;
}

int get_function_info(INPUT* pinput, std::vector<BreakFunction>& functions, int& count, int break_columns,
                      int select_items) {
    const std::vector<std::string> items = setargs(pinput->startfun, MAX_REPORT_COLUMNS);
    const int triples = pinput->startfun.empty() ? 0 : static_cast<int>(items.size()) / 3;
    const std::vector<std::string> labels = setargs(pinput->slabel, MAX_REPORT_COLUMNS);
    functions.clear();
    for (int k = 0; k < triples; ++k) {
        const std::string& word = items[static_cast<std::size_t>(k * 3)];
        const std::string& column_text = items[static_cast<std::size_t>(k * 3 + 1)];
        const FunctionWord* fw = nullptr;
        for (const FunctionWord& w : function_words)
            if (word.compare(0, w.compare, w.word) == 0) fw = &w;
        // Formula items end here as well, because function_words does not hold their word.
        if (fw == nullptr) return engine_error(pinput, "SQ1693");
        const int column = std::atoi(column_text.c_str());
        if (column == 0 || column > select_items) return engine_error(pinput, "SQ1609", msg_args(column_text));
        if (column <= break_columns) return engine_error(pinput, "SQ1617", msg_args(column_text));
        BreakFunction b;
        b.column = column;
        b.level = std::atoi(items[static_cast<std::size_t>(k * 3 + 2)].c_str());
        b.function = fw->code;
        b.name = fw->name;
        const std::size_t ku = static_cast<std::size_t>(k);
        // The labels are not resized in this variant, so a function beyond the end of the list
        // needs the bounds test.
        b.label = ku < labels.size() && !labels[ku].empty() ? labels[ku] : "null";
        functions.push_back(std::move(b));
    }
    count = static_cast<int>(functions.size());
    return 0;
}

int get_sumfun_info(INPUT* pinput, SummarySet& set) {
    set.grand_count = 0;
    set.break_count = 0;
    // Each function is a grand or a break summary; the formula results join them later (a
    // grand formula may take a free grand record, a level's formulas follow the break ones).
    int grand_functions = 0;
    for (int i = 0; i < set.function_count; ++i)
        if (set.functions[static_cast<std::size_t>(i)].level == 0) ++grand_functions;
    // Formulas are counted in both rooms whatever their level. Two grand functions, three break
    // functions and one formula give room for three grand and four break records.
    const int grand_room = std::min(grand_functions + set.formula_count, MAX_REPORT_SUMMARIES);
    const int break_room = std::min(set.function_count - grand_functions + set.formula_count, MAX_BREAK_SUMMARIES);
    // The final sizes are set here, and later steps only fill records. Growing these vectors
    // afterwards would break pointers into them.
    set.grand.assign(static_cast<std::size_t>(grand_room), ReportSummary{});
    set.breaks.assign(static_cast<std::size_t>(break_room), BreakSummary{});
    for (int i = 0; i < set.function_count; ++i) {
        const BreakFunction& f = set.functions[static_cast<std::size_t>(i)];
        if (f.level == 0) {
            if (set.grand_count >= grand_room)
                return engine_error(pinput, "SQ1653", msg_args(MAX_REPORT_SUMMARIES));
            ReportSummary& r = set.grand[static_cast<std::size_t>(set.grand_count++)];
            // The position in set.functions leads from the written summary back to the accumulator
            // that feeds it.
            r.index = i;
            r.column = f.column;
            r.function = f.function;
            r.hidden = f.hidden;
            r.format = f.format;
            r.label = f.label == "null" ? report_label(f.function) : f.label;
        } else {
            if (set.break_count >= break_room)
                return engine_error(pinput, "SQ1654", msg_args(MAX_BREAK_SUMMARIES));
            BreakSummary& b = set.breaks[static_cast<std::size_t>(set.break_count++)];
            b.index = i;
            b.column = f.column;
            b.function = f.function;
            b.level = f.level;
            b.hidden = f.hidden;
            b.format = f.format;
            // Summary texts are rewritten at every break: their room is made once, and only for
            // the summaries the report has.
            b.label.reserve(SUMMARY_LABEL_SIZE);
            b.display.reserve(SUMMARY_TEXT_SIZE);
            b.number.reserve(SUMMARY_TEXT_SIZE);
        }
    }
    // calc_formula only moves this mark up. It has to be back at break_count before the formulas
    // of another break are computed, or their results land behind the old ones and use up the
    // room.
    set.break_filled = set.break_count;
    return 0;
}

int brkfun_straight_sort(std::span<BreakFunction> functions, int count) {
    // A count outside the span is brought into range, so the sort stays within the given records.
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(functions.size())));
    // Levels 0, 2, 1, 2 become 2, 2, 1, 0, which leaves the whole-report functions at the end.
    // Stability also keeps hidden functions behind the stated ones of their level, as they were
    // appended later.
    std::stable_sort(functions.begin(), functions.begin() + static_cast<std::ptrdiff_t>(n),
                     [](const BreakFunction& a, const BreakFunction& b) { return a.level > b.level; });
    return 0;
}

int calc_break_function(int column, int row, int count, const char* const* values, char* const* previous,
                        std::span<BreakFunction> functions) {
    // column counts from 0 here while BreakFunction counts from 1, hence the + 1 in the test
    // below. The value must be a valid string, as it is read without a null test.
    const char* value = values[column];
    // The value is read as a number once, whichever levels sum it.
    bool parsed = false;
    double number = 0;
    const auto as_number = [&] {
        // Parsing waits until a function needs the number, so a column that is only counted costs
        // no conversion.
        if (!parsed) number = parse_number(value);
        parsed = true;
        return number;
    };
    for (int i = 0; i < count; ++i) {
        BreakFunction& f = functions[static_cast<std::size_t>(i)];
        if (f.column != column + 1) continue;
        switch (f.function) {
            case SUMFUN_SUM: f.total += as_number(); break;
            case SUMFUN_AVERAGE:
                f.total += as_number();
                // Each row counts toward the average, also one with an empty value, which adds 0
                // to the total.
                ++f.count;
                break;
            case SUMFUN_MAXIMUM:
            case SUMFUN_MINIMUM: {
                const double v = as_number();
                // The first row has to seed both bounds: starting from the initial 0, the maximum
                // of -5 and -3 would come out as 0.
                if (row == 1) {
                    f.maximum = f.minimum = v;
                } else {
                    f.maximum = std::max(f.maximum, v);
                    f.minimum = std::min(f.minimum, v);
                }
                break;
            }
            case SUMFUN_COUNT:
                // An empty value is not counted, unlike in an average.
                if (value[0] != '\0') ++f.count;
                break;
            // With an empty kept value, the rows a, a, b count 2, provided the kept value is
            // updated after each row. A column without a kept buffer counts every row.
            case SUMFUN_DISTINCT_COUNT:
                // Values arrive sorted: a change from the kept value starts a new one.
                if (previous[column] == nullptr || std::strcmp(value, previous[column]) != 0) ++f.count;
                break;
            default: break;
        }
    }
    return 0;
}

int backup_distinct_count_data(int column, int count, std::span<const BreakFunction> functions,
                               const char* const* values, char* const* previous) {
    for (int i = 0; i < count; ++i) {
        const BreakFunction& f = functions[static_cast<std::size_t>(i)];
        if (f.column == column + 1 && f.function == SUMFUN_DISTINCT_COUNT && previous[column] != nullptr) {
            // The buffer must have room for the value and its terminator. One copy serves all
            // distinct counts of the column, so the loop ends here.
            std::strcpy(previous[column], values[column]);
            break;
        }
    }
    return 0;
}

int reset_distinct_count_col(int count, std::span<const BreakFunction> functions, char* const* previous,
                             int first) {
    for (int i = 0; i < count; ++i) {
        const BreakFunction& f = functions[static_cast<std::size_t>(i)];
        // Emptying the kept value lets a new group count its first value again: an x that ends one
        // group and begins the next is counted in both.
        if (f.function == SUMFUN_DISTINCT_COUNT && f.column >= first && previous[f.column - 1] != nullptr)
            previous[f.column - 1][0] = '\0';
    }
    return 0;
}

int compute_formula(INPUT* pinput, std::string_view expression, int level, std::span<const BreakSummary> summaries,
                    double& value) {
    std::string text;
    // The lookup goes by level, column and function and includes hidden summaries. A matching
    // summary with an empty number makes the result 2.
    const int rc = substitute(pinput, expression, text, "SQ1632", [&](const Token& t) -> const std::string* {
        for (const BreakSummary& b : summaries)
            if (b.level == level && b.column == t.column && b.function == t.function) return &b.number;
        return nullptr;
    });
    if (rc != 0) return rc;
    return evaluate(pinput, text, value);
}

int calc_formula(INPUT* pinput, SummarySet& set, int level, const FormulaContext& ctx) {
    for (int i = 0; i < set.formula_count; ++i) {
        const FormulaColumn& f = set.formulas[static_cast<std::size_t>(i)];
        if (f.level != level) continue;
        double value = 0;
        // Taken anew for each formula because break_filled grows in this loop. The function
        // summaries stand first, so a token finds one of them before a formula result with the
        // same column and function.
        const auto known = std::span<const BreakSummary>(set.breaks.data(), static_cast<std::size_t>(set.break_filled));
        const int rc = compute_formula(pinput, f.expression, level, known, value);
        if (rc < 0) return -1;
        if (set.break_filled >= static_cast<int>(set.breaks.size()))
            return engine_error(pinput, "SQ1654", msg_args(MAX_BREAK_SUMMARIES));
        BreakSummary& b = set.breaks[static_cast<std::size_t>(set.break_filled++)];
        const int col0 = f.column - 1;
        if (rc == 2) {
            b.display = "Undefined";
            // These records are reused from break to break, so a number left from an earlier group
            // must be removed.
            b.number.clear();
        } else {
            b.display.assign(at(ctx.prefixes, col0));
            b.display += formula_value_text(pinput, f.column, value, ctx.formats);
            b.display.append(at(ctx.suffixes, col0));
            // number keeps six plain decimals for further calculation, while display carries the
            // column's format, prefix and suffix.
            char buf[512];
            std::snprintf(buf, sizeof buf, "%.6f", value);
            b.number = buf;
        }
        const std::string_view break_value = at(ctx.break_values, level);
        if (f.label == "null") {
            b.label = "Formula of ";
            b.label.append(at(ctx.level_labels, level));
        } else {
            b.label = f.label;
        }
        b.label += " <font color=blue>";
        b.label.append(break_value);
        b.label += "</font>";
        // Here index is a position in set.formulas, not in set.functions. Records from break_count
        // on are the ones to read this way.
        b.index = i;
        b.column = f.column;
        b.function = f.function;
        b.level = f.level;
        b.hidden = 0;
        b.format = f.format;
    }
    return 0;
}

int calc_summary_formula(INPUT* pinput, SummarySet& set, const FormulaContext& ctx) {
    for (int i = 0; i < set.formula_count; ++i) {
        const FormulaColumn& f = set.formulas[static_cast<std::size_t>(i)];
        // Only whole-report formulas belong here, and they read the grand records instead of the
        // break ones.
        if (f.level != 0) continue;
        std::string text;
        int rc = substitute(pinput, f.expression, text, "SQ1633", [&](const Token& t) -> const std::string* {
            for (int g = 0; g < set.grand_count; ++g) {
                const ReportSummary& r = set.grand[static_cast<std::size_t>(g)];
                if (r.column == t.column && r.function == t.function) return &r.number;
            }
            return nullptr;
        });
        double value = 0;
        // Evaluation is skipped when a number was undefined, since the text then has a gap where
        // that number belongs.
        if (rc == 0) rc = evaluate(pinput, text, value);
        if (rc < 0) return -1;
        const int col0 = f.column - 1;
        std::string cell;
        if (rc == 2) {
            cell = "<TH ALIGN=RIGHT>Undefined</TH>";
        } else {
            get_EF_html_bold_align_col(formula_value_text(pinput, f.column, value, ctx.formats), cell,
                                       at(ctx.prefixes, col0), at(ctx.suffixes, col0), pinput, col0, ALIGN_RIGHT);
        }
        ReportSummary* place = nullptr;
        for (int g = 0; g < set.grand_count && place == nullptr; ++g) {
            ReportSummary& r = set.grand[static_cast<std::size_t>(g)];
            // Stated functions cannot clash with a formula, so a function record found here is a
            // hidden one that feeds a formula. Taking it over saves a new record.
            if (r.column == f.column && r.function == f.function) place = &r;
        }
        if (place == nullptr) {
            if (set.grand_count >= static_cast<int>(set.grand.size()))
                return engine_error(pinput, "SQ1653", msg_args(MAX_REPORT_SUMMARIES));
            place = &set.grand[static_cast<std::size_t>(set.grand_count++)];
        }
        place->index = i;
        place->column = f.column;
        place->function = f.function;
        place->level = 0;
        // Makes a hidden record visible once the formula has taken it over. Its number is left
        // alone, so a later formula that reads the same function still gets the function's value
        // and not this result.
        place->hidden = 0;
        place->label = f.label == "null" ? "Formula" : f.label;
        place->cell = cell;
        place->format = f.format;
    }
    return 0;
}

int calc_formula_out_str(INPUT* pinput, const FormulaColumn& formula, int level,
                         std::span<const BreakSummary> summaries, std::string_view prefix, std::string_view suffix,
                         std::string& out) {
    double value = 0;
    const int rc = compute_formula(pinput, formula.expression, level, summaries, value);
    if (rc < 0) return -1;
    // An undefined result counts as success with a text of its own, without prefix or suffix. The
    // caller sees -1 only for real errors.
    if (rc == 2) {
        out = "Undefined";
        return 0;
    }
    char buf[512];
    // Two decimals are fixed here; unlike calc_formula, this path takes no column formats.
    std::snprintf(buf, sizeof buf, "%.2f", value);
    out.assign(prefix);
    out += buf;
    out.append(suffix);
    return 0;
}

int calc_formula_value(INPUT* pinput, const SummarySet& set, int level, std::span<const std::string> prefixes,
                       std::span<const std::string> suffixes, std::FILE* stream) {
    const auto known = std::span<const BreakSummary>(set.breaks.data(), static_cast<std::size_t>(set.break_filled));
    for (int i = 0; i < set.formula_count; ++i) {
        const FormulaColumn& f = set.formulas[static_cast<std::size_t>(i)];
        if (f.level != level) continue;
        std::string text;
        // Cells of earlier formulas are already in the stream when a later one fails, so -1 does
        // not mean that nothing was written.
        if (calc_formula_out_str(pinput, f, level, known, at(prefixes, f.column - 1), at(suffixes, f.column - 1),
                                 text) != 0)
            return -1;
        std::string cell;
        // The prefix and suffix are already part of text, so empty ones are passed to keep them
        // from appearing twice.
        get_html_bold_col(text, cell, "", "", ALIGN_RIGHT, pinput, f.column - 1);
        std::fwrite(cell.data(), 1, cell.size(), stream);
    }
    return 0;
}
