// The shipped message catalog file: its layout, its word lines, the message texts the engine
// relies on, and that every identifier the sources use can be found in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the catalog from the source tree as raw bytes and checks it in two parts: a fixed block of
// word lines at the top, then lines of the form SQ, four digits, "=" and text. split_lines and
// is_message_line do the parsing, and message_texts turns the second part into a map for the tests
// that look texts up by id. Each test reads the file again, so they share no data and can run in
// any order. The last test goes the other way, from the ids found in the source tree back to that
// map.
constexpr std::size_t kWordLines = 52;
// Longest text a lookup can hand back (the 4,096-byte result buffer with its terminator).
constexpr std::size_t kMaxMessageText = 4095;

// Binary mode keeps carriage returns and other bytes as they are on disk, which the byte checks
// depend on. A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string catalog_text() {
    return read_file(fs::path(QUOR_SOURCE_DIR) / "home" / "server" / "QUORSQL_EN.MSG");
}

// Line feeds are dropped and blank lines kept. "a\nb" and "a\nb\n" give the same two lines, so a
// missing final line feed cannot be seen in the result and has to be tested on the text itself.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The form fixes the offsets used elsewhere: the id is characters 0 to 5, "=" is at 6 and the text
// starts at 7. An empty text is allowed.
bool is_message_line(const std::string& line) {
    static const std::regex form("^SQ[0-9]{4}=[^\r\n]*$");
    return std::regex_match(line, form);
}

// id -> text of every message line.
std::map<std::string, std::string> message_texts(const std::string& text) {
    // emplace keeps the first entry when an id is repeated, which agrees with a lookup that takes
    // the first occurrence.
    std::map<std::string, std::string> out;
    for (const std::string& line : split_lines(text))
        if (is_message_line(line)) out.emplace(line.substr(0, 6), line.substr(7));
    return out;
}

// Conversions the catalog texts may carry: what the engine's checked formatter accepts.
bool conversions_well_formed(const std::string& text, std::string& bad) {
    // Anchored at the percent sign. "%.120s" and "%-5d" pass; a length modifier as in "%ld" does
    // not, nor does a lone "%" at the end of a text.
    static const std::regex conversion("^%[-+ #0]*[0-9]*(\\.[0-9]+)?[sdxuc]");
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // A doubled percent sign is a literal one; both characters are passed over so the second
        // is not taken for the start of a conversion.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        std::smatch m;
        std::string rest = text.substr(i);
        if (!std::regex_search(rest, m, conversion)) {
            bad = rest.substr(0, 8);
            return false;
        }
        // Stops on the last character of the conversion, and the loop's own step moves past it:
        // "%.120s" is 6 long, so i grows by 5 here and by 1 there.
        i += m.length(0) - 1;
    }
    return true;
}

// The position of a line decides its kind: the first 52 must not look like messages, and each one
// after them must, so a blank line or a stray word line further down fails.
TEST(MessageCatalogFile, EveryLineIsAWordLineOrAnIdAndText) {
    const std::string text = catalog_text();
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n') << "the last line must end with a line feed";
    EXPECT_EQ(text.find('\r'), std::string::npos) << "a carriage return would end a text early";
    EXPECT_EQ(text.find('\0'), std::string::npos);

    const std::vector<std::string> lines = split_lines(text);
    ASSERT_GT(lines.size(), kWordLines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (i < kWordLines) {
            EXPECT_FALSE(is_message_line(line)) << "line " << i + 1 << ": word lines come first";
            continue;
        }
        EXPECT_TRUE(is_message_line(line)) << "line " << i + 1 << ": \"" << line << "\"";
        // The subtraction is unsigned, so a line shorter than 7 characters wraps to a huge number
        // and fails here too instead of slipping through.
        EXPECT_LE(line.size() - 7, kMaxMessageText) << line.substr(0, 6);
    }
}

