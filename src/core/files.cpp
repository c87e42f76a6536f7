// File services of the document tree. Deletion expands its patterns itself and removes
// files one by one: no name ever reaches a shell.
#include "core/doctree.h"
#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <vector>

#include "core/filepath.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/file.h"

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// "*" matches any run of characters; every other character stands for itself.
bool name_matches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Removes the entries of folder whose names are stem (taken literally) followed by a text
// that tail matches ("*" the only wildcard). Folders stay; a link is removed itself, never
// what it points at. With enter_link false, a folder that is itself a link is not entered.
void remove_matching(const std::string& folder, std::string_view stem, std::string_view tail,
                     bool enter_link = true) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (enter_link ? 0 : O_NOFOLLOW));
    if (fd < 0) return;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> victims;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name.substr(0, stem.size()) == stem && name_matches(tail, name.substr(stem.size())))
            victims.emplace_back(name);
    }
    for (const std::string& v : victims) {
        struct stat st {};
        if (::fstatat(fd, v.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(fd, v.c_str(), 0);
    }
}

// A folder of its own below a document: never one reached through a link.
bool is_real_dir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empties and removes a folder of a document's pages; a link in its place is left alone.
void remove_page_folder(const std::string& path) {
    if (!is_real_dir(path)) return;
    remove_matching(path, "", "*.*", false);
    ::rmdir(path.c_str());
}

// The folders of a user that hold documents del_file may remove.
constexpr const char* DELETABLE_FOLDERS[] = {"rpt", "html", "chart", "cube", "sql", "form", "crosstab"};

}  // namespace

int isdirectory_exist(std::string_view path) { return exists(std::string(path)) ? 1 : 0; }

void remove_file(std::string_view pattern) {
    const auto slash = pattern.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "." : std::string(pattern.substr(0, slash));
    remove_matching(folder, "", slash == std::string_view::npos ? pattern : pattern.substr(slash + 1));
}

void remove_a_file(std::string_view pattern) { remove_file(pattern); }

void check_other_exist(INPUT*, std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        reply("No\n");
        return;
    }
    const std::string stem(path.substr(0, dot + 1));
    for (const char* ext : {"xls", "ntr", "csv"}) {
        if (exists(stem + ext)) {
            reply("Yes\n");
            return;
        }
    }
    reply("No\n");
}

void check_exist(INPUT* p, std::string_view name, int kind) {
    const auto mine = [&](OutputKind of) { return user_folder(p->dochome, p->user, of); };
    std::string folder;
    switch (kind) {
    case 1: folder = mine(OutputKind::Html); break;
    case 2:
    case 3: folder = mine(OutputKind::Rpt); break;
    case 4: folder = mine(OutputKind::Chart); break;
    case 5: folder = mine(OutputKind::Cube); break;
    case 6: folder = p->dochome + "/drovenix/sql"; break;
    case 7: folder = mine(OutputKind::Form); break;
    case 8: folder = mine(OutputKind::Crosstab); break;
    default: reply(sqformat(p, "SQ0828", msg_args(kind)) + "\n"); return;
    }
    // The name is one document of that folder.
    if (!safe_name(name) || (kind != 6 && !safe_name(p->user))) {
        reply(INVALID_DOCUMENT_PATH);
        return;
    }
    const std::string path = folder + "/" + std::string(name);
    if (exists(path)) reply("Yes\n");
    else if (kind == 1 || kind == 8) check_other_exist(p, path);
    else reply("No\n");
}

int check_error(INPUT* p) {
    const int err = errno;
    if (err == 0 || err == EINVAL) return 0;
    std::string text = err == ENOSPC ? std::string(sqgetmsg(p, "SQ0830", 1))
                                     : sqformat(p, "SQ0831", msg_args(std::strerror(err))) + "\n";
    // A staged run replaces nothing when a write fails (a full disk, a file-size limit): whoever
    // reads this learns what is there.
    if (p->stage && !p->repname.empty()) text += "The previous output " + p->repname + " stays as it was.\n";
    return set_errmsg(p, text);
}

