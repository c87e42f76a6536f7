// The form state record: reading it from a parameterised definition, the layout line, and
// finding a parameter or a field descriptor by name.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/doctree.h"
#include "core/validators.h"
#include "core/file.h"
#include "core/files.h"
#include "core/filepath.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "services/form_common.h"
#include "services/forms.h"
#include "services/presentation.h"

namespace {

// Reads the parameter section of a form definition into a HtmlRuntime and, for most settings, into
// the INPUT as well. parse_def_for_html_runtime starts both records afresh and keeps the layout
// line unsplit; get_html_runtime_args then lets its fields override the record, and
// reset_pinput_with_html_runtime carries the result back to the INPUT, so they belong in that
// order. fill_param_val later swaps the parameter list through p->hrunp, which the parse sets. The
// remaining functions look up entries by prefix or shorten paths and URLs.
bool begins(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

// Cuts at the first '=', so a value may contain more of them: "param=a=b" gives "a=b". A line
// without '=' gives an empty string.
std::string after_equal(std::string_view line) {
    const auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}

void print_message(INPUT* p, std::string_view id) { reply(sqgetmsg(p, id, 1)); }

}  // namespace

int init_html_runtime(HtmlRuntime* runtime) {
    *runtime = HtmlRuntime{};
    return 0;
}

int free_html_runtime(HtmlRuntime* runtime) {
    if (runtime == nullptr) return -1;
    for (auto& e : runtime->params) e.clear();
    runtime->parpos.clear();
    return 0;
}

int form_definition_path(INPUT* p, std::string_view name, std::string& path) {
    if (get_filepath(p, name, path) != 0) return -1;
    // A form is built only from the login user's own definitions.
    const bool own = safe_name(p->user) && (path_inside(path, user_folder(p->dochome, p->user)) ||
                                            path_inside(path, user_folder(p->home, p->user)));
    if (!own) {
        // The caller's string is emptied so that a refused path cannot be opened by mistake.
        path.clear();
        return set_errmsg(p, INVALID_DOCUMENT_PATH);
    }
    return 0;
}

// Returns 0 or -1, and prints the message itself on failure. A failure partway leaves the values
// read so far in both records.
int parse_def_for_html_runtime(INPUT* p, HtmlRuntime* r, std::string_view name, int sequence, int form_output) {
    if (p == nullptr || r == nullptr || name.empty()) {
        if (p != nullptr) print_message(p, "SQ1409");
        return -1;
    }
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    p->state = FORM_STATE_PARAMETER;
    p->form_output = form_output;
    // Only a pointer is kept, so the caller's record must live as long as p->hrunp is used.
    p->hrunp = r;
    // Replaces the whole record with defaults, so it has to come before def_name is stored.
    init_html_runtime(r);
    set_capped(r->def_name, name, FORM_NAME_CAP);

    std::string path;
    // The definition check runs only on a path that was accepted; either failure is printed from
    // the same place.
    if (form_definition_path(p, name, path) != 0 || check_def_file(p, path) != 0) {
        out_error_msg(p);
        return -1;
    }
    File file(path, "r");
    if (!file) {
        print_message(p, "SQ1410");
        return -1;
    }
    std::string text;
    bool ended = false;
    // Stops at "para-end" or at the end of the file. Only the former sets ended, which the frame
    // step after the loop requires.
    while (!ended && read_line(file, text, DEFINITION_LINE_MAX - 1)) {
        std::string line = definition_line(text.c_str());
        if (begins(line, "param=")) {
            // Tested before the store because the entries have a fixed limit; one parameter too
            // many fails the whole parse.
            if (r->param_count >= FORM_PARAM_ENTRIES) {
                reply(sqformat(p, "SQ0188", msg_args(FORM_PARAM_ENTRIES)) + "\n");
                return -1;
            }
            std::string v = after_equal(line);
            r->params[static_cast<std::size_t>(r->param_count++)] = remove_white(v);
        } else if (begins(line, "parpos=")) {
            if (r->parpos_count >= FORM_GROUP_ENTRIES) {
                reply(sqformat(p, "SQ0188", msg_args(FORM_GROUP_ENTRIES)) + "\n");
                return -1;
            }
            remove_semicolon(line);
            const std::string v = after_equal(line);
            r->parpos.push_back(v);
            ++r->parpos_count;
            // Each value counts for its length plus 3: values of 4 and 6 characters add 7 and 9,
            // 16 together.
            r->parpos_length += static_cast<int>(v.size()) + 3;
        } else if (begins(line, "playout=")) {
            remove_semicolon(line);
            // The 8 is the length of "playout=". The '|' separators stay in the text for
            // get_html_runtime_args to split.
            set_capped(r->playout, std::string_view(line).substr(8), PLAYOUT_CAP);
        } else if (begins(line, "para-end")) {
            ended = true;
        } else if (begins(line, "template=")) {
            std::string v = after_equal(line);
            remove_white(v);
            // An empty value or "none.html" selects the default template, except in a compound,
            // where p->template_ stays as it was.
            if (!v.empty() && !begins(v, "none.html")) {
                if (!safe_relative_path(v)) {
                    set_errmsg(p, INVALID_DOCUMENT_PATH);
                    out_error_msg(p);
                    return -1;
                }
                set_capped(p->template_, v, TEMPLATE_CAP);
            } else if (!p->default_template.empty() && p->compound != 1) {
                p->template_ = p->default_template;
            }
            // Copied from the INPUT after the choice above, so the record also gets the capped or
            // default name.
            r->template_ = p->template_;
        } else if (begins(line, "taborder=")) {
            p->taborder = r->taborder = begins(after_equal(line), "1") ? 1 : 0;
        } else if (begins(line, "repdate=")) {
            // Only a value beginning with "0" changes the setting; otherwise the record takes what
            // the INPUT already held.
            if (begins(after_equal(line), "0")) p->repdate = 0;
            r->repdate = p->repdate;
        } else if (begins(line, "enpwd=")) {
            // Compares the whole value, unlike repdate: "01" turns repdate off but leaves enpwd
            // alone.
            if (after_equal(line) == "0") r->enpwd = 0;
        } else if (begins(line, "rdesc") || begins(line, "rfolderid")) {
            // Once an error is set, these two values are skipped while the other lines are still
            // read.
            if (p->error) continue;
            std::string v = after_equal(line);
            (begins(line, "rdesc") ? p->rdesc : p->rfolderid) = remove_white(v);
        } else if (begins(line, "description=")) {
            std::string v = after_equal(line);
            p->description = remove_white(v);
            r->description = p->description;
        } else if (begins(line, "reptitle=")) {
            p->reptitle = after_equal(line);
            r->title = p->reptitle;
        } else if (begins(line, "needesc=")) {
            if (begins(after_equal(line), "1")) p->needesc = 1;
            r->needesc = p->needesc;
        } else if (begins(line, "submit=")) {
            set_capped(p->submit, after_equal(line), TEXT512_CAP);
        }
    }
    if (ended && p->frame == 1) {
        // Cuts at the first dot, so "sales.par" is shown as "sales"; a name without a dot is used
        // whole.
        std::string shown(name.substr(0, name.find('.')));
        reply("framefile: " + shown + " seq: " + std::to_string(sequence) + "\n");
        set_frame_button(p, shown, sequence);
    }
    return 0;
}

// Fields go by position, and an empty or absent one keeps the definition's value. "1|a.html|0"
// sets layout 1, template "a.html" and taborder 0, and leaves the rest.
int get_html_runtime_args(HtmlRuntime* r, INPUT*) {
    if (r == nullptr) return -1;
    if (r->playout.empty()) {
        r->layout = 0;
        return 0;
    }
    const std::vector<std::string> f = split_fields(r->playout, '|', UI_SPEC_ENTRIES);
    // Gives an empty string past the last field, so a short layout line needs no further bounds
    // checks.
    auto at = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    r->layout = at(0) == "2" ? 2 : at(0) == "1" ? 1 : 0;
    auto flag = [](const std::string& v) { return v == "1" ? 1 : 0; };
    if (!at(1).empty()) r->template_ = at(1);
    if (!at(2).empty()) r->taborder = flag(at(2));
    if (!at(3).empty()) r->repdate = flag(at(3));
    if (!at(4).empty()) r->title = at(4);
    if (!at(5).empty()) r->needesc = flag(at(5));
    if (!at(6).empty()) r->description = at(6);
    return 0;
}

// Template, description and title replace the INPUT's values only when they are not empty; the
// three flags are copied whatever they hold.
int reset_pinput_with_html_runtime(INPUT* p, HtmlRuntime* r) {
    if (!r->template_.empty()) {
        // A layout line names its template itself: it must stay in the templates folder.
        if (safe_relative_path(r->template_)) set_capped(p->template_, r->template_, TEMPLATE_CAP);
    }
    p->taborder = r->taborder;
    p->repdate = r->repdate;
    p->needesc = r->needesc;
    if (!r->description.empty()) p->description = r->description;
    if (!r->title.empty()) p->reptitle = r->title;
    return 0;
}

int init_html_ui(std::vector<HtmlUiDesc>& d, int count) {
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    d.assign(static_cast<std::size_t>(count < 0 ? 0 : count), HtmlUiDesc{});
    return 0;
}

// Searches from the '&' on when the name has one: "a.par&x" finds the first entry beginning with
// "&x", which "&xy" also satisfies. The array must hold at least count entries.
int get_param_pos(const std::string* params, const char* name, int count) {
    if (name == nullptr || params == nullptr) return -1;
    const char* amp = std::strchr(name, '&');
    const std::string_view key = amp != nullptr ? amp : name;
    // An empty key is a prefix of every string and would match the first entry.
    if (key.empty()) return -1;
    for (int i = 0; i < count; ++i)
        if (begins(params[i], key)) return i;
    return -1;
}

int get_param_ui(const std::vector<HtmlUiDesc>& d, std::string_view name, int count) {
    // The count is limited to the descriptors that exist, so a larger one cannot read past the
    // end.
    const int n = std::min<int>(count, static_cast<int>(d.size()));
    for (int i = 0; i < n; ++i)
        if (begins(d[static_cast<std::size_t>(i)].name, name)) return i;
    return -1;
}

// Acts only on a name with text before an '&'; for others it returns 0 and leaves the current
// parameters alone.
int fill_param_val(INPUT* p, std::string_view name) {
    HtmlRuntime* r = p->hrunp;
    const auto amp = name.find('&');
    if (r == nullptr || name.empty() || name.front() == '&' || amp == std::string_view::npos) return 0;
    // The old list goes before the file is opened, so a failed open leaves no parameters.
    for (auto& e : r->params) e.clear();
    r->param_count = 0;
    // "b.par&x" gives the file name "b.par", cut to the name limit if longer.
    const std::string file(name.substr(0, std::min<std::size_t>(amp, FORM_NAME_CAP - 1)));
    const std::string folder = user_folder(p->dochome, p->user, OutputKind::Rpt);
    const std::string path = folder + "/" + file;
    // Starts closed: a refused path is never opened and ends in the same error as a missing file.
    File in;
    // Another definition of the login user's own rpt folder only.
    if (safe_name(p->user) && safe_relative_path(file) && path_inside(path, folder)) in.open(path, "r");
    if (!in) {
        set_error_msg(p, "SQ0209", msg_args(path));
        output_error_msg(p, "fill_param_val");
        return -1;
    }
    std::string text;
    while (read_line(in, text, DEFINITION_LINE_MAX - 1)) {
        if (!text.starts_with("param=")) continue;
        // Further parameters are dropped and the call still returns 0, whereas the full parse
        // fails at this limit.
        if (r->param_count >= FORM_PARAM_ENTRIES) break;
        std::string v = after_equal(definition_line(text.c_str()));
        r->params[static_cast<std::size_t>(r->param_count++)] = remove_white(v);
    }
    return 0;
}

// Each search starts where the previous one stopped. In "c:\d/e.par" the backslash is at 2 and the
// slash at 4, no colon follows, and "e.par" remains.
std::string& get_base_name(std::string& text) {
    const char* start = text.c_str();
    const char* s1 = mbchr(start, '\\');
    if (s1 == nullptr) s1 = start;
    const char* s2 = mbchr(s1, '/');
    if (s2 == nullptr) s2 = s1;
    const char* s3 = mbchr(s2, ':');
    if (s3 == nullptr) s3 = s2;
    if (s3 == start) return text;
    // The offset comes from pointers into text, so text must not change before this point.
    text.erase(0, static_cast<std::size_t>(s3 - start) + 1);
    return remove_white(text);
}

std::string removeHttpath(std::string_view url) {
    // The length test makes reading url[4] below valid.
    if (!begins(url, "http") || url.size() < 5) return std::string(url);
    std::size_t skip = 0;
    if (url[4] == 's') skip = 8;
    else if (url[4] == ':') skip = 7;
    else return std::string(url);
    if (skip > url.size()) return std::string(url);
    const auto slash = url.find('/', skip);
    if (slash == std::string_view::npos) return std::string(url);
    return std::string(url.substr(slash));
}
