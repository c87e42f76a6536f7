// The keyword machine: one row per keyword with its one handler, used by the interpreter and
// by every definition reader.
//
// The interpreter's chains: one per first character, each keyword compared with the start of
// the line in table order over its compare length; the first match wins. A keyword without
// "=" therefore also takes longer words ("exit now").
//
// Each reader's list names the rows it takes, in its own order, with the options (and where
// it differs, the block code or compare length) it takes them with. The designer's keywords,
// which a reader accepts and leaves without effect, are one list below that names the readers
// taking each. All of it is constant data, built by the compiler.
#include <array>
#include <utility>

#include "command/command.h"
#include "command/reader.h"
#include "core/codes.h"

namespace {

// Finds the row that handles a line of command text. find_keyword picks a chain by the line's
// first character and returns the first row that matches the start of the line; reader_keyword
// does the same over one definition reader's list and then over the designer's words. Each word is
// written once, in a chain, and the reader lists copy its row through same, own, start and
// compared, which change options, code or compare length. The lookups run no handler; they hand
// back a pointer to constant data. A row that is a prefix of another must stand after it, or name
// it in unless.
constexpr Keyword K(std::string_view word, Handler h, int code = 0, int code2 = 0) {
    return Keyword{word, h, code, code2};
}
// A start keyword carries its block code.
constexpr Keyword K(std::string_view word, Handler h, BlockCode code) { return K(word, h, code_value(code)); }
// Compared over fewer characters than its spelling.
constexpr Keyword KC(std::string_view word, std::size_t compare, Handler h, int code = 0, int code2 = 0) {
    // The compare length makes the tail of a word optional: "econnect=" with 8 is matched on
    // "econnect" alone, so the line may lack the "=". The other helpers leave the length at 0,
    // which stands for the whole word.
    return Keyword{word, h, code, code2, compare};
}
// Text setting: options, and the capacity of a fixed field (0: the field grows).
constexpr Keyword T(std::string_view word, std::string INPUT::*field, unsigned opts, int capacity = 0) {
    // The capacity travels in the code slot, since a set_text row has no code of its own. That is
    // why own with three arguments writes its capacity to code.
    return Keyword{word, set_text, capacity, 0, 0, {}, field, nullptr, opts};
}
// A keyword with a handler of its own over a text field: the field, its capacity and the
// options set_text takes it with, where the handler passes the value on (or, with OPT_PLAIN,
// where a reader takes the value as it is).
constexpr Keyword KT(std::string_view word, Handler h, std::string INPUT::*field, int capacity = 0, unsigned opts = 0) {
    // Same layout as a T row, with the capacity in the code slot, so a handler that passes the
    // value on to set_text can hand over the row as it is.
    return Keyword{word, h, capacity, 0, 0, {}, field, nullptr, opts};
}
// Code and code2 stay 0, so the field and the options are all that tells one flag row from
// another. The options therefore have no default and must be given for each flag.
constexpr Keyword F(std::string_view word, int INPUT::*field, unsigned opts) {
    return Keyword{word, set_flag, 0, 0, 0, {}, nullptr, field, opts};
}
// The options may be left out here: "appletype=" and "framesize=" are plain numbers without any.
constexpr Keyword N(std::string_view word, int INPUT::*field, unsigned opts = 0) {
    return Keyword{word, set_number, 0, 0, 0, {}, nullptr, field, opts};
}
// A keyword with a handler of its own over a number field.
constexpr Keyword KN(std::string_view word, Handler h, int INPUT::*field, unsigned opts) {
    // Differs from N only in the handler; the field and options still sit in the row, where the
    // handler can reach them.
    return Keyword{word, h, 0, 0, 0, {}, nullptr, field, opts};
}
// A row without field, code or options. It makes the word known to find_keyword and gives the
// reader lists a row to name; the compare length works as in KC, so "ord_asc=" with 7 is matched
// without its "=".
constexpr Keyword W(std::string_view word, std::size_t compare = 0) { return Keyword{word, kw_write_only, 0, 0, compare}; }

constexpr unsigned NE = OPT_NONEMPTY;
// The common options of the five table format settings "tbfmt=", "thfmt=", "tdfmt=", "shfmt=" and
// "sdfmt=". A change here reaches the interpreter and the readers alike, because the readers only
// add OPT_NOERROR to these rows.
constexpr unsigned FMT = OPT_NONEMPTY | OPT_PERCENT | OPT_SEMI;
// For "rprefix=" and "rsuffix=" in the interpreter. The report and parameter readers take both
// words without OPT_SPACES, through own, so a change here does not reach them.
constexpr unsigned AFFIX = OPT_NONEMPTY | OPT_SPACES | OPT_SEMI;

// All rows share one handler and carry no code, so kw_um has to tell the commands apart by the
// word or the line. Most words end in "=", which keeps "UMver=" from taking "UMver1=". "UMds" has
// no such end and takes any line that begins with these four letters; a longer word starting with
// it would have to stand before it.
constexpr Keyword chain_U[] = {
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

// Order matters where one word begins another. "all-cube" (78) stands before "all-cub" (76); the
// other way round, the line "all-cube" would match "all-cub" and run with 76. The pair with "-nt-"
// follows the same rule. "all-sp" stands before "all-spr", so it names that word in unless and
// lets such a line pass on to the later row. "all-desc" is compared over 7 characters, so
// "all-des" is enough.
constexpr Keyword chain_a[] = {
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
    KT("axis3=", kw_axis3, &INPUT::axis3, 0, OPT_TRIM),
    K("axis4=", kw_axis4),
};

// Four first characters share this chain, so a lookup for "exit" also passes the rows for b. The
// order between different letters has no effect, since rows with different first characters cannot
// take the same line.
constexpr Keyword chain_beiq[] = {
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

// Block ends may share a handler: "cmr-end" runs the handler of "com-end", and "csv-end" that of
// "query-end". "chartdef=" and "comdef=" carry no code, so kw_definition takes the block kind from
// the state an earlier line has set. "ctab-nt-html" is compared over 9 characters, "ctab-nt-h",
// which still keeps it apart from "ctab-html".
constexpr Keyword chain_c[] = {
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
    KT("chartemplate=", kw_chart_file, &INPUT::chartemplate, NAME128_CAP, OPT_NOERROR | OPT_TRIM | OPT_PATH),
    K("chartfile=", kw_output_name, 0),
    W("chartmeas="),
    KT("charttype=", kw_charttype, &INPUT::charttype, COLOR_CAP),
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

// "describe" is the start of "describe-sp" and stands before it. Its unless text makes the line
// "describe-sp" skip this row and reach the next one, with code 112 instead of 9. "del=" needs no
// such care, because its "=" keeps it from taking "delsche=" or "delimiter=".
constexpr Keyword chain_d[] = {
    KT("datarange=", kw_datarange, &INPUT::datarange, COLOR_CAP),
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

// The find rows share kw_find, and their codes 1 to 8 are what tells them apart. "formula=" fills
// startfun, the same field as "startfun=" in chain_s, and both append, so a definition may mix the
// two words. "frm-start;" is compared over 9 characters, which leaves the ";" optional.
constexpr Keyword chain_f[] = {
    F("fborder=", &INPUT::fborder, OPT_FIRST0),
    K("findrepfile=", kw_find, 1),
    K("findrptfile=", kw_find, 2),
    K("findchtfile=", kw_find, 3),
    K("findchthtml=", kw_find, 4),
    K("findcubhtml=", kw_find, 5),
    K("findsqlfile=", kw_find, 6),
    K("findfrmfile=", kw_find, 7),
    K("findctabhtml=", kw_find, 8),
    KT("format=", kw_format, &INPUT::format, FORMAT_CAP),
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

// "gen_image=" must stand before "gen_image": the bare word also begins the longer line, which
// would then run with code 0 instead of 1. "getcmrpar=" may stand before "getcmrparlist=", because
// the "=" is its tenth character, where the longer line has an "l". The longer word is compared
// over 11 characters, up to "getcmrparli".
constexpr Keyword chain_g[] = {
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

// "header=" stores into reptitle, not into a field of its own, so it works on the same text as the
// report title. The chart and image readers that take it replace its options by 0 and keep the
// field and capacity.
constexpr Keyword chain_h[] = {
    W("having="),
    T("hcolor=", &INPUT::hcolor, NE),
    T("header=", &INPUT::reptitle, NE, TEXT2K_CAP),
    T("hier=", &INPUT::hier, NE),
    K("horizontal=", kw_horizontal),
    K("html-ext=", kw_ext_listing, 73),
    K("html-nt-ext=", kw_ext_listing, 74),
    F("hinside=", &INPUT::hinside, OPT_FIRST1 | OPT_W1),
};

// A single row is still needed: find_keyword would otherwise not know the word, and DESIGNER_ONLY
// can name only words that row finds in a chain.
constexpr Keyword chain_j[] = {
    W("jinfo="),
};

// "load" has no "=", so it takes any line that begins with these four letters. "l=" is matched
// with its "=" and does not get in the way of "labelsize=" or "language=".
constexpr Keyword chain_l[] = {
    W("levelexist="), W("load"), K("labelsize=", kw_labelsize), K("language=", kw_language), K("l=", kw_l),
};

// "meas=" and "measumm=" store into the same field, with the same options and capacity. The "="
// keeps "meas=" from taking lines of "measumm=" and "meascht=", so their order is free.
constexpr Keyword chain_m[] = {
    K("mapfile=", kw_mapfile),
    T("mcolor=", &INPUT::mcolor, NE),
    T("meas=", &INPUT::meas, OPT_NOERROR, TEXT1K_CAP),
    T("meascht=", &INPUT::meascht, OPT_NOERROR | OPT_TRIM, TEXT2K_CAP),
    T("measumm=", &INPUT::meas, OPT_NOERROR, TEXT1K_CAP),
    W("metainfo="),
    F("multipage=", &INPUT::multipage, OPT_NOERROR | OPT_FIRST0 | OPT_FIRST1),
};

// "nogroup" is the one word here without "=", so it also takes longer lines that begin with it.
// The others need their "=" to match.
constexpr Keyword chain_n[] = {
    K("needesc=", kw_needesc),
    F("needheader=", &INPUT::needheader, OPT_FIRST0),
    F("nullzero=", &INPUT::nullzero, OPT_FIRST1),
    K("nogroup", kw_nogroup),
    F("ntiers=", &INPUT::ntiers, OPT_FIRST1 | OPT_W1),
    T("numfmt=", &INPUT::numfmt, NE),
    W("nosort="),
};

// "ord_asc=" is compared over 7 characters and so matches without its "=", while "ord_col=" needs
// it. This holds for the readers too, because DESIGNER_ONLY points to these same rows.
constexpr Keyword chain_o[] = {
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

// The block starts pass their block code to kw_block_start. Readers may need another one:
// "para-start" is 18 here, but the parameter reader replaces it by STATE_REPORT. "pmfile=" shares
// kw_chart_file with "chartemplate=", and the field in the row tells the handler which of the two
// texts to set.
constexpr Keyword chain_p[] = {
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
    KT("pmfile=", kw_chart_file, &INPUT::pmfile, NAME128_CAP, OPT_NOERROR | OPT_TRIM | OPT_PATH),
    T("printing_only=", &INPUT::printing_only, OPT_NOERROR | OPT_TRIM, PRINTING_ONLY_CAP),
    K("p-start", kw_block_start, 63),
    K("p-end", kw_p_end),
    K("ptype=", kw_ptype),
    T("poplist=", &INPUT::poplist, 0, TEXT2K_CAP),
    K("putufile=", kw_putufile),
    K("parpos=", kw_parpos),
    K("playout=", kw_playout),
};

// "rdesc" and "rfolderid" are written without "=", so they match on the bare word and anything
// after it. "repfile=" carries code 0 where "tmprepfile=" in chain_t carries 1, and both go to
// kw_output_name; that code is the only difference between the two rows besides the word.
constexpr Keyword chain_r[] = {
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

// "spblk=" and "spblkpost=" share a handler and differ by code 1 and 2. "sqlcol_alias=" is
// compared over 12 characters, which leaves its "=" optional, and "sql=" cannot take it since its
// fourth character is "=". In the same way "stylesheet=" leaves "stylesheetlist" to its own row.
constexpr Keyword chain_s[] = {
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

// The three output names carry code 1, against 0 for the same words without "tmp". "tmpsp=" is the
// one kw_definition row with a code: 103 makes the handler set the block state itself, where the
// other definition words rely on a state set before.
constexpr Keyword chain_t[] = {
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

// This chain also serves Q, for "Quor_end"; the entry in chains decides that, not the name of the
// array. "version" has no "=" and takes longer lines, while "vsn=" needs its "=". "user-table" and
// "user-spr" share their handlers with "all-table" and "all-spr" and differ by code.
constexpr Keyword chain_uvwyI[] = {
    W("ui_info="),
    K("user_allow_cartesian=", kw_allow_cartesian),
    KN("user_max_rows=", kw_user_max_rows, &INPUT::user_max_rows, OPT_APPLY),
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

// Ties a set of first characters to one keyword list. The span only points to the list, so the
// list has to be a constant that lives as long as the program, as the chain arrays do.
struct Chain {
    std::string_view first_characters;
    std::span<const Keyword> keywords;
};

// Each first character stands in one entry only, since keyword_chain stops at the first entry that
// holds it. A word whose first character is not listed with its chain would still be found by row,
// but never by find_keyword. A new first character must be added here as well as in a chain.
constexpr Chain chains[] = {
    {"U", chain_U},    {"a", chain_a},    {"beiq", chain_beiq}, {"c", chain_c}, {"d", chain_d},
    {"f", chain_f},    {"g", chain_g},    {"h", chain_h},       {"j", chain_j}, {"l", chain_l},
    {"m", chain_m},    {"n", chain_n},    {"o", chain_o},       {"p", chain_p}, {"r", chain_r},
    {"s", chain_s},    {"t", chain_t},    {"uvwyIQ", chain_uvwyI},
};

// ---- the readers ----

// The shared row of a keyword, found by the compiler: a name without a row does not build.
consteval const Keyword& row(std::string_view word) {
    for (const Chain& chain : chains) {
        for (const Keyword& k : chain.keywords) {
            // Compares the full spelling, not the compare length: a reader has to write
            // "econnect=" with its "=", although a line may leave it out. The result refers to the
            // chain's own row, so its address can be kept.
            if (k.word == word) return k;
        }
    }
    // A throw is not allowed in constant evaluation, so reaching it stops the build; no exception
    // is left for run time.
    throw "a reader names a keyword that has no row";
}

// A reader's entry is the shared row as that reader applies it.
// As the interpreter does outside definition mode and without a form; extra: options added.
consteval Keyword same(std::string_view word, unsigned extra = 0) {
    // Works on a copy, so added options stay with this reader. same("tbfmt=", OPT_NOERROR) gives
    // the three FMT options plus OPT_NOERROR, while the interpreter still sees FMT alone.
    Keyword k = row(word);
    k.opts |= extra;
    return k;
}
// With the reader's own options in place of the interpreter's (and its own capacity).
consteval Keyword own(std::string_view word, unsigned opts) {
    // Replaces all options and keeps handler, field, capacity and compare length.
    // own("printing_only=", 0) therefore drops OPT_NOERROR and OPT_TRIM but still stores at most
    // PRINTING_ONLY_CAP. Options the reader still wants must be listed again.
    Keyword k = row(word);
    k.opts = opts;
    return k;
}
consteval Keyword own(std::string_view word, unsigned opts, int capacity) {
    Keyword k = own(word, opts);
    // Only right for rows whose code slot holds a capacity, that is T and KT rows; on other rows
    // it would overwrite the code the handler works with. "scolor=" has 0 in its chain, a field
    // that grows, and gets COLOR_CAP in the two readers that use this form.
    k.code = capacity;
    return k;
}
// A block start that gives the reader another block code than the interpreter's.
consteval Keyword start(std::string_view word, BlockCode state) {
    Keyword k = row(word);
    // Changes the code alone, so the handler stays kw_block_start and sets up the reader's block.
    // "pcht-start" is 37 in the interpreter and STATE_CHART in the chart parameter reader, which
    // lets it go on as for a plain chart.
    k.code = code_value(state);
    return k;
}
// Compared over another number of characters (more than the word has: the word alone).
consteval Keyword compared(std::string_view word, std::size_t compare) {
    Keyword k = row(word);
    // "cross-start" has 11 characters; with 12, a line matches only when it is exactly that word,
    // and "cross-start2" does not. A smaller number loosens the match instead: "widthadjust=" with
    // 11 no longer needs its "=".
    k.compare = compare;
    return k;
}

// The report reader: reports, queries, CSV lists and cross-tabs of a presentation.
constexpr Keyword REPORT_READER[] = {
    same("query-start"),
    same("query-end"),
    same("csv-start"),
    same("csv-end"),
    same("csvdelimiter="),
    same("csv_header="),
    same("report-start"),
    compared("cross-start", 12),
    same("template="),
    own("startqry=", OPT_APPEND | OPT_TRIM),
    same("startcol="),
    own("rprefix=", OPT_NONEMPTY | OPT_SEMI),
    own("rsuffix=", OPT_NONEMPTY | OPT_SEMI),
    same("out_type="),
    same("tbfmt=", OPT_NOERROR),
    same("thfmt=", OPT_NOERROR),
    same("tdfmt=", OPT_NOERROR),
    same("shfmt=", OPT_NOERROR),
    same("sdfmt=", OPT_NOERROR),
    same("usefmt="),
    same("drill="),
    same("substyle="),
    same("ntiers="),
    own("scolor=", OPT_NONEMPTY | OPT_NOERROR, COLOR_CAP),
    same("appletsize="),
    same("labelsize="),
    same("onebrkline="),
    same("onesumline="),
    same("repstyle="),
    same("hcolor="),
    same("allcolor="),
    same("altcolor="),
    same("tcolor="),
    same("mcolor="),
    same("rep-align="),
    same("detail="),
    same("bgcond="),
    same("pagenum="),
    own("printing_only=", 0),
    same("use_font_point="),
    same("widthadjust="),
    same("taborder="),
    same("repdate="),
    own("startbrk=", OPT_NONEMPTY | OPT_APPEND),
    same("startfun="),
    same("slabel="),
    same("rowpages="),
    same("onepage="),
    same("row_num="),
    same("fetchmax="),
    own("numfmt=", OPT_NONEMPTY | OPT_APPEND),
    own("datefmt=", OPT_NONEMPTY | OPT_APPEND),
    own("reptitle=", OPT_NONEMPTY | OPT_APPEND),
    same("showpar="),
    same("showtot="),
    same("paramval="),
    same("office97="),
    same("multipage="),
    same("decrypt=", OPT_NOERROR),
    same("appletype="),
    same("rdesc"),
    same("rfolderid"),
    same("description="),
    same("needesc="),
    same("needheader="),
    same("report-end"),
    same("formula=", OPT_NOERROR),
    same("flabel=", OPT_NOERROR),
    same("nullzero="),
    same("cross-end"),
    same("spblk="),
    same("spblkpost="),
    own("axis1=", OPT_TRIM | OPT_NOERROR),
    own("axis2=", OPT_TRIM | OPT_NOERROR),
    own("axis3=", OPT_TRIM | OPT_NOERROR),
    same("dimfmt="),
    own("measumm=", 0),
    same("hinside="),
    same("diszero="),
    own("yformat=", 0),
    same("chartemplate="),
    same("temptab="),
    same("user_allow_cartesian="),
    same("user_max_rows="),
    same("sorting="),
    same("pmfile="),
};

// The chart and cube reader.
constexpr Keyword CHART_READER[] = {
    same("template="),
    own("inline=", OPT_FIRST0),
    same("pmfile="),
    same("csvdelimiter="),
    same("csv_header="),
    own("printing_only=", 0),
    own("startqry=", 0),
    own("startbrk=", OPT_NONEMPTY | OPT_APPEND),
    same("row_num="),
    same("fetchmax="),
    same("needesc="),
    same("showpar="),
    same("paramval="),
    same("chart-start"),
    same("chart2d-start"),
    same("combo_chart"),
    same("appletsize="),
    same("appletype="),
    same("chartemplate="),
    same("nogroup"),
    own("tics=", 0),
    own("axis1=", OPT_TRIM | OPT_NOERROR),
    own("axis2=", OPT_TRIM | OPT_NOERROR),
    own("axis3=", OPT_TRIM | OPT_NOERROR),
    same("axis4="),
    same("format="),
    own("datarange=", OPT_PLAIN),
    own("yformat=", 0),
    same("mapfile="),
    own("header=", 0),
    own("datefmt=", OPT_NONEMPTY | OPT_APPEND),
    own("reptitle=", OPT_NONEMPTY | OPT_APPEND),
    same("charttype="),
    own("meascht=", OPT_TRIM),
    same("chartcolor="),
    own("footer=", 0),
    same("rdesc"),
    same("rfolderid"),
    same("description="),
    same("chart-end"),
    same("spblk="),
    same("spblkpost="),
    same("cube-start"),
    own("meas=", 0),
    own("dim=", 0),
    own("dimparent=", 0),
    same("dimsql="),
    own("hier=", OPT_NONEMPTY | OPT_NOERROR | OPT_APPEND),
    same("cube-end"),
    same("repdate="),
    same("office97="),
    same("hinside="),
    same("cgicallback="),
    same("temptab="),
    same("sorting="),
};

// The parameter-run reader.
constexpr Keyword PARAMETER_READER[] = {
    start("para-start", STATE_REPORT),
    same("pcross-start"),
    same("pquery-start"),
    same("para-end"),
    same("spblk="),
    same("spblkpost="),
    same("template="),
    own("startqry=", OPT_APPEND | OPT_TRIM),
    same("startcol="),
    own("rprefix=", OPT_NONEMPTY | OPT_SEMI),
    own("rsuffix=", OPT_NONEMPTY | OPT_SEMI),
    same("out_type="),
    same("tbfmt=", OPT_NOERROR),
    same("thfmt=", OPT_NOERROR),
    same("tdfmt=", OPT_NOERROR),
    same("shfmt=", OPT_NOERROR),
    same("sdfmt=", OPT_NOERROR),
    same("usefmt="),
    same("substyle="),
    same("ntiers="),
    own("scolor=", OPT_NONEMPTY | OPT_NOERROR, COLOR_CAP),
    same("appletsize="),
    same("drill="),
    same("onebrkline="),
    same("onesumline="),
    same("labelsize="),
    same("repstyle="),
    same("hcolor="),
    same("allcolor="),
    same("altcolor="),
    same("tcolor="),
    same("mcolor="),
    same("rep-align="),
    same("detail="),
    same("bgcond="),
    same("pagenum="),
    own("printing_only=", 0),
    same("use_font_point="),
    compared("widthadjust=", 11),
    same("taborder="),
    same("office97="),
    same("repdate="),
    own("startbrk=", OPT_NONEMPTY | OPT_APPEND),
    same("startfun="),
    same("slabel="),
    same("rowpages="),
    same("onepage="),
    same("row_num="),
    same("fetchmax="),
    own("numfmt=", OPT_NONEMPTY | OPT_APPEND),
    own("datefmt=", OPT_NONEMPTY | OPT_APPEND),
    own("reptitle=", OPT_NONEMPTY | OPT_APPEND),
    same("multipage="),
    same("decrypt=", OPT_NOERROR),
    same("showpar="),
    same("showtot="),
    same("paramval="),
    same("appletype="),
    same("rdesc"),
    same("rfolderid"),
    same("description="),
    same("needesc="),
    same("needheader="),
    own("axis1=", OPT_TRIM | OPT_NOERROR),
    own("axis2=", OPT_TRIM | OPT_NOERROR),
    own("axis3=", OPT_TRIM | OPT_NOERROR),
    same("dimfmt="),
    same("formula=", OPT_NOERROR),
    same("flabel=", OPT_NOERROR),
    same("nullzero="),
    same("pmfile="),
    same("chartemplate="),
    own("measumm=", 0),
    same("hinside="),
    same("diszero="),
    own("yformat=", 0),
    same("temptab="),
    same("sorting="),
    same("csvdelimiter="),
    same("csv_header="),
};

// The parameterised chart and cube reader.
constexpr Keyword CHART_PARAMETER_READER[] = {
    start("pcht-start", STATE_CHART),
    start("pcht2d-start", STATE_CHART2D),
    same("combo_chart"),
    same("para-end"),
    same("spblk="),
    same("spblkpost="),
    same("template="),
    same("needesc="),
    own("inline=", OPT_FIRST0),
    own("startbrk=", OPT_NONEMPTY | OPT_APPEND),
    same("pmfile="),
    same("csvdelimiter="),
    same("csv_header="),
    own("printing_only=", 0),
    own("startqry=", OPT_APPEND),
    same("row_num="),
    same("showpar="),
    same("paramval="),
    same("appletsize="),
    same("appletype="),
    same("chartemplate="),
    same("nogroup"),
    own("tics=", 0),
    own("axis1=", OPT_TRIM | OPT_NOERROR),
    own("axis2=", OPT_TRIM | OPT_NOERROR),
    own("axis3=", OPT_TRIM | OPT_NOERROR),
    same("axis4=", OPT_NOERROR),
    own("datarange=", OPT_PLAIN),
    same("format="),
    own("yformat=", 0),
    same("mapfile="),
    own("header=", 0),
    own("datefmt=", OPT_NONEMPTY | OPT_APPEND),
    own("reptitle=", OPT_NONEMPTY | OPT_APPEND),
    own("charttype=", OPT_PLAIN | OPT_TRIM),
    own("meascht=", OPT_TRIM),
    same("chartcolor="),
    own("footer=", 0),
    compared("pcube-start", 10),
    same("meas="),
    same("dim="),
    same("dimparent="),
    same("dimsql="),
    own("hier=", OPT_NONEMPTY | OPT_NOERROR | OPT_APPEND),
    own("rdesc", OPT_NONEMPTY | OPT_TRIM | OPT_NOERROR),
    own("rfolderid", OPT_NONEMPTY | OPT_TRIM | OPT_NOERROR),
    own("description=", OPT_TRIM | OPT_NOERROR),
    same("repdate="),
    same("office97="),
    same("hinside="),
    own("cgicallback=", OPT_NOERROR | OPT_UNCUT),
    same("temptab="),
    same("sorting="),
};

// The parameterised image chart reader.
constexpr Keyword IMAGE_PARAMETER_READER[] = {
    start("pcht-start", STATE_CHART),
    start("pcht2d-start", STATE_CHART2D),
    same("spblk="),
    same("spblkpost="),
    same("para-end"),
    same("combo_chart"),
    same("template="),
    same("gen_image="),
    same("needesc="),
    same("pmfile="),
    same("csvdelimiter="),
    same("csv_header="),
    own("startqry=", OPT_APPEND),
    same("row_num="),
    same("fetchmax="),
    same("showpar="),
    same("paramval="),
    own("printing_only=", 0),
    same("chartemplate="),
    own("axis1=", OPT_TRIM | OPT_NOERROR),
    own("axis2=", OPT_TRIM | OPT_NOERROR),
    own("axis3=", OPT_TRIM | OPT_NOERROR),
    own("format=", OPT_TRIM),
    own("yformat=", 0),
    same("mapfile="),
    own("header=", 0),
    own("datefmt=", OPT_NONEMPTY | OPT_APPEND),
    own("reptitle=", OPT_NONEMPTY | OPT_APPEND),
    own("charttype=", OPT_PLAIN | OPT_TRIM),
    own("footer=", OPT_TRIM),
    same("nogroup"),
    same("appletype="),
    own("rdesc", OPT_NONEMPTY | OPT_TRIM | OPT_NOERROR),
    own("rfolderid", OPT_NONEMPTY | OPT_TRIM | OPT_NOERROR),
    own("description=", OPT_TRIM | OPT_NOERROR),
    same("repdate="),
    same("office97="),
    same("hinside="),
    same("temptab="),
    same("sorting="),
};

// The image chart reader.
constexpr Keyword IMAGE_READER[] = {
    same("template="),
    same("needesc="),
    same("pmfile="),
    same("csvdelimiter="),
    same("csv_header="),
    own("printing_only=", 0),
    own("startqry=", OPT_APPEND),
    same("row_num="),
    same("fetchmax="),
    same("gen_image="),
    same("chart-start"),
    same("chart2d-start"),
    same("appletsize="),
    same("chartemplate="),
    same("combo_chart"),
    same("nogroup"),
    own("axis1=", OPT_TRIM | OPT_NOERROR),
    own("axis2=", OPT_TRIM | OPT_NOERROR),
    own("axis3=", OPT_TRIM | OPT_NOERROR),
    same("axis4="),
    own("format=", OPT_TRIM),
    own("yformat=", 0),
    same("mapfile="),
    own("header=", 0),
    own("datefmt=", OPT_NONEMPTY | OPT_APPEND),
    own("reptitle=", OPT_NONEMPTY | OPT_APPEND),
    own("charttype=", OPT_PLAIN | OPT_TRIM),
    own("footer=", OPT_TRIM),
    same("appletype="),
    own("rdesc", OPT_NONEMPTY | OPT_TRIM | OPT_NOERROR),
    own("rfolderid", OPT_NONEMPTY | OPT_TRIM | OPT_NOERROR),
    own("description=", OPT_TRIM | OPT_NOERROR),
    same("spblk="),
    same("spblkpost="),
    same("use_font_point="),
    same("chart-end"),
    same("showpar="),
    same("paramval="),
    same("repdate="),
    same("office97="),
    same("hinside="),
    same("temptab="),
    same("sorting="),
};

// Gives each reader a bit of its own, so a set of readers fits in one number and membership is a
// single "and". The kind's number must stay below the number of bits in unsigned, or the shift is
// undefined.
constexpr unsigned reader_bit(ReaderKind kind) { return 1u << static_cast<unsigned>(kind); }
constexpr unsigned REPORT = reader_bit(ReaderKind::report);
constexpr unsigned CHART = reader_bit(ReaderKind::chart);
constexpr unsigned PARAMETER = reader_bit(ReaderKind::parameter);
constexpr unsigned CHART_PARAMETER = reader_bit(ReaderKind::chart_parameter);
constexpr unsigned IMAGE_PARAMETER = reader_bit(ReaderKind::image_parameter);
constexpr unsigned IMAGE = reader_bit(ReaderKind::image);
// Lists the readers by hand: a new ReaderKind gets none of the designer's words until its bit is
// added here and to the narrower sets that should have it.
constexpr unsigned ALL = REPORT | CHART | PARAMETER | CHART_PARAMETER | IMAGE_PARAMETER | IMAGE;
// The four chart readers, that is ALL without REPORT and PARAMETER. Used for words such as
// "multipage=", which those two readers have in their own lists and act on.
constexpr unsigned CHARTS = CHART | CHART_PARAMETER | IMAGE_PARAMETER | IMAGE;
constexpr unsigned IMAGES = IMAGE_PARAMETER | IMAGE;

// One word of the designer and the readers that let it pass. The same word may have an effect in a
// reader outside the set: "datarange=" is ignored by IMAGES but set by both readers of applet
// charts and cubes.
struct DesignerKeyword {
    // Points to the row in its chain, not to a copy, so the interpreter's compare length counts
    // for the readers as well. It is never null, because row does not build without a match.
    const Keyword* row;
    unsigned readers;  // the readers that accept the line
};

// What the designer writes for itself (definition mode keeps it in the file), and settings of
// the interpreter that a reader's kind of definition has no use for: the readers named accept
// the line and change nothing; the others refuse it as unknown.
constexpr DesignerKeyword DESIGNER_ONLY[] = {
    {&row("vsn="), ALL},
    {&row("pageSetup="), REPORT | PARAMETER},
    {&row("fromtab="), ALL},
    {&row("sel_col="), ALL},
    {&row("metainfo="), ALL},
    {&row("param="), ALL},
    {&row("ord_asc="), ALL},
    {&row("col_alias="), ALL},
    {&row("col_type="), ALL},
    {&row("alljoin="), ALL},
    {&row("allcond="), ALL},
    {&row("ord_col="), ALL},
    {&row("repformat="), REPORT | CHART | PARAMETER | IMAGE},
    {&row("repmaxrow="), ALL},
    {&row("allunion="), ALL},
    {&row("col_format="), ALL},
    {&row("replevel="), REPORT | CHART | PARAMETER | IMAGE},
    {&row("levelexist="), REPORT | CHART | PARAMETER | IMAGE},
    {&row("having="), ALL},
    {&row("groupby="), ALL},
    {&row("column_global_setting="), ALL},
    {&row("ui_info="), ALL},
    {&row("gen_image="), REPORT | CHART | PARAMETER | CHART_PARAMETER},
    {&row("sqlcol_alias="), ALL},
    {&row("load"), REPORT | CHART | PARAMETER | CHART_PARAMETER},
    {&row("dtemptab="), ALL},
    {&row("nosort="), ALL},
    {&row("jinfo="), REPORT | PARAMETER},
    {&row("cartesian="), ALL},
    {&row("rpt_datasource="), REPORT | PARAMETER},
    {&row("Quor_end"), REPORT | CHART | PARAMETER | IMAGE_PARAMETER | IMAGE},
    {&row("multipage="), CHARTS},
    {&row("codebase="), CHARTS},
    {&row("chartaxes="), CHARTS},
    {&row("chartmeas="), CHARTS},
    {&row("parpos="), PARAMETER | CHART_PARAMETER},
    {&row("playout="), PARAMETER | CHART_PARAMETER},
    {&row("enpwd="), PARAMETER | CHART_PARAMETER},
    {&row("submit="), PARAMETER | CHART_PARAMETER},
    {&row("inline="), IMAGES},
    {&row("datarange="), IMAGES},
    {&row("appletsize="), IMAGE_PARAMETER},
    {&row("tics="), IMAGES},
    {&row("meascht="), IMAGES},
    {&row("chartcolor="), IMAGES},
    {&row("cgicallback="), IMAGES},
};

// The designer's keywords are tried after a reader's own list. That keeps each reader's first
// match only while none of them can take a line that one of the reader's own keywords takes.
consteval bool may_take_same_line(const Keyword& a, const Keyword& b) {
    // Each side is cut to the part that is really compared. A compare length beyond the word
    // leaves the whole word here, and the flags below remember that the line must then end with
    // it.
    std::string_view x = a.word.substr(0, a.compared());
    std::string_view y = b.word.substr(0, b.compared());
    bool x_whole = a.compared() > a.word.size();
    bool y_whole = b.compared() > b.word.size();
    // Two exact words meet only when they are equal, since each takes just one line.
    if (x_whole && y_whole) return x == y;
    // An exact word takes one line, the word itself, so the question is whether the other one
    // accepts that line. "cross-start" compared over 12 does not clash with a longer word
    // "cross-start-x", though as plain prefixes the two would.
    if (x_whole) return x.starts_with(y);
    if (y_whole) return y.starts_with(x);
    // For two prefixes a common line exists when one begins the other: "load" and a word
    // "loadfile=" would clash on the line "loadfile=x". "meas=" and "meascht=" do not, since they
    // differ at the fifth character.
    return x.starts_with(y) || y.starts_with(x);
}
// Checks the designer's words of one reader against the reader's whole list, pair by pair, during
// the build. It leaves out the unless text, just as the readers' own matching does.
consteval bool apart(std::span<const Keyword> own_list, ReaderKind kind) {
    for (const DesignerKeyword& d : DESIGNER_ONLY) {
        // Words for other readers may overlap this list. "multipage=" is a designer word for the
        // chart readers and a real setting in REPORT_READER, and that is no clash.
        if (!(d.readers & reader_bit(kind))) continue;
        for (const Keyword& k : own_list) {
            if (may_take_same_line(*d.row, k)) return false;
        }
    }
    return true;
}
// One check for each reader, so a clash stops the build instead of making a line silently lose its
// effect or gain one. Adding REPORT to the readers of "multipage=", for example, would fail this
// first check, because the report list has that word too. A new reader needs a line of its own
// here.
static_assert(apart(REPORT_READER, ReaderKind::report));
static_assert(apart(CHART_READER, ReaderKind::chart));
static_assert(apart(PARAMETER_READER, ReaderKind::parameter));
static_assert(apart(CHART_PARAMETER_READER, ReaderKind::chart_parameter));
static_assert(apart(IMAGE_PARAMETER_READER, ReaderKind::image_parameter));
static_assert(apart(IMAGE_READER, ReaderKind::image));

// Both sides are cut to the same length, and substr stops at the end of a short text. A line
// shorter than the compared part therefore differs and does not match: "mea" is not "meas=". With
// a length beyond the word, the line must equal the word. Unlike find_keyword, this does not look
// at unless, so a list may not count on it.
bool matches(const Keyword& k, std::string_view line) {
    return line.substr(0, k.compared()) == k.word.substr(0, k.compared());
}

}  // namespace

// The order of the returned list is the order of matching, so it is part of each reader's
// behaviour. The span points to constant data and stays valid for the whole run.
std::span<const Keyword> reader_keywords(ReaderKind kind) {
    switch (kind) {
    case ReaderKind::report: return REPORT_READER;
    case ReaderKind::chart: return CHART_READER;
    case ReaderKind::parameter: return PARAMETER_READER;
    case ReaderKind::chart_parameter: return CHART_PARAMETER_READER;
    case ReaderKind::image_parameter: return IMAGE_PARAMETER_READER;
    case ReaderKind::image: return IMAGE_READER;
    }
    // A value outside the enumeration gives an empty list, over which a caller's loop does
    // nothing.
    return {};
}

// Three results are possible: a row with designer_only false, which the reader applies; a row with
// designer_only true, which it accepts without effect; and null for a word this reader does not
// know. The caller has to look at the flag before it runs the handler, because a designer row
// still carries the interpreter's handler: "multipage=" comes back to a chart reader with set_flag
// in it.
const Keyword* reader_keyword(ReaderKind kind, std::string_view line, bool& designer_only) {
    // Set before the search, so the early return and the null result both leave it false, whatever
    // the caller had in it.
    designer_only = false;
    for (const Keyword& k : reader_keywords(kind)) {
        // Returns the reader's own copy, with its options, code and compare length, and not the
        // row of the chain.
        if (matches(k, line)) return &k;
    }
    for (const DesignerKeyword& d : DESIGNER_ONLY) {
        // The reader's bit is needed as well as the word: "jinfo=" passes for the report and
        // parameter readers, but an image reader gets null for the same line.
        if ((d.readers & reader_bit(kind)) && matches(*d.row, line)) {
            designer_only = true;
            return d.row;
        }
    }
    return nullptr;
}

// For callers that do not need the difference: the result may be a designer row, and nothing in it
// says so. Code that goes on to run the handler should use the form with the flag.
const Keyword* reader_keyword(ReaderKind kind, std::string_view line) {
    bool designer_only = false;
    return reader_keyword(kind, line, designer_only);
}

// The character is taken as it is, with no change of case: "U" and "u" lead to different chains. A
// character that no chain lists gives an empty span, so find_keyword then ends with null.
std::span<const Keyword> keyword_chain(char first) {
    for (const Chain& chain : chains) {
        if (chain.first_characters.find(first) != std::string_view::npos) return chain.keywords;
    }
    return {};
}

const Keyword* find_keyword(std::string_view line) {
    // Needed before line[0], which an empty view does not have.
    if (line.empty()) return nullptr;
    for (const Keyword& k : keyword_chain(line[0])) {
        // Table order decides: the first row that gets past both tests wins, even if a later row
        // has a longer match.
        if (line.substr(0, k.compared()) != k.word.substr(0, k.compared())) continue;
        // Lets a short word stand before a longer one. The line "all-spr" matches "all-sp" over
        // six characters, is turned away here by the unless text "all-spr", and goes on to the row
        // of that name.
        if (!k.unless.empty() && line.starts_with(k.unless)) continue;
        return &k;
    }
    return nullptr;
}

// Cuts at the first "=" only, so later ones stay in the value: "sql=a=b" gives "a=b". A line
// without "=" and a line that ends in it both give an empty text, so the caller cannot tell them
// apart. Blanks are kept, and the result is a copy that does not depend on the line.
std::string value_of(std::string_view line) {
    auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}
