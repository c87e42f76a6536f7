/*
 * Checks the splitters that cut a delimited text into fields, the searches that skip quoted
 * separators, and the timestamp text. The in-place splitters write NULs into the caller's buffer
 * and store pointers into it, so check_split looks at the count, the fields and the altered buffer
 * together. Further tests compare the copying forms and repeat the work in multibyte locales,
 * where a separator's byte value may also occur inside a character.
 */
#include "core/strlist.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using InPlaceSplit = std::function<int(char*, int*, char**, int)>;

struct SplitCase {
    const char* label;
    // Separator and quote are already bound by the by_... helpers below, so splitters with
    // different parameters fit one signature and one table.
    InPlaceSplit split;
    std::string text;
    // The number of fields the caller has room for. Below 1 nothing is cut or stored, and the
    // value itself comes back as the count, so -1 gives a count of -1.
    int max;
    int count;
    std::vector<std::string> fields;
    std::string buffer_after;  // the whole buffer, NULs included; empty: not checked
};

// setargs also has a copying overload, and the cast picks the in-place one; std::function could
// not choose by itself.
InPlaceSplit by_setargs() { return static_cast<int (*)(char*, int*, char**, int)>(setargs); }
InPlaceSplit by_get_param() { return get_param; }
InPlaceSplit by_get_list(int ch) {
    return [ch](char* t, int* c, char** f, int m) { return get_list(t, c, f, m, ch); };
}
InPlaceSplit by_getargs3(int quote) {
    return [quote](char* t, int* c, char** f, int m) { return getargs3(t, c, f, m, quote); };
}
InPlaceSplit by_get_list3(int ch, int quote) {
    return [ch, quote](char* t, int* c, char** f, int m) { return get_list3(t, c, f, m, ch, quote); };
}
// The lambda keeps only the pointer, so sep must outlive the case; the string literals used in the
// table do.
InPlaceSplit by_get_list2(const char* sep) {
    return [sep](char* t, int* c, char** f, int m) { return get_list2(t, c, f, m, sep); };
}
InPlaceSplit by_get_delimiter_list(const char* sep) {
    return [sep](char* t, int* c, char** f, int m) { return get_delimiter_list(t, c, f, m, sep); };
}
InPlaceSplit by_get_par_car_list() { return get_par_car_list; }
InPlaceSplit by_get_par_car_list3(int quote) {
    return [quote](char* t, int* c, char** f, int m) { return get_par_car_list3(t, c, f, m, quote); };
}

using namespace std::string_literals;

// Runs one case on a buffer with a guard byte and checks count, fields and the cut buffer.
void check_split(const SplitCase& c) {
    SCOPED_TRACE(c.label);
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    char sentinel[] = "untouched";
    // Room for at least two pointers, also when max is 0 or negative, where converting max
    // directly would give a huge size. The entries start at the sentinel so that an unwanted write
    // can be noticed.
    std::vector<char*> fields(static_cast<std::size_t>(std::max(c.max, 1)) + 1, sentinel);
    // A value that no case expects, so a splitter that forgets to set the count is caught.
    int count = -99;
    EXPECT_EQ(c.split(buffer.data(), &count, fields.data(), c.max), 0);
    // Stops here on a mismatch, because the loops below index fields by count and a wrong one
    // could run past the array.
    ASSERT_EQ(count, c.count);
    std::vector<std::string> got;
    for (int i = 0; i < count; ++i) got.emplace_back(fields[static_cast<std::size_t>(i)]);
    EXPECT_EQ(got, c.fields);
    if (c.max < 1) {
        EXPECT_EQ(fields[0], sentinel);
    }
    if (!c.buffer_after.empty()) {
        // Built with an explicit length, since the cut buffer contains NULs at which a plain
        // conversion would stop.
        EXPECT_EQ(std::string(buffer.data(), c.text.size()), c.buffer_after);
    }
    for (int i = 0; i < count; ++i) {
        // Every field points into the caller's buffer; nothing is copied.
        EXPECT_GE(fields[static_cast<std::size_t>(i)], buffer.data());
        // The end itself is allowed: an empty last field, as in "a||b||", points at the
        // terminator.
        EXPECT_LE(fields[static_cast<std::size_t>(i)], buffer.data() + c.text.size());
    }
}

