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

Step end_query(ReaderRun& r, const ReaderKeyword& k, std::string&) {
    INPUT* p = r.p;
    reader_row_cap(p);
    int rc = svc().process_query_list(p, r.member);
    if (rc >= 0 && k.code == 1) reader_frame_button(r);
    finish(r, rc);
    return Step::end;
}

Step end_report(ReaderRun& r, const ReaderKeyword&, std::string&) {
    INPUT* p = r.p;
    reader_row_cap(p);
    if (!reader_temptabs(r) || !reader_pre_block(r)) {
        r.rc = -1;
        return Step::end;
    }
    reader_frame_button(r);
    int rc = reader_report_engine(r, true, "SQ0282");
    if (rc >= 0) reader_post_block(r);
    finish(r, rc);
    return Step::end;
}

Step end_cross(ReaderRun& r, const ReaderKeyword&, std::string&) {
    INPUT* p = r.p;
    reader_row_cap(p);
    if (!reader_pre_block(r)) {
        r.rc = -1;
        return Step::end;
    }
    reader_frame_button(r);
    if (p->repstyle == STYLE_CSV) {
        reader_fail(r, "SQ0282");
        return Step::end;
    }
    int rc = svc().process_crosstab(p, r.member);
    if (rc >= 0) reader_post_block(r);
    finish(r, rc);
    return Step::end;
}

Step csv_start(ReaderRun& r, const ReaderKeyword&, std::string&) {
    r.p->state = STATE_CSV;
    r.p->repstyle = STYLE_CSV;
    return Step::next;
}

constexpr unsigned NE = R_NONEMPTY;

const ReaderKeyword TABLE[] = {
    RB("query-start", 2),
    RC("query-end", end_query, 1),
    RC("csv-start", csv_start),
    RC("csv-end", end_query, 0),
    RI("csvdelimiter="),
    RI("csv_header="),
    RB("report-start", 8),
    RB("cross-start", STATE_CROSS, 12),
    RC("template=", act_template),
    RX("vsn="),
    {"startqry=", 0, Act::call, R_TRIM, nullptr, nullptr, 0, 0, act_startqry_append},
    RT("startcol=", &INPUT::startcol, R_APPEND),
    RT("rprefix=", &INPUT::rprefix, NE | R_SEMI),
    RT("rsuffix=", &INPUT::rsuffix, NE | R_SEMI),
    RC("out_type=", act_out_type),
    RI("tbfmt=", R_NOERROR),
    RI("thfmt=", R_NOERROR),
    RI("tdfmt=", R_NOERROR),
    RI("shfmt=", R_NOERROR),
    RI("sdfmt=", R_NOERROR),
    RI("usefmt="),
    RI("drill="),
    RI("substyle="),
    RI("ntiers="),
    RT("scolor=", &INPUT::scolor, NE | R_NOERROR, COLOR_CAP),
    RI("appletsize="),
    RI("labelsize="),
    RI("onebrkline="),
    RI("onesumline="),
    RI("repstyle="),
    RI("hcolor="),
    RI("allcolor="),
    RI("altcolor="),
    RI("tcolor="),
    RI("mcolor="),
    RC("rep-align=", act_rep_align),
    RI("detail="),
    RI("bgcond="),
    RI("pagenum="),
    RT("printing_only=", &INPUT::printing_only, 0, PRINTING_ONLY_CAP),
    RI("use_font_point="),
    RI("widthadjust="),
    R0("taborder=", &INPUT::taborder),
    R0("repdate=", &INPUT::repdate),
    RT("startbrk=", &INPUT::startbrk, NE | R_APPEND),
    RT("startfun=", &INPUT::startfun, NE | R_APPEND),
    RT("slabel=", &INPUT::slabel, NE | R_SEMI),
    RI("rowpages="),
    RI("onepage="),
    RC("row_num=", act_row_num),
    RI("fetchmax="),
    RT("numfmt=", &INPUT::numfmt, NE | R_APPEND),
    RT("datefmt=", &INPUT::datefmt, NE | R_APPEND),
    RT("reptitle=", &INPUT::reptitle, NE | R_APPEND),
    RI("showpar="),
    RI("showtot="),
    RC("paramval=", act_paramval),
    RI("office97="),
    RX("pageSetup="),
    RX("fromtab="),
    RX("sel_col="),
    RX("metainfo="),
    RI("multipage="),
    RI("decrypt=", R_NOERROR),
    RX("param="),
    RX("ord_asc=", 7),
    RX("col_alias="),
    RX("col_type="),
    RX("alljoin="),
    RX("allcond="),
    RX("ord_col="),
    RX("repformat="),
    RX("repmaxrow="),
    RX("allunion="),
    RX("col_format="),
    RX("replevel="),
    RX("levelexist="),
    RX("having="),
    RX("groupby="),
    RX("column_global_setting="),
    RX("ui_info="),
    RI("appletype="),
    RI("rdesc"),
    RI("rfolderid"),
    RI("description="),
    RX("gen_image="),
    R1("needesc=", &INPUT::needesc),
    RI("needheader="),
    RC("report-end", end_report),
    RI("formula=", R_NOERROR),
    RT("flabel=", &INPUT::flabel, NE | R_NOERROR | R_SEMI),
    RI("nullzero="),
    RC("cross-end", end_cross),
    RX("sqlcol_alias=", 12),
    RC("spblk=", act_spblk, 1),
    RC("spblkpost=", act_spblk, 2),
    RT("axis1=", &INPUT::axis1, R_TRIM | R_NOERROR),
    RT("axis2=", &INPUT::axis2, R_TRIM | R_NOERROR),
    RT("axis3=", &INPUT::axis3, R_TRIM | R_NOERROR),
    RI("dimfmt="),
    RX("load"),
    RT("measumm=", &INPUT::meas, 0, TEXT1K_CAP),
    R1("hinside=", &INPUT::hinside),
    RX("dtemptab="),
    RX("nosort="),
    R1("diszero=", &INPUT::diszero),
    RX("jinfo="),
    RX("cartesian="),
    RX("rpt_datasource="),
    RN("yformat=", &INPUT::yformat),
    {"chartemplate=", 0, Act::call, 0, &INPUT::chartemplate, nullptr, 0, 0, act_path_text},
    RX("Quor_end"),
    RC("temptab=", act_temptab, 0),
    RI("user_allow_cartesian="),
    RC("user_max_rows=", act_user_max_rows),
    RI("sorting="),
    {"pmfile=", 0, Act::call, 0, &INPUT::pmfile, nullptr, 0, 0, act_path_text},
};

}  // namespace

std::span<const ReaderKeyword> parse_rpt_keywords();

int parse_rpt(INPUT* p, std::string_view name, int member) {
    ReaderRun r(p, ReaderKind::report, MESSAGES, member);
    r.name = std::string(name);
    if (!resolve_definition(r, {})) return -1;
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    set_capped(p->defpath, r.path, PATH_CAP);
    p->cmdlog_recording = 0;
    return read_definition(r, parse_rpt_keywords(), "query-end, csv-end, report-end or cross-end");
}

std::span<const ReaderKeyword> parse_rpt_keywords() { return TABLE; }
