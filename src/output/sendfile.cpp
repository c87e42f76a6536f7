/*
 * Turns the name of a run's output into the text a caller can fetch it by, and prints it as a
 * result line. The link builders share one path: the run's flags pick a folder, which is joined to
 * the document root, coded with the run's cookie key and appended to a script URL; uncoded links
 * put the folder straight into a web path. Finished links can be coded afterwards in a separate
 * step, and a temporary page can be copied to the reply instead of being linked.
 */
#include "output/sendfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/doctree.h"
#include "core/outstage.h"
#include "core/codes.h"
#include "core/cookie.h"
#include "core/file.h"
#include "core/files.h"
#include "core/input.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "output/publish_record.h"

namespace {

// Matches anywhere in the text and is case-sensitive, so "a.xml.html" counts as ".xml". An empty
// part matches everything, which is why the FILETYPE loops skip entries without an extension.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Where a file of the run lies below "drovenix/", and the MIME prefix its coded form gets.
struct Placement {
    // Ends with the file name and has no leading slash, so the caller supplies the separator.
    std::string folder;  // "tmp/<name>", "user/<user>/html/<name>", ...
    // Carries its own semicolon and can be put directly before the path.
    std::string mime;    // "", "text/xml;" or "application/pdf;"
};

// ".xml" is tested before the PDF style, so an XML name in a PDF-styled run still gets
// "text/xml;". The views returned refer to literals and stay valid.
std::string_view mime_by_name(INPUT* p, std::string_view name) {
    if (contains(name, ".xml")) return "text/xml;";
    if (p->repstyle == STYLE_PDF || contains(name, ".pdf")) return "application/pdf;";
    return "";
}

// The folder rule, first case that holds. coded adds the MIME prefixes (a prefixed case
// never uses the n-tier subfolder).
Placement place(INPUT* p, std::string_view name, bool coded) {
    Placement r;
    const std::string user = "user/" + p->user + "/";
    // This test must stay first. sql_error sets tmp_output and then asks for a link, and that link
    // has to lead to tmp even when the run's state is a chart, a cube or a cross-tab.
    if (p->tmp_output == 1) {
        r.folder = "tmp/" + std::string(name);
        if (coded) r.mime = mime_by_name(p, name);
    } else if (p->compound == 1 || p->frame == 1) {
        r.folder = user + "html/" + std::string(name);
    } else if (p->state == STATE_CHART || p->state == STATE_CHART2D) {
        r.folder = user + "chart/" + std::string(name);
    } else if (p->state == STATE_CUBE) {
        r.folder = user + "cube/" + std::string(name);
    } else if (crosstab_block(p)) {
        // The cross-tab prefix comes from the run's output type; the file name is not looked at
        // here.
        if (coded && crosstab_prev(p) && p->out_type == OUT_PDF) r.mime = "application/pdf;";
        else if (coded && xml_output(p)) r.mime = "text/xml;";
        // With user "ann", repname "sales" and ntiers 1, "sales.html" gives
        // "user/ann/crosstab/sales/sales.html"; with a prefix set, the "sales/" level drops out.
        if (p->ntiers == 1 && r.mime.empty()) r.folder = user + "crosstab/" + p->repname + "/" + std::string(name);
        else r.folder = user + "crosstab/" + std::string(name);
    } else {
        if (coded) r.mime = mime_by_name(p, name);
        if (p->ntiers == 1 && r.mime.empty()) r.folder = user + "html/" + p->repname + "/" + std::string(name);
        else r.folder = user + "html/" + std::string(name);
    }
    return r;
}

// The code is made from the run's cookie_key, and the MIME prefix is coded along with the path, so
// it has to be joined on before this call.
std::string coded(INPUT* p, std::string_view plain) {
    std::string code;
    cookie_create(p->cookie_key, plain, code);
    return code;
}

// The script URL of a coded plain text, chosen by the file name.
std::string script_url(INPUT* p, std::string_view name, const std::string& code) {
    // The order decides for names holding several extensions: "a.csv.xls" goes to the CSV script.
    // The ".csv" after the code is added in the clear and is not part of the coded text. ".xls"
    // also catches ".xlsx".
    if (contains(name, ".csv")) return p->cgipath + "/" + SCRIPT_CSV + "?" + code + ".csv";
    if (contains(name, ".xls")) return p->cgipath + "/" + SCRIPT_XLS + "?" + code;
    if (contains(name, ".pdf") || contains(name, ".xml")) return p->cgipath + "/" + SCRIPT_CONT + "?" + code;
    return p->cgipath + "/" + SCRIPT_HTML + "?" + code;
}

// Without a web prefix the result starts with a slash: home "app" and folder "tmp/a.html" give
// "/app/drovenix/tmp/a.html". An empty http_path gives the same form even when the prefix is asked
// for.
std::string direct(INPUT* p, const std::string& folder, bool with_http_path) {
    if (with_http_path && !p->http_path.empty()) return p->http_path + "/" + p->vembsql_home + "/drovenix/" + folder;
    return "/" + p->vembsql_home + "/drovenix/" + folder;
}

}  // namespace

