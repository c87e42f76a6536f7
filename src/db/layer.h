// Internal declarations shared by the units of the call layer.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "oci7.h"

namespace ocilite {

// ---------------------------------------------------------------- SQLite owners
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// ---------------------------------------------------------------- limits
inline constexpr int kMaxIdentifierLength = 30;       // Oracle 7 names
inline constexpr int kDefaultVarcharSize = 2000;      // VARCHAR2 without length, text expressions
inline constexpr int kPeekRowLimit = 100;             // rows stepped to type expression columns
inline constexpr int kBusyTimeoutMs = 5000;
// Size a kept write-ahead log is cut back to after a checkpoint (it is emptied at the last close).
inline constexpr int kWalSizeLimit = 4 * 1024 * 1024;
// A schema file that is not a readable database (truncated, garbage header).
inline constexpr int kDamagedFile = 1122;
inline constexpr int kMaxForeignSchemas = 9;          // SQLite attaches at most 10 files
inline constexpr int kSignificantDigits = 15;         // number text form
inline constexpr int kPlainNumberWidth = 40;          // beyond: scientific notation
inline constexpr int kMaxErrorText = 511;             // oermsg writes at most this + NUL

// ---------------------------------------------------------------- errors (errors.cpp)
struct OraError {
    int code = 0;
    std::string text;  // full "ORA-nnnnn: ..." line
    int offset = 0;    // parse error offset in the caller's text
};
// Fixed message for a code, without the "ORA-nnnnn: " prefix; empty when unknown.
std::string_view fixed_error_text(int code);
// "ORA-nnnnn: <fixed text>" or the "Message n not found" form.
std::string standard_error_line(int code);
// An error with its own text (detail replaces the fixed text when not empty).
OraError make_error(int code, std::string_view detail = {}, int offset = 0);
// Maps the connection's last SQLite failure to an Oracle code and text.
enum class StatementKind { Query, Dml, Ddl, Ctas, AlterSession, Commit, Rollback, PlSql };
OraError map_sqlite_error(sqlite3* db, int rc, StatementKind kind, std::string_view owner);
// Copies text into buf of size bufsiz: at most bufsiz-1 bytes and a NUL.
void copy_cut(std::string_view text, char* buf, std::size_t bufsiz);

// ---------------------------------------------------------------- dates (dates.cpp)
struct DateParts {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
inline constexpr std::size_t kCanonicalDateLength = 19;  // "YYYY-MM-DD HH:MM:SS"

bool parse_canonical_date(const char* text, std::size_t len, DateParts& out);
void write_canonical_date(const DateParts& d, char out[kCanonicalDateLength + 1]);
int days_in_month(int year, int month);
// Days since 1970-01-01 (proleptic Gregorian) and back; weekday 0 = Sunday.
long days_from_civil(int y, int m, int d);
void civil_from_days(long z, DateParts& out);
int weekday(const DateParts& d);
// Month and day names in upper case, English.
std::string_view month_name(int month);
std::string_view day_name(int weekday);

struct DateElement {
    enum Kind : uint8_t {
        Literal, DD, D, DY, DAY, DDD, MM, MON, MONTH, YY, YYYY, RR, RRRR, HH12, HH24, MI, SS,
        AMPM, FM
    } kind;
    uint8_t letterCase;  // 0 upper, 1 capitalised, 2 lower (names and AM/PM)
    std::string literal;
};
struct DateFormat {
    std::string text;
    std::vector<DateElement> elements;
};
// 0 or 1821 for an element the layer does not know.
int compile_date_format(std::string_view format, DateFormat& out);
// Writes the date in the format into out (NUL-terminated, cut to room-1); returns the length.
std::size_t format_date(const DateFormat& format, const DateParts& d, char* out, std::size_t room);
// Reads text by the format (TO_DATE); 0 or 1843/1847/1850/1851/1852/1821/1858/1861.
int parse_date(std::string_view text, const DateFormat& format, DateParts& out);
// Seven-byte external date; 0 or the Oracle code of the bad field.
int decode_seven_byte_date(const unsigned char* b, DateParts& out);
void current_local_date(DateParts& out);

// ---------------------------------------------------------------- numbers (numbers.cpp)
inline constexpr std::size_t kNumberTextRoom = 64;
// Oracle's default text form of a number; round_scale >= 0 rounds to that many decimals first.
std::size_t format_number(double v, int round_scale, char decimal, char* out, std::size_t room);
std::size_t format_integer(int64_t v, char* out, std::size_t room);
// Reads a whole text as a number (blanks around allowed); false when it is not one.
bool parse_number_text(std::string_view text, double& out);

// ---------------------------------------------------------------- statement front end (sqlfront.cpp)
enum class Tok { Ident, Quoted, String, Number, Bind, Op, Semi, LParen, RParen, Comma, Dot };
struct Token {
    Tok kind;
    int start;
    int len;
    int end() const { return start + len; }
};
// Identifiers with $ and #, "quoted", 'literals', numbers, :binds, operators; comments skipped.
std::vector<Token> tokenize(std::string_view s);
bool ident_char(char c);
struct OffsetSpan {
    int rewritten;  // start in the rewritten text
    int original;   // start in the caller's text
    int length;     // characters copied from the caller's text (0 for inserted text)
};
struct FrontResult {
    StatementKind kind = StatementKind::Query;
    std::string sql;                 // text handed to SQLite
    std::vector<OffsetSpan> spans;   // rewritten -> original offsets
    OraError error;                  // code 0 when the text is acceptable
    std::string preSql;              // run before sql (CREATE OR REPLACE VIEW)
    std::string ctasTarget;          // CTAS: qualified table to create
    int ctasQueryStart = 0;          // CTAS: where the query begins in sql
    bool isDelete = false;
    bool isCreateTrigger = false;
    std::vector<std::pair<std::string, std::string>> settings;  // ALTER SESSION name/value
};
struct FrontContext {
    std::string owner;                                   // login owner, upper case
    std::function<bool(std::string_view)> isTempTable;   // name lives in the TEMP schema
};
FrontResult prepare_statement_text(std::string_view original, const FrontContext& ctx);
int original_offset(const std::vector<OffsetSpan>& spans, int rewritten);
// Undoes the layer's own insertions in an expression text used as a column name.
std::string undo_rewrites_in_name(std::string_view name);
bool is_plain_identifier(std::string_view s);
std::string upper_ascii(std::string_view s);

// ---------------------------------------------------------------- sessions and cursors
struct NlsSettings {
    DateFormat dateFormat;
    char decimal = '.';
    char group = ',';
};

struct ColumnInfo {
    std::string name;
    int16_t type = 1;
    int32_t dbsize = kDefaultVarcharSize;
    int16_t precision = 0;
    int16_t scale = 0;
    int32_t display = kDefaultVarcharSize;
    int16_t nullok = 1;
    bool declared = false;  // type from a declared column type
    bool resolved = false;  // type known (declared, or seen in a value)
    int roundScale = -1;    // NUMBER(p,s) with s >= 0
    int charWidth = 0;      // CHAR(n): pad to n
};

struct Define {
    bool set = false;
    unsigned char* buf = nullptr;
    int bufl = 0;
    int ftype = 5;
    int16_t* indp = nullptr;
    uint16_t* rlen = nullptr;
    uint16_t* rcode = nullptr;
};

struct Bind {
    std::string name;          // upper case, without ':'
    std::vector<int> indices;  // SQLite parameter indexes with that name
    unsigned char* progv = nullptr;
    int progvl = 0;
    int ftype = 5;
    int16_t* indp = nullptr;
    uint16_t* alen = nullptr;
    uint32_t maxsiz = 0;       // > 0: an array (PL/SQL blocks only), *cursiz elements
    uint32_t* cursiz = nullptr;
};

// ---------------------------------------------------------------- PL/SQL blocks (plsql.cpp)
struct ProcedureArgument {
    std::string name;    // dictionary form
    std::string inOut;   // "IN", "OUT" or "IN/OUT"
};
struct ProcedureRef {
    std::string owner, package, name;  // dictionary form; package empty for a standalone one
    std::string body;
    std::vector<ProcedureArgument> formals;  // in position order
    std::string label() const { return owner + "." + (package.empty() ? "" : package + ".") + name; }
};
struct BlockStatement {
    enum class Kind { Null, Call, Sql } kind = Kind::Null;
    int offset = 0;                    // in the caller's text
    std::string sql;                   // Sql: the DML text
    ProcedureRef proc;                 // Call
    std::vector<std::string> actuals;  // Call: the expression for each formal
};
struct PlsqlBlock {
    std::vector<BlockStatement> statements;
    std::vector<bool> mayStayUnbound;  // per placeholder: only ever passed to OUT formals
};

struct BoundValue {
    int type = SQLITE_NULL;
    int64_t i = 0;
    double d = 0;
    std::string s;
    bool operator==(const BoundValue&) const = default;
};

struct CachedCell {
    int type = SQLITE_NULL;
    int64_t i = 0;
    double d = 0;
    std::size_t off = 0;
    std::size_t len = 0;
};
// Rows stepped ahead of the caller (by describe), delivered by ofen before stepping on.
struct RowCache {
    std::vector<CachedCell> cells;
    std::string bytes;
    std::size_t rows = 0;
    std::size_t next = 0;
    void clear() {
        cells.clear();
        bytes.clear();
        rows = next = 0;
    }
    bool pending() const { return next < rows; }
};

struct Session;

struct Cursor {
    uint64_t id = 0;
    Session* session = nullptr;
    bool closePending = false;

