/*
 * Checks the helpers that trim text, double a character, upper-case table names, pack dates into
 * bytes and hide semicolons from list splitting. Many helpers have a std::string form and a char
 * buffer form, and the same row is run through both so that they stay in step. The buffer forms
 * work in the caller's memory, so the tests also look at the returned pointer, at changes to the
 * source and at the room needed.
 */
#include "core/strclean.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/input.h"

namespace {

using namespace std::string_literals;

TEST(TextCleanup, RemoveWhite) {
    struct Case {
        const char* label;
        const char* src;  // nullptr: none
        bool same_buffer;
        std::string dst;
        // The source is modified even when the result goes elsewhere: its trailing white is cut
        // off while its leading white stays. "\tx\r\n" gives "x" in the destination and leaves
        // "\tx" in the source.
        std::string src_after;
    };
    const std::vector<Case> cases = {
        {"all blanks empties source too", "   ", false, "", ""},
        {"same buffer", " a b \n", true, "a b", "a b"},
        {"other buffer keeps leading white in source", "\tx\r\n", false, "x", "\tx"},
        {"inner white kept", "a \t b", false, "a \t b", "a \t b"},
        {"empty", "", false, "", ""},
        {"no source", nullptr, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::array<char, 64> src{};
        if (c.src != nullptr) std::strcpy(src.data(), c.src);
        std::array<char, 64> dst{};
        // The old content shows that an empty result is really written: with an empty or absent
        // source the destination must become "", not keep "junk".
        std::strcpy(dst.data(), "junk");
        char* out = c.same_buffer ? src.data() : dst.data();
        EXPECT_EQ(remove_white(c.src ? src.data() : nullptr, out), out);
        EXPECT_EQ(std::string(out), c.dst);
        // With a shared buffer the source is the result checked above, and without a source there
        // is nothing to compare.
        if (!c.same_buffer && c.src != nullptr) {
            EXPECT_EQ(std::string(src.data()), c.src_after);
        }

        std::string text = c.src ? c.src : "";
        EXPECT_EQ(remove_white(text), c.dst);
    }
}

TEST(TextCleanup, RemoveSemicolonAndEscapeChar) {
    struct Case {
        const char* label;
        std::string text;
        // At most one semicolon goes, and only from the end: "a;;" keeps its first one.
        std::string semicolon_removed;
        std::string percent_doubled;
    };
    const std::vector<Case> cases = {
        {"empty", "", "", ""},
        {"one of two removed", "a;;", "a;", "a;;"},
        {"lone semicolon", ";", "", ";"},
        {"single percent", "%", "%", "%%"},
        {"percent inside", "a%b%", "a%b%", "a%%b%%"},
        {"no match", "abc", "abc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string s = c.text;
        EXPECT_EQ(remove_semicolon(s), 0);
        EXPECT_EQ(s, c.semicolon_removed);
        std::vector<char> buf(c.text.begin(), c.text.end());
        buf.push_back('\0');
        EXPECT_EQ(remove_semicolon(buf.data()), 0);
        EXPECT_EQ(std::string(buf.data()), c.semicolon_removed);

        // remove_semicolon has already changed s, so the original text is loaded again.
        s = c.text;
        EXPECT_EQ(escape_char(s, '%', '%'), c.percent_doubled);
        // Exactly the size of the result plus its terminator: "a%b%" grows from 4 to 6 characters
        // and gets 7 bytes. This pins down that the size argument counts the terminator and that
        // an exact fit is accepted.
        std::vector<char> room(c.percent_doubled.size() + 1, '\0');
        std::memcpy(room.data(), c.text.c_str(), c.text.size() + 1);
        ASSERT_NE(escape_char(room.data(), room.size(), '%', '%'), nullptr);
        EXPECT_EQ(std::string(room.data()), c.percent_doubled);
    }
    // One byte short of room: refused, text unchanged.
    char tight[5] = "a%b%";
    EXPECT_EQ(escape_char(tight, sizeof tight, '%', '%'), nullptr);
    EXPECT_STREQ(tight, "a%b%");
}

TEST(TextCleanup, UpperCaseTableName) {
    struct Case {
        const char* label;
        std::string src;
        // The limit of 79 counts kept characters, not source characters. A blank followed by 79
        // letters therefore yields all 79, and the "c" after them is dropped.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"blank and tab dropped", " scott.emp\t", "SCOTT.EMP"},
        {"inner white dropped, CR kept", "a b\nc\r", "ABC\r"},
        {"only a-z change", "x_1\xE9", "X_1\xE9"},
        {"cut to 79 characters", std::string(100, 'a'), std::string(UPP_TABNAME_MAX, 'A')},
        {"79 after dropping blanks", " " + std::string(79, 'b') + " c", std::string(79, 'B')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(get_upp_tabname(c.src), c.expected);
        // One byte more than the limit, for the terminator; the buffer form takes no size, so the
        // caller must provide this much.
        std::array<char, UPP_TABNAME_MAX + 1> dst{};
        EXPECT_EQ(get_upp_tabname(c.src.c_str(), dst.data()), dst.data());
        EXPECT_EQ(std::string(dst.data()), c.expected);
    }
}

TEST(TextCleanup, DateConvert) {
    using Bytes = std::array<unsigned char, DB_DATE_SIZE>;
    struct Case {
        const char* label;
        const char* text;
        int rc;
        // Century and year of the century are stored plus 100, month and day as they are, and
        // hour, minute and second plus 1. "2004-01-15 10:20:30" becomes 120, 104, 1, 15, 11, 21,
        // 31. Time parts left out count as zero, so they are stored as 1.
        Bytes bytes;  // checked when rc is 0
        // The text is split at "-", ":" and blanks, whichever stands where, and the number of
        // tokens decides. Three, five and six tokens convert; four, for an hour without minutes,
        // and seven are refused with the count in the message.
        std::string message;
    };
    const std::vector<Case> cases = {
        {"date only", "2004-01-15", 0, {120, 104, 1, 15, 1, 1, 1}, ""},
        {"hour and minute", "2004-01-15 10:20", 0, {120, 104, 1, 15, 11, 21, 1}, ""},
        {"full time", "2004-01-15 10:20:30", 0, {120, 104, 1, 15, 11, 21, 31}, ""},
        {"trimmed, last century", " 1999-12-31 \n", 0, {119, 199, 12, 31, 1, 1, 1}, ""},
        {"empty tokens do not count", "2004--01::15", 0, {120, 104, 1, 15, 1, 1, 1}, ""},
        {"midnight written out", "2000-02-29 00:00:00", 0, {120, 100, 2, 29, 1, 1, 1}, ""},
        {"four tokens", "2004-01-15 10", -1, {}, "Date Format Error, only 4 columns!\n"},
        {"seven tokens", "2004-01-15 1:2:3:4", -1, {}, "Date Format Error, only 7 columns!\n"},
        {"empty text", "", -1, {}, "Date Format Error, only 0 columns!\n"},
        {"no text", nullptr, -1, {}, "Error when converting date: Memory is not allocated!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes out{};
        // A successful conversion must clear the message, which the old content would reveal if it
        // survived.
        std::string message = "stale";
        EXPECT_EQ(date_convert(c.text, out.data(), message), c.rc);
        EXPECT_EQ(message, c.message);
        if (c.rc == 0) {
            EXPECT_EQ(out, c.bytes);
        }
    }
    unsigned char out[DB_DATE_SIZE];
    std::string message;
    // A missing output buffer is reported with the same message as a missing text.
    EXPECT_EQ(date_convert("2004-01-15", nullptr, message), -1);
    EXPECT_EQ(message, "Error when converting date: Memory is not allocated!\n");

    // The replying form prints the message for the caller.
    testing::internal::CaptureStdout();
    EXPECT_EQ(date_convert("2004-01-15 10", out), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Date Format Error, only 4 columns!\n");
}

TEST(TextCleanup, SemicolonEscapes) {
    // Selects the helper for a row. ESC_SPEC returns a new string and is run in its string form
    // only; the others edit their argument and are run in both forms.
    enum Op { ESC_SPEC, ESC_SPEC3, ESC_SEMI, ESC_CHAR3, REMOVE_FIX, REPLACE_FIX };
    struct Case {
        const char* label;
        Op op;
        std::string text;
        // A ";" becomes "&amp;semi", which a browser decodes to "&semi" and htmlEscSpecChar3 turns
        // back into ";". In the other scheme the single byte 0x7F takes the place of the
        // semicolon. Restoring is one forward pass: "&&semi&semisemi" gives "&;;semi", and what
        // has been restored is not scanned again.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"entities closed, the value's own semicolon kept from the list", ESC_SPEC, "a<b;c", "a&lt;b&amp;semic"},
        {"all five", ESC_SPEC, "<>\"&;", "&lt;&gt;&quot;&amp;amp&amp;semi"},
        {"nothing to escape", ESC_SPEC, "plain", "plain"},
        {"entity back to semicolon", ESC_SPEC3, "x&semiy&semi", "x;y;"},
        {"adjacent entities", ESC_SPEC3, "&&semi&semisemi", "&;;semi"},
        {"partial entity kept", ESC_SPEC3, "&sem", "&sem"},
        {"semicolon to substitute", ESC_SEMI, "a;b;", "a\x7F" "b\x7F"},
        {"substitute to semicolon", ESC_CHAR3, "a\x7F" "b", "a;b"},
        {"protect", REMOVE_FIX, "x;y", "x\x7Fy"},
        {"restore both forms", REPLACE_FIX, "x&semiy\x7Fz", "x;y;z"},
        {"protect then restore", REPLACE_FIX, "a\x7F" "b&semi", "a;b;"},
        {"empty stays empty", REPLACE_FIX, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string s = c.text;
        // Text plus terminator is enough room, because the helpers run on the buffer never
        // lengthen it: 0x7F replaces one byte with one byte, and "&semi" shrinks to ";".
        std::vector<char> buf(c.text.begin(), c.text.end());
        buf.push_back('\0');
        char* b = buf.data();
        switch (c.op) {
        case ESC_SPEC: {
            s = htmlEscSpecChar(c.text);
            // Once a browser has decoded the entities, no ";" is left to split a list.
            std::string decoded = s;
            // Each entity is reduced to "&", whatever character it stands for, since only leftover
            // semicolons matter. The inner loop ends because every replacement removes one
            // semicolon.
            for (const char* entity : {"&lt;", "&gt;", "&quot;", "&amp;"})
                for (std::size_t at; (at = decoded.find(entity)) != std::string::npos;)
                    decoded.replace(at, std::strlen(entity), "&");
            EXPECT_EQ(decoded.find(';'), std::string::npos) << decoded;
            break;
        }
        case ESC_SPEC3: htmlEscSpecChar3(s); EXPECT_EQ(htmlEscSpecChar3(b), b); break;
        case ESC_SEMI: htmlEscCharsemi(s); EXPECT_EQ(htmlEscCharsemi(b), b); break;
        case ESC_CHAR3: htmlEscChar3(s); EXPECT_EQ(htmlEscChar3(b), b); break;
        case REMOVE_FIX: removesemibyfix(s); EXPECT_EQ(removesemibyfix(b), b); break;
        case REPLACE_FIX: replacesemibyfix(s); EXPECT_EQ(replacesemibyfix(b), b); break;
        }
        EXPECT_EQ(s, c.expected);
        // For ESC_SPEC the buffer was never passed to a helper and still holds the input.
        if (c.op != ESC_SPEC) {
            EXPECT_EQ(std::string(b), c.expected);
        }
    }
    // A null buffer is handed back as null instead of being read.
    EXPECT_EQ(htmlEscCharsemi(nullptr), nullptr);
    EXPECT_EQ(replacesemibyfix(nullptr), nullptr);
}

TEST(TextCleanup, EscapingWritesNothingOnStandardOutput) {
    // Standard output carries the replies; escaping a ";" must not add a stray line there.
    testing::internal::CaptureStdout();
    const std::string escaped = htmlEscSpecChar("a;b;c");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(escaped, "a&amp;semib&amp;semic");
}

TEST(TextCleanup, ColSemiBuf) {
    struct Case {
        const char* label;
        const char* text;
        // 1 means the text had a semicolon and semibuf now holds the escaped copy. 0 means semibuf
        // was not touched and may hold the result of an earlier call, so the caller must go on
        // with the original text.
        int rc;
        std::string semibuf;
    };
    const std::vector<Case> cases = {
        {"no semicolon leaves buffer", "abc", 0, "old"},
        {"no text leaves buffer", nullptr, 0, "old"},
        {"each semicolon as entity", "a;b;", 1, "a&semib&semi"},
        {"shorter result replaces longer", ";", 1, "&semi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string semibuf = "old";
        EXPECT_EQ(colSemiBuf(semibuf, c.text), c.rc);
        EXPECT_EQ(semibuf, c.semibuf);

        INPUT run;
        run.semibuf = "old";
        EXPECT_EQ(colSemiBuf(&run, c.text), c.rc);
        EXPECT_EQ(run.semibuf, c.semibuf);
    }
    INPUT run;
    // Goes beyond one buffer's starting size to exercise growth: 9001 characters become 9005,
    // because ";" turns into the five characters of "&semi", and semibuf_cap must then be at least
    // 9006 to include the terminator.
    const std::string big = std::string(9000, 'x') + ";";
    EXPECT_EQ(colSemiBuf(&run, big.c_str()), 1);
    EXPECT_EQ(run.semibuf, std::string(9000, 'x') + "&semi");
    EXPECT_GE(run.semibuf_cap, static_cast<int>(run.semibuf.size()) + 1);
}

}  // namespace
