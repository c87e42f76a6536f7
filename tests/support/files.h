// Files read back whole or written with their folders, golden files under tests/golden, and
// shell commands' exit statuses: the one copy every test program uses.
#pragma once

#include <sys/wait.h>

#include <cstdio>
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

// A word the shell takes literally: in single quotes, each quote inside written '\''.
inline std::string shell_word(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The standard output of a shell command; its exit status into *status when given (-1 when
// it did not exit normally).
inline std::string output_of(const std::string& command, int* status = nullptr) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

}  // namespace test_support
