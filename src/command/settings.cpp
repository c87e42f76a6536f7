// Setting keywords: each fills the run context and the interpreter reads on. In definition
// mode a setting marked for writing goes to the definition file instead (c.deferred).
#include <cstdlib>
#include <string>

#include "command/cmdlog.h"
#include "command/command.h"
#include "command/command_services.h"
#include "command/parse.h"
#include "command/params.h"
#include "command/reader.h"
#include "core/codes.h"
#include "core/files.h"
#include "core/plsql.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/strlist.h"

namespace {

// Taken by kw_rowpages when the value is below 1 or not a number.
constexpr int DEFAULT_ROWPAGES = 200;
constexpr int ONEPAGE_ROWPAGES = 25;
constexpr int DEFAULT_LABELSIZE = 3;
// Limits both the splitting of a "dimfmt" value and the index into the level and type arrays.
constexpr int MAX_DIMFMT = DIMFMT_ENTRIES;
constexpr const char* NO_CARTESIAN = "Error: QUOR-4000: User not allowed to execute SQL with Cartesian product\n";
// Block codes in which a temporary-table statement takes the run parameters.
constexpr BlockCode PARAMETERISED_BLOCKS[] = {STATE_PARA,  STATE_PCHART,      STATE_PCHART2D, STATE_DRILL,
                                         STATE_DRILL_CHART, STATE_PCROSS, STATE_PCUBE};

// An empty value gives '\0', which equals none of the digits tested by the handlers, so it takes
// their "other value" branch.
char first_of(std::string_view v) { return v.empty() ? '\0' : v[0]; }

std::string trimmed(std::string v) {
    remove_white(v);
    return v;
}

// Values naming files below the document tree must stay there.
bool refuse_path(INPUT* p, std::string_view value) {
    // True means refused, with the message already set. An empty value passes, since it names no
    // file.
    if (value.empty() || safe_relative_path(value)) return false;
    set_errmsg(p, INVALID_DOCUMENT_PATH);
    return true;
}

bool removes_trailing_semicolon(std::string& line) {
    remove_semicolon(line);
    return true;
}

}  // namespace

// ---- generic settings ----

Outcome set_text(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    std::string v = value_of(line);
    if (k.opts & OPT_TRIM) remove_white(v);
    // Tested after trimming and before deferral, so a blank value is neither applied nor written
    // to the definition file.
    if ((k.opts & OPT_NONEMPTY) && v.empty()) return Outcome::setting;
    // The line is deferred as it was typed. Path check, escaping and semicolon removal below work
    // on the value only when it is applied.
    if (!(k.opts & OPT_APPLY) && c.deferred(line)) return Outcome::setting;
    if ((k.opts & OPT_NOERROR) && p->error) return Outcome::setting;
    if ((k.opts & OPT_PATH) && refuse_path(p, v)) return Outcome::setting;
    if (k.opts & OPT_PERCENT) escape_char(v, '%', '%');
    if (k.opts & OPT_SPACES) v = replaceSpace(v);
    if (k.opts & OPT_SEMI) remove_semicolon(v);
    std::string& field = p->*k.text;
    // Appending takes the text whole; k.code, when above 0, is the cap of a replaced value.
    if (k.opts & OPT_APPEND) field += v;
    else if (k.code > 0) set_capped(field, v, static_cast<std::size_t>(k.code));
    else field = std::move(v);
    return Outcome::setting;
}

Outcome set_flag(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    char f = first_of(value_of(line));
    bool taken = true;
    int v = 0;
    // The options combine: OPT_FIRST0 with OPT_ELSE maps '0' to 0 and other values to 1;
    // OPT_FIRST1 with OPT_ELSE maps '1' to 1 and others to 0. Without OPT_ELSE an unmatched value
    // leaves the field alone.
    if ((k.opts & OPT_FIRST0) && f == '0') v = 0;
    else if ((k.opts & OPT_FIRST1) && f == '1') v = 1;
    else if (k.opts & OPT_ELSE) v = (k.opts & OPT_FIRST1) ? 0 : 1;
    else taken = false;
    if (!(k.opts & OPT_APPLY) && c.def.on) {
        // With OPT_W1 a value that would change nothing is kept out of the definition file;
        // without it the line is passed on whatever its value.
        if (taken || !(k.opts & OPT_W1)) c.deferred(line);
        return Outcome::setting;
    }
    if ((k.opts & OPT_NOERROR) && p->error) return Outcome::setting;
    if (taken) p->*k.number = v;
    return Outcome::setting;
}

Outcome set_number(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    if (!(k.opts & OPT_APPLY) && c.deferred(line)) return Outcome::setting;
    if ((k.opts & OPT_NOERROR) && p->error) return Outcome::setting;
    // atoi reads leading digits only: "12abc" gives 12 and "abc" gives 0. No range is checked
    // here, so keywords that need one have handlers of their own.
    p->*k.number = std::atoi(value_of(line).c_str());
    return Outcome::setting;
}

