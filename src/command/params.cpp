/*
 * Fills run parameters such as "&DEPTNO=20" into a report's SQL and the texts shown with it. A
 * list is cut into name=value items, reduced to the items whose names the SQL uses, and kept in
 * the INPUT as params; a later step replaces the names with values. That step does nothing while
 * params is empty, so separateParameters or save_parameter has to run before process_substitution.
 * The replacements all go through substitute, and a ValueForm decides whether a value arrives as
 * an SQL literal, plain display text, escaped page text or unchanged. The remaining functions read
 * parameter names or layout entries from definition files.
 */
#include "command/params.h"

#include "command/parse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "command/command.h"
#include "core/doctree.h"
#include "core/validators.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/htmlfun.h"

namespace {

// The spellings are matched exactly, so a mixed form such as "$Curr_User$" stays in the text.
constexpr std::string_view MACRO_WORDS[] = {"%CURR_USER%", "$CURR_USER$", "$curr_user$"};

// Removes one semicolon at most: "a=1;;" becomes "a=1;".
void drop_trailing_semicolon(std::string& text) {
    if (!text.empty() && text.back() == ';') text.pop_back();
}

// The first occurrence of name in text qualifies when neither a word character nor "$"
// follows it. Later occurrences are not looked at.
bool first_occurrence_qualifies(std::string_view text, std::string_view name) {
    // find would report an empty name at offset 0, so it is ruled out first.
    if (name.empty()) return false;
    auto at = text.find(name);
    if (at == std::string_view::npos) return false;
    auto after = at + name.size();
    if (after >= text.size()) return true;
    unsigned char next = static_cast<unsigned char>(text[after]);
    return !alpha_num_character(next) && next != '$';
}

// Rebuilds a list from the items whose names text uses, each closed by ";". With "where
// d=&DEPTNO", the item "&DEPTNO=20" is kept as "&DEPTNO=20;", while "&DEPT=10" is dropped because
// "N" follows its match. Items without "=" are dropped too.
std::string select_items(const std::vector<std::string>& items, std::string_view text) {
    std::string out;
    for (const std::string& item : items) {
        std::string name, value;
        if (get_param_val(item, name, value) < 0) continue;
        if (first_occurrence_qualifies(text, name)) out += item + ";";
    }
    return out;
}

// Turns a stored list into the pairs substitute expects, in list order. Items without "=" or with
// nothing before it are skipped.
std::vector<std::pair<std::string, std::string>> named_items(std::string_view list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& item : split_parameters(list)) {
        std::string name, value;
        if (get_param_val(item, name, value) < 0 || name.empty()) continue;
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// Accepts an optional sign, digits and at most one point, with at least one digit: "-.5" and "5."
// pass, while ".", "1.2.3" and "1e5" do not. What passes goes into the SQL without quotes.
bool is_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') digit = true;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    return digit;
}

// True when the outer quotes belong to one literal, meaning that each quote inside is doubled.
// 'a''b' passes; 'a'b' fails, since its middle quote would end the literal early. The empty
// literal '' passes.
bool is_complete_literal(std::string_view s) {
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') return false;
    std::string_view inner = s.substr(1, s.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\'') continue;
        if (i + 1 >= inner.size() || inner[i + 1] != '\'') return false;
        ++i;
    }
    return true;
}

std::string quoted(std::string_view s) {
    std::string body(s);
    return "'" + escape_char(body, '\'', '\'') + "'";
}

// Strips the outer quotes and turns the inner ones into blanks, so 'NY','LA' reads as NY , LA. The
// size test keeps a lone quote from counting as both ends.
std::string display_value(std::string_view value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        std::string out(value.substr(1, value.size() - 2));
        std::replace(out.begin(), out.end(), '\'', ' ');
        return out;
    }
    return std::string(value);
}

