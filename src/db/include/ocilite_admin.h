// Administration of the call layer's files: databases, accounts and owner schemas.
// Used by the quordb tool and by tests; the engine itself only uses oci7.h.
//
// A layer root holds one folder per database; a database folder holds accounts.db (the
// logins, with salted password hashes) and one <OWNER>.db file per schema.
// Every function returns 0 on success or -1 with a one-line reason in errmsg.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "oci7.h"

namespace ocilite {

// Longest password accepted by create_account (the login text is short anyway).
inline constexpr std::size_t kMaxPasswordLength = 128;

// Cost of the yescrypt password hash (crypt_gensalt's count; each step doubles time and memory).
// The engine runs one process per request and logs in each time, so every page view pays the
// verification: the default is the lowest cost (about 1.5 ms here, 2 MB), a strong salted
// memory-hard hash still, against about 25 ms for the library's general default of 5 that would
// dominate a small request. Logins with unknown users are checked at this default cost too.
inline constexpr int kDefaultHashCost = 1;
inline constexpr int kMinHashCost = 1;
inline constexpr int kMaxHashCost = 11;

// Creates <root>/<name>/ with an empty accounts.db. An existing database is left as it is.
int create_database(std::string_view root, std::string_view name, std::string& errmsg);

// Creates the account USER (stored upper-cased) with a salted hash of password, and its
// schema file. schemas lists the other owners the account may use, separated by blanks
// ("*" = every owner of the database). An existing account gets the new password and
// schema list when replace is true, and is refused otherwise. hashCost (kMinHashCost to
// kMaxHashCost) sets the hash's cost; hashes of any cost verify, since the stored hash
// carries its own.
int create_account(std::string_view root, std::string_view database, std::string_view user,
                   std::string_view password, std::string_view schemas, std::string& errmsg,
                   int hashCost = kDefaultHashCost, bool replace = true);

// Removes the login of USER. The owner's schema file and its data stay.
int drop_account(std::string_view root, std::string_view database, std::string_view user,
                 std::string& errmsg);

// Opens a session on lda as OWNER without a password (the caller has the files anyway).
// OWNER must be an account of the database. The session behaves like one opened by olog.
int admin_logon(Lda* lda, std::string_view root, std::string_view database,
                std::string_view owner, std::string& errmsg);

// Splits a script into statements: a statement ends at a line ending in ';' (the ';' is
// dropped) or at a line holding only '/'. Lines starting with "--" outside a statement and
// blank lines are skipped. Each statement keeps the number of its first line.
struct ScriptStatement {
    std::string text;
    int line = 0;
};
std::vector<ScriptStatement> split_script(std::string_view script);

// A stored procedure for the layer's catalog, read from
//   CREATE [OR REPLACE] PROCEDURE [package.]name [(argument, ...)] {AS | IS} body
// where an argument is "name [IN | OUT | IN OUT] type", type one of VARCHAR2[(n)],
// CHAR[(n)], NUMBER[(p[,s])], INTEGER, FLOAT, DATE, LONG, or "TABLE OF type" (a PL/SQL
// table). The body is SQL of the layer's dialect, statements separated by ';', with the
// arguments as :NAME parameters (a table arrives as a JSON array text).
struct ArgumentRow {
    std::string argumentName;  // empty for the element row of a table
    int position = 0, sequence = 0, dataLevel = 0;
    std::string dataType, inOut;
    int length = -1, precision = -1, scale = -1;  // -1: NULL
};
struct ProcedureDefinition {
    bool orReplace = false;
    std::string package, name, body;
    std::vector<ArgumentRow> arguments;
};
// True when the statement text is such a definition.
bool is_procedure_definition(std::string_view text);
int parse_procedure_definition(std::string_view text, ProcedureDefinition& out, std::string& errmsg);

// Runs a script through the layer as OWNER, committing at the end. Stops at the first
// failing statement (rolling back its uncommitted work); errmsg names the line.
int run_sql_script(std::string_view root, std::string_view database, std::string_view owner,
                   std::string_view script, std::string& errmsg);

// Runs one query as OWNER after the main session's two ALTER SESSION statements and hands
// each row to on_row: first the column names, then one call per row with the values as
// fetched (NULL is the empty text).
int run_query(std::string_view root, std::string_view database, std::string_view owner,
              std::string_view sql,
              const std::function<void(const std::vector<std::string>&)>& on_row,
              std::string& errmsg);

}  // namespace ocilite
