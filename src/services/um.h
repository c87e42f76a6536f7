// The repository session: users, groups, memberships and data sources of the user manager,
// the published objects with their identifiers and access rights, and the "UM..." commands.
// Every operation answers on standard output (flushed) and first checks that the session is
// open ("Error: UM not yet connected").
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"

// Values bound to a statement's placeholders :1, :2, ... in this order.
using UmBinds = std::vector<std::string>;

inline constexpr const char* UM_NOT_CONNECTED = "Error: UM not yet connected\n";
// Descriptions are kept to this many characters.
inline constexpr std::size_t UM_DESCRIPTION_MAX = 50;
// Rows fetched at a time by the listings.
inline constexpr int UM_FETCH_ROWS = 50;
// Width of a fetched listing value (its NUL included).
inline constexpr int UM_VALUE_WIDTH = 257;
// Longest id or value fetched by UMfet_sql_value.
inline constexpr std::size_t UM_ID_MAX = 255;
// Items of a list text ("a;b;..."), entries of a combined batch.
inline constexpr int UM_LIST_MAX = 1000;
// Upward steps of a group hierarchy walk.
inline constexpr int UM_HIERARCHY_MAX = 20;

// ---- who is verified in this process ----

// The repository user that "UMver=" or "UMver1=" verified last in this process (empty when
// none), and whether that user is a member of "Administrators". Changes need one of them.
struct UmLogin {
    std::string user;
    bool admin = false;
};
UmLogin& um_login();
// True when the verified user may make a change: an administrator, or the user named by
// own_name (when given).
bool um_may_change(std::string_view own_name = {});
// Prints the refusal of a change that lacks the right verification; -1.
int um_refuse_change();

// ---- session and statement runners ----

// Opens the repository session with the stored login; prints "Connected" and returns 0, or
// prints an error line and returns -1.
int UMconnect(INPUT* pinput);

// Runs one statement on the repository cursor. exec_only 1: executes and commits; 0 when a
// row was touched, else -1 (a failure printed and rolled back). Else prints the rows of a
// query of columns columns (1 to 5) as a listing reply; 0, or -1 after an error line.
int get_UMvalue(INPUT* pinput, std::string_view statement, const UmBinds& binds, int exec_only, int columns);
// Whether a query yields a row: print 1 prints "1"/"0" (or "Error: SQL error"), else stores 1
// or 0 in result. 0 when a row came, else -1.
int UMverify(INPUT* pinput, std::string_view statement, const UmBinds& binds, int print, int* result);
// The first column of the first row into out (at most size characters; out unchanged without
// rows). 0 when the statement ran, -1 when it failed or the session is closed.
int UMfet_sql_value(INPUT* pinput, std::string_view statement, const UmBinds& binds, std::string& out,
                    std::size_t size = UM_ID_MAX);
// Runs a one-column query on a private cursor and appends each value to names. 0, or -1 on
// a database error (no message).
int exec_UMsql2(INPUT* pinput, std::string_view statement, const UmBinds& binds, std::vector<std::string>& names);
// The same, printing "Error: %s" on a database error (-1); stops and returns 2 as soon as a
// value equals id1 or id2.
int exec_UMsql(INPUT* pinput, std::string_view statement, const UmBinds& binds, std::string_view id1,
               std::string_view id2, std::vector<std::string>& names);
// Runs a statement on the shared cursor without committing; on_row (may be empty) gets each
// row of a query. 0, or -1 with the database's message in message.
int um_run(INPUT* pinput, std::string_view statement, const UmBinds& binds, int columns,
           const std::function<void(const std::vector<std::string>&)>& on_row, std::string& message,
           long* rows = nullptr);
// The same for a query whose rows come in arrays: batch_end (may be empty) after each array.
int um_run_batched(INPUT* pinput, std::string_view statement, const UmBinds& binds, int columns,
                   const std::function<void(const std::vector<std::string>&)>& on_row,
                   const std::function<void()>& batch_end, std::string& message, long* rows = nullptr);
// Commits or rolls back the repository session; 0 or -1 (message as above).
int um_commit(INPUT* pinput, std::string& message);
void um_rollback(INPUT* pinput);

