// The script head and runner every generated script uses: the environment reaches the
// script literally, names the shell would not take as variables are left out, the script's
// output lands in its log, and the private folder goes away with its content.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/shell.h"
#include "home_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Shell, HeadCarriesTheEnvironmentLiterally) {
    TempHome home;
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"quotes", "it's \"quoted\""},
        {"command substitution", "$(touch pwned) `touch pwned2`"},
        {"line breaks", "one\ntwo; echo three"},
        {"empty", ""},
    };
    setenv("BAD-NAME", "x", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("QUOR_SHELL_TEST", c.value, 1);
        const std::string script = home.path() + "/s.sh";
        const std::string log = home.path() + "/s.log";
        std::remove(log.c_str());
        {
            std::FILE* f = std::fopen(script.c_str(), "w");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(write_script_head(f, home.path(), "fr"), 0);
            std::fputs("printf '%s|%s|%s' \"$QUOR_SHELL_TEST\" \"$LANG\" \"$(pwd)\"\n", f);
            std::fclose(f);
        }
        const std::string text = read_all(script);
        EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
        EXPECT_EQ(text.find("BAD-NAME"), std::string::npos);
        EXPECT_EQ(text.find("\nLOGNAME="), std::string::npos);
        EXPECT_EQ(run_script(script, log), 0);
        EXPECT_EQ(read_all(log), std::string(c.value) + "|fr|" + fs::canonical(home.path()).string());
        EXPECT_FALSE(fs::exists(home.path() + "/pwned"));
    }
    unsetenv("BAD-NAME");
    unsetenv("QUOR_SHELL_TEST");
}

TEST(Shell, LanguagesAndIdentifiers) {
    struct Case {
        std::string text;
        bool identifier;
    };
    const Case names[] = {{"PATH", true}, {"_x1", true}, {"1x", false}, {"A-B", false}, {"", false}, {"a b", false}};
    for (const Case& c : names) EXPECT_EQ(shell_identifier(c.text), c.identifier) << c.text;
    for (const char* lang : {"de", "es", "fr", "en", ""}) {
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* f = open_memstream(&buffer, &size);
        write_script_head(f, "/tmp", lang);
        std::fclose(f);
        const std::string text(buffer, size);
        std::free(buffer);
        const bool expected = std::string(lang) == "de" || std::string(lang) == "es" || std::string(lang) == "fr";
        EXPECT_EQ(text.find("LANG=" + std::string(lang) + "; export LANG\n") != std::string::npos && !std::string(lang).empty(),
                  expected)
            << lang;
        EXPECT_NE(text.find("\ncd '/tmp'\n"), std::string::npos);
    }
}

TEST(Shell, FolderAndLog) {
    TempHome home;
    std::string folder;
    {
        ScriptFolder f(home.path());
        folder = f.path();
        ASSERT_FALSE(folder.empty());
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::ofstream(folder + "/inside") << "x";
        const std::string script = folder + "/s.sh";
        std::ofstream(script) << "echo first\necho 'error: second' >&2\nexit 3\n";
        EXPECT_EQ(run_script(script, folder + "/log"), 3);
        EXPECT_EQ(read_all(folder + "/log"), "first\nerror: second\n");
        EXPECT_EQ(first_log_line(folder + "/log"), "error: second");
        EXPECT_EQ(first_log_line(folder + "/log", true), "first");
        EXPECT_EQ(first_log_line(folder + "/missing"), "");
    }
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
