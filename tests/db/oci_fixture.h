// Shared fixture of the call-layer tests: a throwaway layer root with one database and
// accounts made at run time, plus small helpers around the calls.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oci7.h"
#include "ocilite_admin.h"

namespace ocitest {

// nftw stops at the first non-zero return, so an entry that cannot be removed ends the clean-up
// there.
inline int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// The object owns its directory. Copying is deleted because two copies would each remove the same
// tree.
struct TempRoot {
    std::string path;
    TempRoot() {
        // mkdtemp writes the real name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/ocilite-test-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        // An empty path records a failed mkdtemp: SetUp asserts on it and the destructor then
        // removes nothing.
        path = made ? made : "";
    }
    ~TempRoot() {
        // FTW_DEPTH visits the contents before their directory, which remove() can only delete
        // once empty. FTW_PHYS keeps the walk from following symbolic links out of the tree.
        if (!path.empty()) ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
};

// One logon with one cursor, logged off at the end.
struct Conn {
    Lda lda{};
    Cda cda{};
    // Stays -1 until login() has run, so a Conn that never logged on makes no calls when
    // destroyed.
    int logon_rc = -1;
    Conn() = default;
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    ~Conn() {
        if (logon_rc == 0) {
            oclose(&cda);
            ologof(&lda);
        }
    }
    int login(const std::string& text) {
        std::memset(&cda, 0, sizeof cda);
        std::memset(&lda, 0, sizeof lda);
        unsigned char hda[256] = {};
        logon_rc = olog(&lda, hda, text.c_str(), -1, nullptr, -1, nullptr, -1, 0);
        // The lengths of -1 mark NUL-terminated strings. A failed oopen gives -1 but leaves
        // logon_rc at 0, so the destructor still logs off.
        if (logon_rc == 0 && oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1) != 0) return -1;
        return logon_rc;
    }
    // A parse error is returned without executing. With deferred set, oparse gives 0 for a bad
    // statement and its error comes out of oexec instead.
    int run(const std::string& sql, int deferred = 0) {
        int rc = oparse(&cda, sql.c_str(), -1, deferred, 2);
        return rc ? rc : oexec(&cda);
    }
    std::string message(int code) {
        char buf[512];
        oerhms(&lda, static_cast<int16_t>(code), buf, sizeof buf);
        return buf;
    }
};

struct Column {
    int32_t dbsize = 0, dsize = 0;
    int16_t type = 0, prec = 0, scale = 0, nullok = 0;
    std::string name;
};

// Describes every column of the parsed statement (until 1007).
inline std::vector<Column> describe_all(Cda* cda) {
    std::vector<Column> cols;
    for (int pos = 1;; ++pos) {
        Column c;
        char name[34] = {};
        // Goes in as the room for the name and comes back as its length, which the assign below
        // relies on.
        int32_t room = 33;
        int rc = odescr(cda, pos, &c.dbsize, &c.type, name, &room, &c.dsize, &c.prec, &c.scale, &c.nullok);
        if (rc != 0) break;
        c.name.assign(name, static_cast<std::size_t>(room));
        cols.push_back(c);
    }
    return cols;
}

// The rows of a query fetched one at a time as text, with buffers of the given size.
// Returns the last ofen result in rc.
inline std::vector<std::vector<std::string>> fetch_rows(Cda* cda, const std::string& sql, int& rc,
                                                        int bufsize = 256) {
    std::vector<std::vector<std::string>> rows;
    rc = oparse(cda, sql.c_str(), -1, 0, 2);
    if (rc) return rows;
    const std::size_t n = describe_all(cda).size();
    // Kept at a fixed size until the last fetch, because odefin is given the addresses and ofen
    // writes through them.
    std::vector<std::vector<char>> bufs(n, std::vector<char>(static_cast<std::size_t>(bufsize)));
    std::vector<int16_t> ind(n);
    for (std::size_t i = 0; i < n; ++i) {
        rc = odefin(cda, static_cast<int>(i) + 1, bufs[i].data(), bufsize, 5, -1, &ind[i], nullptr, -1, -1, nullptr,
                    nullptr);
        if (rc) return rows;
    }
    rc = oexec(cda);
    if (rc) return rows;
    // 1406 means a value was cut to fit its buffer; the row still counts. A normal end leaves 1403
    // in rc.
    while ((rc = ofen(cda, 1)) == 0 || rc == 1406) {
        std::vector<std::string> row;
        for (auto& b : bufs) row.emplace_back(b.data());
        rows.push_back(row);
    }
    return rows;
}

class OciTest : public ::testing::Test {
protected:
    TempRoot root;
    std::string errmsg;

    void SetUp() override {
        ASSERT_FALSE(root.path.empty());
        ASSERT_EQ(0, ocilite::create_database(root.path, "default", errmsg)) << errmsg;
        ocilite_set_root(root.path.c_str());
    }
    // Runs before the destructors, so a Conn held as a fixture member logs off after this reset
    // but before root, a base-class member, deletes the directory.
    void TearDown() override { ocilite_set_root(""); }

    void account(const std::string& user, const std::string& password, const std::string& schemas = "",
                 const std::string& db = "default") {
        ASSERT_EQ(0, ocilite::create_account(root.path, db, user, password, schemas, errmsg)) << errmsg;
    }
    void script(const std::string& owner, const std::string& sql, const std::string& db = "default") {
        ASSERT_EQ(0, ocilite::run_sql_script(root.path, db, owner, sql, errmsg)) << errmsg;
    }
};

}  // namespace ocitest
