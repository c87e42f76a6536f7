// Application-server form templates: step 1 is the form the application server shows (its
// tags name the lists to fill), step 2 names the report to run with the chosen values. The
// templates never hold a plain login: the connection is a named data source or the coded login.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/codes.h"
#include "core/cookie.h"
#include "core/creatdir.h"
#include "core/doctree.h"
#include "core/file.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/csv.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "services/form_common.h"
#include "services/forms.h"

namespace {

// Name written in a tag: without its "&".
std::string bare(std::string_view name) {
    // Removes one leading "&" only; an "&" further inside the name stays.
    if (!name.empty() && name.front() == '&') name.remove_prefix(1);
    return std::string(name);
}

// A text written into a template comment: without "<" and ">" it cannot end the comment.
std::string tag_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// A flag beyond the end of a short entry is false, so callers need no length check of their own.
bool is_true(const std::vector<std::string>& f, std::size_t i) { return i < f.size() && f[i] == "true"; }

// For these outputs the step 2 file holds the report tag alone, without the HTML lines around it.
bool spreadsheet_like(INPUT* p) { return p->repstyle == STYLE_CSV || p->out_type == OUT_PDF || xml_output(p); }

// The field's cell with its label where the descriptor puts it.
void wrap_field(std::FILE* s, int row, const HtmlUiDesc* d, std::string_view label, const std::string& tag) {
    // label_pos places the label: 0 before the field, 1 after it, 2 above, 3 below. Without a
    // descriptor pos is -1 and no label is written at all.
    const std::string th = "<TH ALIGN=LEFT>" + esc(label) + "</TH>\n";
    const int pos = d != nullptr ? d->label_pos : -1;
    std::string t = row ? "\n<TR>\n" : "";
    // Above and below need a table of their own, because label and field then take one row each;
    // before and after are simply neighbouring cells.
    if (pos == 2 || pos == 3) t += "<TABLE>\n";
    if (pos == 2) t += "<TR>\n" + th + "</TR>\n";
    if (pos == 0) t += th;
    if (pos == 2 || pos == 3) t += "<TR>\n";
    t += "<TD>\n" + tag + "</TD>\n";
    if (pos == 2 || pos == 3) t += "</TR>\n";
    if (pos == 3) t += "<TR>\n" + th + "</TR>\n";
    if (pos == 1) t += th;
    if (pos == 2 || pos == 3) t += "</TABLE>\n";
    if (row) t += "</TR>\n\n";
    put(s, t);
}

// The box uses the DNAME of the list it accompanies, so a typed value arrives under the same
// parameter. SQL is "NULL" because it has no values to offer.
std::string other_box(const as_cmd* c, std::string_view name) {
    return "\n<!-- AS_TEXT TYPE=text SQL=\"NULL\" " + c->attrs + " " + tag_text(c->conn) + " DNAME=" + tag_text(bare(name)) + " -->\n";
}

// The list tags of both value sources; sql is the "SQL=" attribute text.
std::string list_tag(as_cmd* c, const HtmlUiDesc* d, std::string_view name, const std::string& sql, int multiple,
                     int other, bool from_select) {
    // Without a descriptor the kind is 0, which ends in the drop-down branch.
    const int kind = d != nullptr ? d->kind : 0;
    const std::string tail = " " + c->attrs + " " + tag_text(c->conn) + " DNAME=" + tag_text(bare(name));
    std::string t;
    // Checkboxes allow several choices, so kind 2 without multiple is written as radio buttons
    // instead.
    if (kind == 1 || (kind == 2 && !multiple)) {
        // Must run before the tag is put together: c->er is read in the next statement and would
        // otherwise still hold an earlier field's setting.
        get_AS_ER_string(c, d);
        t = "<!-- AS_RADIO " + sql + tail + " ER=" + tag_text(c->er) + " -->\n";
    } else if (kind == 2) {
        get_AS_ER_string(c, d);
        t = "<!-- AS_CHECKBOX " + sql + tail + " ER=" + tag_text(c->er) + " -->\n";
    } else if (kind == 3) {
        // A text box has no list, so the sql argument is dropped for this kind.
        t = "<!-- AS_TEXT TYPE=text SQL=\"NULL\"" + tail;
        // The pt left by the last drop-down of the form rides along on a list from a SELECT.
        if (from_select) t += " PT=\"" + tag_text(c->pt) + "\"";
        t += " -->\n";
    } else {
        // Refreshes c->pt for this field before the tag reads it. The hidden MULTI_ field written
        // with it tells whether several values may be chosen.
        get_AS_PT_string(c, d, multiple);
        t = "<INPUT TYPE=hidden NAME=MULTI_" + tag_text(bare(name)) + " VALUE=\"" + (multiple ? "true" : "false") + "\">\n";
        t += "<!-- AS_DROPDOWN " + sql + tail + " PT=\"" + tag_text(c->pt) + "\" -->\n";
    }
    // Kind 3 is left out because it already is a text box; other unlisted kinds get a drop-down
    // without the extra box.
    if (other && (kind == 0 || kind == 1 || kind == 2 || kind == -1)) t += other_box(c, name);
    return t;
}

}  // namespace

