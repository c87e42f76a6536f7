// Statements on a cursor: parse (with the deferred-error rule), bind by reference,
// and execute by statement kind.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layer.h"

namespace ocilite {
namespace {

// Carries a statement from text to execution on top of SQLite. oparse wipes the cursor, has the
// text rewritten and prepares it. obndra records only pointers to the caller's buffers, and the
// values are read from them when the statement runs. oexec picks a path by the cursor's kind, and
// oreadonly can refuse anything but a pure read before that. The Cursor holds the shared state,
// and statement_ready guards each entry point after oparse, so a parse has to come first. Errors
// are recorded on the session, and their code goes back through finish_call.
enum FunctionType : uint16_t { FtParse = 20, FtBind, FtExec };

// Puts the cursor back to where statement_ready answers 1003. Binds go too, because their indices
// refer to the parameters of the old statement. The session link is kept.
void reset_statement_state(Cursor& c) {
    c.cache.clear();
    c.stmt.reset();
    c.parsed = false;
    c.deferred = {};
    c.front = {};
    c.cols.clear();
    c.defines.clear();
    c.paramNames.clear();
    c.binds.clear();
    c.block = {};
    c.ncols = 0;
    c.executed = false;
    c.exhausted = false;
    c.rpc = 0;
    c.pendingStepRc = 0;
    c.pendingError = {};
    c.peekedBeforeExec = false;
    c.peekDone = false;
    c.peekBinds.clear();
}

// Decides whether the text SQLite left after the first statement may be ignored. "SELECT 1; -- x"
// passes, while "SELECT 1; SELECT 2" leaves a second statement and does not.
bool only_blanks_and_comments(const char* p) {
    while (*p) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* e = std::strstr(p + 2, "*/");
            // An unterminated block comment runs to the end of the text, so nothing executable can
            // follow.
            if (!e) return true;
            p = e + 2;
        } else {
            return false;
        }
    }
    return true;
}

// SQLite gives no offset for an unknown table: point at the name in the caller's text.
int name_offset(const std::string& original, const char* message) {
    std::string_view msg = message ? message : "";
    auto colon = msg.find(": ");
    if (colon == std::string_view::npos) return 0;
    // The name is what follows the first ": ", so "no such table: emp" gives EMP. Both sides are
    // upper-cased because the caller may have written it in another case.
    std::string name = upper_ascii(msg.substr(colon + 2));
    const std::string text = upper_ascii(original);
    // Only whole words count. In "SELECT * FROM emp_old, emp" the hit at 14 is followed by an
    // underscore and skipped, so the result is 23.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        std::size_t end = at + name.size();
        bool after = end >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
        if (before && after) return static_cast<int>(at);
    }
    // No match falls back to the start of the text.
    return 0;
}

// Prepares text (a part of the rewritten statement starting at base); 0 or the error.
int prepare_part(Cursor& c, int base, OraError& err) {
    Session& s = *c.session;
    const std::string& sql = c.front.sql;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const char* start = sql.c_str() + base;
    // The length is what remains after base, and tail comes back as a pointer into the same
    // string, so tail minus the start of sql is an offset in the whole rewritten text.
    int rc = sqlite3_prepare_v3(s.db.get(), start, static_cast<int>(sql.size()) - base, 0, &st, &tail);
    if (rc != SQLITE_OK) {
        err = map_sqlite_error(s.db.get(), rc, c.front.kind, s.owner);
        int off = sqlite3_error_offset(s.db.get());
        // SQLite counts from start, so base is added before mapping back to the caller's text:
        // base 20 and offset 7 look up position 27. A negative offset means SQLite has no
        // position, and the name search takes over.
        err.offset = off < 0 ? name_offset(c.original, sqlite3_errmsg(s.db.get()))
                             : original_offset(c.front.spans, off + base);
        return err.code;
    }
    // The cursor owns the statement from here on, so the error paths below cannot leak it.
    c.stmt.reset(st);
    if (tail && !only_blanks_and_comments(tail)) {
        err = make_error(933, {}, original_offset(c.front.spans, static_cast<int>(tail - sql.c_str())));
        c.stmt.reset();
        return err.code;
    }
    // SQLite returns OK with a null statement when the text is empty or holds only comments.
    if (!st) {
        err = make_error(900);
        return err.code;
    }
    return 0;
}

