// The keyword tables of the interpreter: one chain per first character, each keyword
// compared with the start of the line in table order over its compare length; the first
// match wins. A keyword without "=" therefore also takes longer words ("exit now").
#include <array>
#include <utility>

#include "command/command.h"
#include "core/codes.h"

namespace {

Keyword K(std::string_view word, Handler h, int code = 0, int code2 = 0) {
    return Keyword{word, h, code, code2};
}
// A start keyword carries its block code.
Keyword K(std::string_view word, Handler h, BlockCode code) { return K(word, h, code_value(code)); }
// Compared over fewer characters than its spelling.
Keyword KC(std::string_view word, std::size_t compare, Handler h, int code = 0, int code2 = 0) {
    return Keyword{word, h, code, code2, compare};
}
// Text setting: options, and the capacity of a fixed field (0: the field grows).
Keyword T(std::string_view word, std::string INPUT::*field, unsigned opts, int capacity = 0) {
    return Keyword{word, set_text, capacity, 0, 0, {}, field, nullptr, opts};
}
Keyword F(std::string_view word, int INPUT::*field, unsigned opts) {
    return Keyword{word, set_flag, 0, 0, 0, {}, nullptr, field, opts};
}
Keyword N(std::string_view word, int INPUT::*field, unsigned opts = 0) {
    return Keyword{word, set_number, 0, 0, 0, {}, nullptr, field, opts};
}
Keyword W(std::string_view word, std::size_t compare = 0) { return Keyword{word, kw_write_only, 0, 0, compare}; }

constexpr unsigned NE = OPT_NONEMPTY;
constexpr unsigned FMT = OPT_NONEMPTY | OPT_PERCENT | OPT_SEMI;
constexpr unsigned AFFIX = OPT_NONEMPTY | OPT_SPACES | OPT_SEMI;

const Keyword chain_U[] = {
    K("UMconn", kw_um),  K("UMver=", kw_um), K("UMver1=", kw_um), K("UMuds=", kw_um),  K("UMgroup", kw_um),
    K("UMuser", kw_um),  K("UMgu=", kw_um),  K("UMgg=", kw_um),   K("UMuaf=", kw_um),  K("UMuaf1=", kw_um),
    K("UMgaf=", kw_um),  K("UMgaf1=", kw_um), K("UMpggs=", kw_um), K("UMpugs=", kw_um), K("UMgrf=", kw_um),
    K("UMluf=", kw_um),  K("UMlgf=", kw_um), K("UMlufp=", kw_um), K("UMlgfp=", kw_um), K("UMsdf=", kw_um),
    K("UMldf=", kw_um),  K("UMidf=", kw_um), K("UMcfd=", kw_um),  K("UMindf=", kw_um), K("UMefdc=", kw_um),
    K("UMefdt=", kw_um), K("UMefds=", kw_um), K("UMrdf=", kw_um), K("UMup=", kw_um),   K("UMgp=", kw_um),
    K("UMug=", kw_um),   K("UMuf=", kw_um),  K("UMgf=", kw_um),   K("UMdds=", kw_um),  K("UMcds=", kw_um),
    K("UMeds=", kw_um),  K("UMeu=", kw_um),  K("UMcomb=", kw_um), K("UMcu=", kw_um),   K("UMeupw=", kw_um),
    K("UMeud=", kw_um),  K("UMaug=", kw_um), K("UMrug=", kw_um),  K("UMadsu=", kw_um), K("UMruds=", kw_um),
    K("UMdu=", kw_um),   K("UMcg=", kw_um),  K("UMegd=", kw_um),  K("UMagg=", kw_um),  K("UMrgg=", kw_um),
    K("UMdg=", kw_um),   K("UMdf=", kw_um),  K("UMds", kw_um),    K("UM1ds=", kw_um),  K("UM1g=", kw_um),
    K("UM1u=", kw_um),
};

const Keyword chain_a[] = {
    K("all-chart", kw_listing, 21),
    K("all-nt-chart", kw_listing, 61),
    K("all-cht", kw_listing, 20),
    K("all-nt-cht", kw_listing, 57),
    K("all-cmp", kw_listing, 43),
    K("all-cmr", kw_listing, 94),
    K("all-nt-cmp", kw_listing, 62),
    K("all-nt-cmr", kw_listing, 95),
    K("all-cube", kw_listing, 78),
    K("all-nt-cube", kw_listing, 79),
    K("all-cub", kw_listing, 76),
    K("all-nt-cub", kw_listing, 77),
    K("all-cbr", kw_listing, 97),
    K("all-nt-cbr", kw_listing, 98),
    KC("all-desc", 7, kw_tree_listing, 47, 48),
    K("all-htmlreport", kw_all_htmlreport, 16, 73),
    K("all-htmlpage", kw_all_htmlreport, 93, 96),
    K("all-map", kw_tree_listing, 46),
    K("all-par", kw_listing, 22),
    K("all-nt-par", kw_listing, 59),
    K("all-pcht", kw_listing, 39),
    K("all-nt-pcht", kw_listing, 58),
    K("all-pm", kw_tree_listing, 53),
    K("all-frm", kw_listing, 82),
    K("all-nt-frm", kw_listing, 83),
    Keyword{"all-sp", kw_listing, 64, 0, 0, "all-spr"},
    K("all-nt-sp", kw_listing, 65),
    K("all-rpt", kw_listing, 17, 64),
    K("all-nt-rpt", kw_listing, 56, 65),
    K("all-ctb", kw_listing, 84),
    K("all-nt-ctb", kw_listing, 85),
    K("all-ctr", kw_listing, 91),
    K("all-nt-ctr", kw_listing, 92),
    K("all-table", kw_tables, 6),
    K("all-spr", kw_procedures, 110),
    T("allcolor=", &INPUT::allcolor, NE),
    W("allcond="),
    W("alljoin="),
    W("allunion="),
    T("altcolor=", &INPUT::altcolor, NE),
    T("appletsize=", &INPUT::appletsize, 0, COLOR_CAP),
    N("appletype=", &INPUT::appletype),
    N("auditlevel=", &INPUT::audit_level, OPT_APPLY),
    T("axis1=", &INPUT::axis1, OPT_TRIM),
    T("axis2=", &INPUT::axis2, OPT_TRIM),
    T("axis3=", &INPUT::axis3, OPT_TRIM),
    K("axis4=", kw_axis4),
};

const Keyword chain_beiq[] = {
    K("blkcmd=", kw_blkcmd),
    T("bgcond=", &INPUT::bgcond, NE | OPT_SEMI),
    K("bldform=", kw_bldform),
    K("exit", kw_exit),
    K("expsql=", kw_expsql),
    KC("econnect=", 8, kw_econnect),
    K("enpwd=", kw_enpwd),
    K("impsql=", kw_impsql),
    F("inline=", &INPUT::inline_, OPT_NOERROR | OPT_FIRST0),
    T("invar=", &INPUT::invar, 0, TEXT2K_CAP),
    T("instruc=", &INPUT::instruc, 0, TEXT1K_CAP),
    K("query-start", kw_block_start, 2),
    K("query-end", kw_query_end),
};

const Keyword chain_c[] = {
    K("chart-start", kw_block_start, 15),
    K("chart2d-start", kw_block_start, 32),
    K("chart-end", kw_chart_end),
    K("com-start", kw_block_start, 40),
    K("com-end", kw_com_end),
    K("cmr-end", kw_com_end),
    K("cmr-start", kw_block_start, 96),
    K("cube-start", kw_block_start, 27),
    K("cube-end", kw_cube_end),
    K("cross-start", kw_block_start, STATE_CROSS),
    K("cross-end", kw_cross_end),
    K("csv-start", kw_block_start, 44),
    K("csv-end", kw_query_end),
    T("charset=", &INPUT::charset, NE | OPT_APPLY, CHARSET_CAP),
    W("chartaxes="),
    T("chartcolor=", &INPUT::chartcolor, OPT_TRIM, COLOR_CAP),
    K("chartdef=", kw_definition),
    T("chartemplate=", &INPUT::chartemplate, OPT_NOERROR | OPT_TRIM | OPT_PATH, NAME128_CAP),
    K("chartfile=", kw_output_name, 0),
    W("chartmeas="),
    K("charttype=", kw_charttype),
    W("codebase="),
    W("col_alias="),
    W("col_type="),
    W("column_global_setting="),
    W("col_format="),
    T("collen=", &INPUT::collen, 0, TEXT1K_CAP),
    K("combo_chart", kw_combo_chart),
    K("comdef=", kw_definition),
    K("country=", kw_no_effect),
    K("comfile=", kw_output_name, 0),
    K("ctab-html", kw_listing, 87),
    KC("ctab-nt-html", 9, kw_listing, 88),
    K("connect", kw_connect),
    K("cartesian=", kw_cartesian),
    K("cgicallback=", kw_cgicallback),
    K("csvdelimiter=", kw_csvdelimiter),
    F("csv_header=", &INPUT::csv_header_on, OPT_FIRST0),
};

const Keyword chain_d[] = {
    K("datarange=", kw_datarange),
    T("datefmt=", &INPUT::datefmt, NE),
    K("del=", kw_del),
    K("delsche=", kw_delsche),
    Keyword{"describe", kw_describe, 9, 0, 0, "describe-sp"},
    K("describe-sp", kw_describe, 112),
    T("description=", &INPUT::description, OPT_TRIM),
    K("detail=", kw_detail),
    T("dim=", &INPUT::dim, OPT_NOERROR, TEXT1K_CAP),
    K("dimsql=", kw_dimsql),
    T("dimparent=", &INPUT::dimparent, OPT_NOERROR, TEXT1K_CAP),
    K("dimfmt=", kw_dimfmt),
    K("drill=", kw_drill),
    F("diszero=", &INPUT::diszero, OPT_FIRST1 | OPT_W1),
    K("delimiter=", kw_no_effect),
    K("decrypt=", kw_decrypt),
    W("dtemptab="),
};

const Keyword chain_f[] = {
    F("fborder=", &INPUT::fborder, OPT_FIRST0),
    K("findrepfile=", kw_find, 1),
    K("findrptfile=", kw_find, 2),
    K("findchtfile=", kw_find, 3),
    K("findchthtml=", kw_find, 4),
    K("findcubhtml=", kw_find, 5),
    K("findsqlfile=", kw_find, 6),
    K("findfrmfile=", kw_find, 7),
    K("findctabhtml=", kw_find, 8),
    T("format=", &INPUT::format, 0, FORMAT_CAP),
    T("footer=", &INPUT::footer, NE, TEXT2K_CAP),
    K("framepar-start", kw_block_start, 99),
    K("frame-start", kw_block_start, 54),
    K("frame-end", kw_frame_end),
    K("framepar-end", kw_frame_end),
    K("framelist=", kw_framelist),
    N("framesize=", &INPUT::framesize),
    T("formula=", &INPUT::startfun, NE | OPT_APPEND),
    K("flabel=", kw_flabel),
    K("frametemp", kw_tree_listing, 80),
    KC("frm-start;", 9, kw_frm_start),
    K("frm-end", kw_frm_end),
    W("fromtab="),
    K("fetchmax=", kw_fetchmax),
    K("ftemplate=", kw_ftemplate),
    K("file-end=", kw_file_end),
    K("ftype=", kw_no_effect),
};

const Keyword chain_g[] = {
    K("getpv", kw_getpv),
    K("geturl=", kw_geturl),
    K("getdatalist=", kw_getdatalist, 30),
    K("getdbtype", kw_getdbtype),
    K("getchild=", kw_getchild),
    K("getjoin=", kw_getjoin),
    K("getcmp=", kw_getcmp, 0),
    K("getcmr=", kw_getcmp, 1),
    K("getcmrpar=", kw_getcmrpar),
    KC("getcmrparlist=", 11, kw_getcmrparlist),
    K("getdbfun", kw_getdbfun),
    K("getdesc=", kw_getdesc),
    K("getpar=", kw_getpar),
    K("getufile=", kw_getufile),
    K("getparlist=", kw_getdatalist, 29),
    K("getsche", kw_getsche),
    K("getsqlfile", kw_tree_listing, 35),
    W("groupby="),
    K("gen_image=", kw_gen_image, 1),
    K("gen_image", kw_gen_image, 0),
    K("getpid", kw_getpid),
};

const Keyword chain_h[] = {
    W("having="),
    T("hcolor=", &INPUT::hcolor, NE),
    T("header=", &INPUT::reptitle, NE, TEXT2K_CAP),
    T("hier=", &INPUT::hier, NE),
    K("horizontal=", kw_horizontal),
    K("html-ext=", kw_ext_listing, 73),
    K("html-nt-ext=", kw_ext_listing, 74),
    F("hinside=", &INPUT::hinside, OPT_FIRST1 | OPT_W1),
};

const Keyword chain_j[] = {
    W("jinfo="),
};

const Keyword chain_l[] = {
    W("levelexist="), W("load"), K("labelsize=", kw_labelsize), K("language=", kw_language), K("l=", kw_l),
};

const Keyword chain_m[] = {
    K("mapfile=", kw_mapfile),
    T("mcolor=", &INPUT::mcolor, NE),
    T("meas=", &INPUT::meas, OPT_NOERROR, TEXT1K_CAP),
    T("meascht=", &INPUT::meascht, OPT_NOERROR | OPT_TRIM, TEXT2K_CAP),
    T("measumm=", &INPUT::meas, OPT_NOERROR, TEXT1K_CAP),
    W("metainfo="),
    F("multipage=", &INPUT::multipage, OPT_NOERROR | OPT_FIRST0 | OPT_FIRST1),
};

const Keyword chain_n[] = {
    K("needesc=", kw_needesc),
    F("needheader=", &INPUT::needheader, OPT_FIRST0),
    F("nullzero=", &INPUT::nullzero, OPT_FIRST1),
    K("nogroup", kw_nogroup),
    F("ntiers=", &INPUT::ntiers, OPT_FIRST1 | OPT_W1),
    T("numfmt=", &INPUT::numfmt, NE),
    W("nosort="),
};

const Keyword chain_o[] = {
    F("onebrkline=", &INPUT::onebrkline, OPT_FIRST0 | OPT_W1),
    F("onesumline=", &INPUT::onesumline, OPT_FIRST0 | OPT_W1),
    K("onepage=", kw_onepage),
    K("office97=", kw_office97),
    K("out_type=", kw_out_type),
    W("ord_asc=", 7),
    W("ord_col="),
    K("outvar=", kw_no_effect),
    K("outcol=", kw_no_effect),
};

const Keyword chain_p[] = {
    F("pagenum=", &INPUT::pagenum, OPT_FIRST0 | OPT_W1),
    T("pageSetup=", &INPUT::pagesetup, 0),
    K("para-start", kw_block_start, 18),
    K("pcht-start", kw_block_start, 37),
    K("pcht2d-start", kw_block_start, 38),
    K("pcross-start", kw_block_start, STATE_PCROSS),
    K("pcube-start", kw_block_start, 55),
    K("pquery-start", kw_block_start, 102),
    K("para-end", kw_para_end),
    K("paradef=", kw_definition),
    K("param=", kw_param),
    K("paramval=", kw_paramval),
    T("pmfile=", &INPUT::pmfile, OPT_NOERROR | OPT_TRIM | OPT_PATH, NAME128_CAP),
    T("printing_only=", &INPUT::printing_only, OPT_NOERROR | OPT_TRIM, PRINTING_ONLY_CAP),
    K("p-start", kw_block_start, 63),
    K("p-end", kw_p_end),
    K("ptype=", kw_ptype),
    T("poplist=", &INPUT::poplist, 0, TEXT2K_CAP),
    K("putufile=", kw_putufile),
    K("parpos=", kw_parpos),
    K("playout=", kw_playout),
};

const Keyword chain_r[] = {
    K("repdef=", kw_definition),
    K("repfile=", kw_output_name, 0),
    K("repstyle=", kw_repstyle),
    K("reptitle=", kw_reptitle),
    T("rdesc", &INPUT::rdesc, OPT_TRIM | OPT_APPLY),
    T("rfolderid", &INPUT::rfolderid, OPT_TRIM | OPT_APPLY),
    K("report-start", kw_block_start, 8),
    K("report-end", kw_report_end),
    K("rep-align=", kw_rep_align),
    K("repdate=", kw_repdate),
    W("repformat="),
    W("repmaxrow="),
    W("replevel="),
    K("row_num=", kw_row_num),
    K("rowpages=", kw_rowpages),
    T("rprefix=", &INPUT::rprefix, AFFIX),
    W("rpt_datasource="),
    T("rsuffix=", &INPUT::rsuffix, AFFIX),
    K("rpt-ext=", kw_ext_listing, 71),
    K("rpt-nt-ext=", kw_ext_listing, 72),
    K("runcar=", kw_run, 41),
    K("runpar=", kw_run, 42),
};

const Keyword chain_s[] = {
    K("sche=", kw_sche),
    T("scolor=", &INPUT::scolor, NE),
    W("sel_col="),
    K("setuser=", kw_setuser),
    K("setfileowner=", kw_setfileowner),
    T("shfmt=", &INPUT::shfmt, FMT),
    T("sdfmt=", &INPUT::sdfmt, FMT),
    F("showpar=", &INPUT::showpar, OPT_FIRST1),
    F("showtot=", &INPUT::showtot, OPT_FIRST0),
    T("slabel=", &INPUT::slabel, NE | OPT_SEMI),
    K("sorting=", kw_sorting),
    W("sqlcol_alias=", 12),
    K("spblk=", kw_spblk, 1),
    K("spblkpost=", kw_spblk, 2),
    K("sql=", kw_sql),
    T("startbrk=", &INPUT::startbrk, NE),
    T("startfun=", &INPUT::startfun, NE | OPT_APPEND),
    K("startqry=", kw_startqry),
    W("stylesheet="),
    T("startcol=", &INPUT::startcol, OPT_APPEND),
    K("stylesheetlist", kw_tree_listing, 120),
    T("submit=", &INPUT::submit, 0, TEXT512_CAP),
    T("substyle=", &INPUT::substyle, 0, TEMPLATE_CAP),
    F("seterr=", &INPUT::seterr, OPT_FIRST1 | OPT_ELSE | OPT_APPLY),
    F("setjs=", &INPUT::setjs, OPT_FIRST1 | OPT_ELSE | OPT_APPLY),
    K("system-table", kw_tables, 5),
};

const Keyword chain_t[] = {
    K("tmprepfile=", kw_output_name, 1),
    K("tmpcomfile=", kw_output_name, 1),
    K("tmpchartfile=", kw_output_name, 1),
    K("tmpsp=", kw_definition, 103),
    K("taborder=", kw_taborder),
    T("tbfmt=", &INPUT::tbfmt, FMT),
    T("thfmt=", &INPUT::thfmt, FMT),
    T("tdfmt=", &INPUT::tdfmt, FMT),
    T("tcolor=", &INPUT::tcolor, NE),
    K("template=", kw_template),
    K("templatelist", kw_tree_listing, 28),
    K("temptab=", kw_temptab),
    T("tics=", &INPUT::tics, OPT_NOERROR, COLOR_CAP),
    W("trigrep="),
};

const Keyword chain_uvwyI[] = {
    W("ui_info="),
    K("user_allow_cartesian=", kw_allow_cartesian),
    N("user_max_rows=", &INPUT::user_max_rows, OPT_APPLY),
    N("use_font_point=", &INPUT::use_font_point, OPT_APPLY),
    F("widthadjust=", &INPUT::widthadjust, OPT_FIRST0 | OPT_W1),
    N("yformat=", &INPUT::yformat, OPT_NOERROR),
    K("user-table", kw_tables, 4),
    K("user-spr", kw_procedures, 111),
    K("usefmt=", kw_usefmt),
    K("vsn=", kw_no_effect),
    K("version", kw_version),
    K("Quor_end", kw_no_effect),
};

struct Chain {
    std::string_view first_characters;
    std::span<const Keyword> keywords;
};

const Chain chains[] = {
    {"U", chain_U},    {"a", chain_a},    {"beiq", chain_beiq}, {"c", chain_c}, {"d", chain_d},
    {"f", chain_f},    {"g", chain_g},    {"h", chain_h},       {"j", chain_j}, {"l", chain_l},
    {"m", chain_m},    {"n", chain_n},    {"o", chain_o},       {"p", chain_p}, {"r", chain_r},
    {"s", chain_s},    {"t", chain_t},    {"uvwyIQ", chain_uvwyI},
};

}  // namespace

std::span<const Keyword> keyword_chain(char first) {
    for (const Chain& chain : chains) {
        if (chain.first_characters.find(first) != std::string_view::npos) return chain.keywords;
    }
    return {};
}

const Keyword* find_keyword(std::string_view line) {
    if (line.empty()) return nullptr;
    for (const Keyword& k : keyword_chain(line[0])) {
        if (line.substr(0, k.compared()) != k.word.substr(0, k.compared())) continue;
        if (!k.unless.empty() && line.starts_with(k.unless)) continue;
        return &k;
    }
    return nullptr;
}

std::string value_of(std::string_view line) {
    auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}
