// The repository session, users, groups, memberships and data sources of the user manager,
// and the listings of published objects by kind.
#include "services/um.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <oci7.h>
#include <ocilite_password.h>

#include "core/cookie.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strlist.h"
#include "output/listing.h"
#include "output/publish_record.h"

namespace {

// The layer's default hash cost: one request, one verification.
constexpr int PASSWORD_HASH_COST = 1;

// Shared by the whole process and reached through um_login(). It starts with an empty user and
// admin false, so um_may_change() refuses until verify_login() in um_commands.cpp has stored a
// user here.
UmLogin verified_login;

// A field that was left out reads as empty text, so callers can index past the end: index 3 of a
// two-field list gives "".
std::string field(const std::vector<std::string>& f, std::size_t i) { return i < f.size() ? f[i] : std::string(); }

bool has_semicolon(std::string_view text) { return text.find(';') != std::string_view::npos; }

// Prints a catalog message of the user manager with its value and reason, and rolls back.
int um_fail(INPUT* p, std::string_view id, std::string_view value, std::string_view reason) {
    // The rollback comes before the message and undoes whatever is still uncommitted, including
    // earlier items of a UMcombine() batch, not only the statement that failed.
    um_rollback(p);
    std::string text = sqformat(p, id, msg_args(std::string(value), std::string(reason)));
    // Ends the reply with a newline if the catalog text lacks one. An empty catalog text still
    // prints an empty line. The fixed -1 lets callers write "return um_fail(...)".
    if (text.empty() || text.back() != '\n') text += '\n';
    reply(text);
    return -1;
}

// Runs one change of the user manager and commits it when commit is 1; on failure prints id's
// message with value and the database's reason.
int um_change(INPUT* p, std::string_view id, std::string_view value, std::string_view statement, const UmBinds& binds,
              int commit, bool need_row = false) {
    // With commit 0 a successful change stays pending on the session, which is what UMcombine()
    // relies on to commit several changes together.
    std::string message;
    long rows = 0;
    if (um_run(p, statement, binds, 0, {}, message, &rows) != 0) return um_fail(p, id, value, message);
    // An UPDATE or INSERT ... SELECT that matches nothing is no database error, it just reports 0
    // rows. need_row turns that into a failure. Callers that leave it false, such as the removals,
    // accept 0 rows as success.
    if (need_row && rows == 0) return um_fail(p, id, value, "no such name");
    if (commit == 1 && um_commit(p, message) != 0) return um_fail(p, id, value, message);
    return 0;
}

// Accepts hex digits in whole groups of 16: lengths 16, 32 and 48 pass, while an empty text or one
// of 24 digits does not.
bool is_hex_text(std::string_view text) {
    if (text.empty() || text.size() % 16 != 0) return false;
    // The cast matters because isxdigit() is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// ---- verification state ----

UmLogin& um_login() { return verified_login; }

// Decides from the stored verification alone, without a query. With "u1" verified and no
// administrator, own_name "u1" gives true, while "u2" or no name gives false. An administrator
// passes whatever the name.
bool um_may_change(std::string_view own_name) {
    if (verified_login.user.empty()) return false;
    if (verified_login.admin) return true;
    return !own_name.empty() && own_name == verified_login.user;
}

// Only prints and returns. Nothing has been changed at this point, so there is nothing to roll
// back.
int um_refuse_change() {
    reply("Error: UM change refused: verify an administrator (or the owner) with UMver= first\n");
    return -1;
}

// ---- session ----

namespace {
// Adapts exec_set_of_dml(), which takes a string_view, to the std::string signature of the hook
// that UMconnect() installs.
int repository_writer(INPUT* p, const std::string& text, int kind) { return exec_set_of_dml(p, text, kind); }
}  // namespace

// Opens the session in a fixed order: clear the call areas, decode the login, set the database
// root, log on, open the cursor. um_connected is set only when the last of these has worked, so a
// failed attempt can be repeated from the start.
int UMconnect(INPUT* p) {
    // A repeated call answers as a first one would but keeps the open session and cursor, and with
    // them any change that is still uncommitted.
    if (p->um_connected == 1) {
        reply("Connected\n");
        return 0;
    }
    // Starts from empty areas, so nothing left by an earlier failed attempt reaches the logon.
    p->um_cda = Cda{};
    p->um_lda = Lda{};
    std::string login;
    const int decoded = decodelogin(p, p->home, login);
    // The Oracle 7 call interface expects the host data area to be zeroed before olog().
    p->um_hda.fill(0);
    // The logon below passes user and password as one "user/password" text, so a decoded login
    // without "/" cannot be used. It gets the same reply as a rejected logon.
    if (decoded != 0 || login.find('/') == std::string::npos) {
        reply("Error: Connection Failed\n");
        return -1;
    }
    // The call layer keeps its databases in the install home.
    const std::string root = p->home + "/database";
    // Must come before olog(), which opens a database below this root.
    ocilite_set_root(root.c_str());
    // A length of -1 marks a NUL-terminated text. The password and connect arguments are null
    // because the login text already carries both names.
    const int rc = olog(&p->um_lda, p->um_hda.data(), login.c_str(), -1, nullptr, -1, nullptr, -1, 0);
    // Overwrites the clear login before rc is tested, so the failure path and the success path
    // both do it.
    std::fill(login.begin(), login.end(), '\0');
    if (rc != 0) {
        reply("Error: Connection Failed\n");
        return -1;
    }
    // The cursor needs the logged-on session. If it cannot be opened, the session is logged off
    // again, otherwise a retry would log on a second time beside it.
    if (oopen(&p->um_cda, &p->um_lda, nullptr, -1, -1, nullptr, -1) != 0) {
        reply("Error: Can't opening cursor.  Exiting...\n");
        ologof(&p->um_lda);
        return -1;
    }
    // This flag is what the UM operations test before they touch the cursor, so it must not be set
    // earlier.
    p->um_connected = 1;
    // From now on finished outputs are registered in the repository.
    set_repository_writer(repository_writer);
    reply("Connected\n");
    return 0;
}


// Three outcomes: -1 for a text that is not coded or cannot be hashed, 0 with an empty hash for an
// empty password, 0 with a hash otherwise. Callers store the empty hash as it is, so an edit with
// an empty password field replaces the stored one by empty text.
int um_password_hash(std::string_view coded, std::string& hash) {
    hash.clear();
    if (coded.empty()) return 0;
    // Tested before decrypt(), whose result is not checked here. "12AB" has only four digits and
    // gives -1.
    if (!is_hex_text(coded)) return -1;
    std::string plain;
    decrypt(coded, plain);
    // A coded text that decodes to nothing counts as an empty password, not as an error.
    if (plain.empty()) return 0;
    hash = ocilite::hash_password(plain, PASSWORD_HASH_COST);
    std::fill(plain.begin(), plain.end(), '\0');
    // An empty result at this point means that hashing failed. It must not be returned as 0, since
    // callers would read that as an empty password.
    return hash.empty() ? -1 : 0;
}

// ---- users and groups ----

namespace {

// Creates a user or a group from "id;name;password;description;full name". Note the order:
// UMEditUser() takes the full name before the description.
int create_principal(INPUT* p, std::string_view text, int commit, bool group) {
    const char* id = group ? "SQ1515" : "SQ1514";
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    const std::vector<std::string> f = setargs(text, 5);
    std::string hash;
    // The password is checked first, so a bad one is reported before any statement runs.
    if (um_password_hash(field(f, 2), hash) != 0) return um_fail(p, id, field(f, 1), "the password is not a coded text");
    // A membership row names users and groups by id alike: an id names one of them only.
    const std::string statement =
        group ? "INSERT INTO QVRPGROUPS (ID, NAME, PASSWORD, DESCRIPTION, FULLNAME) SELECT :1, :2, :3, :4, :5 "
                "WHERE NOT EXISTS (SELECT 1 FROM QVRPUSERS WHERE ID = :1)"
              : "INSERT INTO QVRPUSERS (ID, NAME, PASSWORD, DESCRIPTION, FULLNAME) SELECT :1, :2, :3, :4, :5 "
                "WHERE NOT EXISTS (SELECT 1 FROM QVRPGROUPS WHERE ID = :1)";
    std::string message;
    long rows = 0;
    // The id is bound once although :1 stands twice in the statement, as the new ID and in the NOT
    // EXISTS test on the other table.
    if (um_run(p, statement, {field(f, 0), field(f, 1), hash, um_cut_description(field(f, 3)), field(f, 4)}, 0, {},
               message, &rows) != 0)
        return um_fail(p, id, field(f, 1), message);
    // The statement succeeds with 0 rows when the NOT EXISTS test fails. That is the only sign
    // that the id is taken on the other side: a new group "7" is refused while a user "7" exists.
    if (rows == 0) return um_fail(p, id, field(f, 1), group ? "the id belongs to a user" : "the id belongs to a group");
    if (commit == 1 && um_commit(p, message) != 0) return um_fail(p, id, field(f, 1), message);
    return 0;
}

// "Error: UMxxx command error, missing values" when text holds no ";".
bool missing_values(std::string_view text, std::string_view command) {
    // Only the presence of a ";" is tested, not the fields around it: "g1" is refused, "g1;"
    // passes with an empty second field.
    if (has_semicolon(text)) return false;
    reply("Error: " + std::string(command) + " command error, missing values\n");
    return true;
}

}  // namespace

int UMcreateUser(INPUT* p, std::string_view text, int commit) { return create_principal(p, text, commit, false); }
int UMcreateGroup(INPUT* p, std::string_view text, int commit) { return create_principal(p, text, commit, true); }

// Takes "name;password;full name;description" and finds the user by name. All three columns are
// written, so a field left out of the text blanks the stored value.
int UMEditUser(INPUT* p, std::string_view text, int commit) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    const std::vector<std::string> f = setargs(text, 4);
    std::string hash;
    if (um_password_hash(field(f, 1), hash) != 0) return um_fail(p, "SQ1513", field(f, 0), "the password is not a coded text");
    // The name is bound last because its placeholder stands in the WHERE clause. need_row is true,
    // so an unknown name is an error and not a silent success.
    return um_change(p, "SQ1513", field(f, 0),
                     "UPDATE QVRPUSERS SET PASSWORD = :1, FULLNAME = :2, DESCRIPTION = :3 WHERE NAME = :4",
                     {hash, field(f, 2), um_cut_description(field(f, 3)), field(f, 0)}, commit, true);
}

// Takes "name;description". The name only selects the row and is not changed.
int UMEditGroup(INPUT* p, std::string_view text, int commit) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    if (missing_values(text, "UMegd")) return -1;
    const std::vector<std::string> f = setargs(text, 2);
    const std::string description = um_cut_description(field(f, 1));
    return um_change(p, "SQ1512", description, "UPDATE QVRPGROUPS SET DESCRIPTION = :1 WHERE NAME = :2",
                     {description, field(f, 0)}, commit, true);
}

