// The parameter-run reader: a parameterised report, query or cross-tab definition (".par",
// ".ctr") run with values for its placeholders, from a batch run, "runpar=" or a
// presentation member.
#include <cstdio>
#include <string>

#include "command/command_services.h"
#include "command/params.h"
#include "command/parse.h"
#include "command/reader.h"
#include "core/codes.h"
#include "core/sqmsg.h"

namespace {

constexpr ReaderMessages MESSAGES{"SQ0242", false, "SQ0264", "SQ0257", "", ""};

Outcome end_para(ReaderRun& r, const Keyword&) {
    INPUT* p = r.p;
    reader_row_cap(p);
    r.rc = -1;
    if (!reader_temptabs(r)) return Outcome::terminal;
    if (!reader_substitution(r)) return Outcome::terminal;
    if (!reader_pre_block(r)) return Outcome::terminal;
    reader_frame_button(r);
    bool presentation = p->compound != 0 || p->frame != 0;
    int rc = reader_report_engine(r, presentation, "SQ0244");
    // The database only says the statement is wrong near "&": name the placeholder the run
    // left without a value (the caller's failure page and log show these lines).
    if (rc < 0)
        for (const std::string& name : unfilled_parameters(r.path, p->sql))
            std::fprintf(stderr, "quorsql: parameter %s has no value\n", name.c_str());
    return reader_engine_ran(r, rc);
}

}  // namespace

int parse_par(INPUT* p, char** argv, int argc, int member, std::string_view folder, int force_pdf) {
    ReaderRun r(p, ReaderKind::parameter, MESSAGES, end_para, member);
    r.name = argc > 0 && argv[0] ? argv[0] : "";
    r.force = force_pdf;
    if (!resolve_definition(r, folder)) return -1;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    set_capped(p->defpath, r.path, PATH_CAP);
    p->cmdlog_recording = 0;
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    if (force_pdf == 1) p->out_type = OUT_PDF;
    if (take_run_values(r, argv, argc, "SQ0243") < 0) return -1;
    p->error = 0;
    return read_definition(r, "para-end");
}
