// The parameterised chart and cube reader: a ".car" or ".cbr" definition run with values for
// its placeholders by the chart or cube engine, from a batch run, "runcar=" or a
// presentation member.
#include <string>

#include "command/command_services.h"
#include "command/parse.h"
#include "command/reader.h"
#include "core/codes.h"

namespace {

constexpr ReaderMessages MESSAGES{"SQ0224", false, "SQ0222", "SQ0227", "SQ0226", "SQ0231"};

Outcome end_para(ReaderRun& r, const Keyword&) {
    INPUT* p = r.p;
    reader_row_cap(p);
    r.rc = -1;
    if (!reader_temptabs(r) || !reader_substitution(r) || !reader_pre_block(r)) return Outcome::terminal;
    reader_frame_button(r);
    int rc;
    if (p->state == STATE_PCUBE) {
        p->state = STATE_CUBE;
        rc = command_services().process_cube(p, r.member);
    } else {
        rc = command_services().process_chart_list(p, r.member);
    }
    return reader_engine_ran(r, rc);
}

}  // namespace

int parse_car(INPUT* p, char** argv, int argc, int member, std::string_view folder) {
    ReaderRun r(p, ReaderKind::chart_parameter, MESSAGES, end_para, member);
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    r.name = argc > 0 && argv[0] ? argv[0] : "";
    if (!resolve_definition(r, folder)) return -1;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    if (take_run_values(r, argv, argc, "SQ0225") < 0) return -1;
    return read_definition(r, "para-end");
}