// Takes "user;group" by name, but the membership row holds ids, so both names are resolved before
// the insert.
int UMaddUserGroup(INPUT* p, std::string_view text, int commit) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    if (missing_values(text, "UMaug")) return -1;
    const std::vector<std::string> f = setargs(text, 2);
    std::string user, group;
    // A lookup that finds no row still returns 0 and leaves its output untouched. The strings
    // start empty, which lets the tests below tell an unknown name from a failed statement.
    if (UMfet_sql_value(p, "SELECT DISTINCT ID FROM QVRPUSERS WHERE NAME = :1", {field(f, 0)}, user) != 0 ||
        UMfet_sql_value(p, "SELECT DISTINCT ID FROM QVRPGROUPS WHERE NAME = :1", {field(f, 1)}, group) != 0)
        return um_fail(p, "SQ1509", field(f, 1), "the names cannot be looked up");
    // No membership row with an empty id.
    if (user.empty()) return um_fail(p, "SQ1509", field(f, 1), "no user " + field(f, 0));
    if (group.empty()) return um_fail(p, "SQ1509", field(f, 1), "no such group");
    // No need_row here: an INSERT with VALUES either adds its row or fails with an error.
    return um_change(p, "SQ1509", field(f, 1), "INSERT INTO QVRPUSERGROUPS (UMUSERID, UMUSERGROUPID) VALUES (:1, :2)",
                     {user, group}, commit);
}

