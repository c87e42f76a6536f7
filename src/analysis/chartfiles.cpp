// Where a chart's files go: its data folder and log, and the private folder an image chart's
// picture and input files are drawn in until the run judges them whole. The chart engine, its
// data files and the image-chart run share these names.
#include "analysis/chart.h"

#include <memory>
#include <string>
#include <vector>

#include "core/outstage.h"

namespace {

std::vector<std::string>& expected_pictures() {
    static std::vector<std::string> paths;
    return paths;
}

// The private folder image charts are drawn in until their pictures are judged whole.
std::unique_ptr<OutputStage>& picture_stage() {
    static std::unique_ptr<OutputStage> stage;
    return stage;
}

// The path to draw final_path at, in the private folder (made on first use); empty when the
// folder cannot be made.
std::string private_picture(const std::string& final_path) {
    auto& stage = picture_stage();
    if (!stage) stage = std::make_unique<OutputStage>("");
    return stage->path_for(final_path);
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The output base of an image chart as the page names its picture.
std::string final_output_base(const INPUT* p, int member) {
    const bool presentation = p->compound == 1 || p->frame == 1;
    std::string base;
    if (p->tmp_output == 1) base = p->dochome + "/drovenix/tmp/" + p->repname;
    else if (presentation) base = p->dochome + "/drovenix/user/" + p->user + "/html/" + p->repname;
    else base = p->dochome + "/drovenix/user/" + p->user + "/chart/" + p->repname;
    if (presentation) base += "__" + std::to_string(member);
    return base;
}

}  // namespace

std::string chart_data_folder(const INPUT* p) {
    if (p->tmp_output == 1) return p->dochome + "/drovenix/tmp";
    if (p->compound == 1 || p->frame == 1) return p->dochome + "/drovenix/user/" + p->user + "/html";
    return p->dochome + "/drovenix/user/" + p->user + "/chart";
}

std::string chart_log_path(const INPUT* p) {
    std::string base = p->repname;
    // In a frame run the name carries the member's suffix; the log is the presentation's.
    if (p->frame == 1) {
        const std::size_t member = base.find("__");
        if (member != std::string::npos) base.resize(member);
    }
    return chart_data_folder(p) + "/" + base + ".log";
}

std::string chart_output_base(const INPUT* p, int member) {
    const std::string base = final_output_base(p, member);
    const std::string drawn = private_picture(base + ".gif");
    return drawn.empty() ? base : drawn.substr(0, drawn.size() - 4);
}

std::string chart_image_folder(const INPUT* p) {
    const std::string drawn = private_picture(final_output_base(p, 0) + ".gif");
    return drawn.empty() ? std::string() : folder_of(drawn);
}

std::unique_ptr<OutputStage> take_picture_stage() { return std::move(picture_stage()); }

void add_expected_picture(std::string path) { expected_pictures().push_back(std::move(path)); }

std::vector<std::string> take_expected_pictures() {
    std::vector<std::string> paths;
    paths.swap(expected_pictures());
    return paths;
}
