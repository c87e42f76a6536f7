/*
 * Runs a saved definition from its file: the path is resolved and opened, then lines are matched
 * to keywords whose handlers fill the INPUT context, until an end keyword calls the reader's own
 * end function. That function picks from the end steps below (row cap, temporary tables,
 * substitution, pre-block call) before it starts an engine. ReaderRun carries the state between
 * them, and its rc becomes the result once a handler ends the run. Failure texts travel in
 * p->errmsg. take_run_values must come before read_definition, because the temporary-table handler
 * and the substitution use what it stores.
 */
#include "command/reader.h"

#include <cstdlib>
#include <optional>

#include "command/command_services.h"
#include "command/params.h"
#include "command/parse.h"
#include "core/codes.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/plsql.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "engines/engine_choice.h"

namespace {

CommandServices& svc() { return command_services(); }

void cut_at_last_semicolon(std::string& sql) {
    auto at = sql.rfind(';');
    if (at != std::string::npos) sql.resize(at);
}

// The selected run values, or the definition's own list when the run had none.
std::optional<std::string_view> opt(bool given, const std::string& text) {
    // A text that was given but is empty stays distinct from one that was not given. The view
    // points into the caller's string, which must outlive it.
    if (!given) return std::nullopt;
    return std::string_view(text);
}

}  // namespace

Outcome reader_fail(ReaderRun& r, std::string_view id, std::string_view arg) {
    INPUT* p = r.p;
    // Tests the pointer, not the length: an empty definition line still gets the formatted text,
    // while the default argument selects the plain one.
    if (arg.data() != nullptr) set_errmsg(p, sqformat(p, id, msg_args(arg)) + "\n");
    else set_errmsg(p, std::string(sqgetmsg(p, id, 1)));
    r.rc = -1;
    return Outcome::terminal;
}

Outcome reader_refuse_path(ReaderRun& r) {
    set_errmsg(r.p, INVALID_DOCUMENT_PATH);
    r.rc = -1;
    return Outcome::terminal;
}

Outcome reader_block_end(CommandCall& c, const Keyword& k) { return c.reader->end(*c.reader, k); }

bool open_definition(ReaderRun& r, const std::string& path) {
    r.file.open(path, "r");
    if (r.file) {
        // Stored only after the open succeeded, so r.path names a file that was really opened.
        r.path = path;
        return true;
    }
    INPUT* p = r.p;
    std::string text = sqformat(p, r.msg.open, msg_args(r.name));
    if (r.msg.open_newline) text += "\n";
    set_errmsg(p, text);
    return false;
}

bool resolve_definition(ReaderRun& r, std::string_view folder) {
    INPUT* p = r.p;
    std::string path;
    bool in_presentation = p->compound != 0 || p->frame != 0;
    if (in_presentation && !folder.empty()) {
        // A member is named below its presentation's folder.
        if (safe_relative_path(r.name)) path = std::string(folder) + "/" + r.name;
    } else if (get_filepath(p, r.name, path) < 0) {
        // An empty path stands for both refusals, a bad member name and a failed lookup, so one
        // test below handles them.
        path.clear();
    }
    // Whatever the lookup reported is dropped; the reader's own open message takes its place.
    p->errmsg.clear();
    p->error = 0;
    if (path.empty()) {
        std::string text = sqformat(p, r.msg.open, msg_args(r.name));
        if (r.msg.open_newline) text += "\n";
        set_errmsg(p, text);
        return false;
    }
    return open_definition(r, path);
}

int read_definition(ReaderRun& r, std::string_view end_words) {
    INPUT* p = r.p;
    std::string line;
    while (read_line(r.file, line, LINE_READ_MAX)) {
        auto lf = line.rfind('\n');
        if (lf != std::string::npos && lf != 0) line.resize(lf);
        remove_white(line);
        bool designer_only = false;
        const Keyword* k = reader_keyword(r.kind, line, designer_only);
        if (k == nullptr) {
            reader_fail(r, r.msg.unknown, line);
            r.file.reset();
            return -1;
        }
        // A designer-only line counts as a setting although no handler is called for it.
        Outcome o = designer_only ? Outcome::setting : k->handler(r.call, *k, line);
        if (o == Outcome::terminal || o == Outcome::exit) {
            r.file.reset();
            return r.rc;
        }
        // A handler answering setting_uncut skips this cut and leaves the statement as it is.
        if (o == Outcome::setting) cut_at_last_semicolon(p->sql);
    }
    r.file.reset();
    // Nothing ran: the caller must not take the run for a success.
    return set_errmsg(p, "Error: the definition " + r.name + " ends without its end line (" + std::string(end_words) +
                             ")\n");
}