TEST(MessageCatalogFile, WordLinesInOrderWithTheirBytes) {
    struct Word {
        std::string key;
        // Two of the word lines have "?" where the others have "=", so the separator is part of
        // what is compared.
        char separator;
        std::string text;
    };
    // Kept as a list because position matters and keys repeat: "xy" and "pie" each occur twice.
    // Keys written as escapes are compared byte for byte, so saving the catalog in another
    // encoding breaks them.
    const std::vector<Word> words = {
        {"REPORTDATE", '=', "Report Date:"},
        {"SETLOCALE", '=', "English_USA.1252"},
        {"STRFTIME", '=', "%a %b %d %Y %H:%M:%S"},
        {"CHARTBACKGROUND", '=', "<param name=background value=\"beige,black,black\">"},
        {"CHARTCOLORS", '=',
         "<param name=chartcolors value=\"beige,gold,beige,grayblue,red,green,blue,brown\">"},
        {"\x97\xD6\x8A\x73", '=', "contour"},
        {"xy", '=', "xy"},
        {"pie", '=', "pie"},
        {"\xCE\xDE\xAF\xB8", '?', "box"},
        {"\xBD\xC0\xAF\xB8", '=', "stack"},
        {"\x90\xFC", '=', "line"},
        {"\xB4\xD8", '?', "area"},
        {"\x96\x5F", '=', "bar"},
        {"\xCF\xAF\xCC\xDF", '=', "map"},
        {"report", '=', "report"},   {"contour", '=', "contour"},
        {"xy", '=', "xy"},           {"pie", '=', "pie"},
        {"box", '=', "box"},         {"stack", '=', "stack"},
        {"line", '=', "line"},       {"area", '=', "area"},
        {"bar", '=', "bar"},         {"map", '=', "map"},
        {"Page", '=', "Page"},       {"Measure", '=', "Measure"},
        {"TRANSPARENT", '=', "TRANSPARENT"},
        {"BLACK", '=', "BLACK"},     {"WHITE", '=', "WHITE"},
        {"SILVER", '=', "SILVER"},   {"GRAY", '=', "GRAY"},
        {"DARKGRAY", '=', "DARKGRAY"},
        {"RED", '=', "RED"},         {"MAROON", '=', "MAROON"},
        {"PINK", '=', "PINK"},       {"ORANGE", '=', "ORANGE"},
        {"YELLOW", '=', "YELLOW"},   {"OLIVE", '=', "OLIVE"},
        {"LIME", '=', "LIME"},       {"GREEN", '=', "GREEN"},
        {"MAGENTA", '=', "MAGENTA"}, {"PURPLE", '=', "PURPLE"},
        {"CYAN", '=', "CYAN"},       {"GRAYBLUE", '=', "GRAYBLUE"},
        {"BLUE", '=', "BLUE"},       {"NAVY", '=', "NAVY"},
        {"BROWN", '=', "BROWN"},     {"GOLD", '=', "GOLD"},
        {"TOMATO", '=', "TOMATO"},   {"BEIGE", '=', "BEIGE"},
        {"TAN", '=', "TAN"},         {"CORAL", '=', "CORAL"},
    };
    // Checks the table itself first, since the loop below indexes it up to kWordLines; the
    // assertion on lines does the same for the file.
    ASSERT_EQ(words.size(), kWordLines);
    const std::vector<std::string> lines = split_lines(catalog_text());
    ASSERT_GE(lines.size(), kWordLines);
    for (std::size_t i = 0; i < kWordLines; ++i)
        EXPECT_EQ(lines[i], words[i].key + words[i].separator + words[i].text)
            << "word line " << i + 1;
}

TEST(MessageCatalogFile, IdsAreUniqueAndFoundFirstOnTheirOwnLine) {
    // A lookup takes the first place the id occurs anywhere in the catalog, so no other
    // line may mention an id before the id's own line.
    const std::string text = catalog_text();
    std::set<std::string> seen;
    // Start of the current line within the whole text. It must advance for word lines as well, by
    // the line's length plus the line feed that split_lines removed, or the comparison with find
    // would drift.
    std::size_t offset = 0;
    for (const std::string& line : split_lines(text)) {
        if (is_message_line(line)) {
            const std::string id = line.substr(0, 6);
            EXPECT_TRUE(seen.insert(id).second) << id << " appears twice";
            // find searches from the start of the catalog, so equality means that no word line or
            // earlier message text contains this id.
            EXPECT_EQ(text.find(id), offset) << id << " occurs before its own line";
        }
        offset += line.size() + 1;
    }
    // Adding or removing a message means changing this count.
    EXPECT_EQ(seen.size(), 518u);
}

