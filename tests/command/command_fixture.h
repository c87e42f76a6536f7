// An interpreter on a throw-away install home, with recording fakes in place of the engines
// and builders. Input is fed on standard input and standard output is captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../core/home_fixture.h"
#include "command/command_services.h"
#include "command/parse.h"
#include "core/input.h"
#include "core/sqmsg.h"

// The fakes capture nothing, so they reach the running test's list through this pointer. It is
// null outside the life of an Interpreter, and record() then drops the entry.
inline std::vector<std::string>* g_calls = nullptr;
inline int g_engine_result = 0;  // what the fake engines return
// Returned by the fake PL/SQL call; a negative value also sets the error text and flag. The
// Interpreter constructor puts it back to 0, so set it after building one.
inline int g_plsql_result = 0;

inline void record(const std::string& s) {
    if (g_calls) g_calls->push_back(s);
}

// The call is recorded before the result is looked at, so a failing engine still shows in the
// list, for example as "process_cube(sql=, row_num=0)".
inline int fake_engine(INPUT* p, const char* name) {
    record(std::string(name) + "(sql=" + p->sql + ", row_num=" + std::to_string(p->row_num) + ")");
    // The comma keeps both assignments under the if, so a failure sets message and flag together.
    if (g_engine_result < 0) p->errmsg = std::string("Error: ") + name + " failed\n", p->error = 1;
    return g_engine_result;
}

// The service table, the call list pointer, the two results and standard input are all
// process-wide, so only one of these may be alive at a time.
struct Interpreter {
    TempHome home;
    INPUT in;
    std::vector<std::string> calls;

    Interpreter() {
        in.home = home.path();
        in.dochome = home.path();
        init_nls(&in, "");
        // Tests start logged in and connected; those about the login gate clear user_set and
        // connected afterwards.
        in.user = "demo";
        in.user_set = 1;
        in.connected = 1;
        std::filesystem::create_directories(home.dir / "drovenix/user/demo/rpt");
        std::filesystem::create_directories(home.dir / "drovenix/user/demo/chart");
        g_calls = &calls;
        g_engine_result = 0;
        g_plsql_result = 0;
        CommandServices& s = command_services();
        s.process_report_list = [](INPUT* p, int) { return fake_engine(p, "process_report_list"); };
        s.process_query_list = [](INPUT* p, int) { return fake_engine(p, "process_query_list"); };
        s.master_detail_report = [](INPUT* p, int) { return fake_engine(p, "master_detail_report"); };
        s.process_drill_report = [](INPUT* p, int) { return fake_engine(p, "process_drill_report"); };
        s.process_drill_to_style = [](INPUT* p, int) { return fake_engine(p, "process_drill_to_style"); };
        // This engine leaves two entries, because javareport is what separates out_type 5 (1) from
        // out_type 4 (0).
        s.build_cache_data = [](INPUT* p) {
            record("javareport=" + std::to_string(p->javareport));
            return fake_engine(p, "build_cache_data");
        };
        s.process_drill_chart = [](INPUT* p, int) { return fake_engine(p, "process_drill_chart"); };
        s.process_chart_list = [](INPUT* p, int) { return fake_engine(p, "process_chart_list"); };
        s.process_cube = [](INPUT* p, int) { return fake_engine(p, "process_cube"); };
        s.process_crosstab = [](INPUT* p, int) { return fake_engine(p, "process_crosstab"); };
        s.prepare_image_data = [](INPUT*) {
            record("prepare_image_data");
            return 0;
        };
        s.set_java_path = [](FILE*, std::string_view folder, std::string_view) {
            record("set_java_path");
            return 0;
        };
        s.gen_image_chart = [](INPUT*, File& script, std::string_view, std::string_view name) {
            script.close();
            record("gen_image_chart(" + std::string(name) + ")");
            return 0;
        };
        s.process_compound = [](INPUT*, char** m, int n, std::string_view, std::string_view) {
            // With no members m[0] is not read; two members give "process_compound(2, a.rpt)".
            record("process_compound(" + std::to_string(n) + (n ? ", " + std::string(m[0]) : "") + ")");
            return 0;
        };
        s.execute_plsql_block = [](INPUT* p, std::string_view call, int kind) {
            // The parameters are copied into the text at the moment of the call, so later changes
            // to the INPUT do not alter the entry. Kind 1 is the call before the engine and kind 2
            // the one after it.
            record("plsql" + std::to_string(kind) + "(" + std::string(call) + ", pre=" + p->pre_params +
                   ", post=" + p->post_params + ")");
            if (g_plsql_result < 0) p->errmsg = "Error: call failed\n", p->error = 1;
            return g_plsql_result;
        };
        s.parse_sp = [](INPUT*, std::string_view path, std::string_view, int) {
            record("parse_sp(" + std::string(path) + ")");
            return 0;
        };
        s.process_procedure = [](INPUT*, std::string_view name, int, std::string_view, int) {
            record("process_procedure(" + std::string(name) + ")");
            return 0;
        };
        // A non-zero answer sends a style 12 report to process_drill_report, and 0 sends it to
        // process_drill_to_style.
        s.check_substyle = [](INPUT* p) { return p->substyle.find("|5") != std::string::npos ? 1 : 0; };
    }
    // Without this the next test would inherit the fakes, and g_calls would point at a destroyed
    // vector.
    ~Interpreter() {
        reset_command_services();
        g_calls = nullptr;
    }
    // A copy would record into the first object's list, and its destructor would remove the fakes
    // while the first was still in use.
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    std::filesystem::path path(const std::string& rel) const { return home.dir / rel; }

    // Interactive calls until one returns non-zero; the input must end with "exit".
    std::string session(const std::string& input) {
        feed(input);
        testing::internal::CaptureStdout();
        // The limit of 100 calls ends the loop even when the input never makes a call return
        // non-zero.
        for (int i = 0; i < 100 && get_command(&in, "", 0) == 0; ++i) {
        }
        return testing::internal::GetCapturedStdout();
    }
    // One interactive call; returns its output.
    std::string call(const std::string& input) {
        feed(input);
        testing::internal::CaptureStdout();
        get_command(&in, "", 0);
        return testing::internal::GetCapturedStdout();
    }

private:
    void feed(const std::string& input) {
        std::string file = (home.dir / "stdin.txt").string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // freopen opens the file. Binary mode keeps the line ends as given.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
        // ASSERT_NE returns from the enclosing function, which therefore has to be void; the
        // caller still goes on after a failure.
        ASSERT_NE(std::freopen(file.c_str(), "r", stdin), nullptr);
    }
};

// A file that cannot be opened yields an empty string, not an error, so compare against non-empty
// text to prove that a file exists.
inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
