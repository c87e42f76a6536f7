/*
 * Calendar comparison of date texts is checked here from the top down: first timecmp with its
 * DateOrder state, then the scanners that read names, times and whole dates. Tables of cases drive
 * the checks, and a label or the text itself is traced so that a failure names its row. DateOrder
 * carries the database type and a text_order flag, which timecmp sets when a text can't be read
 * and which then changes later comparisons. Tests that compare through the same DateOrder
 * therefore depend on the order of their calls. Scanners that cut text work in place and are given
 * writable copies.
 */
#include "core/timecmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Used as the database type in rows that need none of the DB2, SQL Server or Sybase layouts.
constexpr int ORACLE = 1;

// Reduces a comparison result to -1, 0 or 1, so the tables pin only its direction: a text
// comparison returning -12 counts as -1.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(DateOrder, CalendarComparison) {
    struct Case {
        const char* label;
        int dbtype;
        int type;
        const char* a;
        const char* b;
        int expected;   // sign of the result
        int text_order; // the sticky flag afterwards
    };
    // Several rows have a calendar order that differs from the text order, so a silent fallback
    // would show. 02/03/2004 is 2 March and comes after 15/02/2004, though '0' sorts before '1';
    // month "02" beats "1" for the same reason. When one side can't be read, both are compared as
    // text: "15 JAN" against "16-JAN-2004" is decided by '5' before '6', and the flag becomes 1.
    // "2004 JAN" against "1999 JAN" gives 0 with the flag still 0, so that form counts as read and
    // equal.
    const std::vector<Case> cases = {
        {"day-month-year after", ORACLE, DATE_DAY_MONTH_YEAR, "15-JAN-2004", "31-DEC-2003", 1, 0},
        {"day-month-year before", ORACLE, DATE_DAY_MONTH_YEAR, "15-JAN-2004", "01-FEB-2004", -1, 0},
        {"slashes read as blanks", ORACLE, DATE_DAY_MONTH_YEAR, "02/03/2004", "15/02/2004", 1, 0},
        {"equal dates", ORACLE, DATE_DAY_MONTH_YEAR, "1 jan 2004", "01-JAN-2004", 0, 0},
        {"one run of blanks is unreadable", ORACLE, DATE_DAY_MONTH_YEAR, "15 JAN", "16-JAN-2004", -1, 1},
        {"month names", ORACLE, DATE_MONTH, "FEB", "JAN", 1, 0},
        {"month numbers", ORACLE, DATE_MONTH, "02", "1", 1, 0},
        {"month is token 2 of three", ORACLE, DATE_MONTH, "01-MAR-2004", "15-JAN-2004", 1, 0},
        {"unknown month is unreadable", ORACLE, DATE_MONTH, "XYZ", "JAN", 1, 1},
        {"month-year", ORACLE, DATE_MONTH_YEAR, "MAR 2003", "JAN 2004", -1, 0},
        {"month-year of three tokens", ORACLE, DATE_MONTH_YEAR, "01-DEC-2003", "01-JAN-2004", -1, 0},
        {"year alone is unreadable", ORACLE, DATE_MONTH_YEAR, "2004", "JAN 2004", -1, 1},
        {"year first still counts as read", ORACLE, DATE_MONTH_YEAR, "2004 JAN", "1999 JAN", 0, 0},
        {"weekdays", ORACLE, DATE_WEEKDAY, "Mon", "Tuesday", -1, 0},
        {"Sunday first", ORACLE, DATE_WEEKDAY, "Sunday", "Monday", -1, 0},
        {"unreadable weekday", ORACLE, DATE_WEEKDAY, "xyz", "Mon", 1, 1},
        {"db2 year month day", DBTYPE_DB2, DATE_DAY_MONTH_YEAR, "2004-1-15", "2004-01-16", -1, 0},
        {"db2 time part cut", DBTYPE_DB2, DATE_DAY_MONTH_YEAR, "2004-01-15 10:20:30", "2004-01-15", 0, 0},
        {"sqlserver month is token 2", DBTYPE_SQLSERVER, DATE_MONTH, "2004-3-01", "2004-11-01", -1, 0},
        {"sqlserver month-year", DBTYPE_SQLSERVER, DATE_MONTH_YEAR, "2003 12", "2004 1", -1, 0},
        {"sybase month day year", DBTYPE_SYBASE, DATE_DAY_MONTH_YEAR, "Jan 15 2004 12:00AM", "Feb  1 2004", -1, 0},
        {"sybase with and without time", DBTYPE_SYBASE, DATE_DAY_MONTH_YEAR, "Jan 15 2004 12:00AM", "Jan 15 2004", 0, 0},
        {"sybase month is token 1", DBTYPE_SYBASE, DATE_MONTH, "Mar 1 2004", "Jan 9 2004", 1, 0},
        {"sybase month-year", DBTYPE_SYBASE, DATE_MONTH_YEAR, "Dec 1 2003", "Jan 9 2004", -1, 0},
        {"type 7 is text", ORACLE, 7, "b", "a", 1, 0},
        {"type 2 is text here", ORACLE, 2, "9", "10", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new DateOrder for each row keeps one row's unreadable text from switching the
        // following rows to text order.
        DateOrder order{c.dbtype, 0};
        EXPECT_EQ(sign(timecmp(order, c.a, c.b, c.type)), c.expected);
        EXPECT_EQ(order.text_order, c.text_order);
    }
}

