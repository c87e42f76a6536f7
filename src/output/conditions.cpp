/*
 * Turns each column's condition text into a record, then tests fetched values against that record
 * to pick a cell's colours and raise alerts. get_conditional_format_info empties the records and
 * has get_condition fill them from the fields of bgcond, so it must run before get_bg_font is
 * called for the cells. An operator code of 0 ties the two steps together: parsing leaves it on a
 * condition with too few items, and testing passes over it. The record also gathers the ids of the
 * alerts raised while cells are tested. extract_bg_font stands apart: it builds similar markup
 * from an attribute list, with no test.
 */
#include "output/conditions.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/input.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/alert.h"

namespace {

constexpr std::string_view EXPRESSION_CHARS = "%()*+-/";
constexpr std::string_view BLANKS = " \t\r\n";

std::string_view trimmed(std::string_view text) {
    const std::size_t b = text.find_first_not_of(BLANKS);
    if (b == std::string_view::npos) return {};
    const std::size_t e = text.find_last_not_of(BLANKS);
    return text.substr(b, e - b + 1);
}

// Items of one condition: at "!^" when it holds one (so values may contain blanks), else at
// runs of blanks.
std::vector<std::string_view> condition_items(std::string_view text) {
    // The items are views into text, so the caller's string must outlive them.
    std::vector<std::string_view> items;
    if (text.find("!^") != std::string_view::npos) {
        // Two separators in a row give an empty item, unlike runs of blanks. "=!^New York!^bg=red"
        // gives "=", "New York" and "bg=red". Whatever follows the last permitted item is dropped.
        while (static_cast<int>(items.size()) < MAX_CONDITION_ITEMS) {
            const std::size_t at = text.find("!^");
            items.push_back(text.substr(0, at));
            if (at == std::string_view::npos) break;
            text.remove_prefix(at + 2);
        }
        return items;
    }
    std::size_t i = 0;
    while (static_cast<int>(items.size()) < MAX_CONDITION_ITEMS) {
        i = text.find_first_not_of(BLANKS, i);
        if (i == std::string_view::npos) break;
        const std::size_t e = text.find_first_of(BLANKS, i);
        items.push_back(text.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
        if (e == std::string_view::npos) break;
        i = e;
    }
    return items;
}

// Matches the whole word, so the order of the table does not matter and "<" cannot take "<=". 0
// means no such operator.
int operator_code(std::string_view op) {
    static constexpr std::pair<std::string_view, int> ops[] = {{">=", COND_GE}, {"<=", COND_LE}, {"!=", COND_NE},
                                                                 {"<>", COND_NE}, {"<", COND_LT},  {">", COND_GT},
                                                                 {"=", COND_EQ},  {"all", COND_ALL}};
    for (const auto& [text, code] : ops)
        if (op == text) return code;
    return 0;
}

const char* operator_word(int op) {
    switch (op) {
        case COND_GE: return "ge";
        case COND_LE: return "le";
        case COND_EQ: return "eq";
        case COND_NE: return "ne";
        case COND_GT: return "gt";
        case COND_LT: return "lt";
        default: return "";
    }
}

// A value of a number column: one leading sign, then no expression character.
bool expression_free(std::string_view value) {
    // Just one sign is taken off: "-5" passes, while "--5", "3-1" and "1e-5" fail on the minus
    // that remains.
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) value.remove_prefix(1);
    return value.find_first_of(EXPRESSION_CHARS) == std::string_view::npos;
}

int expression_error(INPUT* pinput) { return set_errmsg(pinput, sqformat(pinput, "SQ1730", {}) + "\n"); }

void keep(std::string& field, std::string_view text, std::size_t max) { field.assign(text.substr(0, max)); }

// Looks at the sign of compared and not its size, so a strcmp result serves as well as -1, 0 or 1.
bool holds(int op, int compared) {
    switch (op) {
        case COND_GE: return compared >= 0;
        case COND_LE: return compared <= 0;
        case COND_EQ: return compared == 0;
        case COND_NE: return compared != 0;
        case COND_GT: return compared > 0;
        case COND_LT: return compared < 0;
        case COND_ALL: return true;
        default: return false;
    }
}

// Trims text in place without giving up its room.
void trim_in_place(std::string& text) {
    const std::size_t e = text.find_last_not_of(BLANKS);
    if (e == std::string::npos) {
        text.clear();
        return;
    }
    // The tail goes first, so the erase at the front has fewer bytes to move. A byte that is not
    // blank is known to exist here, so the search below finds one.
    text.resize(e + 1);
    const std::size_t b = text.find_first_not_of(BLANKS);
    if (b > 0) text.erase(0, b);
}

// The alert id of condition i of a column into out.
void alert_id(INPUT* pinput, const ColumnConditions& record, int i, int column, std::string& out) {
    out.clear();
    // Without a usable label the id starts at the underscore, as in "_ge_100".
    if (column >= 0 && column < CONDITION_LABEL_COLUMNS && pinput->col_labels != nullptr &&
        pinput->col_labels[column] != nullptr) {
        out.assign(pinput->col_labels[column]);
        for (char& c : out)
            if (c == '*' || c == '?') c = '_';
    }
    const auto k = static_cast<std::size_t>(i);
    if (record.op[k] == COND_ALL) {
        out += "_all";
        return;
    }
    // A column labelled "Sales" with the condition ">= 100" gives "Sales_ge_100".
    out += '_';
    out += operator_word(record.op[k]);
    out += '_';
    out += record.value[k];
}

// Whether fired already lists id as a whole entry.
bool already_fired(std::string_view fired, std::string_view id) {
    for (std::size_t at = 0; at < fired.size();) {
        const std::size_t comma = fired.find(',', at);
        // Without a further comma the length is huge and substr cuts it to the end of the list.
        // Comparing whole entries keeps "Sales_ge_1" from being found inside "Sales_ge_10".
        const std::string_view entry = fired.substr(at, comma - at);
        if (entry == id) return true;
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return false;
}

}  // namespace

int get_condition(INPUT* pinput, ColumnConditions& record, std::string_view column_text, int column_type) {
    record.count = 0;
    // Three items of one byte and the two blanks between them take five bytes, so a shorter text
    // cannot hold a condition.
    if (column_text.size() <= 4) return 0;
    const std::vector<std::string> conditions = get_list(column_text, MAX_CONDITION_FIELDS, '|');
    // A list that is too long is dropped whole, with count still 0, not cut to the first
    // conditions.
    if (static_cast<int>(conditions.size()) > MAX_COLUMN_CONDITIONS) return 0;
    record.count = static_cast<int>(conditions.size());
    const bool number = column_type == CONDITION_NUMBER_TYPE;
    for (int i = 0; i < record.count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        record.bg_set[k] = record.fg_set[k] = record.size_set[k] = 0;
        record.op[k] = 0;
        record.bg_color[k].clear();
        record.fg_color[k].clear();
        record.font_size[k].clear();
        record.value[k].clear();
        // The alert lists belong to the column and not to one condition, so they are reset once,
        // and further down only the first condition can set them.
        if (i == 0) {
            record.mail_list.clear();
            record.fired.clear();
            record.pager_list.clear();
        }
        const std::vector<std::string_view> items = condition_items(conditions[k]);
        // The condition keeps its place in count, but its operator stays 0 and it never holds.
        if (items.size() < 3) continue;
        const int op = operator_code(trimmed(items[0]));
        if (op == 0) return set_errmsg(pinput, sqformat(pinput, "SQ1329", {}) + "\n");
        const std::string_view value = trimmed(items[1]);
        // Can happen with "!^" separators, as in "=!^ !^bg=red". This return sets no message
        // itself, unlike the other errors here.
        if (value.empty()) return -1;
        if (number && !expression_free(value)) return expression_error(pinput);
        record.op[k] = op;
        // The number below is read from the kept text, so a value cut to its maximum length is
        // compared as cut.
        keep(record.value[k], value, CONDITION_VALUE_MAX);
        // A number column compares numbers; the reading stops at the first byte that is not one.
        record.number[k] = std::atof(record.value[k].c_str());
        for (std::size_t j = 2; j < items.size(); ++j) {
            const std::string_view item = items[j];
            const std::size_t eq = item.find('=');
            const std::string_view text = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
            if (item.find("bg=") != std::string_view::npos) {
                if (!text.empty()) {
                    keep(record.bg_color[k], text, CONDITION_ATTR_MAX);
                    // get_bg_font tests the three flags only against 0; their different values
                    // carry no meaning there.
                    record.bg_set[k] = 1;
                }
            } else if (item.find("fg=") != std::string_view::npos) {
                if (!text.empty()) {
                    keep(record.fg_color[k], text, CONDITION_ATTR_MAX);
                    record.fg_set[k] = 2;
                }
            } else if (item.find("fsize=") != std::string_view::npos) {
                if (!text.empty()) {
                    keep(record.font_size[k], text, CONDITION_ATTR_MAX);
                    record.size_set[k] = 3;
                }
            } else if (item.find("al=") != std::string_view::npos) {
                if (i == 0) record.mail_list.assign(text);
            } else if (item.find("pl=") != std::string_view::npos) {
                if (i == 0) record.pager_list.assign(text);
            } else {
                if (number && !expression_free(item)) return expression_error(pinput);
                // An item that is no known attribute takes back what was read before it, and later
                // items can set it again: "> 5 bg=red x fsize=2" ends with the size alone.
                record.bg_set[k] = record.fg_set[k] = record.size_set[k] = 0;
                if (i == 0) {
                    record.mail_list.clear();
                    record.pager_list.clear();
                }
            }
        }
    }
    return 0;
}

int get_conditional_format_info(INPUT* pinput, std::span<ColumnConditions> conditions, int columns,
                                std::span<const int> column_types) {
    const int n = std::min(columns, static_cast<int>(conditions.size()));
    // Clearing comes before any parsing, so columns without a field, and those after a failing
    // one, are left with no conditions.
    for (int i = 0; i < n; ++i) {
        ColumnConditions& c = conditions[static_cast<std::size_t>(i)];
        c.count = 0;
        c.mail_list.clear();
        c.pager_list.clear();
        c.fired.clear();
    }
    if (pinput->bgcond.empty()) return 0;
    const std::vector<std::string> fields = setargs(pinput->bgcond, MAX_CONDITION_COLUMNS);
    const int parsed = std::min(n, static_cast<int>(fields.size()));
    for (int i = 0; i < parsed; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A field that starts with "null" holds the place of a column without conditions, since
        // fields match columns by position.
        if (fields[k].rfind("null", 0) == 0) continue;
        const int type = k < column_types.size() ? column_types[k] : 1;
        const int rc = get_condition(pinput, conditions[k], fields[k], type);
        if (rc != 0) return rc;
    }
    return 0;
}

// The record is const, yet its fired list and scratch texts change here, so threads must not share
// one without a lock.
int get_bg_font(const ColumnConditions& record, int column_type, std::string& value, std::string& bg_out,
                std::string& font_out, INPUT* pinput, int column) {
    bg_out.clear();
    font_out.clear();
    const bool number = column_type == CONDITION_NUMBER_TYPE;
    double cell = 0;
    // A text value is trimmed for the comparison and stays trimmed for the caller, where
    // condition_colours shows it. A number column's text is left as it came.
    if (number) cell = std::atof(value.c_str());
    else trim_in_place(value);
    int winner = -1;
    // The first condition that holds wins, so their order matters: with ">= 100" before ">= 50",
    // 120 takes the first and 70 the second. In the reverse order, 120 would also take ">= 50".
    for (int i = 0; i < record.count && i < MAX_COLUMN_CONDITIONS; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int op = record.op[k];
        if (op == 0) continue;
        int compared = 0;
        if (op != COND_ALL) {
            if (number) compared = cell < record.number[k] ? -1 : (cell > record.number[k] ? 1 : 0);
            else compared = std::strcmp(value.c_str(), record.value[k].c_str());
        }
        if (holds(op, compared)) {
            winner = i;
            break;
        }
    }
    // With no winner both outputs stay empty and no alert is raised.
    if (winner < 0) return 0;
    const auto w = static_cast<std::size_t>(winner);
    if (record.bg_set[w] != 0) {
        bg_out = "BGCOLOR=";
        bg_out += record.bg_color[w];
    }
    // Colour and size together are tested first, so that they share one font tag.
    if (record.fg_set[w] != 0 && record.size_set[w] != 0) {
        font_out = "<font color=";
        font_out += record.fg_color[w];
        font_out += " size=";
        font_out += record.font_size[w];
        font_out += '>';
    } else if (record.size_set[w] != 0) {
        font_out = "<font size=";
        font_out += record.font_size[w];
        font_out += '>';
    } else if (record.fg_set[w] != 0) {
        font_out = "<font color=";
        font_out += record.fg_color[w];
        font_out += '>';
    }
    // Pager-only columns alert too: either list makes the value an alert.
    if (pinput->tmp_output == 0 && (!record.mail_list.empty() || !record.pager_list.empty())) {
        // The id must be built first, because the page path is made from it. The page is created
        // for each value that fires, even when its id is already listed.
        alert_id(pinput, record, winner, column, record.id_scratch);
        create_alert_file(alert_page_path(pinput, record.id_scratch, record.path_scratch), value, bg_out, font_out,
                          pinput, record.id_scratch);
        // Every id is kept, however many fire, so none goes unmailed.
        if (!record.id_scratch.empty() && !already_fired(record.fired, record.id_scratch)) {
            record.fired += record.id_scratch;
            // The comma ends the entry, which is how already_fired tells one id from the next.
            record.fired += ',';
        }
    }
    return 0;
}

// An output is written only when spec supplies something for it; otherwise the caller's text
// stays, where get_bg_font would clear it.
void extract_bg_font(std::string_view spec, std::string& bg_out, std::string& font_out) {
    const std::vector<std::string> items = setargs(spec, 3);
    std::string font;
    // A first item without "=" is a bare background colour: "red" and "fg=blue" give "BGCOLOR=red"
    // and "<font color=blue >". A "bg=" item found below replaces it.
    if (!items.empty() && items[0].find('=') == std::string::npos) bg_out = "BGCOLOR=" + items[0];
    for (const std::string& item : items) {
        if (std::size_t at = item.find("bg="); at != std::string::npos) bg_out = "BGCOLOR=" + item.substr(at + 3);
        else if (std::size_t at2 = item.find("fg="); at2 != std::string::npos) font += "color=" + item.substr(at2 + 3) + " ";
        else if (std::size_t at3 = item.find("fsize="); at3 != std::string::npos)
            font += "size=" + item.substr(at3 + 6) + " ";
    }
    if (!font.empty()) font_out = "<font " + font + ">";
}
