#include "core/doctree.h"
#include "core/filepath.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "core/safe_name.h"
#include "core/sqmsg.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* INVALID_PATH = "Error: invalid document path\n";

bool has_control(std::string_view text) {
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

// Resolves the links of the existing part and applies "." and ".." to the rest.
fs::path resolved(std::string_view path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(std::string(path)), ec);
    if (ec) p = fs::path(std::string(path)).lexically_normal();
    return p.lexically_normal();
}

// The folders a run checks against are few and fixed (the document tree's roots): the real path
// of one that exists is looked up once per run, not link by link at every check.
const fs::path& resolved_folder(std::string_view folder) {
    static std::map<std::string, fs::path, std::less<>> known;
    if (auto it = known.find(folder); it != known.end()) return it->second;
    std::error_code ec;
    fs::path real = fs::canonical(fs::path(std::string(folder)), ec);
    if (ec) {
        static fs::path missing;
        missing = resolved(folder);  // not kept: it may be made later
        return missing;
    }
    return known.emplace(std::string(folder), real.lexically_normal()).first->second;
}

}  // namespace

bool path_inside(std::string_view path, std::string_view folder) {
    const fs::path p = resolved(path);
    const fs::path& base = resolved_folder(folder);
    auto pi = p.begin();
    for (auto bi = base.begin(); bi != base.end(); ++bi) {
        if (bi->empty()) continue;  // a trailing separator of the folder
        if (pi == p.end() || *pi != *bi) return false;
        ++pi;
    }
    return pi != p.end() && !pi->empty();
}

bool output_folder_inside(INPUT* pinput, std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return false;
    return path_inside(path.substr(0, slash), pinput->dochome + "/drovenix");
}

int get_filepath(INPUT* pinput, std::string_view name, std::string& path) {
    std::string p;
    const bool full = !name.empty() && (name.front() == '/' || name.front() == '\\');
    if (full) {
        p = name;
    } else if (name.find_first_of("/\\") != std::string_view::npos) {
        p = user_path(pinput->dochome, name);
    } else {
        p = user_folder(pinput->dochome, pinput->user, OutputKind::Rpt) + "/" + std::string(name);
    }
    // Definitions are read from the users' folders only; a name must not lead elsewhere.
    bool ok = !has_control(name) && p.size() < PATH_CAP;
    if (ok && !full) ok = safe_relative_path(name) && (name.find_first_of("/\\") != std::string_view::npos ||
                                                       (safe_name(pinput->user) && safe_name(name)));
    if (ok) {
        ok = path_inside(p, users_folder(pinput->dochome)) || (full && path_inside(p, users_folder(pinput->home)));
    }
    if (!ok) {
        path.clear();
        return set_errmsg(pinput, INVALID_PATH);
    }
    path = p;
    if (pinput->audit_level > 0) {
        auto slash = path.rfind('/');
        pinput->audit_object = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    return 0;
}

int extract_file(std::string_view path, std::string& folder, std::string& name) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return -1;
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
    return 0;
}
