/*
 * Rewrites day-month-year texts in one of the numbered date layouts and turns month and day words
 * into digits. format_date hands the column's code to format_date_code, which cuts the text into
 * three words, brings the month to a number and fills in a layout string marker by marker. The
 * words are taken by position, so the text must give day, month and year in that order; whatever
 * follows the third word, such as a time, is dropped. translate_month works in place on the same
 * English month table. Nothing is kept between calls.
 */
#include "output/datefmt.h"

#include <algorithm>
#include <cstdlib>

#include "output/format.h"

// Year, month and day signs of the Japanese layouts, in Shift-JIS and in UTF-8.
#define SJIS_NEN "\x94\x4E"
#define SJIS_GATSU "\x8C\x8E"
#define SJIS_NICHI "\x93\xFA"
#define UTF8_NEN "\xE5\xB9\xB4"
#define UTF8_GATSU "\xE6\x9C\x88"
#define UTF8_NICHI "\xE6\x97\xA5"

const char* const month_full_names[13] = {
    "Illegal month", "January", "February", "March",     "April",   "May",      "June",
    "July",          "August",  "September", "October", "November", "December"};

// Serves parsing as well as output: translate_month and format_date_code compare the start of a
// word with these entries, so a change of spelling or case also changes which input is recognised.
// Both searches begin at 1, so the text at index 0 never matches.
const char* const month_abbreviations[13] = {"Illegal month", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL",           "AUG", "SEP", "OCT", "NOV", "DEC"};

// Latin-1 texts.
const char* const month_abbreviations_de[13] = {
    "Ung\xFC" "ltiger Monat", "JAN", "FEB", "M\xC4" "R", "APR", "MAI", "JUN",
    "JUL",                    "AUG", "SEP", "OKT",       "NOV", "DEZ"};
// Must keep the order of the Latin-1 table, since the same month number indexes whichever of the
// two is picked.
const char* const month_abbreviations_de_utf8[13] = {
    "Ung\xC3\xBC" "ltiger Monat", "JAN", "FEB", "M\xC3\x84" "R", "APR", "MAI", "JUN",
    "JUL",                          "AUG", "SEP", "OKT",           "NOV", "DEZ"};

namespace {

// One layout per code: the form for a two-character year and the form for other years.
// Markers: %D day, %d day without leading "0", %M month as given (numeric), %Y year as given,
// %y two-digit year, %N English abbreviation, %F full English name, %G abbreviation by language,
// %n %m %t the Japanese year, month and day signs.
struct DateLayout {
    // Taken when the year word has exactly two characters. Where the layout shows four digits, the
    // century is literal text: code 13 turns "99" into "1999".
    const char* two_digit;
    // Taken for every other year length, an empty year included; %y here cuts "1999" to "99".
    const char* other;
};

// Entry 0 only fills its place, so that a code is its own index. Raising DATE_LAYOUT_COUNT needs a
// new row here: a row left out would hold null pointers, which format_date_code would read
// through.
constexpr DateLayout date_layouts[DATE_LAYOUT_COUNT + 1] = {
    {"", ""},
    {"%M/%D/%Y", "%M/%D/%y"},          // 1
    {"%M/%D", "%M/%D"},                // 2
    {"%D-%N-%Y", "%D-%N-%y"},          // 3
    {"%D-%N", "%D-%N"},                // 4
    {"%N-%Y", "%N-%y"},                // 5
    {"%F-%Y", "%F-%y"},                // 6
    {"%F %D, 19%Y", "%F %D, %Y"},      // 7
    {"%M-%D-%Y", "%M-%D-%y"},          // 8
    {"%M-%Y", "%M-%y"},                // 9
    {"%M/%Y", "%M/%y"},                // 10
    {"%M/%D/19%Y", "%M/%D/%Y"},        // 11
    {"%N-%D-%Y", "%N-%D-%y"},          // 12
    {"19%Y/%M/%D", "%Y/%M/%D"},        // 13
    {"%Y%n%M%m%D%t", "%y%n%M%m%D%t"},  // 14
    {"%Y%n%M%m", "%y%n%M%m"},          // 15
    {"%M%m%D%t", "%M%m%D%t"},          // 16
    {"%Y/%M", "%y/%M"},                // 17
    {"19%Y/%M", "%Y/%M"},              // 18
    {"19%Y%n%M%m%D%t", "%Y%n%M%m%D%t"},  // 19
    {"19%Y%n%M%m", "%Y%n%M%m"},        // 20
    {"%N 19%Y", "%N %Y"},              // 21
    {"%F 19%Y", "%F %Y"},              // 22
    {"%D/%M/%Y", "%D/%M/%y"},          // 23
    {"%D/%M/20%Y", "%D/%M/%Y"},        // 24
    {"19%Y-%M-%D", "%Y-%M-%D"},        // 25
    {"%Y-%M-%D", "%y-%M-%D"},          // 26
    {"%d.%G 19%Y", "%d.%G %Y"},        // 27
    {"%D.%M.19%Y", "%D.%M.%Y"},        // 28
    {"%D.%M.%Y", "%D.%M.%y"},          // 29
};

bool date_separator(char c) { return c == ' ' || c == ':' || c == '-'; }

// The next word of text from pos (words end at blanks, ":" and "-"), cut to DATE_WORD_MAX
// characters.
std::string_view next_word(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && date_separator(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !date_separator(text[pos])) ++pos;
    // pos has passed the whole word even when the view is cut, so the tail of an overlong word is
    // not taken for the next one. At the end of the text the result is empty.
    return text.substr(start, std::min(pos - start, DATE_WORD_MAX));
}

}  // namespace

// Matches by prefix, so "OCTOBER" also becomes "10"; a text that starts with none of the
// abbreviations, such as "Oct", stays as it is.
void translate_month(std::string& text) {
    for (int m = 1; m <= 12; ++m) {
        if (text.starts_with(month_abbreviations[m])) {
            const char digits[3] = {static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), 0};
            text = digits;
            return;
        }
    }
}

