// The main database session over the call layer: log-in with the session set-up, the
// error text of a failed call, the SQL error page, direct execution, the log-off of both
// sessions, and the engines' column buffers.
#include "core/dbfun.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include <oci7.h>

#include "core/audit.h"
#include "core/cookie.h"
#include "core/lookup.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/stdout_reply.h"
#include "core/file.h"

namespace {

constexpr std::size_t ERROR_TEXT_BUFFER = 512;
constexpr std::size_t OPTION_LINE_MAX = 511;
constexpr int DEFERRED_PARSE = 1;
constexpr unsigned NATIVE_LANGUAGE = 2;

// Parses and executes one statement on the session's cursor; the layer's result.
int run_statement(INPUT* p, const std::string& statement) {
    Cda* cda = &p->lda->cda;
    // The -1 length tells the call layer that the text ends at its NUL. The parse is deferred, so
    // a bad statement may fail only in oexec; both results have to be tested.
    if (oparse(cda, statement.c_str(), -1, DEFERRED_PARSE, NATIVE_LANGUAGE) != 0) return -1;
    return oexec(cda) == 0 ? 0 : -1;
}

// The database type's option file name.
const char* option_file(int dbtype) {
    switch (dbtype) {
    case 1: return "oracle.cfg";
    case 2: return "db2.cfg";
    case 3: return "informix.cfg";
    case 4: return "sybase.cfg";
    // Any other type code, 0 included, falls back to the ODBC file.
    default: return "odbc.cfg";
    }
}

// The server's text for the cursor's return code.
std::string cursor_error_text(INPUT* p, int size) {
    char buf[ERROR_TEXT_BUFFER] = {};
    // The code comes from the cursor area, not the log-in area, so this fits failures of oparse
    // and oexec. size must not exceed the 512 bytes of buf.
    oerhms(&p->lda->lda, static_cast<int16_t>(p->lda->cda.rc), buf, size);
    return buf;
}

}  // namespace

int get_errmsg(INPUT* p) {
    std::string text = cursor_error_text(p, static_cast<int>(ERROR_TEXT_BUFFER));
    // Cut before the prefix goes on: 7 characters of "Error: ", at most 120 of server text and the
    // newline give 128 at most.
    if (text.size() > static_cast<std::size_t>(ERROR_TEXT_SHOWN)) text.resize(ERROR_TEXT_SHOWN);
    set_errmsg(p, "Error: " + text + "\n");
    return 0;
}

int set_oracle_date_format(INPUT* p) {
    // Both statements pass through p->sql and overwrite it, so a query text must be stored there
    // after this call. If the first statement fails, the second is not run.
    set_capped(p->sql, "ALTER SESSION SET NLS_DATE_FORMAT='DD-MON-YYYY'", SQL_CAP);
    if (run_statement(p, p->sql) != 0) return -1;
    set_capped(p->sql, "ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'", SQL_CAP);
    return run_statement(p, p->sql) == 0 ? 0 : -1;
}

int setDBOption(INPUT* p) {
    std::string path = p->home + "/drovenix/admin/" + option_file(p->dbtype);
    File f(path, "r");
    // The option file is optional: without one the session keeps its settings.
    if (!f) return 0;
    std::string line;
    while (read_line(f, line, OPTION_LINE_MAX)) {
        remove_white(line);
        if (!line.empty() && line[0] == '#') continue;
        // A failed statement is printed with its text and the loop goes on, so one bad line does
        // not stop the later ones or the log-in.
        if (run_statement(p, line) != 0) {
            get_errmsg(p);
            reply("Execution Failed: " + p->errmsg + "\n");
            reply("Statement:" + line + "\n");
        }
    }
    return 0;
}

