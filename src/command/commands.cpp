// File, listing and query commands: each answers on standard output and ends the call,
// except where said.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "command/command.h"
#include "command/command_services.h"
#include "command/parse.h"
#include "command/params.h"
#include "core/doctree.h"
#include "core/validators.h"
#include "core/catalog.h"
#include "core/codes.h"
#include "core/cookie.h"
#include "core/filepath.h"
#include "core/files.h"
#include "output/getfile.h"
#include "core/lookup.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/listing.h"
#include "output/sendfile.h"
#include "services/um.h"

namespace {

constexpr const char* VERSION_REPLY =
    "Tavrin Skarnet report engine, Copyright Tavrin Skarnet. All rights reserved.\n\n"
    "Tavrin Skarnet Release 5.0.6.1 - Production Release with IP Tunneling\n";
constexpr std::size_t CONNECT_PREFIX = 8;  // "connect=" or "connect " before the login

std::string user_path(INPUT* p, std::string_view rel) { return ::user_path(p->dochome, rel); }

// A line as read, printed with "%s" when it ends with a line feed, else with "%s\n".
void reply_line(std::string_view prefix, const std::string& line) {
    std::string out(prefix);
    out += line;
    if (out.empty() || out.back() != '\n') out += '\n';
    reply(out);
}

// A path below the users' folders that also stays there once its links are followed.
bool in_user_tree(INPUT* p, const std::string& path) { return path_inside(path, users_folder(p->dochome)); }

// The folder a user file named by a value ("<user>/<folder>/<file>") must stay in: the
// session user's own, or every user's for a verified administrator of the repository.
std::string user_file_root(INPUT* p, std::string_view rel) {
    const std::string users = users_folder(p->dochome);
    if (um_login().admin) return users;
    const std::string_view owner = rel.substr(0, rel.find_first_of("/\\"));
    if (!safe_name(p->user) || owner != p->user) return std::string();
    return users + "/" + p->user;
}

// Starts writing a user file named by a value (a relative path without "..", inside the
// owner's folder, links followed): the lines go to a scratch file beside it, which replaces it
// at "file-end=". false when the name is refused or the scratch file cannot be made.
bool open_user_file(INPUT* p, std::string_view rel, DefinitionFile& file) {
    file.discard();
    if (!safe_relative_path(rel)) return false;
    const std::string root = user_file_root(p, rel);
    const std::string path = user_path(p, rel);
    if (root.empty() || !path_inside(path, root)) return false;
    const auto slash = path.rfind('/');
    file.target = path;
    file.scratch = path.substr(0, slash + 1) + ".~" + path.substr(slash + 1) + "-" + std::to_string(getpid()) + ".tmp";
    if (open_output(file.stream, file.scratch) != 0) {
        file.scratch.clear();
        return false;
    }
    file.opened = true;
    file.write_failed = false;
    return true;
}

void not_found(INPUT* p, const char* id, std::string_view name, std::string_view where) {
    set_error_msg(p, id, msg_args(name));
    output_error_msg(p, where);
}

// The checks of the definition kinds, each answering a failure in its own form.
bool cmp_file_ok(INPUT* p, const std::string& path) {
    if (check_cmp_file(p, path) >= 0) return true;
    out_error_msg(p);
    return false;
}

bool def_file_ok(INPUT* p, const std::string& path) {
    if (check_def_file(p, path) >= 0) return true;
    output_error_msg(p, "check_def_file");
    return false;
}

using FileCheck = bool (*)(INPUT*, const std::string&);

// Opens a file to read for a reply: a name that is not safe, or a file that does not open,
// answers not found (id with shown as its name, from where); a failed check (none when
// nullptr) has answered itself. nullptr after a reply.
File open_for_reply(INPUT* p, bool safe, const std::string& path, FileCheck check, const char* id,
                       std::string_view shown, std::string_view where) {
    if (!safe) {
        not_found(p, id, shown, where);
        return File();
    }
    if (!in_user_tree(p, path)) {
        not_found(p, id, shown, where);
        return File();
    }
    if (check != nullptr && !check(p, path)) return File();
    File f(path, "r");
    if (!f) not_found(p, id, shown, where);
    return f;
}

// A user file named by a value, read for a reply: only inside the owner's folder (see
// user_file_root), links followed no further than that.
File open_user_file_for_reply(INPUT* p, const std::string& rel) {
    File f;
    const std::string root = safe_relative_path(rel) ? user_file_root(p, rel) : std::string();
    if (root.empty() || open_inside(f, user_path(p, rel), root) != 0) not_found(p, "SQ0209", rel, "get_command");
    return f;
}

// Prints a definition up to its end line; the end line is printed as read.
void print_definition(File f, std::initializer_list<std::string_view> ends) {
    std::string line;
    while (read_line(f.get(), line, LINE_READ_MAX)) {
        bool end = false;
        for (std::string_view e : ends) end = end || line.starts_with(e);
        if (end) {
            reply(line);
            return;
        }
        reply_line("", line);
    }
}

int list_by_code(INPUT* p, int code) {
    p->state = BlockCode{code};
    if (p->um_connected == 1) return get_UMfiles(p);
    return getfile(p);
}

}  // namespace

