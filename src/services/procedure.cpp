// Stored-procedure forms: a page in which the user fills the input variables of a database
// procedure; it posts to the procedure script, which runs the procedure. The procedure is
// named by the definition itself: owner.[package.]procedure.sp.
#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/array_fetch.h"
#include "core/audit.h"
#include "core/cookie.h"
#include "core/file.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/sendfile.h"
#include "services/form_common.h"
#include "services/forms.h"
#include "services/presentation.h"

namespace {

// Statement language flag of oparse: the release-7 syntax.
constexpr unsigned ORACLE7_SYNTAX = 2;

// A text shorter than the word compares unequal, because substr cuts the count to what is there.
// The match is case-sensitive and looks at the start only.
bool begins(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

// Splits at the first "=", so a value may hold more of them: "startqry=a=b" gives "a=b". A line
// without "=" gives the same empty text as "key=".
std::string after_equal(std::string_view line) {
    const auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Accepts an unquoted database identifier: a letter first, then letters, digits, "_", "$" or "#".
// Empty parts, blanks, quotes and path characters fail.
bool identifier(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
    });
}

// A ";" list without one trailing ";", split into at most PROCEDURE_FIELDS entries; "null"
// entries read as empty texts.
std::vector<std::string> list_of(std::string_view text, bool nulls_empty) {
    // Must come before back(), which is undefined on an empty view.
    if (text.empty()) return {};
    // Just one ";" goes, as the end mark of the list: "A;B;" becomes "A;B", while "A;;" keeps a
    // separator and becomes "A;".
    if (text.back() == ';') text.remove_suffix(1);
    std::vector<std::string> out = split_fields(text, ';', PROCEDURE_FIELDS);
    // The entry is emptied, not removed, so that later entries keep the position that pairs them
    // with their variable.
    if (nulls_empty)
        for (auto& e : out)
            if (e == "null") e.clear();
    return out;
}

// The argument names of the procedure that take arrays, from the dictionary. Empty when the
// session is closed or the dictionary cannot tell.
std::set<std::string> array_arguments(INPUT* p, const std::vector<std::string>& parts) {
    // Every early return hands back this empty set, and the form then treats each variable as a
    // single value. A failed lookup therefore never stops the page.
    std::set<std::string> out;
    if (p->connected != 1 || p->lda == nullptr) return out;
    std::string statement =
        "SELECT ARGUMENT_NAME, DATA_TYPE FROM ALL_ARGUMENTS WHERE OWNER = :O AND OBJECT_NAME = :P";
    // Three parts mean owner.package.procedure. The same size test guards the :K bind below, since
    // binding a placeholder the statement lacks is an error.
    if (parts.size() == 3) statement += " AND PACKAGE_NAME = :K";
    statement += " AND ARGUMENT_NAME IS NOT NULL";
    set_capped(p->sql, statement, SQL_CAP);
    TextBinds binds;
    binds.add(":O", parts[0]);
    binds.add(":P", parts.back());
    if (parts.size() == 3) binds.add(":K", parts[1]);
    Cda* cda = &p->lda->cda;
    // Parse, bind and execute must run in this order, and the first failure skips the rest. The
    // argument 1 asks for a deferred parse, so a bad statement may show up only at the execute.
    if (oparse(cda, p->sql.c_str(), -1, 1, ORACLE7_SYNTAX) != 0 || binds.bind(cda) != 0 || oexec(cda) != 0) return out;
    ArrayFetch fetch(cda, 2, VALUE_LIST_ARRAY, VALUE_LIST_WIDTH);
    if (fetch.define() != 0) return out;
    // The flag is tested after the rows are read, so the final batch is still collected. A
    // negative row count ends the loop and keeps the names found so far.
    for (bool last = false; !last;) {
        const int rows = fetch.next(last);
        if (rows < 0) break;
        for (int r = 0; r < rows; ++r)
            if (fetch.value(r, 1) == "PL/SQL TABLE") out.insert(std::string(fetch.value(r, 0)));
    }
    return out;
}

// Brings a form variable to the spelling of the dictionary by dropping leading "&" and ":" marks,
// trimming and upper-casing: ":p_ids" is looked up as "P_IDS".
bool takes_array(const std::set<std::string>& arrays, std::string_view name) {
    while (!name.empty() && (name.front() == '&' || name.front() == ':')) name.remove_prefix(1);
    return arrays.count(upper(trimmed(name))) > 0;
}

}  // namespace