TEST(ListSplitters, CutTheTextInPlace) {
    // Strings with inner NULs need the s suffix to keep their full length, and "1\0" "2\0" is
    // written in pieces because "\02" would be read as a single octal escape. A separator at the
    // end yields one more, empty field, so "a;;b;" has four. Once max is reached, setargs still
    // cuts after the last field and loses the rest, whereas get_list3 and getargs3 rows show
    // separators between quotes left alone, with the quote count starting afresh in each field.
    const std::vector<SplitCase> cases = {
        {"setargs keeps empty fields", by_setargs(), "a;;b;", 10, 4, {"a", "", "b", ""}, "a\0\0b\0"s},
        {"setargs empty text", by_setargs(), "", 5, 1, {""}, ""},
        {"setargs max 0 leaves fields alone", by_setargs(), "a;b", 0, 0, {}, "a;b"},
        {"setargs negative max is the count", by_setargs(), "a;b", -1, -1, {}, "a;b"},
        {"setargs drops the tail at max", by_setargs(), "a;b;c", 2, 2, {"a", "b"}, "a\0b\0c"s},
        {"setargs max 1 still cuts", by_setargs(), "a;b", 1, 1, {"a"}, "a\0b"s},
        {"setargs never trims", by_setargs(), " a ; b ", 5, 2, {" a ", " b "}, ""},
        {"setargs leading separator", by_setargs(), ";x", 5, 2, {"", "x"}, ""},
        {"get_param splits at each blank", by_get_param(), "a  b", 5, 3, {"a", "", "b"}, ""},
        {"get_list stops at max", by_get_list(','), "1,2,3,4,5", 3, 3, {"1", "2", "3"}, "1\0" "2\0" "3\0" "4,5"s},
        {"getargs3 quoted separator", by_getargs3('\''), "A='x;y';B=2", 128, 2, {"A='x;y'", "B=2"}, ""},
        {"getargs3 unbalanced quote", by_getargs3('\''), "A='x;y", 128, 1, {"A='x;y"}, ""},
        {"getargs3 counts quotes per field", by_getargs3('\''), "a';b';'c;d';e", 10, 3, {"a';b'", "'c;d'", "e"}, ""},
        {"get_list3 other separator", by_get_list3('|', '\''), "p|'q|r'|s", 10, 3, {"p", "'q|r'", "s"}, ""},
        {"get_list2 cuts first separator byte only", by_get_list2("\v\v"), "c1\v\vc2", 10, 2, {"c1", "c2"},
         "c1\0\vc2"s},
        {"get_list2 separator at the end", by_get_list2("||"), "a||b||", 10, 3, {"a", "b", ""}, ""},
        {"get_delimiter_list clears the whole separator", by_get_delimiter_list("::"), "c1::c2::", 5, 3,
         {"c1", "c2", ""}, "c1\0\0c2\0\0"s},
        {"get_par_car_list member line", by_get_par_car_list(), "report.rpt &a=1   &b=2", 10, 3,
         {"report.rpt", "&a=1", "&b=2"}, ""},
        {"get_par_car_list no blank", by_get_par_car_list(), "report.rpt", 10, 1, {"report.rpt"}, ""},
        {"get_par_car_list name and two blanks", by_get_par_car_list(), "name  ", 10, 2, {"name", ""}, ""},
        {"get_par_car_list blank inside an item", by_get_par_car_list(), "r.rpt &a=x y &b=2", 10, 3,
         {"r.rpt", "&a=x y", "&b=2"}, ""},
        {"get_par_car_list max 2", by_get_par_car_list(), "r &a=1 &b=2", 2, 2, {"r", "&a=1"}, ""},
        {"get_par_car_list3 quoted item", by_get_par_car_list3('\''), "r.rpt &a='x &y' &b=2", 10, 3,
         {"r.rpt", "&a='x &y'", "&b=2"}, ""},
        {"get_par_car_list3 quoted name", by_get_par_car_list3('\''), "'my rep.rpt' &a=1", 10, 2,
         {"'my rep.rpt'", "&a=1"}, ""},
    };
    for (const auto& c : cases) check_split(c);
}