// Both names are resolved inside the DELETE. An unknown name or a missing membership matches no
// row and counts as success, so a batch goes on after it.
int UMremoveUserGroup(INPUT* p, std::string_view text, int commit) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    if (missing_values(text, "UMrug")) return -1;
    const std::vector<std::string> f = setargs(text, 2);
    return um_change(p, "SQ1510", field(f, 1),
                     "DELETE FROM QVRPUSERGROUPS WHERE UMUSERID IN (SELECT ID FROM QVRPUSERS WHERE NAME = :1) "
                     "AND UMUSERGROUPID IN (SELECT ID FROM QVRPGROUPS WHERE NAME = :2)",
                     {field(f, 0), field(f, 1)}, commit);
}

// Takes "member group;containing group". Memberships of groups share the table with those of
// users, so the member's id stands in UMUSERID and is looked up in QVRPGROUPS. This works because
// create_principal() keeps user and group ids apart.
int UMremoveGroupGroup(INPUT* p, std::string_view text, int commit) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    if (missing_values(text, "UMrug")) return -1;
    const std::vector<std::string> f = setargs(text, 2);
    return um_change(p, "SQ1511", field(f, 1),
                     "DELETE FROM QVRPUSERGROUPS WHERE UMUSERID IN (SELECT DISTINCT ID FROM QVRPGROUPS WHERE NAME = :1) "
                     "AND UMUSERGROUPID IN (SELECT DISTINCT ID FROM QVRPGROUPS WHERE NAME = :2)",
                     {field(f, 0), field(f, 1)}, commit);
}

