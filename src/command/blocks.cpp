// Blocks: start keywords record the block kind; end keywords finish a definition file,
// print the pending error, or hand the gathered settings to the engine or builder that the
// block kind, report style and output type select.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/chart.h"
#include "command/cmdlog.h"
#include "command/command.h"
#include "command/command_services.h"
#include "command/params.h"
#include "command/reader.h"
#include "core/codes.h"
#include "core/filepath.h"
#include "core/plsql.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "engines/engine_choice.h"

namespace {


CommandServices& svc() { return command_services(); }

// Step 2 of every end keyword: false when nothing is to run (error printed, or the
// definition file finished).
bool end_opening(CommandCall& c, std::string_view end_line, bool close_image_script = false) {
    // A pending error is tested before an open definition, so a definition that met an error is
    // discarded here and never reaches finish_definition. Both cases return false, and the caller
    // then has to end the block without running anything.
    INPUT* p = c.p;
    if (p->error) {
        c.def.discard();
        // This is done only when the caller asks for it, as kw_com_end does, and only while image
        // output is on.
        if (close_image_script && p->gen_image == 1) p->image_script.close();
        out_error_msg(p);
        return false;
    }
    if (c.def.on) {
        finish_definition(c, end_line);
        return false;
    }
    return true;
}

// Applies the user's row limit. With user_max_rows 500, a row_num of 0 or 800 becomes 500 and 200
// stays; a limit of 0 or less changes nothing.
void row_cap(INPUT* p) {
    if (p->user_max_rows > 0 && (p->row_num < 1 || p->row_num >= p->user_max_rows)) p->row_num = p->user_max_rows;
}

// Runs the PL/SQL block given to go before the engine. False means it failed and its error is
// already printed, so the caller must return without running the engine or post_block. With no
// block given the result is true.
bool pre_block(CommandCall& c) {
    if (!c.spblk_given) return true;
    int rc = svc().execute_plsql_block(c.p, c.spblk, PLSQL_PRE);
    // The text and its flag are dropped before rc is looked at, so a failed block cannot run again
    // at the next end keyword.
    c.spblk.clear();
    c.spblk_given = false;
    if (rc < 0) {
        out_error_msg(c.p);
        return false;
    }
    return true;
}

// Counterpart of pre_block for after the engine. A failure is only printed, because the engine's
// work is already done and nothing later depends on the result.
void post_block(CommandCall& c) {
    if (!c.spblkpost_given) return;
    int rc = svc().execute_plsql_block(c.p, c.spblkpost, PLSQL_POST);
    c.spblkpost.clear();
    c.spblkpost_given = false;
    if (rc < 0) out_error_msg(c.p);
}

// An engine's failure is printed as it left it.
int run(INPUT* p, int rc) {
    if (rc < 0) out_error_msg(p);
    return rc;
}

int run_cache(INPUT* p, bool applet) {
    // Set in both cases, so a value of 1 left by an earlier run does not carry over into a plain
    // cache report.
    p->javareport = applet ? 1 : 0;
    return run(p, svc().build_cache_data(p));
}

// Runs the engine chosen for a report, cross-tab or cube block (charts go through make_chart).
void run_engine(INPUT* p, Engine engine) {
    switch (engine) {
    case Engine::cache: run_cache(p, false); return;
    case Engine::cache_java_report: run_cache(p, true); return;
    case Engine::crosstab: run(p, svc().process_crosstab(p, 0)); return;
    case Engine::cube: run(p, svc().process_cube(p, 0)); return;
    case Engine::drill_report: run(p, svc().process_drill_report(p, 0)); return;
    case Engine::drill_chart: run(p, svc().process_drill_chart(p, 0)); return;
    case Engine::query_list: run(p, svc().process_query_list(p, 0)); return;
    case Engine::master_detail: run(p, svc().master_detail_report(p, 0)); return;
    case Engine::substyle:
        // The engine choice alone does not settle this case: check_substyle decides at run time
        // between the drill report and the drill-to-style engine.
        if (svc().check_substyle(p) == 1) run(p, svc().process_drill_report(p, 0));
        else run(p, svc().process_drill_to_style(p, 0));
        return;
    case Engine::drill_to_style: run(p, svc().process_drill_to_style(p, 0)); return;
    case Engine::refused:  // a presentation member's choice; never made for a block end
    case Engine::chart:    // made by make_chart
    case Engine::report_list: break;
    }
    // Every case that does work returns inside the switch, so only those that break out,
    // report_list among them, arrive at this default engine.
    run(p, svc().process_report_list(p, 0));
}

// Builds an argv-style array with a closing null: three members give four pointers, while callers
// pass a count of 3. The pointers lead into the strings of c.members, so that vector must not be
// changed or cleared while the array is in use.
std::vector<char*> member_pointers(CommandCall& c) {
    std::vector<char*> out;
    for (std::string& m : c.members) out.push_back(m.data());
    out.push_back(nullptr);
    return out;
}

void release_members(CommandCall& c) {
    c.members.clear();
    c.p->compound = 0;
}

// The image-chart script of a chart block. create_tree: make the document tree when the
// script cannot be opened at first. Returns false when the call is to end (result in rc).
enum class Image { made, failed, tree_failed };

Image open_image_script(CommandCall& c, bool create_tree, std::string& folder, std::string& name) {
    INPUT* p = c.p;
    std::string path;
    // Both names must pass safe_name before a path is built from them. The user name is not
    // checked for temporary output. A refused name leaves placed at -2 but skips the tree creation
    // below, so it ends as SQ0365.
    bool names_ok = safe_name(p->repname) && (p->tmp_output == 1 || safe_name(p->user));
    // In the run's private folder beside the chart, once the chart's lock is held.
    int placed = names_ok ? chart_script_path(p, path) : -2;
    // The tree is created at most once and the path is then asked for again. If that fails too,
    // the script stays unopened and the test below reports it.
    if (placed == -2 && names_ok && create_tree) {
        if (svc().create_dir(p) < 0) return Image::tree_failed;
        placed = chart_script_path(p, path);
    }
    if (placed == 0) p->image_script.open(path, "w");
    if (!p->image_script) {
        // On -1 no message is set here, so the one printed is whatever p already holds. A refused
        // name, a missing folder or a failed open gets SQ0365.
        if (placed != -1) set_error_msg(p, "SQ0365");
        out_error_msg(p);
        return Image::failed;
    }
    if (extract_file(path, folder, name) != 0) {
        p->image_script.close();
        set_error_msg(p, "SQ0366");
        out_error_msg(p);
        return Image::failed;
    }
    svc().set_java_path(p->image_script.get(), folder, p->language);
    return Image::made;
}

// The chart of a chart block, as an image when asked for. A chart whose engine failed is
// not drawn: its data files are not this run's.
Outcome make_chart(CommandCall& c, bool create_tree) {
    INPUT* p = c.p;
    // A fourth axis, given in the block or already set in p, rules out the image path even when
    // gen_image is 1. The chart then runs as an ordinary one and no script is opened.
    if (c.axis4_given || !p->axis4.empty() || p->gen_image != 1) {
        run(p, svc().process_chart_list(p, 0));
        post_block(c);
        return Outcome::terminal;
    }
    std::string folder, name;
    switch (open_image_script(c, create_tree, folder, name)) {
    case Image::tree_failed: return Outcome::exit;
    case Image::failed: return Outcome::terminal;
    case Image::made: break;
    }
    svc().prepare_image_data(p);
    int rc = run(p, svc().process_chart_list(p, 0));
    // gen_image is tested again because it was 1 on entry and the engine call may have changed it.
    if (rc < 0 || p->gen_image != 1) {
        // Nothing is drawn: the script, which holds the environment, goes.
        p->image_script.close();
        std::remove((folder + "/" + name).c_str());
    } else if (svc().gen_image_chart(p, p->image_script, folder, name) < 0) {  // closes the script
        // A failed drawing ends the block before post_block, whereas a failed engine run still
        // goes on to it.
        out_error_msg(p);
        return Outcome::terminal;
    }
    post_block(c);
    return Outcome::terminal;
}

// A reader records nothing: the block code, with the CSV list's style and an image chart's
// default template.
Outcome reader_block_start(ReaderRun& r, BlockCode code) {
    INPUT* p = r.p;
    p->state = code;
    if (code == STATE_CSV) p->repstyle = STYLE_CSV;
    if (r.image()) r.template_name = code == STATE_CHART ? "default3D" : "default2D";
    return Outcome::setting;
}

}  // namespace

