// The "UM..." commands of the interpreter: listings of users, groups, data sources and
// rights, login checks, and the changes, each of which needs a verified administrator (or,
// for a user's own password and objects, that user).
#include <algorithm>

#include <ocilite_password.h>

#include "core/cookie.h"
#include "core/stdout_reply.h"
#include "core/strlist.h"
#include "output/listing.h"
#include "services/um.h"

namespace {

std::string field(const std::vector<std::string>& f, std::size_t i) { return i < f.size() ? f[i] : std::string(); }

// The text before the first "/", or the whole text when there is none: "u1/report/a.rpt" gives
// "u1".
std::string owner_of(std::string_view path) { return std::string(path.substr(0, path.find('/'))); }

// Turns the return code of an operation into the printed answer: 0, which means success, becomes
// "1", and other codes become "0".
void flag(int rc) { reply(rc == 0 ? "1\n" : "0\n"); }

// ---- login checks ----

constexpr const char* VERIFY_DESIGNERS = "'Designers', 'Administrators'";
// Both lists are joined into the SQL as quoted literals. "UMver1=" uses this one and so admits
// members of one more group than "UMver=".
constexpr const char* VERIFY_PROFESSIONALS = "'Designers', 'Administrators', 'Professionals'";

// Checks "user/coded password" and, on success, records the user for the later permission tests.
// It prints "1" or "0", or an error line when the text has no "/" or the query fails.
void verify_login(INPUT* p, std::string_view value, bool professionals) {
    // Split at the first "/". A text without one is rejected before the reset below, so an earlier
    // verification stays in force.
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos) {
        reply(professionals ? "Error: UMver1 missing password\n" : "Error: UMver missing password\n");
        return;
    }
    // A new check replaces what an earlier one verified.
    um_login() = UmLogin{};
    const std::string user(value.substr(0, slash));
    const std::string coded(value.substr(slash + 1));
    std::string hash;
    bool found = false;
    std::string message;
    // The group test is part of the query. A user outside the listed groups therefore yields no
    // row and gets the same "0" as an unknown user.
    const std::string sql = std::string("SELECT u.RPPASSWD FROM RPUSER u WHERE u.NAME = :1 AND EXISTS (SELECT 1 FROM "
                                        "RPGROUPRPUSER gu, RPGROUP g WHERE gu.CID = u.ID AND gu.PID = g.ID AND g.NAME IN (") +
                            (professionals ? VERIFY_PROFESSIONALS : VERIFY_DESIGNERS) + "))";
    auto on_row = [&](const std::vector<std::string>& row) {
        found = true;
        hash = row[0];
    };
    // The earlier verification is already cleared here, so after a database error nobody is
    // verified.
    if (um_run(p, sql, {user}, 1, on_row, message) != 0) {
        reply("Error: SQL error\n");
        return;
    }
    std::string plain;
    decrypt(coded, plain);
    // An empty password never verifies, and a stored text that is no hash matches nothing.
    bool ok = false;
    // Without a row or a password, verify_dummy() runs in place of the real comparison. Its result
    // is not used, so ok stays false.
    if (!found || plain.empty()) ocilite::verify_dummy(plain);
    else ok = ocilite::verify_password(plain, hash);
    std::fill(plain.begin(), plain.end(), '\0');
    if (found) encode_pwd(p, coded);
    if (ok) {
        // A second query is needed because the first one does not tell which of the groups
        // matched. UMverify() with print 0 stores its answer in admin and prints nothing, so the
        // reply remains a single line.
        int admin = 0;
        UMverify(p,
                 "SELECT 1 FROM RPGROUPRPUSER gu, RPGROUP g, RPUSER u WHERE u.NAME = :1 AND gu.CID = u.ID "
                 "AND gu.PID = g.ID AND g.NAME = 'Administrators'",
                 {user}, 0, &admin);
        // The one place where a user is recorded. Permission checks of later commands read this
        // value and do not repeat the query, so a change of membership takes effect at the next
        // verification.
        um_login() = UmLogin{user, admin == 1};
    }
    reply(ok ? "1\n" : "0\n");
}

// ---- rights of one user or group on one object ----

