// Administration of databases and accounts, and running scripts and queries as an owner.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "layer.h"
#include "ocilite_admin.h"

namespace ocilite {
namespace {

// IF NOT EXISTS lets create_database run again on an existing database without touching its
// accounts. USERNAME is the key on which create_account's INSERT OR REPLACE finds the row to
// replace.
constexpr const char* kAccountsSchema =
    "CREATE TABLE IF NOT EXISTS ACCOUNTS(USERNAME TEXT PRIMARY KEY, PWHASH TEXT NOT NULL, SCHEMAS TEXT)";

// Returns -1 so that a caller can set the message and leave in one return statement.
int fail(std::string& errmsg, std::string text) {
    errmsg = std::move(text);
    return -1;
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// examined counts as absent.
bool is_dir(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool is_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Expects a name already passed through upper_ascii, since the reserved names are compared
// exactly. MAIN and TEMP are SQLite's own schema names, and the name also becomes the file name
// OWNER.db.
bool valid_owner_name(const std::string& owner) {
    return is_plain_identifier(owner) && owner.size() <= static_cast<std::size_t>(kMaxIdentifierLength) &&
           owner != "MAIN" && owner != "TEMP" && owner != "SYS";
}

// Opens (creating) a file in WAL mode; the mode and the log files are persistent.
int open_file(const std::string& path, DbHandle& db, std::string& errmsg) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    // The handle is taken over before rc is looked at, because SQLite normally hands back a
    // connection even when opening fails, and that one must be closed too.
    db.reset(raw);
    if (rc != SQLITE_OK) return fail(errmsg, "cannot open " + path + ": " + sqlite3_errstr(rc));
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    if (sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(errmsg, "cannot set up " + path + ": " + sqlite3_errmsg(raw));
    keep_wal_files(raw, "main");
    return 0;
}

// Callers run this before open_file, which creates what it does not find: without the check a
// mistyped database name would not be reported as unknown. The presence of accounts.db is what
// makes a folder a database. dir is set as soon as the name is valid, even if the check then
// fails.
int check_database(std::string_view root, std::string_view database, std::string& dir, std::string& errmsg) {
    if (!valid_database_name(database))
        return fail(errmsg, "invalid database name \"" + std::string(database) + "\" (letters, digits, _ . -)");
    dir = database_path(std::string(root), std::string(database));
    if (!is_file(dir + "/accounts.db")) return fail(errmsg, "no database \"" + std::string(database) + "\"");
    return 0;
}

// Returns a copy, not a view, because split_script clears or reassigns the text it was cut from.
// For blank text b meets e and the result is empty.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Blocks of PL/SQL (and stored code) contain ';' and end only at a '/' line.
bool starts_block(const std::string& text) {
    // Expects trimmed text, as the words are compared from position 0. The first 64 characters are
    // enough for the longest opening words in the list.
    std::string u = upper_ascii(text.substr(0, 64));
    for (const char* p : {"BEGIN", "DECLARE", "CREATE PROCEDURE", "CREATE OR REPLACE PROCEDURE", "CREATE PACKAGE",
                          "CREATE OR REPLACE PACKAGE", "CREATE FUNCTION", "CREATE OR REPLACE FUNCTION",
                          "CREATE TRIGGER", "CREATE OR REPLACE TRIGGER"}) {
        std::size_t n = std::strlen(p);
        // The character after the words must not be a letter or digit, so "BEGIN" and "BEGIN x"
        // match but "BEGINNING" does not.
        if (u.compare(0, n, p) == 0 && (u.size() == n || !std::isalnum(static_cast<unsigned char>(u[n])))) return true;
    }
    return false;
}

// The message is fetched through the logon area, so callers take it before they roll back and log
// off.
std::string error_text(Lda* lda, int code) {
    char buf[512];
    oerhms(lda, static_cast<int16_t>(code), buf, sizeof buf);
    return buf;
}

// Log-off that keeps nothing of a failed run.
void abandon(Lda* lda) {
    // The rollback has to come first: in Oracle's call interface a log-off commits pending work.
    orol(lda);
    ologof(lda);
}

// Buffer width of a described column, as the report engines size it.
int engine_width(int16_t type, int32_t dbsize, int16_t prec, int16_t scale) {
    // Widths for type 2 leave room for sign, point and terminator: precision 7 with scale 2 gives
    // 7 + 2 + 3 = 12, precision 4 with scale 0 gives 5, and no declared precision gives the fixed
    // 43. Types not listed use the described size plus one for the terminator.
    constexpr int kLongDataSize = 1024;
    switch (type) {
        case 2:
            if (prec == 0) return 43;
            if (scale > 0) return prec + scale + 3;
            return prec + 1;
        case 8:
        case 24: return kLongDataSize + 1;
        case 11: return 19;
        case 12: return 20;
        default: return dbsize + 1;
    }
}

// Catalog tables of stored procedures, one pair per owner file.
constexpr const char* kCatalogTables[] = {
    "CREATE TABLE IF NOT EXISTS \"OCI$PROCEDURES\" (PACKAGE_NAME VARCHAR2(30), OBJECT_NAME VARCHAR2(30) NOT NULL, "
    "STATUS VARCHAR2(7) DEFAULT 'VALID', BODY LONG NOT NULL)",
    "CREATE TABLE IF NOT EXISTS \"OCI$ARGUMENTS\" (PACKAGE_NAME VARCHAR2(30), OBJECT_NAME VARCHAR2(30) NOT NULL, "
    "ARGUMENT_NAME VARCHAR2(30), POSITION NUMBER, SEQUENCE NUMBER, DATA_LEVEL NUMBER, DATA_TYPE VARCHAR2(30), "
    "IN_OUT VARCHAR2(9), DATA_LENGTH NUMBER, DATA_PRECISION NUMBER, DATA_SCALE NUMBER)",
};

// Runs a statement with text binds :1, :2, ... (empty = NULL); 0 or the Oracle code.
int run_bound(Cda* cda, const char* sql, const std::vector<std::string>& values) {
    // Parsing comes first because the binds attach to the parsed statement. The first non-zero
    // code ends the run, so oexec is reached only with every value bound.
    if (int rc = oparse(cda, sql, -1, 0, 2)) return rc;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string name = ":" + std::to_string(i + 1);
        auto* p = const_cast<char*>(values[i].c_str());  // read only, at oexec
        // Type 5 is a null-terminated string, hence the length plus one. The buffers belong to
        // values, which has to outlive the oexec below; the callers' temporary lists last until
        // run_bound returns.
        if (int rc = obndra(cda, name.c_str(), -1, p, static_cast<int>(values[i].size()) + 1, 5, -1, nullptr, nullptr,
                            nullptr, 0, nullptr, nullptr, -1, -1))
            return rc;
    }
    return oexec(cda);
}

// A negative number means "not given": -1 becomes an empty string, which run_bound binds as NULL,
// while 10 becomes "10".
std::string number_or_null(int v) { return v < 0 ? std::string() : std::to_string(v); }

// Enters a procedure and its argument rows into the owner's catalog tables.
int install_procedure(Lda* lda, Cda* cda, const ProcedureDefinition& def, std::string& errmsg) {
    // Every failure leaves errmsg filled and returns -1 without undoing anything; the rollback is
    // left to run_sql_script, which owns the session.
    auto failed = [&](int rc) { return fail(errmsg, error_text(lda, rc)); };
    for (const char* ddl : kCatalogTables)
        if (int rc = run_bound(cda, ddl, {})) return failed(rc);
    // NULL never equals NULL in SQL, so both sides turn a missing package into a blank; otherwise
    // a procedure outside a package would not be found. Mind the order: here :1 is the name and :2
    // the package, while the inserts below take the package first.
    const std::string where = " WHERE OBJECT_NAME = :1 AND coalesce(PACKAGE_NAME, ' ') = coalesce(:2, ' ')";
    if (int rc = run_bound(cda, ("DELETE FROM \"OCI$PROCEDURES\"" + where).c_str(), {def.name, def.package}))
        return failed(rc);
    // The delete doubles as the existence test: rpc holds the number of rows it removed. Without
    // OR REPLACE a removed row means the name was taken, and the caller's rollback brings the row
    // back.
    if (cda->rpc > 0 && !def.orReplace)
        return fail(errmsg, "ORA-00955: name is already used by an existing object (" +
                                (def.package.empty() ? def.name : def.package + "." + def.name) + ")");
    // Old argument rows go as well, or a replaced procedure with fewer arguments would keep some
    // of its former ones.
    if (int rc = run_bound(cda, ("DELETE FROM \"OCI$ARGUMENTS\"" + where).c_str(), {def.name, def.package}))
        return failed(rc);
    if (int rc = run_bound(cda,
                           "INSERT INTO \"OCI$PROCEDURES\" (PACKAGE_NAME, OBJECT_NAME, STATUS, BODY) "
                           "VALUES (:1, :2, 'VALID', :3)",
                           {def.package, def.name, def.body}))
        return failed(rc);
    // One row per argument. Length, precision and scale pass through number_or_null, so details
    // that were not given are stored as NULL.
    for (const auto& a : def.arguments)
        if (int rc = run_bound(cda,
                               "INSERT INTO \"OCI$ARGUMENTS\" (PACKAGE_NAME, OBJECT_NAME, ARGUMENT_NAME, POSITION, "
                               "SEQUENCE, DATA_LEVEL, DATA_TYPE, IN_OUT, DATA_LENGTH, DATA_PRECISION, DATA_SCALE) "
                               "VALUES (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11)",
                               {def.package, def.name, a.argumentName, std::to_string(a.position),
                                std::to_string(a.sequence), std::to_string(a.dataLevel), a.dataType, a.inOut,
                                number_or_null(a.length), number_or_null(a.precision), number_or_null(a.scale)}))
            return failed(rc);
    return 0;
}

}  // namespace

// Can be repeated on an existing database. Only the last folder of root is created, so its parent
// must exist.
int create_database(std::string_view root, std::string_view name, std::string& errmsg) {
    if (!valid_database_name(name))
        return fail(errmsg, "invalid database name \"" + std::string(name) + "\" (letters, digits, _ . -)");
    const std::string r(root);
    // EEXIST is accepted because another process may create the folder between the test and mkdir;
    // the same holds for the database folder below.
    if (!is_dir(r) && ::mkdir(r.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(errmsg, "cannot create " + r + ": " + std::strerror(errno));
    const std::string dir = database_path(r, std::string(name));
    if (!is_dir(dir) && ::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(errmsg, "cannot create " + dir + ": " + std::strerror(errno));
    DbHandle db;
    if (open_file(dir + "/accounts.db", db, errmsg)) return -1;
    if (sqlite3_exec(db.get(), kAccountsSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(errmsg, std::string("cannot create the account table: ") + sqlite3_errmsg(db.get()));
    return 0;
}

int create_account(std::string_view root, std::string_view database, std::string_view user,
                   std::string_view password, std::string_view schemas, std::string& errmsg, int hashCost,
                   bool replace) {
    // All arguments are checked and the hash is made before a file is opened, so a refused request
    // leaves no owner file behind.
    std::string dir;
    if (check_database(root, database, dir, errmsg)) return -1;
    const std::string owner = upper_ascii(user);
    if (!valid_owner_name(owner))
        return fail(errmsg, "invalid user name \"" + std::string(user) +
                                "\" (a letter, then letters, digits, _ $ #; at most 30; not MAIN, TEMP or SYS)");
    if (password.empty()) return fail(errmsg, "empty password");
    if (password.size() > kMaxPasswordLength) return fail(errmsg, "password too long");
    for (char c : password)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '@')
            return fail(errmsg, "the password may not contain '@' or control characters (the login text splits at '@')");
    // Rebuilds the schema list in upper case with single blanks: "hr  *" is stored as "HR *".
    // Blank input gives an empty list, and one invalid name refuses the whole account.
    std::string list;
    std::size_t i = 0;
    while (i < schemas.size()) {
        while (i < schemas.size() && std::isspace(static_cast<unsigned char>(schemas[i]))) ++i;
        std::size_t j = i;
        while (j < schemas.size() && !std::isspace(static_cast<unsigned char>(schemas[j]))) ++j;
        if (j > i) {
            std::string w = upper_ascii(schemas.substr(i, j - i));
            if (w != "*" && !valid_owner_name(w)) return fail(errmsg, "invalid schema name \"" + w + "\"");
            list += (list.empty() ? "" : " ") + w;
        }
        i = j;
    }
    if (hashCost < kMinHashCost || hashCost > kMaxHashCost)
        return fail(errmsg, "hash cost " + std::to_string(hashCost) + " out of range (" + std::to_string(kMinHashCost) +
                                " to " + std::to_string(kMaxHashCost) + ")");
    const std::string hash = hash_password(password, hashCost);
    if (hash.empty()) return fail(errmsg, "password hashing failed");

    DbHandle db;
    if (open_file(dir + "/accounts.db", db, errmsg)) return -1;
    sqlite3_stmt* st = nullptr;
    // Without replace an existing account is left as it is, password and schema list included. The
    // probe's handle finalizes it at the end of this block, before the insert is prepared.
    if (!replace) {
        if (sqlite3_prepare_v2(db.get(), "SELECT 1 FROM ACCOUNTS WHERE USERNAME = ?1", -1, &st, nullptr) != SQLITE_OK)
            return fail(errmsg, std::string("cannot read the accounts: ") + sqlite3_errmsg(db.get()));
        StmtHandle check(st);
        sqlite3_bind_text(st, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
        const int found = sqlite3_step(st);
        if (found == SQLITE_ROW)
            return fail(errmsg, "account " + owner + " exists; its password is kept (give --reset-password to replace it)");
        if (found != SQLITE_DONE) return fail(errmsg, std::string("cannot read the accounts: ") + sqlite3_errmsg(db.get()));
        st = nullptr;
    }
    // The owner's file is opened, and created if needed, before the row is stored, so a failure
    // here leaves no account without a data file. A file that already exists keeps its contents.
    DbHandle own;
    if (open_file(dir + "/" + owner + ".db", own, errmsg)) return -1;
    // Replacing swaps the whole row: a password reset also overwrites the schema list with the one
    // given in this call.
    if (sqlite3_prepare_v2(db.get(), "INSERT OR REPLACE INTO ACCOUNTS(USERNAME, PWHASH, SCHEMAS) VALUES(?1, ?2, ?3)",
                           -1, &st, nullptr) != SQLITE_OK)
        return fail(errmsg, std::string("cannot store the account: ") + sqlite3_errmsg(db.get()));
    StmtHandle stmt(st);
    sqlite3_bind_text(st, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, list.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE)
        return fail(errmsg, std::string("cannot store the account: ") + sqlite3_errmsg(db.get()));
    return 0;
}

// Only the account row goes. OWNER.db stays in the folder, so creating the same account again
// finds the old tables.
int drop_account(std::string_view root, std::string_view database, std::string_view user, std::string& errmsg) {
    std::string dir;
    if (check_database(root, database, dir, errmsg)) return -1;
    const std::string owner = upper_ascii(user);
    DbHandle db;
    if (open_file(dir + "/accounts.db", db, errmsg)) return -1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), "DELETE FROM ACCOUNTS WHERE USERNAME = ?1", -1, &st, nullptr) != SQLITE_OK)
        return fail(errmsg, std::string("cannot drop the account: ") + sqlite3_errmsg(db.get()));
    StmtHandle stmt(st);
    sqlite3_bind_text(st, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE)
        return fail(errmsg, std::string("cannot drop the account: ") + sqlite3_errmsg(db.get()));
    // A DELETE that matches nothing still succeeds in SQL; the change count is what reveals an
    // unknown user.
    if (sqlite3_changes(db.get()) == 0) return fail(errmsg, "no account \"" + owner + "\"");
    return 0;
}

// Takes no password. The account row is read to prove that the owner exists and to get the schema
// list for open_session.
int admin_logon(Lda* lda, std::string_view root, std::string_view database, std::string_view owner,
                std::string& errmsg) {
    if (!lda) return fail(errmsg, "no logon area");
    // Cleared before the checks, so the caller holds a zeroed area, not leftovers, when one of
    // them fails.
    std::memset(lda, 0, sizeof *lda);
    std::string dir;
    if (check_database(root, database, dir, errmsg)) return -1;
    const std::string o = upper_ascii(owner);
    if (!valid_owner_name(o)) return fail(errmsg, "invalid owner name \"" + std::string(owner) + "\"");
    AccountRecord account;
    int found = read_account(dir + "/accounts.db", o, account);
    if (found < 0) return fail(errmsg, "cannot read the accounts of \"" + std::string(database) + "\"");
    if (found > 0) return fail(errmsg, "no account \"" + o + "\" in \"" + std::string(database) + "\"");
    int rc = open_session(lda, std::string(root), std::string(database), o, account.schemas);
    if (rc) return fail(errmsg, standard_error_line(rc));
    return 0;
}

namespace {

// An administrative session with one cursor open on it. 0, or -1 with errmsg.
int admin_cursor(Lda* lda, Cda* cda, std::string_view root, std::string_view database, std::string_view owner,
                 std::string& errmsg) {
    // On failure nothing stays open, so callers simply return; on success they must close the
    // cursor and then log off.
    if (admin_logon(lda, root, database, owner, errmsg)) return -1;
    if (oopen(cda, lda, nullptr, -1, -1, nullptr, -1)) {
        abandon(lda);
        return fail(errmsg, "cannot open a cursor");
    }
    return 0;
}

}  // namespace

std::vector<ScriptStatement> split_script(std::string_view script) {
    std::vector<ScriptStatement> out;
    std::string current;
    int startLine = 0, lineNo = 0;
    std::size_t pos = 0;
    auto flush = [&] {
        std::string t = trim(current);
        if (!t.empty()) out.push_back({t, startLine});
        current.clear();
    };
    // pos may equal the size: the text after the last line break, even if empty, is handled as a
    // line before the break below ends the loop.
    while (pos <= script.size()) {
        std::size_t nl = script.find('\n', pos);
        std::string_view line = script.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        ++lineNo;
        std::string t = trim(line);
        if (t == "/") {
            flush();
        } else if (current.empty() && (t.empty() || t.rfind("--", 0) == 0)) {
            // blank or comment line between statements
        } else {
            // Remembers where the statement starts, not where it ends; run_sql_script puts this
            // number in its error messages.
            if (current.empty()) startLine = lineNo;
            current.append(line);
            current += '\n';
            // Only a ';' at the end of a line counts, so "a; b;" on one line stays one statement.
            // The test uses all text gathered so far, because the opening words of a block may be
            // many lines back.
            if (!t.empty() && t.back() == ';' && !starts_block(trim(current))) {
                std::string s = trim(current);
                s.pop_back();  // the ';' ends the statement; it is not part of it
                current = s;
                flush();
            }
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    // A last statement without ';' or '/' still counts.
    flush();
    return out;
}

int run_sql_script(std::string_view root, std::string_view database, std::string_view owner, std::string_view script,
                   std::string& errmsg) {
    Lda lda{};
    Cda cda{};
    // The whole script runs in one session with one cursor, and ocom is called only after the last
    // statement. A failing statement leads to abandon, which rolls back what is not yet committed.
    if (admin_cursor(&lda, &cda, root, database, owner, errmsg)) return -1;
    for (const auto& st : split_script(script)) {
        if (is_procedure_definition(st.text)) {
            ProcedureDefinition def;
            std::string why;
            // Installation runs only if parsing returned 0, and either step leaves its reason in
            // why. Definitions go to the catalog tables and are not handed to oparse.
            if (parse_procedure_definition(st.text, def, why) || install_procedure(&lda, &cda, def, why)) {
                oclose(&cda);
                abandon(&lda);
                return fail(errmsg, "line " + std::to_string(st.line) + ": " + why);
            }
            continue;
        }
        int rc = oparse(&cda, st.text.c_str(), -1, 0, 2);
        if (rc == 0) rc = oexec(&cda);
        if (rc) {
            // The text is read while the cursor and session are still open; closing them first
            // could lose the error.
            std::string text = error_text(&lda, rc);
            oclose(&cda);
            abandon(&lda);
            return fail(errmsg, "line " + std::to_string(st.line) + ": " + text);
        }
    }
    oclose(&cda);
    int rc = ocom(&lda);
    if (rc) {
        std::string text = error_text(&lda, rc);
        abandon(&lda);
        return fail(errmsg, "commit: " + text);
    }
    ologof(&lda);
    return 0;
}

int run_query(std::string_view root, std::string_view database, std::string_view owner, std::string_view sql,
              const std::function<void(const std::vector<std::string>&)>& on_row, std::string& errmsg) {
    Lda lda{};
    Cda cda{};
    if (admin_cursor(&lda, &cda, root, database, owner, errmsg)) return -1;
    // The main session's set-up, so that dates read "17-DEC-1980".
    static constexpr const char* kSetup[] = {"ALTER SESSION SET NLS_DATE_FORMAT = 'DD-MON-YYYY'",
                                             "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'"};
    // A failing set-up statement is not reported and skips the rest; the query then runs with the
    // formats the session has.
    for (const char* s : kSetup)
        if (oparse(&cda, s, -1, 0, 2) || oexec(&cda)) break;

    // Shared way out for errors once the session is open: message first, then cursor, then
    // rollback and log-off.
    auto failed = [&](int rc) {
        std::string text = error_text(&lda, rc);
        oclose(&cda);
        abandon(&lda);
        return fail(errmsg, text);
    };
    std::string text(sql);
    if (int rc = oparse(&cda, text.c_str(), -1, 0, 2)) return failed(rc);
    constexpr int kNameRoom = 33;
    std::vector<std::string> names;
    std::vector<std::vector<char>> buffers;
    std::vector<int16_t> indicators(1024);
    // The number of columns is not known beforehand: positions are described from 1 up until code
    // 1007 says there is no such column.
    for (int pos = 1;; ++pos) {
        int32_t dbsize = 0, dsize = 0, nameLen = kNameRoom;
        int16_t type = 0, prec = 0, scale = 0, nullok = 0;
        char name[kNameRoom + 1] = {};
        int rc = odescr(&cda, pos, &dbsize, &type, name, &nameLen, &dsize, &prec, &scale, &nullok);
        if (rc == 1007) break;
        if (rc) return failed(rc);
        names.emplace_back(name, static_cast<std::size_t>(nameLen));
        // The extra byte comes on top of engine_width. A column of type 2 with precision 7 and
        // scale 2 gets 12 + 1 = 13 bytes.
        buffers.emplace_back(static_cast<std::size_t>(engine_width(type, dbsize, prec, scale) + 1));
    }
    // Must happen before odefin takes the addresses of the elements, since growing the vector
    // later would move them.
    if (indicators.size() < buffers.size()) indicators.resize(buffers.size());
    // One pair serves all columns because the lengths and codes written there are not read.
    uint16_t rlen = 0, rcode = 0;
    for (std::size_t i = 0; i < buffers.size(); ++i)
        if (int rc = odefin(&cda, static_cast<int>(i) + 1, buffers[i].data(), static_cast<int>(buffers[i].size()), 5,
                            -1, &indicators[i], nullptr, -1, -1, &rlen, &rcode))
            return failed(rc);
    if (int rc = oexec(&cda)) return failed(rc);
    // The column names are the first call of on_row, made only after the statement has executed,
    // so a failing execute delivers no header.
    on_row(names);
    std::vector<std::string> row(buffers.size());
    for (;;) {
        // Fetches one row at a time into the defined buffers. 1403 is the normal end of data; 1406
        // means a value was cut to its buffer, and the row is still delivered. Another code ends
        // the query as failed, though earlier rows have already reached on_row.
        int rc = ofen(&cda, 1);
        if (rc == 1403) break;
        if (rc != 0 && rc != 1406) return failed(rc);
        for (std::size_t i = 0; i < buffers.size(); ++i) row[i] = buffers[i].data();
        on_row(row);
    }
    oclose(&cda);
    ologof(&lda);
    return 0;
}

}  // namespace ocilite
