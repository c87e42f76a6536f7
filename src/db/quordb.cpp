// quordb: administration of the call layer's databases.
//
//   quordb --home DIR create-database NAME
//   quordb --home DIR create-account DB USER [--schemas "A B"] [--hash-cost N] [--reset-password]
//                                                    (password: one line on standard input)
//   quordb --home DIR check-login DB                 (USER/password: one line on standard input)
//   quordb --home DIR drop-account DB USER
//   quordb --home DIR run-sql DB OWNER FILE
//   quordb --home DIR query DB OWNER "SELECT ..."
//   quordb --home DIR hash-password                  (password: one line on standard input)
//
// DIR is the install home; the layer's files live in DIR/database. create-database on an
// existing database does nothing; create-account on an existing account is refused unless
// --reset-password is given, which replaces its password and schema list; check-login
// exits 0 when the login text logs in to DB, 1 when it is refused; drop-account removes the login but keeps the owner's data;
// hash-password prints the layer's salted hash of the password (for the repository's users).
// --hash-cost sets the cost of the password hash (1 to 11, default 1: every request logs in,
// so a page view pays it); accounts of any cost keep logging in.
// run-sql and query act as OWNER without a password (whoever runs this has the files).
//
// Script format for run-sql: statements in the database's SQL dialect (Oracle type names
// are kept as declared). A statement ends at a line ending in ';' or at a line holding only
// '/'; blocks starting with BEGIN, DECLARE or CREATE [OR REPLACE] PROCEDURE/PACKAGE/
// FUNCTION/TRIGGER end only at the '/' line. Blank lines and lines starting with "--"
// between statements are skipped. The script stops at the first failing statement (its
// line is named on stderr) and its uncommitted changes are rolled back; otherwise it is
// committed at the end.
//
// Stored procedures in a run-sql script (ended by a '/' line):
//
//   CREATE [OR REPLACE] PROCEDURE [PACKAGE.]NAME [(ARG [IN | OUT | IN OUT] TYPE, ...)] {AS | IS}
//     statement;
//     statement
//   /
//
// TYPE is VARCHAR2[(n)], CHAR[(n)], NUMBER[(p[,s])], INTEGER, FLOAT[(b)], DATE, LONG, or
// TABLE OF one of these (a PL/SQL table argument). The body is SQL of the layer's dialect,
// statements separated by ';'; arguments are named parameters (:ARG, any case), and a
// TABLE OF argument arrives as one JSON array text, read with json_each(:ARG). OUT
// arguments start as NULL and return nothing. RAISE_APPLICATION_ERROR(-20xxx, 'text') in
// a statement fails the call with ORA-20xxx. The definition becomes rows of the owner's
// "OCI$PROCEDURES" (PACKAGE_NAME, OBJECT_NAME, STATUS, BODY) and "OCI$ARGUMENTS"
// (PACKAGE_NAME, OBJECT_NAME, ARGUMENT_NAME, POSITION, SEQUENCE, DATA_LEVEL, DATA_TYPE,
// IN_OUT, DATA_LENGTH, DATA_PRECISION, DATA_SCALE; a table argument has its element row,
// DATA_LEVEL 1 and no name, at SEQUENCE + 1); rows written there directly by SQL work the
// same. Without OR REPLACE an existing procedure of that name is an error. Sessions opened
// before the first procedure of an owner see it in the dictionary from their next log-on.
//
// query prints a header line of column names, then one line per row, values separated by
// '|', after the session statements that make dates read "17-DEC-1980".
//
// Exit status: 0 on success, 1 on failure (message on stderr), 2 on bad usage.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "oci7.h"
#include "ocilite_admin.h"
#include "ocilite_password.h"

