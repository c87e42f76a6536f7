// PL/SQL blocks, small and honest: BEGIN stmt; ... END; where a statement is NULL, one
// INSERT/UPDATE/DELETE, or a call of a stored procedure. Procedures live per owner in
// the catalog tables "OCI$PROCEDURES" (SQL bodies) and "OCI$ARGUMENTS" (their formals).
// Anything else a block may hold is refused with 3001 rather than half done.
#include <cctype>

#include "layer.h"

namespace ocilite {
namespace {

// Only the text side is folded, so word must be passed in upper case. A quoted identifier has
// another token kind and does not match, which keeps a name such as "END" from being taken for the
// keyword.
bool word_is(std::string_view text, const Token& t, std::string_view word) {
    if (t.kind != Tok::Ident || static_cast<std::size_t>(t.len) != word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(text[static_cast<std::size_t>(t.start) + k])) != word[k]) return false;
    return true;
}

std::string_view token_text(std::string_view text, const Token& t) {
    return text.substr(static_cast<std::size_t>(t.start), static_cast<std::size_t>(t.len));
}

// A name as written, in dictionary form: quoted as stored, plain upper-cased.
std::string dictionary_name(std::string_view text, const Token& t) {
    std::string_view w = token_text(text, t);
    if (t.kind == Tok::Quoted) {
        std::string out;
        // The loop skips the outer quotes and folds a doubled quote into one: after copying a
        // quote it steps over the next character. For "a""b" it copies a, then one quote, jumps to
        // b and stops before the closing quote, giving a"b.
        for (std::size_t k = 1; k + 1 < w.size(); ++k) {
            out += w[k];
            if (w[k] == '"') ++k;
        }
        return out;
    }
    return upper_ascii(w);
}

// Compilation errors carry Oracle's "line L, column C:" position.
OraError pls_error(std::string_view text, int offset, const std::string& message) {
    int line = 1, column = 1;
    for (int k = 0; k < offset && k < static_cast<int>(text.size()); ++k) {
        if (text[static_cast<std::size_t>(k)] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return make_error(6550, "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message,
                      offset);
}

OraError unsupported(std::string_view text, const Token& t) {
    return make_error(3001,
                      "unimplemented feature (in PL/SQL blocks only NULL, INSERT, UPDATE, DELETE and procedure calls; "
                      "found \"" + std::string(token_text(text, t)) + "\")",
                      t.start);
}

// The comparison is exact, so name must already be in the case in which the session holds its
// owners.
bool is_owner(const Session& s, const std::string& name) {
    for (const auto& o : s.owners)
        if (o == name) return true;
    return false;
}

// Fills body and formals; 0 found, 1 unknown, 2 present but not VALID.
int lookup_procedure(Session& s, ProcedureRef& p) {
    // The owner becomes part of the SQL text below, because a schema name cannot be a bound
    // parameter. Checking it first limits that to names the session already lists.
    if (!is_owner(s, p.owner)) return 1;
    sqlite3* db = s.db.get();
    const std::string sch = "\"" + p.owner + "\".";
    // Both queries share this condition. A NULL and an empty PACKAGE_NAME count as the same, so a
    // procedure outside any package is found by binding an empty string as ?2.
    const std::string match =
        " WHERE ora_name(OBJECT_NAME) = ?1 AND coalesce(ora_name(nullif(PACKAGE_NAME, '')), '') = ?2";
    const std::string procSql = "SELECT BODY, coalesce(STATUS, 'VALID') FROM " + sch + "\"OCI$PROCEDURES\"" + match;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, procSql.c_str(), -1, &st, nullptr) != SQLITE_OK) return 1;  // no catalog
    StmtHandle proc(st);
    sqlite3_bind_text(st, 1, p.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, p.package.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_ROW) return 1;
    const unsigned char* body = sqlite3_column_text(st, 0);
    // A NULL body becomes an empty one, which split_body turns into no statements, so such a call
    // succeeds and does nothing.
    p.body = body ? reinterpret_cast<const char*>(body) : "";
    // The coalesce in the query supplies VALID for a NULL STATUS, so a row written without a
    // status can still be called.
    const std::string status = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (upper_ascii(status) != "VALID") return 2;

    // The DATA_LEVEL and name conditions drop the element row that follows a table argument, since
    // a caller passes nothing for it. SEQUENCE order matters: parse_call gives positional actuals
    // to the formals in the order they are read here.
    const std::string argSql = "SELECT ora_name(ARGUMENT_NAME), upper(coalesce(IN_OUT, 'IN')) FROM " + sch +
                               "\"OCI$ARGUMENTS\"" + match +
                               " AND coalesce(DATA_LEVEL, 0) = 0 AND ARGUMENT_NAME IS NOT NULL ORDER BY SEQUENCE";
    st = nullptr;
    if (sqlite3_prepare_v2(db, argSql.c_str(), -1, &st, nullptr) != SQLITE_OK) return 0;  // no arguments anywhere
    StmtHandle args(st);
    sqlite3_bind_text(st, 1, p.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, p.package.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ProcedureArgument a;
        a.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        a.inOut = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // Later tests compare exactly with "IN" and "OUT". IN/OUT equals neither, so such a formal
        // both requires a placeholder and receives its value at the start of the call.
        if (a.inOut == "IN OUT" || a.inOut == "INOUT") a.inOut = "IN/OUT";
        p.formals.push_back(std::move(a));
    }
    return 0;
}

// One actual as written in the call. parse_call fills it in two passes: first the text, then, once
// the formals are known, the link to the formal.
struct Argument {
    std::string formal;  // empty: positional
    std::string expr;
    int offset = 0;
    std::string bindOnly;  // the placeholder name when the expression is one placeholder
    // Meaningful only after parse_call has returned 0; parse_block then uses it to look up the
    // direction of the formal.
    std::size_t formalIndex = 0;
};

// Reads "name[.name[.name]] [(args)]" over tokens [a, b); 0 or the error.
int parse_call(Cursor& c, const std::vector<Token>& toks, std::size_t a, std::size_t b, BlockStatement& out,
               std::vector<Argument>& args, OraError& err) {
    std::string_view text = c.original;
    Session& s = *c.session;
    std::vector<std::string> parts;
    std::size_t i = a;
    // At most three name parts are read. A fourth dot is left in place and refused by the
    // parenthesis test below. When the name breaks off at b, the error points at the first token,
    // because b is already the delimiter after the call.
    for (;;) {
        if (i >= b || (toks[i].kind != Tok::Ident && toks[i].kind != Tok::Quoted)) {
            err = unsupported(text, toks[i < b ? i : a]);
            return err.code;
        }
        parts.push_back(dictionary_name(text, toks[i]));
        ++i;
        if (i < b && toks[i].kind == Tok::Dot && parts.size() < 3) {
            ++i;
            continue;
        }
        break;
    }
    if (i < b) {
        if (toks[i].kind != Tok::LParen || toks[b - 1].kind != Tok::RParen) {
            err = unsupported(text, toks[i]);
            return err.code;
        }
        // Commas split arguments only at depth 0, and the last ')' at k == b - 1 ends the final
        // one. For p(1, f(2,3)) the comma after 1 splits, the one inside f sits at depth 1 and
        // does not, the inner ')' brings depth back to 0, and the outer ')' closes f(2,3).
        int depth = 0;
        std::size_t argStart = i + 1;
        for (std::size_t k = i + 1; k < b; ++k) {
            Tok kind = toks[k].kind;
            if (kind == Tok::LParen) ++depth;
            if (kind == Tok::RParen && depth > 0) {
                --depth;
                continue;
            }
            if ((kind == Tok::Comma && depth == 0) || k == b - 1) {
                // Two separators without a token between them mean a missing argument. Only "()"
                // may be empty; p(1,) fails because args already holds one entry.
                if (k == argStart) {
                    if (k == b - 1 && args.empty()) break;  // "()"
                    err = pls_error(text, toks[k].start,
                                    "PLS-00103: Encountered the symbol \"" + std::string(token_text(text, toks[k])) + "\"");
                    return err.code;
                }
                Argument arg;
                std::size_t e = argStart;
                // A named association needs at least three tokens: the name, the arrow and one
                // token of expression. After it, e points at the expression itself.
                if (k - argStart >= 3 && (toks[e].kind == Tok::Ident || toks[e].kind == Tok::Quoted) &&
                    token_text(text, toks[e + 1]) == "=>") {
                    arg.formal = dictionary_name(text, toks[e]);
                    e += 2;
                }
                arg.offset = toks[e].start;
                // The expression is cut from the source text rather than rebuilt from tokens, so
                // its spacing and literals stay as written for the SELECT that run_call makes of
                // it.
                arg.expr = std::string(text.substr(static_cast<std::size_t>(toks[e].start),
                                                   static_cast<std::size_t>(toks[k - 1].end() - toks[e].start)));
                // Stored without the colon and in upper case, the same form parse_block uses for
                // c.paramNames and its use counts.
                if (k - e == 1 && toks[e].kind == Tok::Bind && text[static_cast<std::size_t>(toks[e].start)] == ':')
                    arg.bindOnly = upper_ascii(token_text(text, toks[e]).substr(1));
                args.push_back(std::move(arg));
                argStart = k + 1;
            }
        }
    }

    ProcedureRef& p = out.proc;
    // A two-part name can mean owner.procedure or package.procedure. The first reading wins when
    // the first part is one of the session's owners; otherwise the part is a package in the
    // session's own schema.
    if (parts.size() == 3) {
        p.owner = parts[0];
        p.package = parts[1];
        p.name = parts[2];
    } else if (parts.size() == 2 && is_owner(s, parts[0])) {
        p.owner = parts[0];
        p.name = parts[1];
    } else if (parts.size() == 2) {
        p.owner = s.owner;
        p.package = parts[0];
        p.name = parts[1];
    } else {
        p.owner = s.owner;
        p.name = parts[0];
    }
    std::string written;
    for (const auto& part : parts) written += (written.empty() ? "" : ".") + part;
    const int at = toks[a].start;
    switch (lookup_procedure(s, p)) {
        case 1: err = pls_error(text, at, "PLS-00201: identifier '" + written + "' must be declared"); return err.code;
        case 2: err = pls_error(text, at, "PLS-00905: object " + p.label() + " is invalid"); return err.code;
        default: break;
    }

    // Actuals to formals: by position, then by name; every formal needs one (no defaults).
    const OraError wrongArgs = pls_error(text, at, "PLS-00306: wrong number or types of arguments in call to '" + p.name + "'");
    // Actuals are kept in the order of the formals, not of the call text, so run_call can walk
    // both lists with one index.
    out.actuals.assign(p.formals.size(), std::string());
    std::vector<bool> given(p.formals.size(), false);
    std::size_t position = 0;
    bool named = false;
    for (auto& arg : args) {
        // Starting out of range lets one test below catch an unknown formal name as well as a
        // surplus positional argument.
        std::size_t idx = p.formals.size();
        if (!arg.formal.empty()) {
            named = true;
            for (std::size_t k = 0; k < p.formals.size(); ++k)
                if (p.formals[k].name == arg.formal) idx = k;
        } else if (named) {
            err = pls_error(text, arg.offset, "PLS-00312: a positional parameter association may not follow a named association");
            return err.code;
        } else {
            idx = position++;
        }
        // The given flags catch a formal filled twice. With formals A and B, p(1, A => 2) sets
        // index 0 by position and then reaches index 0 again by name, which ends in PLS-00306.
        if (idx >= p.formals.size() || given[idx]) {
            err = wrongArgs;
            return err.code;
        }
        // OUT and IN/OUT formals accept a lone placeholder only; a literal or a longer expression
        // is refused here, before anything runs.
        if (p.formals[idx].inOut != "IN" && arg.bindOnly.empty()) {
            err = pls_error(text, arg.offset,
                            "PLS-00363: expression '" + arg.expr + "' cannot be used as an assignment target");
            return err.code;
        }
        out.actuals[idx] = arg.expr;
        arg.formalIndex = idx;
        given[idx] = true;
    }
    for (bool g : given)
        if (!g) {
            err = wrongArgs;
            return err.code;
        }
    return 0;
}

// Runs one SQL statement with parameters from lookup; 0 or the error.
int run_statement(Session& s, std::string_view text, const std::string& owner, bool queriesToo,
                  const std::function<int(const std::string&, BoundValue&)>& lookup, BoundValue* firstValue,
                  OraError& err) {
    sqlite3* db = s.db.get();
    FrontContext ctx;
    // The text is prepared under the owner passed in, which for a procedure body is the
    // procedure's owner and not the session's.
    ctx.owner = owner;
    ctx.isTempTable = [db](std::string_view name) { return temp_table_exists(db, name); };
    // A procedure body's statements were never parsed by oparse: their dictionary names count here.
    if (int rc = ensure_dictionary(db, s.owner, s.owners, text); rc != SQLITE_OK) {
        err = map_sqlite_error(db, rc, StatementKind::Query, owner);
        return err.code;
    }
    FrontResult front = prepare_statement_text(text, ctx);
    if (front.error.code) {
        err = front.error;
        return err.code;
    }
    const bool query = front.kind == StatementKind::Query;
    // The kind is known only after the front end has read the text. Queries pass for actuals and
    // procedure bodies, where queriesToo is true, but not for SQL written directly in a block.
    if (!(front.kind == StatementKind::Dml || (query && queriesToo))) {
        err = make_error(3001, "unimplemented feature (only queries and DML inside procedures and blocks: " +
                                   std::string(text.substr(0, 40)) + ")");
        return err.code;
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, front.sql.c_str(), static_cast<int>(front.sql.size()), &st, nullptr);
    StmtHandle stmt(st);
    // SQLite reports success with a null statement when the text holds nothing to run, so that
    // case is turned into an error of its own.
    if (rc != SQLITE_OK || !st) {
        err = map_sqlite_error(db, rc == SQLITE_OK ? SQLITE_ERROR : rc, front.kind, owner);
        return err.code;
    }
    const int np = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= np; ++i) {
        const char* n = sqlite3_bind_parameter_name(st, i);
        BoundValue v;
        // SQLite's parameter name includes its prefix character, which n + 1 drops; a nameless
        // parameter is looked up as an empty string. The lookup's code picks the message: 1008
        // from the block's placeholders, anything else as an undeclared identifier.
        if (int code = lookup(n && n[0] ? upper_ascii(n + 1) : std::string(), v)) {
            err = code == 1008 ? make_error(1008)
                               : make_error(6550, "PLS-00201: identifier '" + std::string(n ? n : "?") + "' must be declared");
            return err.code;
        }
        bind_value(st, i, v);
    }
    bool first = true;
    // The statement is stepped to its end even when only the first value is wanted, so an error
    // raised at a later row still fails the call. With no row at all, *firstValue stays as the
    // caller passed it.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (first && firstValue) {
            BoundValue& v = *firstValue;
            v.type = sqlite3_column_type(st, 0);
            if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(st, 0);
            else if (v.type == SQLITE_FLOAT) v.d = sqlite3_column_double(st, 0);
            else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
                // A blob is handed on as text. The explicit byte count keeps zero bytes inside the
                // value.
                v.type = SQLITE_TEXT;
                v.s.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            }
        }
        first = false;
    }
    if (rc != SQLITE_DONE) {
        err = map_sqlite_error(db, rc, front.kind, owner);
        // 2291 speaks of a missing parent key. A DELETE breaks the constraint from the other side,
        // by leaving child rows behind, so it is reported as 2292.
        if (err.code == 2291 && front.isDelete) err = make_error(2292);
        return err.code;
    }
    return 0;
}

