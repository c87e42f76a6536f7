/*
 * Checks message lookup, language choice, argument formatting and error printing against small
 * message files written below a temporary home. Most tests are tables whose rows each get a fresh
 * INPUT; where a catalog is needed, the files must be on disk before init_nls opens it, and
 * sqgetmsg or sqformat is then compared with the row. Built-in texts appear here as literals, so
 * rewording one in the catalog breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/builtin_catalog.h"
#include "core/input.h"
#include "core/sqmsg.h"
#include "home_fixture.h"

namespace {

// A catalog opened on a message file with the given content.
struct CatalogWith {
    // Declared before in, so the home is constructed first and destroyed last, and outlives the
    // INPUT that refers to its path.
    TempHome home;
    INPUT in;
    // The language "xx" makes init_nls open server/quorsql_xx.msg, so the file has to be written
    // first. The return code is not checked here; a failed open shows up as a wrong text in the
    // test that uses the catalog.
    explicit CatalogWith(const std::string& content) {
        in.home = home.path();
        home.write("server/quorsql_xx.msg", content);
        init_nls(&in, "xx");
    }
};

}  // namespace

// The id is searched as plain text through the whole file, one character after it is skipped, and
// the message runs to the end of that line. For SQ0002 in "SQ0001=see SQ0002 here" the match lies
// inside the first message, the blank after it is skipped, and "here" comes back instead of
// "Real".
TEST(MessageCatalog, LookupRules) {
    const std::string long_text(5000, 'a');
    struct Case {
        const char* name;
        std::string file;
        std::string id;
        // The added newline counts towards the limit of 4095 characters: a cut text is 4095
        // letters without it, but 4094 letters plus the newline with it.
        int add_newline;
        std::string expected;
    } cases[] = {
        {"plain line", "SQ0001=First\nSQ0002=Second\n", "SQ0002", 0, "Second"},
        {"newline added", "SQ0001=First\n", "SQ0001", 1, "First\n"},
        {"any separator character is skipped", "SQ0185:Text\n", "SQ0185", 0, "Text"},
        {"first occurrence wins, also inside an earlier text", "SQ0001=see SQ0002 here\nSQ0002=Real\n", "SQ0002", 0,
         "here"},
        {"carriage return ends the text", "SQ0003=Windows\r\nSQ0004=x\n", "SQ0003", 0, "Windows"},
        {"last line without line feed", "SQ0001=a\nSQ0009=end", "SQ0009", 0, "end"},
        {"unknown id", "SQ0001=a\n", "SQ9999", 0,
         "Error: SQ9999 - unknown message or fail to get message from message file\n"},
        {"long text cut", "SQ0007=" + long_text + "\n", "SQ0007", 0, std::string(4095, 'a')},
        {"long text cut with newline", "SQ0007=" + long_text + "\n", "SQ0007", 1, std::string(4094, 'a') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogWith cat(c.file);
        EXPECT_EQ(sqgetmsg(&cat.in, c.id, c.add_newline), c.expected);
    }
}

TEST(MessageCatalog, ResultBufferIsShared) {
    CatalogWith cat("SQ0001=One\nSQ0002=Two\n");
    const char* first = sqgetmsg(&cat.in, "SQ0001", 0);
    const char* second = sqgetmsg(&cat.in, "SQ0002", 0);
    // Both arguments are const char*, so this compares addresses, not texts. The second lookup has
    // overwritten the first result, and a caller that needs two messages at once must copy the
    // first.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Two");
}

TEST(MessageCatalog, LanguageChoice) {
    struct Case {
        const char* name;
        // When this is empty, the file name comes from a DEFAULT_LANGUAGE line, found either in
        // nls_conf or in server/quornls.conf; with neither, server/QUORSQL_EN.MSG is used.
        std::string language;
        // Holds the configuration lines themselves, not a path. A DEFAULT_LANGUAGE line without a
        // name selects the built-in texts, even though the default message file exists in that
        // row.
        std::string nls_conf;
        std::vector<std::pair<std::string, std::string>> files;
        std::string expected_0185;
    } cases[] = {
        {"language file present", "de", "", {{"server/quorsql_de.msg", "SQ0185=Datenbank nicht verbunden\n"}},
         "Datenbank nicht verbunden"},
        {"language file missing: built-in catalog", "de", "", {}, "Error: QUOR-0185: Database is not connected yet"},
        {"empty language file: built-in catalog", "de", "", {{"server/quorsql_de.msg", ""}},
         "Error: QUOR-0185: Database is not connected yet"},
        {"DEFAULT_LANGUAGE from the configuration lines", "", "DEFAULT_LANGUAGE my.msg",
         {{"server/my.msg", "SQ0185=from conf\n"}}, "from conf"},
        {"DEFAULT_LANGUAGE from quornls.conf", "", "",
         {{"server/quornls.conf", "JAPANESE j.msg\nDEFAULT_LANGUAGE   other.msg\r\n"},
          {"server/other.msg", "SQ0185=from table\n"}},
         "from table"},
        {"default message file", "", "", {{"server/QUORSQL_EN.MSG", "SQ0185=default file\n"}}, "default file"},
        {"empty DEFAULT_LANGUAGE name: built-in", "", "DEFAULT_LANGUAGE ",
         {{"server/QUORSQL_EN.MSG", "SQ0185=default file\n"}}, "Error: QUOR-0185: Database is not connected yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        for (const auto& [rel, text] : c.files) home.write(rel, text);
        INPUT in;
        // CatalogWith passes the path without an added slash; both spellings have to lead to the
        // same files.
        in.home = home.path() + "/";
        in.nls_conf = c.nls_conf;
        // A missing or empty message file is no error: init_nls still returns 0 and the built-in
        // texts take over.
        EXPECT_EQ(init_nls(&in, c.language), 0);
        EXPECT_EQ(sqgetmsg(&in, "SQ0185", 0), c.expected_0185);
        EXPECT_EQ(in.charset, "ISO-8859-1");
    }
}

TEST(MessageCatalog, UnsafeLanguageCodeIsRefused) {
    // The code becomes part of a file name, as "de" does in server/quorsql_de.msg, so dots alone,
    // path separators and line breaks are refused.
    for (std::string code : std::vector<std::string>{"..", ".", "a/b", "x\\y", "a\nb"}) {
        SCOPED_TRACE(code);
        TempHome home;
        INPUT in;
        in.home = home.path();
        EXPECT_EQ(init_nls(&in, code), -1);
        EXPECT_EQ(in.error, 1);
        EXPECT_NE(in.errmsg.find("language code"), std::string::npos);
        // The catalog still answers, from the built-in texts.
        EXPECT_STREQ(sqgetmsg(&in, "SQ0185", 0), "Error: QUOR-0185: Database is not connected yet");
    }
}

TEST(MessageCatalog, BuiltInCatalogComesFromTheShippedFile) {
    EXPECT_GT(szErrMsgFileCount, 52);
    EXPECT_STREQ(szErrMsgFile[0], "REPORTDATE=Report Date:");
    // Entries of szErrMsgFile are whole "ID=text" lines, while builtin_message returns only the
    // part after the separator, with conversions such as %s still unfilled and trailing blanks
    // kept.
    EXPECT_EQ(builtin_message("SQ0330"), "Error: QUOR-0330: Cannot allocate memory, driver terminated");
    EXPECT_EQ(builtin_message("SQ0182"), "Error: QUOR-0182: System error: %s, driver exited  ");
    // Shift-JIS chart words keep their bytes.
    EXPECT_EQ(std::string(szErrMsgFile[12]), "\x96_=bar");
    INPUT not_opened;  // lookups work before the catalog is opened
    EXPECT_STREQ(sqgetmsg(&not_opened, "SQ0185", 0), "Error: QUOR-0185: Database is not connected yet");
}

TEST(CheckedFormatter, ConversionsAgainstArguments) {
    struct Case {
        const char* format;
        std::vector<MsgArg> args;
        // False when a conversion has no argument, has one of the wrong kind, or is of a form the
        // formatter refuses, such as %n, %p, a star or a huge width. An integer may fill a
        // floating conversion: 2 under %.3f gives "2.000".
        bool ok;
        std::string expected;
    } cases[] = {
        {"count = %d not 6.", msg_args(3), true, "count = 3 not 6."},
        {"%s Not Found ", msg_args("x.rpt"), true, "x.rpt Not Found "},
        {"%.5s|", msg_args("abcdefgh"), true, "abcde|"},
        {"%-4s|%4s|", msg_args("a", "b"), true, "a   |   b|"},
        {"%05.1f %x %c 100%%", msg_args(3.14159, 255, 65), true, "003.1 ff A 100%"},
        {"%ld rows %.3f s", msg_args(7L, 2), true, "7 rows 2.000 s"},
        {"no conversions", {}, true, "no conversions"},
        {"extra arguments are ignored", msg_args(1, "x"), true, "extra arguments are ignored"},
        {"%s", {}, false, ""},
        {"%d", msg_args("text"), false, ""},
        {"%s", msg_args(5), false, ""},
        {"%n", msg_args(5), false, ""},
        {"%*d", msg_args(5, 5), false, ""},
        {"%p", msg_args(5), false, ""},
        {"%99999999d", msg_args(5), false, ""},
        {"trailing %", {}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::string out;
        EXPECT_EQ(format_checked(c.format, c.args, out), c.ok);
        // After a refusal the content of out is left unspecified, so it is compared only on
        // success.
        if (c.ok) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

// The file's text is used only if its conversions fit the arguments. "%s %s" with the single
// argument "a.rpt" does not fit, so the built-in SQ0184 text is formatted instead.
TEST(CheckedFormatter, EditedFileFallsBackToBuiltInText) {
    struct Case {
        const char* name;
        std::string file;
        std::string id;
        std::vector<MsgArg> args;
        std::string expected;
    } cases[] = {
        {"matching file text", "SQ0184=Fehlt: %.120s\n", "SQ0184", msg_args("a.rpt"), "Fehlt: a.rpt"},
        {"file text asks for a number where a text is given", "SQ0184=Fehlt: %d\n", "SQ0184", msg_args("a.rpt"),
         "Error: QUOR-0184: a.rpt Not Found "},
        {"file text with a conversion too many", "SQ0184=%s %s\n", "SQ0184", msg_args("a.rpt"),
         "Error: QUOR-0184: a.rpt Not Found "},
        {"argument text is never a format", "SQ0184=%s\n", "SQ0184", msg_args("%s%n%d"), "%s%n%d"},
        {"unknown id without arguments", "SQ0001=x\n", "SQ7777", {},
         "Error: SQ7777 - unknown message or fail to get message from message file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogWith cat(c.file);
        EXPECT_EQ(sqformat(&cat.in, c.id, c.args), c.expected);
    }
}

TEST(ErrorOutput, PrintsPendingMessage) {
    struct Case {
        const char* errmsg;
        const char* where;
        std::string printed;
        // Printing also shortens the stored message at its first line feed: "Error: A\nB" is left
        // as "Error: A".
        std::string left;
    } cases[] = {
        {"Error: A\nB", "parse_par", "Error: A(parse_par)\n", "Error: A"},
        {"Error: one line", "main", "Error: one line(main)\n", "Error: one line"},
        {"", "parsePresentationPar", "(parsePresentationPar)\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errmsg);
        INPUT in;
        in.errmsg = c.errmsg;
        testing::internal::CaptureStdout();
        output_error_msg(&in, c.where);
        // Fetching the text also ends the capture; gtest allows one capture of standard output at
        // a time, so the next row depends on it.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(in.errmsg, c.left);
    }
    INPUT in;
    in.errmsg = "Error: kept\nas is\n";
    testing::internal::CaptureStdout();
    // Unlike output_error_msg, this form adds no place name and keeps line feeds, both in the
    // output and in the middle of the text.
    out_error_msg(&in);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: kept\nas is\n");
}

TEST(ErrorOutput, ErrmsgIsCutToItsCapacity) {
    INPUT in;
    // The capacity includes the terminating byte, hence ERRMSG_CAP - 1 characters. The -1 reports
    // that an error was recorded, not that it was cut; the short message below returns it too.
    EXPECT_EQ(set_errmsg(&in, std::string(3000, 'e')), -1);
    EXPECT_EQ(in.errmsg.size(), ERRMSG_CAP - 1);
    EXPECT_EQ(in.error, 1);
    // No catalog was opened on this INPUT, so the text is the built-in one; it replaces the long
    // message rather than being appended.
    EXPECT_EQ(set_error_msg(&in, "SQ0000", msg_args(4)), -1);
    EXPECT_EQ(in.errmsg, "Connection Failed:QUOR-0000:quorsql command error, number of command = 4 not 6.");
}
