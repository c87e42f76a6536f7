// Helpers of the page output tests: a scratch document tree, files read back whole, and
// golden files under tests/golden (rewritten instead of compared when QUOR_UPDATE_GOLDEN is set).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/input.h"
#include "support/files.h"

namespace output_test {

using test_support::expect_golden;
using test_support::slurp;
using test_support::spit;

// A scratch install home that is also the document root, with a user folder tree.
struct ScratchTree {
    std::filesystem::path dir;
    ScratchTree() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorout-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        for (const char* sub : {"drovenix/tmp", "drovenix/templates", "drovenix/frame_template",
                                "drovenix/user/demo/html", "drovenix/user/demo/crosstab", "server/batch"})
            std::filesystem::create_directories(dir / sub);
    }
    ~ScratchTree() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;
    std::string path() const { return dir.string(); }
    std::filesystem::path html() const { return dir / "drovenix/user/demo/html"; }
    void write(const std::string& rel, const std::string& text) const { spit(dir / rel, text); }
    // A small web-side script with a CR LF line, a LF line and a last line without end.
    void write_renderlite() const {
        write("scripts/util/RenderLite.js", "function tmodHREF_613(a) {\r\n  return true;\n}");
    }
};

// A run context for page output: the scratch tree as home and document root, user demo.
inline void prepare(INPUT& in, const ScratchTree& tree) {
    in.home = tree.path();
    in.dochome = tree.path();
    in.user = "demo";
    in.repname = "big";
    in.cgipath = "/cgi-bin";
    in.charset = "ISO-8859-1";
    in.state = STATE_REPORT;
    in.repdate = 0;
}

// Text written to a scratch stream.
struct MemoryStream {
    File file{std::tmpfile()};
    std::FILE* get() const { return file.get(); }
    std::string text() const {
        std::fflush(file.get());
        std::string out;
        std::rewind(file.get());
        int c;
        while ((c = std::fgetc(file.get())) != EOF) out += static_cast<char>(c);
        std::fseek(file.get(), 0, SEEK_END);
        return out;
    }
    void clear() { file.reset(std::tmpfile()); }
};

}  // namespace output_test
