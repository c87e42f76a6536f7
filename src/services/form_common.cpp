/*
 * Supplies the shared steps of form pages: tidying definition text, splitting specs into fields,
 * opening the page stream, and writing the head, the buttons and the tail. A page is opened
 * through FormPage, whose stream goes to write_form_head, then to the caller's field output, then
 * to write_form_tail. The head parses the submit text into a descriptor vector that the caller
 * must hand on unchanged to the tail, where position 0 is the submit button and position 1 the
 * reset button. FrameName changes the report name in the shared INPUT only while it lives.
 */
#include "services/form_common.h"

#include <cctype>
#include <cerrno>

#include "core/creatdir.h"
#include "core/files.h"
#include "core/outstage.h"
#include "core/sqmsg.h"
#include "core/escape.h"
#include "core/strclean.h"
#include "output/html.h"
#include "output/htmlfun.h"
#include "output/sendfile.h"
#include "services/forms.h"

namespace {

bool identifier_part(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        // isalnum is undefined for negative values, which a plain char holds for bytes above 127
        // where char is signed.
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '$' || c == '#')) return false;
    }
    return true;
}

// A field that begins with "null" stands for an empty text.
std::string ui_field(const std::vector<std::string>& f, std::size_t i) {
    // The bounds test lets a descriptor stop early: fields left off at its end read as empty.
    if (i >= f.size() || f[i].starts_with("null")) return {};
    return f[i];
}

}  // namespace

std::string definition_line(const char* raw) {
    std::string line(raw);
    const auto lf = line.rfind('\n');
    // Text after the last line feed goes too: "a\nb\nc" becomes "a\nb", with the inner line feed
    // kept.
    if (lf != std::string::npos && lf != 0) line.erase(lf);
    return trimmed(line);
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view white = " \t\r\n";
    const auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(white);
    // For "  ab \n" first is 2 and last is 3, so two characters are kept. last needs no npos test,
    // since first already found a character to keep.
    return std::string(text.substr(first, last - first + 1));
}

bool put(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

std::string esc(std::string_view text) { return html_text(text); }

std::string esc_markup(std::string_view text) {
    std::string out;
    // Each piece between quotes is escaped and the quote copied as it is: a<"b" gives a&lt;"b".
    // After a closing quote at the very end, from equals the size, which substr accepts and
    // returns as an empty piece.
    for (std::size_t from = 0;;) {
        const std::size_t quote = text.find('"', from);
        append_html_text(out, text.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote - from));
        if (quote == std::string_view::npos) return out;
        out += '"';
        from = quote + 1;
    }
}