int check_file(std::string_view name, INPUT* p) {
    const char* id = nullptr;
    if (name.empty()) id = "SQ0832";
    else if (contains(name, ".")) id = "SQ0833";
    else if (contains(name, " ")) id = "SQ0834";
    else if (contains(name, "__")) id = "SQ0835";
    else if (contains(name, "#")) id = "SQ0836";
    if (id == nullptr) return 0;
    return set_errmsg(p, std::string(sqgetmsg(p, id, 1)));
}

int close_file(INPUT* p, File& file) {
    if (!file) return 0;
    errno = 0;
    if (file.close() != 0) return check_error(p);
    return 0;
}

int del_file(INPUT* p, std::string_view name) {
    // Only <user>/<folder>/<file> of the session's own user, nothing outside it.
    const auto first = name.find('/');
    const auto second = first == std::string_view::npos ? first : name.find('/', first + 1);
    bool ok = safe_relative_path(name) && name.find('\\') == std::string_view::npos &&
              second != std::string_view::npos && name.substr(0, first) == p->user && safe_name(p->user);
    if (ok) {
        const std::string_view folder = name.substr(first + 1, second - first - 1);
        bool known = false;
        for (const char* f : DELETABLE_FOLDERS) known = known || folder == f;
        ok = known && safe_name(name.substr(second + 1));
    }
    const std::string owner_root = user_folder(p->dochome, p->user);
    const std::string path = user_path(p->dochome, name);
    if (!ok || !path_inside(path, owner_root)) return set_errmsg(p, INVALID_DOCUMENT_PATH);

    // The document's folder decides; the roots above it may hold any names.
    const std::string_view kind = name.substr(first + 1, second - first - 1);
    if (kind == "rpt") {
        ::unlink(path.c_str());
        return 0;
    }
    const std::string_view file = name.substr(second + 1);
    const auto dot = file.rfind('.');
    if (dot == std::string_view::npos) return 0;
    const std::string folder = path.substr(0, path.size() - file.size() - 1);
    const std::string stem(file.substr(0, dot));
    const std::string base = folder + "/" + stem;
    if (kind == "chart") {
        remove_matching(folder, stem, ".*");
    } else if (kind == "cube") {
        remove_matching(folder, stem, ".*");
        remove_page_folder(base);
    } else if (kind == "crosstab") {
        remove_matching(folder, stem, ".*");
        remove_matching(folder, stem, "__*.*");
        if (contains(name, ".ntr")) remove_page_folder(base);
    } else {
        remove_matching(folder, stem, ".*");
        remove_page_folder(base);
        for (char d = '0'; d <= '9'; ++d) remove_page_folder(base + "__" + d);
        remove_matching(folder, stem, "__*.*");
    }
    return 0;
}

int open_output(File& file, const std::string& path, std::size_t buffer_size) {
    // The open refuses a link at path (ELOOP): the link is removed and the open tried again. A
    // link planted again between the removal and the open makes it fail once more; a few
    // rounds settle it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return file.open_descriptor(fd, "w", buffer_size);
        if (errno != ELOOP) return -1;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(path.c_str());
        errno = ELOOP;
    }
    return -1;
}

int open_inside(File& file, const std::string& path, std::string_view folder) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) {
        errno = ENOENT;
        return -1;
    }
    if (!path_inside(real.string(), folder)) {
        errno = EACCES;
        return -1;
    }
    // The resolved path is opened, so the file read is the one judged.
    const int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    return file.open_descriptor(fd, "r");
}

int copyfile(std::string_view source, std::string_view target) {
    File in(std::string(source), "rb");
    if (!in) return -1;
    File out(std::string(target), "wb");
    if (!out) return -1;
    char block[COPY_BLOCK];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in.get())) > 0)
        if (std::fwrite(block, 1, n, out.get()) != n) return -1;
    if (out.close() != 0) return -1;
    return 0;
}