void rights_reply(INPUT* p, std::string_view value, bool group, std::string_view command) {
    // Takes "path;name", where the name is a user or a group. The answer is a digit, and "0" also
    // stands for an unknown name, an unknown object or a failed lookup.
    const std::vector<std::string> f = setargs(value, 2);
    if (f.size() < 2) {
        reply("Error: " + std::string(command) + " command error, missing values\n");
        return;
    }
    std::string principal, owner, object, attribute;
    if (UMfet_sql_value(p, std::string("SELECT ID FROM ") + (group ? "RPGROUP" : "RPUSER") + " WHERE NAME = :1", {f[1]},
                        principal) != 0 ||
        principal.empty()) {
        reply("0\n");
        return;
    }
    // The object is found in steps: the path gives table, type code and owner name, the owner name
    // gives an id, and that id with name and type gives the object. The || chain stops at the
    // first step that fails, so no lookup runs with an empty owner.
    const UmObject o = um_object_of_path(f[0]);
    if (o.code.empty() || UMfet_sql_value(p, "SELECT ID FROM RPUSER WHERE NAME = :1", {o.owner}, owner) != 0 ||
        owner.empty() ||
        UMfet_sql_value(p, "SELECT ID FROM " + o.table + " WHERE NAME = :1 AND TYPE = :2 AND RPUSER_ = :3",
                        {o.name, o.code, owner}, object) != 0 ||
        object.empty()) {
        reply("0\n");
        return;
    }
    // The rights table is named after both sides: a user and an object in PRES give "RPUSERPRES",
    // a group gives "RPGROUPPRES".
    const std::string rights = std::string(group ? "RPGROUP" : "RPUSER") + o.table;
    // PID holds the user or group and CID the object. Without a rights row attribute stays empty,
    // which leads to "0" below.
    if (UMfet_sql_value(p, "SELECT ATTRIBUTE FROM " + rights + " WHERE PID = :1 AND CID = :2", {principal, object},
                        attribute) != 0) {
        reply("0\n");
        return;
    }
    const bool r = attribute.find('r') != std::string::npos;
    const bool w = attribute.find('p') != std::string::npos;
    // The letters 'r' and 'p' count wherever they stand in the attribute: both give "4", only 'r'
    // gives "1", only 'p' gives "3".
    reply(r && w ? "4\n" : r ? "1\n" : w ? "3\n" : "0\n");
}

// ---- listing pages of reachable objects ----

void listing_page(INPUT* p, std::string_view value, bool group) {
    // Builds the page for "name;allowed;ending". For a user the published objects of p->user come
    // first and the objects reached through privileges follow. For a group there is only the
    // second part.
    const std::string command = group ? "UMlgfp" : "UMlufp";
    const std::vector<std::string> f = setargs(value, 3);
    if (f.size() < 3) {
        reply("Error: " + command + " command error, missing values\n");
        return;
    }
    int row = 0;
    if (!group) {
        // This state makes get_UMfiles() pick the query of the listing page and write its rows
        // there instead of printing them. It is not restored afterwards.
        p->state = STATE_PUBLISHED_PAGES;
        // The count becomes the starting number for the rows that follow. A failure returns -1,
        // which must count as 0 rows.
        row = std::max(get_UMfiles(p), 0);
    }
    std::string id;
    if (UMfet_sql_value(p, std::string("SELECT ID FROM ") + (group ? "QVRPGROUPS" : "QVRPUSERS") + " WHERE NAME = :1",
                        {f[0]}, id) != 0 ||
        id.empty()) {
        // Rows written above may have left the page open. html_link_path(), which would close it,
        // is not reached from here, so it is closed before the error line.
        if (p->compound_out) close_listing_page(p);
        reply("Error: UMlufp command error, user undefined\n");
        return;
    }
    // The third field matches the end of the object id: ".rpt" becomes '%.rpt', and an empty field
    // becomes '%', which matches every id. The outer join keeps objects that have no row in
    // QVRPFILES, with date and description empty.
    html_link_path(p,
                   "SELECT o.UMOBJECTID, f.DATEMODIFIED, f.DESCRIPTION FROM QVRPOBJSBYPRIV o LEFT OUTER JOIN QVRPFILES f "
                   "ON f.NAME = o.UMOBJECTID WHERE o.UMUSERID = :1 AND o.ALLOWED = :2 AND o.UMOBJECTID LIKE '%' || COALESCE(:3, '') "
                   "ORDER BY o.UMOBJECTID",
                   {id, f[1], f[2]}, 3, row);
}

// ---- removing objects and their rights ----