// The body's statements, split at ';' outside literals and comments.
std::vector<std::string> split_body(std::string_view body) {
    std::vector<std::string> out;
    const auto toks = tokenize(body);
    int start = -1;
    // A start of -1 means no statement is open, so doubled semicolons add nothing. For "A; B" the
    // first piece runs from 0 to the ';' at 1, and B, opened at 3, is taken after the loop because
    // the last statement needs no ';'.
    for (const auto& t : toks) {
        if (t.kind == Tok::Semi) {
            if (start >= 0) out.emplace_back(body.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(t.start - start)));
            start = -1;
        } else if (start < 0) {
            start = t.start;
        }
    }
    if (start >= 0) out.emplace_back(body.substr(static_cast<std::size_t>(start)));
    return out;
}

// Evaluates all actuals first, with the block's placeholders and under the session's owner, and
// only then runs the body under the procedure's owner. Body statements therefore cannot change an
// argument's value, and their placeholders resolve to formals, not to the block's binds. It relies
// on parse_call having supplied one actual per formal.
int run_call(Session& s, const BlockStatement& call, const std::function<int(const std::string&, BoundValue&)>& blockValue,
             OraError& err) {
    const ProcedureRef& p = call.proc;
    std::vector<BoundValue> formals(p.formals.size());
    for (std::size_t i = 0; i < p.formals.size(); ++i) {
        if (p.formals[i].inOut == "OUT") continue;  // OUT formals start as NULL; nothing is returned
        // Wrapping the actual in a SELECT lets SQLite compute any scalar expression; the first
        // column of the first row becomes the formal's value.
        if (int rc = run_statement(s, "SELECT " + call.actuals[i], s.owner, true, blockValue, &formals[i], err)) return rc;
    }
    auto formalValue = [&p, &formals](const std::string& name, BoundValue& v) {
        for (std::size_t i = 0; i < p.formals.size(); ++i)
            if (p.formals[i].name == name) {
                v = formals[i];
                return 0;
            }
        return 6550;
    };
    for (const auto& statement : split_body(p.body)) {
        if (int rc = run_statement(s, statement, p.owner, true, formalValue, nullptr, err)) {
            // Only failures inside the body get the procedure's label; an actual that fails to
            // evaluate returns above without it.
            err.text += " (in " + p.label() + ")";
            return rc;
        }
    }
    return 0;
}

}  // namespace

