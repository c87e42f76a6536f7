// Describe: Oracle type codes, sizes and names for the select list, from the declared
// column types; expression columns are typed by the first values they show.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "layer.h"

namespace ocilite {
namespace {

// Works out the type, size, precision and name reported for every column of a select list.
// Declared columns are settled from their type text, which read_declared splits into a word and
// arguments and map_declared turns into a ColumnInfo. Expression columns stay unresolved until
// rows have been looked at, which peek_expression_types does once by stepping the statement into
// the cursor's cache. odescr is the entry point: it finds the cursor, checks the position, peeks
// and copies the results out. The columns must already have been set up by
// compute_declared_columns, since odescr indexes them.
enum FunctionType : uint16_t { FtDescribe = 40 };

inline constexpr int kMaxNumberPrecision = 38;
inline constexpr int kFloatBinaryPrecision = 126;
inline constexpr int kRealBinaryPrecision = 63;
// Oracle's marker for a FLOAT: with this scale, the precision counts binary digits and not decimal
// ones.
inline constexpr int kFloatScale = -127;
inline constexpr int kNumberInternalSize = 22;
inline constexpr int kDateInternalSize = 7;

}  // namespace

// Splits a declared type into an upper-case word and up to two numbers: "Number(10, 2)" gives
// NUMBER, 10 and 2. A null declaration gives an empty word, and unknown words are passed on for
// the caller to judge.
Declared read_declared(const char* decl) {
    Declared d;
    if (!decl) return d;
    std::string u = upper_ascii(decl);
    std::size_t i = 0;
    while (i < u.size() && std::isspace(static_cast<unsigned char>(u[i]))) ++i;
    std::size_t j = i;
    while (j < u.size() && (std::isalnum(static_cast<unsigned char>(u[j])) || u[j] == '_')) ++j;
    d.word = u.substr(i, j - i);
    std::size_t k = j;
    while (k < u.size() && u[k] == ' ') ++k;
    std::size_t w2 = k;
    while (w2 < u.size() && std::isalpha(static_cast<unsigned char>(u[w2]))) ++w2;
    std::string second = u.substr(k, w2 - k);
    // Two-word types are joined with one blank however many the declaration has, so callers can
    // compare with a single string.
    if ((d.word == "DOUBLE" && second == "PRECISION") || (d.word == "LONG" && second == "RAW") ||
        (d.word == "CHARACTER" && second == "VARYING")) {
        d.word += " " + second;
        j = w2;
    }
    std::size_t open = u.find('(', j);
    if (open != std::string::npos) {
        const char* p = u.c_str() + open + 1;
        // Stopping at two arguments keeps the writes to args within bounds for declarations with
        // longer lists.
        while (*p && *p != ')' && d.nargs < 2) {
            while (*p == ' ') ++p;
            if (*p == '*') {
                // A star stands for the full precision, so NUMBER(*,2) reads as 38 and 2.
                d.args[d.nargs++] = kMaxNumberPrecision;
                ++p;
            } else if (*p == '-' || std::isdigit(static_cast<unsigned char>(*p))) {
                char* end = nullptr;
                // strtol stops after the digits; the skip to the next comma or bracket then passes
                // over words such as the CHAR in VARCHAR2(20 CHAR).
                d.args[d.nargs++] = static_cast<int>(std::strtol(p, &end, 10));
                p = end;
            }
            while (*p && *p != ',' && *p != ')') ++p;
            if (*p == ',') ++p;
        }
    }
    return d;
}

namespace {

// Leaves name, nullok, roundScale, charWidth and the declared and resolved flags alone; callers
// set those themselves.
void set(ColumnInfo& c, int16_t type, int32_t dbsize, int16_t prec, int16_t scale, int32_t display) {
    c.type = type;
    c.dbsize = dbsize;
    c.precision = prec;
    c.scale = scale;
    c.display = display;
}

void map_declared(const char* decl, ColumnInfo& c) {
    Declared d = read_declared(decl);
    const std::string& w = d.word;
    // -1 stands for no argument. The tests below ask for n > 0, so a length of zero also gets the
    // default.
    const int n = d.nargs > 0 ? d.args[0] : -1;
    c.roundScale = -1;
    c.charWidth = 0;
    if (w == "VARCHAR2" || w == "VARCHAR" || w == "NVARCHAR2" || w == "NVARCHAR" || w == "CHARACTER VARYING") {
        int size = n > 0 ? n : kDefaultVarcharSize;
        set(c, 1, size, 0, 0, size);
    } else if (w == "CHAR" || w == "NCHAR" || w == "CHARACTER") {
        int size = n > 0 ? n : 1;
        set(c, 96, size, 0, 0, size);
        c.charWidth = size;
    } else if (w == "NUMBER" || w == "DECIMAL" || w == "NUMERIC") {
        if (n > 0) {
            // The display width adds room for a sign, and for a decimal point when there are
            // decimals: NUMBER(10) gives 11 and NUMBER(10,2) gives 12.
            int s = d.nargs > 1 ? d.args[1] : 0;
            set(c, 2, kNumberInternalSize, static_cast<int16_t>(n), static_cast<int16_t>(s), s > 0 ? n + 2 : n + 1);
            // A negative scale, as in NUMBER(10,-2), is reported in c.scale but leaves roundScale
            // at -1.
            if (s >= 0) c.roundScale = s;
        } else {
            set(c, 2, kNumberInternalSize, 0, 0, 40);
        }
    } else if (w == "INTEGER" || w == "INT" || w == "SMALLINT" || w == "BIGINT") {
        set(c, 2, kNumberInternalSize, kMaxNumberPrecision, 0, kMaxNumberPrecision + 1);
        c.roundScale = 0;
    } else if (w == "FLOAT") {
        set(c, 2, kNumberInternalSize, static_cast<int16_t>(n > 0 ? n : kFloatBinaryPrecision), kFloatScale, 40);
    } else if (w == "REAL") {
        set(c, 2, kNumberInternalSize, kRealBinaryPrecision, kFloatScale, 40);
    } else if (w == "DOUBLE PRECISION" || w == "DOUBLE") {
        set(c, 2, kNumberInternalSize, kFloatBinaryPrecision, kFloatScale, 40);
    } else if (w == "DATE" || w == "DATETIME" || w == "TIMESTAMP") {
        set(c, 12, kDateInternalSize, 0, 0, 0);
    } else if (w == "LONG" || w == "CLOB") {
        set(c, 8, 0, 0, 0, 0);
    } else if (w == "RAW") {
        // The display width is twice the size because each byte shows as two hex digits: RAW(16)
        // needs 32.
        int size = n > 0 ? n : kDefaultVarcharSize;
        set(c, 23, size, 0, 0, 2 * size);
    } else if (w == "LONG RAW" || w == "BLOB") {
        set(c, 24, 0, 0, 0, 0);
    } else {
        set(c, 1, kDefaultVarcharSize, 0, 0, kDefaultVarcharSize);
    }
}

// Looks for the name between double quotes anywhere in the statement text, with exact case.
bool appears_quoted(const std::string& text, const char* name) {
    std::string q = "\"" + std::string(name) + "\"";
    return text.find(q) != std::string::npos;
}

// Column names in Oracle's form: plain identifiers upper-cased, expression texts upper-cased
// without blanks, quoted aliases as written.
std::string oracle_name(const std::string& original, const char* sqliteName, const char* origin) {
    std::string name = sqliteName ? sqliteName : "";
    std::string out;
    // Tested first, because a quoted alias must keep its case and blanks, which the other branches
    // may change.
    if (appears_quoted(original, name.c_str())) {
        out = name;
    } else {
        std::string undone = undo_rewrites_in_name(name);
        if (is_plain_identifier(undone)) {
            out = upper_ascii(undone);
        } else if (origin && name == origin) {
            out = name;
        } else {
            // Reached by expressions: sum( sal ) comes out as SUM(SAL).
            for (char ch : upper_ascii(undone))
                if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
        }
    }
    if (out.size() > static_cast<std::size_t>(kMaxIdentifierLength)) out.resize(kMaxIdentifierLength);
    return out;
}

// Measures the width by formatting a real date. 27 September 2000 was a Wednesday, so both names
// have nine letters, and the hour, minute and second have two digits each. The buffer limits the
// result to 127.
int session_date_width(const Session& s) {
    // A date with the longest month and day names.
    DateParts d;
    d.year = 2000;
    d.month = 9;
    d.day = 27;
    d.hour = 23;
    d.minute = 59;
    d.second = 59;
    char buf[128];
    return static_cast<int>(format_date(s.nls.dateFormat, d, buf, sizeof buf));
}

}  // namespace

// Types a column from one value. A NULL value returns early without setting resolved, so a later
// row can still decide.
void resolve_from_value(ColumnInfo& col, int sqliteType, const unsigned char* text, int len) {
    switch (sqliteType) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: set(col, 2, kNumberInternalSize, 0, 0, 40); break;
        case SQLITE_TEXT: {
            DateParts d;
            // SQLite has no date type of its own, so text in the exact canonical form is what
            // marks an expression as a DATE.
            if (parse_canonical_date(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len), d))
                set(col, 12, kDateInternalSize, 0, 0, 0);
            else
                set(col, 1, kDefaultVarcharSize, 0, 0, kDefaultVarcharSize);
            break;
        }
        case SQLITE_BLOB: set(col, 23, kDefaultVarcharSize, 0, 0, 2 * kDefaultVarcharSize); break;
        default: return;
    }
    col.resolved = true;
}