// Fills the cursor from the text and returns 0 or the code also left in err. It records nothing on
// the session, because oparse decides whether the error is reported now or deferred.
int parse_statement(Cursor& c, std::string_view text, OraError& err) {
    Session& s = *c.session;
    FrontContext ctx;
    ctx.owner = s.owner;
    sqlite3* db = s.db.get();
    ctx.isTempTable = [db](std::string_view name) { return temp_table_exists(db, name); };
    c.original = std::string(text);
    // Before the front end: it asks whether a name is a temp table (DUAL).
    if (int rc = ensure_dictionary(db, s.owner, s.owners, text); rc != SQLITE_OK) {
        err = map_sqlite_error(db, rc, StatementKind::Query, s.owner);
        return err.code;
    }
    c.front = prepare_statement_text(text, ctx);
    c.kind = c.front.kind;
    if (c.front.error.code) {
        err = c.front.error;
        return err.code;
    }
    // These kinds leave before SQLite prepares anything here: the first three have no SQLite
    // statement at all, and blocks have their own parser.
    switch (c.kind) {
        case StatementKind::AlterSession:
        case StatementKind::Commit:
        case StatementKind::Rollback: return 0;
        case StatementKind::PlSql: return parse_block(c, err);
        default: break;
    }
    // CREATE OR REPLACE VIEW cannot be prepared while the old view exists: done at execute.
    if (!c.front.preSql.empty()) return 0;
    // For CREATE TABLE AS only the query part is prepared, which is enough to learn its columns
    // and parameters. exec_ctas builds the CREATE and the INSERT later.
    int base = c.kind == StatementKind::Ctas ? c.front.ctasQueryStart : 0;
    if (int rc = prepare_part(c, base, err)) return rc;
    c.ncols = sqlite3_column_count(c.stmt.get());
    // SQLite's column count overrules the first classification. A DML statement with a RETURNING
    // clause yields rows and so must be run as a query, and a supposed query without columns must
    // be run as DML. c.front.kind keeps the first answer.
    if (c.kind == StatementKind::Dml && c.ncols > 0) c.kind = StatementKind::Query;
    if (c.kind == StatementKind::Query && c.ncols == 0) c.kind = StatementKind::Dml;
    int np = sqlite3_bind_parameter_count(c.stmt.get());
    // SQLite numbers parameters from 1, so paramNames[i] belongs to index i + 1. A nameless
    // parameter gets an empty entry to keep that alignment. The leading marker character is
    // dropped.
    for (int i = 1; i <= np; ++i) {
        const char* n = sqlite3_bind_parameter_name(c.stmt.get(), i);
        c.paramNames.push_back(n && n[0] ? upper_ascii(n + 1) : std::string());
    }
    if (c.kind == StatementKind::Query || c.kind == StatementKind::Ctas) compute_declared_columns(c);
    // Only queries keep a column count. For CREATE TABLE AS the descriptions in cols remain, and
    // exec_ctas needs them.
    if (c.kind != StatementKind::Query) c.ncols = 0;
    return 0;
}

// The deferred parse error, or 1003 when nothing was parsed.
int statement_ready(Cursor& c, Cda* cda) {
    // Checked before parsed, since oparse sets parsed for a deferred error as well. The error is
    // not cleared, so each later call on the cursor reports it again until the next oparse.
    if (c.deferred.code) {
        cda->peo = static_cast<uint16_t>(c.deferred.offset);
        record_error(*c.session, c.deferred);
        return c.deferred.code;
    }
    if (!c.parsed) {
        record_error(*c.session, make_error(1003));
        return 1003;
    }
    return 0;
}

// Records the error and hands back its code, so callers can report and leave in one return
// statement.
int fail(Cursor& c, const OraError& e) {
    record_error(*c.session, e);
    return e.code;
}

// Runs a statement for its effect and discards any rows. err is written only on failure.
int step_to_end(Cursor& c, sqlite3_stmt* st, OraError& err) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // Mapped before the reset below, while the connection still holds the message of the
        // failed step.
        err = map_sqlite_error(c.session->db.get(), rc, c.kind, c.session->owner);
        // SQLite reports both sides of a foreign key with the same error. When the statement is a
        // DELETE, the cause is child rows that still exist, hence 2292 and not 2291.
        if (err.code == 2291 && c.front.isDelete) err = make_error(2292);
    }
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? 0 : err.code;
}

