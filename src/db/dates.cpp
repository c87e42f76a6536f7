// Dates: the canonical stored text, session date formats (format elements for
// NLS_DATE_FORMAT, TO_CHAR and TO_DATE) and the seven-byte external date.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "layer.h"

namespace ocilite {
namespace {

// Turns dates between a DateParts record and three outside forms: a fixed canonical text, text
// laid out by a date format, and a seven-byte binary value. A format string is compiled into a
// list of elements, which format_date walks to write text and parse_date walks to read it. Both of
// those depend on element order, and the reader also moves a cursor through the text. The parsers
// and the format compiler fill a local object and copy it out on success, so a failed call leaves
// the caller's result untouched. Weekday and day of year come from a day count based on
// 1970-01-01.
constexpr const char* kMonthNames[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr const char* kDayNames[7] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
constexpr int kNameWidth = 9;  // MONTH and DAY are padded to the longest name unless FM

// Reads n bytes without looking for an end, so the caller must have checked the length first. The
// cast matters because isdigit is undefined for negative char values.
bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(p[i]))) return false;
    return true;
}
// Expects bytes that digits() has accepted: '2' then '7' gives 2, then 2 * 10 + 7 = 27. There is
// no overflow check, and the callers here pass at most four digits.
int number_at(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// Only the fmt side is folded to upper case, so word must be upper case already. The index must
// not exceed fmt.size(), or the unsigned subtraction wraps. parse_date uses it on input text too,
// to match month names.
bool match_word(std::string_view fmt, std::size_t i, std::string_view word) {
    if (fmt.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(fmt[i + k])) != word[k]) return false;
    return true;
}

// Judges the letter case wanted from the first two characters: MONTH gives 0 (all upper), Month
// gives 1 (capitalised) and month gives 2 (all lower). Writer::name acts on these codes.
uint8_t case_of(std::string_view fmt, std::size_t i) {
    bool first = std::isupper(static_cast<unsigned char>(fmt[i]));
    bool second = i + 1 < fmt.size() && std::isupper(static_cast<unsigned char>(fmt[i + 1]));
    if (first && second) return 0;
    return first ? 1 : 2;
}