// ---- listings ----

Outcome kw_listing(CommandCall& c, const Keyword& k, std::string&) {
    list_by_code(c.p, k.code);
    if (k.code2) list_by_code(c.p, k.code2);
    // The cross-tab page listings are settings: the interpreter reads on.
    return k.code == 87 || k.code == 88 ? Outcome::setting : Outcome::terminal;
}

Outcome kw_tree_listing(CommandCall& c, const Keyword& k, std::string&) {
    c.p->state = BlockCode{k.code};
    getfile(c.p);
    if (k.code2) {
        c.p->state = BlockCode{k.code2};
        getfile(c.p);
    }
    return Outcome::terminal;
}

Outcome kw_all_htmlreport(CommandCall& c, const Keyword& k, std::string&) {
    INPUT* p = c.p;
    bool page = k.code == code_value(STATE_PUBLISHED_PAGES);
    p->state = BlockCode{k.code};
    // What was listed decides the empty answer: getfile's own result only says it worked.
    int listed = 0;
    if (p->um_connected == 1) listed = std::max(get_UMfiles(p), 0);
    else getfile(p, &listed);
    int number = 0;
    if (p->um_connected != 1) {
        p->state = BlockCode{k.code2};
        for (int i = 0; i < p->filetype_count && i < MAX_FILETYPES; ++i) {
            const std::string& ext = p->filetype[i].extension;
            if (ext == ".xls" || ext == ".csv" || ext == ".html") continue;
            getfile_ext(p, ext, number);
        }
    }
    if (!page) {
        if (listed == 0 && number == 0) reply(";");
        return Outcome::terminal;
    }
    // The extensions add no rows to the page: it is opened empty only when nothing was listed.
    if (listed == 0) one_page_html(p, "", "", "", "", 0, 0);
    if (close_listing_page(p) < 0) out_error_msg(p);
    sendfile(p);
    return Outcome::terminal;
}

Outcome kw_ext_listing(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    p->state = BlockCode{k.code};
    int counter = 0;
    getfile_ext(p, std::string_view(line).substr(k.word.size()), counter);
    return Outcome::terminal;
}

// ---- catalog ----

Outcome kw_tables(CommandCall& c, const Keyword& k, std::string&) {
    c.p->state = BlockCode{k.code};
    process_tables(c.p);
    return Outcome::terminal;
}

Outcome kw_procedures(CommandCall& c, const Keyword& k, std::string&) {
    c.p->state = BlockCode{k.code};
    process_procedures(c.p);
    return Outcome::terminal;
}

Outcome kw_describe(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    p->state = BlockCode{k.code};
    // The name follows the keyword and one separator.
    std::size_t skip = k.word.size() + 1;
    std::string_view spec = line.size() > skip ? std::string_view(line).substr(skip) : std::string_view();
    if (k.code == 9) process_column(p, spec);
    else process_parameter(p, spec);
    return Outcome::terminal;
}

Outcome kw_getdatalist(CommandCall& c, const Keyword& k, std::string& line) {
    c.p->state = BlockCode{k.code};
    get_data_list(c.p, value_of(line));
    return Outcome::terminal;
}

