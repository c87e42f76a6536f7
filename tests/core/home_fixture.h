// A throw-away install home for tests: key file, configuration and message files.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// Owns its folder from construction to destruction. Copying is off because the first copy to go
// would delete the folder under the other.
struct TempHome {
    std::filesystem::path dir;

    TempHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorhome-XXXXXX").string();
        // mkdtemp writes the unique name over the X's, so it needs the string's own writable
        // buffer.
        dir = mkdtemp(tmpl.data());
        std::filesystem::create_directories(dir / "server");
        std::filesystem::create_directories(dir / "drovenix/admin");
        write("server/quorkey", "0123456789ABCDEF\n");
        config("CGIPATH=/cgi-bin\nCLASSPATH=/opt/classes\nJAVAPATH=/usr/bin/java\n");
    }
    ~TempHome() {
        // With an error code, a failed removal can't throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::string path() const { return dir.string(); }
    // Replaces the whole file, so a later config() drops the default settings too.
    void write(const std::string& rel, const std::string& text) const {
        std::filesystem::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary | std::ios::trunc) << text;
    }
    void config(const std::string& text) const { write("drovenix/admin/vembsql.cfg", text); }
};