// Spreadsheet outputs are coded even when encode_url is off; other outputs then get a direct path,
// with the web prefix if there is one.
std::string& encode_cgipath(INPUT* pinput, std::string_view name, std::string& out) {
    if (pinput->encode_url == 1 || spreadsheet_output(pinput)) {
        const Placement at = place(pinput, name, true);
        // With dochome "/srv", user "ann" and a plain html run, "r.xml" is coded from
        // "text/xml;/srv/drovenix/user/ann/html/r.xml" and goes to the content script.
        out = script_url(pinput, name, coded(pinput, at.mime + pinput->dochome + "/drovenix/" + at.folder));
        return out;
    }
    out = direct(pinput, place(pinput, name, false).folder, true);
    return out;
}

// The coded text is a list of fields instead of a path: "/srv;ann;r.xls" for a user's output,
// "/srv;r.xls" for a temporary one, which belongs to no user folder. The ".xls" at the end of the
// URL stays outside the code.
std::string& office97_cgipath(INPUT* pinput, std::string_view name, std::string& out) {
    std::string plain = pinput->dochome + ";";
    if (pinput->tmp_output != 1) plain += pinput->user + ";";
    plain += name;
    out = pinput->cgipath + "/" + SCRIPT_XLS + "?" + coded(pinput, plain) + ".xls";
    return out;
}

// Chooses between the link forms for a page's references. The office97 form is reached only with
// encode_url on; with it off, office97 alone changes nothing here, but a spreadsheet output is
// still coded.
std::string& build_href_path(INPUT* pinput, std::string_view name, std::string& out) {
    if (pinput->encode_url == 1) {
        if (pinput->office97 == 1 || pinput->repstyle == STYLE_SPREADSHEET) return office97_cgipath(pinput, name, out);
        return encode_cgipath(pinput, name, out);
    }
    if (spreadsheet_output(pinput)) return encode_cgipath(pinput, name, out);
    // Drill paths use the full folder rule, chart and cube folders included, and take the web
    // prefix only under iptunnel.
    if (pinput->set_drill_path == 1) {
        out = direct(pinput, place(pinput, name, false).folder, pinput->iptunnel == 1);
        return out;
    }
    // Plain page links know only the html and crosstab folders.
    std::string folder;
    const std::string user = "user/" + pinput->user + "/";
    if (pinput->tmp_output == 1) folder = "tmp/" + std::string(name);
    else if (pinput->compound == 1 || pinput->frame == 1) folder = user + "html/" + std::string(name);
    else {
        folder = user + (crosstab_block(pinput) ? "crosstab/" : "html/");
        // With ntiers 1 and repname "sales", a cross-tab page of "ann" lies at
        // "user/ann/crosstab/sales/<name>".
        if (pinput->ntiers == 1) folder += pinput->repname + "/";
        folder += name;
    }
    // These links stay relative to the web root even when http_path is set.
    out = direct(pinput, folder, false);
    return out;
}

// Codes the link whatever encode_url says. Unlike encode_cgipath it adds no MIME prefix, n-tier
// subfolder or ".csv" after the code, and it has no cross-tab case.
std::string& encode_cgipath_always(INPUT* pinput, std::string_view name, std::string& out) {
    std::string plain = pinput->dochome + "/drovenix/";
    const std::string user = "user/" + pinput->user + "/";
    if (pinput->tmp_output == 1) plain += "tmp/";
    else if (pinput->compound == 1 || pinput->frame == 1) plain += user + "html/";
    else if (pinput->state == STATE_CHART || pinput->state == STATE_CHART2D) plain += user + "chart/";
    else if (pinput->state == STATE_CUBE) plain += user + "cube/";
    else plain += user + "html/";
    plain += name;
    const std::string code = coded(pinput, plain);
    if (contains(name, ".csv")) out = pinput->cgipath + "/" + SCRIPT_CSV + "?" + code;
    else if (contains(name, ".xls")) out = pinput->cgipath + "/" + SCRIPT_XLS + "?" + code;
    else out = pinput->cgipath + "/" + SCRIPT_HTML + "?" + code;
    return out;
}

