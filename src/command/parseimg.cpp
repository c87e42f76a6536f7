// The image chart readers: a parameterised chart (".car", parse_car_img) or a chart
// (".cht", parse_img) drawn as a picture by the chart engine. At the block's end they write
// the first part of the chart engine's command line into the image script the caller
// opened; the chart engine appends its data arguments to the same line.
#include <cstdio>
#include <string>

#include "analysis/chart.h"
#include "command/command_services.h"
#include "command/image_command.h"
#include "command/parse.h"
#include "command/reader.h"
#include "core/codes.h"
#include "core/doctree.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/strclean.h"
#include "output/yformat.h"

namespace {

constexpr ReaderMessages CAR_MESSAGES{"SQ0515", false, "SQ0523", "SQ0518", "SQ0517", "SQ0522"};
constexpr ReaderMessages CHT_MESSAGES{"SQ0237", false, "SQ0241", "SQ0238", "SQ0239", "SQ0240"};

// Files a run of the chart engine leaves at the output base path. They go before the new
// run, so that an old log never answers for it.
constexpr const char* ENGINE_OUTPUT_SUFFIXES[] = {".log", ".png", ".gif", ".jpg"};

// The first matching word of the list gives the template name.
bool match_type(std::string_view text, const std::pair<std::string_view, std::string_view>* list, std::size_t n,
                std::string& name) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (text.starts_with(list[i].first)) {
            name = list[i].second;
            return true;
        }
    }
    return false;
}

constexpr std::pair<std::string_view, std::string_view> TYPES_3D[] = {
    {"bar", "default3D"}, {"box", "box3D"},   {"pie", "pie3D"},         {"line", "line3D"},
    {"stack", "stack3D"}, {"area", "area3D"}, {"contour", "contour3D"}, {"xy", "xy3D"},
};
constexpr std::pair<std::string_view, std::string_view> TYPES_2D[] = {
    {"bar", "default2D"}, {"box", "box2D"},   {"pie", "pie2D"}, {"line", "line2D"},
    {"stack", "stack2D"}, {"area", "area2D"}, {"xy", "xy2D"},   {"map", "map2D"},
};

void choose_template(ReaderRun& r, std::string& folder, std::string& name) {
    INPUT* p = r.p;
    const std::string shared = p->home + "/drovenix/chartemplate";
    name = r.template_name;
    if (!p->chartemplate.empty()) {
        auto u = p->chartemplate.find("user/");
        if (u != std::string::npos) {
            name = p->chartemplate.substr(u + 5);
            folder = user_folder(p->home, p->user, OutputKind::Chart);
        } else {
            name = p->chartemplate;
            folder = shared;
        }
        return;
    }
    folder = shared;
    if (p->state != STATE_CHART && p->state != STATE_CHART2D) return;
    const auto* list = p->state == STATE_CHART ? TYPES_3D : TYPES_2D;
    const std::size_t n = p->state == STATE_CHART ? std::size(TYPES_3D) : std::size(TYPES_2D);
    std::string catalog = p->charttype.empty() ? std::string() : std::string(sqgetmsg(p, p->charttype, 0));
    if (match_type(p->charttype, list, n, name) || match_type(catalog, list, n, name)) return;
    name = p->state == STATE_CHART ? "default3D" : "default2D";
}

// The chart, written as an image: template, format texts, the command line, then the chart
// engine.
Outcome draw_image(ReaderRun& r) {
    INPUT* p = r.p;
    p->inline_ = 1;
    reader_frame_button(r);
    ImageCommand cmd;
    choose_template(r, cmd.template_folder, cmd.template_name);
    if (p->format.empty()) {
        std::string floatdata;
        get_yformat_string(p->yformat, r.format_spec, floatdata, r.pattern);
        p->format = floatdata;
    }
    cmd.javapath = p->javapath;
    cmd.cp_option = "-" + p->java_cp_option;
    cmd.classpath = p->classpath;
    cmd.engine_class = p->state == STATE_CHART ? "quorvmb.PlotKit.PlotEngine" : "quorvmb.Plot2DKit.Plot2DEngine";
    cmd.base_path = r.base_path;
    if (p->hinside == 1 && !p->reptitle.empty())
        cmd.title = p->reptitle + "#+#+" + r.pattern + "#+#+" + p->format + "#+#+";
    else
        cmd.title = "#+#+" + r.pattern + "#+#+" + p->format + "#+#+";
    if (!p->pmfile.empty() && p->pmfile != "none" && safe_name(p->pmfile)) cmd.parameter_file = p->dochome + "/drovenix/chartemplate/" + p->pmfile;
    bool full = p->combo_chart == 1 || p->state == STATE_CHART || p->gen_image == 1;
    cmd.chart_spec = std::string(full ? ";1" : ";0") + std::to_string(r.axis_count) + "," + r.format_spec + ",-,-,-";
    for (const char* suffix : ENGINE_OUTPUT_SUFFIXES) std::remove((r.base_path + suffix).c_str());
    // A chart with a fourth axis runs as an applet chart: the chart engine gets no command line.
    if (p->image_script && p->gen_image == 1) std::fputs(image_command_line(cmd).c_str(), p->image_script.get());
    return reader_engine_ran(r, command_services().process_chart_list(p, r.member));
}

// "para-end" of a parameterised chart (its run values put in first) and "chart-end".
Outcome end_image(ReaderRun& r, const Keyword&) {
    INPUT* p = r.p;
    reader_row_cap(p);
    r.rc = -1;
    if (r.kind == ReaderKind::image_parameter && !reader_substitution(r)) return Outcome::terminal;
    if (!reader_pre_block(r)) return Outcome::terminal;
    return draw_image(r);
}

// The output base path names folders of the document tree: the owner must be one name.
bool base_path_ready(ReaderRun& r) {
    INPUT* p = r.p;
    if (!safe_name(p->repname) || (p->tmp_output != 1 && !safe_name(p->user))) {
        set_errmsg(p, INVALID_DOCUMENT_PATH);
        return false;
    }
    r.base_path = chart_output_base(p, r.member);
    return true;
}

}  // namespace

int parse_car_img(INPUT* p, char** argv, int argc, int member, std::string_view folder) {
    ReaderRun r(p, ReaderKind::image_parameter, CAR_MESSAGES, end_image, member);
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    p->gen_image = 1;
    if (take_run_values(r, argv, argc, "SQ0243") < 0) return -1;
    std::string first = argc > 0 && argv[0] ? argv[0] : "";
    auto eq = first.find('=');
    r.name = eq == std::string::npos ? first : first.substr(eq + 1);
    if (!resolve_definition(r, folder)) return -1;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    if (!base_path_ready(r)) return -1;
    return read_definition(r, "para-end");
}

int parse_img(INPUT* p, std::string_view name, int member) {
    ReaderRun r(p, ReaderKind::image, CHT_MESSAGES, end_image, member);
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    p->gen_image = 1;
    r.name = std::string(name);
    if (!resolve_definition(r, {})) return -1;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    if (!base_path_ready(r)) return -1;
    return read_definition(r, "chart-end");
}