Outcome kw_block_start(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    const BlockCode code{k.code};
    // Handled ahead of the switch, so a reader neither writes to the command log nor touches the
    // member list or form runtime.
    if (c.reader) return reader_block_start(*c.reader, code);
    switch (code) {
    case STATE_REPORT:
    case STATE_PARA:
        p->state = code;
        // The start line is logged only when no definition path is set. The recording flag is
        // raised before rptcmdput is called.
        if (p->defpath.empty()) {
            p->cmdlog_recording = 1;
            if (rptcmdput(p, line) < 0) return Outcome::terminal;
        }
        return Outcome::setting;
    case STATE_CROSS:
    case STATE_PCROSS:
        // Logs the start line only if recording is not already on. The state is set afterwards, so
        // a failed log write leaves the earlier block kind in place.
        if (!p->cmdlog_recording) {
            p->cmdlog_recording = 1;
            if (rptcmdput(p, line) < 0) return Outcome::terminal;
        }
        p->state = code;
        return Outcome::setting;
    case STATE_CSV:
        p->state = code;
        p->repstyle = STYLE_CSV;
        return Outcome::setting;
    case STATE_COMPOUND:
    case STATE_PCOMPOUND:
        p->state = code;
        p->compound = 1;
        // Names collected for an earlier block must not be passed on with this one.
        c.members.clear();
        return Outcome::setting;
    case STATE_PFRAME:
        p->state = code;
        p->frame = 1;
        c.members.clear();
        return Outcome::setting;
    // Unlike STATE_PFRAME this leaves the member list alone, since the plain frame end does not
    // pass members to its engine.
    case STATE_FRAME:
        p->state = code;
        p->frame = 1;
        return Outcome::setting;
    case STATE_PROCEDURE_FORM:
        p->state = code;
        init_html_runtime(&c.form_runtime);
        c.form_active = true;
        // p now points into c, so c must outlive this use; kw_frm_end and kw_bldform reset the
        // pointer.
        p->hrunp = &c.form_runtime;
        return Outcome::setting;
    default:
        p->state = code;
        return Outcome::setting;
    }
}

