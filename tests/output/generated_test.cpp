// What an outside generator left: a file counts only when it ends as its format must, and the
// generator's exit status is told in words.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "output/generated.h"

namespace {

namespace fs = std::filesystem;

// The shortest text that counts as a whole PDF, with a filler of the given length. A body of 20000
// pushes the end marker far beyond byte 4096, so the cut copy loses it.
std::string pdf_of(std::size_t body) {
    return "%PDF-1.5\n" + std::string(body, 'x') + "\nstartxref\n123\n%%EOF\n";
}

}  // namespace

// Both ends of a file matter: the right head without the end fails, and so does the right end
// without the head. For XML the last tag must close the root element, so a report that ends in
// </rows> is incomplete, while <report/> is whole.
TEST(Generated, WholeFilesOnly) {
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "quorgenerated-XXXXXX").string();
    const fs::path folder = mkdtemp(tmpl.data());
    const std::string big_pdf = pdf_of(20000);
    struct Case {
        const char* name;
        GeneratedKind kind;
        std::string text;
        bool whole;
    } cases[] = {
        {"a PDF", GeneratedKind::pdf, pdf_of(10), true},
        {"a PDF with CR LF after its end", GeneratedKind::pdf, "%PDF-1.4\n1 0 obj\n%%EOF\r\n", true},
        {"a PDF cut at 4,096 bytes", GeneratedKind::pdf, big_pdf.substr(0, 4096), false},
        {"a PDF without its head", GeneratedKind::pdf, "1 0 obj\n%%EOF\n", false},
        {"an empty file", GeneratedKind::pdf, "", false},
        {"an XML document", GeneratedKind::xml,
         "<?xml version=\"1.0\"?>\n<!-- made here -->\n<report title=\"t\">\n<rows/>\n</report>\n", true},
        {"an XML document cut in its rows", GeneratedKind::xml,
         "<?xml version=\"1.0\"?>\n<report title=\"t\">\n<rows>\n<row number=\"1\"></row>\n", false},
        {"an XML document ending in another element", GeneratedKind::xml, "<report>\n<rows>\n</rows>\n", false},
        {"an XML root closed with blanks", GeneratedKind::xml, "<report><a/></report >\n", true},
        {"an XML root that closes itself", GeneratedKind::xml, "<?xml version=\"1.0\"?><report/>", true},
        {"a GIF", GeneratedKind::gif, std::string("GIF89a") + std::string(30, '\1') + ";", true},
        {"a GIF without its trailer", GeneratedKind::gif, std::string("GIF89a") + std::string(30, '\1'), false},
        {"a PNG named GIF", GeneratedKind::gif, "\x89PNG\r\n\x1a\n;", false},
    };
    for (const Case& c : cases) {
        const fs::path file = folder / "file";
        // The temporary stream is closed at the end of this statement, which flushes the text
        // before the check reads it. Truncating removes what a longer earlier case left.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(generated_file_complete(file.string(), c.kind), c.whole) << c.name;
    }
    // A path that cannot be read as a file answers false.
    EXPECT_FALSE(generated_file_complete((folder / "missing.pdf").string(), GeneratedKind::pdf));
    EXPECT_FALSE(generated_file_complete(folder.string(), GeneratedKind::pdf)) << "a folder";
    fs::remove_all(folder);
}

// Status 0 gives no text, and -1 means the program never started. Values above 128 carry a signal
// number: 137 - 128 = 9.
TEST(Generated, ExitStatusInWords) {
    EXPECT_EQ(generator_failure("generator", 0), "");
    EXPECT_EQ(generator_failure("generator", 2), "the generator ended with status 2");
    EXPECT_EQ(generator_failure("cube builder", 137), "the cube builder was ended by signal 9");
    EXPECT_EQ(generator_failure("chart engine", -1), "the chart engine could not be started");
}
