/*
 * Checks date layouts, month-name languages, page encodings and word translation by running tables
 * of inputs and comparing the results byte for byte. Each row passes through one call and one
 * comparison, with the row named in the failure trace. The first test chooses the layout through a
 * ColumnFormat, while the next two pass the numeric code directly. The last test covers the
 * in-place translation of month and day words. The rows share no state, so they can be reordered
 * or extended freely.
 */
#include "output/datefmt.h"

#include <gtest/gtest.h>

#include <string>

#include "output/format.h"

namespace {

// These are macros so that they join with neighbouring literals at compile time. Keeping each sign
// in its own literal also ends its last hex escape: written in one piece, "\x8E15" would take the
// digits 1 and 5 into the escape.
#define NEN "\x94\x4E"
#define GATSU "\x8C\x8E"
#define NICHI "\x93\xFA"

// One table row; expected must not be null, because it is compared with a std::string.
struct DateCase {
    const char* text;
    int code;
    const char* language;
    const char* expected;
};

TEST(FormatDate, EveryLayoutForTwoAndFourDigitYears) {
    // Each layout appears with both year lengths, since the year is either shortened or extended.
    // Layout 1 cuts 2003 to 03, while layout 7 turns 99 into 1999. Layout 24 is the exception to
    // keep in mind: it puts 20 before a two-digit year, so 99 becomes 2099.
    const DateCase cases[] = {
        {"15-JAN-99", 1, "", "01/15/99"},           {"15-JAN-2003", 1, "", "01/15/03"},
        {"15-JAN-99", 2, "", "01/15"},              {"15-JAN-2003", 2, "", "01/15"},
        {"15-JAN-99", 3, "", "15-JAN-99"},          {"15-JAN-2003", 3, "", "15-JAN-03"},
        {"15-JAN-99", 4, "", "15-JAN"},             {"15-JAN-2003", 4, "", "15-JAN"},
        {"15-JAN-99", 5, "", "JAN-99"},             {"15-JAN-2003", 5, "", "JAN-03"},
        {"15-JAN-99", 6, "", "January-99"},         {"15-JAN-2003", 6, "", "January-03"},
        {"15-JAN-99", 7, "", "January 15, 1999"},   {"15-JAN-2003", 7, "", "January 15, 2003"},
        {"15-JAN-99", 8, "", "01-15-99"},           {"15-JAN-2003", 8, "", "01-15-03"},
        {"15-JAN-99", 9, "", "01-99"},              {"15-JAN-2003", 9, "", "01-03"},
        {"15-JAN-99", 10, "", "01/99"},             {"15-JAN-2003", 10, "", "01/03"},
        {"15-JAN-99", 11, "", "01/15/1999"},        {"15-JAN-2003", 11, "", "01/15/2003"},
        {"15-JAN-99", 12, "", "JAN-15-99"},         {"15-JAN-2003", 12, "", "JAN-15-03"},
        {"15-JAN-99", 13, "", "1999/01/15"},        {"15-JAN-2003", 13, "", "2003/01/15"},
        {"15-JAN-99", 14, "", "99" NEN "01" GATSU "15" NICHI},
        {"15-JAN-2003", 14, "", "03" NEN "01" GATSU "15" NICHI},
        {"15-JAN-99", 15, "", "99" NEN "01" GATSU}, {"15-JAN-2003", 15, "", "03" NEN "01" GATSU},
        {"15-JAN-99", 16, "", "01" GATSU "15" NICHI},
        {"15-JAN-2003", 16, "", "01" GATSU "15" NICHI},
        {"15-JAN-99", 17, "", "99/01"},             {"15-JAN-2003", 17, "", "03/01"},
        {"15-JAN-99", 18, "", "1999/01"},           {"15-JAN-2003", 18, "", "2003/01"},
        {"15-JAN-99", 19, "", "1999" NEN "01" GATSU "15" NICHI},
        {"15-JAN-2003", 19, "", "2003" NEN "01" GATSU "15" NICHI},
        {"15-JAN-99", 20, "", "1999" NEN "01" GATSU},
        {"15-JAN-2003", 20, "", "2003" NEN "01" GATSU},
        {"15-JAN-99", 21, "", "JAN 1999"},          {"15-JAN-2003", 21, "", "JAN 2003"},
        {"15-JAN-99", 22, "", "January 1999"},      {"15-JAN-2003", 22, "", "January 2003"},
        {"15-JAN-99", 23, "", "15/01/99"},          {"15-JAN-2003", 23, "", "15/01/03"},
        {"15-JAN-99", 24, "", "15/01/2099"},        {"15-JAN-2003", 24, "", "15/01/2003"},
        {"15-JAN-99", 25, "", "1999-01-15"},        {"15-JAN-2003", 25, "", "2003-01-15"},
        {"15-JAN-99", 26, "", "99-01-15"},          {"15-JAN-2003", 26, "", "03-01-15"},
        {"15-JAN-99", 27, "", "15.JAN 1999"},       {"15-JAN-2003", 27, "", "15.JAN 2003"},
        {"15-JAN-99", 28, "", "15.01.1999"},        {"15-JAN-2003", 28, "", "15.01.2003"},
        {"15-JAN-99", 29, "", "15.01.99"},          {"15-JAN-2003", 29, "", "15.01.03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " code " + std::to_string(c.code));
        ColumnFormat f;
        f.kind = FORMAT_DATE;
        f.date_code = c.code;
        // The old content proves that the formatter replaces the output instead of appending to
        // it.
        std::string out = "stale";
        // The final false asks for the signs of a page that is not UTF-8, which is why the NEN,
        // GATSU and NICHI bytes are expected.
        format_date(c.text, f, out, c.language, false);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(FormatDate, LanguageMonthNamesTimesAndPassThrough) {
    // Layout 27 also drops the leading zero of the day, so 05 gives 5. Layouts that print the
    // month as a number keep an unrecognised word, as in Jan/15/99, whereas layouts that print its
    // name show the illegal-month text. The last row's fifteen-digit year comes out as its first
    // eleven digits.
    const DateCase cases[] = {
        // German month abbreviations (Latin-1) only for layout 27 and language "de".
        {"05-MAR-99", 27, "de", "5.M\xC4R 1999"},
        {"05-MAR-99", 27, "en", "5.MAR 1999"},
        {"15-MAR-1999", 27, "", "15.MAR 1999"},
        {"01-OCT-2003", 27, "de", "1.OKT 2003"},
        {"01-DEC-2003", 3, "de", "01-DEC-03"},
        {"15-JAN-99", 99, "de", "15-JAN-99"},
        // The time words are ignored.
        {"15-JAN-1999 10:20:30", 1, "", "01/15/99"},
        {"17-DEC-1980", 7, "", "December 17, 1980"},
        // Mixed-case months are not recognised.
        {"15-Jan-99", 3, "", "15-Illegal month-99"},
        {"15-Jan-99", 1, "", "Jan/15/99"},
        {"15-Jan-99", 6, "", "Illegal month-99"},
        {"15-Jan-99", 27, "de", "15.Ung\xFCltiger Monat 1999"},
        // A numeric month is used as given; one outside 1..12 shows the unknown-month text.
        {"15-03-1999", 21, "", "MAR 1999"},
        {"15-13-1999", 21, "", "Illegal month 1999"},
        {"15-13-1999", 25, "", "1999-13-15"},
        // No "-" or a code outside 1..29: unchanged.
        {"2003/01/15", 1, "", "2003/01/15"},
        {"15-JAN-99", 0, "", "15-JAN-99"},
        {"15-JAN-99", 30, "", "15-JAN-99"},
        {"15-JAN-99", -1, "", "15-JAN-99"},
        // Short and odd texts do not read past their words.
        {"-", 7, "", "Illegal month , "},
        {"15-JAN", 13, "", "/01/15"},
        {"15-JAN-123456789012345", 13, "", "12345678901/01/15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " code " + std::to_string(c.code) + " lang " + c.language);
        std::string out = "stale";
        // This entry point takes the bare layout code, so codes such as 0, 30 and -1 can be tried
        // without building a ColumnFormat.
        format_date_code(c.text, c.code, out, c.language, false);
        EXPECT_EQ(out, c.expected);
    }
}

// Pages that declare UTF-8 get the signs and month texts in UTF-8.
TEST(FormatDate, Utf8PagesGetUtf8Texts) {
    // The literals are split after \xB4 and \x88 because the digits that follow would otherwise be
    // read as part of the hex escape. The January row shows that plain ASCII results are the same
    // with the flag on.
    const DateCase cases[] = {
        {"15-JAN-2003", 19, "", "2003\xE5\xB9\xB4" "01\xE6\x9C\x88" "15\xE6\x97\xA5"},
        {"05-MAR-99", 27, "de", "5.M\xC3\x84R 1999"},
        {"15-Jan-99", 27, "de", "15.Ung\xC3\xBCltiger Monat 1999"},
        {"15-JAN-99", 7, "", "January 15, 1999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " code " + std::to_string(c.code));
        std::string out;
        format_date_code(c.text, c.code, out, c.language, true);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(TranslateWords, MonthsAndScheduleDays) {
    struct Case {
        bool month;
        const char* in;
        const char* expected;
    };
    // SEPTEMBER is accepted as a month, but JA is too short and stays as it is. Months must be in
    // upper case, while days also match as Thu or THU. Days count from Sunday as 0, which makes
    // the weekend 6-0, and a lone T resolves to Tuesday, 2.
    const Case cases[] = {
        {true, "JAN", "01"},          {true, "DEC", "12"},      {true, "SEPTEMBER", "09"},
        {true, "Jan", "Jan"},         {true, "JA", "JA"},       {true, "", ""},
        {true, "07", "07"},
        {false, "Everyday", "0-6"},   {false, "Weekday", "1-5"}, {false, "Weekend", "6-0"},
        {false, "Mon", "1"},          {false, "Tue", "2"},      {false, "Wed", "3"},
        {false, "Thu", "4"},          {false, "THU", "4"},      {false, "Fri", "5"},
        {false, "Sat", "6"},          {false, "Sun", "0"},      {false, "SUN", "0"},
        {false, "T", "2"},            {false, "xyz", "xyz"},    {false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.month ? "month " : "day ") + c.in);
        // The translators rewrite their argument, so each row works on its own copy; a word they
        // don't recognise must come back unchanged, including the empty one.
        std::string word = c.in;
        if (c.month) translate_month(word);
        else translate_day(word);
        EXPECT_EQ(word, c.expected);
    }
}

}  // namespace
