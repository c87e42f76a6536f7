// Database types and the administrative lookup files of the install home.
#include "core/lookup.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "core/audit.h"
#include "core/catalog.h"
#include "core/creatdir.h"
#include "core/file.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "core/strlist.h"

namespace {

// One row per database type. length says how many leading characters of compared find_dbtype looks
// at, so a name may carry a tail such as a version; file_name is the stem of the type's ".fun"
// file.
struct DbType {
    const char* compared;
    std::size_t length;
    const char* file_name;
};

// Index = code. Code 0 is never matched.
constexpr std::array<DbType, DBTYPE_COUNT> DB_TYPES{{
    {"", 0, "default"},           {"ORACLE", 6, "oracle"},       {"DB2", 3, "db2"},
    {"INFORMIX", 8, "informix"},  {"SYBASE", 6, "sybase"},       {"SQL SERVER", 10, "sqlserver"},
    {"REDBRICK", 8, "redbrick"},  {"ADABAS", 6, "adabas"},       {"ACCESS", 6, "access"},
    {"Excel", 5, "excel"},        {"Text", 4, "text"},           {"RDB", 3, "rdb"},
    {"AS400", 5, "as400"},        {"EDASQL", 6, "edasql"},       {"GUPTA", 5, "gupta"},
    {"INGRES", 6, "ingres"},      {"INTERBASE", 9, "interbase"}, {"CROSSACCESS", 10, "crossaccess"},
    {"TERADATA", 8, "teradata"},  {"WATCOM", 6, "watcom"},       {"DDCS", 4, "ddcs"},
    {"MDI", 3, "mdi"},
}};

// The seven built-in pager carriers; the gateway domains are deployment values.
constexpr std::array<const char*, 7> BUILTIN_CARRIERS{{
    "PageNet|@pagenet.pager.invalid;\n",
    "Air Touch Communications|@airtouch.pager.invalid;\n",
    "Sky Tel|@skytel.pager.invalid;\n",
    "PageMart/7 PINS/begin with 13|@pagemart13.pager.invalid;\n",
    "PageMart/7 PINS/begin with 16|@pagemart16.pager.invalid;\n",
    "PageMart/7 PINS/begin with 18|@pagemart18.pager.invalid;\n",
    "PageMart/10 PINS|@pagemart.pager.invalid;\n",
}};

// Sent by getdbfun when the type has no function file of its own.
constexpr const char* BUILTIN_FUNCTIONS = "AVG( );COUNT( );MAX( );MIN( );SUM( );\n";
// read_sql adds one blank per line, so a line of this length comes to 98303 + 1 = 98304, exactly
// SAVED_SQL_MAX.
constexpr int SQL_LINE_MAX = 98303;
constexpr int PAGER_LINE_MAX = 98303;
// A piece read holds one character past the named limit.
constexpr std::size_t piece(int max) { return static_cast<std::size_t>(max) + 1; }

File open_read(const std::string& path) { return File(path, "r"); }

// The sizes are compared first, so a mere prefix is not equal. The casts to unsigned char matter
// because tolower is undefined for negative char values other than EOF.
bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// The second bound keeps the scan inside the array even if count is larger than it.
bool listed(const std::array<int, MAX_LOOKUP_TYPES>& types, int count, int code) {
    for (int i = 0; i < count && i < MAX_LOOKUP_TYPES; ++i)
        if (types[i] == code) return true;
    return false;
}

// One lookup file's entries of the chosen section, in file order, with the DBUSER method
// in force for each (table.cfg only).
struct LookupEntry {
    // What stands before the first semicolon: a user name, or "all" for everyone.
    std::string key;
    // The rest of the line after that semicolon; further semicolons are still in it.
    std::string text;
    // True when the last METHOD= line above the entry named DBUSER. Such an entry is matched
    // against db_user as well as user.
    bool dbuser = false;
};

// Walks a lookup file; on_entry returns true to stop. False when the file is missing.
template <typename OnEntry>
bool walk_lookup(const std::string& path, const std::array<int, MAX_LOOKUP_TYPES>& types, int count, int dbtype,
                 bool method_lines, OnEntry on_entry) {
    File f = open_read(path);
    if (!f) return false;
    bool dbuser = false;
    bool in_section = false;
    bool chosen_once = false;
    std::string line;
    while (read_line(f.get(), line, piece(LOOKUP_LINE_MAX))) {
        remove_white(line);
        if (line.empty() || line[0] == '#') continue;
        // A section opens only if its type is known, is the connection's dbtype and is in the
        // configured list. Just the first such section is used: the next DBTYPE= line ends the
        // walk, even if it names the same type again.
        if (starts_with(line, "DBTYPE=")) {
            if (chosen_once) break;  // the chosen section has ended
            const int code = find_dbtype(std::string_view(line).substr(7));
            in_section = code != 0 && code == dbtype && listed(types, count, code);
            chosen_once = in_section;
            continue;
        }
        // Handled before the section test, so a METHOD= line above the chosen section, or in a
        // skipped one, stays in force until the next METHOD= line.
        if (method_lines && starts_with(line, "METHOD=")) {
            dbuser = iequal(std::string_view(line).substr(7), "DBUSER");
            continue;
        }
        if (!in_section) continue;
        const auto semi = line.find(';');
        // A line without a semicolon has no key to split off and is passed over; it does not end
        // the section.
        if (semi == std::string::npos) continue;
        LookupEntry e{line.substr(0, semi), line.substr(semi + 1), dbuser};
        if (on_entry(e)) break;
    }
    return true;
}

// Inserts name as the body of a quoted SQL literal: inner quotes doubled.
std::string sql_literal_body(std::string_view name) {
    std::string out(name);
    return escape_char(out, '\'', '\'');
}

void replace_first(std::string& text, std::string_view marker, const std::string& value) {
    const auto at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), value);
}

}  // namespace

