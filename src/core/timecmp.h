// Calendar order of dimension member texts: weekdays, months, month-and-year and full
// dates, read in the token order the run's database prints them.
#pragma once

struct INPUT;

// Comparison type codes handled here (the dimension's format level).
inline constexpr int DATE_WEEKDAY = 3;
inline constexpr int DATE_MONTH = 4;
inline constexpr int DATE_MONTH_YEAR = 5;
inline constexpr int DATE_DAY_MONTH_YEAR = 6;

// Database types whose date texts are not in Oracle order.
inline constexpr int DBTYPE_DB2 = 2;
inline constexpr int DBTYPE_SYBASE = 4;
inline constexpr int DBTYPE_SQLSERVER = 5;

struct DateParts {
    int sec = 0;
    int min = 0;
    int hour = 0;
    int mday = 0;
    int mon = 0;   // 1-12
    int year = 0;
    int wday = 0;  // 1-7, Sunday = 1
    int qtr = 0;
};

extern const char* const TMONTH[13];
extern const char* const TWEEKDAY[8];

// What a date comparison needs from the run: the database type, and the sticky flag set
// by the first member text that could not be read. While the flag is set every date
// comparison is a plain text comparison. It is kept apart from the run's error flag so
// that an odd member text never fails the run.
struct DateOrder {
    int dbtype = 1;
    int text_order = 0;
};

// -1, 0 or 1 in calendar order when both texts read, else strcmp of a and b.
int timecmp(DateOrder& order, const char* a, const char* b, int type);
// 0 when text was read into the fields of type; -1 (and order.text_order set) otherwise.
int scandate(DateOrder& order, DateParts* date, const char* text, int type, int dbtype);
int scanWDAY(const char* text);
int getMon(const char* text);
int scanMON(int* mon, const char* text, int dbtype);
int scanMON_YEAR(int* mon, int* year, const char* text, int dbtype);
// text loses a trailing time part for db2, sybase and sqlserver.
int scanDD_MON_YEAR(int* day, int* mon, int* year, char* text, int dbtype);
// Cuts a trailing time part in place: 1 cut, 0 no ":", -1 cannot cut or nullptr.
int timeTransform(char* text);
int numcmp(int a, int b);
void initDate(DateParts* date);