// The object named by a path with the id of its owner; false when either is unknown.
bool object_row(INPUT* p, const UmObject& o, std::string& owner, std::string& id) {
    // UMfet_sql_value() leaves its output alone when no row comes, so old content would pass for a
    // found id unless it is cleared first.
    owner.clear();
    id.clear();
    if (o.code.empty() || UMfet_sql_value(p, "SELECT ID FROM RPUSER WHERE NAME = :1", {o.owner}, owner) != 0 ||
        owner.empty())
        return false;
    // The table name comes from the decoded path and is joined into the text, because a table
    // cannot be a bound value. Name, type and owner together select the object.
    return UMfet_sql_value(p, "SELECT ID FROM " + o.table + " WHERE NAME = :1 AND TYPE = :2 AND RPUSER_ = :3",
                           {o.name, o.code, owner}, id) == 0 &&
           !id.empty();
}

// Runs the statements as one transaction; the flag tells whether the last one changed a row.
void all_or_nothing(INPUT* p, const std::vector<std::pair<std::string, UmBinds>>& statements) {
    // rows is overwritten by each statement, so the order given by the caller decides what the
    // printed flag reports.
    std::string message;
    long rows = 0;
    for (const auto& [sql, binds] : statements) {
        // Stops at the first failure and undoes the statements before it. The client gets the
        // error line and then still its "0".
        if (um_run(p, sql, binds, 0, {}, message, &rows) != 0) {
            um_rollback(p);
            reply("Error: " + message + "\n");
            reply("0\n");
            return;
        }
    }
    // A failed commit is answered in the same way as a failed statement, with the error line and
    // "0".
    if (um_commit(p, message) != 0) {
        reply("Error: " + message + "\n");
        reply("0\n");
        return;
    }
    reply(rows > 0 ? "1\n" : "0\n");
}

// Deletes the object itself. The rows of the rights tables are the business of remove_rights().
void remove_object(INPUT* p, std::string_view path) {
    UmObject o = um_object_of_path(path);
    const std::size_t slash = o.name.find('/');
    // Only the part after the first "/" of the decoded name is looked up: "a/b.rpt" becomes
    // "b.rpt".
    if (slash != std::string::npos) o.name = o.name.substr(slash + 1);
    std::string owner, id;
    // Tested before any DELETE is built, since the id of a page set is needed to find its pages.
    if (!object_row(p, o, owner, id)) {
        reply("0\n");
        return;
    }
    std::vector<std::pair<std::string, UmBinds>> statements;
    // A page set goes with its pages.
    if (o.name.find(".ntr") != std::string::npos && o.table == "PRES")
        statements.push_back({"DELETE FROM CHILD WHERE PRES_ = :1", {id}});
    // Comes last so that the flag reports whether the object was deleted, not whether it had
    // pages.
    statements.push_back({"DELETE FROM " + o.table + " WHERE NAME = :1 AND TYPE = :2 AND RPUSER_ = :3",
                          {o.name, o.code, owner}});
    all_or_nothing(p, statements);
}

// Removes the user and group rights on an object and keeps the object. Here the decoded name is
// used unchanged, unlike in remove_object().
void remove_rights(INPUT* p, std::string_view path) {
    const UmObject o = um_object_of_path(path);
    std::string owner, id;
    if (!object_row(p, o, owner, id)) {
        reply("0\n");
        return;
    }
    std::vector<std::pair<std::string, UmBinds>> statements;
    // The pages of a set have rights rows of their own. They are found through CHILD by the id of
    // the set, separately for users and for groups.
    if (o.name.find(".ntr") != std::string::npos && o.table == "PRES") {
        statements.push_back({"DELETE FROM RPUSERCHILD WHERE CID IN (SELECT ID FROM CHILD WHERE PRES_ = :1)", {id}});
        statements.push_back({"DELETE FROM RPGROUPCHILD WHERE CID IN (SELECT ID FROM CHILD WHERE PRES_ = :1)", {id}});
    }
    // CID is the object's side of a rights row, so this clears the object's rights for whichever
    // user holds them. The next statement does the same for groups.
    statements.push_back({"DELETE FROM RPUSER" + o.table + " WHERE CID = :1", {id}});
    statements.push_back({"DELETE FROM RPGROUP" + o.table + " WHERE CID = :1", {id}});
    all_or_nothing(p, statements);
}

// ---- who may change what ----