Outcome kw_getjoin(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_JOIN;
    std::string v = value_of(line);
    remove_white(v);
    if (v.find(';') == std::string::npos) {
        set_error_msg(p, "SQ0212");
        out_error_msg(p);
        return Outcome::terminal;
    }
    get_join_list(p, v);
    return Outcome::terminal;
}

Outcome kw_sql(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (p->state != STATE_NONE) return Outcome::terminal;  // in an open block it only ends the call
    std::string statement = line.substr(4);
    sub_macro(p->user, statement);
    get_data_value(p, statement);
    return Outcome::terminal;
}

Outcome kw_find(CommandCall& c, const Keyword& k, std::string& line) {
    c.p->state = STATE_FIND;
    check_exist(c.p, value_of(line), k.code);
    return Outcome::terminal;
}

// ---- logins and the session ----

// Both login forms refuse a second login.
bool refused_second_login(INPUT* p) {
    if (p->connected != 1) return false;
    set_error_msg(p, "SQ0211");
    out_error_msg(p);
    return true;
}

// Keeps a "connect=user/password[@database]" text for the session opened after the call.
void keep_login(CommandCall& c, const std::string& text) {
    INPUT* p = c.p;
    p->state = STATE_CONNECT;
    set_capped(p->sql, text, SQL_CAP);
    std::string login = text.size() > CONNECT_PREFIX ? text.substr(CONNECT_PREFIX) : std::string();
    set_capped(c.schedule.login, login, LOGIN_CAP);
    set_capped(p->login, login, LOGIN_CAP);
}

Outcome kw_connect(CommandCall& c, const Keyword&, std::string& line) {
    if (refused_second_login(c.p)) return Outcome::terminal;
    keep_login(c, line);
    return Outcome::terminal;
}

Outcome kw_econnect(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (refused_second_login(p)) return Outcome::terminal;
    std::string v = value_of(line);
    std::string text;
    auto slash = v.find('/');
    if (slash == std::string::npos) {
        text = line.substr(1);
    } else {
        std::string rest = v.substr(slash + 1);
        auto at = rest.find('@');
        std::string coded = rest.substr(0, at);
        std::string password;
        cookie_decode(p->cookie_key, password, coded.c_str());
        text = "connect=" + v.substr(0, slash) + "/" + password;
        if (at != std::string::npos) text += rest.substr(at);
    }
    keep_login(c, text);
    return Outcome::terminal;
}

Outcome kw_exit(CommandCall&, const Keyword&, std::string&) { return Outcome::exit; }

Outcome kw_version(CommandCall&, const Keyword&, std::string&) {
    reply(VERSION_REPLY);
    return Outcome::terminal;
}

Outcome kw_getdbtype(CommandCall& c, const Keyword&, std::string&) {
    reply("db=" + c.p->dbtype_name + "\n");
    return Outcome::terminal;
}

Outcome kw_getdbfun(CommandCall& c, const Keyword&, std::string&) {
    c.p->state = STATE_DBFUN;
    getdbfun(c.p);
    return Outcome::terminal;
}

Outcome kw_getpv(CommandCall& c, const Keyword&, std::string&) {
    getpagercfg(c.p);
    return Outcome::terminal;
}

Outcome kw_getpid(CommandCall&, const Keyword&, std::string&) {
    reply(std::to_string(getpid()) + "\n");
    return Outcome::terminal;
}

// ---- saved SQL ----

Outcome kw_expsql(CommandCall& c, const Keyword&, std::string& line) {
    c.p->state = STATE_EXPSQL;
    write_sql(c.p, value_of(line));
    return Outcome::terminal;
}

Outcome kw_impsql(CommandCall& c, const Keyword&, std::string& line) {
    c.p->state = STATE_IMPSQL;
    read_sql(c.p, value_of(line));
    return Outcome::terminal;
}

// ---- files ----

Outcome kw_geturl(CommandCall& c, const Keyword&, std::string& line) {
    if (sendurl(c.p, value_of(line)) < 0) out_error_msg(c.p);
    return Outcome::terminal;
}

Outcome kw_getchild(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    std::string object = line.substr(k.word.size());
    if (p->um_connected == 1) get_UMchild(p, object.c_str());
    else get_child(p, object);
    return Outcome::terminal;
}

