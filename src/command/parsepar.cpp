// The parameter-run reader: a parameterised report, query or cross-tab definition (".par",
// ".ctr") run with values for its placeholders, from a batch run, "runpar=" or a
// presentation member.
#include <string>

#include "command/command_services.h"
#include "command/params.h"
#include "command/parse.h"
#include "command/reader.h"
#include "core/codes.h"
#include "core/sqmsg.h"

namespace {

constexpr ReaderMessages MESSAGES{"SQ0242", false, "SQ0264", "SQ0257", "", ""};

Step end_para(ReaderRun& r, const ReaderKeyword&, std::string&) {
    INPUT* p = r.p;
    reader_row_cap(p);
    r.rc = -1;
    if (!reader_temptabs(r)) return Step::end;
    if (!reader_substitution(r)) return Step::end;
    if (!reader_pre_block(r)) return Step::end;
    reader_frame_button(r);
    bool presentation = p->compound != 0 || p->frame != 0;
    int rc = reader_report_engine(r, presentation, "SQ0244");
    if (rc < 0) {
        p->error = 1;
        return Step::end;
    }
    reader_post_block(r);
    r.rc = 0;
    return Step::end;
}

constexpr unsigned NE = R_NONEMPTY;

const ReaderKeyword TABLE[] = {
    RB("para-start", 8),
    RB("pcross-start", STATE_PCROSS),
    RB("pquery-start", 102),
    RC("para-end", end_para),
    RX("sqlcol_alias=", 12),
    RC("spblk=", act_spblk, 1),
    RC("spblkpost=", act_spblk, 2),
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
    RI("substyle="),
    RI("ntiers="),
    RT("scolor=", &INPUT::scolor, NE | R_NOERROR, COLOR_CAP),
    RI("appletsize="),
    RI("drill="),
    RI("onebrkline="),
    RI("onesumline="),
    RI("labelsize="),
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
    {"widthadjust=", 11, Act::interp},
    R0("taborder=", &INPUT::taborder),
    RI("office97="),
    RX("pageSetup="),
    R0("repdate=", &INPUT::repdate),
    RT("startbrk=", &INPUT::startbrk, NE | R_APPEND),
    RT("startfun=", &INPUT::startfun, NE | R_APPEND),
    RT("slabel=", &INPUT::slabel, NE | R_SEMI),
    RI("rowpages="),
    RX("gen_image="),
    RI("onepage="),
    RC("row_num=", act_row_num),
    RI("fetchmax="),
    RT("numfmt=", &INPUT::numfmt, NE | R_APPEND),
    RT("datefmt=", &INPUT::datefmt, NE | R_APPEND),
    RT("reptitle=", &INPUT::reptitle, NE | R_APPEND),
    RX("fromtab="),
    RX("sel_col="),
    RX("metainfo="),
    RI("multipage="),
    RI("decrypt=", R_NOERROR),
    RI("showpar="),
    RI("showtot="),
    RC("paramval=", act_paramval),
    RX("param="),
    RX("parpos="),
    RX("playout="),
    RX("enpwd="),
    RX("submit="),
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
    R1("needesc=", &INPUT::needesc),
    RI("needheader="),
    RT("axis1=", &INPUT::axis1, R_TRIM | R_NOERROR),
    RT("axis2=", &INPUT::axis2, R_TRIM | R_NOERROR),
    RT("axis3=", &INPUT::axis3, R_TRIM | R_NOERROR),
    RI("dimfmt="),
    RI("formula=", R_NOERROR),
    RT("flabel=", &INPUT::flabel, NE | R_NOERROR | R_SEMI),
    RI("nullzero="),
    {"pmfile=", 0, Act::call, 0, &INPUT::pmfile, nullptr, 0, 0, act_path_text},
    {"chartemplate=", 0, Act::call, 0, &INPUT::chartemplate, nullptr, 0, 0, act_path_text},
    RX("load"),
    RT("measumm=", &INPUT::meas, 0, TEXT1K_CAP),
    R1("hinside=", &INPUT::hinside),
    R1("diszero=", &INPUT::diszero),
    RX("jinfo="),
    RX("cartesian="),
    RX("rpt_datasource="),
    RX("Quor_end"),
    RX("dtemptab="),
    RX("nosort="),
    RN("yformat=", &INPUT::yformat),
    RC("temptab=", act_temptab, 1),
    RI("sorting="),
    RI("csvdelimiter="),
    RI("csv_header="),
};

}  // namespace

int parse_par(INPUT* p, char** argv, int argc, int member, std::string_view folder, int force_pdf) {
    ReaderRun r(p, ReaderKind::parameter, MESSAGES, member);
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
    return read_definition(r, TABLE, "para-end");
}

std::span<const ReaderKeyword> parse_par_keywords() { return TABLE; }