// Resets the whole command, so it belongs before any tag, conn or attrs is set; a later call would
// wipe them.
int init_as_cmd(as_cmd* c) {
    *c = as_cmd{};
    c->sqlstr.reserve(2048);
    return 0;
}

int free_as_cmd(as_cmd* c) {
    // Only sqlstr is emptied, as the other strings go with the object; calling it twice does no
    // harm.
    if (c == nullptr) return -1;
    c->sqlstr.clear();
    c->sqlstr.shrink_to_fit();
    return 0;
}

// Replaces the source text of the previous field. One command serves the whole form, so each field
// must set its own before its tag is written.
int set_AS_SQL(as_cmd* c, std::string_view text) {
    if (c == nullptr) return -1;
    c->sqlstr.assign(text);
    return 0;
}

// Turns a comma list into the pairs a list tag expects and leaves them in c->sqlstr. The returned
// pointer points into that string and is good only until sqlstr changes; null comes back only for
// a null command.
const char* set_AS_SQL_comma_list(as_cmd* c, std::string_view list) {
    if (c == nullptr) return nullptr;
    std::string text(list);
    // One trailing comma is dropped so that it does not stand for an empty last item: A,B, is read
    // like A,B.
    if (!text.empty() && text.back() == ',') text.pop_back();
    const std::size_t commas = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    // A text with n commas holds at most n + 1 items, so n + 2 is always enough: 300 commas give a
    // limit of 302, while short lists use 256.
    const int max = commas >= 256 ? static_cast<int>(commas) + 2 : 256;
    const std::vector<std::string> items = get_list3(text, max, ',', '\'');
    std::string pairs;
    for (const auto& item : items) {
        std::string plain, doubled;
        undelimite(item.c_str(), plain, "'", '\'');
        // Markup characters as entities, so no item can end the template comment.
        delimitSpecialChar(esc_markup(plain), doubled, '"', "\"");
        if (!pairs.empty()) pairs += ",";
        // Each item is written twice, as the two halves of a pair: A,B becomes "A","A","B","B".
        pairs += "\"" + doubled + "\",\"" + doubled + "\"";
    }
    c->sqlstr = "SQL=" + pairs;
    return c->sqlstr.c_str();
}

