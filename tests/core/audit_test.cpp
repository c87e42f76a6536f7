/*
 * Checks the audit records written to standard output and the guard that admits only SELECT
 * statements. Audit cases fill an INPUT, capture the output and compare it with the expected
 * record; an empty expectation means nothing may be printed. Records arise in two ways, from an
 * operation number given to audit_info or from a command line given to audit_info_command. The
 * SELECT guard prints nothing that is checked here and is judged by its return code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/audit.h"
#include "core/input.h"

namespace {

// Pins time and zone while it is in scope, so the log-in and log-out times can be compared as
// fixed text.
struct FixedClock {
    FixedClock() {
        setenv("QUORSQL_FIXED_TIME", "1709633106", 1);  // 2024-03-05 10:05:06 UTC
        setenv("TZ", "UTC", 1);
        // The C library picks up the changed TZ through this call; without it the old zone could
        // still apply.
        tzset();
    }
    ~FixedClock() { unsetenv("QUORSQL_FIXED_TIME"); }
};

// The 42 is the row count that comes back as DB_ROW_ACCESS=42 in report records; other operations
// do not show it.
std::string audit(INPUT& in, int level, int op) {
    testing::internal::CaptureStdout();
    audit_info(&in, level, op, 42, 0);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Audit, RecordsByLevel) {
    FixedClock clock;
    // A record appears when audit_level is at least the event's level and the run is not a batch.
    // The operation number is not always the printed OPID: op 9 prints OPID=10 and op 12 prints
    // OPID=9, so the two must not be mixed up when rows are added.
    struct Case {
        const char* name;
        int audit_level;
        int batch;
        int level;
        int op;
        std::string expected;
    } cases[] = {
        {"audit off", 0, 0, 1, 1, ""},
        {"log-in at level 1", 1, 0, 1, 1, "\nAUORSQL>OPID=1,OPNAME=LOGINUSER,USER=fin,LOGINTIME=05-Mar-2024 10:05:06\n"},
        {"log-out at level 2", 2, 0, 1, 2,
         "\nAUORSQL>OPID=2,OPNAME=LOGOUTUSER,USER=fin,LOGOUTTIME=05-Mar-2024 10:05:06\n"},
        {"db log-in", 1, 0, 1, 3, "\nAUORSQL>OPID=3,OPNAME=LOGINDB,USER=fin,LOGINTIME=05-Mar-2024 10:05:06\n"},
        {"db log-out", 1, 0, 1, 4, "\nAUORSQL>OPID=4,OPNAME=LOGOUTDB,USER=fin,LOGOUTTIME=05-Mar-2024 10:05:06\n"},
        {"batch runs write nothing", 2, 1, 1, 1, ""},
        {"open needs level 2", 1, 0, 2, 5, ""},
        {"open", 2, 0, 2, 5, "\nAUORSQL>OPID=5,OPNAME=OPEN,USER=fin,REPORT=q1.rpt\n"},
        {"save", 2, 0, 2, 6, "\nAUORSQL>OPID=6,OPNAME=SAVE,USER=fin,REPORT=q1.rpt\n"},
        {"delete", 2, 0, 2, 7, "\nAUORSQL>OPID=7,OPNAME=DELETE,USER=fin,REPORT=q1.rpt\n"},
        {"create is op 9", 2, 0, 2, 9, "\nAUORSQL>OPID=10,OPNAME=CREATE,USER=fin,REPORT=q1.rpt\n"},
        {"schedule is op 12", 2, 0, 2, 12, "\nAUORSQL>OPID=9,OPNAME=SCHEDULE,USER=fin,REPORT=q1.rpt\n"},
        {"report error", 1, 0, 1, 20, "\nAUORSQL>OPID=20,OPNAME=REPORT_ERROR,USER=fin,ERROR=Error: bad\n\n"},
        {"login error", 1, 0, 1, 21, "\nAUORSQL>OPID=21,OPNAME=LOGIN_ERROR,USER=fin,ERROR=Error: bad\n\n"},
        {"unknown op", 2, 0, 2, 99, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.user = "fin";
        in.audit_object = "q1.rpt";
        // The message brings its own line feed and the record adds another, which is why the error
        // rows end in two.
        in.errmsg = "Error: bad\n";
        in.audit_level = c.audit_level;
        in.batch_mode = c.batch;
        EXPECT_EQ(audit(in, c.level, c.op), c.expected);
    }
}

TEST(Audit, ReportRecordForms) {
    FixedClock clock;
    // The file ending depends on three fields: repstyle 1 gives .csv, office97 gives .xls, and
    // inside a compound office97 is disregarded and .html remains. Parameters are part of the
    // level 2 form only.
    struct Case {
        const char* name;
        int level;
        int repstyle;
        int office97;
        int compound;
        std::string prefix;
    } cases[] = {
        {"level 1 form", 1, 0, 0, 0, "OPID=8,OPNAME=REPORT,USER=u,OBJECTNAME=o,OBJECTNAME2=r.html,DB_ROW_ACCESS=42,"},
        {"level 2 form with parameters", 2, 0, 0, 0,
         "OPID=8,OPNAME=REPORT,USER=u,OBJECTNAME=o,PARAMETER=a=1,OBJECTNAME2=r.html,DB_ROW_ACCESS=42,"},
        {"csv list", 1, 1, 0, 0, "OPID=8,OPNAME=REPORT,USER=u,OBJECTNAME=o,OBJECTNAME2=r.csv,DB_ROW_ACCESS=42,"},
        {"spreadsheet", 1, 0, 1, 0, "OPID=8,OPNAME=REPORT,USER=u,OBJECTNAME=o,OBJECTNAME2=r.xls,DB_ROW_ACCESS=42,"},
        {"spreadsheet inside a compound", 1, 0, 1, 1,
         "OPID=8,OPNAME=REPORT,USER=u,OBJECTNAME=o,OBJECTNAME2=r.html,DB_ROW_ACCESS=42,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INPUT in;
        in.user = "u";
        in.audit_object = "o";
        in.params = "a=1";
        in.repname = "r";
        in.repstyle = ReportStyle{c.repstyle};
        in.office97 = c.office97;
        in.compound = c.compound;
        // High enough for both forms, so the level passed to the call alone selects between them.
        in.audit_level = 3;
        std::string out = audit(in, c.level, 8);
        // Searching backwards from position 0 is a starts-with test. The elapsed time differs from
        // run to run, so comparison stops right before its value.
        ASSERT_EQ(out.rfind("\nAUORSQL>" + c.prefix + "ELAPSETIME=", 0), 0u) << out;
    }
}

TEST(Audit, CommandLines) {
    // The object is the part after the last slash, so "fin/rpt/a.rpt" is logged as a.rpt. An
    // object already set in the INPUT wins over the one in the line.
    struct Case {
        const char* line;
        const char* preset_object;
        std::string expected;
    } cases[] = {
        {"getrpt=sales/q1.rpt", "", "\nAUORSQL>OPID=5,OPNAME=OPEN,USER=u,REPORT=q1.rpt\n"},
        {"getcmp=x", "", "\nAUORSQL>OPID=5,OPNAME=OPEN,USER=u,REPORT=x\n"},
        {"model=1", "", "\nAUORSQL>OPID=7,OPNAME=DELETE,USER=u,REPORT=1\n"},
        {"sche=fin/rpt/a.rpt", "", "\nAUORSQL>OPID=9,OPNAME=SCHEDULE,USER=u,REPORT=a.rpt\n"},
        {"repdef=b.rpt", "", "\nAUORSQL>OPID=6,OPNAME=SAVE,USER=u,REPORT=b.rpt\n"},
        {"getrpt=a", "given.rpt", "\nAUORSQL>OPID=5,OPNAME=OPEN,USER=u,REPORT=given.rpt\n"},
        {"select 1", "", ""},
        {"report-end", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        INPUT in;
        in.user = "u";
        in.audit_level = 2;
        in.audit_object = c.preset_object;
        testing::internal::CaptureStdout();
        // A line that is no audited command also returns 0; it just prints nothing.
        EXPECT_EQ(audit_info_command(&in, c.line), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
        EXPECT_EQ(in.audit_object, c.preset_object);  // a taken object is cleared again
    }
}

TEST(SelectGuard, Table) {
    // Only the first six characters count, in either case: "selection" passes, while a leading
    // blank or a WITH clause is refused.
    struct Case {
        const char* sql;
        int only_select;
        int expected;
    } cases[] = {
        {"SELECT * FROM t", 1, 0},
        {"select*from t", 1, 0},
        {"selection", 1, 0},
        {"SeLeCt 1", 1, 0},
        {" select 1", 1, -1},
        {"with x as (select 1) select * from x", 1, -1},
        {"sel", 1, -1},
        {"", 1, -1},
        {"delete from t", 1, -1},
        {"delete from t", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        INPUT in;
        in.only_select = c.only_select;
        EXPECT_EQ(validate_select(&in, c.sql), c.expected);
        // This variant takes no INPUT and so cannot be switched off; the row with the flag at 0
        // would not match it.
        if (c.only_select) {
            EXPECT_EQ(always_validate_select(c.sql), c.expected);
        }
    }
    // Without an INPUT the check is as strict as with the flag on.
    EXPECT_EQ(validate_select(nullptr, "delete from t"), -1);
}