Outcome kw_frm_start(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    auto semi = line.find(';');
    if (semi == std::string::npos) {
        set_error_msg(p, "SQ0206");
        output_error_msg(p, "get_command");
        return Outcome::terminal;
    }
    p->state = STATE_PARAMETER_FORM;
    init_html_runtime(&c.form_runtime);
    c.form_active = true;
    p->hrunp = &c.form_runtime;
    // The name is all that follows the first semicolon, cut to FORM_NAME_CAP: "a;b;c" gives "b;c".
    // kw_frm_end later builds the form under this name.
    set_capped(c.form_runtime.def_name, line.substr(semi + 1), FORM_NAME_CAP);
    return Outcome::setting;
}

Outcome kw_query_end(CommandCall& c, const Keyword& k, std::string& line) {
    if (c.reader) return reader_block_end(c, k);
    if (!end_opening(c, line)) return Outcome::terminal;
    if (!pre_block(c)) return Outcome::terminal;
    run(c.p, svc().process_query_list(c.p, 0));
    post_block(c);
    return Outcome::terminal;
}

Outcome kw_cross_end(CommandCall& c, const Keyword& k, std::string& line) {
    if (c.reader) return reader_block_end(c, k);
    if (!end_opening(c, line)) return Outcome::terminal;
    if (!pre_block(c)) return Outcome::terminal;
    run(c.p, svc().process_crosstab(c.p, 0));
    post_block(c);
    return Outcome::terminal;
}

Outcome kw_cube_end(CommandCall& c, const Keyword& k, std::string& line) {
    if (c.reader) return reader_block_end(c, k);
    if (!end_opening(c, line)) return Outcome::terminal;
    if (!pre_block(c)) return Outcome::terminal;
    run(c.p, svc().process_cube(c.p, 0));
    post_block(c);
    return Outcome::terminal;
}

Outcome kw_chart_end(CommandCall& c, const Keyword& k, std::string& line) {
    if (c.reader) return reader_block_end(c, k);
    // The cap comes before end_opening, so it also applies when the block only finishes a
    // definition file.
    row_cap(c.p);
    if (!end_opening(c, line)) return Outcome::terminal;
    if (!pre_block(c)) return Outcome::terminal;
    return make_chart(c, true);
}

Outcome kw_report_end(CommandCall& c, const Keyword& k, std::string& line) {
    if (c.reader) return reader_block_end(c, k);
    INPUT* p = c.p;
    row_cap(p);
    if (!end_opening(c, line)) return Outcome::terminal;
    if (!pre_block(c)) return Outcome::terminal;
    // The engine is chosen after pre_block, from the settings as they stand at that point.
    run_engine(p, select_engine(*p, Caller::block_end));
    post_block(c);
    return Outcome::terminal;
}