// Builds the drop-down's size settings. Width 80, height 30, size 1 and multiple give WIDTH=80
// HEIGHT=30 SIZE=2 MULTIPLE; without width or height both fall back to 200 and 25.
int get_AS_PT_string(as_cmd* c, const HtmlUiDesc* d, int multiple) {
    std::string pt;
    if (d != nullptr && !d->width.empty() && !d->height.empty()) pt = "WIDTH=" + d->width + " HEIGHT=" + d->height;
    else pt = "WIDTH=200 HEIGHT=25";
    if (d != nullptr && !d->size.empty()) {
        // A multiple list is never given the size "1" from the descriptor; it is raised to 2, and
        // other sizes stay.
        const std::string size = multiple && d->size == "1" ? "2" : d->size;
        pt += " SIZE=" + size;
        if (multiple) pt += " MULTIPLE";
    } else if (multiple) {
        pt += " MULTIPLE";
    }
    c->pt = trimmed(pt);
    return 0;
}

int get_AS_ER_string(as_cmd* c, const HtmlUiDesc* d) {
    // ER is taken from the descriptor's width, with "1" when there is none.
    c->er = d != nullptr && !d->width.empty() ? d->width : "1";
    return 0;
}

// Writes whatever c->sqlstr holds into the tag, so the caller sets it first; build_appsrv_html_ui
// does so with SQL="NULL".
int appsrv_text_field(INPUT*, std::FILE* s, std::string_view label, std::string_view name, int row,
                      const HtmlUiDesc* d, as_cmd* c) {
    const std::string tag = "<!-- AS_TEXT TYPE=text " + c->sqlstr + " " + c->attrs + " " + tag_text(c->conn) +
                            " DNAME=" + tag_text(bare(name)) + " -->\n";
    wrap_field(s, row, d, label, tag);
    return 0;
}

int appsrv_datalist_field(INPUT*, std::FILE* s, std::string_view label, std::string_view name, std::string_view list,
                          int multiple, int other, int row, const HtmlUiDesc* d, as_cmd* c) {
    // Null comes back only when c is null, so this return also protects the reads of c below.
    if (set_AS_SQL_comma_list(c, list) == nullptr) {
        reply("Error: QUOR-0084: invalid sql comma list(build_form_datalist)\n");
        return -1;
    }
    const int kind = d != nullptr ? d->kind : 0;
    std::string tag;
    if (kind == 3) tag = "<!-- AS_TEXT TYPE=text SQL=\"NULL\" " + c->attrs + " " + tag_text(c->conn) + " DNAME=" + tag_text(bare(name)) + " -->\n";
    else tag = list_tag(c, d, name, c->sqlstr, multiple, other, false);
    wrap_field(s, row, d, label, tag);
    return 0;
}

// Does not run the statement, unlike build_select_list: it is written into the tag as an
// attribute. The quoted argument is unnamed because build_appsrv_html_ui puts the quotes into the
// report tag instead.
int build_appsrv_select_list(INPUT* p, std::FILE* s, std::string_view sql, std::string_view label,
                             std::string_view name, int, int multiple, int other, int cell, int,
                             const HtmlUiDesc* d, as_cmd* c) {
    if (c == nullptr) {
        reply(sqgetmsg(p, "SQ1408", 1));
        return -1;
    }
    // The statement as an attribute value: entities keep it inside its quotes and inside
    // the template comment.
    const std::string attr = "SQL=\"" + esc(sql) + "\"";
    // wrap_field wants row, the opposite of cell, hence the inversion.
    wrap_field(s, cell ? 0 : 1, d, label, list_tag(c, d, name, attr, multiple, other, true));
    return 0;
}