// A reader takes the value as the value-list limit, where it is below the configured one.
Outcome kw_user_max_rows(CommandCall& c, const Keyword& k, std::string& line) {
    if (!c.reader) return set_number(c, k, line);
    int n = std::atoi(value_of(line).c_str());
    // With a configured limit of 500, a value of 200 lowers the list limit and 800 leaves it as it
    // was.
    if (n < c.p->max_return_rows_cfg) c.p->max_return_rows = n;
    return Outcome::setting;
}

Outcome kw_write_only(CommandCall& c, const Keyword&, std::string& line) {
    // The result is not needed: there is no field to fill when the line is not deferred.
    c.deferred(line);
    return Outcome::setting;
}

// Accepting the line matters, because a reader ends its run on a line that matches no keyword.
Outcome kw_no_effect(CommandCall&, const Keyword&, std::string&) { return Outcome::setting; }

// ---- queries, run parameters, database calls ----

Outcome kw_startqry(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    if (c.reader) {
        // A saved statement may span several lines: each adds to it (OPT_APPEND).
        std::string v = value_of(line);
        // Macros are replaced before trimming and joining, so each piece is handled on its own.
        sub_macro(p->user, v);
        if (k.opts & OPT_TRIM) remove_white(v);
        // The pieces are joined as they stand; no blank is put between them.
        if (k.opts & OPT_APPEND) p->sql += v;
        else p->sql = std::move(v);
        // Applied after each piece, so a statement spread over many lines still keeps at most
        // SQL_CAP - 1 characters.
        if (p->sql.size() > SQL_CAP - 1) p->sql.resize(SQL_CAP - 1);
        return Outcome::setting;
    }
    auto at = line.rfind("group by");
    // Drops a "group by" that ends the line with no columns after it. The phrase is 8 characters
    // long, so "... group by" is cut, while in "... group by a" 10 characters remain and the line
    // stays. This precedes deferral, so the definition file gets the shortened line too.
    if (at != std::string::npos && line.size() - at == 8) line.resize(at);
    if (c.deferred(line)) return Outcome::setting;
    std::string v = value_of(line);
    sub_macro(p->user, v);
    set_capped(p->sql, v, SQL_CAP);
    // A reader does not do this here; read_definition cuts the statement after the line.
    remove_semicolon(p->sql);
    return Outcome::setting;
}

Outcome kw_paramval(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line)) return Outcome::setting;
    if (c.reader) {
        if (save_parameter(p, value_of(line)) >= 0) return Outcome::setting;
        // A saved definition with a bad parameter ends the run, whereas the interpreter prints the
        // message and reads on. A reader's params_copy is not refreshed either: it keeps the
        // values take_run_values stored.
        c.reader->rc = -1;
        return Outcome::terminal;
    }
    if (save_parameter(p, value_of(line)) < 0) {
        out_error_msg(p);
        return Outcome::setting;
    }
    // Copied only after a successful save, so params_copy matches params at this point.
    c.params_copy = p->params;
    c.params_copy_taken = true;
    return Outcome::setting;
}

Outcome kw_spblk(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    std::string v = value_of(line);
    // An empty call leaves an earlier one in place and does not raise the given flag.
    if (v.empty()) return Outcome::setting;
    if (c.deferred(line)) return Outcome::setting;
    // A reader keeps the call as it was saved.
    if (!c.reader) sub_macro(p->user, v);
    if (k.code == 1) {
        c.spblk = std::move(v);
        // The end steps test this flag and not the text, so the two must be set together. A later
        // line of the same keyword replaces the earlier call.
        c.spblk_given = true;
    } else {
        c.spblkpost = std::move(v);
        c.spblkpost_given = true;
    }
    return Outcome::setting;
}

namespace {

// A reader makes the table at once; a parameter run puts its run values in first, in one
// pass, so that a value is never searched again.
Outcome reader_temptab(ReaderRun& r, std::string_view value) {
    INPUT* p = r.p;
    if (value.empty()) return Outcome::setting;
    std::string v(value);
    std::string name;
    get_temptab_name(p, name, v);
    std::string statement = get_temptab_statement(v);
    // Only readers that called take_run_values have entries here; in other runs the statement goes
    // on as it was saved.
    if (!r.run_values.empty()) {
        statement = substitute(statement, r.run_values, ValueForm::sql_literal);
        // Substitution can lengthen the statement; over SQL_CAP - 1 characters it ends the run.
        // Without run values the text is cut to that length below.
        if (statement.size() > SQL_CAP - 1) return reader_fail(r, "SQ0262");
    }
    if (statement.size() > SQL_CAP - 1) statement.resize(SQL_CAP - 1);
    if (command_services().execute_temporary_table(p, statement, name) != 0) {
        p->error = 1;
        // Both marks are needed: read_definition returns rc on a terminal outcome, and p->error
        // tells later code that the run failed.
        r.rc = -1;
        return Outcome::terminal;
    }
    return Outcome::setting;
}

}  // namespace

