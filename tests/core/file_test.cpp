/*
 * Exercises reading by line and stream ownership through real files in gtest's temporary folder.
 * The tests lay down exact bytes with scratch_file, work on them through File and read_line, and
 * compare the pieces returned or what slurp finds on disk. Written text is compared after the File
 * has been closed or destroyed, since until then part of it may still sit in the stream's buffer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line feeds and NULs as given. The unnamed ofstream closes at the end of its
// statement, so the content is on disk before the path is returned. A repeated name overwrites the
// earlier file.
fs::path scratch_file(const std::string& name, const std::string& content) {
    const fs::path path = fs::path(::testing::TempDir()) / ("file_test_" + name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(ReadLine, PiecesAndEnds) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string content;
        // Counts the characters of one piece, line feed included: with 3, "abcdefg\n" comes as
        // "abc", "def", "g\n". A NUL uses up room too: with 4, the piece "ab\0c" shows as "ab" and
        // the next one starts at "d".
        std::size_t max;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", 10, {}},
        {"line feeds kept", "a\nbc\n", 10, {"a\n", "bc\n"}},
        {"last line without a line feed", "a\nbc", 10, {"a\n", "bc"}},
        {"empty lines", "\n\n", 10, {"\n", "\n"}},
        {"a longer line comes in pieces", "abcdefg\nh\n", 3, {"abc", "def", "g\n", "h\n"}},
        {"a line of exactly max characters", "abc\n", 3, {"abc", "\n"}},
        {"a NUL ends the text of its piece", "ab\0cd\nef\n"s, 10, {"ab", "ef\n"}},
        {"a NUL in one piece leaves the next", "ab\0cdef\n"s, 4, {"ab", "def\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        File f(scratch_file("lines", c.content).string(), "r");
        ASSERT_TRUE(f);
        std::vector<std::string> got;
        // Starts non-empty so that the empty-file case proves the failing call clears the line.
        std::string line = "left over";
        while (read_line(f, line, c.max)) got.push_back(line);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(line, "");
    }
}

TEST(ReadLine, NoStreamReadsNothing) {
    File none;
    std::string line = "x";
    EXPECT_FALSE(read_line(none, line, 10));
    EXPECT_EQ(line, "");
}

TEST(File, OwnsTheStreamAndReportsTheClose) {
    const fs::path path = scratch_file("owner", "");
    {
        File f;
        ASSERT_EQ(f.open(path.string(), "w", 8), 0);
        std::fputs("0123456789abcdef", f.get());  // past the buffer: written through
        // The open stream goes over with its unwritten text. Closing the emptied f returns 0 and
        // must leave the stream alone, or "tail" could not follow.
        File moved(std::move(f));
        EXPECT_FALSE(f);
        EXPECT_EQ(f.close(), 0);
        ASSERT_TRUE(moved);
        std::fputs("tail", moved.get());
        EXPECT_EQ(moved.close(), 0);
        EXPECT_FALSE(moved);
        EXPECT_EQ(moved.close(), 0);
    }
    EXPECT_EQ(slurp(path), "0123456789abcdeftail");

    {
        File f(path.string(), "w", 4096);
        std::fputs("kept by the destructor", f.get());
    }
    EXPECT_EQ(slurp(path), "kept by the destructor");

    File missing;
    EXPECT_EQ(missing.open((fs::path(::testing::TempDir()) / "no/such/folder/x").string(), "r"), -1);
    EXPECT_FALSE(missing);
}