std::string form_value(std::string_view value, ValueForm form) {
    switch (form) {
    case ValueForm::sql_literal: return sql_literal_value(value);
    case ValueForm::display: return display_value(value);
    // The quotes come off before escaping, because display_value looks for raw quote characters.
    case ValueForm::page_text: return html_escape(display_value(value));
    case ValueForm::verbatim: break;
    }
    return std::string(value);
}

// Applies the items to the SQL, the title, startcol and, when set, the callback. An SQL result
// over SQL_CAP - 1 characters is discarded: p->sql keeps its old text, an error is set and -1 is
// returned, but the other fields are still filled.
int substitute_all(INPUT* p, const std::vector<std::pair<std::string, std::string>>& items) {
    if (items.empty()) return 0;
    std::string sql = substitute(p->sql, items, ValueForm::sql_literal);
    int rc = 0;
    if (sql.size() > SQL_CAP - 1) {
        set_errmsg(p, "Error: the SQL statement with its run parameters is longer than " +
                          std::to_string(SQL_CAP - 1) + " characters\n");
        rc = -1;
    } else {
        p->sql = std::move(sql);
    }
    p->reptitle = substitute(p->reptitle, items, ValueForm::page_text);
    p->startcol = substitute(p->startcol, items, ValueForm::page_text);
    if (!p->cgicallback.empty()) p->cgicallback = substitute(p->cgicallback, items, ValueForm::display);
    return rc;
}

}  // namespace

// Covers ASCII only, whatever the locale. Callers cast through unsigned char so that bytes above
// 127 do not arrive as negative numbers.
int alpha_num_character(int ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ? 1 : 0;
}

std::vector<std::string> split_parameters(std::string_view list) {
    std::string text(list);
    drop_trailing_semicolon(text);
    return getargs3(text, MAX_RUN_PARAMETERS, '\'');
}

// Splits at the first "=", so "&X=a=b" gives the name "&X" and the value "a=b". Without "=" the
// whole item becomes the name, the value is emptied and -1 is returned.
int get_param_val(std::string_view item, std::string& name, std::string& value) {
    auto eq = item.find('=');
    if (eq == std::string_view::npos) {
        name = item;
        value.clear();
        return -1;
    }
    name = item.substr(0, eq);
    value = item.substr(eq + 1);
    return 0;
}

// Text that is empty or just ";" leaves the earlier params in place; anything else replaces them.
int save_parameter(INPUT* pinput, std::string_view text) {
    std::string t(text);
    drop_trailing_semicolon(t);
    if (t.empty()) return 0;
    pinput->params = std::move(t);
    return 0;
}

// Sorts one list by where its names occur: the SQL, the pre call and the post call. An item can
// land in several of the results or in none. No list at all changes nothing, whereas an empty one
// clears params; an absent call leaves its own field alone.
int separateParameters(INPUT* p, std::optional<std::string_view> pre_call, std::optional<std::string_view> post_call,
                       std::optional<std::string_view> list) {
    if (!list) return 0;
    std::string text(*list);
    // The user name goes in before the split, so the items already carry it when they are stored.
    sub_macro(p->user, text);
    std::vector<std::string> items = split_parameters(text);
    p->params = select_items(items, p->sql);
    if (pre_call) p->pre_params = select_items(items, *pre_call);
    if (post_call) p->post_params = select_items(items, *post_call);
    return 0;
}

int process_substitution(INPUT* p) {
    if (p->params.empty()) return 0;
    drop_trailing_semicolon(p->params);
    return substitute_all(p, named_items(p->params));
}

// Replaces a single name through the same path as the full list, so the same length limit and -1
// result apply.
int sub_para_str(INPUT* p, std::string_view name, std::string_view value) {
    if (name.empty()) return 0;
    return substitute_all(p, {{std::string(name), std::string(value)}});
}