// Cuts the block into statements and resolves its calls against the catalog at parse time, so an
// undeclared procedure or a wrong argument list is reported before execution. c.block is replaced
// only at the end, after everything has parsed.
int parse_block(Cursor& c, OraError& err) {
    std::string_view text = c.original;
    const auto toks = tokenize(text);
    const std::size_t n = toks.size();
    // BEGIN ... END [name] ;
    std::size_t endTok = 0;
    // An endTok of 0 can stand for "not found" because token 0 is the block's opening word. Both
    // "END;" and "END name;" are accepted, but the name is not compared with anything.
    if (n >= 3 && toks[n - 1].kind == Tok::Semi) {
        if (word_is(text, toks[n - 2], "END"))
            endTok = n - 2;
        else if (n >= 4 && word_is(text, toks[n - 3], "END") && toks[n - 2].kind == Tok::Ident)
            endTok = n - 3;
    }
    if (endTok == 0) {
        err = pls_error(text, static_cast<int>(text.size()), "PLS-00103: Encountered the symbol \"end-of-file\"");
        return err.code;
    }
    PlsqlBlock block;
    std::map<std::string, int> uses, outUses;
    // Token 0 is taken to be BEGIN and is not checked here; the caller must have recognised the
    // block already.
    std::size_t a = 1;
    // The loop includes endTok itself so that a statement without its ';' is noticed. In "BEGIN
    // NULL END;" endTok is 2 while a is still 1, so the error is raised at END.
    for (std::size_t k = 1; k <= endTok; ++k) {
        if (k < endTok && toks[k].kind != Tok::Semi) continue;
        if (k == endTok && k == a) break;  // the statement list ended with its ';'
        if (k == endTok) {
            err = pls_error(text, toks[k].start, "PLS-00103: Encountered the symbol \"END\"");
            return err.code;
        }
        if (k == a) {
            err = pls_error(text, toks[k].start, "PLS-00103: Encountered the symbol \";\"");
            return err.code;
        }
        BlockStatement st;
        st.offset = toks[a].start;
        // NULL counts as the empty statement only when it stands alone; with more tokens after it,
        // it goes to parse_call and is refused there.
        if (word_is(text, toks[a], "NULL") && k == a + 1) {
            st.kind = BlockStatement::Kind::Null;
        } else if (word_is(text, toks[a], "INSERT") || word_is(text, toks[a], "UPDATE") ||
                   word_is(text, toks[a], "DELETE")) {
            st.kind = BlockStatement::Kind::Sql;
            st.sql = std::string(text.substr(static_cast<std::size_t>(toks[a].start),
                                             static_cast<std::size_t>(toks[k - 1].end() - toks[a].start)));
        } else {
            st.kind = BlockStatement::Kind::Call;
            std::vector<Argument> args;
            if (int rc = parse_call(c, toks, a, k, st, args, err)) return rc;
            // Only pure OUT formals count. An IN/OUT actual is read when the call starts, so its
            // placeholder still needs a value.
            for (const auto& arg : args)
                if (!arg.bindOnly.empty() && st.proc.formals[arg.formalIndex].inOut == "OUT") ++outUses[arg.bindOnly];
        }
        block.statements.push_back(std::move(st));
        a = k + 1;
    }
    for (std::size_t k = 1; k < endTok; ++k) {
        if (toks[k].kind != Tok::Bind || text[static_cast<std::size_t>(toks[k].start)] != ':') continue;
        std::string name = upper_ascii(token_text(text, toks[k]).substr(1));
        // Names enter c.paramNames once, in order of first appearance, while uses goes on counting
        // every occurrence.
        if (uses[name]++ == 0) c.paramNames.push_back(name);
    }
    // A placeholder may stay unbound only if each of its uses is an OUT actual. With :A passed to
    // an OUT formal in one call and an IN formal in another, outUses is 1 and uses is 2, so it
    // must be bound.
    for (const auto& name : c.paramNames) block.mayStayUnbound.push_back(outUses[name] == uses[name]);
    c.block = std::move(block);
    return 0;
}