TEST(MessageCatalogFile, ConversionsAreWellFormed) {
    // The map owns copies of its strings, so it stays valid after the temporary catalog text is
    // gone.
    for (const auto& [id, text] : message_texts(catalog_text())) {
        std::string bad;
        EXPECT_TRUE(conversions_well_formed(text, bad)) << id << ": bad conversion at \"" << bad
                                                        << "\" in \"" << text << "\"";
    }
}

// Texts are compared before formatting and in full, so conversions such as "%.120s" and trailing
// spaces count.
TEST(MessageCatalogFile, TextsTheEngineRelies) {
    struct Case {
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        {"SQ0000", "Connection Failed:QUOR-0000:quorsql command error, number of command = %d not 6."},
        {"SQ0315", "Connection Failed:QUOR-0315:quorsql command error, number of command = %d not 6 or 7."},
        {"SQ0040", "Error: QUOR-0040:Out of memory"},
        {"SQ0151", "Error: QUOR-0151: Connection Failed: "},
        {"SQ0152", "Error: QUOR-0152: No password"},
        {"SQ0174", "Error: QUOR-0174: VembSQL Configuration file not found, Driver exited"},
        {"SQ0175", "Error: QUOR-0175: VembSQL Configuration file error javapath or classpath not found, Driver exited"},
        {"SQ0178", "Error: QUOR-0178: VembSQL Configuration file error CGIPATH has not set, Driver exited"},
        {"SQ0182", "Error: QUOR-0182: System error: %s, driver exited  "},
        {"SQ0184", "Error: QUOR-0184: %.120s Not Found "},
        {"SQ0185", "Error: QUOR-0185: Database is not connected yet"},
        {"SQ0243", "Error: QUOR-0243: User error, Input parameter format error: %s  "},
        {"SQ0373", "Error: QUOR-0325: Number of break < sub level"},
        {"SQ0790", "Error: QUOR-0880: Please choose at least one axis."},
        {"SQ0778", "QUOR-0778:Invalid number format string"},
        {"SQ1304", "<PRE>Error: QUOR-1304: Cannot allocate memory, driver terminated</PRE>"},
        {"SQ1500", "QUOR-1500: cs_config cs_msg_cb failed"},
        {"SQ1755", "Error: QUOR-1755:Can't open Cube generated log file"},
        {"SQ2000", "List of Reports:"},
    };
    const auto texts = message_texts(catalog_text());
    for (const Case& c : cases) {
        auto it = texts.find(c.id);
        // Must stop the test, because the next line dereferences the iterator.
        ASSERT_NE(it, texts.end()) << c.id;
        EXPECT_EQ(it->second, c.text) << c.id;
    }
}

TEST(MessageCatalogFile, HoldsEveryIdTheSourcesUse) {
    // SQ1624 has no catalog line: its lookup answers with the unknown-message text.
    const std::set<std::string> without_line = {"SQ1624"};
    const auto texts = message_texts(catalog_text());
    for (const std::string& id : without_line)
        EXPECT_EQ(texts.count(id), 0u) << id << " must stay out of the catalog";

    // Not anchored, so ids in comments and string literals of the sources count as used, and a
    // longer number is cut to its first four digits.
    static const std::regex id_pattern("SQ[0-9]{4}");
    const fs::path src = fs::path(QUOR_SOURCE_DIR) / "src";
    // Checked first because the directory iterator throws when the folder does not exist.
    ASSERT_TRUE(fs::is_directory(src));
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc" && ext != ".inc")
            continue;
        ++files;
        // Has to be a named variable: the regex iterators point into this string while the loop
        // runs.
        const std::string code = read_file(entry.path());
        for (std::sregex_iterator it(code.begin(), code.end(), id_pattern), end; it != end; ++it) {
            const std::string id = it->str();
            if (without_line.count(id)) continue;
            EXPECT_EQ(texts.count(id), 1u)
                << id << " is used in " << fs::relative(entry.path(), QUOR_SOURCE_DIR).string()
                << " but has no catalog line";
        }
    }
    // Guards against an empty pass: with no source file matched, the loop would have checked
    // nothing and still succeeded.
    EXPECT_GT(files, 0u);
}

}  // namespace