int exec_alter_session(Cursor& c) {
    Session& s = *c.session;
    for (const auto& [name, value] : c.front.settings) {
        if (name == "NLS_DATE_FORMAT") {
            DateFormat f;
            // Compiled into a local first, so a bad format leaves the session's current one in
            // place. Settings handled earlier in the same statement stay changed.
            if (compile_date_format(value, f) != 0) return fail(c, make_error(1821));
            s.nls.dateFormat = std::move(f);
        } else if (name == "NLS_NUMERIC_CHARACTERS") {
            s.nls.decimal = value[0];
            s.nls.group = value[1];
        }
    }
    return 0;
}

// Gets the query ready but steps no row itself. Rows that describe already stepped are kept if the
// bind values have not changed since.
int exec_query(Cursor& c) {
    OraError err;
    std::vector<BoundValue> values;
    if (read_bind_values(c, values, false, err)) return fail(c, err);
    const bool reuse = c.peekedBeforeExec && values == c.peekBinds;
    // The flag is used up here, so a second oexec without a new describe always starts the query
    // over.
    c.peekedBeforeExec = false;
    c.peekBinds.clear();
    if (!reuse) {
        // Rows stepped by describe were for other bind values: start over.
        sqlite3_reset(c.stmt.get());
        sqlite3_clear_bindings(c.stmt.get());
        c.cache.clear();
        c.pendingStepRc = 0;
        c.pendingError = {};
        if (apply_bind_values(c, values)) return fail(c, map_sqlite_error(c.session->db.get(), SQLITE_ERROR, c.kind, c.session->owner));
        stamp_sysdate(*c.session);
    }
    c.executed = true;
    c.exhausted = false;
    c.rpc = 0;
    return 0;
}

int exec_dml(Cursor& c) {
    Session& s = *c.session;
    OraError err;
    std::vector<BoundValue> values;
    // Binds are read before the transaction begins, so a missing or bad bind does not open one.
    if (read_bind_values(c, values, false, err)) return fail(c, err);
    if (begin_transaction_if_needed(s, err)) return fail(c, err);
    sqlite3_reset(c.stmt.get());
    sqlite3_clear_bindings(c.stmt.get());
    apply_bind_values(c, values);
    stamp_sysdate(s);
    int rc = step_to_end(c, c.stmt.get(), err);
    if (sqlite3_get_autocommit(s.db.get())) s.inTransaction = false;  // SQLite gave the transaction up
    if (rc) return fail(c, err);
    // Rows changed by the statement itself: a DELETE that removes 3 rows gives 3, and changes made
    // by triggers are not counted.
    c.rpc = static_cast<uint32_t>(sqlite3_changes(s.db.get()));
    return 0;
}