// Each call has two results: the field's tag in step 1 and a name=value piece added to c->tag for
// step 2. Widget precedence follows build_html_ui, except that row is respected for short entries
// too.
int build_appsrv_html_ui(int n, std::FILE* s, std::vector<std::string>* fields, INPUT* p, int row,
                         const HtmlUiDesc* d, as_cmd* c) {
    if (s == nullptr || fields == nullptr || fields->empty()) return -1;
    const std::vector<std::string>& f = *fields;
    auto at = [&](int i) { return i < static_cast<int>(f.size()) ? f[static_cast<std::size_t>(i)] : std::string(); };
    const std::string& name = f[0];
    std::string prefix;
    if (d != nullptr) {
        const auto amp = d->name.find('&');
        // A descriptor name may carry text before the "&". For X&DEPT and the parameter &DEPT the
        // prefix is X; if the rest does not equal the name exactly, there is no prefix.
        if (amp != std::string::npos && amp != 0 && d->name.substr(amp) == name) prefix = d->name.substr(0, amp);
    }
    const bool quoted = n >= 6 && is_true(f, 5);
    // Done before any branch returns, so the report tag names the parameter whichever widget is
    // chosen. &DEPT adds ;&DEPT=$DEPT, or ;&DEPT='$DEPT' when quoted; the prefix X makes it
    // ;X&DEPT=$DEPT.
    c->tag += ";" + tag_text(prefix) + tag_text(name) + "=" + (quoted ? "'$" + tag_text(bare(name)) + "'" : "$" + tag_text(bare(name)));

    const std::string label = n <= 1 ? name.substr(name.empty() ? 0 : 1) : at(1);
    const int cell = row ? 0 : 1;
    auto text = [&]() {
        // Clears the source left in the shared command by an earlier comma list, which the text
        // tag would otherwise repeat.
        set_AS_SQL(c, "SQL=\"NULL\"");
        return appsrv_text_field(p, s, label, name, row, d, c);
    };
    // The template form has no date widget of its own: a date field is written just like a text
    // field.
    auto date = [&]() {
        set_AS_SQL(c, "SQL=\"NULL\"");
        return appsrv_text_field(p, s, label, name, row, d, c);
    };
    std::string sql;
    // sql is read when the lambda runs, so a branch has to fill it first.
    auto column_list = [&](int multiple, int other) {
        return build_appsrv_select_list(p, s, sql, label, name, quoted, multiple, other, cell, 1, d, c);
    };
    if (n <= 3) return text();
    if (n == 4 || n == 5) {
        if (n == 5 && at(4) == "true") return text();
        if (build_sql(at(3), sql) == 0) return column_list(0, 0);
        return text();
    }
    if (n == 6) {
        if (at(4) == "true") return text();
        if (build_sql(at(3), sql) == 0) return column_list(0, 0);
        return text();
    }
    const bool is_date = trimmed(at(2)) == "DATE";
    const int multiple = n >= 8 && is_true(f, 7) ? 1 : 0;
    const int other = n >= 9 && is_true(f, 8) ? 1 : 0;
    const std::string comma = trimmed(at(6));
    // As in the plain form, a comma list takes precedence over the text flag, the column source
    // and the SELECT.
    if (!comma.empty()) return appsrv_datalist_field(p, s, label, name, comma, multiple, other, row, d, c);
    if (n <= 9) {
        if (at(4) == "true") return is_date ? date() : text();
        if (build_sql(at(3), sql) == 0) return column_list(multiple, other);
        return is_date ? date() : text();
    }
    std::string list_sql = trimmed(at(9));
    // A refused SELECT is dropped rather than ending the form, and the field goes on to the text
    // flag, the column source or a text box.
    if (!list_sql.empty() && validate_select(p, list_sql) != 0) list_sql.clear();
    if (!list_sql.empty()) {
        sql = list_sql;
        return column_list(multiple, other);
    }
    if (at(4) == "true") return text();
    if (build_sql(at(3), sql) == 0) return column_list(multiple, other);
    return text();
}