Outcome kw_temptab(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line)) return Outcome::setting;
    if (c.reader) return reader_temptab(*c.reader, value_of(line));
    std::string v = value_of(line);
    std::string name;
    get_temptab_name(p, name, v);
    std::string statement = get_temptab_statement(v);
    if (statement.size() > SQL_CAP - 1) statement.resize(SQL_CAP - 1);
    // An "&" anywhere in the statement is enough to ask for substitution, even in a block type
    // that takes no parameters.
    bool parameterised = statement.find('&') != std::string::npos;
    // Depends on p->state at this line, so a line that changes the state, such as "drill=1",
    // counts only when it comes before the temporary table.
    for (BlockCode code : PARAMETERISED_BLOCKS) parameterised = parameterised || p->state == code;
    if (!statement.empty() && parameterised) {
        int length = 0;
        process_tt_substitution(p, statement, length);
    }
    command_services().execute_temporary_table(p, statement, name);
    return Outcome::setting;
}

Outcome kw_cartesian(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line)) return Outcome::setting;
    int count = std::atoi(value_of(line).c_str());
    // The value 2 is the one kw_allow_cartesian stores for a refusal, so that line has to come
    // first. Only the message is set; the interpreter reads on.
    if (p->user_allow_cartesian == 2 && count != 0) set_errmsg(p, NO_CARTESIAN);
    return Outcome::setting;
}

Outcome kw_allow_cartesian(CommandCall& c, const Keyword&, std::string& line) {
    // Anything but a leading '1' refuses, an empty value included. The line takes effect in
    // definition mode as well.
    c.p->user_allow_cartesian = first_of(value_of(line)) == '1' ? 1 : 2;
    return Outcome::setting;
}

Outcome kw_row_num(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    std::string v = value_of(line);
    if (c.reader) {
        // Stored before the test, and an empty value counts as 0, so in a reader "row_num="
        // without a number ends the run. The interpreter ignores an empty value.
        p->row_num = std::atoi(v.c_str());
        return p->row_num < 1 ? reader_fail(*c.reader, c.reader->msg.row_num) : Outcome::setting;
    }
    if (v.empty() || c.deferred(line)) return Outcome::setting;
    p->row_num = std::atoi(v.c_str());
    // The interpreter keeps the low value and reads on with the message set, where a reader stops.
    if (p->row_num < 1) set_errmsg(p, std::string(sqgetmsg(p, "SQ0203", 1)));
    return Outcome::setting;
}

Outcome kw_fetchmax(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    std::string v = value_of(line);
    if (v.empty() || c.deferred(line)) return Outcome::setting;
    int n = std::atoi(v.c_str());
    // "-5" becomes 0. Both fields take the result, and reader_row_cap treats a row_num of 0 as no
    // limit of its own.
    if (n < 0) n = 0;
    p->fetchmax = n;
    p->row_num = n;
    return Outcome::setting;
}

// ---- report layout and paging ----

Outcome kw_repstyle(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line)) return Outcome::setting;
    p->repstyle = ReportStyle{std::atoi(value_of(line).c_str())};
    // The drill chart is a block type as well as a style, so the state must follow; temporary
    // tables read after this line then take the run parameters.
    if (p->repstyle == STYLE_DRILL_CHART) p->state = STATE_DRILL_CHART;
    return Outcome::setting;
}

Outcome kw_drill(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    // Other values are dropped before deferral, so "drill=0" does not reach the definition file.
    if (first_of(value_of(line)) != '1') return Outcome::setting;
    if (c.deferred(line)) return Outcome::setting;
    p->repstyle = STYLE_DRILL;
    p->state = STATE_DRILL;
    return Outcome::setting;
}

Outcome kw_labelsize(CommandCall& c, const Keyword&, std::string& line) {
    if (c.deferred(line)) return Outcome::setting;
    int n = std::atoi(value_of(line).c_str());
    // "0", a negative number or text without digits gives 3.
    c.p->labelsize = n < 1 ? DEFAULT_LABELSIZE : n;
    return Outcome::setting;
}

Outcome kw_rep_align(CommandCall& c, const Keyword&, std::string& line) {
    if (c.deferred(line)) return Outcome::setting;
    char f = first_of(value_of(line));
    if (c.reader) {  // a reader knows "1" only
        c.p->rep_align = f == '1' ? 1 : 0;
        return Outcome::setting;
    }
    // '2' gives 2 and '7' gives 0; only the first character is looked at.
    c.p->rep_align = (f == '1' || f == '2' || f == '3') ? f - '0' : 0;
    return Outcome::setting;
}