void compute_declared_columns(Cursor& c) {
    sqlite3_stmt* st = c.stmt.get();
    sqlite3* db = c.session->db.get();
    const int n = sqlite3_column_count(st);
    // Starts from fresh entries, so nothing from an earlier statement on this cursor remains.
    c.cols.assign(static_cast<std::size_t>(n), ColumnInfo{});
    for (int i = 0; i < n; ++i) {
        ColumnInfo& col = c.cols[static_cast<std::size_t>(i)];
        const char* origin = sqlite3_column_origin_name(st, i);
        col.name = oracle_name(c.original, sqlite3_column_name(st, i), origin);
        // SQLite gives a declared type only for a result that comes straight from a table column;
        // for expressions the pointer is null.
        if (const char* decl = sqlite3_column_decltype(st, i)) {
            map_declared(decl, col);
            col.declared = col.resolved = true;
        } else if (upper_ascii(col.name).rfind("TO_CHAR(", 0) == 0) {
            // Its text is never a date, even when the format gives the stored date form.
            set(col, 1, kDefaultVarcharSize, 0, 0, kDefaultVarcharSize);
            col.resolved = true;
        }
        const char* dbname = sqlite3_column_database_name(st, i);
        const char* table = sqlite3_column_table_name(st, i);
        int notnull = 0, pk = 0;
        // Nullability is looked up only for columns that trace back to a table. A primary key
        // column counts as not null even without a NOT NULL clause; if the lookup fails, nullok
        // keeps its initial value.
        if (dbname && table && origin &&
            sqlite3_table_column_metadata(db, dbname, table, origin, nullptr, nullptr, &notnull, &pk, nullptr) ==
                SQLITE_OK)
            col.nullok = (notnull || pk) ? 0 : 1;
    }
}

