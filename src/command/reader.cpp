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


char first_of(std::string_view v) { return v.empty() ? '\0' : v[0]; }

CommandServices& svc() { return command_services(); }

// The interpreter's row of the same keyword, applied outside definition mode and without
// a form runtime.
Step apply_interp(ReaderRun& r, const ReaderKeyword& k, std::string& line) {
    if ((k.opts & R_NOERROR) && r.p->error) return Step::next;
    for (const Keyword& ik : keyword_chain(k.word[0])) {
        if (ik.word != k.word) continue;
        HtmlRuntime* form = r.p->hrunp;
        r.p->hrunp = nullptr;
        ik.handler(r.interp, ik, line);
        r.p->hrunp = form;
        return Step::next;
    }
    return Step::next;
}

Step apply_text(ReaderRun& r, const ReaderKeyword& k, std::string& line) {
    INPUT* p = r.p;
    std::string v = value_of(line);
    if (k.opts & R_TRIM) remove_white(v);
    if ((k.opts & R_NONEMPTY) && v.empty()) return Step::next;
    if ((k.opts & R_NOERROR) && p->error) return Step::next;
    if (k.opts & R_SEMI) remove_semicolon(v);
    std::string& field = p->*k.text;
    if (k.opts & R_APPEND) field += v;
    else if (k.cap > 0) set_capped(field, v, k.cap);
    else field = std::move(v);
    return Step::next;
}

Step apply(ReaderRun& r, const ReaderKeyword& k, std::string& line) {
    INPUT* p = r.p;
    char f = first_of(value_of(line));
    switch (k.act) {
    case Act::ignore: return Step::next;
    case Act::interp: return apply_interp(r, k, line);
    case Act::text: return apply_text(r, k, line);
    case Act::number:
        if (!((k.opts & R_NOERROR) && p->error)) p->*k.number = std::atoi(value_of(line).c_str());
        return Step::next;
    case Act::first1:
        if (f == '1') p->*k.number = 1;
        return Step::next;
    case Act::first0:
        if (f == '0') p->*k.number = 0;
        return Step::next;
    case Act::zero: p->*k.number = 0; return Step::next;
    case Act::block:
        p->state = BlockCode{k.code};
        return Step::next;
    case Act::call: return k.call(r, k, line);
    }
    return Step::next;
}

void cut_at_last_semicolon(std::string& sql) {
    auto at = sql.rfind(';');
    if (at != std::string::npos) sql.resize(at);
}

bool keyword_matches(const ReaderKeyword& k, std::string_view line) {
    std::size_t n = k.compare ? k.compare : k.word.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= k.word.size()) return i >= line.size();  // compared past the word: the line ends there too
        if (i >= line.size() || line[i] != k.word[i]) return false;
    }
    return true;
}

// The selected run values, or the definition's own list when the run had none.
std::optional<std::string_view> opt(bool given, const std::string& text) {
    if (!given) return std::nullopt;
    return std::string_view(text);
}

}  // namespace

const ReaderKeyword* match_reader_keyword(std::span<const ReaderKeyword> table, std::string_view line) {
    for (const ReaderKeyword& k : table) {
        if (keyword_matches(k, line)) return &k;
    }
    return nullptr;
}

std::span<const ReaderKeyword> parse_rpt_keywords();
std::span<const ReaderKeyword> parse_cht_keywords();
std::span<const ReaderKeyword> parse_par_keywords();
std::span<const ReaderKeyword> parse_car_keywords();
std::span<const ReaderKeyword> parse_car_img_keywords();
std::span<const ReaderKeyword> parse_img_keywords();

const ReaderKeyword* reader_keyword(ReaderKind kind, std::string_view line) {
    switch (kind) {
    case ReaderKind::report: return match_reader_keyword(parse_rpt_keywords(), line);
    case ReaderKind::chart: return match_reader_keyword(parse_cht_keywords(), line);
    case ReaderKind::parameter: return match_reader_keyword(parse_par_keywords(), line);
    case ReaderKind::chart_parameter: return match_reader_keyword(parse_car_keywords(), line);
    case ReaderKind::image_parameter: return match_reader_keyword(parse_car_img_keywords(), line);
    case ReaderKind::image: return match_reader_keyword(parse_img_keywords(), line);
    }
    return nullptr;
}