// Derives the procedure from the file name: the folder goes, then a ".sp" ending in either case,
// and the rest is upper-cased. "forms/hr.pay.run.sp" gives "HR.PAY.RUN". On a bad shape the result
// is cleared and the message is set.
int procedure_of_definition(INPUT* p, std::string_view name, std::string& procedure) {
    std::string_view base = name.substr(name.find_last_of("/\\") == std::string_view::npos ? 0 : name.find_last_of("/\\") + 1);
    if (base.size() > 3 && upper(base.substr(base.size() - 3)) == ".SP") base.remove_suffix(3);
    // The limit is one above the longest valid name, so that a name with a part too many shows up
    // as four parts and is refused.
    const std::vector<std::string> parts = split_fields(base, '.', 4);
    const bool shaped = (parts.size() == 2 || parts.size() == 3) &&
                        std::all_of(parts.begin(), parts.end(), [](const std::string& s) { return identifier(s); });
    if (!shaped) {
        procedure.clear();
        return set_errmsg(p, "Error: the procedure form " + std::string(base) +
                                 " must be named owner.procedure or owner.package.procedure\n");
    }
    procedure = upper(base);
    return 0;
}

// Writes one input field in one of three forms. A source that passes as a query becomes a select
// list, other non-empty text becomes a fixed list split at "|", and no source gives a plain text
// box, for which multiple has no effect. With cell set, the text box leaves out its row tags.
int write_form_list(INPUT* p, std::FILE* s, std::string_view label, std::string_view name, std::string_view size,
                    std::string_view source, int cell, int multiple) {
    const char* open_row = cell ? "" : "<TR>";
    const char* close_row = cell ? "\n" : "</TR>\n";
    if (!source.empty() && validate_select(p, source) == 0)
        return build_select_list(p, s, source, label, name, 0, multiple, 0, cell);
    if (!source.empty())
        return build_form_datalist(p, s, label, name, source, 0, multiple, 0, '|', cell ? 0 : 1, 0, nullptr, nullptr);
    std::string t = std::string(open_row) + "<TH ALIGN=LEFT>" + esc(label) + "</TH><TD><INPUT TYPE=\"text\" NAME=\"" +
                    esc(name) + "\"";
    // Going through a number keeps anything but digits and a sign out of the unquoted attribute:
    // "12abc" gives 12 and "abc" gives 0.
    if (!size.empty()) t += " SIZE=" + std::to_string(std::atoi(std::string(size).c_str()));
    t += "></TD>" + std::string(close_row);
    put(s, t);
    return 0;
}