Outcome kw_getufile(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_GETUFILE;
    File f = open_user_file_for_reply(p, value_of(line));
    if (!f) return Outcome::terminal;
    std::string text;
    while (read_line(f.get(), text, LINE_READ_MAX)) reply_line("l=", text);
    return Outcome::terminal;
}

Outcome kw_putufile(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_PUTUFILE;
    std::string v = value_of(line);
    if (!open_user_file(p, v, c.user_file)) {
        set_errmsg(p, sqformat(p, "SQ0202", msg_args(v)) + "\n");
        output_error_msg(p, "get_command");
        return Outcome::terminal;
    }
    c.user_file_name = v;
    return Outcome::setting;
}

Outcome kw_l(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    std::string text = value_of(line);
    if (p->state == STATE_PUTUFILE && c.user_file.stream) {
        text += '\n';
        if (std::fputs(text.c_str(), c.user_file.stream.get()) >= 0) return Outcome::setting;
        const int saved = errno;
        c.user_file.discard();
        errno = saved;
        p->state = STATE_NONE;  // a later "file-end=" must not report the file saved
        check_error(p);
        output_error_msg(p, "get_command");
        return Outcome::terminal;
    }
    not_found(p, "SQ0218", c.user_file_name.empty() ? text : c.user_file_name, "get_command");
    return Outcome::terminal;
}

Outcome kw_file_end(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    if (p->state == STATE_PUTUFILE) {
        p->state = STATE_NONE;
        if (c.user_file.stream) {
            errno = 0;
            // A file that did not reach the disk is not reported as saved, and the file it
            // was to replace stays as it was.
            if (c.user_file.stream.close() != 0 ||
                std::rename(c.user_file.scratch.c_str(), c.user_file.target.c_str()) != 0) {
                const int saved = errno;
                c.user_file.discard();
                errno = saved == 0 ? EIO : saved;
                check_error(p);
                output_error_msg(p, "get_command");
                return Outcome::terminal;
            }
            c.user_file.scratch.clear();
            c.user_file.discard();
        }
        reply("File Saved.\n");
        return Outcome::terminal;
    }
    p->state = STATE_NONE;
    not_found(p, "SQ0218", value_of(line), "get_command");
    return Outcome::terminal;
}

Outcome kw_del(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_DELETE;
    if (del_file(p, line.substr(4)) < 0) out_error_msg(p);
    return Outcome::terminal;
}

// ---- definitions ----

Outcome kw_getcmp(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_DEFINITION_PRINT;
    std::string v = value_of(line);
    File f = open_for_reply(p, safe_relative_path(v), user_path(p, v), cmp_file_ok, "SQ0210", v, "get_command");
    if (!f) return Outcome::terminal;
    if (k.code == 0) print_definition(std::move(f), {"com-end"});
    else print_definition(std::move(f), {"cmr-end", "para-en", "framepar-end"});
    return Outcome::terminal;
}

Outcome kw_getpar(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_DEFINITION_PRINT;
    std::string v = value_of(line);
    if (!v.empty() && v[0] == '/') v.erase(0, 1);
    File f = open_for_reply(p, safe_relative_path(v), user_path(p, v), def_file_ok, "SQ0209", v, "get_command");
    if (!f) return Outcome::terminal;
    print_definition(std::move(f), {"report-end", "chart-end", "para-end"});
    return Outcome::terminal;
}

Outcome kw_getdesc(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_GETDESC;
    File f = open_user_file_for_reply(p, value_of(line));
    if (!f) return Outcome::terminal;
    std::string text;
    while (read_line(f.get(), text, LINE_READ_MAX)) {
        if (text.starts_with("description=")) {
            reply(text);
            return Outcome::terminal;
        }
    }
    reply("description=\n");
    return Outcome::terminal;
}

Outcome kw_getcmrpar(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_DEFINITION_PRINT;
    std::string members;
    if (get_ParCombo_File_List(p, value_of(line), members) < 0) return Outcome::terminal;
    for (const std::string& member : setargs(members, MAX_MEMBERS * 4)) {
        if (member.empty()) continue;
        std::string names;
        if (get_Par_From_Par_File(p, member, names) < 0) continue;
        if (!names.empty()) reply(member + " " + names + ";");
    }
    return Outcome::terminal;
}

