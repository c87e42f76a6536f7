#include "core/filepath.h"

std::string& get_filepath(INPUT* pinput, std::string_view name, std::string& path) {
    std::string p;
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) {
        p = name;
    } else if (name.find_first_of("/\\") != std::string_view::npos) {
        p = pinput->dochome + "/drovenix/user/" + std::string(name);
    } else {
        p = pinput->dochome + "/drovenix/user/" + pinput->user + "/rpt/" + std::string(name);
    }
    set_capped(path, p, PATH_CAP);
    if (pinput->audit_level > 0) {
        auto slash = path.rfind('/');
        pinput->audit_object = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    return path;
}

int extract_file(std::string_view path, std::string& folder, std::string& name) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return -1;
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
    return 0;
}