int exec_ddl(Cursor& c) {
    Session& s = *c.session;
    OraError err;
    std::vector<BoundValue> values;
    // Done before the commit, so a bind error leaves the caller's open transaction as it was.
    if (read_bind_values(c, values, false, err)) return fail(c, err);
    if (commit_session(s, err)) return fail(c, err);  // DDL commits what came before it
    if (!c.front.preSql.empty()) {
        if (sqlite3_exec(s.db.get(), c.front.preSql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(c, map_sqlite_error(s.db.get(), SQLITE_ERROR, c.kind, s.owner));
        // Has to follow preSql, which clears the way for the prepare. parse_statement left the
        // cursor without a statement in this case.
        if (prepare_part(c, 0, err)) return fail(c, err);
    }
    sqlite3_reset(c.stmt.get());
    sqlite3_clear_bindings(c.stmt.get());
    apply_bind_values(c, values);
    stamp_sysdate(s);
    if (step_to_end(c, c.stmt.get(), err)) return fail(c, err);
    if (!c.front.preSql.empty()) c.stmt.reset();  // prepared again at the next execute
    c.rpc = 0;
    return 0;
}

// CREATE TABLE t AS query: a typed CREATE from the query's description, then INSERT, as one unit.
int exec_ctas(Cursor& c) {
    Session& s = *c.session;
    sqlite3* db = s.db.get();
    OraError err;
    std::vector<BoundValue> values;
    if (read_bind_values(c, values, false, err)) return fail(c, err);
    if (commit_session(s, err)) return fail(c, err);
    // parse_statement zeroed the count for this kind. It is restored just for the call that looks
    // at expression types, then cleared again so the cursor does not appear to return columns.
    c.ncols = sqlite3_column_count(c.stmt.get());
    peek_expression_types(c);
    c.ncols = 0;
    std::string create = "CREATE TABLE " + c.front.ctasTarget + " (";
    for (std::size_t i = 0; i < c.cols.size(); ++i) {
        std::string name;
        // Names go inside double quotes, so a quote within one is doubled: a"b becomes "a""b".
        for (char ch : c.cols[i].name) name += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        create += (i ? ", \"" : "\"") + name + "\" " +
                  declared_type_for(c.cols[i], sqlite3_column_decltype(c.stmt.get(), static_cast<int>(i)));
    }
    create += ")";
    // The query is run from its text as part of the INSERT. The statement prepared at parse only
    // supplied the description.
    const std::string insert = "INSERT INTO " + c.front.ctasTarget + " " + c.front.sql.substr(c.front.ctasQueryStart);
    // Looking at the types may have stepped the query, so that read is ended and its rows dropped
    // before the table is created.
    sqlite3_reset(c.stmt.get());
    c.cache.clear();
    c.pendingStepRc = 0;
    // With no transaction open, the savepoint starts one and releasing it commits. The table and
    // its rows therefore appear together or not at all.
    if (sqlite3_exec(db, "SAVEPOINT ctas", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(c, map_sqlite_error(db, SQLITE_ERROR, c.kind, s.owner));
    int rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
        // Takes ownership even when the prepare failed, as a null handle is harmless to finalize.
        StmtHandle ins(st);
        if (rc == SQLITE_OK) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Same parameter order: the INSERT text ends with the query text.
                const BoundValue& v = values[i];
                int idx = static_cast<int>(i) + 1;
                // NULL needs no branch, because parameters of a freshly prepared statement start
                // out as NULL.
                if (v.type == SQLITE_INTEGER) sqlite3_bind_int64(st, idx, v.i);
                else if (v.type == SQLITE_FLOAT) sqlite3_bind_double(st, idx, v.d);
                else if (v.type == SQLITE_TEXT) sqlite3_bind_text(st, idx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            }
            stamp_sysdate(s);
            // err already holds the mapped error. The plain SQLITE_ERROR only steers the code into
            // the rollback.
            rc = step_to_end(c, st, err) ? SQLITE_ERROR : SQLITE_OK;
        } else {
            err = map_sqlite_error(db, rc, c.kind, s.owner);
        }
    } else {
        err = map_sqlite_error(db, rc, c.kind, s.owner);
    }
    if (rc != SQLITE_OK) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so it must still be released.
        // err was filled earlier, since these statements replace the connection's last error.
        sqlite3_exec(db, "ROLLBACK TO ctas; RELEASE ctas", nullptr, nullptr, nullptr);
        return fail(c, err);
    }
    if (sqlite3_exec(db, "RELEASE ctas", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(c, map_sqlite_error(db, SQLITE_ERROR, c.kind, s.owner));
    c.rpc = 0;
    return 0;
}

}  // namespace

// Looks only in the temp schema and ignores ASCII case. A failed lookup counts as "no such table".
bool temp_table_exists(sqlite3* db, std::string_view name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM temp.sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE", -1,
                           &st, nullptr) != SQLITE_OK)
        return false;
    StmtHandle stmt(st);
    sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    return sqlite3_step(st) == SQLITE_ROW;
}


