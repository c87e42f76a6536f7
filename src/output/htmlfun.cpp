/*
 * Writes the parts of an HTML page that surround the report data: head and scripts, template text,
 * titles, date, description, parameter list and row starts. Page text that comes from disk goes
 * through cached_text, which keeps each file in one shared map and hands out pointers into it.
 * html_page_header and html_page_footer bracket a page and take the two halves of the same
 * template, split at the marker line. The writers return 0 both on success and when the settings
 * leave nothing to write, and pass on a nonzero result when a write fails.
 */
#include "output/htmlfun.h"

#include <map>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "core/codes.h"
#include "core/file.h"
#include "core/input.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/html.h"
#include "output/listing.h"

namespace {

// A file's text as last read, with what identifies that version on disk.
struct CachedFile {
    // Zero means not looked at yet: the generation counter starts at 1, so a fresh entry never
    // passes for a checked one.
    unsigned checked = 0;  // the page files' generation it was last looked at in
    // False also records that a file was missing or unreadable, so a page set does not ask the
    // disk for it again.
    bool present = false;
    std::string text;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
};

// Raised by every new page set: within one set a file is looked at on disk once, not for
// every page.
unsigned page_files_generation = 1;

// The map never moves its nodes, so a text pointer from cached_text survives the loading of other
// files. It ends with clear_page_file_cache, and the text behind it may change when the same path
// is reread in a later generation.
std::map<std::string, CachedFile>& file_cache() {
    static std::map<std::string, CachedFile> cache;
    return cache;
}

// Device and inode tell a file that was replaced under the same name; size and the modification
// time, down to nanoseconds, tell one edited in place.
bool same_version(const CachedFile& c, const struct stat& st) {
    return c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
           c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// The text of a file, read at most once per version; nullptr when it cannot be read.
const std::string* cached_text(const std::string& path) {
    // An empty path is how template_path reports a refused name, so callers need no check of their
    // own.
    if (path.empty()) return nullptr;
    CachedFile& c = file_cache()[path];
    if (c.checked == page_files_generation) return c.present ? &c.text : nullptr;
    // Marked before the disk is touched, so that a failure below also counts as the answer for
    // this generation.
    c.checked = page_files_generation;
    struct stat st {};
    // Directories and devices count as absent; only a regular file is opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        c.present = false;
        return nullptr;
    }
    // A new generation costs one stat per file; the text is read again only when the version
    // differs or the last look failed.
    if (c.present && same_version(c, st)) return &c.text;
    File f(path, "rb");
    if (!f) {
        c.present = false;
        return nullptr;
    }
    c.text.clear();
    read_rest(f, c.text);
    c.present = true;
    c.device = st.st_dev;
    c.inode = st.st_ino;
    c.size = st.st_size;
    c.modified = st.st_mtim;
    return &c.text;
}

// The file cut as a line reader with a buffer of max + 1 bytes cuts it: pieces end after a
// line feed or after max characters.
std::vector<std::string_view> pieces(std::string_view text, std::size_t max) {
    // The pieces are views into text, so it must outlive them, and max must be above 0 or the loop
    // would not advance. With max 4, "abcdef\nX" gives "abcd", "ef\n" and "X": a line feed stays
    // with its piece, and a last line without one is still returned.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        if (end - at > max) end = at + max;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

int write(std::FILE* stream, std::string_view text) { return put_text(stream, text); }

// Header and footer both read this file; the result is nullptr when the name is empty or refused
// or the file cannot be read.
const std::string* page_template(INPUT* pinput) {
    return cached_text(template_path(pinput, TEMPLATES_FOLDER, pinput->template_));
}

bool spreadsheet_page(const INPUT* p) { return spreadsheet_output(p) || (p->repstyle == STYLE_BREAK && p->office97 == 1); }

}  // namespace

// Frees the texts and makes every pointer cached_text has returned invalid, so none may be in use.
void clear_page_file_cache() { file_cache().clear(); }

// Keeps the cached texts: the next use of each file compares it with the disk and rereads it only
// if it changed.
void recheck_page_files() { ++page_files_generation; }

std::string template_path(INPUT* pinput, std::string_view folder, std::string_view name) {
    // Template names are plain names: anything else could copy another file into a page.
    if (!safe_name(name)) {
        // An empty name simply means no template and is refused silently; only a real name earns
        // the message.
        if (!name.empty())
            std::fprintf(stderr, "quorsql: template name refused: %.*s\n", static_cast<int>(name.size()), name.data());
        return "";
    }
    return pinput->home + "/" + std::string(folder) + "/" + std::string(name);
}

std::string replace_user_macro(std::string_view text, std::string_view user) {
    static constexpr std::string_view words[] = {"%CURR_USER%", "$CURR_USER$", "$curr_user$"};
    std::string out(text);
    for (std::string_view word : words) {
        std::size_t at = 0;
        while ((at = out.find(word, at)) != std::string::npos) {
            out.replace(at, word.size(), user);
            // Steps over the inserted name, so a user name that itself contains the macro cannot
            // make this loop endless.
            at += user.size();
        }
    }
    return out;
}

// Puts a reference to a script file into the head, whereas html_add_body_script copies its
// script's text into the page.
int html_add_script(INPUT* pinput, std::FILE* stream) {
    if ((pinput->rpt_compatibility & COMPAT_NO_SCRIPTS) != 0) return 0;
    return write(stream, "<SCRIPT LANGUAGE=\"JavaScript1.2\"\nSRC=\"/" + pinput->vembsql_home +
                             "/scripts/util/Render.js\">\n</SCRIPT>\n");
}

int html_add_body_script(INPUT* pinput, std::FILE* stream) {
    if (pinput->setjs == 0 || (pinput->rpt_compatibility & COMPAT_NO_SCRIPTS) != 0) return 0;
    const std::string* script = cached_text(pinput->home + "/" + RENDERLITE_PATH);
    if (script == nullptr) return 0;
    // For spreadsheet pages the script is enclosed in BEGIN SKIP and END SKIP comments.
    const bool skip = spreadsheet_page(pinput);
    std::string out;
    if (skip) out += "<!--BEGIN SKIP-->\n";
    out += "<SCRIPT LANGUAGE=\"JavaScript1.2\">\n";
    for (std::string_view piece : pieces(*script, SCRIPT_LINE_MAX)) {
        // Cutting at the first carriage return, or else at the line feed, and adding "\n" gives
        // uniform line ends: "a\r\n" becomes "a\n". Without either, the whole piece is kept, so a
        // line longer than SCRIPT_LINE_MAX comes out as several lines.
        std::size_t cut = piece.find('\r');
        if (cut == std::string_view::npos) cut = piece.find('\n');
        out.append(piece.substr(0, cut)).append("\n");
    }
    out += "</SCRIPT>\n";
    if (skip) out += "<!--END SKIP-->\n";
    return write(stream, out);
}

int get_templatefile(INPUT* pinput, std::FILE* stream) {
    const std::string* text = page_template(pinput);
    if (text == nullptr) return 0;
    std::string out;
    for (std::string_view piece : pieces(*text, TEMPLATE_LINE_MAX)) {
        // The piece holding the marker is dropped whole, along with all that follows; without a
        // marker the entire template goes above the report.
        if (has(piece, TEMPLATE_MARKER)) break;
        out += piece;
    }
    out += "<BR>\n";
    return write(stream, out);
}

int get_footer(INPUT* pinput, std::FILE* stream) {
    const std::string* text = page_template(pinput);
    if (text == nullptr) return 0;
    std::string out;
    bool foot = false;
    for (std::string_view piece : pieces(*text, TEMPLATE_LINE_MAX)) {
        // Marker pieces are never written, and text counts as footer only after the first one. A
        // template without a marker therefore has an empty footer.
        if (has(piece, TEMPLATE_MARKER)) {
            foot = true;
            continue;
        }
        if (foot) out.append(piece).append("\n");
    }
    return write(stream, out);
}

// Writes to the input's compound_out rather than to a stream passed in, and does nothing while
// that is not open.
int get_frame_template(INPUT* pinput) {
    const std::string* text = cached_text(template_path(pinput, FRAME_TEMPLATES_FOLDER, pinput->ftemplate));
    if (text == nullptr || pinput->compound_out == nullptr) return 0;
    const std::string_view placeholder = FRAME_PLACEHOLDER;
    std::string out;
    for (std::string_view piece : pieces(*text, TEMPLATE_LINE_MAX)) {
        const std::size_t at = piece.find(placeholder);
        if (at == std::string_view::npos) {
            out += piece;
            continue;
        }
        // Only the first placeholder in a piece is replaced by the message text; the piece keeps
        // its own line end, so none is added.
        out.append(piece.substr(0, at)).append(sqgetmsg(pinput, "SQ2000", 1)).append(piece.substr(at + placeholder.size()));
    }
    return write(pinput->compound_out, out);
}

int get_time(INPUT* pinput, std::FILE* stream, const std::tm& when) {
    char date[DATE_TEXT_SIZE] = "";
    const std::string format = sqgetmsg(pinput, "STRFTIME", 0);
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified,
    // so it is reset to an empty date.
    if (std::strftime(date, sizeof date, format.c_str(), &when) == 0) date[0] = '\0';
    std::string out = "<TABLE>\n<TR><TD> ";
    out.append(sqgetmsg(pinput, "REPORTDATE", 0)).append(" ").append(date).append("</TD></TR>\n</TABLE>");
    for (int i = 0; i < pinput->rpt_date_br_count; ++i) out += "<BR>";
    out += "\n";
    return write(stream, out);
}

// Takes the current local time and leaves the layout to the overload above, which gives the same
// text for the same tm.
int get_time(INPUT* pinput, std::FILE* stream) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return get_time(pinput, stream, local);
}

