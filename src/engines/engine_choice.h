// Which engine runs a finished block: one table for every place that hands a block over.
// The choice reads the run context and changes nothing; the code rewrites that go with a
// choice (a parameterised block code becoming the plain one, repstyle 12 for an n-tier
// rerun) are made by the caller beside its call.
#pragma once

#include "core/input.h"

enum class Engine {
    refused,            // a CSV list cannot be a member of a presentation
    cache,              // the generators' data cache, javareport 0
    cache_java_report,  // the generators' data cache, javareport 1
    crosstab,
    cube,
    chart,
    drill_report,
    drill_chart,
    query_list,
    master_detail,
    substyle,  // check_substyle decides: the drill-down engine, or drill-to-style
    drill_to_style,
    report_list,
};

// Who hands the block over; the rows that differ between them are deliberate.
enum class Caller {
    block_end,            // "report-end"
    parameter_end,        // "para-end"
    definition_reader,    // a parameter run read from its definition file
    presentation_member,  // a report or parameter run inside a frame or compound presentation
    crosstab_rerun,       // a cross-tab without column dimensions, run as a plain report
};

Engine select_engine(const INPUT& in, Caller caller);