int take_run_values(ReaderRun& r, char** argv, int argc, std::string_view bad_item_id) {
    INPUT* p = r.p;
    if (argc < 2) return 0;
    std::string list;
    // Starts at 1 because argv[0] is the definition name; items beyond MAX_RUN_PARAMETERS are
    // ignored.
    for (int i = 1; i < argc && i <= MAX_RUN_PARAMETERS; ++i) {
        std::string item = argv[i] ? argv[i] : "";
        std::string name, value;
        if (get_param_val(item, name, value) < 0) {
            set_errmsg(p, sqformat(p, bad_item_id, msg_args(item)));
            return -1;
        }
        if (!list.empty()) list += ';';
        list += name + "=" + value;
        r.run_values.emplace_back(std::move(name), std::move(value));
    }
    // Assigned after the loop, so a bad item leaves params untouched. The items "a=1" and "b=2"
    // give "a=1;b=2".
    p->params = list;
    if (!p->params.empty()) {
        r.call.params_copy = p->params;
        r.call.params_copy_taken = true;
    }
    return 0;
}

// ---- end steps ----

void reader_row_cap(INPUT* p) {
    // With a user limit of 100, a row_num of 0 or 500 becomes 100 and 20 stays. A limit of 0 or
    // less caps nothing.
    if (p->user_max_rows > 0 && (p->row_num < 1 || p->row_num >= p->user_max_rows)) p->row_num = p->user_max_rows;
}

bool reader_temptabs(ReaderRun& r) {
    if (r.p->temptab_list.empty()) return true;
    if (execute_temptab_list(r.p) == -1) {
        r.p->error = 1;
        return false;
    }
    return true;
}

// Has to run before reader_pre_block, which clears spblk and its flag; afterwards the pre-block
// text could no longer be passed on.
bool reader_substitution(ReaderRun& r) {
    INPUT* p = r.p;
    if (p->params.empty()) return true;
    const CommandCall& c = r.call;
    separateParameters(p, opt(c.spblk_given, c.spblk), opt(c.spblkpost_given, c.spblkpost),
                       opt(c.params_copy_taken, c.params_copy));
    return process_substitution(p) >= 0;
}

bool reader_pre_block(ReaderRun& r) {
    CommandCall& c = r.call;
    if (!c.spblk_given) return true;
    int rc = svc().execute_plsql_block(r.p, c.spblk, PLSQL_PRE);
    // The call is used up before its result is tested, so it cannot run a second time after a
    // failure.
    c.spblk.clear();
    c.spblk_given = false;
    if (rc < 0) {
        r.p->error = 1;
        if (r.p->errmsg.empty()) set_errmsg(r.p, "Error: the procedure call before the block failed\n");
        return false;
    }
    return true;
}

void reader_post_block(ReaderRun& r) {
    CommandCall& c = r.call;
    if (!c.spblkpost_given) return;
    int rc = svc().execute_plsql_block(r.p, c.spblkpost, PLSQL_POST);
    c.spblkpost.clear();
    c.spblkpost_given = false;
    // The engine has already succeeded here, so a failing post-block call is reported but does not
    // change the reader's result.
    if (rc < 0) out_error_msg(r.p);
}

Outcome reader_engine_ran(ReaderRun& r, int rc) {
    if (rc < 0) {
        r.p->error = 1;
        r.rc = -1;
        return Outcome::terminal;
    }
    reader_post_block(r);
    r.rc = 0;
    return Outcome::terminal;
}

void reader_frame_button(ReaderRun& r) {
    if (r.p->frame == 1) svc().set_frame_button(r.p, r.member_name, r.member);
}

int reader_report_engine(ReaderRun& r, bool presentation, std::string_view csv_refusal_id) {
    INPUT* p = r.p;
    const int m = r.member;
    auto cache = [&](bool applet) {
        p->javareport = applet ? 1 : 0;
        int rc = svc().build_cache_data(p);
        // After a failed build the definition path is emptied as well; the caller sees the
        // negative result.
        if (rc < 0) p->defpath.clear();
        return rc;
    };
    switch (select_engine(*p, presentation ? Caller::presentation_member : Caller::definition_reader)) {
    case Engine::refused: reader_fail(r, csv_refusal_id); return -1;
    case Engine::cache: return cache(false);
    case Engine::cache_java_report: return cache(true);
    case Engine::crosstab:
        p->state = STATE_CROSS;  // the parameterised cross-tab runs as the plain one
        return svc().process_crosstab(p, m);
    case Engine::drill_report: return svc().process_drill_report(p, m);
    case Engine::drill_chart: return svc().process_drill_chart(p, m);
    case Engine::query_list: return svc().process_query_list(p, m);
    case Engine::master_detail: return svc().master_detail_report(p, m);
    case Engine::substyle: {
        // A negative result is passed up as a failure, 1 selects the drill report, and other
        // results go to the drill-to-style engine.
        int rc = svc().check_substyle(p);
        if (rc < 0) return rc;
        return rc == 1 ? svc().process_drill_report(p, m) : svc().process_drill_to_style(p, m);
    }
    case Engine::drill_to_style: return svc().process_drill_to_style(p, m);
    case Engine::chart:  // chart and cube definitions have readers of their own
    case Engine::cube:
    case Engine::report_list: break;
    }
    // Reached by the three engines that break out of the switch: they all run as a plain report
    // list.
    return svc().process_report_list(p, m);
}
