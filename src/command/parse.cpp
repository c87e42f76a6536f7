// The command interpreter: one call reads lines from one source (standard input with its
// prompts, a batch definition file, an "@" script, a "blkcmd=" list), prepares each line,
// lets it through the login gate and dispatches it by its first character and keyword.
#include "command/parse.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "command/cmdlog.h"
#include "command/command.h"
#include "command/command_services.h"
#include "core/validators.h"
#include "core/audit.h"
#include "core/filepath.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/htmlfun.h"

namespace {

constexpr const char* BLKCMD_EMPTY_ENTRY = "Error: QUOR-0279: empty or null blkcmd.";
constexpr std::string_view BLKCMD = "blkcmd=";

// Lines that pass before a login or a user is set.
constexpr std::string_view OPEN_PREFIXES[] = {"econnect", "connect", "UMver=",  "UMver1=", "setuser=", "version",
                                              "language=", "country=", "charset=", "exit",    "setfileowner=",
                                              "UMconn"};

// Block codes in which an unknown keyword fails the block at its end.
constexpr BlockCode LISTED_BLOCKS[] = {STATE_QUERY,  STATE_REPORT, STATE_CHART,    STATE_PARA,
                                 STATE_CHART2D, STATE_PCHART, STATE_PCHART2D, STATE_CSV};

// Most scripts one call goes through by "@" (the first source counts): each "@" hands the
// rest of the call to another file, so a longer chain is a loop of scripts naming each other.
constexpr int SCRIPT_NESTING_MAX = 8;

enum class Next { line, end };

// The scripts a call has opened, by their resolved paths: one already open is not opened again.
struct OpenScripts {
    std::vector<std::string> paths;
    static std::string key(const std::string& path) {
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        return ec ? path : resolved.string();
    }
};

[[noreturn]] void end_of_standard_input(CommandCall& c) {
    INPUT* p = c.p;
    int failed = std::ferror(stdin) ? (errno ? errno : EIO) : 0;
    command_services().disconnect_DB(p);
    if (failed) {
        p->errmsg = sqformat(p, "SQ0182", msg_args(std::strerror(failed)));
        out_error_msg(p);
    }
    std::fflush(stdout);
    end_process(0);
}

// Step 2: the next line from the command list, the open file or standard input.
Next next_line(CommandCall& c, std::string& line) {
    INPUT* p = c.p;
    for (;;) {
        if (p->blkcmd_mode == 1 && !c.cmdlist.empty()) {
            if (c.cmd_next < c.cmdlist.size()) {
                line = c.cmdlist[c.cmd_next++];
                if (line.empty()) {
                    p->error = 1;
                    p->blkcmd_mode = 0;
                    set_errmsg(p, BLKCMD_EMPTY_ENTRY);
                    output_error_msg(p, "get_command");
                    return Next::end;
                }
                return Next::line;
            }
            p->blkcmd_mode = 0;
            c.cmdlist.clear();
            c.cmd_next = 0;
            if (!p->batch_mode && !c.source) reply(PROMPT_NEXT);
            continue;
        }
        if (c.source) {
            if (!read_line(c.source.get(), line, LINE_READ_MAX)) {
                c.source.reset();
                return Next::end;
            }
        } else {
            errno = 0;
            if (!read_line(stdin, line, LINE_READ_MAX)) end_of_standard_input(c);
        }
        if (line == "\n") continue;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return Next::line;
    }
}

bool gate_open(std::string_view line) {
    for (std::string_view prefix : OPEN_PREFIXES) {
        if (line.starts_with(prefix)) return true;
    }
    return false;
}

// Step 6: "@" makes a script or definition file the source of the rest of the call.
bool open_script(CommandCall& c, const std::string& line, OpenScripts& open) {
    INPUT* p = c.p;
    if (p->connected != 1) {
        set_error_msg(p, "SQ0185");
        output_error_msg(p, "get_command");
        return false;
    }
    std::string name = line.substr(1);
    std::string path;
    // Scripts are named below the document tree: a full path or ".." is not found there.
    if (!safe_relative_path(name) || get_filepath(p, name, path) < 0) {
        p->errmsg.clear();
        set_errmsg(p, sqformat(p, "SQ0184", msg_args(name)) + "\n");
        output_error_msg(p, "get_command");
        return false;
    }
    const std::string key = OpenScripts::key(path);
    if (std::find(open.paths.begin(), open.paths.end(), key) != open.paths.end()) {
        set_error_msg(p, "SQ0187", msg_args(name));
        output_error_msg(p, "get_command");
        return false;
    }
    if (static_cast<int>(open.paths.size()) >= SCRIPT_NESTING_MAX) {
        set_error_msg(p, "SQ0199", msg_args(SCRIPT_NESTING_MAX));
        output_error_msg(p, "get_command");
        return false;
    }
    if (check_all_def(p, path) < 0) {
        output_error_msg(p, "check_all_def");
        return false;
    }
    c.script_name = name;
    File f(path, "r");
    if (!f) {
        set_errmsg(p, sqformat(p, "SQ0184", msg_args(path)) + "\n");
        output_error_msg(p, "get_command");
        return false;
    }
    if (line.find(".cmp") != std::string::npos || line.find(".cmr") != std::string::npos) {
        auto slash = path.rfind('/');
        c.presentation_dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    set_capped(p->defpath, path, PATH_CAP);
    p->cmdlog_recording = 0;
    c.source = std::move(f);
    open.paths.push_back(key);
    return true;
}

// Step 3: a "blkcmd=" line with entries becomes the command list.
bool take_command_list(CommandCall& c, const std::string& line) {
    std::string value = line.substr(BLKCMD.size());
    for (int i = 0; i < 2 && !value.empty() && value.back() == '\v'; ++i) value.pop_back();
    c.cmdlist.clear();
    c.cmd_next = 0;
    if (value.empty()) return false;
    c.cmdlist = get_list2(value, MAX_BLKCMD_ENTRIES, BLKCMD_SEPARATOR);
    c.p->blkcmd_mode = 1;
    return true;
}

Outcome dispatch(CommandCall& c, std::string& line) {
    INPUT* p = c.p;
    if (!line.empty() && line[0] == 'U') remove_semicolon(line);
    const Keyword* k = find_keyword(line);
    if (k == nullptr) return handle_missing_command(p, line) < 0 ? Outcome::terminal : Outcome::setting;
    return k->handler(c, *k, line);
}

// run_call's result when its source ended before any command completed a job or a block.
constexpr int SOURCE_ENDED = 1;

int run_call(CommandCall& c) {
    INPUT* p = c.p;
    std::string line;
    OpenScripts open;
    if (c.source) open.paths.push_back(OpenScripts::key(p->defpath));
    for (;;) {
        if (next_line(c, line) == Next::end) return SOURCE_ENDED;
        if (line.starts_with(BLKCMD) && take_command_list(c, line)) continue;
        remove_white(line);
        audit_info_command(p, line);
        if (p->cmdlog_recording && rptcmdput(p, line) < 0) return 0;
        if (p->user_set != 1 && p->connected != 1 && !gate_open(line)) {
            set_error_msg(p, "SQ0185");
            output_error_msg(p, "get_command");
            return 0;
        }
        if (!line.empty() && line[0] == '@') {
            if (!open_script(c, line, open)) return 0;
            continue;
        }
        switch (dispatch(c, line)) {
        case Outcome::exit: return -1;
        case Outcome::terminal: return 0;
        case Outcome::setting:
        case Outcome::setting_uncut: break;
        }
        if (p->blkcmd_mode != 1 && !c.source && !p->batch_mode) reply(PROMPT_NEXT);
    }
}

}  // namespace

int handle_missing_command(INPUT* p, std::string_view line) {
    bool listed = p->compound == 1;
    for (BlockCode code : LISTED_BLOCKS) listed = listed || p->state == code;
    if (listed) {
        set_errmsg(p, sqformat(p, "SQ0213", msg_args(line)) + "\n");
        return 0;
    }
    set_errmsg(p, sqformat(p, "SQ0214", msg_args(line)) + "\n");
    out_error_msg(p);
    return -1;
}

int get_command(INPUT* p, std::string_view path, int flag) {
    init_command(p);
    recheck_page_files();  // a template may have changed since the last definition ran
    if (flag == 1) p->out_type = OUT_PDF;
    p->errmsg.clear();
    p->framesize = 20;
    p->gen_image = 0;
    p->error = 0;
    p->compound = 0;
    p->frame = 0;
    p->multipage = 1;
    p->single_page_path.clear();
    p->framelist.clear();
    p->setjs = 1;
    p->fborder = 1;
    p->blkcmd_mode = 0;

    CommandCall c(p, flag);
    if (p->batch_mode || !path.empty()) {
        c.source.open(std::string(path), "r");
        if (!c.source) {
            // A batch run ends as a failed job: its caller prints the status line.
            set_error_msg(p, "SQ0184", msg_args(path));
            output_error_msg(p, "get_command");
            return 0;
        }
    }
    if (!p->batch_mode) p->repname.clear();
    p->defpath.clear();
    if (c.source) set_capped(p->defpath, path, PATH_CAP);
    if (rptcmdinit(p) < 0) return 0;
    if (!p->batch_mode) {
        p->compound_out = nullptr;
        if (!c.source) reply(PROMPT_FIRST);
    }
    int rc = run_call(c);
    if (rc < 0) return -1;
    if (rc == SOURCE_ENDED && p->batch_mode && !p->error) {
        // A batch file that ends inside a block, or holds settings only, ran nothing: a cut
        // definition must not pass for a finished job.
        set_errmsg(p, "Error: the definition " + std::string(path) +
                          " ends before a command or a block end line completed; nothing was run\n");
        out_error_msg(p);
    }
    // The one way out: the parameter copy, the list, the source and the log go.
    c.params_copy.clear();
    p->blkcmd_mode = 0;
    c.source.reset();
    rptcmdfree(p);
    return 0;
}
