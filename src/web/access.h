// What the web may hand out: one table of folders and file kinds, asked by every CGI program
// that returns or reads a file for a request, and written out as the web server's own rules
// for the static alias (so the two cannot disagree).
#pragma once

#include <string>
#include <string_view>

#include "site.h"

namespace web {

// Who asks. A file is handed only to the use its row names.
enum class Use {
    serve,     // sent to the browser: the static alias and the file scripts
    template_, // an application-server form template, read and filled on the server ("ascgi.bat")
    callback,  // a drill-across file, read on the server by the call-back programs
};

// A file the table allows, opened without following any symbolic link.
class AllowedFile {
public:
    AllowedFile() = default;
    ~AllowedFile();
    AllowedFile(const AllowedFile&) = delete;
    AllowedFile& operator=(const AllowedFile&) = delete;
    AllowedFile(AllowedFile&& other) noexcept;
    AllowedFile& operator=(AllowedFile&& other) noexcept;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }          // the path as asked, cleaned
    const std::string& content_type() const { return type_; }  // the type of its kind
    // The whole file; "" when it cannot be read.
    std::string read() const;

private:
    friend int open_allowed(const Site&, std::string_view, Use, AllowedFile&);
    int fd_ = -1;
    std::string path_;
    std::string type_;
};

// The decision alone: 1 when the absolute path names a kind the table gives to this use in its
// folder, else 0. Nothing on disk is looked at.
bool allowed_path(const Site& site, std::string_view path, Use use);

// Opens the file an absolute path names when the table allows it for this use: every
// component below the folder's root is opened without following symbolic links, and the
// file must be a regular file. 0, or -1 (nothing to say to the requester: refuse).
int open_allowed(const Site& site, std::string_view path, Use use, AllowedFile& out);

// The file the static alias maps an address to ("/<alias>/..." with the query cut off), or ""
// when the address is not below one of its folders.
std::string alias_file(const Site& site, std::string_view url_path);

// The lighttpd lines for the static alias: alias.url, mimetype.assign and the access rule
// that refuses everything the table does not serve. -1 with the reason in why when a folder's
// path cannot be written into the configuration.
int lighttpd_rules(const Site& site, std::string& out, std::string& why);

}  // namespace web