Outcome kw_detail(CommandCall& c, const Keyword&, std::string& line) {
    if (c.deferred(line)) return Outcome::setting;
    char f = first_of(value_of(line));
    // Only '0' and '2' have an effect. With '1' or another value detail keeps what it had.
    if (f == '0') c.p->detail = 0;
    else if (f == '2') c.p->detail = 2;
    return Outcome::setting;
}

Outcome kw_usefmt(CommandCall& c, const Keyword&, std::string& line) {
    if (c.deferred(line)) return Outcome::setting;
    // Compares the whole value, unlike the handlers that look at one character: "0" gives 0, while
    // "00" or an empty value gives 1.
    c.p->usefmt = value_of(line) == "0" ? 0 : 1;
    return Outcome::setting;
}

Outcome kw_taborder(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    char f = first_of(value_of(line));
    // The form takes the setting in definition mode too, so this stands before the test. The form
    // is on only for '1', while the run context below changes only on '0'.
    if (c.form()) c.form()->taborder = f == '1' ? 1 : 0;
    if (c.def.on) {
        if (f == '0') c.deferred(line);
        return Outcome::setting;
    }
    if (f == '0') p->taborder = 0;
    return Outcome::setting;
}

Outcome kw_rowpages(CommandCall& c, const Keyword&, std::string& line) {
    std::string v = value_of(line);
    if (v.empty() || c.deferred(line)) return Outcome::setting;
    int n = std::atoi(v.c_str());
    // "50" gives 50 and "0" gives 200. An empty value has already returned and leaves the setting
    // alone.
    c.p->rowpages = n < 1 ? DEFAULT_ROWPAGES : n;
    return Outcome::setting;
}

Outcome kw_onepage(CommandCall& c, const Keyword&, std::string& line) {
    if (c.deferred(line)) return Outcome::setting;
    int n = std::atoi(value_of(line).c_str());
    // An empty value is not skipped here as it is in kw_rowpages: it reads as 0 and gives 25 rows.
    // A later "rowpages" line replaces the number but leaves onepage at 1.
    c.p->rowpages = n < 1 ? ONEPAGE_ROWPAGES : n;
    c.p->onepage = 1;
    return Outcome::setting;
}

Outcome kw_repdate(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    char f = first_of(value_of(line));
    if (c.def.on) {
        // A written definition records both '0' and '1', while a direct run acts on '0' alone,
        // because nothing here turns the date back on.
        if (f == '0' || f == '1') c.deferred(line);
    } else if (f == '0') {
        p->repdate = 0;
    }
    // The form copies the field of the run context and not the line, so a deferred line leaves it
    // with the value from before.
    if (c.form()) c.form()->repdate = p->repdate;
    return Outcome::setting;
}

// ---- titles, templates, output ----

Outcome kw_reptitle(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    std::string v = value_of(line);
    // An empty title is ignored, so it cannot clear one set earlier.
    if (v.empty() || c.deferred(line)) return Outcome::setting;
    if (k.opts & OPT_APPEND) p->reptitle += v;
    else p->reptitle = std::move(v);
    // Copies the joined title, so that the form also shows the parts appended by earlier lines.
    if (c.form()) c.form()->title = p->reptitle;
    return Outcome::setting;
}

Outcome kw_needesc(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    // Can only switch the flag on; '0' leaves an earlier '1' in force.
    if (!c.deferred(line) && first_of(value_of(line)) == '1') p->needesc = 1;
    if (c.form()) c.form()->needesc = p->needesc;
    return Outcome::setting;
}

namespace {

// A reader: no member list, no error test, and a refused name ends the reader.
Outcome reader_template(ReaderRun& r, std::string v) {
    INPUT* p = r.p;
    remove_white(v);
    // The prefix test also accepts "none.html" followed by other text. Both this and an empty
    // value mean no template of the definition's own.
    if (!v.empty() && !v.starts_with("none.html")) {
        if (!safe_relative_path(v)) return reader_refuse_path(r);
        set_capped(p->template_, v, TEMPLATE_CAP);
    } else if (!p->default_template.empty() && p->compound == 0) {
        // Members of a compound presentation do not get the default; their template stays as it
        // was.
        p->template_ = p->default_template;
    }
    return Outcome::setting;
}

}  // namespace

