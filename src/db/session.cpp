// Sessions: logon and log-off, cursors opened on a logon, transactions, break and the
// error texts of a logon. The caller's 64-byte areas hold a tag and the ids of the
// layer's objects; a stale or zeroed area is simply not found.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "layer.h"

namespace ocilite {
namespace {

// A cursor area handed in where a logon is expected fails on the tag, before its ids are used for
// any lookup.
constexpr uint64_t kLogonTag = 0x314c4f474f4e4c44ULL;   // private tag of a logon area
constexpr uint64_t kCursorTag = 0x31435552534f5243ULL;  // private tag of a cursor area

enum FunctionType : uint16_t { FtLogon = 1, FtLogoff, FtOpen, FtClose, FtCommit, FtRollback, FtBreak };

std::string& configured_root() {
    static std::string root;
    return root;
}

// Owns the open sessions: erasing an entry destroys the Session and with it the connection. Areas
// hold ids and not pointers, so a copied or outdated area leads to a failed lookup instead of a
// dangling pointer.
std::map<uint64_t, std::unique_ptr<Session>>& registry() {
    static std::map<uint64_t, std::unique_ptr<Session>> sessions;
    return sessions;
}
// Ids start at 1 and are not reused within the process, so an area kept after log-off cannot reach
// a session opened later.
uint64_t next_session_id() {
    static uint64_t id = 0;
    return ++id;
}

struct AreaIds {
    uint64_t tag, session, cursor;
};
// Copies bytewise because priv is a plain byte area whose alignment for 64-bit reads is not
// assumed. The offsets 0, 8 and 16 must match write_ids.
AreaIds read_ids(const Lda* a) {
    AreaIds ids{};
    std::memcpy(&ids.tag, a->priv, 8);
    std::memcpy(&ids.session, a->priv + 8, 8);
    std::memcpy(&ids.cursor, a->priv + 16, 8);
    return ids;
}
void write_ids(Lda* a, uint64_t tag, uint64_t session, uint64_t cursor) {
    std::memcpy(a->priv, &tag, 8);
    std::memcpy(a->priv + 8, &session, 8);
    std::memcpy(a->priv + 16, &cursor, 8);
}
void clear_ids(Lda* a) { std::memset(a->priv, 0, sizeof a->priv); }

// A negative length means a NUL-terminated string, a positive one is an exact byte count. Length 0
// counts as absent even when the pointer is set.
std::string argument(const char* p, int len) {
    if (!p || len == 0) return {};
    return len < 0 ? std::string(p) : std::string(p, static_cast<std::size_t>(len));
}

// Only regular files count, so a directory that happens to be called X.db is not taken for a
// schema.
bool file_exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int exec_sql(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int authorize(void*, int action, const char* a1, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH: return SQLITE_DENY;
        case SQLITE_PRAGMA: {
            // Only the read-only table descriptions the dictionary needs.
            static constexpr const char* kAllowed[] = {"table_info", "table_xinfo", "foreign_key_list", "index_list",
                                                       "index_info"};
            for (const char* p : kAllowed)
                if (a1 && sqlite3_stricmp(a1, p) == 0) return SQLITE_OK;
            return SQLITE_DENY;
        }
        default: return SQLITE_OK;
    }
}

// Binds path and owner as parameters, so no quoting of either is needed. A failed step returns
// SQLite's extended code, which attach_failure reduces to its primary part.
int attach(sqlite3* db, const std::string& path, const std::string& owner) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS ?2", -1, &st, nullptr) != SQLITE_OK) return SQLITE_ERROR;
    StmtHandle stmt(st);
    sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, owner.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The name becomes both a file name and an SQLite schema name. The identifier test keeps out
// slashes, dots and quotes, and MAIN and TEMP are schema names SQLite already uses itself. Expects
// upper case.
bool valid_owner(const std::string& owner) {
    return is_plain_identifier(owner) && owner.size() <= static_cast<std::size_t>(kMaxIdentifierLength) &&
           owner != "MAIN" && owner != "TEMP" && owner != "SYS";
}

// The foreign owners a login may use, in the order they are attached.
std::vector<std::string> foreign_owners(const std::string& dir, const std::string& own, const std::string& schemas) {
    // Splits schemas at blanks and then filters the result. For example "hr  sales hr" yields HR
    // and SALES, if both files exist and neither is the login's own schema.
    std::vector<std::string> names;
    std::size_t i = 0;
    bool all = false;
    while (i < schemas.size()) {
        while (i < schemas.size() && schemas[i] == ' ') ++i;
        std::size_t j = i;
        while (j < schemas.size() && schemas[j] != ' ') ++j;
        if (j > i) {
            std::string w = upper_ascii(schemas.substr(i, j - i));
            if (w == "*")
                all = true;
            else
                names.push_back(w);
        }
        // j stands on a blank or at the end, so each pass moves forward and runs of blanks produce
        // no empty names.
        i = j;
    }
    if (all) {
        // A "*" anywhere in the list replaces the names written beside it with the contents of the
        // directory. A directory that cannot be opened gives no foreign owners.
        names.clear();
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string f = e->d_name;
                // The length test drops a file called just ".db", which would leave an empty
                // owner. accounts.db is the account store and not a schema.
                if (f.size() > 3 && f.compare(f.size() - 3, 3, ".db") == 0 && f != "accounts.db")
                    names.push_back(f.substr(0, f.size() - 3));
            }
            ::closedir(d);
        }
        // readdir returns entries in no fixed order. Sorting makes the attach order, and the
        // choice of names kept under the limit below, repeatable.
        std::sort(names.begin(), names.end());
    }
    std::vector<std::string> out;
    for (const auto& n : names) {
        // The own schema is attached already, and attaching a second database under a name in use
        // fails, so one repeated name would make the whole logon fail.
        if (n == own || !valid_owner(n) || std::find(out.begin(), out.end(), n) != out.end()) continue;
        // ATTACH would create an empty database for a missing file, since the connection is opened
        // with the create flag.
        if (!file_exists(dir + "/" + n + ".db")) continue;
        // Names beyond the limit are left out without an error. Skipped names do not count towards
        // it.
        if (out.size() == static_cast<std::size_t>(kMaxForeignSchemas)) break;
        out.push_back(n);
    }
    return out;
}

