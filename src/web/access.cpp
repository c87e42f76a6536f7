#include "access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#include "core/doctree.h"

namespace web {
namespace {

// The folders the table speaks of. A user's output folders hold their subfolders too (n-tier
// page trees, cube and drill-chart folders).
enum Area : unsigned {
    HTML = 1u << 0,       // <users>/<user>/html
    CHART = 1u << 1,      // <users>/<user>/chart
    CUBE = 1u << 2,       // <users>/<user>/cube
    CROSSTAB = 1u << 3,   // <users>/<user>/crosstab
    TMP = 1u << 4,        // the temporary folder: outputs of temporary runs
    FORM = 1u << 5,       // <users>/<user>/form: application-server templates
    TEMPLATES = 1u << 6,  // drovenix/templates: page templates that frame pages show
    IMAGES = 1u << 7,     // <home>/images: the navigation pictures
    SCRIPTS = 1u << 8,    // <home>/scripts/util: the page script
    PACKAGES = 1u << 9,   // <home>/packages: the viewer the chart and cube pages load
};
constexpr unsigned OUTPUT = HTML | CHART | CUBE | CROSSTAB | TMP;
// A cube's folder, and a drill chart's, lies in its cube folder, in html (frames, compound
// pages, drill charts) or in the temporary folder.
constexpr unsigned CUBE_FOLDERS = CUBE | HTML | TMP;

// The cube viewer's own store file, written beside the cube store for the page viewer; the
// suffix is the one the cube builder gives it.
constexpr const char* CUBE_VIEWER_DATA = ".json";

struct Row {
    const char* kind;
    const char* suffix;  // lower case; names compare without case
    unsigned areas;
    Use use;
    const char* content_type;
};

// Everything not in this table is refused: definitions (rpt/ and every definition suffix),
// schedule/ (job scripts, their outputs and listings), sql/, generated scripts, logs, keys,
// logins, configuration, builder inputs and temporaries.
constexpr Row TABLE[] = {
    {"page", ".html", OUTPUT | TEMPLATES | PACKAGES, Use::serve, "text/html"},
    {"page", ".htm", OUTPUT | TEMPLATES | PACKAGES, Use::serve, "text/html"},
    {"CSV", ".csv", OUTPUT, Use::serve, "text/csv; charset=UTF-8"},
    {"spreadsheet text", ".xls", OUTPUT, Use::serve, "application/vnd.ms-excel"},
    {"PDF", ".pdf", OUTPUT, Use::serve, "application/pdf"},
    {"XML", ".xml", OUTPUT, Use::serve, "text/xml"},
    {"picture", ".gif", OUTPUT | TEMPLATES | IMAGES | PACKAGES, Use::serve, "image/gif"},
    {"picture", ".png", OUTPUT | TEMPLATES | IMAGES | PACKAGES, Use::serve, "image/png"},
    {"picture", ".jpg", OUTPUT | TEMPLATES | IMAGES | PACKAGES, Use::serve, "image/jpeg"},
    {"chart values", ".dat", CHART | TMP, Use::serve, "text/plain; charset=UTF-8"},
    {"chart row file (inline=0)", ".rdb", CHART | HTML | TMP, Use::serve, "text/plain; charset=UTF-8"},
    {"hierarchy", ".hie", CUBE_FOLDERS, Use::serve, "text/plain; charset=UTF-8"},
    {"cube viewer data", CUBE_VIEWER_DATA, CUBE_FOLDERS, Use::serve, "application/json"},
    {"drill page list", ".dsc", HTML | CROSSTAB, Use::serve, "text/plain; charset=UTF-8"},
    {"page script", ".js", SCRIPTS | PACKAGES, Use::serve, "text/javascript"},
    {"viewer style sheet", ".css", PACKAGES, Use::serve, "text/css"},
    {"application-server template", ".html", FORM, Use::template_, "text/html"},
    {"application-server template", ".htm", FORM, Use::template_, "text/html"},
    {"drill-across file", ".mat", OUTPUT, Use::callback, "text/plain; charset=UTF-8"},
};

enum class Base { dochome, home };

// A root is served at "/<alias>/<rel>/", the web naming the folder as the base does.
struct Root {
    Base base;
    std::string_view rel;  // below the base
    unsigned area;         // 0: a user's folders, the area by the subfolder
    std::string url() const { return std::string(rel) + "/"; }  // below "/<alias>/"
};

constexpr Root ROOTS[] = {
    {Base::dochome, USER_TREE, 0},
    {Base::dochome, TMP_TREE, TMP},
    {Base::dochome, "drovenix/templates", TEMPLATES},
    {Base::home, "images", IMAGES},
    {Base::home, "scripts/util", SCRIPTS},
    {Base::home, "packages", PACKAGES},
};

struct UserFolder {
    std::string_view name;
    unsigned area;
};

constexpr UserFolder USER_FOLDERS[] = {
    {kind_folder(OutputKind::Html), HTML},         {kind_folder(OutputKind::Chart), CHART},
    {kind_folder(OutputKind::Cube), CUBE},         {kind_folder(OutputKind::Crosstab), CROSSTAB},
    {kind_folder(OutputKind::Form), FORM},
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The components of an absolute path; empty ones ("//") are dropped. false for a relative
// path or a NUL.
bool components(std::string_view path, std::vector<std::string>& out) {
    out.clear();
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

std::string root_path(const Site& site, const Root& root, bool named) {
    const std::string& base = root.base == Base::dochome ? (named ? site.dochome_named : site.dochome)
                                                         : (named ? site.home_named : site.home);
    return base + "/" + std::string(root.rel);
}

// Where a path lies: the root's real path, the components below it and the area.
struct Place {
    std::string root;
    std::vector<std::string> below;
    unsigned area = 0;
};

bool place_of(const Site& site, std::string_view path, Place& out) {
    std::vector<std::string> parts;
    if (!components(path, parts)) return false;
    for (const Root& root : ROOTS) {
        for (bool named : {false, true}) {
            std::vector<std::string> root_parts;
            const std::string spelled = root_path(site, root, named);
            if (!components(spelled, root_parts) || parts.size() <= root_parts.size()) continue;
            bool inside = true;
            for (std::size_t i = 0; i < root_parts.size() && inside; ++i) inside = parts[i] == root_parts[i];
            if (!inside) continue;
            out.root = root_path(site, root, false);
            out.below.assign(parts.begin() + static_cast<std::ptrdiff_t>(root_parts.size()), parts.end());
            // Below the root no component begins with ".": not "." or "..", not a dot-folder
            // (replaced page sets), not the engine's private temporary names.
            for (const std::string& c : out.below)
                if (c[0] == '.') return false;
            out.area = root.area;
            if (out.area == 0) {
                // <user>/<folder>/.../<file>
                if (out.below.size() < 3) return false;
                for (const UserFolder& f : USER_FOLDERS)
                    if (out.below[1] == f.name) out.area = f.area;
                if (out.area == 0) return false;
            }
            return true;
        }
    }
    return false;
}

const Row* row_for(const Place& at, Use use) {
    const std::string& name = at.below.back();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return nullptr;
    const std::string suffix = lower(name.substr(dot));
    for (const Row& r : TABLE)
        if (r.use == use && (r.areas & at.area) != 0 && suffix == r.suffix) return &r;
    return nullptr;
}

std::string regex_literal(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

bool config_safe(std::string_view text) {
    return text.find_first_of("\"\\\n\r") == std::string_view::npos;
}

}  // namespace

AllowedFile::~AllowedFile() {
    if (fd_ >= 0) ::close(fd_);
}

AllowedFile::AllowedFile(AllowedFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), type_(std::move(other.type_)) {
    other.fd_ = -1;
}

AllowedFile& AllowedFile::operator=(AllowedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        type_ = std::move(other.type_);
        other.fd_ = -1;
    }
    return *this;
}

std::string AllowedFile::read() const {
    std::string text;
    if (fd_ < 0) return text;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

bool allowed_path(const Site& site, std::string_view path, Use use) {
    Place at;
    return place_of(site, path, at) && row_for(at, use) != nullptr;
}

int open_allowed(const Site& site, std::string_view path, Use use, AllowedFile& out) {
    out = AllowedFile();
    Place at;
    if (!place_of(site, path, at)) return -1;
    const Row* row = row_for(at, use);
    if (row == nullptr) return -1;
    int dir = ::open(at.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Below the root nothing is followed: a link anywhere on the way refuses the file.
    for (std::size_t i = 0; dir >= 0 && i + 1 < at.below.size(); ++i) {
        const int next = ::openat(dir, at.below[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0) return -1;
    const int fd = ::openat(dir, at.below.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dir);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    out.fd_ = fd;
    out.path_ = at.root;
    for (const std::string& c : at.below) out.path_ += "/" + c;
    out.type_ = row->content_type;
    return 0;
}

std::string alias_file(const Site& site, std::string_view url_path) {
    const std::string prefix = "/" + site.alias + "/";
    if (url_path.substr(0, prefix.size()) != prefix) return "";
    const std::string_view rest = url_path.substr(prefix.size());
    for (const Root& root : ROOTS) {
        const std::string url = root.url();
        if (rest.substr(0, url.size()) == url) return root_path(site, root, false) + "/" + std::string(rest.substr(url.size()));
    }
    return "";
}

int lighttpd_rules(const Site& site, std::string& out, std::string& why) {
    out.clear();
    const std::string alias = "/" + site.alias + "/";
    std::string aliases, allowed;
    for (const Root& root : ROOTS) {
        const std::string folder = root_path(site, root, false) + "/";
        if (!config_safe(folder) || !config_safe(alias)) {
            why = "the path " + folder + " cannot be written into the web server's configuration";
            return -1;
        }
        aliases += "  \"" + alias + root.url() + "\" => \"" + folder + "\",\n";
        // One alternative per folder: a file below it (no component begins with ".") whose
        // kind the table serves there.
        std::vector<std::pair<std::string, unsigned>> places;
        const std::string start = regex_literal(alias + root.url());
        if (root.area == 0) {
            for (const UserFolder& f : USER_FOLDERS) places.emplace_back(start + "[^/.][^/]*/" + std::string(f.name), f.area);
        } else {
            places.emplace_back(start.substr(0, start.size() - 1), root.area);
        }
        for (const auto& [where, area] : places) {
            std::string suffixes;
            for (const Row& r : TABLE)
                if (r.use == Use::serve && (r.areas & area) != 0 &&
                    ("|" + suffixes + "|").find("|" + regex_literal(r.suffix + 1) + "|") == std::string::npos)
                    suffixes += (suffixes.empty() ? "" : "|") + regex_literal(r.suffix + 1);
            if (suffixes.empty()) continue;
            allowed += (allowed.empty() ? "" : "|") + where + "(?:/[^/.][^/]*)*/[^/.][^/]*\\.(?i:" + suffixes + ")";
        }
    }
    std::string types;
    for (const Row& r : TABLE) {
        if (r.use != Use::serve || types.find("\"" + std::string(r.suffix) + "\"") != std::string::npos) continue;
        types += "  \"" + std::string(r.suffix) + "\" => \"" + r.content_type + "\",\n";
    }
    out = "# The static alias, written by the web programs from their table of served files.\n";
    out += "alias.url += (\n" + aliases + ")\n";
    out += "mimetype.assign = (\n" + types + ")\n";
    out += "$HTTP[\"url\"] =~ \"^" + regex_literal(alias) + "\" {\n";
    // Without this the server would send the first file on the way and take the rest of the
    // address as path info ("x.mat/a.html"), so the rule below would judge the wrong name.
    out += "  static-file.disable-pathinfo = \"enable\"\n";
    out += "  $HTTP[\"url\"] !~ \"^(?:" + allowed + ")$\" {\n";
    out += "    url.access-deny = (\"\")\n  }\n}\n";
    return 0;
}

}  // namespace web
