// The OLAP run: when an OLAP home is configured, the OLAP generator reads the built cube and
// writes the applet's parameter lines into its log, which are copied onto the cube page.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "analysis/applet.h"
#include "analysis/cube.h"
#include "analysis/hierarchy.h"
#include "core/cookie.h"
#include "core/doctree.h"
#include "core/file.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/shell.h"
#include "core/sqmsg.h"
#include "output/htmlfun.h"

namespace {

constexpr std::string_view APPLET_OPEN = "<applet>";
constexpr std::string_view APPLET_CLOSE = "</applet>";
constexpr std::string_view GENERATOR_ERROR = "Error:";

// An empty text counts as written without calling fwrite, and a short write gives false, which
// gen_olap_info needs to catch an incomplete script.
bool put(std::FILE* out, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Both ways a block can end, its closing line or the end of the log, come through here. The order
// is the page's own: the applet, the description, the footer, then the closing tag. The result is
// 0 so that copy_olap_log can return it as its own.
int end_page(INPUT* p, std::FILE* page) {
    end_applet(page, p);
    write_description(p, page);
    html_page_footer(p, page);
    put(page, "</HTML>\n");
    return 0;
}

std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    // The size passed is one less than the array, which starts zeroed, so a name cut to fit still
    // ends in a zero byte. A failed call or an empty name becomes "localhost".
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace

int copy_olap_log(INPUT* pinput, std::FILE* page, const std::string& log, const std::string& from,
                  const std::string& to) {
    File in(log, "r");
    if (!in) return set_errmsg(pinput, sqgetmsg(pinput, "SQ1755", 0));
    // False until the opening line is met: until then lines are only examined, afterwards they are
    // copied with their line ends kept.
    bool inside = false;
    std::string line;
    std::string last;
    for (;;) {
        line.clear();
        int c = 0;
        // Stays false only when the file ends before another character, which tells the end of the
        // log from an empty line.
        bool any = false;
        while (line.size() < CUBE_LOG_LINE_MAX && (c = std::getc(in.get())) != EOF) {
            any = true;
            line.push_back(static_cast<char>(c));
            if (c == '\n') break;
        }
        if (!any) break;
        std::string_view text(line);
        if (text.starts_with(APPLET_CLOSE)) return end_page(pinput, page);
        if (inside) {
            if (from.empty() || text.find(from) == std::string_view::npos) {
                put(page, text);
                continue;
            }
            std::string shown(text);
            // The search goes on after the inserted text, so a "to" that contains "from" is not
            // replaced again: with "/a" read as "/a/b", starting over at the same place would
            // never end.
            for (std::size_t at = 0; (at = shown.find(from, at)) != std::string::npos; at += to.size())
                shown.replace(at, from.size(), to);
            put(page, shown);
            continue;
        }
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // Kept for the message after the loop: a log without a block is reported by its last line,
        // or by an empty text when the log is empty.
        last.assign(text);
        if (text.starts_with(GENERATOR_ERROR))
            return set_errmsg(pinput, sqformat(pinput, "SQ1714", msg_args(text)) + "\n");
        if (text.starts_with(APPLET_OPEN)) inside = true;
    }
    if (inside) return end_page(pinput, page);
    return set_errmsg(pinput, sqformat(pinput, "SQ1714", msg_args(last)) + "\n");
}

int gen_olap_info(INPUT* pinput, std::FILE* page, const std::string& dir, const std::string& shown_dir) {
    INPUT* p = pinput;
    const std::string log = dir + "/olap.log";
    const std::string& olap = p->olaphome;
    // A copy, so that trailing slashes can be dropped without changing the INPUT; a lone "/"
    // stays.
    std::string home = p->home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // An old log must not pass for this run's.
    std::remove(log.c_str());
    ScriptFolder scripts(tmp_folder(home));
    if (scripts.path().empty()) return set_errmsg(p, sqformat(p, "SQ1740", {}) + "\n");
    const std::string script_path = scripts.path() + "/olap.sh";
    File script(script_path, "w");
    if (!script) return set_errmsg(p, sqformat(p, "SQ1740", {}) + "\n");
    std::string coded_user;
    cookie_create(p->cookie_key, p->user, coded_user);
    // A failed "cd" ends the script, so the generator never starts in another folder. Paths and
    // values from the INPUT go through shell_quote, so spaces or shell signs in them stay part of
    // one word.
    const std::string text =
        "#!/bin/sh\ncd " + shell_quote(olap + "/server") + " || exit 1\n" + shell_quote(p->javapath) +
        " -classpath " + shell_quote(olap + "/lib/classes.zip:" + olap + "/packages") + " -DDEBUG=TRUE" +
        " -DDBTYPE=VembEngine -DMACHINE=" + shell_quote(host_name()) + " -DDBPARAM=" +
        shell_quote(dir + "/" + p->repname + ".str") + " -DDBNAME=" + shell_quote(p->repname) + " " +
        shell_quote(OLAP_GENERATOR_CLASS) + " " + shell_quote(olap) + " " + shell_quote(coded_user) + " " +
        shell_quote(p->encoded_password) + " > " + shell_quote(log) + "\n";
    // Cleared so that an error left by an earlier call is not taken for this write's; if the write
    // fails without setting errno, EIO stands in for it.
    errno = 0;
    if (!put(script.get(), text)) {
        if (errno == 0) errno = EIO;
        if (check_error(p) != 0) return -1;
    }
    // The script must be closed before it runs: buffered text may reach the disk only now, and a
    // write error may first show here.
    if (close_file(p, script) != 0) return -1;
    // The shell's own complaints (a missing OLAP folder) land in the same log.
    if (run_script(script_path, log) < 0) return set_errmsg(p, sqformat(p, "SQ1740", {}) + "\n");
    // The generator names the folder it read the cube in; the page names the cube's own.
    if (!shown_dir.empty() && shown_dir != dir) return copy_olap_log(p, page, log, dir, shown_dir);
    return copy_olap_log(p, page, log);
}
