/*
 * Checks how configuration lines become INPUT fields. Each case writes the required lines plus its
 * own into a new TempHome, points INPUT::home at it, runs init_param and inspects the result with
 * its check function. INPUT::home has to be set before init_param, because the file is looked up
 * below it and the document root falls back to it. Lines take effect from top to bottom over
 * built-in defaults, so several cases repeat a key to show whether the later line wins, adds to
 * the earlier one or is ignored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/init.h"
#include "core/input.h"
#include "home_fixture.h"

namespace {

// TempHome::config replaces the file, so these lines have to be written again ahead of a case's
// own. A case line with the same key comes later and wins, as the JAVAPATH cases rely on.
const std::string REQUIRED = "CGIPATH=/cgi-bin\nCLASSPATH=/opt/classes\nJAVAPATH=/usr/bin/java\n";

}  // namespace

// Flags differ in how they are switched off. USE_COMM stays on once it was "y"; DOUBLE_QUOTE_CSV
// follows the last line, even an empty one; SIGN_APPLET reacts to yes and no but keeps its value
// on "maybe".
TEST(Configuration, Settings) {
    struct Case {
        const char* name;
        std::string lines;
        // Some keys match by their beginning: CLASS_RPTX sets class_rptfilegen and JAVAREPORTX
        // sets javareport, while COL_NAME_BGX sets nothing. Keys that share a beginning must
        // therefore be kept apart: SIGN_APPLET_PRINTING may not switch on sign_applet, and
        // JAVAREPORT_CODE may not be taken for JAVAREPORT.
        std::function<void(const INPUT&)> check;
    } cases[] = {
        {"defaults", "",
         [](const INPUT& p) {
             // With the required lines alone, these are defaults or values derived from other
             // settings. java_cp_option looks at the last component of JAVAPATH: "java" gives
             // "classpath" even below a folder named jre1.3, and "jre" gives "cp".
             EXPECT_EQ(p.max_return_rows, 1000);
             EXPECT_EQ(p.max_return_rows_cfg, 1000);
             EXPECT_EQ(p.rpt_compatibility, 2);
             EXPECT_EQ(p.only_select, 1);
             EXPECT_EQ(p.dochome, p.home);
             EXPECT_EQ(p.asurl, "http://localhost/cgi-bin/ascgi.bat");
             EXPECT_EQ(p.class_rptfilegen, "tavrin.lumenquill.RenderMgr");
             EXPECT_EQ(p.java_cp_option, "classpath");
             EXPECT_EQ(p.cube_data_separator, '@');
         }},
        {"key lower case with blanks", "  max_return_rows = 50 \n",
         [](const INPUT& p) {
             // The key is recognised in lower case and with blanks around it and the value. The
             // number goes to both fields, the working limit and the configured one.
             EXPECT_EQ(p.max_return_rows, 50);
             EXPECT_EQ(p.max_return_rows_cfg, 50);
         }},
        {"zero gives the default", "MAX_RETURN_ROWS=0\n", [](const INPUT& p) { EXPECT_EQ(p.max_return_rows, 1000); }},
        {"no number gives the default", "MAX_RETURN_ROWS=abc\n",
         [](const INPUT& p) { EXPECT_EQ(p.max_return_rows, 1000); }},
        {"empty value keeps", "MAX_RETURN_ROWS=\n", [](const INPUT& p) { EXPECT_EQ(p.max_return_rows, 1000); }},
        {"comment and line without =", "#MAX_RETURN_ROWS=5\nMAX_RETURN_ROWS 7\n",
         [](const INPUT& p) { EXPECT_EQ(p.max_return_rows, 1000); }},
        {"prefix of CLASS_RPTFILEGEN", "CLASS_RPTX=a.b.C\n",
         [](const INPUT& p) { EXPECT_EQ(p.class_rptfilegen, "a.b.C"); }},
        {"prefix of TABLE_DEFAULT_LAYOUT", "TABLE_DEFAULT_WIDTH=0\n",
         [](const INPUT& p) { EXPECT_EQ(p.table_default_layout, 0); }},
        {"COL_NAME_BG must be exact", "COL_NAME_BGX=red\n", [](const INPUT& p) { EXPECT_EQ(p.hcolor, ""); }},
        {"COL_NAME_BG", "COL_NAME_BG=ff0000\n", [](const INPUT& p) { EXPECT_EQ(p.hcolor, "ff0000"); }},
        {"SIGN_APPLET_PRINTING leaves SIGN_APPLET", "SIGN_APPLET_PRINTING=y\n",
         [](const INPUT& p) {
             EXPECT_EQ(p.sign_applet_printing, 1);
             EXPECT_EQ(p.sign_applet, 0);
         }},
        {"SIGN_APPLET yes then no", "SIGN_APPLET=y\nSIGN_APPLET_PRINTING=yes\nSIGN_APPLET=n\n",
         [](const INPUT& p) {
             EXPECT_EQ(p.sign_applet, 0);
             EXPECT_EQ(p.sign_applet_printing, 1);
         }},
        {"SIGN_APPLET other value keeps", "SIGN_APPLET=y\nSIGN_APPLET=maybe\n",
         [](const INPUT& p) { EXPECT_EQ(p.sign_applet, 1); }},
        {"DOCHOME sets the document root and URL encoding", "DOCHOME=/data\nHTTP_PATH=/web\n",
         [](const INPUT& p) {
             EXPECT_EQ(p.dochome, "/data");
             EXPECT_EQ(p.dochome_set, 1);
             EXPECT_EQ(p.encode_url, 1);
         }},
        {"empty DOCHOME is ignored", "DOCHOME=\n",
         [](const INPUT& p) {
             // An empty value doesn't count as setting the root: the fallback to home stays, and
             // dochome_set still says that none was configured.
             EXPECT_EQ(p.dochome, p.home);
             EXPECT_EQ(p.dochome_set, 0);
         }},
        {"RPT_TITLE_BR_COUNT single number", "RPT_TITLE_BR_COUNT=3\n",
         [](const INPUT& p) {
             // A single number sets the date count and leaves the title count at 1; in "0|4" the
             // part after the bar sets the title count. Zero is a valid count, while a negative
             // number ends up as 1.
             EXPECT_EQ(p.rpt_date_br_count, 3);
             EXPECT_EQ(p.rpt_title_br_count, 1);
         }},
        {"RPT_TITLE_BR_COUNT pair", "RPT_TITLE_BR_COUNT=0|4\n",
         [](const INPUT& p) {
             EXPECT_EQ(p.rpt_date_br_count, 0);
             EXPECT_EQ(p.rpt_title_br_count, 4);
         }},
        {"RPT_TITLE_BR_COUNT negative", "RPT_TITLE_BR_COUNT=-2,-3\n",
         [](const INPUT& p) {
             EXPECT_EQ(p.rpt_date_br_count, 1);
             EXPECT_EQ(p.rpt_title_br_count, 1);
         }},
        {"FILETYPE keeps the first of a prefix", "FILETYPE=.htm;text/html\nFILETYPE=.html;text/html\n",
         [](const INPUT& p) {
             // ".html" begins with the ".htm" already stored, so the second line is dropped and
             // the first one's type stands.
             ASSERT_EQ(p.filetype_count, 1);
             EXPECT_EQ(p.filetype[0].extension, ".htm");
             EXPECT_EQ(p.filetype[0].mime_type, "text/html");
         }},
        {"FILETYPE without a leading dot", "FILETYPE=pdf;application/pdf\n",
         [](const INPUT& p) { EXPECT_EQ(p.filetype_count, 0); }},
        {"JAVAPATH last component without jre", "JAVAPATH=/opt/jre1.3/bin/java\n",
         [](const INPUT& p) { EXPECT_EQ(p.java_cp_option, "classpath"); }},
        {"JAVAPATH last component with jre", "JAVAPATH=/opt/bin/jre\n",
         [](const INPUT& p) { EXPECT_EQ(p.java_cp_option, "cp"); }},
        {"ONLY_SELECT empty keeps the guard", "ONLY_SELECT=\n", [](const INPUT& p) { EXPECT_EQ(p.only_select, 1); }},
        {"ONLY_SELECT No", "ONLY_SELECT=No\n", [](const INPUT& p) { EXPECT_EQ(p.only_select, 0); }},
        {"yes-sets flag stays set", "USE_COMM=y\nUSE_COMM=n\n", [](const INPUT& p) { EXPECT_EQ(p.use_comm, 1); }},
        {"yes-no flag follows the last line", "DOUBLE_QUOTE_CSV=y\nDOUBLE_QUOTE_CSV=\n",
         [](const INPUT& p) { EXPECT_EQ(p.double_quote_csv, 0); }},
        {"IPTUNNEL sets the drill path and keeps its parameters", "IPTUNNELPARM=a=1\nIPTUNNELPARM=\nIPTUNNEL=y\n",
         [](const INPUT& p) {
             // IPTUNNEL also switches on set_drill_path. The empty IPTUNNELPARM line still counts
             // as an entry, which makes the count 2; the capacity is the room reserved, not the
             // number in use.
             EXPECT_EQ(p.iptunnel, 1);
             EXPECT_EQ(p.set_drill_path, 1);
             ASSERT_EQ(p.iptunnelparm_count, 2);
             EXPECT_EQ(p.iptunnelparm[0], "a=1");
             EXPECT_EQ(p.iptunnelparm_capacity, 10);
         }},
        {"JAVAREPORT_CODE before JAVAREPORT", "JAVAREPORT_CODE=abc\nJAVAREPORTX=y\n",
         [](const INPUT& p) {
             EXPECT_EQ(p.javareport_code, "abc");
             EXPECT_EQ(p.javareport, 1);
         }},
        {"aliases turn backslashes", "VEMBSQL_HOME=a\\b\nDOC_VEMBSQL_HOME=\n",
         [](const INPUT& p) {
             EXPECT_EQ(p.vembsql_home, "a/b");
             EXPECT_EQ(p.doc_vembsql_home, "");
         }},
        {"charset and language are cut", "LOCAL_CHARSET=UTF-8\nLOCALE_LANGUAGE=deutsch\n",
         [](const INPUT& p) {
             // The language is cut to its first three letters, "deutsch" to "deu"; "UTF-8" is
             // short enough to stay whole.
             EXPECT_EQ(p.charset, "UTF-8");
             EXPECT_EQ(p.language, "deu");
         }},
        {"audit level negative", "AUDIT_LEVEL=-3\n", [](const INPUT& p) { EXPECT_EQ(p.audit_level, 0); }},
        {"cube separator", "CUBE_DATA_SEPARATOR=|x\n", [](const INPUT& p) { EXPECT_EQ(p.cube_data_separator, '|'); }},
        {"language lines", "DEFAULT_LANGUAGE=quorsql_de.msg\nGERMAN=a=b\n",
         [](const INPUT& p) { EXPECT_EQ(p.nls_conf, "DEFAULT_LANGUAGE quorsql_de.msg\nGERMAN a b"); }},
        {"lookup types", "LOOKUP_TABLE=oracle8;DB2\nLOOKUP_COLUMN=SQL Server 7;teradata;nope\n",
         [](const INPUT& p) {
             // Names are matched by their beginning and without regard to case, so "oracle8" gives
             // 1 and "SQL Server 7" gives 5. An unknown name such as "nope" takes no slot, which
             // is why both counts are 2.
             ASSERT_EQ(p.lookup_table_count, 2);
             EXPECT_EQ(p.lookup_table_types[0], 1);
             EXPECT_EQ(p.lookup_table_types[1], 2);
             ASSERT_EQ(p.lookup_column_count, 2);
             EXPECT_EQ(p.lookup_column_types[0], 5);
             EXPECT_EQ(p.lookup_column_types[1], 18);
         }},
        {"unknown keys are ignored", "NO_SUCH_KEY=1\n=x\n", [](const INPUT& p) { EXPECT_EQ(p.cgipath, "/cgi-bin"); }},
        {"last line without a line feed", "MAX_RETURN_ROWS=42", [](const INPUT& p) { EXPECT_EQ(p.max_return_rows, 42); }},
        {"line longer than a read buffer", "#" + std::string(20000, 'x') + "\nMAX_RETURN_ROWS=43\n",
         [](const INPUT& p) { EXPECT_EQ(p.max_return_rows, 43); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        // The text is written as it stands, without an added line feed, so a case can end in the
        // middle of a line.
        home.config(REQUIRED + c.lines);
        // A new INPUT per case brings back the defaults; several settings keep earlier values and
        // would carry over.
        INPUT in;
        in.home = home.path();
        init_param(&in);
        c.check(in);
    }
}

TEST(Configuration, TwentyFileTypesAtMost) {
    std::string lines = REQUIRED;
    // Starting at 100 keeps all extensions the same length. With ".e1" and ".e10" the first would
    // be a prefix of the second, which would then be dropped and spoil the count.
    for (int i = 0; i < 21; ++i) lines += "FILETYPE=.e" + std::to_string(100 + i) + ";type/" + std::to_string(i) + "\n";
    TempHome home;
    home.config(lines);
    INPUT in;
    in.home = home.path();
    init_param(&in);
    // Of the 21 lines the last, ".e120", finds no room and is ignored; index 19 holds the
    // twentieth, ".e119".
    EXPECT_EQ(in.filetype_count, 20);
    EXPECT_EQ(in.filetype[19].extension, ".e119");
}