// Empties out when there is no web prefix; otherwise the text ends with a slash, ready for a
// relative path.
std::string& mail_cgipath(INPUT* pinput, std::string& out) {
    out = pinput->http_path.empty() ? std::string() : pinput->http_path + "/" + pinput->vembsql_home + "/";
    return out;
}

std::string result_file_name(INPUT* pinput) { return announced_name(pinput, Announce::Result); }

// One name serves both the printed link and the registration, so the two cannot disagree. The
// return value is 0 in every case.
int sendfile(INPUT* pinput) {
    const std::string name = result_file_name(pinput);
    std::string url;
    encode_cgipath(pinput, name, url);
    std::string shown;
    // An image run outside a compound report announces its image URL in place of the page's.
    // Otherwise, with encode_url 0 and no web prefix, "/app/drovenix/tmp/a.html" is shown as
    // "app/drovenix/tmp/a.html".
    if (pinput->gen_image == 1 && pinput->compound == 0) shown = pinput->image_url;
    else if (pinput->encode_url == 1 || !pinput->http_path.empty()) shown = url;
    // Without a web prefix the line holds a path relative to the web root. An absolute
    // CGIPATH (a full URL) is kept whole.
    else if (!url.empty() && url.front() == '/') shown = url.substr(1);
    else shown = url;
    // A staged run announces its outputs once they are in place.
    if (pinput->stage) pinput->stage->hold("\nhtmlfile=" + shown + "\n");
    else reply("\nhtmlfile=" + shown + "\n");
    if ((pinput->use_comm == 1 || pinput->um_connected == 1) && pinput->tmp_output == 0)
        insert_file_info_into_rp(pinput, name);
    return 0;
}

// The path must already have passed the check that sendurl makes. Here the first matching entry
// wins, while build_link_path keeps the last.
int process_mimetype(INPUT* pinput, std::string_view path) {
    // The cap keeps the index inside the table when the configured count is larger.
    const int count = std::min<int>(pinput->filetype_count, MAX_FILETYPES);
    for (int i = 0; i < count; ++i) {
        const FileTypeEntry& e = pinput->filetype[static_cast<std::size_t>(i)];
        if (e.extension.empty() || !contains(path, e.extension)) continue;
        const std::string plain = e.mime_type + ";" + user_path(pinput->dochome, path);
        reply("htmlfile=" + pinput->cgipath + "/" + SCRIPT_CONT + "?" + coded(pinput, plain) + "\n");
        return 0;
    }
    return -1;
}

int sendurl(INPUT* pinput, std::string_view path) {
    // A coded link is the web tier's licence to serve a file: it must stay in the users' tree.
    if (!safe_relative_path(path)) return set_errmsg(pinput, INVALID_DOCUMENT_PATH);
    if (pinput->encode_url == 1) {
        // FILETYPE entries come before the fixed extension rules: an entry for ".csv" sends such a
        // path to the content script. The line is then already printed, so nothing more may
        // follow.
        if (process_mimetype(pinput, path) == 0) return 0;
        const std::string code = coded(pinput, user_path(pinput->dochome, path));
        if (contains(path, ".csv")) reply("htmlfile=" + pinput->cgipath + "/" + SCRIPT_CSV + "?" + code + ".csv\n");
        else if (contains(path, ".xls")) reply("htmlfile=" + pinput->cgipath + "/" + SCRIPT_CSV + "?" + code + "\n");
        else reply("htmlfile=" + pinput->cgipath + "/" + SCRIPT_HTML + "?" + code + "\n");
        return 0;
    }
    reply("htmlfile=" + direct(pinput, "user/" + std::string(path), true) + "\n");
    return 0;
}