Outcome kw_template(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.reader) return reader_template(*c.reader, value_of(line));
    // Done before deferral, so the definition file gets the line without its semicolon.
    remove_semicolon(line);
    if (c.deferred(line) || p->error) return Outcome::setting;
    std::string v = value_of(line);
    if (!v.empty() && !v.starts_with("none.html")) {
        if (refuse_path(p, v)) return Outcome::setting;
        // In a compound presentation the template is kept in its place among the members, as the
        // whole line with its keyword. kw_horizontal stores the value alone, and that tells the
        // two apart.
        if (p->compound == 1) c.members.push_back(line);
        else set_capped(p->template_, v, TEMPLATE_CAP);
    } else if (!p->default_template.empty() && p->compound != 1) {
        p->template_ = p->default_template;
    }
    if (c.form()) c.form()->template_ = p->template_;
    return Outcome::setting;
}

Outcome kw_ftemplate(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    removes_trailing_semicolon(line);
    if (c.deferred(line) || p->error) return Outcome::setting;
    std::string v = value_of(line);
    // The path check comes last, so an empty name or "none.html" is passed over without a message.
    // Unlike kw_template, no default is filled in.
    if (v.empty() || v.starts_with("none.html") || refuse_path(p, v)) return Outcome::setting;
    set_capped(p->ftemplate, v, TEMPLATE_CAP);
    return Outcome::setting;
}

Outcome kw_output_name(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    std::string v = trimmed(value_of(line));
    // An output name ends definition mode: the following lines are applied again.
    c.def.on = false;
    if (check_file(v, p) < 0) return Outcome::setting;
    // First the text from the last dot goes, then the text from the last blank: "q1 sales.pdf"
    // becomes "q1 sales" and then "q1".
    auto dot = v.rfind('.');
    if (dot != std::string::npos) v.resize(dot);
    auto blank = v.rfind(' ');
    if (blank != std::string::npos) v.resize(blank);
    // Checked after both cuts, so the name tested is the name that gets stored.
    if (!safe_output_name(v)) {
        set_errmsg(p, INVALID_DOCUMENT_PATH);
        return Outcome::setting;
    }
    set_capped(p->repname, v, USER_CAP);
    // Set last: a refused name leaves both the earlier output name and its kind in force.
    p->tmp_output = k.code;
    return Outcome::setting;
}

Outcome kw_out_type(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line)) return Outcome::setting;
    if (c.reader) {  // a reader leaves the recorded lines alone
        // parse_par sets PDF output before the file is read; without the force test the
        // definition's own out_type line would undo it.
        p->out_type = c.reader->force == 1 ? OUT_PDF : OutputType{std::atoi(value_of(line).c_str())};
        return Outcome::setting;
    }
    // c.flag does for the interpreter what force does for a reader: at 1 the typed number is
    // ignored.
    p->out_type = c.flag == 1 ? OUT_PDF : OutputType{std::atoi(value_of(line).c_str())};
    OutputType t = p->out_type;
    // Only the Java, PDF and XML outputs need the recorded lines.
    if (!recorded_definition_output(t)) p->cmdlog_recording = 0;
    return Outcome::setting;
}

Outcome kw_office97(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line)) return Outcome::setting;
    // The chart readers keep office97 at 0.
    if (p->compound == 1 || (c.reader && c.reader->chart())) p->office97 = 0;
    else if (first_of(value_of(line)) == '1') p->office97 = 1;
    return Outcome::setting;
}

Outcome kw_decrypt(CommandCall& c, const Keyword& k, std::string& line) {
    if (c.deferred(line)) return Outcome::setting;
    if ((k.opts & OPT_NOERROR) && c.p->error) return Outcome::setting;
    // The sense is reversed: "1" turns encode_url off, and any other value, an empty one included,
    // turns it on.
    c.p->encode_url = first_of(value_of(line)) == '1' ? 0 : 1;
    return Outcome::setting;
}

Outcome kw_csvdelimiter(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line)) return Outcome::setting;
    std::string v = value_of(line);
    p->csvdelimiter = ",";
    set_capped(p->csvdelimiter, v, CSVDELIMITER_CAP);
    // Setting bit 0x20 folds ASCII capitals to small letters, so "TAB", "Tab" and "tabs" all give
    // the tab character. The length is tested first because three characters are read.
    if (v.size() >= 3 && (v[0] | 0x20) == 't' && (v[1] | 0x20) == 'a' && (v[2] | 0x20) == 'b') p->csvdelimiter = "\t";
    return Outcome::setting;
}

// ---- charts ----

Outcome kw_charttype(CommandCall& c, const Keyword& k, std::string& line) {
    // OPT_PLAIN entries skip the combination-chart test below and follow the general text rules.
    if (k.opts & OPT_PLAIN) return set_text(c, k, line);
    INPUT* p = c.p;
    std::string v = trimmed(value_of(line));
    // Once combo_chart is set, a later chart type is ignored and is not written to a definition
    // either.
    if (v.empty() || p->combo_chart != 0) return Outcome::setting;
    if (c.deferred(line)) return Outcome::setting;
    set_capped(p->charttype, v, COLOR_CAP);
    return Outcome::setting;
}

