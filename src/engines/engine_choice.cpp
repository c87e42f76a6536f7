/*
 * Chooses the engine that runs a report from the caller and four report settings: state, output
 * type, style and tier count. The choice is a table scan in which the first matching row wins, so
 * specific rows must stand above general ones. For example, parameter_end with STATE_PCHART and
 * OUT_PDF meets a cache row before the chart row and gets cache, while the same call with
 * STATE_PCROSS is excluded from that cache row and gets crosstab.
 */
#include "engines/engine_choice.h"

#include <array>
#include <initializer_list>

#include "core/codes.h"

namespace {

// A set of codes a row matches; empty matches every code.
template <class Code>
struct Codes {
    // Four slots are the limit, and LIST_STYLES fills them all. A fifth code in a constexpr set
    // fails to compile.
    std::array<Code, 4> items{};
    std::size_t count = 0;
    bool negated = false;

    constexpr Codes() = default;
    constexpr Codes(std::initializer_list<Code> codes, bool negate = false) : negated(negate) {
        for (Code c : codes) items[count++] = c;
    }
    constexpr bool match(Code code) const {
        // The empty test comes before negation, so an empty set matches everything even when
        // negated.
        if (count == 0) return true;
        bool in = false;
        for (std::size_t i = 0; i < count; ++i) in = in || items[i] == code;
        return in != negated;
    }
};

// Any code of the column's kind.
struct Any {
    // Converts to a set of whichever code type the column needs, which lets the single ANY stand
    // in the state, out_type and repstyle columns alike.
    template <class Code>
    constexpr operator Codes<Code>() const { return {}; }
};
constexpr Any ANY;
// Builds a negated set: except({STATE_PCROSS}) matches each state but that one.
constexpr Codes<BlockCode> except(std::initializer_list<BlockCode> codes) { return Codes<BlockCode>(codes, true); }

// Gives each caller its own bit, so a row can name several callers in one mask. Enumerator values
// must stay below the bit width of unsigned.
constexpr unsigned bit(Caller c) { return 1u << static_cast<unsigned>(c); }
constexpr unsigned BLOCK = bit(Caller::block_end);
constexpr unsigned PARA = bit(Caller::parameter_end);
constexpr unsigned READER = bit(Caller::definition_reader);
constexpr unsigned MEMBER = bit(Caller::presentation_member);
constexpr unsigned RERUN = bit(Caller::crosstab_rerun);
// A new Caller has to be added here as well, or the rows marked ALL will not match it.
constexpr unsigned ALL = BLOCK | PARA | READER | MEMBER | RERUN;

struct Row {
    unsigned callers;
    Codes<BlockCode> state;
    Codes<OutputType> out_type;
    Codes<ReportStyle> repstyle;
    int ntiers;  // -1: any
    Engine engine;
};

constexpr Codes<OutputType> GENERATED{OUT_PDF, OUT_XML, OUT_XML_COLUMNS};  // out_types the generators write
constexpr Codes<ReportStyle> LIST_STYLES{STYLE_CSV, STYLE_FORM, STYLE_LABEL, STYLE_BREAK_LIST};
constexpr Codes<ReportStyle> MASTER_STYLES{STYLE_MASTER_ROW, STYLE_MASTER_PAIRS};

using enum Engine;

// Tested in this order, first match wins. A cross-tab rerun runs with state 8 already set.
constexpr Row ROWS[] = {
    // callers              state                   out_type           repstyle                 ntiers engine
    {MEMBER,                ANY,                    ANY,               {STYLE_CSV},             -1, refused},
    {ALL,                   ANY,                    {OUT_JAVA_REPORT}, ANY,                     -1, cache_java_report},
    {BLOCK | READER | RERUN, ANY,                   GENERATED,         ANY,                     -1, cache},
    {MEMBER,                ANY,                    {OUT_PDF},         ANY,                     -1, cache},
    {PARA | MEMBER,         except({STATE_PCROSS}), GENERATED,         ANY,                     -1, cache},
    {PARA,                  {STATE_PCHART, STATE_PCHART2D}, ANY,       ANY,                     -1, chart},
    {PARA | READER | MEMBER, {STATE_PCROSS},        ANY,               ANY,                     -1, crosstab},
    {PARA,                  {STATE_PCUBE},          ANY,               ANY,                     -1, cube},
    {RERUN,                 ANY,                    ANY,               ANY,                      1, drill_to_style},
    {ALL,                   ANY,                    ANY,               {STYLE_DRILL},           -1, drill_report},
    {ALL,                   ANY,                    ANY,               {STYLE_DRILL_CHART},     -1, drill_chart},
    {ALL,                   ANY,                    ANY,               LIST_STYLES,             -1, query_list},
    {ALL,                   ANY,                    ANY,               MASTER_STYLES,           -1, master_detail},
    // The rerun has no rows for the sub-style and generator styles: they run as break reports.
    {ALL & ~RERUN,          ANY,                    ANY,               {STYLE_SUBSTYLE_DRILL},  -1, substyle},
    {ALL & ~RERUN,          ANY,                    ANY,               {STYLE_PDF},             -1, cache},
    {ALL & ~RERUN,          ANY,                    ANY,               {STYLE_GENERATOR},       -1, cache_java_report},
    {ALL,                   ANY,                    ANY,               ANY,                     -1, report_list},
};

// All five conditions must hold. A negative ntiers skips the tier test; otherwise the count must
// be equal, as in the rerun row that takes only 1.
bool matches(const Row& row, const INPUT& in, Caller caller) {
    return (row.callers & bit(caller)) != 0 && row.state.match(in.state) && row.out_type.match(in.out_type) &&
           row.repstyle.match(in.repstyle) && (row.ntiers < 0 || row.ntiers == in.ntiers);
}

}  // namespace

Engine select_engine(const INPUT& in, Caller caller) {
    for (const Row& row : ROWS) {
        if (matches(row, in, caller)) return row.engine;
    }
    // The last row accepts any settings from the callers in ALL, so this line is reached only for
    // a caller outside that mask.
    return Engine::report_list;
}
