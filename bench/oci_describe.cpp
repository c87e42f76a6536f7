// Cost of describe on a large sorted query: a 1,000,000-row ORDER BY with an expression
// column, fetched row by row with and without the describe loop the report engines run
// first. Describe types the expression column by stepping rows; those rows must be reused
// by the fetch, so the two times should be close.
//
// usage: oci_describe [rows]   (prints both times and the ratio)
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oci7.h"
#include "ocilite_admin.h"

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A throwaway password for the bench account; logins go through admin_logon anyway.
std::string random_password() {
    unsigned char bytes[12] = {};
    int fd = ::open("/dev/urandom", O_RDONLY);
    if (fd >= 0) {
        if (::read(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) std::memset(bytes, 7, sizeof bytes);
        ::close(fd);
    }
    std::string pw;
    for (unsigned char b : bytes) pw += static_cast<char>('a' + b % 26);
    return pw;
}

constexpr const char* kQuery = "SELECT K, NAME, K * 2 + 1 AS EXPR FROM BIG ORDER BY NAME";

// One run of the engine flow; returns seconds, or a negative value on failure.
double run_once(Cda* cda, bool describe, long expectRows) {
    auto start = std::chrono::steady_clock::now();
    if (oparse(cda, kQuery, -1, 0, 2)) return -1;
    if (describe) {
        for (int pos = 1;; ++pos) {
            int32_t dbsize, dsize, room = 33;
            int16_t type, prec, scale, nullok;
            char name[34];
            if (odescr(cda, pos, &dbsize, &type, name, &room, &dsize, &prec, &scale, &nullok)) break;
        }
    }
    char k[44], name[41], expr[44];
    int16_t ind[3];
    uint16_t rlen, rcode;
    if (odefin(cda, 1, k, sizeof k, 5, -1, &ind[0], nullptr, -1, -1, &rlen, &rcode) ||
        odefin(cda, 2, name, sizeof name, 5, -1, &ind[1], nullptr, -1, -1, &rlen, &rcode) ||
        odefin(cda, 3, expr, sizeof expr, 5, -1, &ind[2], nullptr, -1, -1, &rlen, &rcode) || oexec(cda))
        return -1;
    long rows = 0;
    int rc;
    while ((rc = ofen(cda, 1)) == 0 || rc == 1406) ++rows;
    if (rc != 1403 || rows != expectRows) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    char tmpl[] = "/tmp/oci-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string root = tmpl;
    std::string err;
    int status = 1;
    Lda lda{};
    Cda cda{};
    if (ocilite::create_database(root, "bench", err) ||
        ocilite::create_account(root, "bench", "BENCH", random_password(), "", err) ||
        ocilite::admin_logon(&lda, root, "bench", "BENCH", err)) {
        std::fprintf(stderr, "set-up failed: %s\n", err.c_str());
    } else if (oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1)) {
        std::fprintf(stderr, "oopen failed\n");
    } else {
        std::string fill = "INSERT INTO BIG WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < " +
                           std::to_string(rows) + ") SELECT x, 'name ' || ((x * 7919) % " + std::to_string(rows) +
                           ") FROM s";
        auto exec = [&](const char* sql) { return oparse(&cda, sql, -1, 0, 2) || oexec(&cda); };
        if (exec("CREATE TABLE BIG (K NUMBER(9), NAME VARCHAR2(40))") || exec(fill.c_str()) || ocom(&lda)) {
            std::fprintf(stderr, "filling the table failed\n");
        } else {
            constexpr int kRounds = 3;
            double with = 1e9, without = 1e9;
            bool ok = true;
            for (int i = 0; i < kRounds && ok; ++i) {
                double a = run_once(&cda, false, rows), b = run_once(&cda, true, rows);
                ok = a >= 0 && b >= 0;
                without = std::min(without, a);
                with = std::min(with, b);
            }
            if (!ok) {
                std::fprintf(stderr, "a run failed\n");
            } else {
                std::printf("rows: %ld\nwithout describe: %.3f s\nwith describe:    %.3f s\nratio: %.3f\n", rows,
                            without, with, with / without);
                status = 0;
            }
        }
        oclose(&cda);
        ologof(&lda);
    }
    ::nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return status;
}
