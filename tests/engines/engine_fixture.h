// A demo database with the engines' fixture tables and a run context logged in to it, for
// running the engines in the test process; pages and CSV files are read back whole and
// compared with golden files under tests/golden/engines (rewritten when QUOR_UPDATE_GOLDEN
// is set).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../core/session_fixture.h"
#include "core/sqmsg.h"
#include "support/files.h"

namespace engine_test {

namespace fs = std::filesystem;

using test_support::slurp;

inline void expect_golden(const std::string& name, const std::string& text) {
    test_support::expect_golden("engines/" + name, text);
}

// Tables every engine test reads: EMP and DEPT of the demo, a small sales table with two
// break levels, numbers at the edge of their precision, an over-long value and 50 rows.
inline std::string fixture_script() {
    std::string s = R"(
CREATE TABLE DEPT (DEPTNO NUMBER(2) NOT NULL, DNAME VARCHAR2(14), LOC VARCHAR2(13));
INSERT INTO DEPT VALUES (10, 'ACCOUNTING', 'NEW YORK');
INSERT INTO DEPT VALUES (20, 'RESEARCH', 'DALLAS');
INSERT INTO DEPT VALUES (30, 'SALES', 'CHICAGO');
CREATE TABLE EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), JOB VARCHAR2(9), SAL NUMBER(7,2),
  COMM NUMBER(7,2), DEPTNO NUMBER(2));
INSERT INTO EMP VALUES (7369, 'SMITH', 'CLERK', 800, NULL, 20);
INSERT INTO EMP VALUES (7499, 'ALLEN', 'SALESMAN', 1600, 300, 30);
INSERT INTO EMP VALUES (7521, 'WARD', 'SALESMAN', 1250, 500, 30);
INSERT INTO EMP VALUES (7566, 'JONES', 'MANAGER', 2975, NULL, 20);
INSERT INTO EMP VALUES (7654, 'MARTIN', 'SALESMAN', 1250, 1400, 30);
INSERT INTO EMP VALUES (7782, 'CLARK', 'MANAGER', 2450, NULL, 10);
CREATE TABLE SHOP (REGION VARCHAR2(8), CITY VARCHAR2(10), PRODUCT VARCHAR2(8), QTY NUMBER(4), AMOUNT NUMBER(8,2),
  BONUS NUMBER(6,2));
INSERT INTO SHOP VALUES ('East', 'Boston', 'pen', 2, 10.5, NULL);
INSERT INTO SHOP VALUES ('East', 'Boston', 'pen', 1, 4.25, NULL);
INSERT INTO SHOP VALUES ('East', 'Boston', 'ink', 3, 30, NULL);
INSERT INTO SHOP VALUES ('East', 'Albany', 'pen', 5, 25, 1.5);
INSERT INTO SHOP VALUES ('West', 'Denver', 'ink', 4, 40, 2);
INSERT INTO SHOP VALUES ('West', 'Denver', 'pad', 6, 12, 3);
INSERT INTO SHOP VALUES ('West', 'Reno', 'pad', 1, 2, NULL);
CREATE TABLE EDGE (C VARCHAR2(3), N NUMBER(5), M NUMBER(5,-2));
INSERT INTO EDGE VALUES ('ABCDEFG', -99999, 9999900);
CREATE TABLE FIFTY (N NUMBER(3));
)";
    for (int i = 1; i <= 50; ++i) s += "INSERT INTO FIFTY VALUES (" + std::to_string(i) + ");\n";
    return s;
}

// One logged-in run context over the fixture database; each run starts from a fresh reset.
struct EngineHome {
    DemoDatabase db{fixture_script()};
    Session session{db};
    INPUT& in = session.in;

    EngineHome() { init_nls(&in, ""); }

    // The settings of a new block: the per-command reset, then the run's own.
    void fresh(const std::string& sql, const std::string& name) {
        init_command(&in);
        in.user = "demo";
        in.batch_mode = 1;
        in.tmp_output = 0;
        in.repdate = 0;
        in.error = 0;
        in.errmsg.clear();
        in.sql = sql;
        in.repname = name;
    }
    fs::path html(const std::string& file) const { return fs::path(in.dochome) / "drovenix/user/demo/html" / file; }
    // The files of an output name, sorted.
    std::vector<std::string> files(const std::string& name) const {
        std::vector<std::string> out;
        const fs::path dir = fs::path(in.dochome) / "drovenix/user/demo/html";
        if (!fs::exists(dir)) return out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string f = e.path().filename().string();
            if (f.rfind(name + ".", 0) == 0 || f.rfind(name + "__", 0) == 0) out.push_back(f);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Standard output and result of one engine call.
struct Outcome {
    int rc = 0;
    std::string out;
};
template <typename F>
Outcome run_captured(F&& f) {
    Outcome o;
    testing::internal::CaptureStdout();
    o.rc = f();
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

}  // namespace engine_test