int write_description(INPUT* pinput, std::FILE* stream) {
    if (pinput->needesc == 0 || pinput->description.empty()) return 0;
    return write(stream, "<BR><CENTER><TABLE>\n<TR><TH><font size=+2>" + pinput->description +
                             "</font></TH></TR>\n</TABLE></CENTER>\n");
}

// The order matters: the script reference must stand inside the head, and the script text and
// template inside the body. The first failed write stops the rest and becomes the result.
int html_page_header(INPUT* pinput, std::FILE* stream) {
    std::string head = "<HEAD>\n<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=" + pinput->charset +
                       "\">\n<TITLE></TITLE>\n";
    int rc = write(stream, head);
    if (rc == 0) rc = html_add_script(pinput, stream);
    if (rc == 0) rc = write(stream, "</HEAD>\n<BODY>\n");
    if (rc == 0) rc = html_add_body_script(pinput, stream);
    if (rc == 0 && !pinput->template_.empty()) rc = get_templatefile(pinput, stream);
    return rc;
}

int html_page_footer(INPUT* pinput, std::FILE* stream) {
    int rc = 0;
    if (!pinput->template_.empty()) rc = get_footer(pinput, stream);
    // The body is closed even if the footer failed; the earlier error still wins as the return
    // value.
    const int end = write(stream, "</BODY>\n");
    return rc != 0 ? rc : end;
}