namespace {

// One value from a caller's buffer; code receives a date field error.
BoundValue read_one(const Bind& b, const unsigned char* progv, const int16_t* indp, const uint16_t* alen, int& code) {
    BoundValue v;
    // Only -1 marks NULL, and the buffer is then not read. With any other value, or no indicator,
    // the buffer decides.
    if (indp && *indp == -1) return v;
    switch (b.ftype) {
        // Type 5 stops at the first NUL within the limit, while type 1 takes the full limit,
        // trailing blanks included. With a limit of 4 and a buffer "AB" followed by NULs, type 5
        // yields 2 bytes and type 1 yields 4.
        case 5:
        case 1: {
            const char* p = reinterpret_cast<const char*>(progv);
            // A negative length means "up to the NUL".
            std::size_t limit = b.progvl >= 0 ? static_cast<std::size_t>(b.progvl) : SIZE_MAX;
            // The actual length can only shorten the value: with progvl 10, a length of 4 gives 4
            // and a length of 20 stays at 10. Zero is ignored and leaves progvl in charge.
            if (alen && *alen > 0 && *alen < limit) limit = *alen;
            std::size_t n = 0;
            if (p) {
                if (b.ftype == 5)
                    while (n < limit && p[n]) ++n;
                else
                    n = limit;
            }
            // Oracle treats the empty text as NULL.
            if (n > 0) {
                v.type = SQLITE_TEXT;
                v.s.assign(p, n);
            }
            break;
        }
        case 3: {
            v.type = SQLITE_INTEGER;
            // obndra admits only widths 1, 2, 4 and 8, so the last branch means 8. memcpy is used
            // because the caller's buffer need not be aligned.
            if (b.progvl == 1) v.i = *reinterpret_cast<const int8_t*>(progv);
            else if (b.progvl == 2) { int16_t x; std::memcpy(&x, progv, 2); v.i = x; }
            else if (b.progvl == 4) { int32_t x; std::memcpy(&x, progv, 4); v.i = x; }
            else { int64_t x; std::memcpy(&x, progv, 8); v.i = x; }
            break;
        }
        case 4: {
            v.type = SQLITE_FLOAT;
            if (b.progvl == 4) {
                float f;
                std::memcpy(&f, progv, 4);
                // Through "%.7g", so 12.34f arrives as 12.34 and not 12.3400001525879.
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(f));
                v.d = std::strtod(buf, nullptr);
            } else {
                std::memcpy(&v.d, progv, 8);
            }
            break;
        }
        case 12: {
            DateParts d;
            // The value stays NULL and the code goes to the caller: execution stops on it, a peek
            // carries on.
            if (int bad = decode_seven_byte_date(progv, d)) {
                code = bad;
                break;
            }
            char buf[kCanonicalDateLength + 1];
            write_canonical_date(d, buf);
            v.type = SQLITE_TEXT;
            v.s = buf;
            break;
        }
        default: break;
    }
    return v;
}

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += ch;
        }
    }
    out += '"';
}

// A PL/SQL table argument: all elements as one JSON array text.
BoundValue read_array(const Bind& b, int& code) {
    // No count pointer means no elements, giving "[]". A count beyond the declared maximum is cut,
    // so 12 with maxsiz 10 reads 10.
    uint32_t count = b.cursiz ? *b.cursiz : 0;
    if (count > b.maxsiz) count = b.maxsiz;
    std::string json = "[";
    for (uint32_t i = 0; i < count; ++i) {
        // Elements lie progvl bytes apart: element 3 of an 8-byte array starts at byte 24.
        // Indicators and lengths are parallel arrays with one entry per element. Integers 5, NULL,
        // 7 become [5,null,7].
        const unsigned char* p = b.progv + static_cast<std::size_t>(i) * static_cast<std::size_t>(b.progvl);
        BoundValue e = read_one(b, p, b.indp ? b.indp + i : nullptr, b.alen ? b.alen + i : nullptr, code);
        if (code) return {};
        if (i) json += ',';
        char num[48];
        switch (e.type) {
            case SQLITE_INTEGER:
                std::snprintf(num, sizeof num, "%lld", static_cast<long long>(e.i));
                json += num;
                break;
            case SQLITE_FLOAT:
                // JSON has no notation for infinity or NaN.
                if (std::isfinite(e.d)) {
                    std::snprintf(num, sizeof num, "%.15g", e.d);
                    json += num;
                } else {
                    json += "null";
                }
                break;
            case SQLITE_TEXT: append_json_string(json, e.s); break;
            default: json += "null"; break;
        }
    }
    json += ']';
    BoundValue v;
    v.type = SQLITE_TEXT;
    v.s = std::move(json);
    return v;
}

}  // namespace