int oci_connect(INPUT* p, unsigned char* hda, std::string_view login) {
    if (!p->lda) p->lda = std::make_unique<OciSession>();
    // Both areas start cleared, so a repeated log-in carries over no return code or cursor state
    // from the one before.
    p->lda->cda = Cda{};
    p->lda->lda = Lda{};
    std::string text(login);
    if (text.find('/') == std::string::npos) {
        reply("Connection Failed: " + std::string(sqgetmsg(p, "SQ0152", 0)) + "\n");
        p->error = 1;
        return -1;
    }
    // The call layer keeps its databases in the install home.
    std::string root = p->home + "/database";
    ocilite_set_root(root.c_str());
    if (olog(&p->lda->lda, hda, text.c_str(), -1, nullptr, -1, nullptr, -1, 0) != 0) {
        reply("Connection Failed: ");
        char buf[ERROR_TEXT_BUFFER] = {};
        // No cursor is open yet, so the code is read from the log-in area, unlike in
        // cursor_error_text.
        oermsg(static_cast<int16_t>(p->lda->lda.rc), buf);
        set_errmsg(p, buf);
        reply(std::string(sqgetmsg(p, "SQ0151", 1)) + " " + p->errmsg + "\n");
        return -1;
    }
    cookie_create(p->cookie_key, text, p->encoded_login);
    std::string user = text.substr(0, text.find('/'));
    // For "Ann/pw@db1" user is "Ann", rest is "pw@db1" and password is "pw". Without an '@' find
    // gives npos and substr keeps the whole rest.
    std::string rest = text.substr(text.find('/') + 1);
    std::string password = rest.substr(0, rest.find('@'));
    if (!p->um_connected) cookie_create(p->cookie_key, password, p->encoded_password);
    // A user name already set stays. Otherwise "Ann" is stored as "ann" in p->user, while db_user
    // below keeps the case as typed.
    if (!p->user_set) {
        std::string lower = user;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        set_capped(p->user, lower, USER_CAP);
    }
    set_capped(p->db_user, user, USER_CAP);
    if (oopen(&p->lda->cda, &p->lda->lda, nullptr, -1, -1, nullptr, -1) != 0) {
        reply("Error: Can't opening cursor.  Exiting...\n");
        // The log-in itself succeeded, so it is undone here; connected is not yet 1 and
        // disconnect_DB would skip this session.
        ologof(&p->lda->lda);
        // Without a cursor there is no session: a batch run must not end as a success.
        p->error = 1;
        return -1;
    }
    reply("Connected\n");
    p->connected = 1;
    audit_info(p, 1, 1, 0, 0);
    // The results of the set-up steps are not tested, so a failure in them does not fail the
    // log-in. The option file runs last and can therefore override the date and number formats set
    // here.
    set_oracle_date_format(p);
    set_lookup_flag(p);
    setDBOption(p);
    return 0;
}

int execute_sql_direct(INPUT* p, std::string_view statement) {
    if (!p->lda) return set_errmsg(p, "Not yet connected");
    Cda* cda = &p->lda->cda;
    // The view need not end in a NUL, which oparse needs with length -1, hence the copy.
    const std::string text(statement);
    if (oparse(cda, text.c_str(), -1, DEFERRED_PARSE, NATIVE_LANGUAGE) == 0 && oexec(cda) == 0) return 0;
    // The one extra byte is for the NUL: 256 bytes of room keep 255 of text.
    return set_errmsg(p, cursor_error_text(p, DIRECT_ERROR_MAX + 1));
}

int rebuild_sql(INPUT*) { return 0; }

int alloc_column_memory(INPUT* p, int count, std::span<ColumnBuffer> buffers, std::span<const ColumnDesc> columns) {
    for (int i = 0; i < count && i < static_cast<int>(buffers.size()) && i < static_cast<int>(columns.size()); ++i) {
        // A negative size counts as 0, so the slot still gets one byte for the NUL; a size of 10
        // gives 11 bytes.
        const int32_t size = columns[i].dbsize < 0 ? 0 : columns[i].dbsize;
        try {
            buffers[i] = std::make_unique<char[]>(static_cast<std::size_t>(size) + 1);  // zeroed
        } catch (const std::bad_alloc&) {
            reply(sqgetmsg(p, "SQ1202", 0));
            return -1;
        }
    }
    return 0;
}

void copy_column_value(char* to, std::size_t room, std::string_view from) {
    assert(to != nullptr && room > 0);
    assert(from.size() < room);
    if (room == 0) return;
    // Where asserts are compiled out, a long value is cut instead: with room 4, "abcd" becomes
    // "abc" and its NUL.
    const std::size_t n = std::min(from.size(), room - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

int free_column_memory(int count, std::span<ColumnBuffer> buffers) {
    // Resetting an empty slot does nothing, so this also suits slots that alloc_column_memory left
    // unfilled after a failure.
    for (int i = 0; i < count && i < static_cast<int>(buffers.size()); ++i) buffers[i].reset();
    return count;
}

int disconnect_DB(INPUT* p) {
    audit_info(p, 1, 2, 0, 0);
    if (p->connected == 1 && p->lda) {
        // The flag is cleared before the calls, so a second pass does not log off again. The order
        // then matters: break a running call, close the cursor, and only then end the session it
        // belongs to.
        p->connected = 0;
        obreak(&p->lda->lda);
        oclose(&p->lda->cda);
        ologof(&p->lda->lda);
    }
    if (p->um_connected == 1) {
        p->um_connected = 0;
        obreak(&p->um_lda);
        oclose(&p->um_cda);
        ologof(&p->um_lda);
    }
    // Comes last, because the steps above still read the record's sessions and flags.
    free_space(p);
    return 0;
}

void interrupt_session(INPUT* p) {
    // Tests only the pointer, which is null until the first oci_connect.
    if (p->lda) obreak(&p->lda->lda);
}
