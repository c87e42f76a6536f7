// Oracle error codes and texts, and the mapping of SQLite failures onto them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layer.h"

namespace ocilite {
namespace {

// One code and its text. A text is stored without the "ORA-" head, which the functions below put
// in front, so a new entry must not carry its own.
struct ErrorEntry {
    int code;
    const char* text;
};

// Fixed texts, in the wording callers and users know.
constexpr ErrorEntry kErrors[] = {
    {0, "normal, successful completion"},
    {1, "unique constraint violated"},
    {54, "resource busy and acquire with NOWAIT specified"},
    {600, "internal error code"},
    {900, "invalid SQL statement"},
    {904, "invalid identifier"},
    {909, "invalid number of arguments"},
    {911, "invalid character"},
    {922, "missing or invalid option"},
    {932, "inconsistent datatypes"},
    {933, "SQL command not properly ended"},
    {942, "table or view does not exist"},
    {955, "name is already used by an existing object"},
    {1001, "invalid cursor"},
    {1002, "fetch out of sequence"},
    {1003, "no statement parsed"},
    {1005, "null password given; logon denied"},
    {1007, "variable not in select list"},
    {1008, "not all variables bound"},
    {1012, "not logged on"},
    {1013, "user requested cancel of current operation"},
    {1017, "invalid username/password; logon denied"},
    {1031, "insufficient privileges"},
    {1034, "ORACLE not available"},
    {1122, "database file failed verification check"},
    {1036, "illegal variable name/number"},
    {1400, "cannot insert NULL"},
    {1403, "no data found"},
    {1428, "argument is out of range"},
    {1476, "divisor is equal to zero"},
    {1481, "invalid number format model"},
    {1846, "not a valid day of the week"},
    {938, "not enough arguments for function"},
    {2289, "sequence does not exist"},
    {21000, "error number argument to raise_application_error is out of range"},
    {1406, "fetched column value was truncated"},
    {1455, "converting column overflows integer datatype"},
    {1722, "invalid number"},
    {1821, "date format not recognized"},
    {1830, "date format picture ends before converting entire input string"},
    {1841, "(full) year must be between -4713 and +9999, and not be 0"},
    {1843, "not a valid month"},
    {1847, "day of month must be between 1 and last day of month"},
    {1850, "hour must be between 0 and 23"},
    {1851, "minutes must be between 0 and 59"},
    {1852, "seconds must be between 0 and 59"},
    {1858, "a non-numeric character was found where a numeric was expected"},
    {1861, "literal does not match format string"},
    {2248, "invalid option for ALTER SESSION"},
    {2290, "check constraint violated"},
    {2291, "integrity constraint violated - parent key not found"},
    {2292, "integrity constraint violated - child record found"},
    {3001, "unimplemented feature"},
    {3115, "unsupported network datatype or representation"},
    {6550, "PL/SQL compilation error"},
    {12154, "TNS:could not resolve service name"},
};

// substr stops at the end of s, so an s shorter than p compares unequal instead of throwing.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The SQLite message without line breaks (callers print one line).
std::string one_line(std::string_view s) {
    // Each break or tab becomes one blank, so the length stays the same and "\r\n" turns into two
    // blanks.
    std::string out(s);
    for (char& ch : out)
        if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    return out;
}

// "no such column: X" -> "X"
std::string after_colon(std::string_view msg) {
    // Splits at the first ": " only, so later colons stay in the result. A message without one
    // gives an empty string, which callers put into their text as it is.
    auto p = msg.find(": ");
    return p == std::string_view::npos ? std::string() : std::string(msg.substr(p + 2));
}

}  // namespace

// A linear scan, because the table is not in ascending order (1036 stands after 1122), so a binary
// search would miss entries. An empty view means the code is not listed. Otherwise the view points
// at a literal and stays valid for the whole run.
std::string_view fixed_error_text(int code) {
    for (const auto& e : kErrors)
        if (e.code == code) return e.text;
    return {};
}

// Code 942 gives "ORA-00942: table or view does not exist". A code missing from the table, say
// 1555, gives "ORA-01555: Message 1555 not found", so the result is never empty.
std::string standard_error_line(int code) {
    char head[48];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    std::string_view fixed = fixed_error_text(code);
    if (fixed.empty()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Message %d not found", code);
        return std::string(head) + buf;
    }
    return std::string(head) + std::string(fixed);
}

// A detail replaces the fixed text rather than adding to it, so callers that want both must repeat
// the wording, as map_sqlite_error does. The head is added here, so detail must come without
// "ORA-". Only the detail has its line breaks removed.
OraError make_error(int code, std::string_view detail, int offset) {
    OraError e;
    e.code = code;
    e.offset = offset;
    if (detail.empty()) {
        e.text = standard_error_line(code);
    } else {
        char head[48];
        std::snprintf(head, sizeof head, "ORA-%05d: ", code);
        e.text = std::string(head) + one_line(detail);
    }
    return e;
}

// Goes from the most definite evidence to the least: the primary result code, then the extended
// constraint code, and for the general SQLITE_ERROR the wording of the message. The first match
// wins, so a new text test must stand before the catch-all 900.
OraError map_sqlite_error(sqlite3* db, int rc, StatementKind kind, std::string_view owner) {
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT. This lets the tests below work for plain and extended
    // codes alike.
    const int primary = rc & 0xff;
    // Copied at once, because SQLite may overwrite its message buffer on the next call on the
    // connection. Without a connection only the general text for rc is available.
    const std::string msg = one_line(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const std::string fixed900(fixed_error_text(900));
    if (primary == SQLITE_INTERRUPT) return make_error(1013);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return make_error(54);
    if (primary == SQLITE_MISMATCH) return make_error(932);
    if (primary == SQLITE_AUTH) return make_error(1031);
    if (primary == SQLITE_CONSTRAINT) {
        // SQLite names the columns or the constraint after the colon: "UNIQUE constraint failed:
        // EMP.ID" leaves "EMP.ID", which with owner SCOTT becomes "unique constraint
        // (SCOTT.EMP.ID) violated".
        std::string what = after_colon(msg);
        // The kinds of constraint differ only in the extended code. A plain SQLITE_CONSTRAINT
        // matches none of these tests and ends as 600 below.
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            return make_error(1, "unique constraint (" + std::string(owner) + "." + what + ") violated");
        if (rc == SQLITE_CONSTRAINT_NOTNULL) {
            std::string quoted = "\"" + std::string(owner) + "\".\"";
            // Each dot closes one quoted name and opens the next: owner SCOTT and "EMP.NAME" give
            // "SCOTT"."EMP"."NAME", with the last quote added in the call below.
            for (char ch : what) quoted += ch == '.' ? std::string("\".\"") : std::string(1, ch);
            return make_error(1400, "cannot insert NULL into (" + quoted + "\")");
        }
        if (rc == SQLITE_CONSTRAINT_FOREIGNKEY)
            return make_error(2291);  // the caller turns it into 2292 for a DELETE
        if (rc == SQLITE_CONSTRAINT_CHECK)
            return make_error(2290, "check constraint (" + std::string(owner) + "." + what + ") violated");
        // Constraint kinds without a counterpart above keep the full rc and the SQLite message, so
        // that the cause can still be found.
        return make_error(600, "internal error code, arguments: [sqlite " + std::to_string(rc) + "], [" + msg + "]");
    }
    if (primary == SQLITE_ERROR) {
        // The layer's own SQL functions report Oracle errors in Oracle form.
        if (starts_with(msg, "ORA-") && msg.size() > 9) {
            // The text already has its head, so it is stored directly; make_error would add a
            // second one. The number starts after the four characters of "ORA-", and atoi reads
            // base ten, so "ORA-01722: ..." gives 1722 despite the leading zero.
            OraError e;
            e.code = std::atoi(msg.c_str() + 4);
            e.text = msg;
            return e;
        }
        if (starts_with(msg, "no such table: ") || starts_with(msg, "no such view: "))
            return make_error(942, "table or view does not exist (" + after_colon(msg) + ")");
        if (starts_with(msg, "no such column: ") || starts_with(msg, "no such function: ") ||
            starts_with(msg, "ambiguous column name: ")) {
            // The name is put in upper case, the way Oracle shows unquoted identifiers: "no such
            // column: foo" becomes "FOO": invalid identifier.
            std::string name = after_colon(msg);
            return make_error(904, "\"" + upper_ascii(name) + "\": invalid identifier");
        }
        if (msg.find("already exists") != std::string::npos)
            return make_error(955, "name is already used by an existing object (" + msg + ")");
        if (msg.find("syntax error") != std::string::npos || msg.find("incomplete input") != std::string::npos ||
            starts_with(msg, "unrecognized token"))
            return make_error(900, fixed900 + " (" + msg + ")");
        if (starts_with(msg, "not authorized")) return make_error(1031);
        if (starts_with(msg, "datatype mismatch")) return make_error(932);
        if (msg.find("wrong number of arguments") != std::string::npos)
            return make_error(909, "invalid number of arguments (" + msg + ")");
        if (starts_with(msg, "unknown database ")) return make_error(942, "table or view does not exist (" + msg + ")");
        // Anything else SQLite refuses at parse time is a statement it does not accept.
        return make_error(900, fixed900 + " (" + msg + ")");
    }
    // Reached by primary codes that have no test above, such as I/O errors or a full disk.
    return make_error(600, "internal error code, arguments: [sqlite " + std::to_string(rc) + "], [" + msg + "]");
}

// bufsiz counts the NUL too: with 10, at most 9 bytes of text go in. The cut is made by bytes, and
// the result is terminated whenever there is any room at all.
void copy_cut(std::string_view text, char* buf, std::size_t bufsiz) {
    if (!buf || bufsiz == 0) return;
    std::size_t n = text.size() < bufsiz - 1 ? text.size() : bufsiz - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

}  // namespace ocilite

int oermsg(int16_t rcode, char* buf) {
    if (!buf) return 0;
    // Callers may pass the code with either sign: -942 and 942 find the same text. The negation is
    // done in int, so even the lowest int16_t value has a positive counterpart.
    int code = rcode < 0 ? -rcode : rcode;
    // The stored logon failure can hold more detail than the fixed table, so its text is
    // preferred, but only when the code asked for is the same one. Either way buf must have room
    // for kMaxErrorText + 1 bytes.
    const ocilite::OraError& logon = ocilite::logon_error();
    if (logon.code == code && !logon.text.empty())
        ocilite::copy_cut(logon.text, buf, ocilite::kMaxErrorText + 1);
    else
        ocilite::copy_cut(ocilite::standard_error_line(code), buf, ocilite::kMaxErrorText + 1);
    return 0;
}