// "a;;b" gives "a", "" and "b", and with max 2 just "a" and "". An empty text still gives one
// empty field, and a separator at the end adds an empty last field while max allows.
std::vector<std::string> split_fields(std::string_view text, char sep, int max) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (static_cast<int>(out.size()) < max) {
        const auto at = text.find(sep, start);
        out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

std::vector<std::string> param_fields(std::string_view entry) {
    // Without this the closing ";" would count as one more, empty field. Just one is removed, so
    // "a;b;;" still ends in an empty field.
    if (!entry.empty() && entry.back() == ';') entry.remove_suffix(1);
    return split_fields(entry, ';', PARAM_FIELDS);
}

int FormPage::open(INPUT* p) {
    if (p->compound == 1 && p->compound_out != nullptr) {
        // The stream is borrowed from the compound page; file_ stays unopened, and compound_ makes
        // close leave the stream alone.
        stream_ = p->compound_out;
        compound_ = true;
        return 0;
    }
    if (p->stage && p->stage->enclosing()) {
        // A frame presentation's form member is one of the presentation's pages: it takes its
        // place with them.
        const std::string path = htmlfile_path(p);
        if (path.empty()) return set_errmsg(p, INVALID_DOCUMENT_PATH);
        const std::size_t buffer = p->buffer_cache_size > 0 ? static_cast<std::size_t>(p->buffer_cache_size) : 0;
        // The staged path is worked out anew at each attempt, and an empty one counts as a failure
        // to open.
        const auto opened = [&] {
            const std::string where = staged_output_path(p, path);
            return !where.empty() && file_.open(where, "w", buffer) == 0;
        };
        // A first failure may just mean a missing folder, so create_dir runs and the open is tried
        // once more. The second attempt alone decides the outcome.
        if (!opened() && (create_dir(p), !opened())) return output_open_failure(p, path, errno);
    } else if (open_htmlfile(p, file_) != 0) {
        return -1;
    }
    stream_ = file_.get();
    return 0;
}

int FormPage::close(INPUT* p) {
    if (compound_ || !file_) return 0;
    // Cleared before the file closes, so get() can't hand out a closed handle.
    stream_ = nullptr;
    if (file_.close() != 0 && check_error(p) != 0) return -1;
    return 0;
}

// In frame mode "sales" with sequence 2 becomes "sales__2". The INPUT must outlive this object,
// because the destructor writes the saved name back into it.
FrameName::FrameName(INPUT* p, int sequence) : p_(p) {
    if (p->frame != 1) return;
    saved_ = p->repname;
    p->repname = saved_ + "__" + std::to_string(sequence);
    renamed_ = true;
}

FrameName::~FrameName() {
    // Tests its own flag, not p_->frame, so the name is restored even if the frame setting changed
    // meanwhile.
    if (renamed_) p_->repname = saved_;
}

// The last dot splits off the column: "hr.emp.dept" gives table "hr.emp" and column "dept", while
// "emp.dept" has no owner. A further dot, as in "a.b.c.d", leaves "b.c" as a table name and is
// refused. out is written only on success.
int build_sql(std::string_view spec, std::string& out) {
    const auto dot = spec.rfind('.');
    if (dot == std::string_view::npos) return -1;
    const std::string_view table = spec.substr(0, dot);
    const std::string_view column = spec.substr(dot + 1);
    // Names from a definition become part of the statement: identifiers only, with one
    // owner "." in the table part.
    const auto owner_dot = table.find('.');
    const bool table_ok = owner_dot == std::string_view::npos
                              ? identifier_part(table)
                              : identifier_part(table.substr(0, owner_dot)) && identifier_part(table.substr(owner_dot + 1));
    if (!table_ok || !identifier_part(column)) return -1;
    out = "SELECT DISTINCT " + std::string(column) + " FROM " + std::string(table) + " WHERE " + std::string(column) +
          " is NOT NULL";
    return 0;
}

// An image with a source wins over a label, and a null descriptor or one with neither gets the
// default button. A nonzero cell wraps the button in table cells.
int set_submit_button(INPUT*, std::FILE* s, const HtmlUiDesc* d, int cell) {
    std::string b;
    if (d != nullptr && d->kind == 4 && d->image == 1 && !d->image_src.empty())
        b = "<INPUT TYPE=\"image\" name=\"submit\" src=\"" + esc(d->image_src) + "\" border=0>\n";
    else if (d != nullptr && d->kind == 4 && !d->button_label.empty())
        b = "<INPUT TYPE=\"submit\" value=\"" + esc(d->button_label) + "\">\n";
    else b = "<INPUT TYPE=\"submit\" value=\"Submit\">\n";
    put(s, cell ? "\n<TH></TH><TD>\n" + b + "</TD>\n" : b);
    return 0;
}

int set_reset_button(INPUT*, std::FILE* s, const HtmlUiDesc* d, int cell) {
    if (d != nullptr && d->kind == 4 && d->shown == 0) return 0;
    std::string b;
    // An image INPUT would submit the form, so the image is a link that calls reset_form(), the
    // script function write_form_head adds for an image reset button.
    if (d != nullptr && d->kind == 4 && d->image == 1 && !d->image_src.empty())
        b = "<a href=\"javascript:reset_form();\"><img src=\"" + esc(d->image_src) + "\" border=0 alt=\"reset\"></a>\n";
    else if (d != nullptr && d->kind == 4 && !d->button_label.empty())
        b = "<INPUT TYPE=\"reset\" value=\"" + esc(d->button_label) + "\">\n";
    else b = "<INPUT TYPE=\"reset\" value=\"Clear Form\">\n";
    put(s, cell ? "\n<TH></TH><TD>\n" + b + "</TD>\n" : b);
    return 0;
}

// form and function go into the script unescaped, so they must be plain script identifiers.
int set_javascript_reset_function(INPUT* p, std::FILE* s, std::string_view form, std::string_view function) {
    std::string t = "<HEAD>\n<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=" + esc(p->charset) +
                    "\">\n<SCRIPT Language=\"JavaScript\">\n";
    t += "function " + std::string(function) + "() {\n";
    t += "  var f = document." + std::string(form) + ";\n";
    t += "  for (var i = 0; i < f.elements.length; i++) {\n";
    t += "    var e = f.elements[i];\n";
    t += "    if (e.type == \"submit\" || e.type == \"reset\" || e.type == \"button\" || e.type == \"hidden\") continue;\n";
    // selectedIndex matters to lists and checked to radio buttons and check boxes; both are set
    // without testing the type.
    t += "    e.selectedIndex = 0;\n";
    t += "    e.checked = false;\n";
    t += "  }\n}\n";
    t += "</SCRIPT>\n</HEAD>\n";
    put(s, t);
    return 0;
}

int write_form_head(INPUT* p, std::FILE* s, std::vector<HtmlUiDesc>& buttons, bool compound) {
    int count = 0;
    buttons.clear();
    if (!p->submit.empty()) get_html_ui_args(3, p->submit, buttons, &count);
    put(s, "<HTML>\n");
    // The script looks up document.myform, so the page must give its form that name for an image
    // reset button to work.
    if (buttons.size() > 1 && buttons[1].kind == 4 && buttons[1].image == 1)
        set_javascript_reset_function(p, s, "myform", "reset_form");
    html_page_header(p, s);
    if (!compound && p->repdate) get_time(p, s);
    return 0;
}

int write_form_tail(INPUT* p, std::FILE* s, const std::vector<HtmlUiDesc>& buttons) {
    // An empty entry has kind -1 and is passed as null, like a missing one, so the button gets its
    // default text. The pointers refer into buttons and are used only during this call.
    const HtmlUiDesc* submit = !buttons.empty() && buttons[0].kind == 4 ? &buttons[0] : nullptr;
    const HtmlUiDesc* reset = buttons.size() > 1 && buttons[1].kind == 4 ? &buttons[1] : nullptr;
    put(s, "<TABLE>");
    set_submit_button(p, s, submit, 1);
    set_reset_button(p, s, reset, 1);
    put(s, "</TABLE></CENTER></FORM>\n");
    write_description(p, s);
    // The template's foot and the body end close what the page head opened.
    html_page_footer(p, s);
    return 0;
}

// The kind argument selects the field layout and differs from the kind stored in a descriptor:
// spec kind 3 yields buttons stored as kind 4, spec kind 4 yields fields stored as 0 to 3 or -1.
int get_html_ui_args(int kind, std::string_view spec, std::vector<HtmlUiDesc>& d, int* count) {
    *count = 0;
    d.clear();
    if (spec.empty() || spec == "null") return 0;
    const std::vector<std::string> entries = split_fields(spec, ';', UI_SPEC_ENTRIES);
    bool any = false;
    for (const auto& e : entries)
        if (!e.empty() && e != "null") any = true;
    // A spec of nothing but separators and "null" yields no descriptors at all, rather than a row
    // of blank ones.
    if (!any) return 0;
    for (const auto& e : entries) {
        // Blank entries still add a default descriptor, so later ones keep their position: in
        // "null;Clear" the reset button stays at index 1.
        HtmlUiDesc u;
        if (!e.empty() && e != "null") {
            const std::vector<std::string> f = split_fields(e, '|', UI_SPEC_ENTRIES);
            bool real = false;
            for (const auto& x : f)
                if (!x.empty() && x != "null") real = true;
            if (real && kind == 4) {
                u.name = ui_field(f, 0);
                const std::string k = ui_field(f, 1);
                // Anything but a single digit 0 to 3 leaves the field without a widget kind.
                u.kind = k == "0" ? 0 : k == "1" ? 1 : k == "2" ? 2 : k == "3" ? 3 : -1;
                u.size = ui_field(f, 2);
                u.width = ui_field(f, 3);
                u.height = ui_field(f, 4);
                u.extra = ui_field(f, 5);
                const std::string l = ui_field(f, 6);
                u.label_pos = (l == "0" || l == "1" || l == "2" || l == "3") ? l[0] - '0' : 0;
            } else if (real && kind == 3) {
                // "Go|1|go.gif" gives name and label "Go", image 1 and source "go.gif". The fourth
                // field is absent, and since only "0" hides a button, shown is 1.
                u.kind = 4;
                u.name = u.button_label = ui_field(f, 0);
                u.image = ui_field(f, 1) == "1" ? 1 : 0;
                u.image_src = ui_field(f, 2);
                u.shown = ui_field(f, 3) == "0" ? 0 : 1;
            }
        }
        d.push_back(std::move(u));
    }
    *count = static_cast<int>(d.size());
    return 0;
}