// The first row whose leading characters match wins, whatever follows them: "Oracle8" is cut to
// "Oracle", equals "ORACLE" without regard to case and gives 1. "SQLSERVER" gives 0, as its nine
// characters are fewer than the ten of "SQL SERVER".
int find_dbtype(std::string_view name) {
    for (int code = 1; code < DBTYPE_COUNT; ++code) {
        const DbType& t = DB_TYPES[code];
        if (name.size() >= t.length && iequal(name.substr(0, t.length), std::string_view(t.compared).substr(0, t.length)))
            return code;
    }
    return 0;
}

// Builds each row's name without blanks and in upper case, since the table holds "SQL SERVER" and
// "Excel". "sqlserver" therefore gives 5, while "SQL SERVER" with its blank gives 0. The size test
// comes first, which keeps name[k] in range.
int find_dbtype_full_name(std::string_view name) {
    for (int code = 1; code < DBTYPE_COUNT; ++code) {
        std::string full;
        for (const char* c = DB_TYPES[code].compared; *c != '\0'; ++c)
            if (*c != ' ') full += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
        bool same = name.size() == full.size();
        for (std::size_t k = 0; k < full.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(name[k])) == full[k];
        if (same) return code;
    }
    return 0;
}

// Out-of-range codes fall back to row 0, so callers can build a path from the result without
// checking the code.
const char* dbtype_file_name(int code) {
    return code >= 0 && code < DBTYPE_COUNT ? DB_TYPES[code].file_name : DB_TYPES[0].file_name;
}

