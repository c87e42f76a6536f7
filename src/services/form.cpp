// The plain HTML parameter form: one widget per "param=" entry (text box, value list from a
// column, a SELECT or a comma list, date widget), the login section and the buttons. The
// form posts to the report script, which starts a run with the chosen values. Also the
// choice between this form and the application-server templates.
#include <ctime>
#include <string>
#include <vector>

#include "core/array_fetch.h"
#include "core/audit.h"
#include "core/cookie.h"
#include "core/dbfun.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/sendfile.h"
#include "services/form_common.h"
#include "services/forms.h"

namespace {

// Statement language flag of oparse: the release-7 syntax.
constexpr unsigned ORACLE7_SYNTAX = 2;

// Only the four suffixes day_suffix can return; the index is a choice made there, not the last
// digit of the day.
const char* const DAY_SUFFIX[] = {"th", "st", "nd", "rd"};
// Submitted form of the month. MONTH_LABELS runs parallel and build_form_date walks both with one
// index up to 12, so an entry moved in one array must move in the other.
const char* const MONTH_VALUES[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* const MONTH_LABELS[] = {"Jan", "Feb", "Mar", "Apr", "May", "June", "July", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The days are tested by exact number rather than by last digit, which lets 11, 12 and 13 fall
// through to "th" while 21, 22 and 23 get "st", "nd" and "rd".
std::string day_suffix(int d) {
    if (d == 1 || d == 21 || d == 31) return DAY_SUFFIX[1];
    if (d == 2 || d == 22) return DAY_SUFFIX[2];
    if (d == 3 || d == 23) return DAY_SUFFIX[3];
    return DAY_SUFFIX[0];
}

// A value offered as a quoted literal: an apostrophe inside is doubled, so that the chosen
// value reaches the query as the same text.
std::string quoted_option(std::string_view value) {
    // Doubling works on the raw characters and so comes before esc, which may rewrite them.
    // O'Brien becomes 'O''Brien' and is escaped afterwards.
    std::string doubled;
    for (char c : value) {
        doubled += c;
        if (c == '\'') doubled += '\'';
    }
    return "'" + esc(doubled) + "'";
}

// Opening of a drop-down with its first value selected.
std::string list_head(std::string_view label, std::string_view name, std::string_view value, int quoted, int multiple,
                      int cell) {
    // A nonzero cell means the caller has taken care of the row. list_tail must get the same cell
    // value, or the row is opened without being closed.
    std::string s = cell ? "" : "<TR>";
    s += "<TH ALIGN=LEFT>" + esc(label) + "</TH><TD><SELECT " + (multiple ? "MULTIPLE " : "") + "NAME=\"" + esc(name) +
         "\"><OPTION SELECTED VALUE=\"";
    // Only the submitted value gets the quotes; the visible text below stays as the user knows it.
    s += quoted ? quoted_option(value) : esc(value);
    s += "\">" + esc(value) + "\n";
    return s;
}

std::string list_option(std::string_view value, int quoted) {
    return std::string("<OPTION VALUE=\"") + (quoted ? quoted_option(value) : esc(value)) + "\">" + esc(value) + "\n";
}

// Closing of a drop-down; comma lists word the quoted "If other" box differently.
std::string list_tail(std::string_view name, int quoted, int other, int cell, bool comma_list) {
    // Mirrors list_head: the row is closed here only when cell is 0, the case in which list_head
    // opened it.
    const std::string end = cell ? "</TD>\n" : "</TD></TR>\n";
    if (!other) return "</SELECT>" + end;
    std::string s = "</SELECT><BR>If other, please specify";
    if (quoted) s += comma_list ? ":<BR>(Single Quote Required)" : " (Single Quote Required):";
    else s += ":";
    // The box shares the NAME of the drop-down, so one submission can carry two values under the
    // same parameter name.
    return s + "<BR><INPUT TYPE=\"text\" NAME=\"" + esc(name) + "\">" + end;
}

// The bounds test comes first, so a flag missing from a short entry counts as false, as does any
// spelling other than "true".
bool is_true(const std::vector<std::string>& f, std::size_t i) { return i < f.size() && f[i] == "true"; }

}  // namespace

// Both ends are inclusive and first never exceeds the current year. In 2026, a first year of 2030
// with 2 years ahead gives 2026 to 2028; a negative number ahead counts as 0.
void form_year_range(INPUT* p, int& first, int& last) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int current = local.tm_year + 1900;
    const int ahead = p->form_years_ahead < 0 ? 0 : p->form_years_ahead;
    first = p->form_first_year > current ? current : p->form_first_year;
    last = current + ahead;
}

// Runs the statement and writes its first column as one drop-down, batch by batch. The head waits
// for the first row because that row is the selected option. Returns -1 after replying with an
// error, otherwise 0.
int build_select_list(INPUT* p, std::FILE* s, std::string_view sql, std::string_view label, std::string_view name,
                      int quoted, int multiple, int other, int cell) {
    // Checked before the connection and before p->sql is touched, so a refused statement never
    // reaches the parser.
    if (validate_select(p, sql) != 0) {
        reply(sqgetmsg(p, "SQ1272", 0));
        p->error = 1;
        return -1;
    }
    // Common exit for the cursor calls below. get_errmsg has to run first, since the reply is
    // built from p->errmsg.
    auto failed = [p]() {
        get_errmsg(p);
        reply(p->errmsg + "\n");
        return -1;
    };
    if (p->connected != 1 || p->lda == nullptr) {
        reply("Error: Not yet connected\n");
        return -1;
    }
    set_capped(p->sql, sql, SQL_CAP);
    Cda* cda = &p->lda->cda;
    if (oparse(cda, p->sql.c_str(), -1, 1, ORACLE7_SYNTAX) != 0) return failed();
    // A value list only reads: a statement that passed the guard may not write.
    if (p->only_select && oreadonly(cda) != 0) return failed();
    ArrayFetch fetch(cda, 1, VALUE_LIST_ARRAY, VALUE_LIST_WIDTH);
    // The short circuit fixes the order: the output column is defined first, and a failure there
    // keeps the statement from being executed.
    if (fetch.define() != 0 || oexec(cda) != 0) return failed();
    int shown = 0;
    bool last = false;
    // Ends at the last batch or at VALUE_LIST_MAX options; rows beyond that limit are left out of
    // the list without a message.
    while (!last && shown < VALUE_LIST_MAX) {
        const int rows = fetch.next(last);
        if (rows < 0) {
            // Earlier batches are already on the page, so the open drop-down is closed before the
            // error is reported; otherwise the rest of the form would land inside it.
            if (shown > 0) put(s, list_tail(name, quoted, other, cell, false));
            return failed();
        }
        std::string text;
        // shown counts across batches, so only the very first row produces the head, and the limit
        // can stop in the middle of a batch.
        for (int r = 0; r < rows && shown < VALUE_LIST_MAX; ++r, ++shown) {
            const std::string_view v = fetch.value(r, 0);
            text += shown == 0 ? list_head(label, name, v, quoted, multiple, cell) : list_option(v, quoted);
        }
        put(s, text);
    }
    // Without rows no head was written, so no tail may follow; the field then leaves nothing on
    // the page and the result is still 0.
    if (shown > 0) put(s, list_tail(name, quoted, other, cell, false));
    return 0;
}

// Two outputs behind one call: template_mode 1 hands the list to the application-server builder,
// which takes neither quoted nor separator, and other modes write a plain drop-down.
int build_form_datalist(INPUT* p, std::FILE* s, std::string_view label, std::string_view name, std::string_view list,
                        int quoted, int multiple, int other, char separator, int row, int template_mode,
                        const HtmlUiDesc* d, as_cmd* command) {
    if (template_mode == 1) {
        if (command == nullptr) {
            reply(sqgetmsg(p, "SQ1405", 1));
            return -1;
        }
        return appsrv_datalist_field(p, s, label, name, list, multiple, other, row, d, command);
    }
    const std::string items_text = trimmed(list);
    // A blank list ends here with nothing written, before items[0] is read for the head.
    if (items_text.empty()) return -1;
    const std::vector<std::string> items = split_fields(items_text, separator, VALUE_LIST_MAX);
    const int cell = row ? 0 : 1;
    std::string text = list_head(label, name, items[0], quoted, multiple, cell);
    // Starts at 1 because the head has already used items[0] as the selected option.
    for (std::size_t i = 1; i < items.size(); ++i) text += list_option(items[i], quoted);
    text += list_tail(name, quoted, other, cell, true);
    put(s, text);
    return 0;
}

// With quoted set, the label asks the user to type the quotes; nothing here adds them. The lists
// differ, since quoted_option puts the quotes into the value itself.
int build_form_text(INPUT* p, std::FILE* s, std::string_view label, std::string_view name, int quoted, int row,
                    int template_mode, const HtmlUiDesc* d, as_cmd* command) {
    if (template_mode == 1) {
        // appsrv_text_field reads the command without testing it, so a null one has to stop here.
        if (command == nullptr) {
            reply(sqgetmsg(p, "SQ1406", 1));
            return -1;
        }
        return appsrv_text_field(p, s, label, name, row, d, command);
    }
    std::string text = row ? "<TR>" : "";
    text += "<TH ALIGN=LEFT>" + esc(label) + (quoted ? " (Single Quote Required)" : "") +
            "</TH><TD><INPUT TYPE=\"text\" NAME=\"" + esc(name) + "\"></TD>" + (row ? "</TR>\n" : "\n");
    put(s, text);
    return 0;
}

// The date is sent as seven numbered parts that read as one quoted literal when joined in order:
// ', 5, -, MAR, -, 2026, ' give '5-MAR-2026'. The unnamed int sits where the other builders take
// quoted; it is not needed because parts 1 and 7 hold the quotes.
int build_form_date(INPUT* p, std::FILE* s, std::string_view label, std::string_view name, int, int row,
                    int template_mode, const HtmlUiDesc* d, as_cmd* command) {
    if (template_mode == 1) {
        if (command == nullptr) {
            reply(sqgetmsg(p, "SQ1407", 1));
            return -1;
        }
        return appsrv_text_field(p, s, label, name, row, d, command);
    }
    const std::string n = esc(name);
    std::string t = std::string(row ? "<TR>" : "") + "<TH ALIGN=LEFT>" + esc(label) + " </TH><TD>\n";
    // The 7 matches the number of parts written below, name1 to name7; adding or removing a part
    // means changing it and the numbering together.
    t += "<input type=hidden name=\"" + n + "\" value=\"subparam:7\">\n";
    t += "<input type=hidden name=\"" + n + "1\" value=\"'\">\n";
    t += "<select name=\"" + n + "2\">\n";
    for (int day = 1; day <= 31; ++day)
        t += "<option value=\"" + std::to_string(day) + "\"> " + std::to_string(day) + day_suffix(day) + "\n";
    t += "</select>\n";
    t += "<input type=hidden name=\"" + n + "3\" value=\"-\">\n<select name=\"" + n + "4\">\n";
    // The value is the three-letter upper-case month even where the label is longer: June is
    // submitted as JUN.
    for (int m = 0; m < 12; ++m) t += std::string("<option value=") + MONTH_VALUES[m] + "> " + MONTH_LABELS[m] + "\n";
    t += "</select>\n";
    t += "<input type=hidden name=\"" + n + "5\" value=\"-\">\n<select name=\"" + n + "6\">\n";
    int first = 0, last = 0;
    // The range always contains the current year, so the year list cannot come out empty.
    form_year_range(p, first, last);
    for (int y = first; y <= last; ++y) t += "<option value=\"" + std::to_string(y) + "\"> " + std::to_string(y) + "\n";
    t += "</select>\n";
    t += "<input type=hidden name=\"" + n + "7\" value=\"'\">\n";
    t += row ? "</TD></TR>\n" : "</TD>\n";
    put(s, t);
    return 0;
}

// Picks the widget from the number of fields n and their contents: 0 name, 1 label, 3 column
// source, 4 "true" for a plain text box, 5 quoted, 6 comma list, 7 multiple, 8 other box, 9 a
// SELECT. Later fields exist only in longer entries, hence the branches by n. build_appsrv_html_ui
// follows the same order, so a change of precedence belongs in both.
int build_html_ui(int n, std::FILE* s, std::vector<std::string>* fields, INPUT* p, int row, const HtmlUiDesc*,
                  as_cmd*) {
    if (s == nullptr || fields == nullptr || fields->empty()) return -1;
    const std::vector<std::string>& f = *fields;
    // A missing field reads as an empty string, which lets the branches ask for any index without
    // checking the length.
    auto at = [&](int i) { return i < static_cast<int>(f.size()) ? f[static_cast<std::size_t>(i)] : std::string(); };
    const std::string& name = f[0];
    const int cell = row ? 0 : 1;
    std::string sql;
    // r is separate from row because entries of up to five fields pass 1 and open their own row
    // even when the caller asked for a bare cell.
    auto text = [&](std::string_view label, int quoted, int r) { return build_form_text(p, s, label, name, quoted, r, 0, nullptr, nullptr); };
    // Reads sql by reference at the time of the call, so each branch must fill sql before using
    // it.
    auto column_list = [&](int quoted, int multiple, int other) {
        return build_select_list(p, s, sql, at(1), name, quoted, multiple, other, cell);
    };
    // Consulted only in the branch for seven to nine fields; shorter and longer entries do not
    // turn into a date widget.
    const bool is_date = trimmed(at(2)) == "DATE";
    auto date = [&]() { return build_form_date(p, s, at(1), name, 0, row, 0, nullptr, nullptr); };
    // With only a name, the label is the name without its first character: &DEPT is shown as DEPT.
    if (n <= 1) return text(name.substr(name.empty() ? 0 : 1), 0, 1);
    if (n <= 3) return text(at(1), 0, 1);
    if (n == 4 || n == 5) {
        if (n == 5 && at(4) == "true") return text(at(1), 0, 1);
        // build_sql returning 0 means sql now holds a statement; otherwise the field falls back to
        // a text box.
        if (build_sql(at(3), sql) == 0) return column_list(0, 0, 0);
        return text(at(1), 0, 1);
    }
    const int quoted = is_true(f, 5) ? 1 : 0;
    if (n == 6) {
        if (at(4) == "true") return text(at(1), quoted, row);
        if (build_sql(at(3), sql) == 0) return column_list(quoted, 0, 0);
        return text(at(1), quoted, row);
    }
    const int multiple = n >= 8 && is_true(f, 7) ? 1 : 0;
    const int other = n >= 9 && is_true(f, 8) ? 1 : 0;
    const std::string comma = trimmed(at(6));
    // A comma list wins over the text flag in field 4, the column source and the SELECT in field
    // 9.
    if (!comma.empty()) return build_form_datalist(p, s, at(1), name, comma, quoted, multiple, other, ',', row, 0, nullptr, nullptr);
    if (n <= 9) {
        if (at(4) == "true") return is_date ? date() : text(at(1), quoted, row);
        if (build_sql(at(3), sql) == 0) return column_list(quoted, multiple, other);
        return is_date ? date() : text(at(1), quoted, row);
    }
    std::string list_sql = trimmed(at(9));
    // Tested here although build_select_list tests again: there a refusal replies an error and
    // sets p->error, while clearing the text here lets the field fall back to the column or a text
    // box.
    if (!list_sql.empty() && validate_select(p, list_sql) != 0) list_sql.clear();
    if (!list_sql.empty()) {
        sql = list_sql;
        return column_list(quoted, multiple, other);
    }
    if (at(4) == "true") return text(at(1), quoted, row);
    if (build_sql(at(3), sql) == 0) return column_list(quoted, multiple, other);
    return text(at(1), quoted, row);
}

// With enpwd 1 the coded login travels in a hidden field and the user types nothing; otherwise two
// visible inputs ask for it and coded is not used.
int set_quorerep_login_section(INPUT* p, std::FILE* s, int enpwd, std::string_view coded, std::string_view name) {
    std::string t;
    if (enpwd == 1) {
        t = "<TR><TD><INPUT TYPE=\"hidden\" NAME=\"userid\" value=\"" + esc(coded) + "\"></TD>\n";
        t += "<TD><INPUT TYPE=\"hidden\" NAME=\"passwd\" value=\"1\"></TD>\n";
        t += "<TD><INPUT TYPE=\"hidden\" NAME=\"procdef\" value=\"" + esc(name) + "\"></TD>\n";
    } else {
        t = "<TR><TH ALIGN=LEFT>User Name:</TH><TD><INPUT TYPE=\"text\" NAME=\"userid\"></TD></TR>\n";
        t += "<TR><TH ALIGN=LEFT>Password: </TH><TD><INPUT TYPE=\"password\" NAME=\"passwd\"></TD></TR>\n";
        t += "<TR><TD><INPUT TYPE=\"hidden\" NAME=\"procdef\" value=\"" + esc(name) + "\"></TD>\n";
    }
    // Both branches leave a table row open after the procdef cell; these two cells complete it and
    // close it.
    t += "<TD><INPUT TYPE=\"hidden\" NAME=\"ihome\" value=\"" + esc(p->dochome) + "\"></TD>\n";
    t += "<TD><INPUT TYPE=\"hidden\" NAME=\"loc\" value=\"" + esc(p->user) + "\"></TD></TR>\n";
    put(s, t);
    return 0;
}

// Loads or takes over the run-time record, writes the whole page and sends it unless it belongs to
// a compound document or a frame. With load other than 1 the caller must already have set
// p->hrunp.
int build_parm_form(INPUT* p, std::string_view name, std::string_view login, int sequence, int load) {
    if (name.empty()) {
        reply(sqgetmsg(p, "SQ1401", 1));
        return -1;
    }
    if (p->compound != 1 && p->repname.empty()) {
        reply(sqgetmsg(p, "SQ0291", 1));
        return -1;
    }
    p->form_output = 0;
    HtmlRuntime own;
    // The record of this call ends with it: the context must not keep pointing at it.
    struct Forget {
        INPUT* p;
        HtmlRuntime* own;
        ~Forget() {
            if (p->hrunp == own) p->hrunp = nullptr;
        }
    } forget{p, &own};
    // The record is picked up from p->hrunp further down, not from own, so both ways of loading
    // share the code that follows.
    if (load == 1 && parse_def_for_html_runtime(p, &own, name, sequence, 0) != 0) {
        reply(sqgetmsg(p, "SQ1402", 1));
        return -1;
    }
    p->errmsg.clear();
    p->error = 0;
    p->state = FORM_STATE_PARAMETER;
    HtmlRuntime* r = p->hrunp;
    if (r == nullptr) {
        reply(sqgetmsg(p, "SQ1403", 1));
        return -1;
    }
    // Covers every return below, including a record the caller prepared. It is destroyed before
    // Forget and own, so the record is still alive when it is freed.
    struct Release {
        HtmlRuntime* r;
        ~Release() { free_html_runtime(r); }
    } release{r};
    get_html_runtime_args(r, p);
    reset_pinput_with_html_runtime(p, r);
    // Layout 2 shows only parameters named in position groups; without groups it would show none,
    // so the single-table layout takes over.
    if (r->layout == 2 && r->parpos_count == 0) r->layout = 0;

    FrameName frame_name(p, sequence);
    FormPage page;
    if (page.open(p) != 0) {
        out_error_msg(p);
        return -1;
    }
    std::FILE* s = page.get();
    std::vector<HtmlUiDesc> buttons;
    write_form_head(p, s, buttons, page.compound());
    std::string coded;
    if (r->enpwd == 1) cookie_create(p->cookie_key, login, coded);
    if (!p->reptitle.empty()) html_report_title(p, s, 0, p->tcolor, p->reptitle);
    put(s, std::string("\n<FORM NAME=\"myform\" METHOD=\"post\" ACTION=\"") + REPORT_FORM_ACTION +
               "\" TARGET=\"_blank\">\n");

    // Keeps the index inside the entries the form handles, whatever count the definition gave.
    const int count = std::min(r->param_count, FORM_PARAM_ENTRIES);
    if (r->layout != 2) {
        std::vector<HtmlUiDesc> fields;
        if (r->parpos_count > 0) {
            std::string joined;
            for (const auto& g : r->parpos) joined += (joined.empty() ? "" : ";") + g;
            int n = 0;
            get_html_ui_args(4, joined, fields, &n);
        }
        put(s, "<CENTER>\n");
        html_table(s, p->taborder);
        put(s, "\n");
        set_quorerep_login_section(p, s, r->enpwd, coded, r->def_name);
        // Layout 1 closes the login table and gives each parameter a table of its own; layout 0
        // keeps login and parameters in one table, closed after the loop.
        if (r->layout == 1) put(s, "</TABLE>\n\n");
        for (int i = 0; i < count; ++i) {
            if (r->layout == 1) html_table(s, p->taborder);
            std::vector<std::string> f = param_fields(r->params[static_cast<std::size_t>(i)]);
            const int at = fields.empty() ? -1 : get_param_ui(fields, f[0], static_cast<int>(fields.size()));
            build_html_ui(static_cast<int>(f.size()), s, &f, p, 1, at < 0 ? nullptr : &fields[static_cast<std::size_t>(at)], nullptr);
            if (r->layout == 1) put(s, "</TABLE>\n\n");
        }
        if (r->layout == 0) put(s, "</TABLE>\n");
    } else {
        put(s, "<CENTER>");
        html_table(s, 0);
        set_quorerep_login_section(p, s, r->enpwd, coded, r->def_name);
        put(s, "</TABLE>\n\n");
        // Each group is one table and each of its parameters a nested table in a cell, so a
        // group's fields stand side by side. Parameters in no group are not shown.
        for (const auto& group : r->parpos) {
            std::vector<HtmlUiDesc> fields;
            int n = 0;
            get_html_ui_args(4, group, fields, &n);
            if (static_cast<int>(fields.size()) > GROUP_FIELDS_USED) fields.resize(GROUP_FIELDS_USED);
            put(s, "\n");
            html_table(s, p->taborder);
            for (const auto& d : fields) {
                const int at = get_param_pos(r->params.data(), d.name.c_str(), FORM_PARAM_ENTRIES);
                if (at < 0) {
                    reply("Error: get_param_pos failed\n");
                    // An unknown name costs only its own cell; the remaining fields of the form
                    // are still written.
                    continue;
                }
                std::vector<std::string> f = param_fields(r->params[static_cast<std::size_t>(at)]);
                put(s, "\n<TD valign=TOP><TABLE>\n");
                build_html_ui(static_cast<int>(f.size()), s, &f, p, 0, &d, nullptr);
                put(s, "</TABLE></TD>\n");
            }
            put(s, "</TABLE>\n\n");
        }
    }
    write_form_tail(p, s, buttons);
    put(s, "\n</HTML>\n");
    // A compound page is still being assembled by the caller, so it is neither closed nor sent
    // here.
    if (page.compound()) return 0;
    if (page.close(p) != 0) {
        out_error_msg(p);
        return -1;
    }
    if (p->frame != 1) sendfile(p);
    return 0;
}

// Field 0 of the spec is the definition name and field 1 the choice of form: exactly "0" gives the
// plain form, anything else or a missing field the template form. p->form_output records the
// choice.
int build_html_runtime_form(INPUT* p, std::string_view spec, std::string_view login, int sequence, int load) {
    const std::vector<std::string> f = split_fields(spec, '|', 10);
    if (spec.empty() || f.empty() || f[0].empty()) {
        reply(sqgetmsg(p, "SQ1413", 1));
        return -1;
    }
    if (f.size() > 1 && f[1] == "0") {
        p->form_output = 0;
        return build_parm_form(p, f[0], login, sequence, load);
    }
    p->form_output = 1;
    return build_appsrv_parm_form(p, f, login, sequence, load);
}
