// Database types and the small administrative files that tailor the catalog lists per
// type: table.cfg, column.cfg, FILETYPE entries, the ".fun" function list, pager.cfg, and
// the saved SQL files of "impsql=" and "expsql=".
#pragma once

#include <string_view>

#include "core/input.h"

// Database type codes 0 (none) to 21 and their lower-case file names.
inline constexpr int DBTYPE_COUNT = 22;
// Longest line read from a lookup file.
inline constexpr int LOOKUP_LINE_MAX = 65535;
// Most bytes of a function file that still get a reply.
inline constexpr int FUNCTION_FILE_MAX = 8191;
// Longest saved SQL text.
inline constexpr int SAVED_SQL_MAX = 98304;

inline constexpr int LOOKUP_KIND_TABLE = 1;
inline constexpr int LOOKUP_KIND_COLUMN = 2;

// The code of a database type name (0 when it matches none).
int find_dbtype(std::string_view name);
// The code of a type named in full in any case, "SQLSERVER" without its blank, as the
// configuration file's lookup lists name them (0 when it names none): no prefixes.
int find_dbtype_full_name(std::string_view name);
// The lower-case file name of a code ("default" for 0 and unknown codes).
const char* dbtype_file_name(int code);
// Appends the codes of a LOOKUP_TABLE (kind 1) or LOOKUP_COLUMN (kind 2) value. 0.
int lookup_dbtype(INPUT* pinput, std::string_view value, int kind);
// Sets lookup_table_on / lookup_column_on when dbtype is listed. 0.
int set_lookup_flag(INPUT* pinput);
// The user table list from table.cfg: 0 when the reply was written; -1 to go on with the
// statement in sql (state then 6 when table.cfg gave one).
int lookup_user_table(INPUT* pinput);
// Replaces the column statement in sql by column.cfg's "all" entry when there is one. -1.
int lookup_column(INPUT* pinput, std::string_view owner, std::string_view table);
// Stores a FILETYPE value ".ext;mime/type" in the next free slot. 0, or -1 when ignored.
int process_content(INPUT* pinput, std::string_view value);
// Replies the function list of the connection's database type ("getdbfun").
int getdbfun(INPUT* pinput);
// Replies the pager carriers ("getpv").
int getpagercfg(INPUT* pinput);
// Replies the saved SQL file "<dochome>/drovenix/sql/<name>" as one line ("impsql=").
// A name that is not one plain file name gives SQ0070.
int read_sql(INPUT* pinput, std::string_view name);
// Saves sql as "<dochome>/drovenix/sql/<name>.sql" ("expsql="); nothing on success.
int write_sql(INPUT* pinput, std::string_view name);
