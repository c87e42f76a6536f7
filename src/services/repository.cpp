// Published objects: repository paths and type codes, publishing and registering files,
// deleting users, groups and data sources, rights of users and groups on objects, group
// nesting, and the listings of what a user or group may reach.
#include <algorithm>
#include <cstdio>
#include <set>

#include "output/getfile.h"
#include "core/doctree.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "core/strlist.h"
#include "output/listing.h"
#include "output/sendfile.h"
#include "services/um.h"

namespace {

// Translates between slash-separated repository paths and the table, type code, name and owner
// that identify a database row, and builds the changes and listings on that mapping. The public
// calls first require an open connection on the shared INPUT, then look up names to get ids, since
// rights, ownership and nesting are stored by id. Changes run as one transaction: the first failed
// statement rolls back everything done before it and prints the reason, and the commit comes last.
// Listings collect rows through a callback and reply with one line of fields separated by bars and
// entries ended by semicolons, except the HTML listing, which fills a page and sends it.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A missing trailing field reads as empty, so callers can index a split request without checking
// its size first.
std::string field(const std::vector<std::string>& f, std::size_t i) { return i < f.size() ? f[i] : std::string(); }

// With no slash, find gives npos and the whole text counts as the owner.
std::string owner_of(std::string_view path) { return std::string(path.substr(0, path.find('/'))); }

// "q1/p2" gives "p2"; text without a slash comes back whole, and text that ends in a slash gives
// an empty string.
std::string after_last_slash(std::string_view text) {
    const std::size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// Prints a failure with its message and rolls the batch back; -1.
int fail(INPUT* p, std::string_view message) {
    um_rollback(p);
    reply("Error: " + std::string(message) + "\n");
    return -1;
}

// True means the refusal has already been printed, so the caller just returns -1.
bool not_connected(INPUT* p) {
    if (p->um_connected == 1) return false;
    reply(UM_NOT_CONNECTED);
    return true;
}

// Placeholders :first .. :first+count-1 separated by commas.
std::string placeholders(std::size_t first, std::size_t count) {
    std::string text;
    // placeholders(1, 3) gives ":1, :2, :3". A count of 0 gives empty text, which would leave "IN
    // ()" in a statement, so callers make sure that their list has entries.
    for (std::size_t i = 0; i < count; ++i) text += (i ? ", :" : ":") + std::to_string(first + i);
    return text;
}

// The id of the row of a fixed table (RPUSER, RPGROUP, QVRPUSERS, QVRPGROUPS) named name;
// empty when there is none. -1 when the lookup failed.
int id_by_name(INPUT* p, std::string_view table, std::string_view name, std::string& id) {
    // Clearing first keeps an id from an earlier lookup from being taken for this one. The table
    // name is joined into the statement because a bind can only carry a value, so it must come
    // from the code and not from a request.
    id.clear();
    return UMfet_sql_value(p, "SELECT ID FROM " + std::string(table) + " WHERE NAME = :1", {std::string(name)}, id);
}

// Runs a change; rows receives the rows it touched. 0, or -1 with the batch rolled back and
// the failure printed.
int change(INPUT* p, std::string_view statement, const UmBinds& binds, long* rows = nullptr) {
    std::string message;
    // The rollback inside fail also undoes earlier statements of the same batch, so after -1 a
    // caller must stop and not go on to commit.
    if (um_run(p, statement, binds, 0, {}, message, rows) != 0) return fail(p, message);
    return 0;
}

// Ends a batch. The changes made through change() are pending until this succeeds, so a function
// that returns early without it leaves them uncommitted.
int commit(INPUT* p) {
    std::string message;
    if (um_commit(p, message) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    return 0;
}

// Updates a row and inserts it when none changed. 0 or -1.
int update_or_insert(INPUT* p, std::string_view update, const UmBinds& update_binds, std::string_view insert,
                     const UmBinds& insert_binds) {
    long rows = 0;
    if (change(p, update, update_binds, &rows) != 0) return -1;
    // The touched row count decides between the two statements, which saves a separate query for
    // whether the row exists.
    if (rows > 0) return 0;
    return change(p, insert, insert_binds);
}

// ---- publishing (kinds 5 and 11) ----

int publish(INPUT* p, std::string_view text, bool child) {
    // The fields are path, owner name, description, time and data object name; a child page adds
    // the path of the page set it belongs to as a sixth.
    const std::vector<std::string> f = setargs(text, child ? 6 : 5);
    std::string stamp = field(f, 3);
    remove_white(stamp);
    // A time that is absent or only white space means now.
    if (stamp.empty()) stamp = get_timestamp();
    const std::string description = um_cut_description(field(f, 2));
    const std::string owner_name = field(f, 1);
    std::string owner;
    if (id_by_name(p, "RPUSER", owner_name, owner) != 0) return fail(p, "the owner cannot be looked up");
    // The owner's id is part of the key of every row written below, so an unknown owner ends the
    // publish before anything is changed.
    if (owner.empty()) return fail(p, "no repository user " + owner_name);
    std::string modified;
    UM_convert_timebuf(stamp, modified);
    std::string code, name;
    const int is_static = UM_decode_filetype(code, name, field(f, 0));
    // The decoder leaves code untouched for a path of no known folder, so code, which starts empty
    // here, is still empty in that case.
    if (code.empty()) return fail(p, "no object kind in the path " + field(f, 0));
    std::string message;
    std::string dataobj;
    // Static objects have no data object column in the statements below, so the name is looked up
    // just for dynamic ones.
    if (!is_static) {
        if (UMfet_sql_value(p, "SELECT ID FROM DATAOBJ WHERE NAME = :1", {field(f, 4)}, dataobj) != 0)
            return fail(p, "the data object cannot be looked up");
    }
    // A child page is stored in CHILD and points to its page set twice: by the set's id in PRES_
    // and by its name in PNAME.
    if (child) {
        std::string parent_code, parent_name;
        UM_decode_filetype(parent_code, parent_name, field(f, 5));
        // Cuts just the last extension: "q1.ntr" gives "q1" and "a.b.ntr" gives "a.b". The uncut
        // name is still needed for the PRES lookup below.
        const std::size_t dot = parent_name.rfind('.');
        const std::string pname = dot == std::string::npos ? parent_name : parent_name.substr(0, dot);
        std::string parent;
        if (UMfet_sql_value(p, "SELECT ID FROM PRES WHERE NAME = :1 AND TYPE = :2 AND RPUSER_ = :3",
                            {parent_name, parent_code, owner}, parent) != 0)
            return fail(p, "the page set cannot be looked up");
        // The page set must be published before its pages, because the child row needs its id.
        if (parent.empty()) return fail(p, "no page set " + field(f, 5));
        // The decoded name of a child path still holds the set, as in "q1/p2"; CHILD keeps the
        // page part "p2" alone.
        const std::string page = after_last_slash(name);
        long rows = 0;
        if (change(p,
                   "UPDATE CHILD SET DESCRIPTION = :1, MODIFIED = :2 WHERE NAME = :3 AND RPUSER_ = :4 AND TYPE = :5 "
                   "AND PNAME = :6 AND PRES_ = :7",
                   {description, modified, page, owner, code, pname, parent}, &rows) != 0)
            return -1;
        // No row with this key was touched, so the page is new. A fresh id is made just for this
        // case; a republished page keeps the id it had.
        if (rows == 0) {
            std::string id;
            if (UM_generate_id(p, id, message) != 0) return fail(p, message);
            if (change(p,
                       "INSERT INTO CHILD (ID, NAME, DESCRIPTION, RPUSER_, MODIFIED, TYPE, PNAME, PRES_) "
                       "VALUES (:1, :2, :3, :4, :5, :6, :7, :8)",
                       {id, page, description, owner, modified, code, pname, parent}) != 0)
                return -1;
        }
        return commit(p);
    }
    long rows = 0;
    // The same static or dynamic choice must pick the table in the update and in the insert below,
    // otherwise a republished object would end up in the wrong table.
    if (is_static) {
        if (change(p, "UPDATE PRES SET DESCRIPTION = :1, MODIFIED = :2 WHERE NAME = :3 AND RPUSER_ = :4 AND TYPE = :5",
                   {description, modified, name, owner, code}, &rows) != 0)
            return -1;
    } else {
        if (change(p,
                   "UPDATE VISOBJECT SET DESCRIPTION = :1, MODIFIED = :2, DATAOBJ_ = :3 WHERE NAME = :4 "
                   "AND RPUSER_ = :5 AND TYPE = :6",
                   {description, modified, dataobj, name, owner, code}, &rows) != 0)
            return -1;
    }
    // First publication of this name, owner and type. On republication the row keeps its id, so
    // rights rows that refer to it by CID stay valid.
    if (rows == 0) {
        std::string id;
        if (UM_generate_id(p, id, message) != 0) return fail(p, message);
        const int rc = is_static ? change(p,
                                          "INSERT INTO PRES (ID, NAME, DESCRIPTION, RPUSER_, MODIFIED, TYPE) "
                                          "VALUES (:1, :2, :3, :4, :5, :6)",
                                          {id, name, description, owner, modified, code})
                                 : change(p,
                                          "INSERT INTO VISOBJECT (ID, NAME, DESCRIPTION, RPUSER_, MODIFIED, DATAOBJ_, "
                                          "TYPE) VALUES (:1, :2, :3, :4, :5, :6, :7)",
                                          {id, name, description, owner, modified, dataobj, code});
        if (rc != 0) return -1;
    }
    return commit(p);
}

// ---- deleting (kinds 6, 7, 8) ----

int delete_named(INPUT* p, std::string_view text, int kind) {
    UmBinds names;
    // Empty names, such as the one between two semicolons in "a;;b", are dropped so that they
    // don't become binds.
    for (std::string& n : get_list(text, UM_LIST_MAX, ';'))
        if (!n.empty()) names.push_back(std::move(n));
    // Stops here because an empty list would produce "IN ()". Having nothing to delete counts as
    // success.
    if (names.empty()) return commit(p);
    // Three names give "(:1, :2, :3)". The text may appear several times in one statement, since
    // repeated numbers refer to the same binds.
    const std::string in = "(" + placeholders(1, names.size()) + ")";
    std::vector<std::string> statements;
    if (kind == 6) {
        statements = {"DELETE FROM QVRPDATASOURCES WHERE NAME IN " + in,
                      "DELETE FROM QVRPUSERLOGINS WHERE DMDBSOURCEID IN " + in};
    } else {
        const std::string table = kind == 7 ? "QVRPUSERS" : "QVRPGROUPS";
        // Dependent rows hold ids while the request holds names, so this subselect turns the names
        // into ids inside the database.
        const std::string ids = "(SELECT ID FROM " + table + " WHERE NAME IN " + in + ")";
        if (kind == 7)
            statements = {"DELETE FROM QVRPUSERGROUPS WHERE UMUSERID IN " + ids,
                          "DELETE FROM QVRPUSERLOGINS WHERE UMUSERID IN " + ids,
                          "DELETE FROM QVRPOBJSBYPRIV WHERE UMUSERID IN " + ids};
        else
            // A group goes with its members' rows and the rows that place it inside others.
            statements = {"DELETE FROM QVRPOBJSBYPRIV WHERE UMUSERID IN " + ids,
                          "DELETE FROM QVRPUSERGROUPS WHERE UMUSERID IN " + ids + " OR UMUSERGROUPID IN " + ids};
        // The row itself must go last: the statements before it find their ids by reading this
        // table, and would match nothing once the name is gone.
        statements.push_back("DELETE FROM " + table + " WHERE NAME IN " + in);
    }
    // Each statement is built from the same placeholder list, so one set of binds serves them all.
    // A failure in a later one brings back the rows removed by the earlier ones.
    for (const std::string& s : statements)
        if (change(p, s, names) != 0) return -1;
    return commit(p);
}

// ---- file times and registered files (kinds 9, 10) ----

int file_times(INPUT* p, std::string_view text) {
    for (const std::string& entry : get_list(text, UM_LIST_MAX, ';')) {
        const std::size_t bar = entry.find('|');
        // Entries have the form path|time; one without a bar is passed over and doesn't fail the
        // batch.
        if (bar == std::string::npos) continue;
        const std::string path = entry.substr(0, bar);
        std::string stamp = entry.substr(bar + 1);
        remove_white(stamp);
        if (stamp.empty()) stamp = get_timestamp();
        // The two statements number their values in a different order, time then path for the
        // update and path then time for the insert, so the bind lists can't be shared.
        if (update_or_insert(p, "UPDATE QVRPFILES SET DATEMODIFIED = :1 WHERE NAME = :2", {stamp, path},
                             "INSERT INTO QVRPFILES (NAME, USERNAME, DESCRIPTION, DATEMODIFIED, DATASOURCE) "
                             "VALUES (:1, NULL, NULL, :2, NULL)",
                             {path, stamp}) != 0)
            return -1;
    }
    // A single commit for the whole list: if the third entry fails, the times of the first two are
    // rolled back as well.
    return commit(p);
}

// The document file of a registered path; empty for paths of no known folder.
std::string document_file(INPUT* p, std::string_view path) {
    const std::string owner = owner_of(path);
    const std::string base = after_last_slash(path);
    // Both become parts of a file path.
    if (!safe_name(owner) || !safe_name(base)) return "";
    const std::string user = user_folder(p->dochome, owner) + "/";
    // This test must come first: a path without "Static" goes to the rpt folder whatever its kind,
    // so "anna/Cube/Dynamic/x.cub" gives rpt/x.cub, while "anna/Cube/Static/x" gives cube/x.
    if (!contains(path, "Static")) return user + "rpt/" + base;
    if (contains(path, "Report")) return user + "html/" + base;
    if (contains(path, "Chart")) return user + "chart/" + base;
    if (contains(path, "Cube")) return user + "cube/" + base;
    if (contains(path, "Crosstab")) return user + "crosstab/" + base;
    return "";
}

// Adds paths that are not yet in QVRPFILES, taking the time from the document file on disk.
// Existing rows are left as they are, so running the same list twice adds nothing the second time.
int register_files(INPUT* p, std::string_view text) {
    for (const std::string& path : get_list(text, UM_LIST_MAX, ';')) {
        if (path.empty()) continue;
        std::string known;
        if (UMfet_sql_value(p, "SELECT NAME FROM QVRPFILES WHERE NAME = :1", {path}, known) != 0)
            return fail(p, "the file list cannot be read");
        if (!known.empty()) continue;
        const std::string file = document_file(p, path);
        std::string stamp;
        // A path that maps to no folder, or whose file yields no timestamp, is skipped without a
        // message, and the rest of the list goes on.
        if (file.empty() || getfile_timestamp(p, file, stamp) != 0) continue;
        if (change(p, "INSERT INTO QVRPFILES (NAME, USERNAME, DATEMODIFIED) VALUES (:1, :2, :3)",
                   {path, owner_of(path), stamp}) != 0)
            return -1;
    }
    return commit(p);
}

// ---- hierarchy walks ----

bool in_list(const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// The groups that directly contain any of ids (on a private cursor). 0, or -1.
int containing_groups(INPUT* p, const std::vector<std::string>& ids, std::vector<std::string>& out, bool quiet,
                      std::string_view stop1 = {}, std::string_view stop2 = {}) {
    // ids must not be empty, or the IN list would be; both walks test their level before calling.
    const std::string sql =
        "SELECT DISTINCT UMUSERGROUPID FROM QVRPUSERGROUPS WHERE UMUSERID IN (" + placeholders(1, ids.size()) + ")";
    out.clear();
    // The quiet form takes no stop ids. The other form passes them on, and add_group_to_group
    // reads a result of 2 as one of them having been met.
    if (quiet) return exec_UMsql2(p, sql, ids, out);
    return exec_UMsql(p, sql, ids, stop1, stop2, out);
}

}  // namespace

// ---- paths and codes ----

std::string UM_encode_fileid(std::string_view name, std::string_view code, std::string_view owner,
                             std::string_view parent) {
    // Builds the path that UM_decode_filetype takes apart: name "a.rpt", code "rpt" and owner
    // "anna" give "anna/Report/Dynamic/a.rpt". Related codes share a folder, so the decoder tells
    // them apart by the name.
    const std::string o(owner), n(name);
    if (code == "rpt" || code == "par") return o + "/Report/Dynamic/" + n;
    if (code == "srpt" || code == "ntr") return o + "/Report/Static/" + n;
    // Child pages put the page set between folder and name. That extra slash is what the decoder
    // later recognises them by, so parent matters just for crpt and cctb.
    if (code == "crpt") return o + "/Report/Static/" + std::string(parent) + "/" + n;
    if (code == "cmp") return o + "/Combo/Dynamic/" + n;
    if (code == "cht" || code == "car") return o + "/Chart/Dynamic/" + n;
    if (code == "scht") return o + "/Chart/Static/" + n;
    if (code == "ctb" || code == "ctr") return o + "/Crosstab/Dynamic/" + n;
    if (code == "sctb" || code == "cntr") return o + "/Crosstab/Static/" + n;
    if (code == "cctb") return o + "/Crosstab/Static/" + std::string(parent) + "/" + n;
    if (code == "cub") return o + "/Cube/Dynamic/" + n;
    if (code == "scub") return o + "/Cube/Static/" + n;
    if (code == "frm") return o + "/Form/Static/" + n;
    // An unlisted code has no path, and the caller gets an empty string.
    return "";
}

// Returns 1 for static kinds and 0 otherwise, including unknown paths. code is not cleared on an
// unknown path, so callers pass it in empty and test it afterwards.
int UM_decode_filetype(std::string& code, std::string& name, std::string_view path) {
    std::size_t at = 0;
    // Steps past three slashes, so "anna/Report/Static/q1/p2" leaves the name "q1/p2". With fewer
    // than three slashes the whole path becomes the name.
    for (int i = 0; i < 3 && at != std::string_view::npos; ++i) {
        at = path.find('/', at);
        if (at != std::string_view::npos) ++at;
    }
    name = at == std::string_view::npos ? std::string(path) : std::string(path.substr(at));
    auto has = [&](std::string_view part) { return contains(path, part); };
    if (has("/Report/Dynamic/")) {
        // Kinds that share a folder differ by the extension found in the name.
        code = contains(name, ".par") ? "par" : "rpt";
        return 0;
    }
    if (has("/Report/Static/") || has("/Crosstab/Static/")) {
        const bool report = has("/Report/Static/");
        code = report ? "srpt" : "sctb";
        // The order matters: the slash test comes second and overrides the extension, so
        // "q1.ntr/p2" is a child page (crpt) and not a page set (ntr).
        if (contains(name, ".ntr")) code = report ? "ntr" : "cntr";
        if (contains(name, "/")) code = report ? "crpt" : "cctb";
        return 1;
    }
    if (has("/Combo/Dynamic/")) code = "cmp";
    else if (has("/Chart/Dynamic/")) code = contains(name, ".car") ? "car" : "cht";
    else if (has("/Chart/Static/")) {
        code = "scht";
        return 1;
    } else if (has("/Crosstab/Dynamic/")) code = contains(name, ".ctr") ? "ctr" : "ctb";
    else if (has("/Cube/Dynamic/")) code = "cub";
    else if (has("/Cube/Static/")) {
        code = "scub";
        return 1;
    } else if (has("/Form/Static/")) {
        code = "frm";
        return 1;
    } else if (has("/Universe//")) code = "uni";
    return 0;
}

// Gives the SQL condition for a right code: 1 needs r, 3 needs p, and 4 needs both in the
// attribute. Code 2 matches no row, and another code gives an empty condition, which the caller
// leaves out so that it doesn't filter by right.
std::string UM_check_priv(std::string_view column, std::string_view right) {
    const std::string c(column);
    if (right == "1") return c + " LIKE '%r%'";
    if (right == "2") return "1 = 0";
    if (right == "3") return c + " LIKE '%p%'";
    if (right == "4") return c + " LIKE '%r%' AND " + c + " LIKE '%p%'";
    return "";
}

UmObject um_object_of_path(std::string_view path) {
    UmObject o;
    o.owner = owner_of(path);
    const int is_static = UM_decode_filetype(o.code, o.name, path);
    if (o.code == "uni") o.table = "UNIVERSE";
    else if (o.code == "crpt" || o.code == "cctb") {
        o.table = "CHILD";
        // CHILD rows are named by the page alone, so "q1/p2" becomes "p2". Without this cut a
        // lookup by name would find nothing.
        o.name = after_last_slash(o.name);
    } else o.table = is_static ? "PRES" : "VISOBJECT";
    return o;
}

// ---- typed batches ----

int exec_set_of_dml(INPUT* p, std::string_view text, int kind) {
    // One check here covers the handlers below, which use the connection without testing it again.
    if (not_connected(p)) return -1;
    switch (kind) {
        case 5: return publish(p, text, false);
        case 11: return publish(p, text, true);
        case 6:
        case 7:
        case 8: return delete_named(p, text, kind);
        case 9: return file_times(p, text);
        case 10: return register_files(p, text);
        // An unknown kind returns -1 without a reply.
        default: return -1;
    }
}

// Each entry is path|right|principal kind|name|name and so on, with "0" for users and another
// value for groups. For example "anna/Chart/Static/a|1|0|bob;" gives bob the attribute r on that
// chart. Entries share one transaction, so one unknown name undoes the whole list.
int grant_revoke_file(INPUT* p, std::string_view text) {
    if (not_connected(p)) return -1;
    for (const std::string& entry : get_list(text, UM_LIST_MAX, ';')) {
        if (entry.empty()) continue;
        const std::vector<std::string> f = get_list(entry, UM_LIST_MAX, '|');
        const std::string right = field(f, 1);
        const bool users = field(f, 2) == "0";
        const UmObject object = um_object_of_path(field(f, 0));
        if (object.code.empty()) return fail(p, "no object kind in the path " + field(f, 0));
        std::string owner, id;
        if (id_by_name(p, "RPUSER", object.owner, owner) != 0) return fail(p, "the owner cannot be looked up");
        if (UMfet_sql_value(p, "SELECT ID FROM " + object.table + " WHERE NAME = :1 AND TYPE = :2 AND RPUSER_ = :3",
                            {object.name, object.code, owner}, id) != 0)
            return fail(p, "the object cannot be looked up");
        // Checked before any rights row is written. A missing owner also ends here, since the
        // object query then ran with an empty owner id.
        if (owner.empty() || id.empty()) return fail(p, "no object " + field(f, 0));
        // Rights tables are named by principal and object table, for example RPUSERPRES or
        // RPGROUPVISOBJECT. In them PID is the user or group and CID the object.
        const std::string rights = (users ? "RPUSER" : "RPGROUP") + object.table;
        std::string attribute;
        // These letters are what UM_check_priv searches for with LIKE, so both places must change
        // together. Right 2 has no letter because it deletes the row.
        if (right == "1") attribute = "r";
        else if (right == "3") attribute = "p";
        else if (right == "4") attribute = "rp";
        // Names start at the fourth field; empty ones, as after a trailing bar, are skipped.
        for (std::size_t i = 3; i < f.size(); ++i) {
            if (f[i].empty()) continue;
            std::string principal;
            if (id_by_name(p, users ? "RPUSER" : "RPGROUP", f[i], principal) != 0)
                return fail(p, "the name cannot be looked up");
            if (principal.empty()) return fail(p, std::string(users ? "no user " : "no group ") + f[i]);
            // Right 2 revokes by removing the row. Revoking a right that was not there touches no
            // row and is no error.
            if (right == "2") {
                if (change(p, "DELETE FROM " + rights + " WHERE PID = :1 AND CID = :2", {principal, id}) != 0) return -1;
                continue;
            }
            if (update_or_insert(p, "UPDATE " + rights + " SET ATTRIBUTE = :1 WHERE PID = :2 AND CID = :3",
                                 {attribute, principal, id},
                                 "INSERT INTO " + rights + " (PID, CID, ATTRIBUTE) VALUES (:1, :2, :3)",
                                 {principal, id, attribute}) != 0)
                return -1;
        }
    }
    return commit(p);
}

// Puts group f[0] into group f[1]. The nesting is refused when it would close a cycle, since the
// walks elsewhere follow containing groups upward.
int add_group_to_group(INPUT* p, std::string_view text, int commit_now) {
    if (not_connected(p)) return -1;
    const std::vector<std::string> f = setargs(text, 3);
    if (f.size() != 2) return -1;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string message;
    auto on_row = [&](const std::vector<std::string>& row) { rows.emplace_back(row[0], row[1]); };
    auto db_fail = [&](std::string_view m) {
        um_rollback(p);
        reply(sqformat(p, "SQ1518", msg_args(std::string(m))) + "\n");
        return -1;
    };
    if (um_run(p, "SELECT DISTINCT NAME, ID FROM QVRPGROUPS WHERE NAME = :1 OR NAME = :2", {f[0], f[1]}, 2, on_row,
               message) != 0)
        return db_fail(message);
    // Both groups must exist. The same name given twice also stops here when it yields a single
    // row.
    if (rows.size() != 2) {
        um_rollback(p);
        reply(sqformat(p, "SQ1516", msg_args(f[1])) + "\n");
        return -1;
    }
    // The query has no ORDER BY, so the two rows are matched by name and not by position.
    const std::string member = rows[0].first == f[0] ? rows[0].second : rows[1].second;
    const std::string container = rows[0].first == f[1] ? rows[0].second : rows[1].second;
    // Walks upward from the container: meeting the member (or the container) closes a cycle.
    std::vector<std::string> level{container}, next;
    bool cycle = member == container;
    // To put A into B when B is already inside A, the walk starts at B, finds A among its
    // containers and stops. If it reaches a level with no containers, the new link closes no
    // cycle.
    for (int depth = 0; !cycle && !level.empty(); ++depth) {
        if (depth >= UM_HIERARCHY_MAX) {
            // A chain that reaches the limit is refused like a cycle, which also ends the walk if
            // the stored nesting already loops through other groups.
            cycle = true;
            break;
        }
        const int rc = containing_groups(p, level, next, false, member, container);
        if (rc < 0) {
            um_rollback(p);
            return -1;
        }
        if (rc == 2) cycle = true;
        level.swap(next);
    }
    if (cycle) {
        um_rollback(p);
        reply(sqformat(p, "SQ1517", msg_args(f[0], f[1])) + "\n");
        return -1;
    }
    long rows_changed = 0;
    // Sets the columns to the values they already have, so the row count tells whether the link
    // exists. The insert then runs just for a count of 0, and repeating a call makes no duplicate.
    if (um_run(p, "UPDATE QVRPUSERGROUPS SET UMUSERID = :1, UMUSERGROUPID = :2 WHERE UMUSERID = :1 AND UMUSERGROUPID = :2",
               {member, container}, 0, {}, message, &rows_changed) != 0)
        return db_fail(message);
    if (rows_changed == 0 &&
        um_run(p, "INSERT INTO QVRPUSERGROUPS (UMUSERID, UMUSERGROUPID) VALUES (:1, :2)", {member, container}, 0, {},
               message) != 0)
        return db_fail(message);
    // With another value of commit_now the change stays pending, and the caller must commit it or
    // roll it back.
    if (commit_now == 1 && um_commit(p, message) != 0) return db_fail(message);
    return 0;
}

// Field 0 is the object's id and the rest are names, users for kind 3 and groups otherwise. The
// reply marks each name with 1 for access or 2 for none, for example "anna|1;bob|2;".
int access_to_file(INPUT* p, std::string_view text, int kind) {
    if (not_connected(p)) return -1;
    const std::vector<std::string> f = setargs(text, UM_LIST_MAX);
    const std::string object = field(f, 0);
    std::vector<std::string> allowed, denied;
    std::string message;
    auto on_row = [&](const std::vector<std::string>& row) {
        (row[1].starts_with("1") ? allowed : denied).push_back(row[0]);
    };
    if (um_run(p,
               "SELECT o.UMUSERID, o.ALLOWED FROM QVRPOBJSBYPRIV o, QVRPPRIVILEGETYPES t WHERE o.UMOBJECTID = :1 "
               "AND t.ID = o.UMPRIVILEGETYPEID AND t.NAME = 'Read_Execute' ORDER BY o.ALLOWED",
               {object}, 2, on_row, message) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    std::string out;
    for (std::size_t i = 1; i < f.size(); ++i) {
        bool ok = false;
        std::string id;
        // With no allowed row nobody can get access, so the lookups are skipped; the empty id
        // keeps the walk below from starting and the name is answered with 2. An unknown name ends
        // the same way.
        if (!allowed.empty()) {
            if (id_by_name(p, kind == 3 ? "QVRPUSERS" : "QVRPGROUPS", f[i], id) != 0) return -1;
        }
        std::vector<std::string> current;
        if (!id.empty()) current.push_back(id);
        for (int step = 0; !current.empty() && !ok; ++step) {
            // Allowed is tested before denied over the whole level, so one allowed group is enough
            // even if another group at the same distance is denied.
            for (const std::string& c : current)
                if (in_list(allowed, c)) ok = true;
            if (ok) break;
            // Denied ids end their branch: a denial is not overridden by a group above it.
            std::vector<std::string> open;
            for (const std::string& c : current)
                if (!in_list(denied, c)) open.push_back(c);
            // Every branch ended in a denial, so there is nothing left to climb and the answer
            // stays 2.
            if (open.empty()) break;
            // Bounds the climb, so nesting that loops can't keep it going forever.
            if (step + 1 >= UM_HIERARCHY_MAX) return -1;
            std::vector<std::string> next;
            if (containing_groups(p, open, next, true) != 0) {
                reply("Error: the group hierarchy cannot be read\n");
                return -1;
            }
            current.swap(next);
        }
        out += f[i] + (ok ? "|1;" : "|2;");
    }
    reply(out + "\n");
    return 0;
}

int get_ug_access_files(INPUT* p, std::string_view name, std::string_view right, std::string_view pattern,
                        int is_group) {
    if (not_connected(p)) return -1;
    const bool descriptions = p->show_description == 1;
    const std::string principal_table = is_group ? "RPGROUP" : "RPUSER";
    std::string principal;
    if (id_by_name(p, principal_table, name, principal) != 0 || principal.empty()) {
        reply(descriptions ? "||;\n" : "|;\n");
        return -1;
    }
    const std::string description = descriptions ? ", o.DESCRIPTION" : "";
    // Builds one SELECT for one object table. Its columns must keep the same number and order for
    // each table, because the selects are joined by UNION ALL and on_row reads them by position.
    auto part = [&](const std::string& table, const std::string& types, bool children) {
        const std::string rights = principal_table + table;
        // Tables without a page set name give an empty literal in its place, so that the union's
        // columns still line up.
        std::string sql = "SELECT o.NAME, o.TYPE, o.MODIFIED, u.NAME, " + std::string(children ? "o.PNAME" : "''") +
                          description + " FROM " + table + " o, " + rights + " r, RPUSER u WHERE r.PID = :1 AND r.CID = o.ID AND u.ID = o.RPUSER_";
        if (!types.empty()) sql += " AND o.TYPE IN (" + types + ")";
        const std::string priv = UM_check_priv("r.ATTRIBUTE", right);
        if (!priv.empty()) sql += " AND " + priv;
        return sql;
    };
    std::string sql;
    if (pattern == "%") {
        // An empty type list means no type filter. This takes in dynamic objects and page sets but
        // not the CHILD table.
        sql = part("VISOBJECT", "", false) + " UNION ALL " + part("PRES", "", false);
    } else {
        // The pattern is a type code; its kin go with it.
        const std::string code(pattern);
        // Quoting the code here is harmless because the statement is not built until the
        // known-code check below has passed.
        std::string types = "'" + code + "'";
        if (code == "rpt") types += ", 'par'";
        else if (code == "cht") types += ", 'car'";
        else if (code == "ctb") types += ", 'ctr'";
        else if (code == "srpt") types += ", 'ntr'";
        else if (code == "sctb") types += ", 'cntr'";
        static const std::set<std::string> STATIC_CODES = {"srpt", "ntr", "scht", "sctb", "cntr", "scub", "frm"};
        static const std::set<std::string> KNOWN_CODES = {"rpt", "par", "cmp", "cht", "car", "ctb", "ctr",
                                                          "cub", "sp",  "cmr", "cbr", "uni", "srpt", "ntr",
                                                          "scht", "sctb", "cntr", "scub", "frm"};
        // The code becomes a literal of the statement: only the known ones do.
        if (!KNOWN_CODES.contains(code)) {
            reply("|||;\n");
            return 0;
        }
        // The table follows the code: "scht" is read from PRES, "cht" from VISOBJECT. A new static
        // code has to be added to both sets, or it would be refused or looked for in the wrong
        // table.
        const std::string table = code == "uni" ? "UNIVERSE" : STATIC_CODES.contains(code) ? "PRES" : "VISOBJECT";
        sql = part(table, types, false);
        // Static reports also list their child pages, which live in another table and need the
        // PNAME column to rebuild the path.
        if (code == "srpt") sql += " UNION ALL " + part("CHILD", "'crpt'", true);
        if (code == "sctb") sql += " UNION ALL " + part("CHILD", "'cctb'", true);
    }
    // Sorts the whole union by its first column, the object name, so it must come after the last
    // select.
    sql += " ORDER BY 1";
    // Must equal the number of columns that part() selects; row[5] exists just when descriptions
    // are asked for.
    const int columns = descriptions ? 6 : 5;
    std::string text;
    std::string message;
    long count = 0;
    auto on_row = [&](const std::vector<std::string>& row) {
        const std::string path = UM_encode_fileid(row[0], row[1], row[3], row[4]);
        text += path + "|" + um_show_time(row[2]);
        if (descriptions) text += "|" + row[5];
        text += ";";
    };
    // Each select of the union uses :1 for the same principal, so a single bind is enough.
    if (um_run(p, sql, {principal}, columns, on_row, message, &count) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    reply(count > 0 ? text + "\n" : std::string("|||;\n"));
    return 0;
}

int get_long_fileid(INPUT* p, std::string_view text) {
    if (not_connected(p)) return -1;
    const std::vector<std::string> f = setargs(text, 3);
    if (f.size() < 2) return -1;
    const std::string& id = f[0];
    const std::string& table = f[1];
    // The table name is joined into the statement and can't be bound, so it has to match one of
    // these names exactly.
    static const std::set<std::string> TABLES = {"VISOBJECT", "PRES", "CHILD", "UNIVERSE"};
    if (!TABLES.contains(table)) {
        reply("Error: " + table + " Fileid " + id + " not found.\n");
        return -1;
    }
    std::vector<std::vector<std::string>> rows;
    std::string message;
    if (um_run(p, "SELECT o.NAME, o.TYPE, u.NAME FROM " + table + " o, RPUSER u WHERE o.ID = :1 AND u.ID = o.RPUSER_",
               {id}, 3, [&](const std::vector<std::string>& row) { rows.push_back(row); }, message) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    // The id must identify exactly one object. The join also drops an object whose owner row is
    // missing, and that is reported as not found too.
    if (rows.size() != 1) {
        reply("Error: " + table + " Fileid " + id + " not found.\n");
        return -1;
    }
    reply(UM_encode_fileid(rows[0][0], rows[0][1], rows[0][2], "") + "\n");
    return 0;
}

// Replies with the path as it was given, the description, the time and the data object name. A
// path that matches nothing is answered with "|||;" and 0, not as a failure.
int get_file_detail(INPUT* p, std::string_view path) {
    if (not_connected(p)) return -1;
    const std::string owner_name = owner_of(path);
    std::string code, name;
    const int is_static = UM_decode_filetype(code, name, path);
    std::string sql;
    if (is_static) {
        std::string table = "PRES";
        if (code == "crpt" || code == "cctb") {
            table = "CHILD";
            const std::size_t slash = name.find('/');
            // CHILD is searched by page name, so "q1/p2" becomes "p2".
            if (slash != std::string::npos) name = name.substr(slash + 1);
        }
        // Static objects have no data object, so an empty literal fills the third column and
        // on_row can treat both queries alike.
        sql = "SELECT o.DESCRIPTION, o.MODIFIED, '' FROM " + table +
              " o, RPUSER u WHERE o.NAME = :1 AND o.TYPE = :2 AND u.NAME = :3 AND o.RPUSER_ = u.ID";
    } else {
        // The outer join keeps an object whose data object is missing; an inner join would make it
        // look as if the object did not exist.
        sql = "SELECT o.DESCRIPTION, o.MODIFIED, d.NAME FROM VISOBJECT o LEFT OUTER JOIN DATAOBJ d ON d.ID = o.DATAOBJ_, "
              "RPUSER u WHERE o.NAME = :1 AND o.TYPE = :2 AND u.NAME = :3 AND o.RPUSER_ = u.ID";
    }
    std::string text;
    std::string message;
    long count = 0;
    const std::string shown(path);
    auto on_row = [&](const std::vector<std::string>& row) {
        text += shown + "|" + row[0] + "|" + um_show_time(row[1]) + "|" + row[2] + ";";
    };
    if (um_run(p, sql, {name, code, owner_name}, 3, on_row, message, &count) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    reply(count > 0 ? text + "\n" : std::string("|||;\n"));
    return 0;
}

// Turns the rows of the caller's query into entries of an HTML listing. The columns must be the
// file, a second value for the entry and, when columns is 3, a third one; the two-column form
// passes an empty string for it.
int html_link_path(INPUT* p, std::string_view query, const UmBinds& binds, int columns, int& row) {
    if (not_connected(p)) return -1;
    if (columns != 2 && columns != 3) return -1;
    std::string message;
    bool any = false;
    auto on_row = [&](const std::vector<std::string>& r) {
        any = true;
        // The counter belongs to the caller and goes up before the entry is written, so numbering
        // continues from the value passed in.
        ++row;
        std::string owner, file;
        int kind = 3;
        get_user_file(p, r[0], owner, file, kind);
        one_page_html(p, file, r[1], owner, columns == 3 ? r[2] : std::string(), kind, row);
    };
    if (um_run(p, query, binds, columns, on_row, message) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    // The page exists even when nothing is listed.
    if (!any) one_page_html(p, "", "", "", "", 0, row);
    // The page has to be closed after its last entry and before it is sent.
    if (close_listing_page(p) < 0) out_error_msg(p);
    sendfile(p);
    return 0;
}