int logon_fail(Lda* lda, int code) { return finish_call(lda, code, FtLogon); }

// A schema file that cannot be attached: a lock that outlasted the busy wait is ORA-00054,
// a file that is not a readable database is named; anything else is ORA-01034.
int attach_failure(int rc, const std::string& file) {
    // The low byte of an extended code is the primary code: SQLITE_BUSY_RECOVERY is 261, and 261 &
    // 0xff gives 5, SQLITE_BUSY.
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return 54;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        // No session exists yet to hold the text, so it goes to the logon error, where oerhms
        // finds it by its code.
        logon_error().code = kDamagedFile;
        logon_error().text = "ORA-01122: database file " + file + " failed verification check: the file is damaged";
        return kDamagedFile;
    }
    return 1034;
}

}  // namespace

// One record for the whole process: each olog with a non-null area resets it, so it describes the
// latest logon only.
OraError& logon_error() {
    static OraError e;
    return e;
}

// A root set by ocilite_set_root wins over the environment. An empty result means that none is
// configured, which olog answers with 12154.
std::string layer_root() {
    if (!configured_root().empty()) return configured_root();
    const char* env = std::getenv("OCILITE_ROOT");
    return env ? env : "";
}

// The name becomes part of a path, so path separators must not pass.
bool valid_database_name(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;  // never "." or ".."
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
    return true;
}

// A session marked for log-off stays in the registry until its running call ends, but is already
// treated as gone here, so no new call can start on it.
Session* session_from_area(const Lda* lda) {
    if (!lda) return nullptr;
    AreaIds ids = read_ids(lda);
    if (ids.tag != kLogonTag) return nullptr;
    auto it = registry().find(ids.session);
    if (it == registry().end() || it->second->logoffPending) return nullptr;
    return it->second.get();
}

// Cursor ids are counted per session, so the session is looked up first and the cursor then within
// it. A cursor marked for closing counts as closed.
Cursor* cursor_from_area(const Cda* cda) {
    if (!cda) return nullptr;
    AreaIds ids = read_ids(cda);
    if (ids.tag != kCursorTag) return nullptr;
    auto it = registry().find(ids.session);
    if (it == registry().end() || it->second->logoffPending) return nullptr;
    auto& cursors = it->second->cursors;
    auto c = cursors.find(ids.cursor);
    if (c == cursors.end() || c->second->closePending) return nullptr;
    return c->second.get();
}

// Stores the code twice, positive in rc and negated in v2rc: 1017 becomes 1017 and -1017. A null
// area is accepted, and then the code is only returned.
int finish_call(Lda* area, int rc, uint16_t function) {
    if (area) {
        area->rc = static_cast<uint16_t>(rc);
        area->v2rc = static_cast<int16_t>(-rc);
        area->ft = function;
    }
    return rc;
}