// The owners of the repository paths of a list text ("path" or "path|...", ";"-separated)
// are all the verified user, or the verified user is an administrator.
bool may_change_paths(std::string_view text) {
    // An administrator passes without the list being read.
    if (um_may_change()) return true;
    if (um_login().user.empty()) return false;
    for (const std::string& entry : get_list(text, UM_LIST_MAX, ';')) {
        if (entry.empty()) continue;
        // One foreign path refuses the whole list: with "u1" verified,
        // "u1/report/a|r;u2/report/b|r" gives false. Empty entries, such as one left by a doubled
        // ";", are skipped because they would otherwise count as foreign.
        if (owner_of(entry) != um_login().user) return false;
    }
    return true;
}

// The lists of a kind of listing: users or groups given by name.
void pairs_listing(INPUT* p, std::string_view value, bool groups) {
    // Prints pairs of a member and a group that contains it, for the names in the list.
    UmBinds names;
    for (std::string& n : get_list(value, UM_LIST_MAX, ';'))
        if (!n.empty()) names.push_back(std::move(n));
    // Without names the IN list would be empty, which is not valid SQL. The reply "|;" is a pair
    // with both fields empty.
    if (names.empty()) {
        reply("|;\n");
        return;
    }
    std::string in;
    // Builds one placeholder for each name, so three names give ":1, :2, :3". The names themselves
    // are bound in the same order.
    for (std::size_t i = 0; i < names.size(); ++i) in += (i ? ", :" : ":") + std::to_string(i + 1);
    // Users and groups can be listed by the same query because UMUSERID in QVRPUSERGROUPS holds
    // the id of either kind of member. Only the table that supplies the member's name changes.
    const std::string member = groups ? "QVRPGROUPS" : "QVRPUSERS";
    get_UMvalue(p,
                "SELECT DISTINCT m.NAME, g.NAME FROM " + member +
                    " m, QVRPUSERGROUPS ug, QVRPGROUPS g WHERE m.NAME IN (" + in +
                    ") AND ug.UMUSERID = m.ID AND ug.UMUSERGROUPID = g.ID ORDER BY 1, 2",
                names, 0, 2);
}

// Takes the password in clear and codes it here, whereas um_password_hash() expects a text that is
// already coded. An empty password stays empty, and the result is 0 in either case.
int ds_password(std::string_view plain, std::string& coded) {
    coded.clear();
    // Data-source passwords must stay usable for logging in: kept in the codec's form.
    if (!plain.empty()) encrypt2(plain, coded);
    return 0;
}

using Handler = void (*)(INPUT*, std::string_view);

// Ties a keyword to its handler. The handlers capture nothing, so the lambdas convert to this
// plain function pointer.
struct Command {
    std::string_view keyword;
    Handler run;
};

// Covers the listings with one bound value and one printed column.
void list1(INPUT* p, std::string_view sql, std::string_view value) { get_UMvalue(p, sql, {std::string(value)}, 0, 1); }