int process_procedure(INPUT* p, std::string_view name, int enpwd, std::string_view login, int sequence) {
    // A member of a compound page writes into the shared page and needs no report name; other runs
    // do.
    if (p->compound != 1 && p->repname.empty()) return set_error_msg(p, "SQ0291");
    std::string procedure;
    if (procedure_of_definition(p, name, procedure) != 0) return -1;
    HtmlRuntime* r = p->hrunp;
    if (r == nullptr)
        return set_errmsg(p, "Error: QUOR-0291:Internal error: pinput->hrunp is NULL(process_procedure)\n");
    // Releases the runtime on every return from here on, error returns included, so the code below
    // needs no cleanup of its own. The object itself belongs to the caller.
    struct Release {
        HtmlRuntime* r;
        ~Release() { free_html_runtime(r); }
    } release{r};

    const std::vector<std::string> labels = list_of(p->startcol, false);
    const std::vector<std::string> names = list_of(p->invar, false);
    // Labels and names pair up by position, so "Id;Name;" needs exactly two variables. Unequal
    // counts are refused because field() indexes both lists with one number.
    if (labels.size() != names.size()) return set_error_msg(p, "SQ1400");
    std::vector<std::string> sources = list_of(p->poplist, true);
    std::vector<std::string> sizes = list_of(p->collen, true);
    // Sources and sizes are optional. Padding with empty texts makes every index of names valid in
    // them too, and an empty source leads to a text box.
    sources.resize(names.size());
    sizes.resize(names.size());
    const std::set<std::string> arrays = array_arguments(p, split_fields(procedure, '.', 4));

    get_html_runtime_args(r, p);
    // Layout 2 places fields only through its position groups. Without a group no field would be
    // written, so the form falls back to the single table.
    if (r->layout == 2 && r->parpos_count == 0) r->layout = 0;
    p->state = FORM_STATE_PROCEDURE;
    FrameName frame_name(p, sequence);
    FormPage page;
    if (page.open(p) != 0) return -1;
    std::FILE* s = page.get();
    std::vector<HtmlUiDesc> buttons;
    write_form_head(p, s, buttons, page.compound());
    std::string coded;
    // The login is coded only when the password section is on; otherwise the section below
    // receives an empty text.
    if (enpwd == 1) cookie_create(p->cookie_key, login, coded);
    if (!p->reptitle.empty()) html_report_title(p, s, 0, p->tcolor, p->reptitle);
    if (!p->instruc.empty()) put(s, "<CENTER><TABLE><TR><TD>\n" + esc(p->instruc) + "\n</TD></TR></TABLE></CENTER>\n");
    put(s, std::string("<FORM NAME=\"myform\" METHOD=\"post\" ACTION=\"") + PROCEDURE_FORM_ACTION + "\">\n");

    // One index picks label, name, size and source. A variable the dictionary lists as an array
    // gets a list with multiple choice.
    auto field = [&](std::size_t i, int cell) {
        write_form_list(p, s, labels[i], names[i], sizes[i], sources[i], cell, takes_array(arrays, names[i]) ? 1 : 0);
    };
    // Layout 0 keeps the login section and all fields in one table, closed after the loop. Layout
    // 1 closes the login table first and gives each field a table of its own.
    if (r->layout != 2) {
        put(s, "<CENTER>");
        html_table(s, p->taborder);
        set_quorerep_login_section(p, s, enpwd, coded, name);
        if (r->layout == 1) put(s, "</TABLE>\n\n");
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (r->layout == 1) html_table(s, p->taborder);
            field(i, 0);
            if (r->layout == 1) put(s, "</TABLE>\n\n");
        }
        if (r->layout != 1) put(s, "</TABLE>\n");
    } else {
        put(s, "<CENTER>");
        html_table(s, 0);
        set_quorerep_login_section(p, s, enpwd, coded, name);
        put(s, "</TABLE>\n\n");
        // The lookup takes a plain array of fixed length, so the names are copied in their own
        // order and unused slots stay empty. A slot number found there is also the index into
        // names.
        std::array<std::string, FORM_PARAM_ENTRIES> slots;
        for (std::size_t i = 0; i < names.size() && i < slots.size(); ++i) slots[i] = names[i];
        // Each group becomes one table with its fields side by side. For names "a;b;c" and a group
        // naming c and a, the lookups give 2 and 0, so c stands left of a.
        for (const auto& group : r->parpos) {
            std::vector<HtmlUiDesc> fields;
            int n = 0;
            get_html_ui_args(4, group, fields, &n);
            if (static_cast<int>(fields.size()) > GROUP_FIELDS_USED) fields.resize(GROUP_FIELDS_USED);
            put(s, "\n");
            html_table(s, p->taborder);
            for (const auto& d : fields) {
                const int at = get_param_pos(slots.data(), d.name.c_str(), FORM_PARAM_ENTRIES);
                // A group may name a variable the form lacks. That field is reported and skipped,
                // and the rest of the page is still built.
                if (at < 0) {
                    reply("Error: get_param_pos failed\n");
                    continue;
                }
                put(s, "\n<TD valign=TOP><TABLE>\n");
                field(static_cast<std::size_t>(at), 1);
                put(s, "</TABLE></TD>\n");
            }
            put(s, "</TABLE>\n\n");
        }
    }
    write_form_tail(p, s, buttons);
    put(s, "</HTML>\n");
    // The page of a compound run is shared with other members, so it is neither closed nor sent
    // here. A frame member is closed but not sent, as the frameset page is what the user receives.
    if (page.compound()) return 0;
    if (page.close(p) != 0) return -1;
    if (p->frame != 1) sendfile(p);
    return 0;
}