Outcome kw_combo_chart(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    // kw_nogroup clears grouping, so a combination chart asked for after "nogroup" is passed over
    // without a message.
    if (p->grouping == 0) return Outcome::setting;
    // Refused before deferral, so the line does not get into a definition of such a chart.
    if (p->state == STATE_CHART) {
        if (c.reader) return reader_fail(*c.reader, c.reader->msg.combo);
        set_errmsg(p, std::string(sqgetmsg(p, "SQ0207", 1)));
        return Outcome::setting;
    }
    if (c.deferred(line)) return Outcome::setting;
    p->combo_chart = 1;
    return Outcome::setting;
}

Outcome kw_nogroup(CommandCall& c, const Keyword&, std::string& line) {
    // Works only on lines that follow: a combo_chart already set is not taken back.
    if (!c.deferred(line)) c.p->grouping = 0;
    return Outcome::setting;
}

// An image chart counts its axes.
Outcome kw_axis3(CommandCall& c, const Keyword& k, std::string& line) {
    // The count is raised before the value is looked at, so it becomes 3 even if set_text then
    // ignores the line.
    if (c.reader) c.reader->axis_count = 3;
    return set_text(c, k, line);
}

Outcome kw_axis4(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line)) return Outcome::setting;
    // A fourth axis can only be drawn by the applet: the image chart is off.
    if (c.reader && c.reader->image()) {
        if (!p->error) p->axis4 = value_of(line);
        // Done even after an error, when the axis text itself is not stored.
        p->gen_image = 0;
        return Outcome::setting;
    }
    if ((k.opts & OPT_NOERROR) && p->error) return Outcome::setting;
    p->axis4 = value_of(line);
    // Marked only where the axis was stored for an ordinary chart; image charts have returned
    // above.
    c.axis4_given = true;
    return Outcome::setting;
}

// An image chart with a format line passes the chart engine the format code "0".
Outcome kw_format(CommandCall& c, const Keyword& k, std::string& line) {
    if (c.reader && c.reader->image()) c.reader->format_spec = "0";
    return set_text(c, k, line);
}

// The chart template ("user/<name>": the user's own) or the parameter file. The interpreter
// refuses a path that leaves its folder; a reader ends on it. A reader checks, of a user's
// template, the name after "user/"; a parameter file is a plain name in the shared template
// folder. An image chart names the template without its extension.
Outcome kw_chart_file(CommandCall& c, const Keyword& k, std::string& line) {
    if (!c.reader) return set_text(c, k, line);
    ReaderRun& r = *c.reader;
    std::string v = value_of(line);
    remove_white(v);
    // The field pointer of the keyword entry tells the template from the parameter file. The name
    // is cut at its first dot, so "bar.v2.tpl" becomes "bar".
    if (r.image() && k.text == &INPUT::chartemplate) {
        auto dot = v.find('.');
        if (dot != std::string::npos) v.resize(dot);
        remove_white(v);
    }
    bool ok = true;
    // An empty value and "none" name no file, so they skip the check and are stored as they are.
    if (!v.empty() && v != "none") {
        if (k.text == &INPUT::pmfile) {
            ok = safe_name(v);
        } else {
            std::string_view checked = v;
            if (auto u = checked.find("user/"); u != std::string_view::npos) checked.remove_prefix(u + 5);
            ok = safe_relative_path(checked);
        }
    }
    if (!ok) return reader_refuse_path(r);
    set_capped(c.p->*k.text, v, static_cast<std::size_t>(k.code));
    return Outcome::setting;
}

Outcome kw_datarange(CommandCall& c, const Keyword& k, std::string& line) {
    if (k.opts & OPT_PLAIN) return set_text(c, k, line);
    // A range needs both bounds: "0,100" is taken, while "100" is ignored and not deferred.
    if (line.find(',') == std::string::npos || c.deferred(line)) return Outcome::setting;
    set_capped(c.p->datarange, value_of(line), COLOR_CAP);
    return Outcome::setting;
}

namespace {

// A reader ends on a refusal; an image chart draws no map.
Outcome reader_mapfile(ReaderRun& r, const std::string& v) {
    INPUT* p = r.p;
    // Tested before the image case, so an image chart in this state fails as well.
    if (p->state == STATE_CHART) return reader_fail(r, r.msg.mapfile);
    if (r.image()) return Outcome::setting;
    if (!v.empty() && !safe_relative_path(v)) return reader_refuse_path(r);
    set_capped(p->mapfile, v, NAME128_CAP);
    return Outcome::setting;
}

}  // namespace

