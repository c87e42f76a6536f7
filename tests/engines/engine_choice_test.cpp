// The engine a finished block runs under, for every caller that hands one over: the rows where
// the callers differ are the ones to watch.
#include <gtest/gtest.h>

#include <string>

#include "core/codes.h"
#include "engines/engine_choice.h"

namespace {

const char* name(Engine e) {
    switch (e) {
    case Engine::refused: return "refused";
    case Engine::cache: return "cache";
    case Engine::cache_java_report: return "cache_java_report";
    case Engine::crosstab: return "crosstab";
    case Engine::cube: return "cube";
    case Engine::chart: return "chart";
    case Engine::drill_report: return "drill_report";
    case Engine::drill_chart: return "drill_chart";
    case Engine::query_list: return "query_list";
    case Engine::master_detail: return "master_detail";
    case Engine::substyle: return "substyle";
    case Engine::drill_to_style: return "drill_to_style";
    case Engine::report_list: return "report_list";
    }
    return "?";
}

const char* name(Caller c) {
    switch (c) {
    case Caller::block_end: return "block end";
    case Caller::parameter_end: return "parameter end";
    case Caller::definition_reader: return "definition reader";
    case Caller::presentation_member: return "presentation member";
    case Caller::crosstab_rerun: return "cross-tab rerun";
    }
    return "?";
}

struct Case {
    BlockCode state;
    ReportStyle repstyle;
    OutputType out_type;
    Caller caller;
    Engine engine;
    int ntiers = 0;
};

constexpr Caller BLOCK = Caller::block_end;
constexpr Caller PARA = Caller::parameter_end;
constexpr Caller READER = Caller::definition_reader;
constexpr Caller MEMBER = Caller::presentation_member;
constexpr Caller RERUN = Caller::crosstab_rerun;

TEST(EngineChoice, Table) {
    using enum Engine;
    const Case cases[] = {
        // Java report output takes the applet cache for everyone, whatever the block or style.
        {STATE_REPORT, STYLE_DRILL, OUT_JAVA_REPORT, BLOCK, cache_java_report},
        {STATE_PCROSS, STYLE_BREAK, OUT_JAVA_REPORT, PARA, cache_java_report},
        {STATE_PCROSS, STYLE_BREAK, OUT_JAVA_REPORT, READER, cache_java_report},
        {STATE_PCROSS, STYLE_BREAK, OUT_JAVA_REPORT, MEMBER, cache_java_report},
        {STATE_REPORT, STYLE_BREAK, OUT_JAVA_REPORT, RERUN, cache_java_report, 1},
        // PDF and XML: a parameterised cross-tab keeps its engine at "para-end"; a presentation
        // member keeps it for XML only; a block end, a reader and the rerun always cache.
        {STATE_REPORT, STYLE_DRILL, OUT_PDF, BLOCK, cache},
        {STATE_PCROSS, STYLE_BREAK, OUT_PDF, BLOCK, cache},
        {STATE_PARA, STYLE_MASTER_ROW, OUT_XML, PARA, cache},
        {STATE_PCROSS, STYLE_BREAK, OUT_PDF, PARA, crosstab},
        {STATE_PCROSS, STYLE_BREAK, OUT_XML_COLUMNS, PARA, crosstab},
        {STATE_PCHART, STYLE_BREAK, OUT_PDF, PARA, cache},
        {STATE_PCROSS, STYLE_BREAK, OUT_PDF, READER, cache},
        {STATE_PCROSS, STYLE_BREAK, OUT_XML, READER, cache},
        {STATE_PCROSS, STYLE_BREAK, OUT_PDF, MEMBER, cache},
        {STATE_PCROSS, STYLE_BREAK, OUT_XML, MEMBER, crosstab},
        {STATE_PARA, STYLE_DRILL, OUT_XML_COLUMNS, MEMBER, cache},
        {STATE_REPORT, STYLE_DRILL, OUT_XML, RERUN, cache, 1},
        // A CSV list cannot be a presentation member, not even for the generators.
        {STATE_PARA, STYLE_CSV, OUT_JAVA_REPORT, MEMBER, refused},
        {STATE_PARA, STYLE_CSV, OUT_HTML, READER, query_list},
        {STATE_PARA, STYLE_CSV, OUT_HTML, PARA, query_list},
        // The parameterised block codes: charts and cubes only at "para-end".
        {STATE_PCHART, STYLE_DRILL, OUT_HTML, PARA, chart},
        {STATE_PCHART2D, STYLE_BREAK, OUT_HTML_CSV, PARA, chart},
        {STATE_PCUBE, STYLE_BREAK, OUT_HTML, PARA, cube},
        {STATE_PCROSS, STYLE_DRILL, OUT_HTML, PARA, crosstab},
        {STATE_PCROSS, STYLE_DRILL, OUT_HTML, READER, crosstab},
        {STATE_PCROSS, STYLE_MASTER_ROW, OUT_HTML, MEMBER, crosstab},
        {STATE_PCROSS, STYLE_DRILL, OUT_HTML, BLOCK, drill_report},
        {STATE_PCHART, STYLE_BREAK, OUT_HTML, BLOCK, report_list},
        {STATE_PCUBE, STYLE_BREAK, OUT_HTML, READER, report_list},
        {STATE_PCHART, STYLE_MASTER_PAIRS, OUT_HTML, MEMBER, master_detail},
        // The styles, the same for every caller but the rerun.
        {STATE_REPORT, STYLE_DRILL, OUT_HTML, BLOCK, drill_report},
        {STATE_REPORT, STYLE_DRILL_CHART, OUT_HTML_CSV, BLOCK, drill_chart},
        {STATE_REPORT, STYLE_FORM, OUT_HTML, BLOCK, query_list},
        {STATE_REPORT, STYLE_LABEL, OUT_HTML, READER, query_list},
        {STATE_PARA, STYLE_BREAK_LIST, OUT_HTML_SPREADSHEET, MEMBER, query_list},
        {STATE_REPORT, STYLE_MASTER_ROW, OUT_HTML, BLOCK, master_detail},
        {STATE_PARA, STYLE_MASTER_PAIRS, OUT_CSV_NULL, PARA, master_detail},
        {STATE_REPORT, STYLE_SUBSTYLE_DRILL, OUT_HTML, BLOCK, substyle},
        {STATE_PARA, STYLE_SUBSTYLE_DRILL, OUT_HTML, PARA, substyle},
        {STATE_PARA, STYLE_SUBSTYLE_DRILL, OUT_HTML, MEMBER, substyle},
        {STATE_REPORT, STYLE_PDF, OUT_HTML, BLOCK, cache},
        {STATE_PARA, STYLE_PDF, OUT_HTML_CSV, READER, cache},
        {STATE_REPORT, STYLE_GENERATOR, OUT_HTML, BLOCK, cache_java_report},
        {STATE_PARA, STYLE_GENERATOR, OUT_HTML, MEMBER, cache_java_report},
        {STATE_REPORT, STYLE_BREAK, OUT_HTML, BLOCK, report_list},
        {STATE_REPORT, STYLE_GENERATED, OUT_HTML, BLOCK, report_list},
        {STATE_REPORT, STYLE_SPREADSHEET, OUT_HTML, PARA, report_list},
        {STATE_PARA, ReportStyle{77}, OUT_HTML, READER, report_list},  // a style with no name
        // The cross-tab rerun: an n-tier cross-tab runs drill-to-style; the sub-style and generator
        // styles have no rows of their own there.
        {STATE_REPORT, STYLE_BREAK, OUT_HTML, RERUN, drill_to_style, 1},
        {STATE_REPORT, STYLE_DRILL, OUT_HTML, RERUN, drill_to_style, 1},
        {STATE_REPORT, STYLE_DRILL, OUT_HTML, RERUN, drill_report},
        {STATE_REPORT, STYLE_DRILL_CHART, OUT_HTML, RERUN, drill_chart},
        {STATE_REPORT, STYLE_MASTER_ROW, OUT_HTML, RERUN, master_detail},
        {STATE_REPORT, STYLE_CSV, OUT_HTML, RERUN, query_list},
        {STATE_REPORT, STYLE_SUBSTYLE_DRILL, OUT_HTML, RERUN, report_list},
        {STATE_REPORT, STYLE_PDF, OUT_HTML, RERUN, report_list},
        {STATE_REPORT, STYLE_GENERATOR, OUT_HTML, RERUN, report_list},
        {STATE_REPORT, STYLE_BREAK, OUT_HTML, RERUN, report_list},
        // ntiers means nothing to the other callers.
        {STATE_REPORT, STYLE_BREAK, OUT_HTML, BLOCK, report_list, 1},
    };
    for (const Case& c : cases) {
        INPUT in;
        in.state = c.state;
        in.repstyle = c.repstyle;
        in.out_type = c.out_type;
        in.ntiers = c.ntiers;
        EXPECT_STREQ(name(select_engine(in, c.caller)), name(c.engine))
            << name(c.caller) << ": state " << code_value(c.state) << ", repstyle " << code_value(c.repstyle)
            << ", out_type " << code_value(c.out_type)
            << ", ntiers " << c.ntiers;
    }
}

}  // namespace