// Replies the link that opens a template. With direct 1 name is a path in the user's tree;
// otherwise the link leads to the step 1 page saved under the report name.
int send_AS_file(INPUT* p, int direct, std::string_view name, std::string_view session) {
    // Decides how SM_SID is joined after the coded path; it matters only when a session is given,
    // as the shorter link has no second parameter.
    const std::string separator = p->asurl.find("ascgi") != std::string::npos ? "?" : "&";
    const std::string path = direct == 1
                                 ? web_user_path(p->vembsql_home, name)
                                 : web_user_folder(p->vembsql_home, p->user, OutputKind::Form) + "/" + p->repname + ".html";
    std::string coded;
    cookie_create(p->cookie_key, path, coded);
    if (!session.empty())
        reply("\nhtmlfile=" + p->asurl + "?AS_TEMPLATE_EC=" + coded + separator + "SM_SID=" + std::string(session) + "\n");
    else
        reply("\nhtmlfile=" + p->asurl + "?AS_TEMPLATE_EC=" + coded + "\n");
    return 0;
}

// Either links an existing template or writes two files in one pass: the page with one tag per
// parameter, and step 2 with the report tag that collects their names. command is shared by all
// fields and carries the growing tag from one to the next.
int build_appsrv_parm_form(INPUT* p, const std::vector<std::string>& spec, std::string_view login, int sequence,
                           int load) {
    auto field = [&](std::size_t i) { return i < spec.size() ? spec[i] : std::string(); };
    const std::string name = field(0);
    if (name.empty()) {
        reply(sqgetmsg(p, "SQ1401", 1));
        return -1;
    }
    const auto dot = name.find('.');
    if (dot != std::string::npos) {
        // Four characters from the first dot, dot included, so .html is recognised through .htm as
        // well.
        std::string ext = name.substr(dot, 4);
        // The cast matters for bytes above 127: tolower is undefined for a negative char.
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext == ".htm" || ext == ".frm") {
            // An existing template of the user's tree: the link names it directly.
            if (!safe_relative_path(name)) {
                reply(INVALID_DOCUMENT_PATH);
                return -1;
            }
            // Nothing is parsed or generated on this path; it returns before the definition is
            // loaded.
            return send_AS_file(p, 1, name, field(2));
        }
    }
    if (p->compound != 1 && p->repname.empty()) {
        reply(sqgetmsg(p, "SQ0291", 1));
        return -1;
    }
    p->form_output = 1;
    HtmlRuntime own;
    // The record of this call ends with it: the context must not keep pointing at it.
    struct Forget {
        INPUT* p;
        HtmlRuntime* own;
        ~Forget() {
            if (p->hrunp == own) p->hrunp = nullptr;
        }
    } forget{p, &own};
    if (load == 1 && parse_def_for_html_runtime(p, &own, name, sequence, 1) != 0) return -1;
    p->errmsg.clear();
    p->error = 0;
    p->state = FORM_STATE_PARAMETER;
    HtmlRuntime* r = p->hrunp;
    if (r == nullptr) {
        reply(sqgetmsg(p, "SQ1414", 1));
        return -1;
    }
    struct Release {
        HtmlRuntime* r;
        as_cmd* c;
        ~Release() {
            free_html_runtime(r);
            free_as_cmd(c);
        }
    };
    as_cmd command;
    init_as_cmd(&command);
    // Declared after command and therefore destroyed first, so the command still exists when
    // free_as_cmd gets its address.
    Release release{r, &command};
    r->base_name = name;
    get_base_name(r->base_name);
    // A reference into the record, valid until Release frees it at the end of the call.
    const std::string& base = r->base_name;
    // The base name decides the kind of tag: .cht or .car anywhere in it makes a chart, everything
    // else a report.
    const bool chart = base.find(".cht") != std::string::npos || base.find(".car") != std::string::npos;
    std::string tag = chart ? "<!-- AS_CHART NAME=" : std::string("<!-- AS_REPORT") + (p->repstyle == STYLE_CSV ? " RT=CSV" : "") + " NAME=";
    // With a data source in field 3, field 2 is written as the leading part of the report path;
    // elsewhere field 2 is passed on as the session.
    if (!field(3).empty()) tag += tag_text(field(2)) + (chart ? "/Chart/Dynamic/" : "/Report/Dynamic/");
    tag += tag_text(base);
    // The tag stays open here. Each field appends its piece through build_appsrv_html_ui, and the
    // end is added after the last one.
    command.tag = tag;

    get_html_runtime_args(r, p);
    reset_pinput_with_html_runtime(p, r);
    // Position layout without any group would leave the form empty, so it falls back to layout 0.
    if (r->layout == 2 && r->parpos_count == 0) r->layout = 0;
    FrameName frame_name(p, sequence);
    FormPage page;
    if (page.open(p) != 0) {
        out_error_msg(p);
        return -1;
    }
    // Both names become parts of the step 2 path, so they are checked before that path is built
    // and the file opened for writing.
    if (!safe_name(p->user) || !safe_name(p->repname)) {
        reply(INVALID_DOCUMENT_PATH);
        return -1;
    }
    // Step 2 ends in .htm and the step 1 page in .html; that one letter keeps the two files of a
    // report apart.
    const std::string step2_path = user_folder(p->dochome, p->user, OutputKind::Form) + "/" + p->repname + ".htm";
    File step2(step2_path, "w");
    if (!step2) {
        reply(sqgetmsg(p, "SQ1415", 1));
        return -1;
    }
    std::FILE* s = page.get();
    std::FILE* s2 = step2.get();
    const std::string file_comment = "<!-- Report File Name: " + tag_text(base) + " -->\n";
    put(s, "<HTML>\n<!-- QuorVemb Application Server EIS Template Step 1 -->\n" + file_comment);
    if (!spreadsheet_like(p)) put(s2, "<HTML>\n<!-- QuorVemb Application Server EIS Template Step 2 -->\n" + file_comment);

    std::vector<HtmlUiDesc> buttons;
    int count = 0;
    if (!p->submit.empty()) get_html_ui_args(3, p->submit, buttons, &count);
    // The function is written only when the second button is an image of kind 4.
    if (buttons.size() > 1 && buttons[1].kind == 4 && buttons[1].image == 1)
        set_javascript_reset_function(p, s, "myform", "reset_form");
    html_page_header(p, s);
    if (!page.compound() && p->repdate) get_time(p, s);
    if (!p->reptitle.empty()) html_report_title(p, s, 0, p->tcolor, p->reptitle);

    // A named data source, else the coded login (with or without enpwd): never the plain one.
    if (!field(3).empty()) {
        command.conn = "DS=" + field(3);
    } else {
        std::string coded;
        cookie_create(p->cookie_key, login, coded);
        command.conn = "CS_EN=" + coded;
    }
    // conn and attrs are copied into every field tag, so both must be complete before the first
    // parameter is written.
    command.attrs = " RAW DB=Oracle";

    std::string template_coded;
    // The path under vembsql_home goes into the form, coded, while the file itself was opened
    // under dochome; folder kind and file name have to agree in both places.
    cookie_create(p->cookie_key, web_user_folder(p->vembsql_home, p->user, OutputKind::Form) + "/" + p->repname + ".htm",
                  template_coded);
    const auto gas = p->asurl.find("GASPATH");
    std::string head = "\n<FORM NAME=\"myform\" METHOD=\"get\" ACTION=\"" + esc(removeHttpath(p->asurl)) +
                       "\" TARGET=\"_blank\">\n";
    head += "<INPUT TYPE=hidden NAME=AS_TEMPLATE_EC VALUE=" + template_coded + ">\n";
    // GACTION receives the address from GASPATH onward, or the whole address when that word does
    // not occur.
    head += "<INPUT TYPE=hidden NAME=GACTION VALUE=\"" + esc(gas == std::string::npos ? p->asurl : p->asurl.substr(gas)) +
            "\">\n";
    put(s, head);

    const int params = std::min(r->param_count, FORM_PARAM_ENTRIES);
    if (r->layout != 2) {
        std::vector<HtmlUiDesc> fields;
        if (r->parpos_count > 0) {
            std::string joined;
            for (const auto& g : r->parpos) joined += (joined.empty() ? "" : ";") + g;
            int n = 0;
            get_html_ui_args(4, joined, fields, &n);
        }
        put(s, "<CENTER>\n");
        // Layout 0 puts all parameters into one table; layout 1 opens and closes one around each
        // parameter inside the loop.
        if (r->layout == 0) html_table(s, p->taborder);
        for (int i = 0; i < params; ++i) {
            if (r->layout == 1) html_table(s, p->taborder);
            std::vector<std::string> f = param_fields(r->params[static_cast<std::size_t>(i)]);
            const int at = fields.empty() ? -1 : get_param_ui(fields, f[0], static_cast<int>(fields.size()));
            build_appsrv_html_ui(static_cast<int>(f.size()), s, &f, p, 1,
                                 at < 0 ? nullptr : &fields[static_cast<std::size_t>(at)], &command);
            if (r->layout == 1) put(s, "</TABLE>\n\n");
        }
        if (r->layout == 0) put(s, "</TABLE>\n");
    } else {
        put(s, "<CENTER>");
        for (const auto& group : r->parpos) {
            std::vector<HtmlUiDesc> fields;
            int n = 0;
            get_html_ui_args(4, group, fields, &n);
            if (static_cast<int>(fields.size()) > GROUP_FIELDS_USED) fields.resize(GROUP_FIELDS_USED);
            put(s, "\n");
            html_table(s, p->taborder);
            for (const auto& d : fields) {
                // A parameter whose value cannot be filled is passed over without a message, and
                // adds nothing to the report tag either.
                if (fill_param_val(p, d.name) != 0) continue;
                const int at = get_param_pos(r->params.data(), d.name.c_str(), FORM_PARAM_ENTRIES);
                if (at < 0) {
                    reply("Error: get_param_pos failed\n");
                    continue;
                }
                std::string entry = r->params[static_cast<std::size_t>(at)];
                // The stored entry may end in a semicolon; it is removed so that it does not
                // become part of the last field.
                if (!entry.empty() && entry.back() == ';') entry.pop_back();
                std::vector<std::string> f = getargs3(entry, PARAM_FIELDS, '"');
                // Fields 1 and 6 are the label and the comma list, the two that lose their double
                // quotes here; entries too short to have them are left alone.
                for (std::size_t i : {std::size_t{1}, std::size_t{6}}) {
                    if (i >= f.size()) continue;
                    std::string plain;
                    if (undelimite(f[i].c_str(), plain, "\"", '"') != 0) {
                        reply("Error when undelimiting.\n");
                        return -1;
                    }
                    f[i] = plain;
                }
                put(s, "\n<TD valign=TOP><TABLE>\n");
                // Row 0 because the cell and its nested table are written here; the descriptor
                // places the label and may add the name prefix.
                build_appsrv_html_ui(static_cast<int>(f.size()), s, &f, p, 0, &d, &command);
                put(s, "</TABLE></TD>\n");
            }
            put(s, "</TABLE>\n\n");
        }
    }
    write_form_tail(p, s, buttons);
    put(s, "\n</HTML>\n");

    // Completes the report tag. This has to follow the loops, as the parameter pieces must stand
    // before the attributes and the connection.
    command.tag += " " + command.attrs + " " + tag_text(command.conn) + " -->";
    put(s2, "\n" + command.tag + "\n");
    if (!spreadsheet_like(p)) put(s2, "\n</HTML>\n");
    // Step 2 is closed before the link is sent, so its text is no longer sitting in a buffer when
    // the form is used.
    if (step2.close() != 0 && check_error(p) != 0) {
        out_error_msg(p);
        return -1;
    }
    // Inside a compound document the page stays open for the caller, and no link is sent for this
    // part alone.
    if (page.compound()) return 0;
    if (page.close(p) != 0) {
        out_error_msg(p);
        return -1;
    }
    if (p->frame != 1) send_AS_file(p, 0, name, field(2));
    return 0;
}