    bool parsed = false;      // a statement was accepted by oparse
    OraError deferred;        // parse error kept for the next call (deferred flag 1)
    StatementKind kind = StatementKind::Query;
    FrontResult front;
    std::string original;     // caller's text
    StmtHandle stmt;
    int ncols = 0;
    std::vector<ColumnInfo> cols;
    std::vector<Define> defines;
    std::vector<std::string> paramNames;  // index i-1: upper-case name without its prefix
    std::vector<Bind> binds;
    PlsqlBlock block;

    bool executed = false;
    bool exhausted = false;
    uint32_t rpc = 0;
    RowCache cache;
    int pendingStepRc = 0;    // SQLITE_DONE or an error met while stepping ahead
    OraError pendingError;    // the error of pendingStepRc, mapped when it happened
    bool peekDone = false;    // expression columns typed for this statement
    bool peekedBeforeExec = false;
    std::vector<BoundValue> peekBinds;
    std::string described;    // set once column names were computed
};

struct Session {
    uint64_t id = 0;
    DbHandle db;
    std::string owner;
    std::vector<std::string> owners;  // attached owner files, the login owner first
    std::string database;
    NlsSettings nls;
    bool inTransaction = false;
    OraError last;
    std::string sysdate;  // canonical text, fixed per execute
    std::atomic<int> inCall{0};
    std::atomic<bool> logoffPending{false};
    std::map<uint64_t, std::unique_ptr<Cursor>> cursors;  // after db: finalized first
    uint64_t nextCursorId = 1;
};

// session.cpp
Session* session_from_area(const Lda* lda);
Cursor* cursor_from_area(const Cda* cda);
int finish_call(Lda* area, int rc, uint16_t function);
void record_error(Session& s, const OraError& e);
int begin_transaction_if_needed(Session& s, OraError& err);
int commit_session(Session& s, OraError& err);
int rollback_session(Session& s, OraError& err);
void stamp_sysdate(Session& s);
// Opens a session for an already checked owner; 0 or an Oracle code (1034 when files fail).
int open_session(Lda* lda, const std::string& root, const std::string& database,
                 const std::string& owner, const std::string& schemas);
std::string layer_root();
bool valid_database_name(std::string_view name);

class CallScope {
public:
    explicit CallScope(Session& s);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Session& session_;
};

// accounts.cpp
// Process-wide SQLite settings, made before the first connection opens (later calls do nothing).
void configure_library();
// Keeps the write-ahead log and shared-memory files of a schema file after its last close, so a
// reading process neither creates nor removes them; a kept log is emptied at that close.
void keep_wal_files(sqlite3* db, const std::string& schema);
// A yescrypt hash of cost hashCost (crypt_gensalt's count) with a fresh salt; empty on failure.
std::string hash_password(std::string_view password, int hashCost);
bool verify_password(std::string_view password, const std::string& stored);
// Runs one verification against a throwaway hash of the default cost, so that an unknown user
// costs what a wrong password for an account of that cost does.
void verify_dummy(std::string_view password);
struct AccountRecord {
    std::string pwhash;
    std::string schemas;
};
// 0 found, 1 no such account, ACCOUNT_STORE_BUSY another writer holds the store past the busy
// wait, -1 the file cannot be read.
inline constexpr int ACCOUNT_STORE_BUSY = -2;
int read_account(const std::string& accountsPath, const std::string& user, AccountRecord& out);
std::string database_path(const std::string& root, const std::string& database);
// The text of the last failed log-on when it says more than its code (a damaged file).
OraError& logon_error();

// functions.cpp
int register_functions(sqlite3* db, Session* s);

// dictionary.cpp
int register_dictionary_functions(sqlite3* db);
// DUAL and the dictionary view names in a statement text, upper case (words in literals and
// comments count too: that only makes an object early).
std::vector<std::string> named_dictionary_objects(std::string_view text);
// Makes DUAL and the TEMP dictionary views a statement text names, with the USER_ views' ALL_
// views, unless they exist; owners are the attached owners, login owner first. An SQLite code.
int ensure_dictionary(sqlite3* db, const std::string& login, const std::vector<std::string>& owners,
                      std::string_view text);
// Creates the wanted TEMP dictionary views (names as in dictionary_view_names).
int create_dictionary(sqlite3* db, const std::string& login, const std::vector<std::string>& owners,
                      const std::vector<std::string>& wanted);
const std::vector<std::string>& dictionary_view_names();

// describe.cpp
struct Declared {
    std::string word;  // upper-case first word (two for DOUBLE PRECISION, LONG RAW)
    int args[2] = {-1, -1};
    int nargs = 0;
};
Declared read_declared(const char* decl);
void compute_declared_columns(Cursor& c);
// Types undecided expression columns by stepping ahead (kept for ofen).
void peek_expression_types(Cursor& c);
void resolve_from_value(ColumnInfo& col, int sqliteType, const unsigned char* text, int len);
std::string declared_type_for(const ColumnInfo& col, const char* decltype_);
// The checks of the select-list calls (odescr, odefin): the deferred parse error, or 1007 when
// pos is not a column of a parsed query. 0 when the call may go on.
int select_column_ready(Cursor& c, Cda* cda, int pos);

// cursor.cpp
// Values of the placeholders (arrays as JSON texts). Unbound ones give 1008 unless
// forPeek, or unless bound is given (it then receives which were bound).
int read_bind_values(Cursor& c, std::vector<BoundValue>& out, bool forPeek, OraError& err,
                     std::vector<bool>* bound = nullptr);
bool temp_table_exists(sqlite3* db, std::string_view name);
// Binds a value to one SQLite parameter.
int bind_value(sqlite3_stmt* st, int index, const BoundValue& v);

// plsql.cpp
// Reads and resolves a BEGIN ... END block on the cursor (placeholders into paramNames).
int parse_block(Cursor& c, OraError& err);
int execute_block(Cursor& c, OraError& err);
int apply_bind_values(Cursor& c, const std::vector<BoundValue>& values);

// fetch.cpp
// Steps the live statement once and copies the row to the cache; returns the step rc.
int step_into_cache(Cursor& c);

}  // namespace ocilite