namespace {

int usage() {
    std::fputs(
        "usage: quordb --home DIR create-database NAME\n"
        "       quordb --home DIR create-account DB USER [--schemas \"A B\"] [--hash-cost N]\n"
        "                                                [--reset-password] (password on standard input)\n"
        "       quordb --home DIR check-login DB                (USER/password on standard input)\n"
        "       quordb --home DIR drop-account DB USER\n"
        "       quordb --home DIR run-sql DB OWNER FILE\n"
        "       quordb --home DIR query DB OWNER \"SELECT ...\"\n"
        "       quordb --home DIR hash-password                 (password on standard input)\n",
        stderr);
    return 2;
}

// A whole decimal number; the range is create_account's to check.
bool parse_hash_cost(const std::string& text, int& out) {
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// The new account's document folders in the home's tree (the lower-cased account name), so
// that its first run finds its definition folder. Existing folders are kept.
void make_document_folders(const std::string& home, const std::string& account) {
    const std::string drovenix = home + "/drovenix";
    struct stat st {};
    if (::stat(drovenix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    std::string user = account;
    for (char& c : user) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string mine = drovenix + "/user/" + user;
    ::mkdir((drovenix + "/user").c_str(), 0777);
    ::mkdir(mine.c_str(), 0777);
    for (const char* f : {"rpt", "html", "chart", "cube", "sql", "schedule", "form", "crosstab"})
        ::mkdir((mine + "/" + f).c_str(), 0777);
}

int failed(const std::string& what, const std::string& errmsg) {
    std::fprintf(stderr, "quordb: %s: %s\n", what.c_str(), errmsg.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3 || args[0] != "--home" || args[1].empty()) return usage();
    const std::string root = args[1] + "/database";
    const std::string cmd = args[2];
    std::vector<std::string> rest(args.begin() + 3, args.end());
    std::string errmsg;

    if (cmd == "create-database" && rest.size() == 1) {
        if (ocilite::create_database(root, rest[0], errmsg)) return failed(cmd, errmsg);
        return 0;
    }
    if (cmd == "create-account" && rest.size() >= 2) {
        std::string schemas;
        int hashCost = ocilite::kDefaultHashCost;
        bool haveSchemas = false, haveCost = false, reset = false;
        for (std::size_t i = 2; i < rest.size(); i += 2) {
            if (rest[i] == "--reset-password" && !reset) {
                reset = true;
                --i;
                continue;
            }
            if (i + 1 >= rest.size()) return usage();
            if (rest[i] == "--schemas" && !haveSchemas) {
                schemas = rest[i + 1];
                haveSchemas = true;
            } else if (rest[i] == "--hash-cost" && !haveCost) {
                if (!parse_hash_cost(rest[i + 1], hashCost)) return failed(cmd, "--hash-cost takes a number");
                haveCost = true;
            } else {
                return usage();
            }
        }
        std::string password;
        if (!std::getline(std::cin, password)) return failed(cmd, "no password on standard input");
        if (!password.empty() && password.back() == '\r') password.pop_back();
        int rc = ocilite::create_account(root, rest[0], rest[1], password, schemas, errmsg, hashCost, reset);
        password.assign(password.size(), '\0');
        if (rc) return failed(cmd, errmsg);
        make_document_folders(args[1], rest[1]);
        return 0;
    }
    if (cmd == "check-login" && rest.size() == 1) {
        std::string login;
        if (!std::getline(std::cin, login)) return failed(cmd, "no login on standard input");
        if (!login.empty() && login.back() == '\r') login.pop_back();
        if (login.find('@') != std::string::npos) return failed(cmd, "the login names no database");
        login += "@" + rest[0];
        ocilite_set_root(root.c_str());
        Lda lda{};
        unsigned char hda[256] = {};
        const int rc = olog(&lda, hda, login.c_str(), -1, nullptr, -1, nullptr, -1, 0);
        login.assign(login.size(), '\0');
        if (rc != 0) {
            char text[600] = {};
            oermsg(static_cast<int16_t>(rc), text);
            return failed(cmd, text);
        }
        ologof(&lda);
        return 0;
    }
    if (cmd == "drop-account" && rest.size() == 2) {
        if (ocilite::drop_account(root, rest[0], rest[1], errmsg)) return failed(cmd, errmsg);
        return 0;
    }
    if (cmd == "run-sql" && rest.size() == 3) {
        std::ifstream in(rest[2], std::ios::binary);
        if (!in) return failed(cmd, "cannot read " + rest[2]);
        std::ostringstream text;
        text << in.rdbuf();
        if (ocilite::run_sql_script(root, rest[0], rest[1], text.str(), errmsg)) return failed(rest[2], errmsg);
        return 0;
    }
    if (cmd == "query" && rest.size() == 3) {
        auto print = [](const std::vector<std::string>& row) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i) line += '|';
                line += row[i];
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        };
        if (ocilite::run_query(root, rest[0], rest[1], rest[2], print, errmsg)) return failed(cmd, errmsg);
        std::fflush(stdout);
        return 0;
    }
    if (cmd == "hash-password" && rest.empty()) {
        // Account stores of the engine keep their passwords in the layer's scheme.
        std::string password;
        if (!std::getline(std::cin, password)) return failed(cmd, "no password on standard input");
        if (!password.empty() && password.back() == '\r') password.pop_back();
        if (password.empty()) return failed(cmd, "empty password");
        const std::string hash = ocilite::hash_password(password, ocilite::kDefaultHashCost);
        password.assign(password.size(), '\0');
        if (hash.empty()) return failed(cmd, "cannot hash the password");
        std::printf("%s\n", hash.c_str());
        return 0;
    }
    return usage();
}