void record_error(Session& s, const OraError& e) {
    // These codes leave the previous error in place, so a successful commit, for instance, does
    // not wipe the text that oerhms can still deliver.
    if (e.code == 0 || e.code == 1403 || e.code == 1406 || e.code == 1007) return;
    s.last = e;
}

// While the counter is above zero, ologof and oclose only mark their object, and obreak has
// something to interrupt.
CallScope::CallScope(Session& s) : session_(s) { ++session_.inCall; }

CallScope::~CallScope() {
    // Scopes can nest. Going from 2 to 1 does nothing; only the outermost scope carries out the
    // postponed requests.
    if (--session_.inCall != 0) return;
    // Close and log-off requests that arrived during the call (signal handler) are done now.
    for (auto it = session_.cursors.begin(); it != session_.cursors.end();) {
        if (it->second->closePending)
            it = session_.cursors.erase(it);
        else
            ++it;
    }
    // Destroys the session that session_ refers to, so this must stay the last step, and the code
    // that opened the scope must not use the session once the scope has ended.
    if (session_.logoffPending) registry().erase(session_.id);  // closing rolls back
}

int begin_transaction_if_needed(Session& s, OraError& err) {
    // The flag alone is not enough: SQLite can roll a transaction back by itself after some errors
    // and return to autocommit. The flag is then outdated and a new BEGIN is needed.
    if (s.inTransaction && !sqlite3_get_autocommit(s.db.get())) return 0;
    int rc = exec_sql(s.db.get(), "BEGIN");
    if (rc != SQLITE_OK) {
        err = map_sqlite_error(s.db.get(), rc, StatementKind::Dml, s.owner);
        return err.code;
    }
    s.inTransaction = true;
    return 0;
}

int commit_session(Session& s, OraError& err) {
    // In autocommit mode there is nothing to commit, and SQLite would report COMMIT as an error,
    // so the call simply succeeds.
    if (!sqlite3_get_autocommit(s.db.get())) {
        int rc = exec_sql(s.db.get(), "COMMIT");
        // On failure inTransaction stays as it was, so the caller can try again or roll back, as
        // ologof does.
        if (rc != SQLITE_OK) {
            err = map_sqlite_error(s.db.get(), rc, StatementKind::Dml, s.owner);
            return err.code;
        }
    }
    s.inTransaction = false;
    return 0;
}

int rollback_session(Session& s, OraError& err) {
    // ROLLBACK without an open transaction is an SQLite error, hence the test; rolling back twice
    // succeeds.
    if (!sqlite3_get_autocommit(s.db.get())) {
        int rc = exec_sql(s.db.get(), "ROLLBACK");
        if (rc != SQLITE_OK) {
            err = map_sqlite_error(s.db.get(), rc, StatementKind::Dml, s.owner);
            return err.code;
        }
    }
    s.inTransaction = false;
    return 0;
}

// Stores the local time as canonical text, which then stays fixed in the session until the next
// stamp.
void stamp_sysdate(Session& s) {
    DateParts now;
    current_local_date(now);
    char buf[kCanonicalDateLength + 1];
    write_canonical_date(now, buf);
    s.sysdate = buf;
}

