// The time fields of a one-time schedule request, as at is given them.
#include <gtest/gtest.h>

#include <string>

#include "services/schedule.h"

namespace {

// Feeds at_time one set of hour, minute, month, day and year after another and compares either the
// time text it builds or the name of the field it refuses. Both outcomes share one expected
// column, so a row passes only with the right outcome and the right words.
TEST(ScheduleAtTime, FieldsAreCheckedAndWrittenAsAtReadsThem) {
    struct Case {
        std::string hour, min, month, day, year;
        std::string expected;  // the time text, or the refused field
    };
    // Minutes are padded to two digits, but hour and day keep the digits given: 8 and 5 become
    // "8:05". A month is a number from 1 to 12 or a name in any letter case, shortened to three
    // letters; "De" is too short. Years need exactly four digits.
    const Case cases[] = {
        {"23", "10", "12", "31", "2026", "23:10 Dec 31, 2026"},
        {"23", "10", "Dec", "31", "2026", "23:10 Dec 31, 2026"},
        {"8", "5", "1", "02", "2027", "8:05 Jan 02, 2027"},
        {"08", "30", "09", "1", "2027", "08:30 Sep 1, 2027"},
        {"0", "0", "september", "9", "2027", "0:00 Sep 9, 2027"},
        {" 7 ", "15", " MAR ", "3", "2027", "7:15 Mar 3, 2027"},
        {"24", "0", "12", "31", "2026", "Hour"},
        {"25", "0", "12", "31", "2026", "Hour"},
        {"-f/tmp/x", "0", "12", "31", "2026", "Hour"},
        {"8 -f/tmp/x", "0", "12", "31", "2026", "Hour"},
        {"", "0", "12", "31", "2026", "Hour"},
        {"8", "60", "12", "31", "2026", "Min"},
        {"8", "-m", "12", "31", "2026", "Min"},
        {"8", "100", "12", "31", "2026", "Min"},
        {"8", "0", "13", "31", "2026", "Month"},
        {"8", "0", "0", "31", "2026", "Month"},
        {"8", "0", "Foo", "31", "2026", "Month"},
        {"8", "0", "De", "31", "2026", "Month"},
        {"8", "0", "-qZ", "31", "2026", "Month"},
        {"8", "0", "Dec 1", "31", "2026", "Month"},
        {"8", "0", "12", "0", "2026", "Day"},
        {"8", "0", "12", "32", "2026", "Day"},
        {"8", "0", "12", "31", "-m", "Year"},
        {"8", "0", "12", "31", "26", "Year"},
        {"8", "0", "12", "31", "20266", "Year"},
        {"8", "0", "12", "31", "2026 x", "Year"},
    };
    for (const Case& c : cases) {
        ScheduleRequest r;
        r.hour = c.hour, r.minute = c.min, r.month = c.month, r.day = c.day, r.year = c.year;
        std::string when;
        const std::string refused = at_time(r, when);
        const std::string what = c.hour + "|" + c.min + "|" + c.month + "|" + c.day + "|" + c.year;
        // An empty return means the fields were accepted and the text is in when.
        EXPECT_EQ(refused.empty() ? when : refused, c.expected) << what;
    }
}

}  // namespace
