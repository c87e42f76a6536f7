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

Step end_para(ReaderRun& r, const ReaderKeyword&, std::string&) {
    INPUT* p = r.p;
    reader_row_cap(p);
    r.rc = -1;
    if (!reader_temptabs(r) || !reader_substitution(r) || !reader_pre_block(r)) return Step::end;
    reader_frame_button(r);
    int rc;
    if (p->state == STATE_PCUBE) {
        p->state = STATE_CUBE;
        rc = command_services().process_cube(p, r.member);
    } else {
        rc = command_services().process_chart_list(p, r.member);
    }
    if (rc < 0) {
        p->error = 1;
        return Step::end;
    }
    reader_post_block(r);
    r.rc = 0;
    return Step::end;
}

// An empty callback skips the line (and the statement's cut).
Step act_cgicallback(ReaderRun& r, const ReaderKeyword&, std::string& line) {
    std::string v = value_of(line);
    if (v.empty()) return Step::next_no_cut;
    if (!r.p->error) r.p->cgicallback = std::move(v);
    return Step::next;
}

constexpr unsigned NE = R_NONEMPTY;

const ReaderKeyword TABLE[] = {
    RB("pcht-start", 15),
    RB("pcht2d-start", 32),
    RC("combo_chart", act_combo_chart),
    RC("para-end", end_para),
    RX("sqlcol_alias=", 12),
    RC("spblk=", act_spblk, 1),
    RC("spblkpost=", act_spblk, 2),
    RC("template=", act_template),
    RX("gen_image="),
    R1("needesc=", &INPUT::needesc),
    RX("vsn=", 4),
    R0("inline=", &INPUT::inline_),
    RT("startbrk=", &INPUT::startbrk, NE | R_APPEND),
    {"pmfile=", 0, Act::call, 0, &INPUT::pmfile, nullptr, 0, 0, act_path_text},
    RI("csvdelimiter="),
    R0("csv_header=", &INPUT::csv_header_on),
    RT("printing_only=", &INPUT::printing_only, 0, PRINTING_ONLY_CAP),
    RC("startqry=", act_startqry_append),
    RC("row_num=", act_row_num),
    RX("fromtab="),
    RX("sel_col="),
    RX("metainfo="),
    RX("multipage="),
    R1("showpar=", &INPUT::showpar),
    RC("paramval=", act_paramval),
    RX("param=", 6),
    RX("parpos="),
    RX("playout="),
    RX("enpwd="),
    RX("submit="),
    RX("ord_asc", 7),
    RX("col_alias="),
    RX("col_type="),
    RX("alljoin="),
    RX("allcond="),
    RX("ord_col="),
    RX("col_format="),
    RX("repmaxrow="),
    RX("ui_info="),
    RT("appletsize=", &INPUT::appletsize, 0, COLOR_CAP),
    RN("appletype=", &INPUT::appletype),
    RX("codebase="),
    {"chartemplate=", 0, Act::call, 0, &INPUT::chartemplate, nullptr, 0, 0, act_path_text},
    RZ("nogroup", &INPUT::grouping),
    RT("tics=", &INPUT::tics, 0, COLOR_CAP),
    RT("axis1=", &INPUT::axis1, R_TRIM | R_NOERROR),
    RT("axis2=", &INPUT::axis2, R_TRIM | R_NOERROR),
    RT("axis3=", &INPUT::axis3, R_TRIM | R_NOERROR),
    RT("axis4=", &INPUT::axis4, R_NOERROR),
    RT("datarange=", &INPUT::datarange, 0, COLOR_CAP),
    RT("format=", &INPUT::format, 0, FORMAT_CAP),
    RN("yformat=", &INPUT::yformat),
    RC("mapfile=", act_mapfile),
    RT("header=", &INPUT::reptitle, 0, TEXT2K_CAP),
    RT("datefmt=", &INPUT::datefmt, NE | R_APPEND),
    RT("reptitle=", &INPUT::reptitle, NE | R_APPEND),
    RT("charttype=", &INPUT::charttype, R_TRIM, COLOR_CAP),
    RT("meascht=", &INPUT::meascht, R_TRIM, TEXT2K_CAP),
    RT("chartcolor=", &INPUT::chartcolor, R_TRIM, COLOR_CAP),
    RT("footer=", &INPUT::footer, 0, TEXT2K_CAP),
    RX("chartaxes="),
    RX("chartmeas="),
    RX("having="),
    RX("groupby="),
    RX("column_global_setting="),
    RX("allunion="),
    RB("pcube-start", STATE_PCUBE, 10),
    RT("meas=", &INPUT::meas, R_NOERROR, TEXT1K_CAP),
    RT("dim=", &INPUT::dim, R_NOERROR, TEXT1K_CAP),
    RT("dimparent=", &INPUT::dimparent, R_NOERROR, TEXT1K_CAP),
    RX("load", 4),
    RT("dimsql=", &INPUT::dimsql, R_NOERROR),
    RT("hier=", &INPUT::hier, NE | R_NOERROR | R_APPEND),
    {"rdesc", 5, Act::text, NE | R_TRIM | R_NOERROR, &INPUT::rdesc},
    {"rfolderid", 9, Act::text, NE | R_TRIM | R_NOERROR, &INPUT::rfolderid},
    RT("description=", &INPUT::description, R_TRIM | R_NOERROR),
    R0("repdate=", &INPUT::repdate),
    RZ("office97=", &INPUT::office97),
    R1("hinside=", &INPUT::hinside),
    RX("dtemptab="),
    RX("nosort="),
    RX("cartesian="),
    RC("cgicallback=", act_cgicallback),
    RC("temptab=", act_temptab, 1),
    RI("sorting="),
};

}  // namespace

int parse_car(INPUT* p, char** argv, int argc, int member, std::string_view folder) {
    ReaderRun r(p, ReaderKind::chart_parameter, MESSAGES, member);
    init_command(p);
    p->errmsg.clear();
    p->error = 0;
    r.name = argc > 0 && argv[0] ? argv[0] : "";
    if (!resolve_definition(r, folder)) return -1;
    if (p->frame == 1) r.member_name = r.name.substr(0, r.name.find('.'));
    if (take_run_values(r, argv, argc, "SQ0225") < 0) return -1;
    return read_definition(r, TABLE, "para-end");
}

std::span<const ReaderKeyword> parse_car_keywords() { return TABLE; }
