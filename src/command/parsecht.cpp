// The chart and cube definition reader: a 3-D or 2-D chart or a cube member of a frame or
// compound presentation, run by the chart or cube engine with the member's position.
#include <string>

#include "command/command_services.h"
#include "command/parse.h"
#include "command/reader.h"

namespace {

constexpr ReaderMessages MESSAGES{"SQ0232", false, "SQ0236", "SQ0233", "SQ0234", "SQ0235"};

// "chart-end" and "cube-end".
Outcome end_block(ReaderRun& r, const Keyword& k) {
    INPUT* p = r.p;
    const bool chart = k.word == "chart-end";
    if (chart) reader_row_cap(p);
    if (!reader_pre_block(r)) {
        r.rc = -1;
        return Outcome::terminal;
    }
    reader_frame_button(r);
    int rc = chart ? command_services().process_chart_list(p, r.member) : command_services().process_cube(p, r.member);
    return reader_engine_ran(r, rc);
}

}  // namespace

int parse_cht(INPUT* p, std::string_view name, int member) {
    ReaderRun r(p, ReaderKind::chart, MESSAGES, end_block, member);
    r.name = std::string(name);
    p->errmsg.clear();
    p->error = 0;
    init_command(p);
    if (!resolve_definition(r, {})) return -1;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    return read_definition(r, "chart-end or cube-end");
}
