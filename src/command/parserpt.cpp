// The report definition reader: a report, query, CSV list or cross-tab member of a frame or
// compound presentation, read from its definition file and run with the member's position.
#include <string>

#include "command/command_services.h"
#include "command/parse.h"
#include "command/reader.h"
#include "core/codes.h"
#include "core/sqmsg.h"

namespace {

constexpr ReaderMessages MESSAGES{"SQ0265", false, "SQ0283", "SQ0278", "", ""};

CommandServices& svc() { return command_services(); }

int finish(ReaderRun& r, int rc) {
    r.rc = rc < 0 ? -1 : 0;
    if (rc < 0) r.p->error = 1;
    return r.rc;
}

// "query-end" shows the frame button after the list; "csv-end" does not.
Outcome end_query(ReaderRun& r, bool frame_button) {
    INPUT* p = r.p;
    reader_row_cap(p);
    int rc = svc().process_query_list(p, r.member);
    if (rc >= 0 && frame_button) reader_frame_button(r);
    finish(r, rc);
    return Outcome::terminal;
}

Outcome end_report(ReaderRun& r) {
    INPUT* p = r.p;
    reader_row_cap(p);
    if (!reader_temptabs(r) || !reader_pre_block(r)) {
        r.rc = -1;
        return Outcome::terminal;
    }
    reader_frame_button(r);
    return reader_engine_ran(r, reader_report_engine(r, true, "SQ0282"));
}

Outcome end_cross(ReaderRun& r) {
    INPUT* p = r.p;
    reader_row_cap(p);
    if (!reader_pre_block(r)) {
        r.rc = -1;
        return Outcome::terminal;
    }
    reader_frame_button(r);
    if (p->repstyle == STYLE_CSV) return reader_fail(r, "SQ0282");
    return reader_engine_ran(r, svc().process_crosstab(p, r.member));
}

Outcome end_block(ReaderRun& r, const Keyword& k) {
    if (k.word == "report-end") return end_report(r);
    if (k.word == "cross-end") return end_cross(r);
    return end_query(r, k.word == "query-end");
}

}  // namespace

int parse_rpt(INPUT* p, std::string_view name, int member) {
    ReaderRun r(p, ReaderKind::report, MESSAGES, end_block, member);
    r.name = std::string(name);
    if (!resolve_definition(r, {})) return -1;
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    set_capped(p->defpath, r.path, PATH_CAP);
    p->cmdlog_recording = 0;
    return read_definition(r, "query-end, csv-end, report-end or cross-end");
}
