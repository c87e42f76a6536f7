/*
 * Collects fired alerts on small HTML table pages and, when the run ends, tells the column's
 * recipients about them. create_alert_file appends one row per call and leaves the table open;
 * alert_user then walks the fired ids of the columns that have recipients, writes the closing tags
 * and sends or queues the messages. It must therefore run after the last row is written. Both put
 * their path through staged_output_path, so a row reaches the page that alert_user closes only
 * when its path came from alert_page_path with the same id.
 */
#include "output/alert.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "core/doctree.h"
#include "core/escape.h"
#include "core/file.h"
#include "core/input.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/strlist.h"
#include "output/html.h"
#include "output/mail.h"
#include "output/sendfile.h"

namespace {

// A queued message keeps only the pointer to its subject, so both subjects need static storage.
constexpr const char* ALERT_SUBJECT = "ALERT from Farlith/Tessary 2.1";
constexpr const char* PAGER_ALERT_SUBJECT = "PAGER ALERT from Farlith/Tessary 2.1";

// The report page an alert row links to.
std::string alert_link(INPUT* pinput) {
    // Only a page named by cur_page gets the .xls ending; a name from announced_name is used as it
    // comes.
    const bool spreadsheet = pinput->office97 == 1 && pinput->compound != 1;
    std::string name;
    if (pinput->cur_page != nullptr && pinput->cur_page[0] != '\0') {
        name = pinput->cur_page;
        if (spreadsheet) {
            // Swaps the five characters of the first ".html", so "sales.html" becomes "sales.xls";
            // a name without it stays unchanged.
            if (const std::size_t at = name.find(".html"); at != std::string::npos) name.replace(at, 5, ".xls");
        }
    } else {
        name = announced_name(pinput, Announce::AlertLink);
    }
    std::string link;
    encode_cgipath_always(pinput, name, link);
    return link;
}

// The id's label, operator text and value, taken apart at the first marker it holds.
void split_alert_id(std::string_view id, std::string& label, std::string& op, std::string& value) {
    static constexpr std::pair<std::string_view, std::string_view> markers[] = {
        {"_gt_", " > "}, {"_ge_", " >= "}, {"_lt_", " < "},          {"_le_", " <= "},
        {"_eq_", " = "}, {"_ne_", " <> "}, {"_all", " returns all"}};
    // Table order decides, not position in the id: "a_lt_b_gt_c" splits at "_gt_" into "a_lt_b"
    // and "c", because that marker is tried first. "salary_gt_5000" gives the label "salary", the
    // operator " > " and the value "5000".
    for (const auto& [marker, text] : markers) {
        const std::size_t at = id.find(marker);
        if (at == std::string_view::npos) continue;
        label.assign(id.substr(0, at));
        op.assign(text);
        // "_all" compares with nothing, so its value is empty and text after the marker is
        // dropped.
        value.assign(marker == "_all" ? std::string_view() : id.substr(at + marker.size()));
        return;
    }
    // The caller reuses the three strings from id to id, so the operator and value of the previous
    // one have to be cleared here.
    label.assign(id);
    op.clear();
    value.clear();
}

}  // namespace

std::string& alert_file_id(std::string_view id, std::string& out) {
    out.assign(id);
    // One byte replaces one byte, so the length stays: "tax rate%" becomes "tax_rate_". The cast
    // keeps bytes above 127 from reaching isalnum as negative numbers, which it does not accept.
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
    return out;
}

std::string& alert_page_path(INPUT* pinput, std::string_view id, std::string& out) {
    out = user_folder(pinput->dochome, pinput->user, OutputKind::Html);
    out += '/';
    out += pinput->repname;
    out += ALERT_PAGE_MARKER;
    // Marks where the id starts. Only the bytes from here on are rewritten, since the folder part
    // before it needs its slashes and dots.
    const std::size_t at = out.size();
    out += id;
    for (std::size_t i = at; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (!std::isalnum(c) && c != '_' && c != '-') out[i] = '_';
    }
    out += ".html";
    return out;
}

int file_exists_with_content(std::string_view path) {
    struct stat st{};
    // The view may lack a terminating zero, so stat gets a copy. Any stat failure counts as no
    // file.
    if (::stat(std::string(path).c_str(), &st) != 0) return 0;
    return st.st_size > 0 ? 1 : 0;
}