Outcome kw_mapfile(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.reader) return reader_mapfile(*c.reader, value_of(line));
    // Comes before deferral, so the refusal is also given while a definition is being written.
    if (p->state == STATE_CHART) {
        set_errmsg(p, std::string(sqgetmsg(p, "SQ0208", 1)));
        return Outcome::setting;
    }
    if (c.deferred(line) || p->error) return Outcome::setting;
    std::string v = value_of(line);
    if (refuse_path(p, v)) return Outcome::setting;
    set_capped(p->mapfile, v, NAME128_CAP);
    return Outcome::setting;
}

Outcome kw_sorting(CommandCall& c, const Keyword&, std::string& line) {
    if (c.deferred(line)) return Outcome::setting;
    std::string v = value_of(line);
    // Only the start of the value counts, in small letters; other text leaves the sorting as it
    // was.
    if (v.starts_with("ascending")) c.p->sorting = 1;
    else if (v.starts_with("descending")) c.p->sorting = 2;
    return Outcome::setting;
}

Outcome kw_cgicallback(CommandCall& c, const Keyword& k, std::string& line) {
    std::string v = value_of(line);
    // With OPT_UNCUT an empty value makes read_definition skip its semicolon cut for this line, so
    // the statement read so far stays whole.
    if (v.empty()) return (k.opts & OPT_UNCUT) ? Outcome::setting_uncut : Outcome::setting;
    if (c.deferred(line)) return Outcome::setting;
    if ((k.opts & OPT_NOERROR) && c.p->error) return Outcome::setting;
    c.p->cgicallback = std::move(v);
    return Outcome::setting;
}

Outcome kw_gen_image(CommandCall& c, const Keyword& k, std::string& line) {
    if (k.code == 0) {  // "gen_image" without "=": applied in both modes
        c.p->gen_image = 1;
        return Outcome::setting;
    }
    if (c.deferred(line)) return Outcome::setting;
    // Only a leading '0' switches the image off; an empty value switches it on.
    c.p->gen_image = first_of(value_of(line)) == '0' ? 0 : 1;
    return Outcome::setting;
}

// ---- cubes ----

Outcome kw_dimsql(CommandCall& c, const Keyword&, std::string& line) {
    // Deferral is tried first, so an earlier error does not keep the line out of a definition.
    if (c.deferred(line) || c.p->error) return Outcome::setting;
    c.p->dimsql = value_of(line);
    return Outcome::setting;
}

Outcome kw_dimfmt(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    std::string v = value_of(line);
    if (v.empty() || c.deferred(line) || p->error) return Outcome::setting;
    std::vector<std::string> entries = setargs(v, MAX_DIMFMT);
    for (int i = 0; i < MAX_DIMFMT && i < static_cast<int>(entries.size()); ++i) {
        const std::string& e = entries[i];
        if (e.empty()) {
            // An empty entry marks the level as unused with -1. Its type is not touched, and it
            // does not switch dimfmt on by itself.
            p->dimfmt_level[i] = -1;
            continue;
        }
        auto bar = e.find('|');
        p->dimfmt_level[i] = std::atoi(e.substr(0, bar).c_str());
        // An entry is a level with an optional type after "|": "3|2" gives level 3 and type 2, "3"
        // gives level 3 and type 1. A type other than 2 also becomes 1.
        p->dimfmt_type[i] = bar != std::string::npos && std::atoi(e.substr(bar + 1).c_str()) == 2 ? 2 : 1;
        p->dimfmt = 1;
    }
    if (entries.size() >= 2) {
        bool leading_zero = true;
        // Looks at the entries before the last one. Levels 0, 0, 3 switch the formatting off
        // again, while 0, 2, 3 leave it on.
        for (std::size_t i = 0; i + 1 < entries.size(); ++i) leading_zero = leading_zero && p->dimfmt_level[i] == 0;
        if (leading_zero) p->dimfmt = 0;
    }
    return Outcome::setting;
}

Outcome kw_flabel(CommandCall& c, const Keyword& k, std::string& line) {
    std::string v = value_of(line);
    if (v.empty() || c.deferred(line)) return Outcome::setting;
    if ((k.opts & OPT_NOERROR) && c.p->error) return Outcome::setting;
    // Works on the value after deferral, so a line written to a definition keeps its semicolon.
    remove_semicolon(v);
    c.p->flabel = std::move(v);
    return Outcome::setting;
}

// ---- forms ----

Outcome kw_param(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    // Without a form there is nowhere to put the value, so the line is accepted and dropped.
    if (c.deferred(line) || !c.form()) return Outcome::setting;
    HtmlRuntime& r = *c.form();
    // The count is also the next free index of params, so the test must precede the write. A full
    // table sets a message and keeps the entries it has.
    if (r.param_count >= FORM_PARAM_ENTRIES) {
        set_errmsg(p, sqformat(p, "SQ0188", msg_args(FORM_PARAM_ENTRIES)) + "\n");
        return Outcome::setting;
    }
    r.params[r.param_count++] = trimmed(value_of(line));
    return Outcome::setting;
}