// Reads the caller's buffers as they are now, so they must still be valid at execute. out has one
// entry per parameter, and those without a bind stay NULL. A peek tolerates bad dates and missing
// binds. With boundOut the caller learns which parameters were bound and gets no 1008.
int read_bind_values(Cursor& c, std::vector<BoundValue>& out, bool forPeek, OraError& err, std::vector<bool>* boundOut) {
    out.assign(c.paramNames.size(), BoundValue{});
    std::vector<bool> bound(c.paramNames.size(), false);
    for (const Bind& b : c.binds) {
        int code = 0;
        BoundValue v = b.maxsiz > 0 ? read_array(b, code) : read_one(b, b.progv, b.indp, b.alen, code);
        if (code && !forPeek) {
            err = make_error(code);
            return code;
        }
        // One bind can feed several parameters, and SQLite's indices start at 1 while the vectors
        // start at 0.
        for (int idx : b.indices) {
            out[static_cast<std::size_t>(idx - 1)] = v;
            bound[static_cast<std::size_t>(idx - 1)] = true;
        }
    }
    if (boundOut) {
        *boundOut = std::move(bound);
        return 0;
    }
    if (!forPeek)
        for (bool b : bound)
            if (!b) {
                err = make_error(1008);
                return 1008;
            }
    return 0;
}

// Returns SQLite's result code, not an Oracle one. Text is copied by SQLite, so v need not outlive
// the call.
int bind_value(sqlite3_stmt* st, int idx, const BoundValue& v) {
    switch (v.type) {
        case SQLITE_INTEGER: return sqlite3_bind_int64(st, idx, v.i);
        case SQLITE_FLOAT: return sqlite3_bind_double(st, idx, v.d);
        case SQLITE_TEXT: return sqlite3_bind_text(st, idx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
        default: return sqlite3_bind_null(st, idx);
    }
}

// The statement must have been reset first, because SQLite refuses to bind to one that is in the
// middle of stepping.
int apply_bind_values(Cursor& c, const std::vector<BoundValue>& values) {
    sqlite3_stmt* st = c.stmt.get();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (int rc = bind_value(st, static_cast<int>(i) + 1, values[i])) return rc;
    return 0;
}

}  // namespace ocilite

using namespace ocilite;

int oparse(Cda* cda, const char* sql, long sqll, int defflg, unsigned lngflg) {
    Cursor* c = cursor_from_area(cda);
    if (!c) return finish_call(cda, 1001, FtParse);
    int rc = 0;
    {
        CallScope scope(*c->session);
        // Done before the new text is looked at, so even a failed parse discards the previous
        // statement and its binds.
        reset_statement_state(*c);
        cda->rpc = 0;
        cda->peo = 0;
        std::string_view text;
        // A negative length means the text ends at its NUL. A null pointer leaves the text empty.
        if (sql) text = sqll < 0 ? std::string_view(sql) : std::string_view(sql, static_cast<std::size_t>(sqll));
        OraError err;
        if (parse_statement(*c, text, err) != 0) {
            if (defflg == 0) {
                // Reported now, with the offset into the caller's text.
                cda->peo = static_cast<uint16_t>(err.offset);
                record_error(*c->session, err);
                // parsed is still false, so a bind or execute after this failure gets 1003.
                c->stmt.reset();
                rc = err.code;
            } else {
                // rc stays 0, so the caller sees success here. The next obndra, oexec or oreadonly
                // returns the error through statement_ready.
                c->deferred = err;
                c->parsed = true;
            }
        } else {
            c->parsed = true;
        }
    }
    return finish_call(cda, rc, FtParse);
}

