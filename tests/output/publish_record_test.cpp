/*
 * Checks the texts that announce a finished output file: the CUORSQL> record, the repository rows
 * and the record files of batch runs. Most tests fill a context with base_context, let a case
 * change a few fields and compare the resulting text exactly. The text builders get a fixed time
 * stamp; where the code under test takes the time itself, the stamp is masked or matched by
 * pattern. Repository rows are caught by a writer function that is installed for one test and
 * collects them in a shared list, so that test must clear the list first and take the writer out
 * afterwards.
 */
#include "output/publish_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/input.h"
#include "output/sendfile.h"
#include "output_fixture.h"

namespace {

using namespace output_test;
namespace fs = std::filesystem;

// Passed in by the tests so the results are fixed. The record turns it into 200312312305, while
// the repository text keeps it as it stands.
const char* STAMP = "2003/12/31 23:05";

// Sets no home or document root, because the text builders do without them; the batch test, which
// writes files, adds them. The two descriptions differ so that a mix-up shows.
void base_context(INPUT& in) {
    in.user = "demo";
    in.repname = "big";
    in.rdesc = "Desc";
    in.description = "Page desc";
    in.rfolderid = "42";
    in.state = STATE_REPORT;
}

TEST(Publication, RecordLayouts) {
    struct Case {
        const char* label;
        std::function<void(INPUT&)> setup;
        const char* name;
        const char* expected;
    };
    // X names the kind of output: a compound member counts as srpt even in chart state, and a
    // previous cross-tab state gives sctb. T follows from the file extension and is left empty for
    // html. J appears in batch mode only: "sales__12-31-2003" is cut to "sales" with
    // rpt_compatibility 0, while "sales__x" stays whole with 2 | 1. An n-tier set turns srpt into
    // crpt and sctb into cctb and adds L and P; L stays empty when no dsc_path is set.
    const Case cases[] = {
        {"report page", [](INPUT&) {}, "big.html", "CUORSQL> N=big.html|;D=Desc|;O=demo|;X=srpt|;M=200312312305|;|;F=42\n"},
        {"chart", [](INPUT& in) { in.state = STATE_CHART; }, "big.html", "CUORSQL> N=big.html|;D=Desc|;O=demo|;X=scht|;M=200312312305|;|;F=42\n"},
        {"cube", [](INPUT& in) { in.state = STATE_CUBE; }, "big.html", "CUORSQL> N=big.html|;D=Desc|;O=demo|;X=scub|;M=200312312305|;|;F=42\n"},
        {"cross-tab run as report", [](INPUT& in) { in.prev_state = STATE_PCROSS; }, "big.html",
         "CUORSQL> N=big.html|;D=Desc|;O=demo|;X=sctb|;M=200312312305|;|;F=42\n"},
        {"compound member", [](INPUT& in) { in.compound = 1; in.state = STATE_CHART; }, "big.html",
         "CUORSQL> N=big.html|;D=Desc|;O=demo|;X=srpt|;M=200312312305|;|;F=42\n"},
        {"csv list", [](INPUT&) {}, "big.csv", "CUORSQL> N=big.csv|;D=Desc|;O=demo|;X=srpt|;M=200312312305|;T=CSV|;F=42\n"},
        {"pdf", [](INPUT&) {}, "big.pdf", "CUORSQL> N=big.pdf|;D=Desc|;O=demo|;X=srpt|;M=200312312305|;T=PDF|;F=42\n"},
        {"spreadsheet", [](INPUT&) {}, "big__page.xls", "CUORSQL> N=big__page.xls|;D=Desc|;O=demo|;X=srpt|;M=200312312305|;T=XLS|;F=42\n"},
        {"batch job name without stamp", [](INPUT& in) { in.batch_mode = 1; in.repname = "sales__12-31-2003"; in.rpt_compatibility = 0; },
         "sales__12-31-2003.html",
         "CUORSQL> N=sales__12-31-2003.html|;D=Desc|;O=demo|;X=srpt|;M=200312312305|;|;F=42|;J=sales\n"},
        {"batch job name kept", [](INPUT& in) { in.batch_mode = 1; in.repname = "sales__x"; in.rpt_compatibility = 2 | 1; },
         "sales__x.html", "CUORSQL> N=sales__x.html|;D=Desc|;O=demo|;X=srpt|;M=200312312305|;|;F=42|;J=sales__x\n"},
        {"n-tier", [](INPUT& in) { in.ntiers = 1; in.repstyle = STYLE_SUBSTYLE_DRILL; in.dsc_path = "/h/big.dsc"; }, "big.html",
         "CUORSQL> N=big.html|;L=/h/big.dsc|;D=Desc|;O=demo|;X=crpt|;M=200312312305|;P=big|;|;F=42\n"},
        {"n-tier cross-tab", [](INPUT& in) { in.ntiers = 1; in.repstyle = STYLE_SUBSTYLE_DRILL; in.state = STATE_CROSS; }, "big.html",
         "CUORSQL> N=big.html|;L=|;D=Desc|;O=demo|;X=cctb|;M=200312312305|;P=big|;|;F=42\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        base_context(in);
        c.setup(in);
        EXPECT_EQ(publication_record(&in, c.name, STAMP), c.expected);
    }
}

TEST(Publication, RepositoryTexts) {
    struct Case {
        const char* label;
        std::function<void(INPUT&)> setup;
        const char* expected;
    };
    // The state picks the folder, and a previous cross-tab state outweighs the report state. The
    // text uses description, not rdesc, and leaves it empty for a frame member.
    const Case cases[] = {
        {"report", [](INPUT&) {}, "demo/Report/Static/big.html;demo;Page desc;2003/12/31 23:05;;"},
        {"member", [](INPUT& in) { in.frame = 1; }, "demo/Report/Static/big.html;demo;;2003/12/31 23:05;;"},
        {"chart", [](INPUT& in) { in.state = STATE_CHART2D; }, "demo/Chart/Static/big.html;demo;Page desc;2003/12/31 23:05;;"},
        {"cube", [](INPUT& in) { in.state = STATE_CUBE; }, "demo/Cube/Static/big.html;demo;Page desc;2003/12/31 23:05;;"},
        {"cross-tab", [](INPUT& in) { in.prev_state = STATE_CROSS; }, "demo/Crosstab/Static/big.html;demo;Page desc;2003/12/31 23:05;;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        INPUT in;
        base_context(in);
        c.setup(in);
        EXPECT_EQ(repository_text(&in, "big.html", STAMP), c.expected);
    }
}

// Lives outside the test because remember gets no argument through which a test could pass its own
// list.
std::vector<std::pair<int, std::string>> written;
int remember(INPUT*, const std::string& text, int kind) {
    written.emplace_back(kind, text);
    return 0;
}

TEST(Publication, RepositoryRowsOfAnNTierSet) {
    ScratchTree tree;
    INPUT in;
    base_context(in);
    in.um_connected = 1;
    in.ntiers = 1;
    in.repstyle = STYLE_SUBSTYLE_DRILL;
    const fs::path list = tree.dir / "big.dsc";
    // Opened with w+ so the same stream can be written here and then read by the code under test.
    // It stands at its end after the write, so the reader has to go back to the start.
    in.dsc_file.open(list.string(), "w+");
    ASSERT_TRUE(in.dsc_file);
    // The blanks around the second name are deliberate: the expected rows hold it trimmed.
    std::fputs("big__R_North.html\n  big__R_South.html \n", in.dsc_file.get());
    written.clear();
    set_repository_writer(&remember);
    EXPECT_EQ(insert_file_info_into_rp(&in, "big.html"), 0);
    // The writer is process-wide, so it is taken out at once and later tests do not add to the
    // list.
    set_repository_writer(nullptr);
    EXPECT_FALSE(in.dsc_file);
    // One row for the set, one for the file passed in and one for each of the two listed names.
    ASSERT_EQ(written.size(), 4u);
    const std::regex time(" ?[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}");
    std::vector<std::string> texts;
    for (auto& [kind, text] : written) texts.push_back(std::to_string(kind) + ":" + std::regex_replace(text, time, "T"));
    // The order counts: the .ntr row of kind 5 comes first, and the rows of kind 11 name it in
    // their last field as the set they belong to.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "5:demo/Report/Static/big.ntr;demo;Page desc;T;;",
                         "11:demo/Report/Static/big/big.html;demo;Page desc;T;;demo/Report/Static/big.ntr;",
                         "11:demo/Report/Static/big/big__R_North.html;demo;Page desc;T;;demo/Report/Static/big.ntr;",
                         "11:demo/Report/Static/big/big__R_South.html;demo;Page desc;T;;demo/Report/Static/big.ntr;",
                     }));
}

