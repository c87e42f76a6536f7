// Image charts: the chart engine's command line in the image script, and the run of that
// script judged by the chart log, the engine's exit status and the picture it leaves.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "analysis/analysis.h"
#include "analysis/chart.h"
#include "analysis/image.h"
#include "core/doctree.h"
#include "core/files.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/shell.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "engines/skeleton.h"
#include "output/frame_button.h"
#include "output/generated.h"
#include "output/yformat.h"

namespace {

// Characters of the chart log's first line that are read.
constexpr std::size_t LOG_LINE_MAX = 255;

struct TypeTemplate {
    std::string_view word;
    const char* name3d;
    const char* name2d;
};
// Chart types by their leading letters; an empty entry falls back to the default.
constexpr TypeTemplate TEMPLATES[] = {
    {"bar", "default3D", "default2D"}, {"box", "box3D", "box2D"},     {"pie", "pie3D", "pie2D"},
    {"line", "line3D", "line2D"},      {"stack", "stack3D", "stack2D"}, {"area", "area3D", "area2D"},
    {"contour", "contour3D", nullptr}, {"xy", "xy3D", "xy2D"},         {"map", nullptr, "map2D"},
};

const char* match_template(std::string_view type, bool three_d) {
    for (const TypeTemplate& t : TEMPLATES) {
        if (!type.starts_with(t.word)) continue;
        const char* name = three_d ? t.name3d : t.name2d;
        return name != nullptr ? name : (three_d ? "default3D" : "default2D");
    }
    return nullptr;
}

std::string word(std::string_view text) { return shell_quote(text) + " "; }

}  // namespace

std::string chart_template_name(INPUT* p) {
    if (p->state != STATE_CHART && p->state != STATE_CHART2D) return {};
    const bool three_d = p->state == STATE_CHART;
    if (const char* name = match_template(p->charttype, three_d)) return name;
    if (!p->charttype.empty())
        if (const char* name = match_template(sqgetmsg(p, p->charttype, 0), three_d)) return name;
    return three_d ? "default3D" : "default2D";
}

int prepare_image_data(INPUT* p, int member) {
    if (!p->axis4.empty()) {
        p->gen_image = 0;
        return 0;
    }
    // The parameter file is a plain name inside the chart template folder.
    std::string parameter_file;
    if (!p->pmfile.empty() && p->pmfile != "none" && safe_name(p->pmfile))
        parameter_file = p->dochome + "/drovenix/chartemplate/" + p->pmfile;
    p->inline_ = 1;
    const std::string base = chart_output_base(p, member);
    if (p->frame == 1) {
        // The member's entry in the frame list, named like the other members after its
        // definition file (its title, when it has one, wins inside set_frame_button).
        std::string shown = p->defpath.empty() ? p->repname : p->defpath;
        if (const std::size_t slash = shown.find_last_of("/\\"); slash != std::string::npos) shown.erase(0, slash + 1);
        if (const std::size_t dot = shown.find('.'); dot != std::string::npos) shown.resize(dot);
        set_frame_button(p, shown, member);
    }
    std::string folder, name;
    if (!p->chartemplate.empty()) {
        const std::size_t user = p->chartemplate.find("user/");
        if (user != std::string::npos) {
            folder = user_folder(p->home, p->user, OutputKind::Chart);
            name = p->chartemplate.substr(user + 5);
        } else {
            folder = p->home + "/drovenix/chartemplate";
            name = p->chartemplate;
        }
    } else {
        folder = p->home + "/drovenix/chartemplate";
        name = chart_template_name(p);
    }
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    std::string format_text, pattern;
    if (p->format.empty()) {
        std::string floatdata;
        get_yformat_string(p->yformat, format_text, floatdata, pattern);
        p->format = floatdata;
    }
    const bool full = p->combo_chart == 1 || p->state == STATE_CHART || p->gen_image == 1;
    const std::string axes = std::string(full ? ";1" : ";0") + (p->axis3.empty() ? "2" : "3") + "," + format_text +
                             ",-,-,-";
    std::string title;
    if (p->hinside == 1 && !p->reptitle.empty()) title = p->reptitle + "#+#+";
    else title = "#+#+";
    title += pattern + "#+#+" + p->format + "#+#+";
    const char* engine = p->state == STATE_CHART ? "quorvmb.PlotKit.PlotEngine" : "quorvmb.Plot2DKit.Plot2DEngine";
    std::string line = word(p->javapath) + word("-" + p->java_cp_option) + word(p->classpath) + engine + "  " +
                       word(folder) + word(name) + word(base) + word(title) + word("--") +
                       (parameter_file.empty() ? std::string(" ") : word(parameter_file)) + word(axes);
    if (p->image_script) std::fputs(line.c_str(), p->image_script.get());
    return 0;
}