// Takes "user name;data source id". The user is resolved to an id by the SELECT, the data source
// id is stored as given.
int UMaddUserDS(INPUT* p, std::string_view text, int commit) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    if (missing_values(text, "UMadsu")) return -1;
    const std::vector<std::string> f = setargs(text, 2);
    // For an unknown user the SELECT yields nothing and the INSERT adds nothing without an error,
    // hence need_row.
    return um_change(p, "SQ1505", field(f, 1),
                     "INSERT INTO QVRPUSERLOGINS (UMUSERID, DMDBSOURCEID, DBUSERNAME, DBPASSWORD) "
                     "SELECT DISTINCT ID, :2, NULL, NULL FROM QVRPUSERS WHERE NAME = :1",
                     {field(f, 0), field(f, 1)}, commit, true);
}

// Takes the same text as UMaddUserDS(). Removing an assignment that does not exist succeeds.
int UMremoveUserDS(INPUT* p, std::string_view text, int commit) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    if (missing_values(text, "UMrdsu")) return -1;
    const std::vector<std::string> f = setargs(text, 2);
    return um_change(p, "SQ1508", field(f, 1),
                     "DELETE FROM QVRPUSERLOGINS WHERE UMUSERID IN (SELECT ID FROM QVRPUSERS WHERE NAME = :1) "
                     "AND DMDBSOURCEID = :2",
                     {field(f, 0), field(f, 1)}, commit);
}

// Runs a batch such as "UMcu=...~UMaug=u1;g1~" as one transaction: the items run with commit 0 and
// a single commit follows the last one. If an item fails, the items before it are undone too.
int UMcombine(INPUT* p, std::string_view batch) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    std::string text(batch);
    // Drops one closing "~", so that it does not leave an empty last item, which would match no
    // keyword and undo the batch.
    if (!text.empty() && text.back() == '~') text.pop_back();
    using Operation = int (*)(INPUT*, std::string_view, int);
    struct Item {
        std::string_view keyword;
        Operation run;
    };
    // The keywords end in "=", so none is the beginning of another and the order of the entries
    // does not affect the match.
    static constexpr Item ITEMS[] = {
        {"UMcu=", UMcreateUser},       {"UMrug=", UMremoveUserGroup}, {"UMaug=", UMaddUserGroup},
        {"UMruds=", UMremoveUserDS},   {"UMadsu=", UMaddUserDS},      {"UMeu=", UMEditUser},
        {"UMcg=", UMcreateGroup},      {"UMrgg=", UMremoveGroupGroup}, {"UMagg=", add_group_to_group},
        {"UMegd=", UMEditGroup},
    };
    // An empty batch runs no item and goes straight to the commit. The item is taken by value
    // because its end may be cut off below.
    for (std::string item : text.empty() ? std::vector<std::string>{} : get_list(text, UM_LIST_MAX, '~')) {
        if (!item.empty() && item.back() == ';') item.pop_back();
        const Item* match = nullptr;
        for (const Item& i : ITEMS)
            if (item.starts_with(i.keyword)) {
                match = &i;
                break;
            }
        // An unknown keyword stops the batch. The items that already ran are rolled back before
        // the message, which quotes the whole item.
        if (!match) {
            um_rollback(p);
            reply(sqformat(p, "SQ1504", msg_args(item)) + "\n");
            return -1;
        }
        // The operation has printed its own error. The rollback is still needed here, because some
        // failures, such as a missing ";", return -1 without one.
        if (match->run(p, std::string_view(item).substr(match->keyword.size()), 0) != 0) {
            um_rollback(p);
            return -1;
        }
    }
    std::string message;
    if (um_commit(p, message) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    return 0;
}