// Bounded output that goes on counting after the buffer is full: len is the length the whole text
// needs, while out receives at most room - 1 characters.
struct Writer {
    char* out;
    std::size_t room;
    std::size_t len = 0;
    void put(char c) {
        // Written as len + 1 < room rather than len < room - 1, so that a room of zero cannot
        // wrap. The last byte stays free for the terminator that format_date adds.
        if (len + 1 < room) out[len] = c;
        ++len;
    }
    void put(std::string_view s) {
        for (char c : s) put(c);
    }
    void num(int v, int width, bool fill) {
        char buf[16];
        // A true fill means FM is in force and drops the leading zeros: day 7 with width 2 gives
        // "7" when fill is true and "07" when it is false.
        int n = fill ? std::snprintf(buf, sizeof buf, "%d", v) : std::snprintf(buf, sizeof buf, "%0*d", width, v);
        put(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    // A maxLen of 3 gives the abbreviated names, and pad adds blanks up to kNameWidth, so a padded
    // MAY is followed by six blanks.
    void name(std::string_view upper, std::size_t maxLen, uint8_t letterCase, bool pad) {
        std::size_t n = upper.size() < maxLen ? upper.size() : maxLen;
        for (std::size_t k = 0; k < n; ++k) {
            char c = upper[k];
            // The source names are stored in upper case, so letters only ever need lowering; code
            // 1 spares the first one.
            if (letterCase == 2 || (letterCase == 1 && k > 0)) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            put(c);
        }
        if (pad)
            for (std::size_t k = n; k < kNameWidth; ++k) put(' ');
    }
};

}  // namespace

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long days_from_civil(int y, int m, int d) {
    // The year is counted from March, which puts the leap day at its very end. January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // Division in C++ truncates toward zero; subtracting 399 first makes it round down for
    // negative years, so year -1 falls in era -1 and yoe stays within 0 to 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Month lengths from March on follow a pattern of 153 days per five months. April 1 has month
    // index 1, so (153 + 2) / 5 + 1 - 1 = 31, the length of March.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves the origin to 1970-01-01. For that
    // date era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}
int weekday(const DateParts& d) {  // 0 = Sunday
    long z = days_from_civil(d.year, d.month, d.day);
    // Day 0 was a Thursday, which is 4 when Sunday is 0. Dates before 1970 can leave a negative
    // remainder: day -5 gives -1, which the next line turns into 6, Saturday.
    long w = (z + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}
// The difference from January 1 is zero-based, hence the added 1: 2000-03-01 gives 60 + 1 = 61.
int day_of_year_of(const DateParts& d) {
    return static_cast<int>(days_from_civil(d.year, d.month, d.day) - days_from_civil(d.year, 1, 1)) + 1;
}

// Inverse of days_from_civil, using the same March-based year. It sets year, month and day and
// leaves the time fields of out as they were.
void civil_from_days(long z, DateParts& out) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The three corrections take out the leap days before dividing by 365. On the last day of an
    // era, doe 146096, the sum is 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get the 1 back here.
    out.year = static_cast<int>(yoe + era * 400 + (m <= 2));
    out.month = static_cast<int>(m);
    out.day = static_cast<int>(d);
}

// Returns 0 for a month outside 1 to 12, so a check of the form day > days_in_month also refuses
// every positive day of an invalid month.
int days_in_month(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

// The length alone picks the layout, so a trailing blank makes the text fail. Time fields absent
// from the text keep the values a new DateParts starts with. resolve_from_value relies on this
// strictness to tell dates from other text.
bool parse_canonical_date(const char* p, std::size_t n, DateParts& out) {
    // 'YYYY-MM-DD', optionally followed by ' HH:MM' or ' HH:MM:SS' (or 'T' as separator).
    if (n != 10 && n != 16 && n != 19) return false;
    if (!digits(p, 4) || p[4] != '-' || !digits(p + 5, 2) || p[7] != '-' || !digits(p + 8, 2)) return false;
    DateParts d;
    d.year = number_at(p, 4);
    d.month = number_at(p + 5, 2);
    d.day = number_at(p + 8, 2);
    if (n >= 16) {
        if ((p[10] != ' ' && p[10] != 'T') || !digits(p + 11, 2) || p[13] != ':' || !digits(p + 14, 2)) return false;
        d.hour = number_at(p + 11, 2);
        d.minute = number_at(p + 14, 2);
    }
    if (n == 19) {
        if (p[16] != ':' || !digits(p + 17, 2)) return false;
        d.second = number_at(p + 17, 2);
    }
    // The day is checked against its own month and year: 2024-02-29 passes and 2023-02-29 does
    // not.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month) ||
        d.hour > 23 || d.minute > 59 || d.second > 59)
        return false;
    out = d;
    return true;
}

// The remainders hold each non-negative field to its column width, so the text keeps its fixed
// layout, as in 2024-03-05 07:08:09. The copy takes a fixed count, and the terminator is set
// separately.
void write_canonical_date(const DateParts& d, char out[kCanonicalDateLength + 1]) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year % 10000, d.month % 100, d.day % 100,
                  d.hour % 100, d.minute % 100, d.second % 100);
    std::memcpy(out, buf, kCanonicalDateLength);
    out[kCanonicalDateLength] = '\0';
}

// Returns 0, or 1821 at the first position that is no separator, quoted text or known element.
// DD-MON-YY becomes five elements: DD, a literal, MON, a literal and YY.
int compile_date_format(std::string_view fmt, DateFormat& out) {
    DateFormat f;
    f.text = std::string(fmt);
    // Longest element names first, so that MONTH wins over MON and MM, HH24 over HH.
    struct Name {
        const char* word;
        DateElement::Kind kind;
    };
    // The first match wins, so a word must stand before any word that is its prefix: DAY, DDD, DD
    // and DY all come before D. HH shares the kind of HH12, and AM and PM share one kind.
    static constexpr Name kNames[] = {
        {"YYYY", DateElement::YYYY}, {"RRRR", DateElement::RRRR}, {"HH24", DateElement::HH24},
        {"HH12", DateElement::HH12}, {"MONTH", DateElement::MONTH}, {"MON", DateElement::MON},
        {"DAY", DateElement::DAY},   {"DDD", DateElement::DDD},   {"YY", DateElement::YY},
        {"RR", DateElement::RR},     {"MM", DateElement::MM},     {"MI", DateElement::MI},
        {"DD", DateElement::DD},     {"DY", DateElement::DY},     {"HH", DateElement::HH12},
        {"SS", DateElement::SS},     {"AM", DateElement::AMPM},   {"PM", DateElement::AMPM},
        {"FM", DateElement::FM},     {"D", DateElement::D},
    };
    std::size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (std::strchr("-/,.;: ", c)) {
            f.elements.push_back({DateElement::Literal, 0, std::string(1, c)});
            ++i;
            continue;
        }
        if (c == '"') {
            std::size_t end = fmt.find('"', i + 1);
            if (end == std::string_view::npos) return 1821;
            // Quoted text is kept as written, without its quotes, so letters in it are not taken
            // for elements.
            f.elements.push_back({DateElement::Literal, 0, std::string(fmt.substr(i + 1, end - i - 1))});
            i = end + 1;
            continue;
        }
        bool found = false;
        for (const auto& n : kNames) {
            if (match_word(fmt, i, n.word)) {
                f.elements.push_back({n.kind, case_of(fmt, i), {}});
                i += std::strlen(n.word);
                found = true;
                break;
            }
        }
        if (!found) return 1821;
    }
    out = std::move(f);
    return 0;
}