// Adds to what earlier calls stored. Unknown names are skipped without an error, and a repeated
// type is simply stored again, which does no harm because the lists are only searched for
// membership.
int lookup_dbtype(INPUT* p, std::string_view value, int kind) {
    std::string text(value);
    remove_semicolon(text);
    for (const std::string& name : get_list(text, MAX_LOOKUP_TYPES, ';')) {
        if (p->lookup_table_count >= MAX_LOOKUP_TYPES || p->lookup_column_count >= MAX_LOOKUP_TYPES) break;
        const int code = find_dbtype(name);
        if (code == 0) continue;
        if (kind == LOOKUP_KIND_TABLE) p->lookup_table_types[p->lookup_table_count++] = code;
        else if (kind == LOOKUP_KIND_COLUMN) p->lookup_column_types[p->lookup_column_count++] = code;
    }
    return 0;
}

// Only raises the flags and never clears them. It needs dbtype and both lists to be filled in
// beforehand.
int set_lookup_flag(INPUT* p) {
    if (listed(p->lookup_table_types, p->lookup_table_count, p->dbtype)) p->lookup_table_on = 1;
    if (listed(p->lookup_column_types, p->lookup_column_count, p->dbtype)) p->lookup_column_on = 1;
    return 0;
}

// The first matching entry in file order decides, so an "all" entry placed above a user's own line
// hides that line. "all" must be in lower case, while user names match in any case. A missing file
// or no match leaves sql and state alone and returns -1.
int lookup_user_table(INPUT* p) {
    int result = -1;
    walk_lookup(p->home + "/drovenix/admin/table.cfg", p->lookup_table_types, p->lookup_table_count, p->dbtype, true,
                [&](const LookupEntry& e) {
                    const bool match = (e.dbuser && iequal(e.key, p->db_user)) || iequal(e.key, p->user) ||
                                       e.key == "all";
                    if (!match) return false;
                    std::string text = e.text;
                    remove_semicolon(text);
                    // An accepted statement replaces sql and the result stays -1, telling the
                    // caller to run it. Any other text is itself the answer: it is sent with its
                    // semicolon put back, and 0 says nothing is left to do.
                    if (validate_select(p, text) == 0) {
                        set_capped(p->sql, text, SQL_CAP);
                        p->state = LIST_ALL_TABLES;
                    } else {
                        reply(text + ";\n");
                        result = 0;
                    }
                    return true;
                });
    return result;
}

// The first "all" entry ends the walk even when validate_select turns it down; sql then keeps the
// statement it had.
int lookup_column(INPUT* p, std::string_view owner, std::string_view table) {
    walk_lookup(p->home + "/drovenix/admin/column.cfg", p->lookup_column_types, p->lookup_column_count, p->dbtype,
                false, [&](const LookupEntry& e) {
                    if (e.key != "all") return false;
                    std::string text = e.text;
                    remove_semicolon(text);
                    if (validate_select(p, text) == 0) {
                        // The markers are filled in after the check, once each. Only the inside of
                        // a literal is inserted, so the entry must write the quotes itself, as in
                        // '%TABLE%'.
                        replace_first(text, "%TABLE%", sql_literal_body(table));
                        replace_first(text, "%OWNER%", sql_literal_body(owner));
                        set_capped(p->sql, text, SQL_CAP);
                    }
                    return true;
                });
    return -1;
}

// Fewer than two parts or a full table returns -1 with the table untouched. The entry goes to the
// slot at filetype_count, and the count itself is not changed here.
int process_content(INPUT* p, std::string_view value) {
    std::vector<std::string> parts = get_list(value, 3, ';');
    if (parts.size() < 2 || p->filetype_count >= MAX_FILETYPES) return -1;
    FileTypeEntry& e = p->filetype[p->filetype_count];
    e.extension = parts[0];
    e.mime_type = parts[1];
    return 0;
}

int getdbfun(INPUT* p) {
    File f = open_read(p->home + "/drovenix/admin/" + dbtype_file_name(p->dbtype) + ".fun");
    if (!f) {
        reply(BUILTIN_FUNCTIONS);
        return 0;
    }
    std::string content(FUNCTION_FILE_MAX, '\0');
    const std::size_t n = std::fread(content.data(), 1, content.size(), f.get());
    // A completely filled buffer counts as too long: 8190 bytes are still sent, 8191 get no reply,
    // and the result is 0 in both cases.
    if (n >= static_cast<std::size_t>(FUNCTION_FILE_MAX)) return 0;
    content.resize(n);
    reply(content + "\n");
    return 0;
}