// ---- listings of published objects ----

void build_user_file(INPUT*, std::string& text, int columns, std::string_view name, std::string_view modified,
                     std::string_view description) {
    // The row begins with the time although the query selects the name first. For "a.rpt" the
    // three forms are "a.rpt;", "time|a.rpt;" and "time|a.rpt|text;".
    if (columns == 1) {
        text.append(name).append(";");
        return;
    }
    text += um_show_time(modified);
    text.append("|").append(name);
    if (columns == 3) text.append("|").append(description);
    text += ";";
}

namespace {

// Maps a block code to the table and object types that its listing reads.
struct ListingKind {
    int code;
    const char* table;
    const char* types;  // SQL list of type codes
    // True limits the query to NAME, whatever show_description says.
    bool names_only;
};

// Most kinds come as a pair of codes, one with times and one with names only: 17 lists 'rpt'
// objects with their times, 56 just their names. Codes 16 and 93 run the same query and differ in
// how print_listing() puts the rows out. A code may occur only once.
constexpr ListingKind LISTING_KINDS[] = {
    {16, "PRES", "'srpt', 'ntr'", false},  {93, "PRES", "'srpt', 'ntr'", false}, {17, "VISOBJECT", "'rpt'", false},
    {56, "VISOBJECT", "'rpt'", true},      {64, "VISOBJECT", "'sp'", false},     {65, "VISOBJECT", "'sp'", true},
    {22, "VISOBJECT", "'par'", false},     {59, "VISOBJECT", "'par'", true},     {20, "VISOBJECT", "'cht'", false},
    {57, "VISOBJECT", "'cht'", true},      {39, "VISOBJECT", "'car'", false},    {58, "VISOBJECT", "'car'", true},
    {21, "PRES", "'scht'", false},         {61, "PRES", "'scht'", true},         {43, "VISOBJECT", "'cmp'", false},
    {62, "VISOBJECT", "'cmp'", true},      {94, "VISOBJECT", "'cmr'", false},    {95, "VISOBJECT", "'cmr'", true},
    {97, "VISOBJECT", "'cbr'", false},     {98, "VISOBJECT", "'cbr'", true},     {76, "VISOBJECT", "'cub'", false},
    {77, "VISOBJECT", "'cub'", true},      {78, "PRES", "'scub'", false},        {79, "PRES", "'scub'", true},
    {82, "PRES", "'frm'", false},          {83, "PRES", "'frm'", true},          {84, "VISOBJECT", "'ctb'", false},
    {85, "VISOBJECT", "'ctb'", true},      {91, "VISOBJECT", "'ctr'", false},    {92, "VISOBJECT", "'ctr'", true},
    {87, "PRES", "'sctb', 'cntr'", false}, {88, "PRES", "'sctb', 'cntr'", true},
};

// print_listing() reads the row by position, so NAME must stay first, MODIFIED second and
// DESCRIPTION third.
std::string listing_columns(int columns) {
    if (columns == 1) return "NAME";
    if (columns == 2) return "NAME, MODIFIED";
    return "NAME, MODIFIED, DESCRIPTION";
}

// Fetches the rows of a listing query and prints them (or, for block code 93, writes them
// as rows of the listing page); the number of rows handled, or -1.
int print_listing(INPUT* p, std::string_view sql, const UmBinds& binds, int columns) {
    const bool page = p->state == STATE_PUBLISHED_PAGES;
    std::string text;
    int handled = 0;
    auto on_row = [&](const std::vector<std::string>& row) {
        const std::string& name = row[0];
        // A row has only as many values as columns were selected, so the second and third are read
        // only when present.
        const std::string modified = columns > 1 ? row[1] : std::string();
        const std::string description = columns > 2 ? row[2] : std::string();
        if (page) {
            // The pages of a set are listed through their set.
            if (name.find("__") != std::string::npos) return;
            // kind starts at 0 for each row because get_user_file() leaves it unchanged for names
            // that are neither ".csv" nor ".xls".
            std::string owner, file;
            int kind = 0;
            get_user_file(p, name, owner, file, kind);
            // Counted before the row is written, so the first row of the page is number 1. Names
            // skipped above are not counted.
            ++handled;
            one_page_html(p, file, um_show_time(modified), owner, description, kind, handled);
            return;
        }
        ++handled;
        build_user_file(p, text, columns, name, modified, description);
    };
    // Rows gather in text and go out after each fetched array, so a long listing is not held in
    // memory as a whole.
    auto batch_end = [&] {
        if (!text.empty()) reply(text);
        text.clear();
    };
    std::string message;
    // Arrays fetched before the error may already have been printed. The error line then follows
    // them.
    if (um_run_batched(p, sql, binds, columns, on_row, batch_end, message) != 0) {
        reply("Error: " + message + "\n");
        return -1;
    }
    // The printed rows end in ";" themselves, so a newline closes the list. Without rows a lone
    // ";" stands for the empty list. In page mode neither is printed.
    if (!page) reply(handled > 0 ? "\n" : ";\n");
    return handled;
}

}  // namespace