// Runs what parse_block stored in the cursor. Binds are read and checked before the transaction
// and savepoint are opened, so a missing value leaves nothing to undo.
int execute_block(Cursor& c, OraError& err) {
    Session& s = *c.session;
    sqlite3* db = s.db.get();
    std::vector<BoundValue> values;
    std::vector<bool> bound;
    if (int rc = read_bind_values(c, values, false, err, &bound)) return rc;
    // bound, values, c.paramNames and mayStayUnbound share one index; a change to the order of one
    // must be made to all.
    for (std::size_t i = 0; i < bound.size(); ++i)
        if (!bound[i] && !c.block.mayStayUnbound[i]) {
            err = make_error(1008);
            return err.code;
        }
    auto blockValue = [&c, &values, &bound](const std::string& name, BoundValue& v) {
        for (std::size_t i = 0; i < c.paramNames.size(); ++i)
            if (c.paramNames[i] == name) {
                v = bound[i] ? values[i] : BoundValue{};
                return 0;
            }
        return 1008;
    };
    // This has to come before the savepoint. In SQLite a SAVEPOINT outside a transaction starts
    // one, and its RELEASE would then commit the block's changes at once.
    if (int rc = begin_transaction_if_needed(s, err)) return rc;
    stamp_sysdate(s);
    // The block is undone as a whole when any part of it fails.
    if (sqlite3_exec(db, "SAVEPOINT oci_block", nullptr, nullptr, nullptr) != SQLITE_OK) {
        err = map_sqlite_error(db, SQLITE_ERROR, StatementKind::PlSql, s.owner);
        return err.code;
    }
    int rc = 0;
    for (const auto& st : c.block.statements) {
        if (st.kind == BlockStatement::Kind::Sql)
            rc = run_statement(s, st.sql, s.owner, false, blockValue, nullptr, err);
        else if (st.kind == BlockStatement::Kind::Call)
            rc = run_call(s, st, blockValue, err);
        if (rc) break;
    }
    if (rc) {
        // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, hence the RELEASE
        // after it. err keeps the error of the failed statement, and changes made earlier in the
        // transaction remain.
        sqlite3_exec(db, "ROLLBACK TO oci_block; RELEASE oci_block", nullptr, nullptr, nullptr);
        return rc;
    }
    if (sqlite3_exec(db, "RELEASE oci_block", nullptr, nullptr, nullptr) != SQLITE_OK) {
        err = map_sqlite_error(db, SQLITE_ERROR, StatementKind::PlSql, s.owner);
        return err.code;
    }
    // The whole block counts as 1, however many rows its statements touched.
    c.rpc = 1;
    return 0;
}

}  // namespace ocilite