// Returns the number of characters stored, without the terminator. The month must be 1 to 12,
// because it indexes the name table directly.
std::size_t format_date(const DateFormat& format, const DateParts& d, char* out, std::size_t room) {
    Writer w{out, room};
    bool fill = false;
    for (const auto& e : format.elements) {
        switch (e.kind) {
            case DateElement::Literal: w.put(e.literal); break;
            // FM is a switch, not a prefix for one element: for day 5, FMDD/FMDD gives 5/05.
            case DateElement::FM: fill = !fill; break;
            case DateElement::DD: w.num(d.day, 2, fill); break;
            case DateElement::D: w.num(weekday(d) + 1, 1, fill); break;
            case DateElement::DDD: w.num(day_of_year_of(d), 3, fill); break;
            case DateElement::DY: w.name(kDayNames[weekday(d)], 3, e.letterCase, false); break;
            case DateElement::DAY: w.name(kDayNames[weekday(d)], kNameWidth, e.letterCase, !fill); break;
            case DateElement::MM: w.num(d.month, 2, fill); break;
            case DateElement::MON: w.name(kMonthNames[d.month - 1], 3, e.letterCase, false); break;
            case DateElement::MONTH: w.name(kMonthNames[d.month - 1], kNameWidth, e.letterCase, !fill); break;
            case DateElement::YY:
            // Both elements write two digits even under FM, so 2005 gives 05. They differ only
            // when text is read.
            case DateElement::RR: w.num(d.year % 100, 2, false); break;
            case DateElement::YYYY:
            case DateElement::RRRR: w.num(d.year, 4, fill); break;
            // Hours 0 and 12 both show as 12, and hour 13 shows as 01.
            case DateElement::HH12: w.num(d.hour % 12 == 0 ? 12 : d.hour % 12, 2, fill); break;
            case DateElement::HH24: w.num(d.hour, 2, fill); break;
            case DateElement::MI: w.num(d.minute, 2, fill); break;
            case DateElement::SS: w.num(d.second, 2, fill); break;
            // Whether the format says AM or PM makes no difference; the hour decides which one is
            // written.
            case DateElement::AMPM: w.name(d.hour < 12 ? "AM" : "PM", 2, e.letterCase, false); break;
        }
    }
    // The writer may have counted past the buffer: with a room of 10 and a text of 12 characters,
    // n becomes 9.
    std::size_t n = w.len < room ? w.len : room - 1;
    if (room) out[n] = '\0';
    return n;
}