// Nothing is registered and the area stays untouched until every step has succeeded. An early
// return destroys s and closes the connection with whatever was attached.
int open_session(Lda* lda, const std::string& root, const std::string& database, const std::string& owner,
                 const std::string& schemas) {
    const std::string dir = database_path(root, database);
    const std::string ownFile = dir + "/" + owner + ".db";
    if (!file_exists(ownFile)) return 1034;
    auto s = std::make_unique<Session>();
    configure_library();
    // The main database is an empty one in memory. The schema files are attached beside it under
    // their owners' names, so that OWNER.TABLE is ordinary SQLite syntax.
    sqlite3* raw = nullptr;
    // One thread uses a connection: without the connection mutex a fetched row takes no locks.
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // Handed over before rc is tested, because SQLite usually supplies a handle even when opening
    // fails, and that handle must be closed too.
    s->db.reset(raw);
    if (rc != SQLITE_OK) return 1034;
    sqlite3* db = raw;
    sqlite3_extended_result_codes(db, 1);
    // Attaching reads the file: a lock another process holds for a moment is waited for.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The own schema goes first: SQLite searches attached databases in order for an unqualified
    // name, so the login's own table wins over a foreign one of the same name.
    if (int a = attach(db, ownFile, owner); a != SQLITE_OK) return attach_failure(a, ownFile);
    keep_wal_files(db, owner);
    s->owners.push_back(owner);
    for (const auto& other : foreign_owners(dir, owner, schemas)) {
        const std::string file = dir + "/" + other + ".db";
        if (int a = attach(db, file, other); a != SQLITE_OK) return attach_failure(a, file);
        keep_wal_files(db, other);
        s->owners.push_back(other);
    }
    // With both settings off, an unknown name in double quotes is an error instead of silently
    // becoming a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // SQLite starts with foreign keys unenforced by default and with a LIKE that ignores ASCII
    // case, whereas Oracle's LIKE distinguishes case.
    if (exec_sql(db, "PRAGMA foreign_keys=ON") != SQLITE_OK || exec_sql(db, "PRAGMA case_sensitive_like=ON") != SQLITE_OK)
        return 1034;
    if (register_functions(db, s.get()) != SQLITE_OK || register_dictionary_functions(db) != SQLITE_OK) return 1034;
    // DUAL and the dictionary views come when a statement names them (ensure_dictionary).
    sqlite3_set_authorizer(db, authorize, nullptr);

    s->id = next_session_id();
    s->owner = owner;
    s->database = database;
    compile_date_format("DD-MON-YY", s->nls.dateFormat);
    // Taken before the move, which leaves s empty.
    Session* raw_session = s.get();
    registry()[s->id] = std::move(s);
    write_ids(lda, kLogonTag, raw_session->id, 0);
    return 0;
}

}  // namespace ocilite

using namespace ocilite;

// A null or empty root removes the setting, and layer_root falls back to the environment.
void ocilite_set_root(const char* root) { configured_root() = root ? root : ""; }

int olog(Lda* lda, unsigned char* hda, const char* uid, int uidl, const char* pswd, int pswdl, const char* conn,
         int connl, unsigned mode) {
    if (!lda) return 1012;
    // Cleared before anything can fail, so after a refused logon no later call finds a session
    // through this area.
    clear_ids(lda);
    logon_error() = OraError{};
    lda->rpc = 0;
    lda->peo = 0;
    std::string login = argument(uid, uidl);
    std::string user, password, connect;
    std::string separate = argument(pswd, pswdl);
    // With a separate password the uid is taken whole as the user name. Otherwise it is split as
    // user/password@database, where a missing slash leaves the password empty.
    if (!separate.empty()) {
        user = login;
        password = separate;
    } else {
        auto slash = login.find('/');
        if (slash == std::string::npos) {
            auto at = login.find('@');
            user = login.substr(0, at);
            if (at != std::string::npos) connect = login.substr(at + 1);
        } else {
            user = login.substr(0, slash);
            auto at = login.find('@', slash + 1);
            // For "app/key1@sales" the slash is at 3 and the @ at 8, so the password is the 8 - 3
            // - 1 = 4 characters from offset 4, "key1".
            password = login.substr(slash + 1, at == std::string::npos ? std::string::npos : at - slash - 1);
            if (at != std::string::npos) connect = login.substr(at + 1);
        }
    }
    std::string separateConn = argument(conn, connl);
    // A connect argument of its own overrides the part after the @.
    if (!separateConn.empty()) connect = separateConn;

    if (password.empty()) return logon_fail(lda, 1005);
    if (connect.empty()) {
        const char* def = std::getenv("OCILITE_DEFAULT");
        connect = def && *def ? def : "default";
    }
    const std::string root = layer_root();
    // The name is checked before it is built into a path below.
    if (root.empty() || !valid_database_name(connect)) return logon_fail(lda, 12154);
    const std::string accounts = database_path(root, connect) + "/accounts.db";
    if (!file_exists(accounts)) return logon_fail(lda, 12154);

    const std::string owner = upper_ascii(user);
    AccountRecord account;
    // A user name that cannot be an owner is handled as an unknown account, so it gets the same
    // answer and never reaches the store.
    int found = valid_owner(owner) ? read_account(accounts, owner, account) : 1;
    // Tested ahead of the general negative case so that a locked store is reported as busy and not
    // as unavailable.
    if (found == ACCOUNT_STORE_BUSY) return logon_fail(lda, 54);
    if (found < 0) return logon_fail(lda, 1034);
    if (found == 1) {
        verify_dummy(password);  // same cost as a wrong password
        return logon_fail(lda, 1017);
    }
    // The same code as for an unknown user, so the reply does not tell which of the two was wrong.
    if (!verify_password(password, account.pwhash)) return logon_fail(lda, 1017);
    int rc = open_session(lda, root, connect, owner, account.schemas);
    if (rc != 0) clear_ids(lda);
    return finish_call(lda, rc, FtLogon);
}

