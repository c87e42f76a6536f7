// The chart and cube definition reader: a 3-D or 2-D chart or a cube member of a frame or
// compound presentation, run by the chart or cube engine with the member's position.
#include <string>

#include "command/command_services.h"
#include "command/parse.h"
#include "command/reader.h"

namespace {

constexpr ReaderMessages MESSAGES{"SQ0232", false, "SQ0236", "SQ0233", "SQ0234", "SQ0235"};

// "chart-end" (code 0) and "cube-end" (code 1).
Step end_chart(ReaderRun& r, const ReaderKeyword& k, std::string&) {
    INPUT* p = r.p;
    if (k.code == 0) reader_row_cap(p);
    if (!reader_pre_block(r)) {
        r.rc = -1;
        return Step::end;
    }
    reader_frame_button(r);
    int rc = k.code == 0 ? command_services().process_chart_list(p, r.member) : command_services().process_cube(p, r.member);
    if (rc < 0) {
        p->error = 1;
        r.rc = -1;
        return Step::end;
    }
    reader_post_block(r);
    r.rc = 0;
    return Step::end;
}

constexpr unsigned NE = R_NONEMPTY;

const ReaderKeyword TABLE[] = {
    RC("template=", act_template),
    RX("vsn="),
    R0("inline=", &INPUT::inline_),
    {"pmfile=", 0, Act::call, 0, &INPUT::pmfile, nullptr, 0, 0, act_path_text},
    RI("csvdelimiter="),
    RI("csv_header="),
    RT("printing_only=", &INPUT::printing_only, 0, PRINTING_ONLY_CAP),
    RC("startqry=", act_startqry_append, 1),
    RT("startbrk=", &INPUT::startbrk, NE | R_APPEND),
    RC("row_num=", act_row_num),
    RI("fetchmax="),
    RX("gen_image="),
    R1("needesc=", &INPUT::needesc),
    R1("showpar=", &INPUT::showpar),
    RC("paramval=", act_paramval),
    RX("fromtab="),
    RX("sel_col="),
    RX("metainfo="),
    RX("multipage="),
    RX("param="),
    RX("ord_asc=", 7),
    RX("col_alias="),
    RX("col_type="),
    RX("alljoin="),
    RX("allcond="),
    RX("ord_col="),
    RX("repformat="),
    RX("repmaxrow="),
    RX("ui_info="),
    RX("col_format="),
    RX("replevel="),
    RX("levelexist="),
    RB("chart-start", 15),
    RB("chart2d-start", 32),
    RC("combo_chart", act_combo_chart),
    RT("appletsize=", &INPUT::appletsize, 0, COLOR_CAP),
    RX("codebase="),
    RN("appletype=", &INPUT::appletype),
    {"chartemplate=", 0, Act::call, 0, &INPUT::chartemplate, nullptr, 0, 0, act_path_text},
    RZ("nogroup", &INPUT::grouping),
    RT("tics=", &INPUT::tics, 0, COLOR_CAP),
    RT("axis1=", &INPUT::axis1, R_TRIM | R_NOERROR),
    RT("axis2=", &INPUT::axis2, R_TRIM | R_NOERROR),
    RT("axis3=", &INPUT::axis3, R_TRIM | R_NOERROR),
    RI("axis4="),
    RT("format=", &INPUT::format, 0, FORMAT_CAP),
    RT("datarange=", &INPUT::datarange, 0, COLOR_CAP),
    RN("yformat=", &INPUT::yformat),
    RC("mapfile=", act_mapfile),
    RT("header=", &INPUT::reptitle, 0, TEXT2K_CAP),
    RT("datefmt=", &INPUT::datefmt, NE | R_APPEND),
    RT("reptitle=", &INPUT::reptitle, NE | R_APPEND),
    RI("charttype="),
    RT("meascht=", &INPUT::meascht, R_TRIM, TEXT2K_CAP),
    RT("chartcolor=", &INPUT::chartcolor, R_TRIM, COLOR_CAP),
    RT("footer=", &INPUT::footer, 0, TEXT2K_CAP),
    RX("chartaxes="),
    RX("chartmeas="),
    RX("having="),
    RX("groupby="),
    RX("column_global_setting="),
    RX("allunion="),
    RI("rdesc"),
    RI("rfolderid"),
    RI("description="),
    RC("chart-end", end_chart, 0),
    RX("sqlcol_alias=", 12),
    RC("spblk=", act_spblk, 1),
    RC("spblkpost=", act_spblk, 2),
    RB("cube-start", 27),
    RT("meas=", &INPUT::meas, 0, TEXT1K_CAP),
    RT("dim=", &INPUT::dim, 0, TEXT1K_CAP),
    RT("dimparent=", &INPUT::dimparent, 0, TEXT1K_CAP),
    RI("dimsql="),
    RT("hier=", &INPUT::hier, NE | R_NOERROR | R_APPEND),
    RC("cube-end", end_chart, 1),
    R0("repdate=", &INPUT::repdate),
    RZ("office97=", &INPUT::office97),
    RX("load"),
    R1("hinside=", &INPUT::hinside),
    RX("Quor_end"),
    RX("dtemptab="),
    RX("nosort="),
    RX("cartesian="),
    RI("cgicallback="),
    RC("temptab=", act_temptab, 0),
    RI("sorting="),
};

}  // namespace

int parse_cht(INPUT* p, std::string_view name, int member) {
    ReaderRun r(p, ReaderKind::chart, MESSAGES, member);
    r.name = std::string(name);
    p->errmsg.clear();
    p->error = 0;
    init_command(p);
    if (!resolve_definition(r, {})) return -1;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    return read_definition(r, TABLE, "chart-end or cube-end");
}

std::span<const ReaderKeyword> parse_cht_keywords() { return TABLE; }