int obndra(Cda* cda, const char* sqlvar, int sqlvl, void* progv, int progvl, int ftype, int scale, int16_t* indp,
           uint16_t* alen, uint16_t* arcode, uint32_t maxsiz, uint32_t* cursiz, const char* fmt, int fmtl, int fmtt) {
    Cursor* c = cursor_from_area(cda);
    if (!c) return finish_call(cda, 1001, FtBind);
    int rc = 0;
    {
        CallScope scope(*c->session);
        rc = statement_ready(*c, cda);
        if (rc == 0) {
            std::string name = sqlvar ? (sqlvl < 0 ? std::string(sqlvar) : std::string(sqlvar, static_cast<std::size_t>(sqlvl)))
                                      : std::string();
            // ":id" and "id" name the same parameter.
            if (!name.empty() && name[0] == ':') name.erase(0, 1);
            name = upper_ascii(name);
            Bind b;
            b.name = name;
            // All matches are collected. SQLite tells :a and :A apart, but both are stored as A,
            // so one bind must fill both.
            for (std::size_t i = 0; i < c->paramNames.size(); ++i)
                if (!name.empty() && c->paramNames[i] == name) b.indices.push_back(static_cast<int>(i) + 1);
            // Arrays belong to PL/SQL blocks only.
            if (b.indices.empty() || (maxsiz > 0 && c->kind != StatementKind::PlSql)) {
                rc = fail(*c, make_error(1036));
            } else if (ftype != 1 && ftype != 3 && ftype != 4 && ftype != 5 && ftype != 12) {
                // The accepted types are exactly the ones read_one can decode.
                rc = fail(*c, make_error(3115));
            } else if (!progv || (ftype == 3 && progvl != 1 && progvl != 2 && progvl != 4 && progvl != 8) ||
                       (ftype == 4 && progvl != 4 && progvl != 8) || (ftype == 12 && progvl < 7)) {
                // These sizes are what read_one copies without checking again: exact widths for
                // numbers and at least seven bytes for a date.
                rc = fail(*c, make_error(3115));
            } else {
                // Nothing is read from the buffer yet. The caller may change its contents between
                // executes without binding again.
                b.progv = static_cast<unsigned char*>(progv);
                b.progvl = progvl;
                b.ftype = ftype;
                b.indp = indp;
                b.alen = alen;
                b.maxsiz = maxsiz;
                b.cursiz = maxsiz > 0 ? cursiz : nullptr;
                bool replaced = false;
                // Binding a name again replaces the earlier bind, so each name has at most one
                // entry.
                for (auto& old : c->binds)
                    if (old.name == name) {
                        old = b;
                        replaced = true;
                    }
                if (!replaced) c->binds.push_back(std::move(b));
            }
        }
    }
    return finish_call(cda, rc, FtBind);
}

int oexec(Cda* cda) {
    Cursor* c = cursor_from_area(cda);
    if (!c) return finish_call(cda, 1001, FtExec);
    int rc = 0;
    {
        CallScope scope(*c->session);
        rc = statement_ready(*c, cda);
        if (rc == 0) {
            c->rpc = 0;
            // Only exec_query sets this again, so a failed execute does not leave an earlier
            // result marked as executed.
            c->executed = false;
            OraError err;
            switch (c->kind) {
                case StatementKind::Query: rc = exec_query(*c); break;
                case StatementKind::Dml: rc = exec_dml(*c); break;
                case StatementKind::Ddl: rc = exec_ddl(*c); break;
                case StatementKind::Ctas: rc = exec_ctas(*c); break;
                case StatementKind::AlterSession: rc = exec_alter_session(*c); break;
                case StatementKind::Commit:
                    rc = commit_session(*c->session, err);
                    record_error(*c->session, err);
                    break;
                case StatementKind::Rollback:
                    rc = rollback_session(*c->session, err);
                    record_error(*c->session, err);
                    break;
                case StatementKind::PlSql:
                    rc = execute_block(*c, err);
                    if (rc) record_error(*c->session, err);
                    break;
            }
        }
        // The count was zeroed before the switch, so a DML statement that fails reports 0 rows.
        cda->rpc = c->rpc;
    }
    return finish_call(cda, rc, FtExec);
}

// Call it between oparse and oexec to make sure the cursor holds a query that cannot write. It
// changes nothing when the check passes.
int oreadonly(Cda* cda) {
    Cursor* c = cursor_from_area(cda);
    if (!c) return finish_call(cda, 1001, FtParse);
    int rc = 0;
    {
        CallScope scope(*c->session);
        rc = statement_ready(*c, cda);
        // Being of kind Query is not enough: a DML statement with RETURNING was turned into one at
        // parse, and SQLite's own read-only test catches it. The null check comes first because
        // that test needs a statement.
        if (rc == 0 && (c->kind != StatementKind::Query || !c->stmt || !sqlite3_stmt_readonly(c->stmt.get()))) {
            // The statement stays unusable: a refused write must not run through a later oexec.
            rc = fail(*c, make_error(1031));
            // From here on obndra and oexec return 1003 until a new oparse.
            reset_statement_state(*c);
            c->parsed = false;
        }
    }
    return finish_call(cda, rc, FtParse);
}