// Works on the caller's text instead of p->sql. length is set to the size of text on each path; if
// the result is too long, text stays as it was and that old size is reported.
int process_tt_substitution(INPUT* p, std::string& text, int& length) {
    if (!p->params.empty()) {
        drop_trailing_semicolon(p->params);
        std::string out = substitute(text, named_items(p->params), ValueForm::sql_literal);
        if (out.size() > SQL_CAP - 1) {
            length = static_cast<int>(text.size());
            return set_errmsg(p, "Error: the temporary table statement with its run parameters is longer than " +
                                     std::to_string(SQL_CAP - 1) + " characters\n");
        }
        text = std::move(out);
    }
    length = static_cast<int>(text.size());
    return 0;
}

// Changes only text, and leaves it alone when the name is empty.
int sub_para_str2(INPUT*, std::string& text, std::string_view name, std::string_view value) {
    if (!name.empty()) text = substitute(text, {{std::string(name), std::string(value)}}, ValueForm::sql_literal);
    return 0;
}

// Makes a single pass from left to right. Inserted values are not scanned again, so a value that
// itself contains "&B" is not expanded.
std::string substitute(std::string_view text, const std::vector<std::pair<std::string, std::string>>& items,
                       ValueForm form) {
    // Longest name first, so that &DEPTNO is not taken for &DEPT; equal names keep list order.
    std::vector<const std::pair<std::string, std::string>*> order;
    for (const auto& item : items) {
        if (!item.first.empty()) order.push_back(&item);
    }
    // The sort has to be stable: for a name listed twice, the first value wins.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::pair<std::string, std::string>* hit = nullptr;
        for (const auto* item : order) {
            const std::string& name = item->first;
            if (text.compare(i, name.size(), name) != 0) continue;
            std::size_t after = i + name.size();
            // A word character after the match means a longer name: with only "&DEPT" listed,
            // "&DEPTNO" is copied unchanged.
            if (after < text.size() && alpha_num_character(static_cast<unsigned char>(text[after]))) continue;
            hit = item;
            break;
        }
        if (hit) {
            out += form_value(hit->second, form);
            i += hit->first.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Treats the value as a comma-separated list and quotes the parts that are neither numbers nor
// complete literals: 10, 'x,y',abc becomes 10, 'x,y','abc'. Blanks around a part stay outside the
// quotes. An empty value gives ''.
std::string sql_literal_value(std::string_view value) {
    std::string out;
    std::size_t start = 0;
    bool in_quote = false;
    // The loop runs one step past the end so that the last part, which no comma closes, is also
    // written.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        // A doubled quote flips the flag twice, so commas after it still count as inside the
        // literal.
        if (i < value.size() && value[i] == '\'') in_quote = !in_quote;
        if (i < value.size() && (value[i] != ',' || in_quote)) continue;
        std::string_view part = value.substr(start, i - start);
        auto first = part.find_first_not_of(' ');
        auto last = part.find_last_not_of(' ');
        std::string_view lead = first == std::string_view::npos ? part : part.substr(0, first);
        std::string_view core = first == std::string_view::npos ? std::string_view() : part.substr(first, last - first + 1);
        std::string_view tail = first == std::string_view::npos ? std::string_view() : part.substr(last + 1);
        out += lead;
        if (is_number(core) || is_complete_literal(core)) out += core;
        else out += quoted(core);
        out += tail;
        if (i < value.size()) out += ',';
        start = i + 1;
    }
    return out;
}

// Replaces the user macros in one pass; the inserted name is not searched for further macros.
int sub_macro(std::string_view user, std::string& text) {
    std::string name(user);
    escape_char(name, '\'', '\'');
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool hit = false;
        for (std::string_view word : MACRO_WORDS) {
            if (text.compare(i, word.size(), word) == 0) {
                out += name;
                i += word.size();
                hit = true;
                break;
            }
        }
        if (!hit) out += text[i++];
    }
    text = std::move(out);
    return 0;
}