// Handlers get the text after the keyword, already without one closing ";". Those that change
// something test the verification before they start, because the operations they call do not test
// it themselves. A new entry for a change needs that test too.
const Command COMMANDS[] = {
    {"UMver=", [](INPUT* p, std::string_view v) { verify_login(p, v, false); }},
    {"UMver1=", [](INPUT* p, std::string_view v) { verify_login(p, v, true); }},
    {"UMuds=",
     [](INPUT* p, std::string_view v) {
         // In RPUSERDATAOBJ, PID is the user and CID the data object. Only data objects of type
         // 'sql' are listed.
         list1(p,
               "SELECT DISTINCT d.NAME FROM DATAOBJ d, RPUSERDATAOBJ ud, RPUSER u WHERE u.NAME = :1 AND ud.PID = u.ID "
               "AND ud.CID = d.ID AND d.TYPE = 'sql' ORDER BY 1",
               v);
     }},
    {"UMgroup", [](INPUT* p, std::string_view) { get_UMvalue(p, "SELECT DISTINCT NAME FROM RPGROUP ORDER BY 1", {}, 0, 1); }},
    {"UMuser", [](INPUT* p, std::string_view) { get_UMvalue(p, "SELECT DISTINCT NAME FROM RPUSER ORDER BY 1", {}, 0, 1); }},
    {"UMgu=",
     [](INPUT* p, std::string_view v) {
         // Members of a group: PID is the group and CID the user. "UMup=" reads the same table the
         // other way round and lists the groups of a user.
         list1(p,
               "SELECT DISTINCT u.NAME FROM RPUSER u, RPGROUPRPUSER gu, RPGROUP g WHERE g.NAME = :1 AND gu.PID = g.ID "
               "AND gu.CID = u.ID ORDER BY 1",
               v);
     }},
    {"UMgg=",
     [](INPUT* p, std::string_view v) {
         // In CANACCESSRPGROUP, PID is the containing group and CID its member. This lists the
         // members, while "UMgp=" swaps the two sides and lists the containing groups.
         list1(p,
               "SELECT DISTINCT m.NAME FROM RPGROUP m, CANACCESSRPGROUP c, RPGROUP g WHERE g.NAME = :1 AND c.PID = g.ID "
               "AND c.CID = m.ID ORDER BY 1",
               v);
     }},
    {"UMup=",
     [](INPUT* p, std::string_view v) {
         list1(p,
               "SELECT DISTINCT g.NAME FROM RPGROUP g, RPGROUPRPUSER gu, RPUSER u WHERE u.NAME = :1 AND gu.CID = u.ID "
               "AND gu.PID = g.ID ORDER BY 1",
               v);
     }},
    {"UMgp=",
     [](INPUT* p, std::string_view v) {
         list1(p,
               "SELECT DISTINCT g.NAME FROM RPGROUP g, CANACCESSRPGROUP c, RPGROUP m WHERE m.NAME = :1 AND c.CID = m.ID "
               "AND c.PID = g.ID ORDER BY 1",
               v);
     }},
    {"UMug=",
     [](INPUT* p, std::string_view v) {
         // Reads the QVRP tables that the UMaddUserGroup() family changes, while "UMgu=" answers
         // from the RP tables.
         list1(p,
               "SELECT u.NAME FROM QVRPUSERS u, QVRPUSERGROUPS ug, QVRPGROUPS g WHERE g.NAME = :1 "
               "AND ug.UMUSERGROUPID = g.ID AND ug.UMUSERID = u.ID ORDER BY 1",
               v);
     }},
    {"UMpugs=", [](INPUT* p, std::string_view v) { pairs_listing(p, v, false); }},
    {"UMpggs=", [](INPUT* p, std::string_view v) { pairs_listing(p, v, true); }},
    {"UMuf=",
     [](INPUT* p, std::string_view v) {
         // The text must have three fields although only the first, the user name, is bound. The
         // message tells how many are missing.
         const std::vector<std::string> f = setargs(v, 3);
         if (f.size() < 2) return reply("Error: UMuf command error, missing 2 values\n");
         if (f.size() < 3) return reply("Error: UMuf command error, missing 1 value\n");
         list1(p,
               "SELECT un.NAME FROM UNIVERSE un, RPUSERUNIVERSE r, RPUSER u WHERE u.NAME = :1 AND r.PID = u.ID "
               "AND r.CID = un.ID ORDER BY 1",
               f[0]);
     }},
    {"UMgf=",
     [](INPUT* p, std::string_view v) {
         const std::vector<std::string> f = setargs(v, 3);
         if (f.size() < 2) return reply("Error: UMgf command error, missing 2 values\n");
         if (f.size() < 3) return reply("Error: UMgf command error, missing 1 value\n");
         // The second field is compared with ALLOWED, the third is a LIKE pattern for the object
         // id.
         std::string sql =
             "SELECT DISTINCT o.UMOBJECTID FROM QVRPOBJSBYPRIV o, QVRPGROUPS g, QVRPPRIVILEGETYPES t WHERE g.NAME = :1 "
             "AND o.UMUSERID = g.ID AND t.ID = o.UMPRIVILEGETYPEID AND o.ALLOWED = :2";
         UmBinds binds{f[0], f[1]};
         // For "%" the condition is left out. The placeholder and its value are added together,
         // because the number of bound values must match the statement.
         if (f[2] != "%") {
             sql += " AND o.UMOBJECTID LIKE :3";
             binds.push_back(f[2]);
         }
         get_UMvalue(p, sql + " ORDER BY 1", binds, 0, 1);
     }},
    {"UMldf=",
     [](INPUT* p, std::string_view v) {
         get_UMvalue(p,
                     "SELECT NAME, DESCRIPTION, DATEMODIFIED, DATASOURCE FROM QVRPFILES WHERE USERNAME = :1 ORDER BY 1",
                     {std::string(v)}, 0, 4);
     }},
    {"UMds",
     [](INPUT* p, std::string_view) {
         get_UMvalue(p,
                     "SELECT DISTINCT NAME, DBTYPE, DBDEFAULTUSER, DBCONNECTSTRING FROM QVRPDATASOURCES ORDER BY 1", {},
                     0, 4);
     }},
    // The stored passwords stay out of the listings: their field is printed empty.
    {"UM1ds=",
     [](INPUT* p, std::string_view v) {
         get_UMvalue(p,
                     "SELECT s.DBTYPE, s.NAME, '', s.CONNSTR FROM DATASOURCE s, DATAOBJ d WHERE d.NAME = :1 "
                     "AND s.ID = d.DATASOURCE_",
                     {std::string(v)}, 0, 4);
     }},
    {"UM1g=", [](INPUT* p, std::string_view v) { list1(p, "SELECT DESCRIPTION FROM QVRPGROUPS WHERE NAME = :1", v); }},
    {"UM1u=",
     [](INPUT* p, std::string_view v) {
         // The two empty literals keep DESCRIPTION in the third field of the reply.
         get_UMvalue(p, "SELECT '', '', DESCRIPTION FROM RPUSER WHERE NAME = :1", {std::string(v)}, 0, 3);
     }},
    {"UMuaf=", [](INPUT* p, std::string_view v) { access_to_file(p, v, 3); }},
    {"UMgaf=", [](INPUT* p, std::string_view v) { access_to_file(p, v, 4); }},
    {"UMuaf1=", [](INPUT* p, std::string_view v) { rights_reply(p, v, false, "UMuaf1"); }},
    {"UMgaf1=", [](INPUT* p, std::string_view v) { rights_reply(p, v, true, "UMgaf1"); }},
    {"UMgrf=",
     [](INPUT* p, std::string_view v) {
         // A single foreign path in the list refuses the command before grant_revoke_file() sees
         // it.
         if (!may_change_paths(v)) return (void)um_refuse_change();
         flag(grant_revoke_file(p, v));
     }},
    {"UMluf=",
     [](INPUT* p, std::string_view v) {
         // "UMluf=" and "UMlgf=" take the same three fields and differ in the last argument, which
         // is 0 for a user and 1 for a group.
         const std::vector<std::string> f = setargs(v, 3);
         if (f.size() < 3) return reply("Error: UMluf command error, missing values\n");
         get_ug_access_files(p, f[0], f[1], f[2], 0);
     }},
    {"UMlgf=",
     [](INPUT* p, std::string_view v) {
         const std::vector<std::string> f = setargs(v, 3);
         if (f.size() < 3) return reply("Error: UMlgf command error, missing values\n");
         get_ug_access_files(p, f[0], f[1], f[2], 1);
     }},
    {"UMlufp=", [](INPUT* p, std::string_view v) { listing_page(p, v, false); }},
    {"UMlgfp=", [](INPUT* p, std::string_view v) { listing_page(p, v, true); }},
    {"UMsdf=", [](INPUT* p, std::string_view v) { get_file_detail(p, v); }},
    {"UMcfd=", [](INPUT* p, std::string_view v) { get_long_fileid(p, v); }},
    {"UMidf=",
     [](INPUT* p, std::string_view v) {
         // The owner is the verified user, whatever the text names.
         std::vector<std::string> f = setargs(v, 5);
         // Gives exactly five fields, so the indexing below is valid: missing ones become empty
         // and extra ones are dropped.
         f.resize(5);
         // Stricter than may_change_paths(): an administrator too can publish only under a path
         // that begins with the verified name.
         if (um_login().user.empty() || owner_of(f[0]) != um_login().user) return (void)um_refuse_change();
         f[1] = um_login().user;
         // The text is put together again from the fields, so the replaced owner is what the
         // publish batch, kind 5, receives.
         flag(exec_set_of_dml(p, f[0] + ";" + f[1] + ";" + f[2] + ";" + f[3] + ";" + f[4], 5));
     }},
    {"UMindf=",
     [](INPUT* p, std::string_view v) {
         // Registers files, kind 10 of the typed batches. The paths must belong to the verified
         // user unless an administrator is verified.
         if (!may_change_paths(v)) return (void)um_refuse_change();
         flag(exec_set_of_dml(p, v, 10));
     }},
    {"UMefdt=",
     [](INPUT* p, std::string_view v) {
         if (!may_change_paths(v)) return (void)um_refuse_change();
         flag(exec_set_of_dml(p, v, 9));
     }},
    {"UMdds=",
     [](INPUT* p, std::string_view v) {
         // This and the next two commands delete data sources, users and groups with kinds 6, 7
         // and 8. They have no owner to compare, so an administrator is required.
         if (!um_may_change()) return (void)um_refuse_change();
         flag(exec_set_of_dml(p, v, 6));
     }},
    {"UMdu=",
     [](INPUT* p, std::string_view v) {
         if (!um_may_change()) return (void)um_refuse_change();
         flag(exec_set_of_dml(p, v, 7));
     }},
    {"UMdg=",
     [](INPUT* p, std::string_view v) {
         if (!um_may_change()) return (void)um_refuse_change();
         flag(exec_set_of_dml(p, v, 8));
     }},
    {"UMefdc=",
     [](INPUT* p, std::string_view v) {
         // Only the presence of a verified user is tested here. Whose file it is gets decided by
         // the WHERE clause below.
         if (um_login().user.empty()) return (void)um_refuse_change();
         const std::vector<std::string> f = setargs(v, 2);
         // Others than administrators change only their own files.
         flag(get_UMvalue(p,
                          "UPDATE QVRPFILES SET DESCRIPTION = :1 WHERE NAME = :2 AND (:3 = 'admin' OR USERNAME = :4)",
                          {um_cut_description(field(f, 1)), field(f, 0), um_login().admin ? "admin" : "user",
                           um_login().user},
                          1, 0));
     }},
    {"UMefds=",
     [](INPUT* p, std::string_view v) {
         if (um_login().user.empty()) return (void)um_refuse_change();
         const std::vector<std::string> f = setargs(v, 2);
         // Uses the same ownership condition as "UMefdc=". A file of another user matches no row,
         // get_UMvalue() returns -1 for that, and the answer is "0".
         flag(get_UMvalue(p,
                          "UPDATE QVRPFILES SET DATASOURCE = :1 WHERE NAME = :2 AND (:3 = 'admin' OR USERNAME = :4)",
                          {field(f, 1), field(f, 0), um_login().admin ? "admin" : "user", um_login().user}, 1, 0));
     }},
    {"UMcds=",
     [](INPUT* p, std::string_view v) {
         if (!um_may_change()) return (void)um_refuse_change();
         // The fields are id, name, type, default user, password and connect string. The password
         // is replaced by its coded form before it is bound.
         const std::vector<std::string> f = setargs(v, 6);
         std::string password;
         ds_password(field(f, 4), password);
         flag(get_UMvalue(p,
                          "INSERT INTO QVRPDATASOURCES (ID, NAME, DBTYPE, DBDEFAULTUSER, DBDEFAULTPASSWORD, "
                          "DBCONNECTSTRING, DBLOCATION) VALUES (:1, :2, :3, :4, :5, :6, NULL)",
                          {field(f, 0), field(f, 1), field(f, 2), field(f, 3), password, field(f, 5)}, 1, 0));
     }},
    {"UMeds=",
     [](INPUT* p, std::string_view v) {
         if (!um_may_change()) return (void)um_refuse_change();
         // Here the name comes first and there is no id, so the password is field 3 and not 4 as
         // in "UMcds=". The four other columns are all written, so an empty password field clears
         // the stored one.
         const std::vector<std::string> f = setargs(v, 5);
         std::string password;
         ds_password(field(f, 3), password);
         flag(get_UMvalue(p,
                          "UPDATE QVRPDATASOURCES SET DBTYPE = :1, DBDEFAULTUSER = :2, DBDEFAULTPASSWORD = :3, "
                          "DBCONNECTSTRING = :4 WHERE NAME = :5",
                          {field(f, 1), field(f, 2), password, field(f, 4), field(f, 0)}, 1, 0));
     }},
    {"UMeupw=",
     [](INPUT* p, std::string_view v) {
         // Checked before the permission, so a text without ";" gets the message about missing
         // values even when nobody is verified.
         if (v.find(';') == std::string_view::npos) return reply("Error: UMeup command error, missing values\n");
         const std::vector<std::string> f = setargs(v, 2);
         // Passing the name lets users change their own password. For another name an
         // administrator is needed.
         if (!um_may_change(f[0])) return (void)um_refuse_change();
         std::string hash;
         // A password that is not coded gets an error line in place of the "0" flag, and the
         // stored hash is left as it was.
         if (um_password_hash(field(f, 1), hash) != 0) return reply("Error: UMeupw: the password is not a coded text\n");
         flag(get_UMvalue(p, "UPDATE QVRPUSERS SET PASSWORD = :1 WHERE NAME = :2", {hash, f[0]}, 1, 0));
     }},
    {"UMeud=",
     [](INPUT* p, std::string_view v) {
         if (v.find(';') == std::string_view::npos) return reply("Error: UMeud command error, missing values\n");
         // No name is passed, so a description needs an administrator even when it is the user's
         // own.
         if (!um_may_change()) return (void)um_refuse_change();
         const std::vector<std::string> f = setargs(v, 2);
         flag(get_UMvalue(p, "UPDATE QVRPUSERS SET DESCRIPTION = :1 WHERE NAME = :2",
                          {um_cut_description(field(f, 1)), f[0]}, 1, 0));
     }},
    {"UMrdf=",
     [](INPUT* p, std::string_view v) {
         // The owner is read from the path itself, so users can remove their own objects and
         // administrators those of others.
         if (!um_may_change(owner_of(v))) return (void)um_refuse_change();
         remove_object(p, v);
     }},
    {"UMdf=",
     [](INPUT* p, std::string_view v) {
         // Uses the same owner test as "UMrdf=" but removes the rights and leaves the object in
         // place.
         if (!um_may_change(owner_of(v))) return (void)um_refuse_change();
         remove_rights(p, v);
     }},
    {"UMcu=", [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMcreateUser(p, v, 1) : (void)um_refuse_change(); }},
    {"UMeu=",
     [](INPUT* p, std::string_view v) {
         // The text is split here only to get the name for the permission test. UMEditUser()
         // receives it whole and splits it again. Commit 1 makes the single change permanent at
         // once.
         um_may_change(field(setargs(v, 4), 0)) ? (void)UMEditUser(p, v, 1) : (void)um_refuse_change();
     }},
    {"UMcg=", [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMcreateGroup(p, v, 1) : (void)um_refuse_change(); }},
    {"UMegd=", [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMEditGroup(p, v, 1) : (void)um_refuse_change(); }},
    {"UMaug=", [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMaddUserGroup(p, v, 1) : (void)um_refuse_change(); }},
    {"UMrug=",
     [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMremoveUserGroup(p, v, 1) : (void)um_refuse_change(); }},
    {"UMagg=",
     [](INPUT* p, std::string_view v) { um_may_change() ? (void)add_group_to_group(p, v, 1) : (void)um_refuse_change(); }},
    {"UMrgg=",
     [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMremoveGroupGroup(p, v, 1) : (void)um_refuse_change(); }},
    {"UMadsu=", [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMaddUserDS(p, v, 1) : (void)um_refuse_change(); }},
    {"UMruds=",
     [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMremoveUserDS(p, v, 1) : (void)um_refuse_change(); }},
    {"UMcomb=", [](INPUT* p, std::string_view v) { um_may_change() ? (void)UMcombine(p, v) : (void)um_refuse_change(); }},
};

}  // namespace

