// The main database session over the call layer: log-in with the session set-up, the
// error text of a failed call, and the log-off of both sessions.
#include "core/dbfun.h"

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>

#include <oci7.h>

#include "core/audit.h"
#include "core/cookie.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "core/stdout_reply.h"

namespace {

constexpr std::size_t ERROR_TEXT_BUFFER = 512;
constexpr int ERROR_TEXT_SHOWN = 120;
constexpr std::size_t OPTION_LINE_MAX = 511;
constexpr int DEFERRED_PARSE = 1;
constexpr unsigned NATIVE_LANGUAGE = 2;

// Parses and executes one statement on the session's cursor; the layer's result.
int run_statement(INPUT* p, const std::string& statement) {
    Cda* cda = &p->lda->cda;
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
    default: return "odbc.cfg";
    }
}

void set_lookup_flags(INPUT* p) {
    for (int i = 0; i < p->lookup_table_count; ++i)
        if (p->lookup_table_types[i] == p->dbtype) p->lookup_table_on = 1;
    for (int i = 0; i < p->lookup_column_count; ++i)
        if (p->lookup_column_types[i] == p->dbtype) p->lookup_column_on = 1;
}

}  // namespace

int get_errmsg(INPUT* p) {
    char buf[ERROR_TEXT_BUFFER] = {};
    oerhms(&p->lda->lda, static_cast<int16_t>(p->lda->cda.rc), buf, sizeof buf);
    char text[ERROR_TEXT_BUFFER + 16];
    std::snprintf(text, sizeof text, "Error: %.*s\n", ERROR_TEXT_SHOWN, buf);
    set_errmsg(p, text);
    return 0;
}

int set_oracle_date_format(INPUT* p) {
    p->sql = "ALTER SESSION SET NLS_DATE_FORMAT='DD-MON-YYYY'";
    if (run_statement(p, p->sql) != 0) return -1;
    p->sql = "ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'";
    return run_statement(p, p->sql) == 0 ? 0 : -1;
}

int setDBOption(INPUT* p) {
    std::string path = p->home + "/drovenix/admin/" + option_file(p->dbtype);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "r"), std::fclose);
    if (!f) return 0;
    char buf[OPTION_LINE_MAX + 1];
    while (std::fgets(buf, sizeof buf, f.get()) != nullptr) {
        std::string line = buf;
        remove_white(line);
        if (!line.empty() && line[0] == '#') continue;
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
        oermsg(static_cast<int16_t>(p->lda->lda.rc), buf);
        set_errmsg(p, buf);
        reply(std::string(sqgetmsg(p, "SQ0151", 1)) + " " + p->errmsg + "\n");
        return -1;
    }
    cookie_create(p->cookie_key, text, p->encoded_login);
    std::string user = text.substr(0, text.find('/'));
    std::string rest = text.substr(text.find('/') + 1);
    std::string password = rest.substr(0, rest.find('@'));
    if (!p->um_connected) cookie_create(p->cookie_key, password, p->encoded_password);
    if (!p->user_set) {
        std::string lower = user;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        set_capped(p->user, lower, USER_CAP);
    }
    set_capped(p->db_user, user, USER_CAP);
    if (oopen(&p->lda->cda, &p->lda->lda, nullptr, -1, -1, nullptr, -1) != 0) {
        reply("Error: Can't opening cursor.  Exiting...\n");
        ologof(&p->lda->lda);
        return -1;
    }
    reply("Connected\n");
    p->connected = 1;
    audit_info(p, 1, 1, 0, 0);
    set_oracle_date_format(p);
    set_lookup_flags(p);
    setDBOption(p);
    return 0;
}

int disconnect_DB(INPUT* p) {
    audit_info(p, 1, 2, 0, 0);
    if (p->connected == 1 && p->lda) {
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
    free_space(p);
    return 0;
}

void interrupt_session(INPUT* p) {
    if (p->lda) obreak(&p->lda->lda);
}