// Collects the first word of each entry on the "horizontal=" lines. "horizontal=a 1;b 2" gives
// "a;b;", and a following "horizontal=c 3" makes it "a;b;;c;", so an empty entry separates the
// lines. On failure out is empty and -1 is returned.
int get_ParCombo_File_List(INPUT* p, std::string_view name, std::string& out) {
    out.clear();
    std::string path = user_path(p->dochome, name);
    // The name is tested before path is used to reach a file; until then path serves just for the
    // message.
    if (!safe_relative_path(name)) {
        set_error_msg(p, "SQ0210", msg_args(path));
        out_error_msg(p);
        return -1;
    }
    if (check_cmp_file(p, path) < 0) {
        out_error_msg(p);
        return -1;
    }
    File f(path, "r");
    if (!f) {
        set_error_msg(p, "SQ0210", msg_args(path));
        out_error_msg(p);
        return -1;
    }
    std::string line;
    while (read_line(f.get(), line, LINE_READ_MAX)) {
        if (line.starts_with("para-en") || line.starts_with("chart-end")) break;
        if (!line.starts_with("horizontal=")) continue;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::string_view rest = std::string_view(line).substr(std::strlen("horizontal="));
        while (!rest.empty()) {
            auto semi = rest.find(';');
            std::string_view entry = rest.substr(0, semi);
            entry = entry.substr(0, entry.find(' '));
            if (!out.empty()) out += ';';
            out += entry;
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
        out += ';';
    }
    return 0;
}

// Joins the parameter names of a report file with blanks, taking what lies between "param=" and
// the first ";". Lines without ";" are skipped.
int get_Par_From_Par_File(INPUT* p, std::string_view member, std::string& out) {
    out.clear();
    if (member.starts_with("img=")) member.remove_prefix(4);
    std::string path = user_folder(p->dochome, p->user, OutputKind::Rpt) + "/" + std::string(member);
    File f;
    // A rejected member or user name leaves f unopened, so it ends in the same SQ0209 error as a
    // file that cannot be opened.
    if (safe_relative_path(member) && safe_name(p->user)) f.open(path, "r");
    if (!f) {
        set_error_msg(p, "SQ0209", msg_args(path));
        out_error_msg(p);
        return -1;
    }
    std::string line;
    while (read_line(f.get(), line, LINE_READ_MAX)) {
        if (line.starts_with("report-end") || line.starts_with("chart-end") || line.starts_with("para-end")) break;
        if (!line.starts_with("param=")) continue;
        auto semi = line.find(';');
        if (semi == std::string::npos) continue;
        if (!out.empty()) out += ' ';
        out += line.substr(6, semi - 6);
    }
    return 0;
}

namespace {

// Whether sql holds the placeholder name (with its "&") as a whole word outside '...' literals.
bool holds_placeholder(std::string_view sql, std::string_view name) {
    bool quoted = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        // Toggling at each quote skips literals: in "a='&X' and b=&X" only the second &X counts.
        if (sql[i] == '\'') quoted = !quoted;
        if (quoted || sql.compare(i, name.size(), name) != 0) continue;
        const std::size_t end = i + name.size();
        if (end == sql.size() || alpha_num_character(static_cast<unsigned char>(sql[end])) == 0) return true;
    }
    return false;
}

}  // namespace

// Lists the file's parameters that still stand in sql, each once and in file order. A file that
// cannot be opened yields an empty list, the same as when nothing is left to fill.
std::vector<std::string> unfilled_parameters(const std::string& path, std::string_view sql) {
    std::vector<std::string> names;
    File f(path, "r");
    if (!f) return names;
    std::string line;
    while (read_line(f.get(), line, LINE_READ_MAX)) {
        if (line.starts_with("para-end")) break;
        if (!line.starts_with("param=")) continue;
        // The prefix "param=" holds no ";", so subtracting 6 cannot wrap around; without a ";" the
        // rest of the line is the name.
        std::string name = line.substr(6, line.find(';') == std::string::npos ? std::string::npos : line.find(';') - 6);
        remove_white(name);
        // The size test rules out a bare "&", which names no parameter.
        if (name.size() > 1 && name[0] == '&' && holds_placeholder(sql, name) &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}