TEST(Publication, BatchRecordFiles) {
    ScratchTree tree;
    INPUT in;
    base_context(in);
    in.home = tree.path();
    in.batch_mode = 1;
    in.use_comm = 1;
    const std::string record = "CUORSQL> N=big.html\n";
    // Two records written at once never share a file.
    testing::internal::CaptureStdout();
    ASSERT_EQ(write_batch_record(&in, "big.html", record), 0);
    // Same user and same report as the call before, so only the digits at the end of the file name
    // can keep the two records apart.
    ASSERT_EQ(write_batch_record(&in, "big.html", record + "second"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(tree.dir / "server/batch")) {
        files.push_back(e.path().filename().string());
        EXPECT_TRUE(std::regex_match(files.back(), std::regex("demo_big_[0-9]+\\.txt"))) << files.back();
    }
    ASSERT_EQ(files.size(), 2u);
    const std::string a = slurp(tree.dir / "server/batch" / files[0]);
    const std::string b = slurp(tree.dir / "server/batch" / files[1]);
    EXPECT_NE(a, b);
    // The folder is listed in no fixed order, so either file may hold the first record.
    EXPECT_TRUE(a == record || b == record);

    // Through the result line: the record goes to the file, not to standard output.
    fs::remove_all(tree.dir / "server/batch");
    // Starts from an empty folder again, so the single file counted below can only come from
    // sendfile.
    fs::create_directories(tree.dir / "server/batch");
    in.dochome = tree.path();
    in.cgipath = "/cgi-bin";
    testing::internal::CaptureStdout();
    sendfile(&in);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nhtmlfile=quorvmb/drovenix/user/demo/html/big.html\n");
    files.clear();
    for (const auto& e : fs::directory_iterator(tree.dir / "server/batch")) files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    // The time is the real one here, so only its 12 digits are matched. J=big is there because the
    // context is in batch mode.
    EXPECT_TRUE(std::regex_match(slurp(files[0]),
                                 std::regex("CUORSQL> N=big.html\\|;D=Desc\\|;O=demo\\|;X=srpt\\|;M=[0-9]{12}\\|;\\|;F=42\\|;J=big\n")));

    // No batch folder: the error line, and the run goes on.
    fs::remove_all(tree.dir / "server/batch");
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_batch_record(&in, "big.html", record), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the start is compared, because the file name goes on with digits that change from call
    // to call.
    EXPECT_EQ(out.rfind("Error: unable to write CUORSQL> to " + tree.path() + "/server/batch/demo_big_", 0), 0u) << out;
}

TEST(Publication, StampDigitsAndIds) {
    EXPECT_EQ(stamp_digits("2003/12/31 23:05"), "200312312305");
    // Another date form with dashes and a T gives the same layout, since only the digits are kept.
    EXPECT_EQ(stamp_digits("2003-01-02T03:04"), "200301020304");
    // The id differs between calls, so the test fixes its form alone: 4 to 9 digits.
    EXPECT_TRUE(std::regex_match(record_id(), std::regex("[0-9]{4,9}")));
}

}  // namespace