TEST(ListSplitters, CopyingFaceMatchesInPlaceSplit) {
    struct Case {
        const char* label;
        // Filled while the table is built. These forms return copies and take literals, so the
        // source text is not cut.
        std::vector<std::string> got;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"setargs", setargs("a;;b;c", 3), {"a", "", "b"}},
        {"getargs3", getargs3("A='x;y';B=2", 128, '\''), {"A='x;y'", "B=2"}},
        {"get_list", get_list("1,2", 5, ','), {"1", "2"}},
        {"get_list3", get_list3("a|'b|c'", 5, '|', '\''), {"a", "'b|c'"}},
        {"get_list2", get_list2("x\v\vy", 5, "\v\v"), {"x", "y"}},
        {"max 0", setargs("a;b", 0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(ListSplitters, QuoteAwareSearch) {
    struct Case {
        const char* label;
        std::string text;
        // True searches for pattern with get_next_str, false for ch with get_next_char; the unused
        // one is 0 or null.
        bool by_string;
        int ch;
        const char* pattern;
        // In "x'a;b';c" the semicolon at offset 3 lies between quotes, so the answer is 6. A quote
        // that is never closed hides everything after it, which gives -1 for "a'b;c".
        int expected_offset;  // -1: none
    };
    const std::vector<Case> cases = {
        {"quoted separator skipped", "x'a;b';c", false, ';', nullptr, 6},
        {"unquoted first", "a;'b;'", false, ';', nullptr, 1},
        {"empty text", "", false, ';', nullptr, -1},
        {"only quoted, last byte", "a'b;", false, ';', nullptr, -1},
        {"only quoted, not last", "a'b;c", false, ';', nullptr, -1},
        {"separator at start", ";a", false, ';', nullptr, 0},
        {"no separator", "abc", false, ';', nullptr, -1},
        {"pattern outside quotes", "a ' &b' &c", true, 0, " &", 7},
        {"pattern only quoted", "a ' &b &c", true, 0, " &", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const char* text = c.text.c_str();
        const char* hit = c.by_string ? get_next_str(text, c.pattern, '\'') : get_next_char(text, c.ch, '\'');
        EXPECT_EQ(hit == nullptr ? -1 : static_cast<int>(hit - text), c.expected_offset);
    }
}

// Switches LC_CTYPE for one test and restores it afterwards.
class CtypeLocale {
public:
    explicit CtypeLocale(const char* name) {
        // The current name must be read before the switch, and is copied because a later setlocale
        // call may overwrite the string it returned.
        saved_ = std::setlocale(LC_CTYPE, nullptr);
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    // The locale belongs to the whole process, so without this the tests that run later would
    // inherit it. It also runs when a test leaves early through an assertion, continue or return.
    ~CtypeLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

TEST(ListSplitters, MultibyteAwareInUtf8) {
    CtypeLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.ok()) << "C.UTF-8 locale missing";
    struct Case {
        const char* label;
        std::string text;
        // A value above 0xFF stands for a two-byte separator, high byte first: 0xC2A6 matches the
        // bytes C2 A6. A single byte such as 0xA9 must not match the second half of a character.
        int ch;
        int max;
        std::vector<std::string> fields;
    };
    // 0xA9 is the trail byte of both "é" (C3 A9) and "©" (C2 A9).
    const std::vector<Case> cases = {
        {"trail byte is no separator", "caf\xC3\xA9,x", 0xA9, 5, {"caf\xC3\xA9,x"}},
        {"ASCII separator beside multibyte", "\xC3\xA9|\xC2\xA9|z", '|', 5, {"\xC3\xA9", "\xC2\xA9", "z"}},
        {"two-byte separator", "a\xC2\xA6" "b\xC2\xA6" "c", 0xC2A6, 5, {"a", "b", "c"}},
        {"invalid byte counts as one", "a\xFF|b", '|', 5, {"a\xFF", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(get_list(c.text, c.max, c.ch), c.fields);
    }
    const char* text = "caf\xC3\xA9|\xC3\xA9";
    // Offsets are in bytes: "caf" takes 0 to 2, the two-byte character 3 and 4, and "|" stands at
    // 5.
    EXPECT_EQ(mbchr(text, 0xC3A9), text + 3);
    EXPECT_EQ(mbchr(text, 0xA9), nullptr);
    EXPECT_EQ(mbchr(text, '|'), text + 5);
}

TEST(ListSplitters, TwoByteLegacyLocale) {
    // A legacy two-byte locale whose second bytes include "|" (0x7C).
    struct Candidate {
        const char* locale;
        const char* character;
    };
    // The same encoding is named differently from system to system, so several spellings are tried
    // and the first usable one decides the test.
    const Candidate candidates[] = {
        {"ja_JP.SJIS", "\x83\x7C"},    {"ja_JP.sjis", "\x83\x7C"}, {"ja_JP.SHIFT_JIS", "\x83\x7C"},
        {"zh_CN.GBK", "\x81\x7C"},     {"zh_CN.gbk", "\x81\x7C"},  {"zh_TW.BIG5", "\xA1\x7C"},
        {"zh_TW.big5", "\xA1\x7C"},
    };
    for (const auto& c : candidates) {
        CtypeLocale locale(c.locale);
        if (!locale.ok()) continue;
        std::mbstate_t state{};
        // An installed name is not enough; the locale must really read the pair as one character
        // of two bytes, or the check below would prove nothing.
        if (std::mbrlen(c.character, 2, &state) != 2) continue;
        SCOPED_TRACE(c.locale);
        // For the Shift-JIS pair the bytes are 83 7C 7C 78. The 7C at offset 1 belongs to the
        // character, and only the one at offset 2 separates.
        const std::string text = std::string(c.character) + "|x";
        EXPECT_EQ(get_list(text, 5, '|'), (std::vector<std::string>{c.character, "x"}));
        EXPECT_EQ(mbchr(text.c_str(), '|'), text.c_str() + 2);
        return;
    }
    GTEST_SKIP() << "no Shift-JIS, GBK or Big5 locale is installed on this machine";
}

TEST(Timestamp, LocalTimeText) {
    char buffer[TIMESTAMP_SIZE];
    // Filling the buffer makes a missing terminator show, since the conversion to std::string
    // below reads up to the first NUL.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(get_timestamp(buffer), 0);
    // Only the shape of the sixteen characters is compared, because the time itself differs on
    // every run.
    const std::regex shape(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2})");
    EXPECT_TRUE(std::regex_match(std::string(buffer), shape)) << buffer;
    EXPECT_TRUE(std::regex_match(get_timestamp(), shape));
}

}  // namespace