void peek_expression_types(Cursor& c) {
    if (c.peekDone) return;
    // Set before any work, so describing the next position does not run the statement again, even
    // when this peek ended early.
    c.peekDone = true;
    bool pending = false;
    for (const auto& col : c.cols)
        if (!col.resolved) pending = true;
    auto settle = [&c] {
        // A column NULL in every row looked at is described as text; it stays open, so a
        // later date value is still shown in the session's date format.
        for (auto& col : c.cols)
            if (!col.resolved) set(col, 1, kDefaultVarcharSize, 0, 0, kDefaultVarcharSize);
    };
    if (!pending || !c.stmt) return settle();
    if (!c.executed) {
        // Before execute: run with what is bound so far; oexec keeps these rows if the binds stay.
        std::vector<BoundValue> values;
        OraError err;
        read_bind_values(c, values, true, err);
        // SQLite refuses new bindings on a statement that is in the middle of a run, so the reset
        // must come before them.
        sqlite3_reset(c.stmt.get());
        sqlite3_clear_bindings(c.stmt.get());
        // Rows, step code and error of a former run are dropped together; otherwise they would be
        // taken for results of the run that starts here.
        c.cache.clear();
        c.pendingStepRc = 0;
        c.pendingError = {};
        apply_bind_values(c, values);
        stamp_sysdate(*c.session);
        c.peekedBeforeExec = true;
        c.peekBinds = std::move(values);
    } else if (c.exhausted) {
        // No rows are left to look at, so open columns get the text description at once.
        return settle();
    }
    // Ends at the row limit, at a nonzero step code, when every column is resolved, or when a step
    // yields no row. The open columns are checked again before each step, so no more rows are
    // fetched than needed.
    for (int rows = 0; rows < kPeekRowLimit && c.pendingStepRc == 0; ++rows) {
        bool open = false;
        for (const auto& col : c.cols)
            if (!col.resolved) open = true;
        if (!open) break;
        if (step_into_cache(c) != SQLITE_ROW) break;
    }
    settle();
}

