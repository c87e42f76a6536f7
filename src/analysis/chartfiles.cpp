// Where a chart's files go: its data folder and log, and the private folder an image chart's
// picture and input files are drawn in until the run judges them whole. The chart engine, its
// data files and the image-chart run share these names.
#include "analysis/chart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/doctree.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/outfile.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"

namespace {

// The path to draw final_path at, in the run's private picture folder (made on first use);
// empty when the folder cannot be made.
std::string private_picture(INPUT* p, const std::string& final_path) {
    auto& stage = p->picture_stage;
    if (!stage) stage = std::make_unique<OutputStage>("");
    return stage->path_for(final_path);
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The output base of an image chart as the page names its picture.
std::string final_output_base(const INPUT* p, int member) {
    const bool presentation = p->compound == 1 || p->frame == 1;
    std::string base = output_base(p, member_kind(p, OutputKind::Chart));
    if (presentation) base += "__" + std::to_string(member);
    return base;
}

}  // namespace

std::string chart_data_folder(const INPUT* p) {
    return run_folder(p, member_kind(p, OutputKind::Chart));
}

std::string chart_kept_log_path(const INPUT* p) {
    std::string base = p->repname;
    // In a frame run the name carries the member's suffix; the log is the presentation's.
    if (p->frame == 1) {
        const std::size_t member = base.find("__");
        if (member != std::string::npos) base.resize(member);
    }
    return chart_data_folder(p) + "/" + base + ".log";
}

std::string chart_log_path(INPUT* p) {
    const std::string kept = chart_kept_log_path(p);
    const std::string folder = chart_image_folder(p);
    return folder.empty() ? kept : folder + kept.substr(kept.rfind('/'));
}

int chart_script_path(INPUT* p, std::string& path) {
    if (!safe_name(p->repname) || (p->tmp_output != 1 && !safe_name(p->user)))
        return set_errmsg(p, INVALID_DOCUMENT_PATH);
    const std::string key = chart_output_key(p);
    if (!output_folder_inside(p, key)) return set_errmsg(p, INVALID_DOCUMENT_PATH);
    // The lock before any file of the run, the script included: two runs of one name never
    // share a private folder, a script or a log. A presentation's members run under its lock.
    const bool joined = p->stage && p->stage->enclosing();
    if (!joined && take_output_lock(p, key) != 0) return -1;
    const std::string folder = chart_image_folder(p);
    if (folder.empty()) return -2;
    path = folder + "/" + p->repname + ".sh";
    // It holds the login's environment: its owner's only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -2;
    ::close(fd);
    return 0;
}

std::string chart_output_key(const INPUT* p) { return final_output_base(p, 0); }

std::string chart_output_base(INPUT* p, int member) {
    const std::string base = final_output_base(p, member);
    const std::string drawn = private_picture(p, base + ".gif");
    return drawn.empty() ? base : drawn.substr(0, drawn.size() - 4);
}

std::string chart_image_folder(INPUT* p) {
    const std::string drawn = private_picture(p, final_output_base(p, 0) + ".gif");
    return drawn.empty() ? std::string() : folder_of(drawn);
}

std::unique_ptr<OutputStage> take_picture_stage(INPUT* p) { return std::move(p->picture_stage); }

void add_expected_picture(INPUT* p, std::string path) { p->expected_pictures.push_back(std::move(path)); }

std::vector<std::string> take_expected_pictures(INPUT* p) {
    std::vector<std::string> paths;
    paths.swap(p->expected_pictures);
    return paths;
}