Outcome kw_para_end(CommandCall& c, const Keyword& k, std::string&) {
    if (c.reader) return reader_block_end(c, k);
    INPUT* p = c.p;
    row_cap(p);
    // A parameterised definition always ends with "para-end", whatever was typed.
    if (!end_opening(c, "para-end")) return Outcome::terminal;
    if (!p->params.empty()) {
        // An empty optional means the text was not given, which differs from one given but empty.
        // The views refer to strings held in c, so those must stay unchanged during the call.
        std::optional<std::string_view> pre, post, copy;
        if (c.spblk_given) pre = c.spblk;
        if (c.spblkpost_given) post = c.spblkpost;
        if (c.params_copy_taken) copy = c.params_copy;
        separateParameters(p, pre, post, copy);
        // Substitution comes before pre_block, so a failure here stops the run before any PL/SQL
        // has been executed.
        if (process_substitution(p) < 0) {
            out_error_msg(p);
            return Outcome::terminal;
        }
    }
    if (!pre_block(c)) return Outcome::terminal;
    // The choice must be made while p->state still holds the parameterised code, because the
    // switch below overwrites it.
    const Engine engine = select_engine(*p, Caller::parameter_end);
    // The parameterised block codes run as the plain ones.
    switch (engine) {
    case Engine::chart:
        // STATE_PCHART becomes STATE_CHART and any other state that led to a chart becomes
        // STATE_CHART2D. The false below means a missing document tree is not created for this
        // form.
        p->state = p->state == STATE_PCHART ? STATE_CHART : STATE_CHART2D;
        return make_chart(c, false);
    case Engine::crosstab: p->state = STATE_CROSS; break;
    case Engine::cube: p->state = STATE_CUBE; break;
    case Engine::substyle: p->state = STATE_REPORT; break;
    default: break;
    }
    run_engine(p, engine);
    post_block(c);
    return Outcome::terminal;
}

Outcome kw_com_end(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    // The result only decides whether an engine runs. The members are released on every path,
    // including a pending error or a finished definition, so the next block starts without them.
    if (end_opening(c, line, true)) {
        std::vector<char*> argv = member_pointers(c);
        int count = static_cast<int>(c.members.size());
        int rc = line.starts_with("cmr-end")
                     ? svc().parsePresentationPar(p, "", p->params, argv.data(), count, c.presentation_dir, p->login)
                     : svc().process_compound(p, argv.data(), count, c.presentation_dir, p->login);
        run(p, rc);
    }
    release_members(c);
    return Outcome::terminal;
}

Outcome kw_p_end(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    // Noted before finish_definition is called, so the test after it goes by the block as it stood
    // when the end keyword came.
    bool temporary = c.def.on && p->state == STATE_TMPSP;
    bool saved = false;
    if (p->error || c.def.on) {
        if (p->error) {
            // Called for its discard and error print; its result is not needed because the error
            // has already settled the outcome.
            end_opening(c, line);
            return Outcome::terminal;
        }
        saved = finish_definition(c, line);
        if (!temporary || !saved) return Outcome::terminal;
        // A temporary procedure, once saved, is parsed at once from its scratch file. Any other
        // definition stops after saving.
        c.script_name = p->scratch_path;
        p->state = STATE_PROCEDURE_FORM;
        run(p, svc().parse_sp(p, c.script_name, p->login, 0));
        return Outcome::terminal;
    }
    // With no script name the keyword ends quietly, with no error.
    if (!c.script_name.empty())
        run(p, svc().process_procedure(p, c.script_name, c.password_flag, p->login, 0));
    return Outcome::terminal;
}

Outcome kw_frame_end(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (!end_opening(c, line)) return Outcome::terminal;
    if (line.starts_with("framepar-end")) {
        std::vector<char*> argv = member_pointers(c);
        run(p, svc().parsePresentationPar(p, "", p->params, argv.data(), static_cast<int>(c.members.size()),
                                          c.presentation_dir, p->login));
    } else {
        run(p, svc().process_frame(p, c.presentation_dir, p->login));
    }
    return Outcome::terminal;
}

Outcome kw_frm_end(CommandCall& c, const Keyword&, std::string&) {
    INPUT* p = c.p;
    // Both the flag and the pointer are needed: an end without a matching start, or one after the
    // form was already built, gives SQ0204.
    if (!c.form_active || p->hrunp == nullptr) {
        set_error_msg(p, "SQ0204");
        output_error_msg(p, "get_command");
        return Outcome::terminal;
    }
    p->state = STATE_PARAMETER_FORM;
    svc().build_html_runtime_form(p, c.form_runtime.def_name, p->login, 0, 0);
    // Pushes the buffered form output out now rather than at a later flush or program exit.
    std::fflush(stdout);
    p->hrunp = nullptr;
    c.form_active = false;
    return Outcome::terminal;
}

// Builds a form from the name on this one line, with no start keyword needed. It passes 1 as the
// last argument where kw_frm_end passes 0, and it drops any form begun earlier.
Outcome kw_bldform(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_PARAMETER_FORM;
    svc().build_html_runtime_form(p, value_of(line), p->login, 0, 1);
    p->hrunp = nullptr;
    c.form_active = false;
    return Outcome::terminal;
}
