// Accounts: salted password hashes (crypt(3) yescrypt from libxcrypt, cost chosen per account)
// and the read-only lookup in a database's accounts.db.
#include <crypt.h>

#include <cstring>
#include <memory>

#include "layer.h"
#include "ocilite_admin.h"

namespace ocilite {
namespace {

bool constant_time_equal(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at, whatever differs.
    std::size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

std::string crypt_with(std::string_view password, const char* setting) {
    auto data = std::make_unique<crypt_data>();
    std::string pw(password);
    const char* h = crypt_rn(pw.c_str(), setting, data.get(), sizeof(crypt_data));
    std::memset(pw.data(), 0, pw.size());
    if (!h || h[0] == '*') return {};
    return h;
}

}  // namespace

std::string hash_password(std::string_view password, int hashCost) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // yescrypt named, not the library default, so that a cost means the same on every machine;
    // the salt comes from the OS random source.
    if (!crypt_gensalt_rn("$y$", hashCost, nullptr, 0, salt, sizeof salt)) return {};
    return crypt_with(password, salt);
}

bool verify_password(std::string_view password, const std::string& stored) {
    if (stored.empty()) return false;
    std::string computed = crypt_with(password, stored.c_str());
    return !computed.empty() && constant_time_equal(computed, stored);
}

void verify_dummy(std::string_view password) {
    // One hash computation of the default cost under a fresh salt, as verifying a real account
    // does; a hash made here first would double the cost of the unknown user's refusal.
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$y$", kDefaultHashCost, nullptr, 0, setting, sizeof setting)) return;
    (void)crypt_with(password, setting);
}

void configure_library() {
    static bool done = false;
    if (done) return;
    done = true;
    // No initial bulk page-cache allocation per connection: a request opens two or three small
    // files and reads a few pages of each, and each bulk block costs about twenty fresh pages
    // of memory at every process start; pages are then allocated as they are read.
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    // Nothing reads the library's memory statistics, which otherwise take a global lock and
    // count on every allocation.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

void keep_wal_files(sqlite3* db, const std::string& schema) {
    // Without a size limit a kept log would stay as large as the largest write made it.
    const std::string limit =
        "PRAGMA \"" + schema + "\".journal_size_limit=" + std::to_string(kWalSizeLimit);
    if (sqlite3_exec(db, limit.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return;
    int keep = 1;
    sqlite3_file_control(db, schema.c_str(), SQLITE_FCNTL_PERSIST_WAL, &keep);
}

std::string database_path(const std::string& root, const std::string& database) {
    return root + "/" + database;
}

int read_account(const std::string& accountsPath, const std::string& user, AccountRecord& out) {
    configure_library();
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(accountsPath.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) return -1;
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    keep_wal_files(db.get(), "main");
    sqlite3_stmt* st = nullptr;
    // A writer that holds the store past the busy wait is a busy resource, not a missing one.
    auto failed = [&](int code) {
        const int primary = code & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? ACCOUNT_STORE_BUSY : -1;
    };
    rc = sqlite3_prepare_v2(db.get(), "SELECT PWHASH, SCHEMAS FROM ACCOUNTS WHERE USERNAME = ?1", -1, &st, nullptr);
    if (rc != SQLITE_OK) return failed(rc);
    StmtHandle stmt(st);
    sqlite3_bind_text(st, 1, user.c_str(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return 1;
    if (rc != SQLITE_ROW) return failed(rc);
    const unsigned char* h = sqlite3_column_text(st, 0);
    const unsigned char* s = sqlite3_column_text(st, 1);
    out.pwhash = h ? reinterpret_cast<const char*>(h) : "";
    out.schemas = s ? reinterpret_cast<const char*>(s) : "";
    return 0;
}

}  // namespace ocilite