// A new id from the repository's counter (never handed out twice). 0, or -1 with message.
int UM_generate_id(INPUT* pinput, std::string& out, std::string& message);
// The 12 digits YYYYMMDDHHMI of a stamp "YYYY/MM/DD HH:MI" (any separators). 0.
int UM_convert_timebuf(std::string_view stamp, std::string& out);
// text cut to UM_DESCRIPTION_MAX characters.
std::string um_cut_description(std::string_view text);

// ---- users, groups, memberships, data sources (commit 1 commits each change) ----

int UMcreateUser(INPUT* pinput, std::string_view text, int commit);
int UMcreateGroup(INPUT* pinput, std::string_view text, int commit);
int UMEditUser(INPUT* pinput, std::string_view text, int commit);
int UMEditGroup(INPUT* pinput, std::string_view text, int commit);
int UMaddUserGroup(INPUT* pinput, std::string_view text, int commit);
int UMremoveUserGroup(INPUT* pinput, std::string_view text, int commit);
int UMremoveGroupGroup(INPUT* pinput, std::string_view text, int commit);
int UMaddUserDS(INPUT* pinput, std::string_view text, int commit);
int UMremoveUserDS(INPUT* pinput, std::string_view text, int commit);
int UMcombine(INPUT* pinput, std::string_view batch);
// The stored hash of a password given in the codec's form; empty for an empty password.
// -1 when the text is not a coded text.
int um_password_hash(std::string_view coded, std::string& hash);

// ---- listings of published objects ----

// The current user's published objects of the kind the block code (state) names; the number
// of rows handled, or -1.
int get_UMfiles(INPUT* pinput);
// Builds that listing's query; columns 1, 2 or 3. 0, or -1 after printing ";".
int build_get_UMsql(INPUT* pinput, int& columns, std::string& sql, UmBinds& binds);
// The child outputs of one published page set; the number of rows handled, or -1.
int get_UMchild(INPUT* pinput, const char* path);
// Appends one listing row ("%s;", "time|name;" or "time|name|description;").
void build_user_file(INPUT* pinput, std::string& text, int columns, std::string_view name, std::string_view modified,
                     std::string_view description);
// Owner, file name and kind (1 ".csv", 2 ".xls", else unchanged) of a listed name.
void get_user_file(INPUT* pinput, std::string_view name, std::string& owner, std::string& file, int& kind);
// "YYYY/MM/DD HH:MI" of 12 digits.
std::string um_show_time(std::string_view digits);

// ---- published objects, file identifiers and access rights ----

// The repository path of an object; empty for "uni" and unknown codes.
std::string UM_encode_fileid(std::string_view name, std::string_view code, std::string_view owner,
                             std::string_view parent);
// Code and name of a repository path; 1 for static kinds, else 0 (code unchanged when the
// path is of no known kind).
int UM_decode_filetype(std::string& code, std::string& name, std::string_view path);
// The condition on a rights row's ATTRIBUTE (column given) for a right code; empty for codes
// that set none.
std::string UM_check_priv(std::string_view column, std::string_view right);
// Owner (text before the first "/"), object table, type code and name of an object path, as
// the object commands read it.
struct UmObject {
    std::string owner, table, code, name;
};
UmObject um_object_of_path(std::string_view path);

// Typed batches: 5 publish, 6 delete data sources, 7 users, 8 groups, 9 file times, 10
// register files, 11 child outputs. 0, or -1 after "Error: %s".
int exec_set_of_dml(INPUT* pinput, std::string_view text, int kind);
int grant_revoke_file(INPUT* pinput, std::string_view text);
int add_group_to_group(INPUT* pinput, std::string_view text, int commit);
int access_to_file(INPUT* pinput, std::string_view text, int kind);
int get_ug_access_files(INPUT* pinput, std::string_view name, std::string_view right, std::string_view pattern,
                        int is_group);
int get_long_fileid(INPUT* pinput, std::string_view text);
int get_file_detail(INPUT* pinput, std::string_view path);
// Writes the rows of a query of 2 or 3 columns as rows of the listing page, row counting on
// from row; closes and announces the page. 0, or -1.
int html_link_path(INPUT* pinput, std::string_view query, const UmBinds& binds, int columns, int& row);

// ---- the commands ----

// Runs one "UM..." command (keyword as matched, line the whole command line). 0.
int um_command(INPUT* pinput, std::string_view keyword, std::string_view line);
