/*
 * Orders texts that stand for weekdays, months or dates by the calendar instead of the alphabet.
 * timecmp turns "/" and "-" into blanks and has scandate read both texts; scandate picks a reader
 * by date type, and the reader picks words by the order in which the database type writes day,
 * month and year. The parts are then compared from the year down. When a text cannot be read,
 * scandate sets text_order in the shared DateOrder, and this and later comparisons with it use
 * strcmp; nothing here clears the flag, so a new run needs a fresh DateOrder.
 */
#include "core/timecmp.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Indexed by month number; slot 0 stands for a text that names no month.
const char* const TMONTH[13] = {"Illegal month", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL",           "AUG", "SEP", "OCT", "NOV", "DEC"};
// Numbered from Sunday as 1, so that is where a week begins in the sort order.
const char* const TWEEKDAY[8] = {"Illegal Wday", "Sunday",   "Monday", "Tuesday",
                                 "Wednesday",    "Thursday", "Friday", "Saturday"};

namespace {

// Names match on their first three characters, without regard to case.
constexpr std::size_t NAME_PREFIX = 3;

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_prefix(const char* text, const char* name) {
    for (std::size_t i = 0; i < NAME_PREFIX; ++i) {
        // A text shorter than three characters fails here at its NUL, so nothing past its end is
        // read. Longer forms match as well: "Jan", "JANUARY" and "january" are all month 1.
        if (lower_ascii(text[i]) != lower_ascii(name[i])) return false;
        if (text[i] == '\0') return true;
    }
    return true;
}

// Leading decimal number as the C library reads it (none gives 0), kept within int.
int leading_int(const std::string& text) {
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The blank-separated words of text; a missing word reads as the empty text.
struct Words {
    std::vector<std::string> list;
    // Runs of blanks separate like a single one, and blanks at either end give no empty words.
    explicit Words(std::string_view text) {
        std::size_t pos = 0;
        while ((pos = text.find_first_not_of(' ', pos)) != std::string_view::npos) {
            std::size_t end = text.find(' ', pos);
            if (end == std::string_view::npos) end = text.size();
            list.emplace_back(text.substr(pos, end - pos));
            pos = end;
        }
    }
    int count() const { return static_cast<int>(list.size()); }
    const std::string& operator[](int i) const {
        static const std::string empty;
        // Words are numbered from 1, as the token numbers of the readers are. The empty text is
        // static because a reference to it is returned; thanks to it, callers may ask for a word
        // that is not there.
        return i >= 1 && i <= count() ? list[static_cast<std::size_t>(i - 1)] : empty;
    }
};

// These two types write the year first, then month and day.
bool db2_order(int dbtype) { return dbtype == DBTYPE_DB2 || dbtype == DBTYPE_SQLSERVER; }

}  // namespace

// Compares instead of subtracting, which could overflow for values far apart.
int numcmp(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

void initDate(DateParts* date) { *date = DateParts{}; }

int getMon(const char* text) {
    if (text == nullptr) return -1;
    const int n = leading_int(text);
    // Numbers are tried first: "04" gives 4 at once, while "APR" reads as 0 and goes on to the
    // names. "13" matches neither and ends as 0, the value for no month.
    if (n >= 1 && n <= 12) return n;
    for (int i = 0; i <= 12; ++i)
        if (same_prefix(text, TMONTH[i])) return i;
    return 0;
}

int scanWDAY(const char* text) {
    if (text == nullptr) return -1;
    for (int i = 0; i <= 7; ++i)
        if (same_prefix(text, TWEEKDAY[i])) return i;
    return 0;
}

int scanMON(int* mon, const char* text, int dbtype) {
    if (text == nullptr) return -1;
    const Words w(text);
    // The month is the second word in "2004 01 15" and "15 JAN 2004". It is the first for Sybase,
    // and for the remaining types when there are fewer than three words, as in "JAN 2004". An
    // unreadable month still returns 0 with *mon at 0; scandate tests for that.
    int token = 2;
    if (dbtype == DBTYPE_SYBASE)
        token = 1;
    else if (!db2_order(dbtype) && w.count() < 3)
        token = 1;
    *mon = getMon(w[token].c_str());
    return 0;
}

int scanMON_YEAR(int* mon, int* year, const char* text, int dbtype) {
    if (text == nullptr || std::strchr(text, ' ') == nullptr) return -1;
    const Words w(text);
    // With a single word and a type outside the cases below, month and year are both read from
    // that word.
    int month_token = 1;
    int year_token = 1;
    if (db2_order(dbtype)) {
        year_token = 1;
        month_token = 2;
    } else if (dbtype == DBTYPE_SYBASE) {
        // Sybase puts the day between the two, as in "Jan 15 2004", so the year is the third word.
        month_token = 1;
        year_token = 3;
    } else if (w.count() >= 3) {
        month_token = 2;
        year_token = 3;
    } else if (w.count() == 2) {
        month_token = 1;
        year_token = 2;
    }
    *mon = getMon(w[month_token].c_str());
    // An unreadable month becomes -1 and so sorts before January of the same year.
    if (*mon == 0) *mon = -1;
    *year = leading_int(w[year_token]);
    return 0;
}

// Cuts a time of day off the end of text itself. "2004 01 15 10:30:00" becomes "2004 01 15" and
// returns 1, and a text without ":" stays whole and returns 0. If the ":" comes before the last
// blank, as in "10:30 AM", the time is not the last word and the result is -1.
int timeTransform(char* text) {
    if (text == nullptr) return -1;
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) return 0;
    char* blank = std::strrchr(text, ' ');
    if (blank == nullptr || colon < blank) return -1;
    *blank = '\0';
    return 1;
}

int scanDD_MON_YEAR(int* day, int* mon, int* year, char* text, int dbtype) {
    if (text == nullptr) return -1;
    if ((db2_order(dbtype) || dbtype == DBTYPE_SYBASE) && timeTransform(text) < 0) return -1;
    if (*text == '\0') return -1;
    // Counts runs of blanks, not blanks, so "15  JAN 2004" passes like "15 JAN 2004". A blank at
    // either end is a run too and makes a three-word date fail.
    int runs = 0;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == ' ' && (p == text || p[-1] != ' ')) ++runs;
    if (runs != 2) return -1;
    const Words w(text);
    int day_token = 1, month_token = 2, year_token = 3;
    if (db2_order(dbtype)) {
        year_token = 1;
        month_token = 2;
        day_token = 3;
    } else if (dbtype == DBTYPE_SYBASE) {
        month_token = 1;
        day_token = 2;
        year_token = 3;
    }
    *day = leading_int(w[day_token]);
    *mon = getMon(w[month_token].c_str());
    *year = leading_int(w[year_token]);
    return 0;
}

int scandate(DateOrder& order, DateParts* date, const char* text, int type, int dbtype) {
    // Once one member text could not be read, the run compares as text from then on.
    bool ok = false;
    // With text_order already set nothing is parsed and -1 comes back at once, so later
    // comparisons save the work.
    if (!order.text_order && text != nullptr) {
        switch (type) {
        case DATE_WEEKDAY:
            date->wday = scanWDAY(text);
            ok = date->wday >= 1;
            break;
        case DATE_MONTH:
            ok = scanMON(&date->mon, text, dbtype) == 0 && date->mon >= 1;
            break;
        case DATE_MONTH_YEAR:
            ok = scanMON_YEAR(&date->mon, &date->year, text, dbtype) == 0 && !(date->mon < 0 && date->year < 0);
            break;
        case DATE_DAY_MONTH_YEAR: {
            // scanDD_MON_YEAR may cut the time off its argument, so it gets a copy and the
            // caller's text stays whole.
            std::string work(text);
            ok = scanDD_MON_YEAR(&date->mday, &date->mon, &date->year, work.data(), dbtype) == 0 &&
                 date->mday > 0 && date->mon > 0 && date->year > 0;
            break;
        }
        default:
            break;
        }
    }
    if (ok) return 0;
    order.text_order = 1;
    return -1;
}

int timecmp(DateOrder& order, const char* a, const char* b, int type) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    // The range test relies on the date types being consecutive numbers; other types go straight
    // to strcmp.
    if (type >= DATE_WEEKDAY && type <= DATE_DAY_MONTH_YEAR) {
        // 15-JAN-2004 reads as 15 JAN 2004, 2004/01/15 as 2004 01 15.
        auto blanked = [](const char* s) {
            std::string copy(s);
            for (char& c : copy)
                if (c == '/' || c == '-') c = ' ';
            return copy;
        };
        const std::string ca = blanked(a);
        const std::string cb = blanked(b);
        DateParts da;
        DateParts db;
        const bool read_a = scandate(order, &da, ca.c_str(), type, order.dbtype) == 0;
        // If the first text failed, text_order is now set and this call fails too, so a pair is
        // compared wholly as dates or wholly as texts.
        const bool read_b = scandate(order, &db, cb.c_str(), type, order.dbtype) == 0;
        if (read_a && read_b) {
            switch (type) {
            case DATE_WEEKDAY:
                return numcmp(da.wday, db.wday);
            case DATE_MONTH:
                return numcmp(da.mon, db.mon);
            case DATE_MONTH_YEAR:
                if (int c = numcmp(da.year, db.year)) return c;
                return numcmp(da.mon, db.mon);
            default:
                // The larger unit decides first: 15 JAN 2004 comes before 01 FEB 2004 although its
                // day is higher.
                if (int c = numcmp(da.year, db.year)) return c;
                if (int c = numcmp(da.mon, db.mon)) return c;
                return numcmp(da.mday, db.mday);
            }
        }
    }
    // Uses the texts as passed in, with "/" and "-" still in place. Callers can rely on the sign
    // alone, since strcmp need not return exactly -1 or 1.
    return std::strcmp(a, b);
}
