// Files read back whole or written with their folders, golden files under tests/golden, and
// shell commands' exit statuses: the one copy every test program uses.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace test_support {

namespace fs = std::filesystem;

// The whole content of a file ("" when it cannot be read).
inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a file, making its folders.
inline void spit(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Compares text with the golden file tests/golden/<rel>; with QUOR_UPDATE_GOLDEN set the file
// is written instead.
inline void expect_golden(const std::string& rel, const std::string& text) {
    const fs::path golden = fs::path(QUOR_SOURCE_DIR) / "tests/golden" / rel;
    if (std::getenv("QUOR_UPDATE_GOLDEN") != nullptr) {
        spit(golden, text);
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_EQ(slurp(golden), text) << "golden file " << golden;
}

// Exit status of a shell command, -1 when it did not exit normally.
inline int shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace test_support