// An unknown block code or user is answered with the empty list ";", so callers must not print
// anything more when this returns -1.
int build_get_UMsql(INPUT* p, int& columns, std::string& sql, UmBinds& binds) {
    const ListingKind* kind = nullptr;
    for (const ListingKind& k : LISTING_KINDS)
        if (k.code == code_value(p->state)) kind = &k;
    if (!kind) {
        reply(";\n");
        return -1;
    }
    // A names_only kind gives 1 column. Otherwise show_description chooses between 3 and 2.
    columns = kind->names_only ? 1 : (p->show_description == 1 ? 3 : 2);
    std::string owner;
    if (UMfet_sql_value(p, "SELECT ID FROM RPUSER WHERE NAME = :1", {p->user}, owner) != 0 || owner.empty()) {
        reply(";\n");
        return -1;
    }
    // Table and types come from LISTING_KINDS and are joined into the text, since a table name
    // cannot be bound. The owner's id is bound as :1.
    sql = "SELECT " + listing_columns(columns) + " FROM " + kind->table + " WHERE TYPE IN (" + kind->types +
          ") AND RPUSER_ = :1 ORDER BY NAME";
    binds = {owner};
    return 0;
}

int get_UMfiles(INPUT* p) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    // Filled in by build_get_UMsql() and passed on, so that the rows are read with the same number
    // of columns as the query selects.
    int columns = 1;
    std::string sql;
    UmBinds binds;
    if (build_get_UMsql(p, columns, sql, binds) != 0) return -1;
    return print_listing(p, sql, binds, columns);
}

// The path gives the owner before its first "/" and the name of the page set after its last.
// Owner, set and children are then found one after the other, each through the id found before.
int get_UMchild(INPUT* p, const char* path_text) {
    if (p->um_connected != 1) {
        reply(UM_NOT_CONNECTED);
        return -1;
    }
    // A null path is read as an empty one.
    const std::string_view path = path_text ? path_text : "";
    const std::string owner_name(path.substr(0, path.find('/')));
    std::string owner;
    if (UMfet_sql_value(p, "SELECT ID FROM RPUSER WHERE NAME = :1", {owner_name}, owner) != 0) return -1;
    // "u1/crosstab/a" looks for a set of type 'cntr', while "u1/crosstab/html/a" looks for 'ntr',
    // as does a path without "/crosstab/".
    const bool crosstab = path.find("/crosstab/") != std::string_view::npos && path.find("/html/") == std::string_view::npos;
    const std::size_t slash = path.rfind('/');
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    std::string set;
    // An unknown set is no error: set stays empty and the query below runs with the empty id. Only
    // a failed statement returns -1 here.
    if (UMfet_sql_value(p, "SELECT ID FROM PRES WHERE NAME = :1 AND RPUSER_ = :2 AND TYPE = :3",
                        {name, owner, crosstab ? "cntr" : "ntr"}, set) != 0)
        return -1;
    const int columns = p->show_description == 1 ? 3 : 2;
    return print_listing(p, "SELECT " + listing_columns(columns) + " FROM CHILD WHERE PRES_ = :1 ORDER BY NAME", {set},
                         columns);
}