// Reads the definition line by line into p and builds the form at the first "p-end"; lines after
// that are not read. A key not known here ends the run with an error.
int parse_sp(INPUT* p, std::string_view name, std::string_view login, int sequence) {
    std::string path;
    if (form_definition_path(p, name, path) != 0) return -1;
    File file(path, "r");
    if (!file) return set_error_msg(p, "SQ0265", msg_args(name));
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    // p->hrunp only borrows this local object, so the pointer has no meaning once the function has
    // returned.
    HtmlRuntime runtime;
    int enpwd = 1;
    std::string text;
    while (read_line(file, text, DEFINITION_LINE_MAX - 1)) {
        const std::string line = definition_line(text.c_str());
        const std::string v = after_equal(line);
        if (line.empty()) continue;
        if (begins(line, "p-start")) {
            p->state = FORM_STATE_PROCEDURE;
            init_html_runtime(&runtime);
            p->hrunp = &runtime;
        } else if (begins(line, "p-end")) {
            if (p->frame == 1) {
                const std::string shown(name.substr(0, name.find('.')));
                reply("framefile: " + shown + " seq: " + std::to_string(sequence) + "\n");
                set_frame_button(p, shown, sequence);
            }
            if (name.empty()) return 0;
            // Covers a definition that has no "p-start" line, since process_procedure refuses a
            // null runtime.
            if (p->hrunp == nullptr) {
                init_html_runtime(&runtime);
                p->hrunp = &runtime;
            }
            // The sequence number counts only for members of a presentation; a form run alone uses
            // 0.
            const int member = p->compound == 1 || p->frame == 1 ? sequence : 0;
            const int rc = process_procedure(p, name, enpwd, login, member);
            p->hrunp = nullptr;
            if (rc != 0) {
                // The form was not built: the run failed, whoever started it.
                out_error_msg(p);
                return -1;
            }
            return 0;
        } else if (begins(line, "invar=")) {
            set_capped(p->invar, v, TEXT2K_CAP);
        } else if (begins(line, "poplist=")) {
            set_capped(p->poplist, v, TEXT2K_CAP);
        } else if (begins(line, "instruc=")) {
            // A saved block keeps its instruction line: read it back like the other form texts.
            set_capped(p->instruc, v, TEXT1K_CAP);
        } else if (begins(line, "trigrep=")) {
        } else if (begins(line, "ptype=")) {
            if (std::atoi(v.c_str()) == 2) p->ptype = 2;
        } else if (begins(line, "submit=")) {
            set_capped(p->submit, v, TEXT512_CAP);
        } else if (begins(line, "collen=")) {
            set_capped(p->collen, v, TEXT1K_CAP);
        } else if (begins(line, "enpwd=")) {
            // Only the exact value "0" turns the password section off; an empty or unknown value
            // leaves it on.
            enpwd = v == "0" ? 0 : 1;
        } else if (begins(line, "template=")) {
            const std::string t = trimmed(v);
            // A named template must pass the path check before it is stored. An empty value or
            // "none.html" selects the default template, except in a compound page.
            if (!t.empty() && !begins(t, "none.html")) {
                if (!safe_relative_path(t)) return set_errmsg(p, INVALID_DOCUMENT_PATH);
                set_capped(p->template_, t, TEMPLATE_CAP);
            } else if (!p->default_template.empty() && p->compound != 1) {
                p->template_ = p->default_template;
            }
        } else if (begins(line, "vsn=")) {
        } else if (begins(line, "startqry=")) {
            p->sql += trimmed(v);
            // Cuts the query at its last ";" along with anything behind it, because the database
            // interface takes a statement without the terminator.
            const auto semi = p->sql.rfind(';');
            if (semi != std::string::npos) p->sql.erase(semi);
        } else if (begins(line, "startcol=")) {
            // Appended, so labels may run over several lines: "Id;" and then "Name;" give
            // "Id;Name;". Each line must bring its own separator. For invar=, by contrast, the
            // last line wins.
            p->startcol += v;
        } else if (begins(line, "hcolor=") || begins(line, "allcolor=") || begins(line, "altcolor=") ||
                   begins(line, "tcolor=") || begins(line, "mcolor=")) {
            // An empty colour keeps the value already in place.
            if (v.empty()) continue;
            std::string& colour = begins(line, "hcolor=")     ? p->hcolor
                                  : begins(line, "allcolor=") ? p->allcolor
                                  : begins(line, "altcolor=") ? p->altcolor
                                  : begins(line, "tcolor=")   ? p->tcolor
                                                              : p->mcolor;
            colour = v;
        } else if (begins(line, "taborder=")) {
            if (begins(v, "0")) p->taborder = 0;
        } else if (begins(line, "repdate=")) {
            if (begins(v, "0")) p->repdate = 0;
        } else if (begins(line, "reptitle=")) {
            if (!v.empty()) p->reptitle += v;
        } else if (begins(line, "rdesc") || begins(line, "rfolderid")) {
            if (p->error) continue;
            (begins(line, "rdesc") ? p->rdesc : p->rfolderid) = trimmed(v);
        } else if (begins(line, "description=")) {
            p->description = trimmed(v);
        } else if (begins(line, "needesc=")) {
            if (begins(v, "1")) p->needesc = 1;
        } else {
            // Keys that are accepted but not used, such as "vsn=", have empty branches above so
            // that they do not end up here.
            p->hrunp = nullptr;
            return set_error_msg(p, "SQ0283", msg_args(line));
        }
    }
    // Reached when the input ends without a "p-end" line: no page has been built, and the result
    // is still 0.
    p->hrunp = nullptr;
    return 0;
}