// The group words are tested before the single letters, because the "W" of "Weekday" and "Weekend"
// would otherwise select Wednesday. Words starting with a digit or a lower-case letter are left
// unchanged.
void translate_day(std::string& word) {
    if (word.starts_with("Everyday")) {
        word = "0-6";
    } else if (word.starts_with("Weekday")) {
        word = "1-5";
    } else if (word.starts_with("Weekend")) {
        word = "6-0";
    } else if (word.empty()) {
        return;
    } else {
        // S and T each begin two days, so the second letter decides: "Sun" gives 0 and "Sat" 6,
        // "Thu" gives 4 and "Tue" 2. A lone "S" or "T" reads as 6 or 2.
        const char second = word.size() > 1 ? word[1] : '\0';
        switch (word[0]) {
            case 'F': word = "5"; break;
            case 'M': word = "1"; break;
            case 'W': word = "3"; break;
            case 'S': word = (second == 'U' || second == 'u') ? "0" : "6"; break;
            case 'T': word = (second == 'H' || second == 'h') ? "4" : "2"; break;
            default: break;
        }
    }
}

// Example: "15-JAN-1999 10:20:30" yields the words "15", "JAN" and "1999"; code 12 makes
// "JAN-15-99" of them and code 13 "1999/01/15".
void format_date_code(std::string_view text, int date_code, std::string& out, std::string_view language,
                      bool utf8) {
    if (date_code < 1 || date_code > DATE_LAYOUT_COUNT || text.find('-') == std::string_view::npos) {
        out.assign(text);
        return;
    }
    // The words are read from text while out is written: a text inside out is copied first.
    if (!out.empty() && text.data() >= out.data() && text.data() < out.data() + out.size()) {
        // Clearing out would otherwise destroy the characters the words point to. The copy lies
        // outside out, so the second call passes this test.
        const std::string copy(text);
        format_date_code(copy, date_code, out, language, utf8);
        return;
    }
    // Words are views of text and the month number is kept on the stack: a date cell costs no
    // heap allocation.
    std::size_t pos = 0;
    const std::string_view day = next_word(text, pos);
    std::string_view month = next_word(text, pos);
    const std::string_view year = next_word(text, pos);

    char month_digits[3] = {};
    // A month name gives way to its two digits, so %M shows "01" for "JAN", while a month given as
    // "1" stays "1". month then points into month_digits, which must live as long as it is used.
    for (int k = 1; k <= 12; ++k) {
        if (month.starts_with(month_abbreviations[k])) {
            month_digits[0] = static_cast<char>('0' + k / 10);
            month_digits[1] = static_cast<char>('0' + k % 10);
            month = std::string_view(month_digits, 2);
            break;
        }
    }
    // atoi needs a terminated text, which a view does not promise. next_word cuts at
    // DATE_WORD_MAX, so the month and its terminator fit.
    char month_text[DATE_WORD_MAX + 1];
    month.copy(month_text, month.size());
    month_text[month.size()] = '\0';
    int m = std::atoi(month_text);
    // With an unknown or missing month, %N, %F and %G print the table's text for index 0, while %M
    // still prints the word as it was read.
    if (m < 1 || m > 12) m = 0;

    const bool two_digit_year = year.size() == 2;
    const std::string_view short_year = year.size() > 2 ? year.substr(year.size() - 2) : year;
    const std::string_view bare_day = (day.size() > 1 && day[0] == '0') ? day.substr(1) : day;
    const char* const* local_months =
        language != "de" ? month_abbreviations : utf8 ? month_abbreviations_de_utf8 : month_abbreviations_de;

    const char* layout = two_digit_year ? date_layouts[date_code].two_digit : date_layouts[date_code].other;
    out.clear();
    for (const char* p = layout; *p; ++p) {
        // A "%" at the very end is copied as text, so the step to the marker letter below cannot
        // run past the terminator.
        if (*p != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        switch (*++p) {
            case 'D': out += day; break;
            case 'd': out += bare_day; break;
            case 'M': out += month; break;
            case 'Y': out += year; break;
            case 'y': out += short_year; break;
            case 'N': out += month_abbreviations[m]; break;
            case 'F': out += month_full_names[m]; break;
            case 'G': out += local_months[m]; break;
            case 'n': out += utf8 ? UTF8_NEN : SJIS_NEN; break;
            case 'm': out += utf8 ? UTF8_GATSU : SJIS_GATSU; break;
            case 't': out += utf8 ? UTF8_NICHI : SJIS_NICHI; break;
            default: out += *p; break;
        }
    }
}

void format_date(std::string_view text, const ColumnFormat& format, std::string& out, std::string_view language,
                 bool utf8) {
    format_date_code(text, format.date_code, out, language, utf8);
}