int html_report_title(INPUT* pinput, std::FILE* stream, int unused, std::string_view color, std::string_view title) {
    if (title.empty()) return 0;
    const BlockCode s = pinput->state;
    const ReportStyle r = pinput->repstyle;
    // These reports carry the title as the first row of their data table.
    if ((pinput->title_style == 1 || pinput->title_style == 3) && (s == STATE_REPORT || s == STATE_PARA || s == STATE_DRILL) &&
        (r == STYLE_BREAK || r == STYLE_FORM || r == STYLE_DRILL || r == STYLE_LABEL || r == STYLE_BREAK_LIST || r == STYLE_SUBSTYLE_DRILL))
        return 0;
    const std::string text = replace_user_macro(title, pinput->user);
    if (pinput->hinside == 1) return 0;
    int rc = write(stream, "<CENTER>");
    // Column -1 means the table belongs to no column.
    if (rc == 0) rc = html_table_width(pinput, stream, 0, -1);
    std::string row;
    // With title style 4 the title is put straight into the row, so it has to bring its own cell
    // tags; the other styles wrap it in a centered header cell.
    if (pinput->title_style == 4) row = "<TR>" + text + "</TR>\n";
    else if (!color.empty())
        row = "<TR><TH ALIGN=CENTER><font color=" + std::string(color) + " size=+2>" + text + "</font></TH></TR>\n";
    else row = "<TR><TH ALIGN=CENTER><font size=+2>" + text + "</font></TH></TR>\n";
    row += "</TABLE></CENTER>";
    for (int i = 0; i < pinput->rpt_title_br_count; ++i) row += "<BR>";
    row += "\n";
    if (rc == 0) rc = write(stream, row);
    return rc;
}