// Returns 0 whatever happens. Success and failure reach the client only through the replies.
int um_command(INPUT* p, std::string_view keyword, std::string_view line) {
    // Handled before the session test below, because this command is the one that opens the
    // session.
    if (keyword == "UMconn") {
        UMconnect(p);
        return 0;
    }
    // One test for the whole table, so the handlers can use the repository cursor without asking
    // again.
    if (p->um_connected != 1) {
        reply_failure(p, UM_NOT_CONNECTED);
        return 0;
    }
    // The min() keeps substr() in range: it would throw if the line were shorter than the keyword.
    // In that case the value is empty.
    std::string_view value = line.substr(std::min(keyword.size(), line.size()));
    // Removes one closing ";" only: "UMgu=g1;" gives "g1", while "UMcds=a;b;;" keeps one of the
    // two.
    if (!value.empty() && value.back() == ';') value.remove_suffix(1);
    // The keyword must match exactly, so the order of the table does not matter and "UMuaf=" is
    // not confused with "UMuaf1=".
    for (const Command& c : COMMANDS)
        if (c.keyword == keyword) {
            c.run(p, value);
            return 0;
        }
    // Reached only when no entry matched, since a match returns from inside the loop.
    reply_failure(p, "Error: unknown user-management command " + std::string(keyword) + "\n");
    return 0;
}