Step reader_fail(ReaderRun& r, std::string_view id, std::string_view arg) {
    INPUT* p = r.p;
    if (arg.data() != nullptr) set_errmsg(p, sqformat(p, id, msg_args(arg)) + "\n");
    else set_errmsg(p, std::string(sqgetmsg(p, id, 1)));
    r.rc = -1;
    return Step::end;
}

bool open_definition(ReaderRun& r, const std::string& path) {
    r.file.open(path, "r");
    if (r.file) {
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
        path.clear();
    }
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

int read_definition(ReaderRun& r, std::span<const ReaderKeyword> table, std::string_view end_words) {
    INPUT* p = r.p;
    std::string line;
    while (read_line(r.file, line, LINE_READ_MAX)) {
        auto lf = line.rfind('\n');
        if (lf != std::string::npos && lf != 0) line.resize(lf);
        remove_white(line);
        const ReaderKeyword* k = match_reader_keyword(table, line);
        if (k == nullptr) {
            reader_fail(r, r.msg.unknown, line);
            r.file.reset();
            return -1;
        }
        Step s = apply(r, *k, line);
        if (s == Step::end) {
            r.file.reset();
            return r.rc;
        }
        if (s == Step::next) cut_at_last_semicolon(p->sql);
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
    p->params = list;
    if (!p->params.empty()) {
        r.params_copy = p->params;
        r.copy_taken = true;
    }
    return 0;
}

// ---- shared actions ----

Step act_startqry_append(ReaderRun& r, const ReaderKeyword& k, std::string& line) {
    std::string v = value_of(line);
    sub_macro(r.p->user, v);
    if (k.opts & R_TRIM) remove_white(v);
    if (k.code == 1) r.p->sql = std::move(v);  // replaces
    else r.p->sql += v;
    if (r.p->sql.size() > SQL_CAP - 1) r.p->sql.resize(SQL_CAP - 1);
    return Step::next;
}

Step act_template(ReaderRun& r, const ReaderKeyword&, std::string& line) {
    INPUT* p = r.p;
    std::string v = value_of(line);
    remove_white(v);
    if (!v.empty() && !v.starts_with("none.html")) {
        if (!safe_relative_path(v)) {
            set_errmsg(p, INVALID_DOCUMENT_PATH);
            r.rc = -1;
            return Step::end;
        }
        set_capped(p->template_, v, TEMPLATE_CAP);
    } else if (!p->default_template.empty() && p->compound == 0) {
        p->template_ = p->default_template;
    }
    return Step::next;
}

Step act_row_num(ReaderRun& r, const ReaderKeyword&, std::string& line) {
    r.p->row_num = std::atoi(value_of(line).c_str());
    if (r.p->row_num < 1) return reader_fail(r, r.msg.row_num);
    return Step::next;
}

Step act_paramval(ReaderRun& r, const ReaderKeyword&, std::string& line) {
    if (save_parameter(r.p, value_of(line)) < 0) {
        r.rc = -1;
        return Step::end;
    }
    return Step::next;
}

Step act_spblk(ReaderRun& r, const ReaderKeyword& k, std::string& line) {
    std::string v = value_of(line);
    if (v.empty()) return Step::next;
    if (k.code == 1) {
        r.spblk = std::move(v);
        r.spblk_given = true;
    } else {
        r.spblkpost = std::move(v);
        r.spblkpost_given = true;
    }
    return Step::next;
}

// "statement|~name|~": the table is made at once; with run values (code 1) they are put in
// first, in one pass, so a value is never searched again.
Step act_temptab(ReaderRun& r, const ReaderKeyword& k, std::string& line) {
    INPUT* p = r.p;
    std::string v = value_of(line);
    if (v.empty()) return Step::next;
    std::string name;
    get_temptab_name(p, name, v);
    std::string statement = get_temptab_statement(v);
    if (k.code == 1 && !r.run_values.empty()) {
        statement = substitute(statement, r.run_values, ValueForm::sql_literal);
        if (statement.size() > SQL_CAP - 1) return reader_fail(r, "SQ0262");
    }
    if (statement.size() > SQL_CAP - 1) statement.resize(SQL_CAP - 1);
    if (svc().execute_temporary_table(p, statement, name) != 0) {
        p->error = 1;
        r.rc = -1;
        return Step::end;
    }
    return Step::next;
}

Step act_path_text(ReaderRun& r, const ReaderKeyword& k, std::string& line) {
    INPUT* p = r.p;
    std::string v = value_of(line);
    remove_white(v);
    if (k.code == 1) {  // the extension is dropped
        auto dot = v.find('.');
        if (dot != std::string::npos) v.resize(dot);
        remove_white(v);
    }
    // A chart template may be the user's own ("user/<name>"): only the name after it is used,
    // so only that is checked. A parameter file is a plain name in the shared template folder.
    bool ok = true;
    if (!v.empty() && v != "none") {
        if (k.text == &INPUT::pmfile) {
            ok = safe_name(v);
        } else {
            std::string_view checked = v;
            if (auto u = checked.find("user/"); u != std::string_view::npos) checked.remove_prefix(u + 5);
            ok = safe_relative_path(checked);
        }
    }
    if (!ok) {
        set_errmsg(p, INVALID_DOCUMENT_PATH);
        r.rc = -1;
        return Step::end;
    }
    set_capped(p->*k.text, v, NAME128_CAP);
    return Step::next;
}

// An ungrouped chart ignores the line.
Step act_combo_chart(ReaderRun& r, const ReaderKeyword&, std::string&) {
    INPUT* p = r.p;
    if (p->grouping == 0) return Step::next;
    if (p->state == STATE_CHART) return reader_fail(r, r.msg.combo);
    p->combo_chart = 1;
    return Step::next;
}

Step act_mapfile(ReaderRun& r, const ReaderKeyword& k, std::string& line) {
    INPUT* p = r.p;
    if (p->state == STATE_CHART) return reader_fail(r, r.msg.mapfile);
    if (k.code == 1) return Step::next;  // image readers: no map
    std::string v = value_of(line);
    if (!v.empty() && !safe_relative_path(v)) {
        set_errmsg(p, INVALID_DOCUMENT_PATH);
        r.rc = -1;
        return Step::end;
    }
    set_capped(p->mapfile, v, NAME128_CAP);
    return Step::next;
}

Step act_out_type(ReaderRun& r, const ReaderKeyword&, std::string& line) {
    r.p->out_type = r.force == 1 ? OUT_PDF : OutputType{std::atoi(value_of(line).c_str())};
    return Step::next;
}

Step act_user_max_rows(ReaderRun& r, const ReaderKeyword&, std::string& line) {
    int n = std::atoi(value_of(line).c_str());
    if (n < r.p->max_return_rows_cfg) r.p->max_return_rows = n;
    return Step::next;
}

Step act_rep_align(ReaderRun& r, const ReaderKeyword&, std::string& line) {
    r.p->rep_align = first_of(value_of(line)) == '1' ? 1 : 0;
    return Step::next;
}

// ---- end steps ----

void reader_row_cap(INPUT* p) {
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

bool reader_substitution(ReaderRun& r) {
    INPUT* p = r.p;
    if (p->params.empty()) return true;
    separateParameters(p, opt(r.spblk_given, r.spblk), opt(r.spblkpost_given, r.spblkpost),
                       opt(r.copy_taken, r.params_copy));
    return process_substitution(p) >= 0;
}

bool reader_pre_block(ReaderRun& r) {
    if (!r.spblk_given) return true;
    int rc = svc().execute_plsql_block(r.p, r.spblk, PLSQL_PRE);
    r.spblk.clear();
    r.spblk_given = false;
    if (rc < 0) {
        r.p->error = 1;
        if (r.p->errmsg.empty()) set_errmsg(r.p, "Error: the procedure call before the block failed\n");
        return false;
    }
    return true;
}

void reader_post_block(ReaderRun& r) {
    if (!r.spblkpost_given) return;
    int rc = svc().execute_plsql_block(r.p, r.spblkpost, PLSQL_POST);
    r.spblkpost.clear();
    r.spblkpost_given = false;
    if (rc < 0) out_error_msg(r.p);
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
        int rc = svc().check_substyle(p);
        if (rc < 0) return rc;
        return rc == 1 ? svc().process_drill_report(p, m) : svc().process_drill_to_style(p, m);
    }
    case Engine::drill_to_style: return svc().process_drill_to_style(p, m);
    case Engine::chart:  // chart and cube definitions have readers of their own
    case Engine::cube:
    case Engine::report_list: break;
    }
    return svc().process_report_list(p, m);
}