int prepare_image_data(INPUT* p) { return prepare_image_data(p, 0); }

int gen_image_chart(INPUT* p, File& script, std::string_view folder, std::string_view name) {
    // The chart engine logs into the run's private folder; the log is kept beside the chart.
    const std::string log = chart_log_path(p);
    const std::string kept_log = chart_kept_log_path(p);
    // The pictures are drawn in a private folder; the chart pages the run holds back wait for
    // them. Whatever happens below, neither outlives this run unless it is committed. A
    // presentation's set stays the presentation's to commit.
    const std::unique_ptr<OutputStage> drawn = take_picture_stage(p);
    std::unique_ptr<OutputStage> held;
    if (p->stage && !p->stage->enclosing()) held = std::move(p->stage);
    OutputStage* into = held ? held.get() : p->stage ? p->stage.get() : drawn.get();
    const auto drawn_at = [&](const std::string& picture) { return drawn ? drawn->path_for(picture) : picture; };
    const std::string path = std::string(folder) + "/" + std::string(name);
    if (script.close() != 0) {
        std::remove(path.c_str());
        return engine_error(p, "SQ0796", msg_args("the image script could not be written"));
    }
    const std::vector<std::string> pictures = take_expected_pictures(p);
    if (p->gen_image == 0) {
        // The chart ran as an applet chart (a fourth axis makes one): its page is written and
        // there is no picture to draw.
        std::remove(path.c_str());
        return 0;
    }
    std::remove(log.c_str());
    const int status = run_script(path, "/dev/null");
    // The script holds the login's environment; it is not kept once it has run.
    std::remove(path.c_str());
    // Without a picture the log alone takes its place: it says why none came.
    const auto failed = [&](const std::string& reason) {
        if (log != kept_log && std::rename(log.c_str(), kept_log.c_str()) != 0 && errno == ENOENT)
            std::remove(kept_log.c_str());
        return engine_error(p, "SQ0796", msg_args(reason));
    };
    std::ifstream in(log, std::ios::binary);
    if (!in) {
        // A chart engine that was killed before it wrote a word says so.
        const std::string failure = generator_failure("chart engine", status);
        if (!failure.empty()) return failed(failure);
        std::remove(kept_log.c_str());
        return engine_error(p, "SQ0790");
    }
    std::string first;
    std::getline(in, first);
    in.close();
    if (first.size() > LOG_LINE_MAX) first.resize(LOG_LINE_MAX);
    remove_white(first);
    if (first.find("error") != std::string::npos || first.find("java.") != std::string::npos) return failed(first);
    // The log is not all: the engine's exit status, and a whole picture for every chart.
    if (const std::string failure = generator_failure("chart engine", status); !failure.empty())
        return failed(failure);
    for (const std::string& picture : pictures)
        if (!generated_file_complete(drawn_at(picture), GeneratedKind::gif))
            return failed("the chart engine left no image " + picture);
    // The pictures and the log take their names with the pages that show them, the pages last.
    if (into != nullptr && into != drawn.get()) {
        for (const std::string& picture : pictures) {
            const std::string target = into->path_for(picture);
            if (target.empty() || std::rename(drawn_at(picture).c_str(), target.c_str()) != 0)
                return failed("the image " + picture + " could not be kept");
        }
    }
    if (into != nullptr && log != kept_log) {
        const std::string target = into->path_for(kept_log);
        if (target.empty() || (target != log && std::rename(log.c_str(), target.c_str()) != 0))
            return failed("the chart log could not be kept");
    }
    if (into == nullptr || (p->stage && into == p->stage.get())) return 0;
    errno = 0;
    if (into->commit() != 0) {
        if (errno == 0) errno = EIO;
        check_error(p);
        return -1;
    }
    return 0;
}