Outcome kw_getcmrparlist(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_PARLIST;
    std::string v = value_of(line);
    auto amp = v.find('&');
    if (amp == std::string::npos) return Outcome::terminal;
    std::string name = v.substr(0, amp);
    std::string param = v.substr(amp);
    remove_white(name);
    remove_white(param);
    if (param.find(';') == std::string::npos) param += ';';
    const bool safe = safe_name(p->user) && safe_relative_path(name);
    File f = open_for_reply(p, safe, user_path(p, p->user + "/rpt/" + name), def_file_ok, "SQ0209", v,
                               "getcmrparlist");
    if (!f) return Outcome::terminal;
    std::string text;
    while (read_line(f.get(), text, LINE_READ_MAX)) {
        if (text.starts_with("report-end") || text.starts_with("chart-end") || text.starts_with("para-end")) break;
        if (!text.starts_with("param")) continue;
        auto at = text.find(param);
        if (at == std::string::npos) continue;
        // The owner, table and column field: between the third and fourth ";" from there.
        std::size_t pos = at;
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            pos = text.find(';', pos);
            ok = pos != std::string::npos;
            if (ok) ++pos;
        }
        if (!ok) continue;
        auto end = text.find(';', pos);
        std::string column = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        while (!column.empty() && (column.back() == '\n' || column.back() == '\r')) column.pop_back();
        get_data_list(p, column);
    }
    return Outcome::terminal;
}

// ---- schedules ----

Outcome kw_sche(CommandCall& c, const Keyword&, std::string& line) {
    INPUT* p = c.p;
    p->state = STATE_SCHEDULE;
    set_capped(c.schedule.login, p->login, LOGIN_CAP);
    command_services().call_scheduler(p, &c.schedule, value_of(line));
    return Outcome::terminal;
}

Outcome kw_getsche(CommandCall& c, const Keyword&, std::string&) {
    c.p->state = STATE_GETSCHE;
    command_services().get_schedule(c.p);
    return Outcome::terminal;
}

Outcome kw_delsche(CommandCall& c, const Keyword&, std::string& line) {
    c.p->state = STATE_DELSCHE;
    std::string v = value_of(line);
    remove_white(v);
    if (!v.empty()) command_services().del_schedule(c.p, v);
    return Outcome::terminal;
}

// ---- runs of parameterised definitions ----

Outcome kw_run(CommandCall& c, const Keyword& k, std::string& line) {
    INPUT* p = c.p;
    p->state = BlockCode{k.code};
    std::string v = value_of(line);
    if (save_parameter(p, v) < 0) return Outcome::terminal;
    c.params_copy = p->params;
    c.params_copy_taken = true;
    std::vector<char> text(v.begin(), v.end());
    text.push_back('\0');
    std::vector<char*> fields(MAX_RUN_PARAMETERS + 1, nullptr);
    int count = 0;
    int rc;
    // Only a file the reader names is removed after a failure.
    p->scratch_path.clear();
    if (k.code == 41) {
        getargs3(text.data(), &count, fields.data(), MAX_RUN_PARAMETERS, '\'');
        rc = command_services().parse_car(p, fields.data(), count, 0, c.presentation_dir);
    } else {
        setargs(text.data(), &count, fields.data(), MAX_RUN_PARAMETERS);
        rc = command_services().parse_par(p, fields.data(), count, 0, c.presentation_dir, c.flag);
    }
    if (rc < 0) {
        // Only the listing page can be left open here; a presentation closes its own page.
        if (p->compound_out == p->listing_page.get()) p->listing_page.close();
        p->compound_out = nullptr;
        if (!p->scratch_path.empty()) std::remove(p->scratch_path.c_str());
        std::string text_out = p->errmsg;
        text_out += '\n';
        reply(text_out);
    }
    return Outcome::terminal;
}

// ---- command lists and user management ----

Outcome kw_blkcmd(CommandCall& c, const Keyword&, std::string&) {
    set_errmsg(c.p, "Error: QUOR-0277: invalid calling blkcmd.");
    output_error_msg(c.p, "get_command");
    return Outcome::terminal;
}

Outcome kw_um(CommandCall& c, const Keyword& k, std::string& line) {
    return command_services().um_command(c.p, k.word, line) == 1 ? Outcome::setting : Outcome::terminal;
}