// Returns 0 when the column can be described. An error held back in c.deferred is reported first,
// with its offset in the statement; otherwise a cursor without a parsed query or a position
// outside 1 to ncols gives 1007.
int select_column_ready(Cursor& c, Cda* cda, int pos) {
    if (c.deferred.code) {
        cda->peo = static_cast<uint16_t>(c.deferred.offset);
        record_error(*c.session, c.deferred);
        return c.deferred.code;
    }
    if (!c.parsed || c.kind != StatementKind::Query || pos < 1 || pos > c.ncols) return 1007;
    return 0;
}

// Goes the other way from map_declared, turning a type code back into a declaration. An existing
// declaration is returned unchanged, and codes without a case become VARCHAR2 of the column's
// size.
std::string declared_type_for(const ColumnInfo& col, const char* decl) {
    if (decl) return decl;
    switch (col.type) {
        case 2: return "NUMBER";
        case 12: return "DATE";
        case 23: return "RAW(" + std::to_string(col.dbsize) + ")";
        default: return "VARCHAR2(" + std::to_string(col.dbsize) + ")";
    }
}

}  // namespace ocilite

using namespace ocilite;

// The output pointers may be null when the caller does not want a value. cbufl works both ways: it
// brings the room in cbuf and takes back the name length.
int odescr(Cda* cda, int pos, int32_t* dbsize, int16_t* dbtype, char* cbuf, int32_t* cbufl, int32_t* dsize,
           int16_t* prec, int16_t* scale, int16_t* nullok) {
    Cursor* c = cursor_from_area(cda);
    if (!c) return finish_call(cda, 1001, FtDescribe);
    int rc = 0;
    {
        // The inner block makes the scope end before finish_call runs.
        CallScope scope(*c->session);
        rc = select_column_ready(*c, cda, pos);
        if (rc == 0) {
            peek_expression_types(*c);
            const ColumnInfo& col = c->cols[static_cast<std::size_t>(pos - 1)];
            if (dbsize) *dbsize = col.dbsize;
            if (dbtype) *dbtype = col.type;
            // A date's stored display width is 0, because its real width depends on the session's
            // date format; it is worked out at each call.
            if (dsize) *dsize = col.type == 12 ? session_date_width(*c->session) : col.display;
            if (prec) *prec = col.precision;
            if (scale) *scale = col.scale;
            if (nullok) *nullok = col.nullok;
            if (cbufl) {
                // A zero or negative length counts as no room. The name is copied without a
                // terminator, so the caller must use the returned length: DEPARTMENT with a room
                // of 5 gives DEPAR and 5.
                std::size_t room = *cbufl > 0 ? static_cast<std::size_t>(*cbufl) : 0;
                std::size_t n = col.name.size() < room ? col.name.size() : room;
                if (cbuf && n) std::memcpy(cbuf, col.name.data(), n);
                *cbufl = static_cast<int32_t>(n);
            }
        }
        cda->rpc = c->rpc;
    }
    return finish_call(cda, rc, FtDescribe);
}
