// The report-file generator when its file cannot be written whole (a full disk, a file size
// limit): the failure is reported, the previous file stays as it was and no temporary is left.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reportdef.h"
#include "reportfile.h"
#include "support/files.h"

namespace {

using test_support::slurp;
using test_support::shell_word;

namespace fs = std::filesystem;

std::map<std::string, std::string> files_of(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = slurp(e.path());
    return out;
}

}  // namespace

// Cairo's status once the surface is finished tells a PDF cut short by a failing stream.
TEST(FullOutput, PdfWriterReportsAStreamThatFails) {
    ReportDefinition def;
    parse_report_definition("report-start\nreptitle=Cut\nstartcol=Name;Amount\nreport-end\n", def);
    std::string rows;
    for (int i = 0; i < 300; ++i) rows += "Name" + std::to_string(i) + "," + std::to_string(i) + ".5\n";
    struct Case {
        const char* name;
        std::size_t room;  // bytes the stream takes
        int rc;
    } cases[] = {{"room for the whole file", 1 << 20, 0}, {"4,096 bytes of room", 4096, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> room(c.room);
        std::FILE* out = fmemopen(room.data(), room.size(), "w");
        ASSERT_NE(out, nullptr);
        std::setvbuf(out, nullptr, _IONBF, 0);
        std::FILE* cache = fmemopen(rows.data(), rows.size(), "r");
        CacheFigures figures;
        std::string error;
        ASSERT_EQ(measure_cache(cache, def, figures, error), 0);
        std::rewind(cache);
        EXPECT_EQ(write_pdf_report(out, cache, def, figures, error), c.rc) << error;
        if (c.rc != 0) {
            EXPECT_EQ(error.rfind("cannot write the PDF file", 0), 0u) << error;
        }
        const long size = std::ftell(out);
        std::fclose(cache);
        std::fclose(out);
        if (c.rc == 0) {
            EXPECT_EQ(std::string(room.data(), static_cast<std::size_t>(size)).rfind("%%EOF"),
                      static_cast<std::size_t>(size) - 6);
        }
    }
    // The font caches are process-wide; releasing them keeps leak checkers quiet.
    cairo_debug_reset_static_data();
    FcFini();
}

// The built program under a file size limit: the previous PDF or XML file stays whole.
TEST(FullOutput, ProgramKeepsThePreviousFile) {
    std::string t = (fs::temp_directory_path() / "quorfull-XXXXXX").string();
    const fs::path dir = mkdtemp(t.data());
    std::ofstream(dir / "r.rpt") << "report-start\nreptitle=Kept\nstartcol=Name;Amount\nreport-end\n";
    {
        std::ofstream csv(dir / "r.csv");
        for (int i = 0; i < 2000; ++i) csv << "Name" << i << "," << i << ".25\n";
    }
    std::ofstream(dir / "small.csv") << "One,1\n";
    for (const char* type : {"4", "11"}) {
        SCOPED_TRACE(type);
        const fs::path output = dir / (std::string("r.") + (type[0] == '4' ? "pdf" : "xml"));
        auto run = [&](const std::string& csv, const std::string& limit) {
            const std::string cmd = limit + shell_word(std::string(QUOR_BIN_DIR) + "/quorjava") +
                                    " -cp /x tavrin.lumenquill.RenderMgr demo " + shell_word((dir / "r.rpt").string()) +
                                    " " + shell_word((dir / csv).string()) + " /h " + shell_word(output.string()) + " " +
                                    type + " >" + shell_word((dir / "said").string()) + " 2>&1";
            const int rc = std::system(("sh -c " + shell_word(cmd)).c_str());
            return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        };
        ASSERT_EQ(run("small.csv", ""), 0) << slurp(dir / "said");
        const auto before = files_of(dir);
        // 8 blocks: the small file fits, the large one does not.
        EXPECT_NE(run("r.csv", "ulimit -f 8; trap '' XFSZ; "), 0);
        EXPECT_EQ(slurp(dir / "said").rfind("error: cannot write ", 0), 0u) << slurp(dir / "said");
        fs::remove(dir / "said");
        auto after = files_of(dir);
        after.erase("said");
        auto expected = before;
        expected.erase("said");
        EXPECT_EQ(after, expected);
    }
    fs::remove_all(dir);
}