// An existing pager.cfg replaces the built-in carriers entirely; the two are not merged. A "#"
// marks a comment only as the first character of the line as read.
int getpagercfg(INPUT* p) {
    File f = open_read(p->home + "/drovenix/admin/pager.cfg");
    if (!f) {
        for (const char* line : BUILTIN_CARRIERS) reply(line);
        return 0;
    }
    std::string line;
    while (read_line(f.get(), line, piece(PAGER_LINE_MAX)))
        if (!line.empty() && line[0] != '#') reply(line);
    return 0;
}

int read_sql(INPUT* p, std::string_view name) {
    // The name is one file of the shared SQL folder, never a path.
    if (!safe_name(name)) {
        reply_failure(p, INVALID_DOCUMENT_PATH);
        return -1;
    }
    // A link there that leads out of the shared SQL folder is read as no file.
    const std::string folder = p->dochome + "/drovenix/sql";
    File f;
    if (open_inside(f, folder + "/" + std::string(name), folder) != 0) {
        reply_failure(p, sqformat(p, "SQ0070", msg_args(name)) + "\n");
        return -1;
    }
    std::string joined;
    std::size_t total = 0;
    std::string line;
    while (read_line(f.get(), line, piece(SQL_LINE_MAX))) {
        remove_white(line);
        if (line.empty()) continue;
        // Counts the blank that will follow each line, so the limit holds for the joined text.
        // Nothing has been sent yet at this point, so going over it yields the error message
        // alone.
        total += line.size() + 1;
        if (total > static_cast<std::size_t>(SAVED_SQL_MAX)) {
            reply_failure(p, sqformat(p, "SQ0071", msg_args(SAVED_SQL_MAX)) + "\n");
            return -1;
        }
        joined += line;
        joined += ' ';
    }
    // Tabs inside a line become blanks too. The lines "SELECT a" and "FROM t" are sent as "SELECT
    // a FROM t " and a newline.
    for (char& c : joined)
        if (c == '\t') c = ' ';
    reply(joined + "\n");
    return 0;
}

int write_sql(INPUT* p, std::string_view name) {
    // The name is cut at its first dot, then at its first blank, and only the remainder is
    // checked: "report.v2 old" is saved as "report.sql". Names that differ only after the cut
    // share one file. read_sql does no such cutting and needs the name with its extension.
    std::string base(name.substr(0, name.find('.')));
    base = base.substr(0, base.find(' '));
    if (!safe_name(base)) {
        reply_failure(p, INVALID_DOCUMENT_PATH);
        return -1;
    }
    const std::string path = p->dochome + "/drovenix/sql/" + base + ".sql";
    // A link at the name is replaced by the saved file, never written through.
    File f;
    if (!output_folder_inside(p, path) || open_output(f, path) != 0) {
        // The first failure may just mean the folder is not there yet, so create_dir runs and both
        // steps are tried once more; a second failure is final.
        if (create_dir(p) != 0) {
            output_error_msg(p, "write_sql");
            return -1;
        }
        if (!output_folder_inside(p, path) || open_output(f, path) != 0) {
            reply_failure(p, sqgetmsg(p, "SQ0072", 1));
            return -1;
        }
    }
    const bool written = std::fwrite(p->sql.data(), 1, p->sql.size(), f.get()) == p->sql.size();
    // close comes first in the test so that it runs even after a short write. Its result counts
    // because buffered bytes may fail only when they are flushed there.
    if (f.close() != 0 || !written) {
        reply_failure(p, sqgetmsg(p, "SQ0073", 1));
        return -1;
    }
    return 0;
}