// Returns 0 or the code of the first failure. The elements are taken in order, with i marking how
// much of the text has been used.
int parse_date(std::string_view text, const DateFormat& format, DateParts& out) {
    DateParts now;
    current_local_date(now);
    DateParts d;
    // A format that names no year or month gets today's, so text read with DD alone falls in the
    // current month.
    d.year = now.year;
    d.month = now.month;
    bool pm = false, twelveHour = false;
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    // Returns the count of digits, not the value, so that 0 means no number was there. The digit
    // limit lets YYYYMMDD split 20240305 without separators.
    auto read_number = [&](int maxDigits, int& value) -> int {
        skip_blanks();
        int n = 0;
        value = 0;
        while (n < maxDigits && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++n;
        }
        return n;
    };
    for (const auto& e : format.elements) {
        // Text may end before the format does, and the remaining fields keep their starting
        // values: 05-MAR read with DD-MON-YYYY takes the current year.
        if (i >= text.size() && e.kind != DateElement::Literal && e.kind != DateElement::FM) break;
        int v = 0, n = 0;
        switch (e.kind) {
            case DateElement::FM: break;
            case DateElement::Literal:
                // Any run of punctuation or blanks in the text stands for the separator.
                while (i < text.size() && !std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
                break;
            case DateElement::DD:
                if (!read_number(2, v)) return 1858;
                d.day = v;
                break;
            case DateElement::DDD:
            case DateElement::D:
                if (!read_number(e.kind == DateElement::D ? 1 : 3, v)) return 1858;
                break;
            case DateElement::MM:
                if (!read_number(2, v)) return 1858;
                if (v < 1 || v > 12) return 1843;
                d.month = v;
                break;
            case DateElement::MON:
            case DateElement::MONTH: {
                skip_blanks();
                int found = 0;
                for (int m = 0; m < 12 && !found; ++m) {
                    std::string_view full = kMonthNames[m];
                    // The full name is tried before the abbreviation; the other way round, MARCH
                    // would leave CH behind in the text.
                    for (std::size_t len : {full.size(), std::size_t{3}}) {
                        if (text.size() - i >= len && match_word(text, i, full.substr(0, len))) {
                            found = m + 1;
                            i += len;
                            break;
                        }
                    }
                }
                if (!found) return 1843;
                d.month = found;
                break;
            }
            case DateElement::DY:
            case DateElement::DAY:
                skip_blanks();
                while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
                break;
            case DateElement::YY:
            case DateElement::RR:
            case DateElement::YYYY:
            case DateElement::RRRR: {
                int maxDigits = (e.kind == DateElement::YY || e.kind == DateElement::RR) ? 2 : 4;
                n = read_number(maxDigits, v);
                if (!n) return 1858;
                // YYYY takes a short year literally, so 24 means the year 24. YY, RR and an RRRR
                // given one or two digits have a century added.
                if (n <= 2 && e.kind != DateElement::YYYY) {
                    // YY takes the current century. RR also looks at the current year: in 2024, 30
                    // becomes 2030 and 75 becomes 1975, while in 2060, 75 becomes 2075 and 30
                    // becomes 2130.
                    if (e.kind == DateElement::YY)
                        v += now.year / 100 * 100;
                    else  // RR: 00-49 and 50-99 split around the current century
                        v += (now.year % 100 < 50) == (v < 50) ? now.year / 100 * 100
                             : v >= 50                         ? now.year / 100 * 100 - 100
                                                               : now.year / 100 * 100 + 100;
                }
                d.year = v;
                break;
            }
            case DateElement::HH12:
            case DateElement::HH24:
                if (!read_number(2, v)) return 1858;
                // The hour is only noted as a twelve-hour one here, because the AM or PM mark may
                // stand before or after it.
                if (e.kind == DateElement::HH12) {
                    twelveHour = true;
                    if (v < 1 || v > 12) return 1850;
                }
                if (v > 23) return 1850;
                d.hour = v;
                break;
            case DateElement::MI:
                if (!read_number(2, v)) return 1858;
                if (v > 59) return 1851;
                d.minute = v;
                break;
            case DateElement::SS:
                if (!read_number(2, v)) return 1858;
                if (v > 59) return 1852;
                d.second = v;
                break;
            case DateElement::AMPM:
                skip_blanks();
                // The first letter decides, and the loop below passes over letters and dots, so
                // PM, pm and p.m. all read alike.
                if (i < text.size()) pm = std::toupper(static_cast<unsigned char>(text[i])) == 'P';
                while (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
                break;
        }
    }
    skip_blanks();
    // Text left over once the elements are used up is an error; trailing blanks were dropped just
    // before.
    if (i < text.size()) return 1830;
    // Taking the hour modulo 12 first makes 12 AM hour 0 and 12 PM hour 12, while 3 PM becomes 15.
    if (twelveHour) d.hour = d.hour % 12 + (pm ? 12 : 0);
    // The day can be checked only now, since its limit depends on a month and year that may follow
    // it in the format.
    if (d.year < 1 || d.year > 9999) return 1841;
    if (d.day < 1 || d.day > days_in_month(d.year, d.month)) return 1847;
    out = d;
    return 0;
}

// Reads seven bytes, with century and year stored plus 100 and the time fields plus 1: 120, 124,
// 3, 5, 1, 1, 1 is 2024-03-05 00:00:00.
int decode_seven_byte_date(const unsigned char* b, DateParts& out) {
    DateParts d;
    d.year = (b[0] - 100) * 100 + (b[1] - 100);
    d.month = b[2];
    d.day = b[3];
    d.hour = b[4] - 1;
    d.minute = b[5] - 1;
    d.second = b[6] - 1;
    if (d.month < 1 || d.month > 12) return 1843;
    if (d.year < 1 || d.year > 9999) return 1841;
    if (d.day < 1 || d.day > days_in_month(d.year, d.month)) return 1847;
    // A zero byte gives -1 after the subtraction, which is why the time fields need a lower bound
    // too.
    if (d.hour < 0 || d.hour > 23) return 1850;
    if (d.minute < 0 || d.minute > 59) return 1851;
    if (d.second < 0 || d.second > 59) return 1852;
    out = d;
    return 0;
}

// Months count from 1, and month must not be below that; 13 wraps round to JANUARY.
std::string_view month_name(int month) { return kMonthNames[(month - 1) % 12]; }
// Takes the numbering of weekday(), with 0 for Sunday. The view points into a constant table and
// stays valid.
std::string_view day_name(int wd) { return kDayNames[wd % 7]; }

void current_local_date(DateParts& out) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // Fills the local struct instead of the buffer that localtime shares between calls. The C
    // fields count years from 1900 and months from 0, hence the additions below.
    localtime_r(&t, &tm);
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
}

}  // namespace ocilite