// Writes the title as a table row spanning the given number of columns, for title styles 1 and 3
// only. It opens no table, so the caller must already be inside one.
int html_report_title_20(INPUT* pinput, std::FILE* stream, int span, std::string_view title) {
    if (title.empty()) return 0;
    const std::string text = replace_user_macro(title, pinput->user);
    if (text.empty() || (pinput->title_style != 1 && pinput->title_style != 3)) return 0;
    const std::string color = pinput->tcolor.empty() ? std::string("cccccc") : pinput->tcolor;
    return write(stream, "<TR><TH ALIGN=CENTER BGCOLOR=" + color + " COLSPAN=" + std::to_string(span) +
                             "><font size=+2>" + text + "</font></TH></TR>\n");
}

int html_display_param(INPUT* pinput, std::FILE* stream) {
    if (pinput->params.empty()) return 0;
    if (pinput->showpar == 0) {
        // No later page of the run shows the list either.
        pinput->params.clear();
        return 0;
    }
    std::string out = "<TABLE>\n";
    // Splits at semicolons, with the single quote passed as the quote character. Items without "="
    // are skipped.
    for (const std::string& item : get_list3(pinput->params, MAX_RUN_PARAMS, ';', '\'')) {
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        // The names are conventionally "&NAME"; the values come from the web form.
        const std::string name = eq > 0 ? item.substr(1, eq - 1) : std::string();
        out += "<TR BGCOLOR=" + pinput->mcolor + "><TH ALIGN=LEFT>" + html_escape(name) + ": " +
               html_escape(std::string_view(item).substr(eq + 1)) + "</TH></TR>\n";
    }
    out += "</TABLE><BR>\n";
    return write(stream, out);
}

// Even rows, counting 0, take altcolor when it is set; otherwise allcolor applies, and with
// neither the tag is plain. With only altcolor set, row 0 is colored and row 1 is not.
std::string& get_html_row_color(INPUT* pinput, int row, std::string& out) {
    if (!pinput->altcolor.empty() && row % 2 == 0) out.assign("<TR BGCOLOR=").append(pinput->altcolor).append(">\n");
    else if (!pinput->allcolor.empty()) out.assign("<TR BGCOLOR=").append(pinput->allcolor).append(">\n");
    else out.assign("<TR>\n");
    return out;
}

// Must give the same text as get_html_row_color for the same row. Choosing allcolor even when it
// is empty is what leads to the plain tag.
int html_row_color(INPUT* pinput, int row, std::FILE* stream) {
    // Written in pieces: a row start costs no heap allocation.
    const std::string& color = !pinput->altcolor.empty() && row % 2 == 0 ? pinput->altcolor : pinput->allcolor;
    if (color.empty()) return write(stream, "<TR>\n");
    int rc = write(stream, "<TR BGCOLOR=");
    if (rc == 0) rc = write(stream, color);
    if (rc == 0) rc = write(stream, ">\n");
    return rc;
}