int create_alert_file(std::string_view path, std::string_view value, std::string_view bg, std::string_view font,
                      INPUT* pinput, std::string_view alert_id) {
    // Alert pages live only in the user's own html folder.
    if (!safe_name(pinput->user) || !safe_name(pinput->repname)) return -1;
    // A staged run writes its alert pages with its other outputs.
    const std::string target = staged_output_path(pinput, std::string(path));
    if (target.empty()) return -1;
    // Has to be read before the open below, because append mode creates the file. An existing but
    // empty page still gets the table head.
    const bool started = file_exists_with_content(target) == 1;
    File f(target, "a");
    if (!f) return -1;
    std::FILE* s = f.get();
    if (!started) put_text(s, "<HTML>\n<CENTER>\n<TABLE BORDER>\n");
    put_text(s, "<TR>\n");
    html_bold_col(s, alert_id, "", "", ALIGN_LEFT, pinput, -1);
    // bg goes inside the TH tag and font in front of the value just as they are passed, so both
    // must already be markup.
    std::string row = "<TH ";
    row += bg;
    row += "><A HREF=\"";
    row += alert_link(pinput);
    row += "\" TARGET=alert>";
    row += font;
    row += " ";
    // The value that fired is data: it shows as text.
    append_html_text(row, value);
    row += "</A></TH>";
    put_text(s, row);
    put_text(s, "</TR>\n\n");
    return 0;
}

int alert_user(INPUT* pinput, std::span<const ColumnConditions> conditions, int columns) {
    if (pinput->tmp_output == 1 || pinput->mail_server.empty()) return 0;
    // Taken once, so all messages of the run carry the same time, even those sent later.
    const std::string timestamp = get_timestamp();
    std::string label, op, value, path;
    // The smaller of the two counts bounds the loop, so columns may exceed the number of records.
    const int n = std::min(columns, static_cast<int>(conditions.size()));
    for (int c = 0; c < n; ++c) {
        const ColumnConditions& record = conditions[static_cast<std::size_t>(c)];
        if ((record.mail_list.empty() && record.pager_list.empty()) || record.fired.empty()) continue;
        // fired is a comma-separated list consumed from the front: "a,,b" yields "a", an empty id
        // that is skipped, then "b". The id views the record's own text, so shortening the list
        // does not disturb it.
        std::string_view fired = record.fired;
        while (!fired.empty()) {
            const std::size_t comma = fired.find(',');
            const std::string_view id = fired.substr(0, comma);
            fired.remove_prefix(comma == std::string_view::npos ? fired.size() : comma + 1);
            if (id.empty()) continue;
            split_alert_id(id, label, op, value);
            const std::string message = "Dernavolt Tessary 2.1 Alert for this report " + pinput->repname +
                                        ".\t\tThe following specified condition has been met:\t" + label + op + value +
                                        ".\t\tYour report " + pinput->repname +
                                        ".html is ready.  Please check it in your inbox.\t";
            alert_page_path(pinput, id, path);
            path = staged_output_path(pinput, path);
            // Only a page that already has rows is closed; opening a missing one in append mode
            // would create a page of closing tags alone.
            if (!path.empty() && file_exists_with_content(path) == 1) {
                if (File f{path, "a"}) put_text(f.get(), "</TABLE>\n</CENTER>\n</HTML>\n");
            }
            // The mail says the report is ready: a staged run sends it once its outputs are in
            // place, and a run that fails before then sends none.
            const auto mail = [&](const std::string& recipients, const char* subject) {
                if (recipients.empty()) return;
                // Captures copies, because the strings of this loop are reused or gone by the time
                // a queued send runs. pinput is copied as a pointer only, so the INPUT must
                // outlive the stage's callbacks.
                auto send = [pinput, recipients, timestamp, message, subject] {
                    send_alert_mail(pinput, recipients, timestamp, message, "", subject);
                };
                if (pinput->stage) pinput->stage->after_commit(std::move(send));
                else send();
            };
            mail(record.mail_list, ALERT_SUBJECT);
            mail(record.pager_list, PAGER_ALERT_SUBJECT);
        }
    }
    return 0;
}