// The owner is passed in because a listed file may belong to someone other than the run's user.
// LINK_NTIER has no branch of its own and ends at the HTML script.
int build_link_path(INPUT* pinput, std::string_view name, int kind, std::string_view owner, std::string& out) {
    if (pinput->encode_url == 1) {
        const std::string file = user_folder(pinput->dochome, owner, OutputKind::Html) + "/" + std::string(name);
        std::string plain = file;
        bool typed = false;
        const int count = std::min<int>(pinput->filetype_count, MAX_FILETYPES);
        for (int i = 0; i < count; ++i) {  // the last matching entry wins
            const FileTypeEntry& e = pinput->filetype[static_cast<std::size_t>(i)];
            if (e.extension.empty() || !contains(name, e.extension)) continue;
            plain = e.mime_type + ";" + file;
            // A matched entry overrides kind, since the coded text now begins with a MIME type and
            // must reach the content script.
            typed = true;
        }
        const std::string code = coded(pinput, plain);
        if (kind == LINK_CONTENT || typed) out = pinput->cgipath + "/" + SCRIPT_CONT + "?" + code;
        else if (kind == LINK_CSV) out = pinput->cgipath + "/" + SCRIPT_CSV + "?" + code + ".csv";
        else if (kind == LINK_XLS) out = pinput->cgipath + "/" + SCRIPT_CSV + "?" + code;
        else out = pinput->cgipath + "/" + SCRIPT_HTML + "?" + code;
        return 0;
    }
    out = direct(pinput, "user/" + std::string(owner) + "/html/" + std::string(name), pinput->iptunnel == 1);
    return 0;
}

// A non-empty handler tells the caller that link was rewritten: each early return leaves link as
// it was, and the handler is set only at the end.
int getAssignedCGIScript(INPUT* pinput, std::string& link, std::string* handler) {
    if (handler == nullptr) return 0;
    handler->clear();
    if ((pinput->rpt_compatibility & COMPAT_LITERAL_LINKS) != 0) return 0;
    // The "?" belongs to the search text, so a link that merely holds a script's name without a
    // query is not rewritten.
    const std::string script_html = std::string(SCRIPT_HTML) + "?";
    const std::string script_csv = std::string(SCRIPT_CSV) + "?";
    const std::string script_xls = std::string(SCRIPT_XLS) + "?";
    const std::string script_cont = std::string(SCRIPT_CONT) + "?";
    if (!contains(link, script_html) && !contains(link, script_csv) && !contains(link, script_xls) &&
        !contains(link, script_cont))
        return 0;
    std::string encoded;
    const std::size_t cont = link.find(script_cont);
    if (cont != std::string::npos) {
        // The head up to the script's "?" is coded; the argument after it is already coded.
        std::size_t end = cont + script_cont.size();
        // For "/cgi/quorcont61?ABC" the script is found at 5 and end is 16, so "/cgi/quorcont61?"
        // is coded and "$ABC" follows it unchanged.
        std::string head = link.substr(0, std::min(end, CONT_LINK_HEAD_MAX));
        encoded = coded(pinput, head) + "$" + link.substr(end);
    } else {
        encoded = coded(pinput, link);
    }
    // These tests need the original link, so the coded text waits in its own variable until they
    // are done. Without spreadsheet routing, link becomes the code alone, with no script path
    // before it.
    if ((pinput->rpt_compatibility & COMPAT_XLS_ROUTING) != 0 &&
        ((contains(link, script_html) && spreadsheet_output(pinput)) ||
         (contains(link, script_xls) && pinput->office97 == 1)))
        link = pinput->cgipath + "/" + SCRIPT_XLS + "?" + encoded;
    else
        link = encoded;
    *handler = pinput->frame == 1 ? HANDLER_FRAME : HANDLER_PAGE;
    return 0;
}

int set_cur_page(INPUT* pinput, std::string_view name, std::string& out, std::size_t size) {
    out.assign(name);
    if (!contains(out, ".htm")) out += ".html";
    // The cut comes after the extension is added and can remove part of it: size 8 turns
    // "report.html" into "report.". Size 0 means no limit.
    if (size > 0 && out.size() > size - 1) out.resize(size - 1);
    // The pointer is taken last because appending may move the buffer. It refers into out, so it
    // dangles once out is destroyed or reallocated.
    const std::size_t slash = out.rfind('/');
    pinput->cur_page = out.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    return 0;
}

int send_result(INPUT* pinput) {
    // The page is the run's own temporary output; its name comes from the command line. The
    // engines write it below the document root, which need not be the install home.
    File page;
    // An unsuitable name leaves the page unopened and ends in the same error as a missing file.
    if (safe_name(pinput->repname + ".html")) {
        const std::string path = tmp_folder(pinput->dochome) + "/" + pinput->repname + ".html";
        page.open(path, "r");
    }
    if (!page) {
        reply("Error: Could not locate report file\n");
        // The read loop relies on this call not returning, as page holds no stream here.
        end_process(-1);
    }
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, page.get())) > 0) reply_bytes(block, got);
    return 0;
}