int ologof(Lda* lda) {
    Session* s = session_from_area(lda);
    if (!s) return finish_call(lda, 1012, FtLogoff);
    if (s->inCall > 0) {
        // Called from a signal handler during another call: only mark; the call finishes it.
        s->logoffPending = true;
        // The area keeps its ids, but session_from_area already refuses them because of the mark.
        return finish_call(lda, 0, FtLogoff);
    }
    OraError err;
    if (commit_session(*s, err) != 0) rollback_session(*s, err);  // Oracle commits on orderly log-off
    // s is invalid from here on; the rest works on the caller's area only.
    registry().erase(s->id);
    clear_ids(lda);
    return finish_call(lda, 0, FtLogoff);
}

int oopen(Cda* cda, Lda* lda, const char* dbn, int dbnl, int arsize, const char* uid, int uidl) {
    if (!cda) return 1012;
    Session* s = session_from_area(lda);
    // Cleared even if the logon turns out invalid, so the cursor area cannot go on naming an
    // earlier cursor.
    clear_ids(cda);
    cda->rpc = 0;
    cda->peo = 0;
    if (!s) {
        finish_call(lda, 1012, FtOpen);
        return finish_call(cda, 1012, FtOpen);
    }
    auto c = std::make_unique<Cursor>();
    c->id = s->nextCursorId++;
    c->session = s;
    write_ids(cda, kCursorTag, s->id, c->id);
    // std::move is only a cast, so c->id can still be read for the key; the assignment then makes
    // the session the cursor's owner.
    s->cursors[c->id] = std::move(c);
    return finish_call(cda, 0, FtOpen);
}

int oclose(Cda* cda) {
    Cursor* c = cursor_from_area(cda);
    if (!c) return finish_call(cda, 1001, FtClose);
    Session& s = *c->session;
    if (s.inCall > 0) {
        c->closePending = true;  // no SQLite call from inside a running one
    } else {
        s.cursors.erase(c->id);
    }
    // Done in the postponed case too: from then on only the session's map knows the cursor, and
    // the end of the outermost CallScope removes it.
    clear_ids(cda);
    return finish_call(cda, 0, FtClose);
}

int ocom(Lda* lda) {
    Session* s = session_from_area(lda);
    if (!s) return finish_call(lda, 1012, FtCommit);
    // Opened before the commit so that a break can interrupt it and a log-off arriving meanwhile
    // is postponed until the result is stored.
    CallScope scope(*s);
    OraError err;
    int rc = commit_session(*s, err);
    record_error(*s, err);
    return finish_call(lda, rc, FtCommit);
}

int orol(Lda* lda) {
    Session* s = session_from_area(lda);
    if (!s) return finish_call(lda, 1012, FtRollback);
    // As in ocom, a log-off that arrives during the rollback takes effect when this scope ends.
    CallScope scope(*s);
    OraError err;
    int rc = rollback_session(*s, err);
    record_error(*s, err);
    return finish_call(lda, rc, FtRollback);
}

int obreak(Lda* lda) {
    // Safe from a signal handler: sqlite3_interrupt only sets a flag.
    Session* s = session_from_area(lda);
    if (!s) return finish_call(lda, 1012, FtBreak);
    // With no call running there is nothing to stop, and the break still reports success.
    if (s->inCall > 0) sqlite3_interrupt(s->db.get());
    return finish_call(lda, 0, FtBreak);
}

int oerhms(Lda* lda, int16_t rcode, char* buf, int bufsiz) {
    if (!buf || bufsiz <= 0) return 0;
    // The sign is dropped so that the caller may pass either rc or v2rc: 1017 and -1017 give the
    // same text.
    int code = rcode < 0 ? -rcode : rcode;
    Session* s = session_from_area(lda);
    // The stored text, which may name objects or files, is used only if it belongs to the code
    // asked for; without a session the logon error takes its place. Any other code gets the
    // standard line.
    if (s && s->last.code == code && !s->last.text.empty())
        copy_cut(s->last.text, buf, static_cast<std::size_t>(bufsiz));
    else if (!s && logon_error().code == code && !logon_error().text.empty())
        copy_cut(logon_error().text, buf, static_cast<std::size_t>(bufsiz));
    else
        copy_cut(standard_error_line(code), buf, static_cast<std::size_t>(bufsiz));
    return 0;
}