// All steps share one DateOrder. Step 0 compares weekdays by calendar, step 1 meets "xyz" and sets
// the flag, and step 2 repeats the pair of step 0 with the opposite result because 'S' sorts after
// 'M'. Reordering the steps changes what they prove.
TEST(DateOrder, FallbackToTextOrderIsSticky) {
    struct Step {
        const char* a;
        const char* b;
        int expected;
        int text_order;
    };
    // Sunday comes before Monday in the calendar and after it in text order.
    const std::vector<Step> steps = {
        {"Sunday", "Monday", -1, 0},
        {"xyz", "Mon", 1, 1},
        {"Sunday", "Monday", 1, 1},
        {"Monday", "Sunday", -1, 1},
    };
    DateOrder order{ORACLE, 0};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(sign(timecmp(order, steps[i].a, steps[i].b, DATE_WEEKDAY)), steps[i].expected);
        EXPECT_EQ(order.text_order, steps[i].text_order);
    }
    // Clearing the flag by hand is enough to return to calendar order; no other state in DateOrder
    // has to be reset.
    order.text_order = 0;
    EXPECT_EQ(timecmp(order, "Sunday", "Monday", DATE_WEEKDAY), -1);
}

// Both scanners share one convention: a number counted from 1 for a recognised name, 0 for text
// that is no such name, and -1 for a null pointer. Weekdays count from Sunday, so "Thu" is 5 and
// "Sat" is 7.
TEST(DateOrder, NameScanners) {
    struct Case {
        const char* label;
        // A function pointer lets month and weekday scanners run through the same table.
        int (*scan)(const char*);
        const char* text;
        int expected;
    };
    const std::vector<Case> cases = {
        {"abbreviation", getMon, "sep", 9},
        {"longer name", getMon, "Sept", 9},
        {"full name", getMon, "SEPTEMBER", 9},
        {"number", getMon, "02", 2},
        {"number with text", getMon, "12abc", 12},
        {"number out of range", getMon, "13", 0},
        {"no month", getMon, "xx", 0},
        {"placeholder entry", getMon, "Illegal", 0},
        {"too short", getMon, "ja", 0},
        {"none", getMon, nullptr, -1},
        {"weekday abbreviation", scanWDAY, "Thu", 5},
        {"weekday any case", scanWDAY, "sUNDAY", 1},
        {"Saturday", scanWDAY, "Sat", 7},
        {"no weekday", scanWDAY, "Sa", 0},
        {"weekday none", scanWDAY, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.scan(c.text), c.expected);
    }
}

TEST(DateOrder, DateTextScanners) {
    struct TimeCase {
        const char* text;
        int rc;
        const char* after;
    };
    // The return code tells three outcomes apart: 1 when a time was cut off, 0 when there was none
    // to cut, and -1 when a time is present but can't be removed. In the last two the text stays
    // as it was.
    const std::vector<TimeCase> times = {
        {"Jan 15 2004 12:00AM", 1, "Jan 15 2004"},
        {"2004 01 15 10:20:30", 1, "2004 01 15"},
        {"2004 01 15", 0, "2004 01 15"},
        {"10:20", -1, "10:20"},
        {"10:20 x", -1, "10:20 x"},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.text);
        // timeTransform shortens the text where it stands, so it needs a writable copy; a string
        // literal must not be passed.
        char buf[64];
        std::strcpy(buf, c.text);
        EXPECT_EQ(timeTransform(buf), c.rc);
        EXPECT_STREQ(buf, c.after);
    }
    EXPECT_EQ(timeTransform(nullptr), -1);

    struct DayCase {
        const char* label;
        int dbtype;
        const char* text;
        int rc;
        int day, mon, year;
    };
    // A date needs exactly two runs of blanks. The double blank in "Jan  5 2004" counts as one
    // run, so it is read, while "15 JAN" has one run and "15 JAN 2004 x" three, and both give -1.
    // The Sybase text with a time also starts with three runs and is readable only because the
    // time is cut first.
    const std::vector<DayCase> days = {
        {"oracle", ORACLE, "15 JAN 2004", 0, 15, 1, 2004},
        {"db2", DBTYPE_DB2, "2004 01 15", 0, 15, 1, 2004},
        {"sybase with time", DBTYPE_SYBASE, "Jan 15 2004 12:00AM", 0, 15, 1, 2004},
        {"sybase padded day", DBTYPE_SYBASE, "Jan  5 2004", 0, 5, 1, 2004},
        {"one run of blanks", ORACLE, "15 JAN", -1, 0, 0, 0},
        {"three runs", ORACLE, "15 JAN 2004 x", -1, 0, 0, 0},
        {"empty", ORACLE, "", -1, 0, 0, 0},
        {"time that cannot be cut", DBTYPE_DB2, "10:20", -1, 0, 0, 0},
    };
    for (const auto& c : days) {
        SCOPED_TRACE(c.label);
        char buf[64];
        std::strcpy(buf, c.text);
        int day = 0, mon = 0, year = 0;
        EXPECT_EQ(scanDD_MON_YEAR(&day, &mon, &year, buf, c.dbtype), c.rc);
        // Day, month and year are compared only after a successful read; the zeros in the failing
        // rows are fillers and say nothing about the outputs.
        if (c.rc == 0) {
            EXPECT_EQ(day, c.day);
            EXPECT_EQ(mon, c.mon);
            EXPECT_EQ(year, c.year);
        }
    }
    int day = 0, mon = 0, year = 0;
    EXPECT_EQ(scanDD_MON_YEAR(&day, &mon, &year, nullptr, ORACLE), -1);
    EXPECT_EQ(scanMON_YEAR(&mon, &year, nullptr, ORACLE), -1);
    EXPECT_EQ(scanMON(&mon, nullptr, ORACLE), -1);
}

}  // namespace