Outcome kw_parpos(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line) || !c.form()) return Outcome::setting;
    remove_semicolon(line);
    std::string v = value_of(line);
    if (c.form()->parpos_count >= FORM_GROUP_ENTRIES) {
        set_errmsg(p, sqformat(p, "SQ0188", msg_args(FORM_GROUP_ENTRIES)) + "\n");
        return Outcome::setting;
    }
    HtmlRuntime& form = *c.form();
    // A running total of the value's length plus 3 for each entry: "abc" adds 6. It must be taken
    // before the move below, which gives the string away.
    form.parpos_length += static_cast<int>(v.size()) + 3;
    form.parpos.push_back(std::move(v));
    ++form.parpos_count;
    return Outcome::setting;
}

Outcome kw_playout(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line) || !c.form()) return Outcome::setting;
    // A layout comes only from a block typed to the interpreter: a stored procedure form
    // definition holding one is refused, as its reader refuses it.
    if (c.source && p->defpath.ends_with(".sp")) {
        set_errmsg(p, sqformat(p, "SQ0283", msg_args(line)) + "\n");
        out_error_msg(p);
        return Outcome::terminal;
    }
    remove_semicolon(line);
    set_capped(c.form()->playout, value_of(line), PLAYOUT_CAP);
    return Outcome::setting;
}

Outcome kw_enpwd(CommandCall& c, const Keyword&, std::string& line) {
    if (c.deferred(line)) return Outcome::setting;
    // Only the exact value "0" clears the flag, and nothing here sets it again, so a later "1" has
    // no effect. The form then copies the flag.
    if (value_of(line) == "0") c.password_flag = 0;
    if (c.form()) c.form()->enpwd = c.password_flag;
    return Outcome::setting;
}

Outcome kw_ptype(CommandCall& c, const Keyword&, std::string& line) {
    // Only 2 is taken; other numbers leave ptype as it was. The line is applied in definition mode
    // too.
    if (std::atoi(value_of(line).c_str()) == 2) c.p->ptype = 2;
    return Outcome::setting;
}

// ---- presentations ----

Outcome kw_horizontal(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (c.deferred(line) || p->error) return Outcome::setting;
    // kw_template adds to the same list in a compound presentation, so its lines count towards the
    // limit here.
    if (static_cast<int>(c.members.size()) >= MAX_MEMBERS) {
        set_errmsg(p, sqformat(p, "SQ0188", msg_args(MAX_MEMBERS)) + "\n");
        return Outcome::setting;
    }
    c.members.push_back(value_of(line));
    return Outcome::setting;
}

Outcome kw_framelist(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    std::string v = value_of(line);
    // Refused before deferral, so a list without frames does not reach a definition file.
    if (v.empty() || v[0] == ';') {
        set_errmsg(p, sqgetmsg(p, "SQ0215", 0));
        return Outcome::setting;
    }
    if (c.deferred(line)) return Outcome::setting;
    remove_white(v);
    set_capped(p->framelist, v, TEXT2K_CAP);
    remove_semicolon(p->framelist);
    return Outcome::setting;
}

// ---- session ----

// The owner names a folder of the document tree: one plain name or nothing.
Outcome kw_setuser(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    std::string v = trimmed(value_of(line));
    // A bad name ends the interpreter, because going on would run the following lines under the
    // user set before.
    if (!v.empty() && !safe_name(v)) {
        set_errmsg(p, INVALID_DOCUMENT_PATH);
        output_error_msg(p, "setuser");
        return Outcome::terminal;
    }
    set_capped(p->user, v, USER_CAP);
    // An empty value clears the user but leaves user_set at 1 if an earlier line had set it.
    if (!p->user.empty()) p->user_set = 1;
    // fileowner is kept only while it differs from the user. kw_setfileowner keeps the same rule,
    // so the two lines can come in either order.
    if (p->user == p->fileowner) p->fileowner.clear();
    return Outcome::setting;
}

Outcome kw_setfileowner(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    std::string v = trimmed(value_of(line));
    if (!v.empty() && !safe_name(v)) {
        set_errmsg(p, INVALID_DOCUMENT_PATH);
        output_error_msg(p, "setfileowner");
        return Outcome::terminal;
    }
    // Cut before the comparison, so the text compared with the user is the text that would be
    // stored.
    if (v.size() > USER_CAP - 1) v.resize(USER_CAP - 1);
    if (v != p->user) p->fileowner = v;
    else p->fileowner.clear();
    return Outcome::setting;
}

Outcome kw_language(CommandCall& c, const Keyword&, std::string& line) {
    std::string v = value_of(line);
    // An empty value keeps the language in use. The line is not deferred, so it also acts while a
    // definition is written.
    if (!v.empty()) reset_nls(c.p, v);
    return Outcome::setting;
}
