// Date text layouts of the "datefmt=" column formats, and the month and schedule-day word converters.
#pragma once

#include <string>
#include <string_view>

struct ColumnFormat;

// Number of date layouts; a code outside 1..DATE_LAYOUT_COUNT copies the text unchanged.
inline constexpr int DATE_LAYOUT_COUNT = 29;
// Longest day, month or year word read from a fetched date text.
inline constexpr std::size_t DATE_WORD_MAX = 11;

// Month tables: index 0 is the text of an unknown month, 1..12 January..December.
extern const char* const month_full_names[13];
extern const char* const month_abbreviations[13];
extern const char* const month_abbreviations_de[13];
extern const char* const month_abbreviations_de_utf8[13];

// Rewrites a database date text ("15-JAN-99", "15-JAN-1999 10:20:30") in the layout of
// format.date_code; language "de" selects the German month abbreviations of layout 27.
// utf8 writes the Japanese date signs and the German month texts in UTF-8; otherwise in their
// legacy bytes (Shift-JIS, Latin-1), for pages that declare those encodings.
void format_date(std::string_view text, const ColumnFormat& format, std::string& out,
                 std::string_view language, bool utf8);
// Same, with the layout code given directly.
void format_date_code(std::string_view text, int date_code, std::string& out, std::string_view language,
                      bool utf8);

// "JAN".."DEC" at the start of text (exact upper case) turn the whole text into "01".."12".
void translate_month(std::string& text);

// A schedule day word ("Everyday", "Weekday", "Mon", "Sat", ...) becomes a crontab day-of-week field.
void translate_day(std::string& word);
