// Oracle SQL functions registered on every session, with Oracle's meaning where SQLite's
// built-ins differ (SUBSTR, INSTR, REPLACE, MOD, TRUNC): NULL handling, conversions and
// the errors Oracle raises. Dates are the layer's canonical texts; date arguments in
// the session's NLS_DATE_FORMAT are read too, as Oracle converts them implicitly.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "layer.h"

namespace ocilite {
namespace {

// The pointer is the Session that register_functions hands to SQLite as user data. It is
// registered with no destructor, so the Session must outlive the function registrations on the
// connection.
Session& session_of(sqlite3_context* ctx) { return *static_cast<Session*>(sqlite3_user_data(ctx)); }

// Makes the call fail with the standard text for an Oracle error code. SQLite copies the message,
// so the local string may go. Callers return straight after this, since the error is the
// function's result.
void oracle_error(sqlite3_context* ctx, int code) {
    std::string text = standard_error_line(code);
    sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

std::string_view text_arg(sqlite3_value* v) {
    // The text must be fetched before the byte count: sqlite3_value_text may convert the value,
    // and sqlite3_value_bytes then gives the length of the converted form. The view points into
    // SQLite's value, so it must be copied if it has to survive a later conversion or the end of
    // the call. SQL NULL yields an empty view, so callers that must tell NULL from empty text
    // check is_null themselves.
    const unsigned char* p = sqlite3_value_text(v);
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

// The format argument, or the session's date format without one.
bool format_arg(sqlite3_context* ctx, int argc, sqlite3_value** argv, DateFormat& local, const DateFormat*& fmt) {
    // On success fmt points either into the session or at the caller's own local, so local has to
    // stay alive for as long as fmt is used. On false the error is already set as the result and
    // the caller only has to return.
    fmt = &session_of(ctx).nls.dateFormat;
    if (argc < 2) return true;
    if (compile_date_format(text_arg(argv[1]), local) != 0) {
        oracle_error(ctx, 1821);
        return false;
    }
    fmt = &local;
    return true;
}

void fn_sysdate(sqlite3_context* ctx, int, sqlite3_value**) {
    Session& s = session_of(ctx);
    // Stamped only when empty, so repeated calls read one and the same moment until the field is
    // emptied again.
    if (s.sysdate.empty()) stamp_sysdate(s);
    sqlite3_result_text(ctx, s.sysdate.c_str(), static_cast<int>(s.sysdate.size()), SQLITE_TRANSIENT);
}

void fn_user(sqlite3_context* ctx, int, sqlite3_value**) {
    const std::string& owner = session_of(ctx).owner;
    sqlite3_result_text(ctx, owner.c_str(), static_cast<int>(owner.size()), SQLITE_TRANSIENT);
}

// Like oracle_error, but for codes whose message carries a detail, such as the offending argument
// or the text of RAISE_APPLICATION_ERROR.
void oracle_error_text(sqlite3_context* ctx, int code, const std::string& detail) {
    OraError e = make_error(code, detail);
    sqlite3_result_error(ctx, e.text.c_str(), static_cast<int>(e.text.size()));
}

bool is_null(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// A numeric argument; texts are converted as Oracle does (1722 when they are no number).
bool num_arg(sqlite3_context* ctx, sqlite3_value* v, double& out) {
    // SQLite's own conversion would read a leading number, or 0, out of a text such as '12abc', so
    // anything that is not INTEGER or FLOAT goes through parse_number_text instead. When this
    // returns false the error is already set and the caller must return without setting a result.
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: out = sqlite3_value_double(v); return true;
        default:
            if (parse_number_text(text_arg(v), out)) return true;
            oracle_error(ctx, 1722);
            return false;
    }
}

void result_number(sqlite3_context* ctx, double v) {
    constexpr double kExactInteger = 9007199254740992.0;  // 2^53
    // Whole values go out as INTEGER, so 3.0 is shown as 3, not 3.0, while 2.5 stays a REAL. From
    // 2^53 on a double can't hold each integer, and far larger ones would not fit int64_t, so
    // those stay REAL too. The finite test comes first because infinity also equals its own trunc.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < kExactInteger)
        sqlite3_result_int64(ctx, static_cast<int64_t>(v));
    else
        sqlite3_result_double(ctx, v);
}

void result_text(sqlite3_context* ctx, const std::string& s) {
    if (s.empty()) return sqlite3_result_null(ctx);  // Oracle: the empty text is NULL
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// ---- characters (UTF-8 code points)
std::u32string decode(std::string_view s) {
    // Lets SUBSTR, INSTR and the pad functions count characters, not bytes. encode is the way
    // back.
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4.
        // Any other byte from 0x80 up, such as a stray continuation byte, counts as one character
        // with the byte's own value, so the loop always moves on.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // The mask keeps the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three,
        // 0x07 for four. For C3 A9 that gives 3, then 3 << 6 | 0x29 = 0xE9. The loop below stops
        // at the end of the text, so a sequence cut short is not read past its last byte.
        char32_t cp = n == 1 ? c : c & (0x7f >> n);
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3f);
        out += cp;
        i += static_cast<std::size_t>(n);
    }
    return out;
}
std::string encode(std::u32string_view s) {
    std::string out;
    for (char32_t cp : s) {
        // The ranges mirror the lengths decode recognises. 0xE9 takes the two-byte branch: 0xc0 |
        // 3 = C3, then 0x80 | 0x29 = A9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }
    return out;
}

// ---- dates
// A date argument: the canonical text, or a text in the session's date format.
bool date_arg(sqlite3_context* ctx, sqlite3_value* v, DateParts& d) {
    // The canonical form is tried before the session format, so stored dates are read the same way
    // whatever NLS_DATE_FORMAT says.
    std::string_view text = text_arg(v);
    if (sqlite3_value_type(v) == SQLITE_TEXT && parse_canonical_date(text.data(), text.size(), d)) return true;
    if (sqlite3_value_type(v) != SQLITE_TEXT) {
        oracle_error(ctx, 932);  // a number is no date
        return false;
    }
    // parse_date returns 0 on success and otherwise the Oracle error number, which is passed on as
    // it is.
    if (int code = parse_date(text, session_of(ctx).nls.dateFormat, d)) {
        oracle_error(ctx, code);
        return false;
    }
    return true;
}
// Dates computed here leave in canonical form, so the result of one date function can be the
// argument of another through date_arg.
void result_date(sqlite3_context* ctx, const DateParts& d) {
    char buf[kCanonicalDateLength + 1];
    write_canonical_date(d, buf);
    sqlite3_result_text(ctx, buf, static_cast<int>(kCanonicalDateLength), SQLITE_TRANSIENT);
}
DateParts add_days(const DateParts& d, long days) {
    // Going through a serial day number lets month and year ends carry by themselves. The copy
    // comes first so that fields civil_from_days does not set keep the values of d.
    DateParts r = d;
    civil_from_days(days_from_civil(d.year, d.month, d.day) + days, r);
    return r;
}

// ---- number format models: 9 0 , . G D $ S MI FM
struct NumberModel {
    // At most one of leadSign, trailSign and trailMinus is set: a leading S rules out the other
    // two, and each of those must be the last element of the model. With none of them, a blank or
    // '-' is put before the number.
    bool fm = false, dollar = false, leadSign = false, trailSign = false, trailMinus = false;
    std::string intPart;  // '9', '0', ',' (group)
    // Equals fracPart.size() once the model is compiled; it is the power of ten used for rounding.
    int fraction = 0;
    bool point = false;
    std::string fracPart;  // '9' or '0'
};

// The prefixes are accepted only in the order FM, S, $. An element that is unknown or out of place
// makes this return false, which TO_CHAR reports as 1481. '9,999.00' compiles to intPart '9,999',
// fracPart '00' and fraction 2.
bool compile_number_model(std::string_view f, NumberModel& m) {
    std::size_t i = 0;
    // Compares without regard to case at the current position i, so w has to be given in upper
    // case. i never passes f.size(), which keeps the unsigned subtraction from wrapping.
    auto at = [&](std::string_view w) {
        if (f.size() - i < w.size()) return false;
        for (std::size_t k = 0; k < w.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(f[i + k])) != w[k]) return false;
        return true;
    };
    if (at("FM")) {
        m.fm = true;
        i += 2;
    }
    if (at("S")) {
        m.leadSign = true;
        ++i;
    }
    if (i < f.size() && f[i] == '$') {
        m.dollar = true;
        ++i;
    }
    for (; i < f.size(); ++i) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(f[i])));
        if (c == '9' || c == '0') {
            (m.point ? m.fracPart : m.intPart) += c;
        } else if ((c == ',' || c == 'G') && !m.point) {
            m.intPart += ',';
        } else if ((c == '.' || c == 'D') && !m.point) {
            m.point = true;
        } else if (at("MI") && i + 2 == f.size() && !m.leadSign) {
            m.trailMinus = true;
            // MI is two characters long; the loop's own increment takes care of the other one.
            ++i;
        } else if (c == 'S' && i + 1 == f.size() && !m.leadSign) {
            m.trailSign = true;
        } else {
            return false;
        }
    }
    m.fraction = static_cast<int>(m.fracPart.size());
    // A model without any integer or fraction element, such as 'FM' or '.', is refused.
    return !(m.intPart.empty() && m.fracPart.empty());
}

std::string format_with_model(double v, const NumberModel& m, char decimal, char group) {
    // Lays the number out from the right. With '9,999.00', 1234.5 is scaled to 123450, split into
    // '1234' and '50', filled into the slots as '1,234', and ends as ' 1,234.50' with the blank
    // standing for the plus sign.
    const bool negative = v < 0;
    const double scaled = std::round(std::fabs(v) * std::pow(10.0, m.fraction));
    // The largest finite double prints as 309 digits with %.0f, so 400 leaves room.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", scaled);
    std::string all = digits;
    // Pads with zeros so that at least one digit is left in front of the fraction. 0.05 with two
    // decimals scales to '5', becomes '005', and splits into '0' and '05'.
    if (static_cast<int>(all.size()) <= m.fraction) all.insert(0, static_cast<std::size_t>(m.fraction) + 1 - all.size(), '0');
    std::string intDigits = all.substr(0, all.size() - static_cast<std::size_t>(m.fraction));
    std::string fracDigits = all.substr(all.size() - static_cast<std::size_t>(m.fraction));
    // A zero integer part is dropped so that '9' slots stay blank: 0.5 in '9.9' shows as .5, while
    // a '0' slot still brings the zero back below.
    if (intDigits == "0") intDigits.clear();
    std::size_t slots = 0;
    for (char c : m.intPart)
        if (c != ',') ++slots;
    const std::size_t width = m.intPart.size() + (m.point ? 1 + m.fracPart.size() : 0) + 1 + (m.dollar ? 1 : 0) +
                              ((m.trailMinus || m.trailSign) ? 1 : 0) - (m.leadSign ? 1 : 0);
    // Checked after rounding, because rounding can add a digit: 999.5 in '999' becomes 1000, which
    // needs four slots and gives '####'. A number that does not fit is never shown cut off.
    if (intDigits.size() > slots) return std::string(width, '#');
    // Zero shows as one digit when the model has no fraction.
    if (intDigits.empty() && m.fracPart.empty() && slots > 0) intDigits = "0";
    // From the first '0' of the model on, unused slots are filled with zeros, also the '9' slots
    // after it: 5 in '9099' gives ' 005'.
    const std::size_t firstZero = m.intPart.find('0');
    std::string body;
    std::size_t d = intDigits.size();
    std::size_t slot = 0;
    // Runs over the model from its last element to its first, taking digits from the end of
    // intDigits. d is the number of digits still to be placed.
    for (std::size_t k = m.intPart.size(); k-- > 0;) {
        char c = m.intPart[k];
        if (c == ',') {
            // A separator shows only when a digit or a forced zero stands to its left. 12 in
            // '9,999' has used up its digits at the comma, so a blank takes its place and keeps
            // the width.
            bool shown = d > 0 || (firstZero != std::string::npos && k > firstZero);
            body.insert(body.begin(), shown ? group : ' ');
            continue;
        }
        ++slot;
        if (d > 0)
            body.insert(body.begin(), intDigits[--d]);
        else if (firstZero != std::string::npos && k >= firstZero)
            body.insert(body.begin(), '0');
        else
            body.insert(body.begin(), ' ');
    }
    if (m.point) {
        body += decimal;
        body += fracDigits;
    }
    // Sign and currency go directly in front of the first shown character, after the padding: -12
    // in '999' has the body ' 12' and becomes ' -12'. If the body is all blanks they go at its
    // end.
    std::size_t lead = body.find_first_not_of(' ');
    if (lead == std::string::npos) lead = body.size();
    std::string prefix;
    if (m.leadSign) prefix += negative ? '-' : '+';
    else if (!m.trailMinus && !m.trailSign) prefix += negative ? '-' : ' ';
    if (m.dollar) prefix += '$';
    std::string out = body.substr(0, lead) + prefix + body.substr(lead);
    if (m.trailMinus) out += negative ? '-' : ' ';
    if (m.trailSign) out += negative ? '-' : '+';
    // FM takes out every blank, both the padding and the one reserved for the sign.
    if (m.fm) {
        std::string trimmed;
        for (char c : out)
            if (c != ' ') trimmed += c;
        out = trimmed;
    }
    return out;
}

void fn_to_char(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    // The type is read before text_arg, since SQLite leaves the result of sqlite3_value_type
    // undefined once a value has been converted.
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL || (argc > 1 && is_null(argv[1]))) return sqlite3_result_null(ctx);
    const NlsSettings& nls = session_of(ctx).nls;
    std::string_view text = text_arg(v);
    DateParts d;
    // Dates are stored as texts, so a canonical date is recognised by its form, and this is
    // decided before the text is tried as a number. A text counts as a number only when a model is
    // given; with one argument it is returned unchanged further down.
    const bool isDate = type == SQLITE_TEXT && parse_canonical_date(text.data(), text.size(), d);
    double number = 0;
    const bool isNumber = type == SQLITE_INTEGER || type == SQLITE_FLOAT ||
                          (type == SQLITE_TEXT && argc > 1 && !isDate && parse_number_text(text, number));
    if (isNumber) {
        if (type != SQLITE_TEXT) number = sqlite3_value_double(v);
        if (argc > 1) {
            NumberModel m;
            if (!compile_number_model(text_arg(argv[1]), m)) return oracle_error(ctx, 1481);
            return result_text(ctx, format_with_model(number, m, nls.decimal, nls.group));
        }
        char buf[kNumberTextRoom];
        // Integers are formatted from the 64-bit value, not from the double, so those beyond 2^53
        // keep all their digits.
        std::size_t n = type == SQLITE_INTEGER ? format_integer(sqlite3_value_int64(v), buf, sizeof buf)
                                               : format_number(number, -1, nls.decimal, buf, sizeof buf);
        return sqlite3_result_text(ctx, buf, static_cast<int>(n), SQLITE_TRANSIENT);
    }
    if (!isDate) {
        // With a format given, a text that is neither a date nor a number can't be converted;
        // without one it is already the result.
        if (argc > 1) return oracle_error(ctx, 1722);
        return sqlite3_result_value(ctx, v);
    }
    DateFormat local;
    const DateFormat* fmt = nullptr;
    if (!format_arg(ctx, argc, argv, local, fmt)) return;
    char buf[256];
    std::size_t n = format_date(*fmt, d, buf, sizeof buf);
    result_text(ctx, std::string(buf, n));
}

void fn_to_date(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (is_null(argv[0]) || (argc > 1 && is_null(argv[1]))) return sqlite3_result_null(ctx);
    std::string_view text = text_arg(argv[0]);
    DateParts d;
    // Only the one-argument form takes this way. With an explicit format the text has to match
    // that format, even if it happens to look canonical.
    if (argc < 2 && parse_canonical_date(text.data(), text.size(), d)) {
        // Already a stored date.
    } else {
        DateFormat local;
        const DateFormat* fmt = nullptr;
        if (!format_arg(ctx, argc, argv, local, fmt)) return;
        if (int code = parse_date(text, *fmt, d)) return oracle_error(ctx, code);
    }
    result_date(ctx, d);
}

void fn_to_number(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (is_null(argv[0])) return sqlite3_result_null(ctx);
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
    std::string text(text_arg(argv[0]));
    if (argc > 1) {
        // Group separators, currency and a trailing minus of the model.
        const char group = session_of(ctx).nls.group;
        std::string clean;
        bool negative = false;
        for (std::size_t k = 0; k < text.size(); ++k) {
            char c = text[k];
            if (c == group || c == '$' || c == ' ') continue;
            // Only a '-' at the very end with something before it is a trailing minus; a leading
            // '-' is kept as an ordinary character. With ',' as group and '.' as decimal,
            // '1,234.50-' is cleaned to '1234.50' and then becomes '-1234.50'.
            if (c == '-' && k + 1 == text.size() && !clean.empty()) {
                negative = true;
                continue;
            }
            clean += c == session_of(ctx).nls.decimal ? '.' : c;
        }
        text = negative ? "-" + clean : clean;
    }
    double v = 0;
    if (!parse_number_text(text, v)) return oracle_error(ctx, 1722);
    result_number(ctx, v);
}

void fn_nvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // The value is passed on as it is and keeps its type. SQLite has evaluated both arguments
    // before the call, so NVL does not spare the work of the second; the same holds for NVL2 and
    // DECODE.
    sqlite3_result_value(ctx, is_null(argv[0]) ? argv[1] : argv[0]);
}
void fn_nvl2(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, is_null(argv[0]) ? argv[2] : argv[1]);
}

// Oracle compares a number with a number and anything else as text; NULL matches NULL.
bool decode_equal(sqlite3_value* a, sqlite3_value* b) {
    if (is_null(a) || is_null(b)) return is_null(a) && is_null(b);
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    const bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT, nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
    // One number is enough to try a numeric comparison, so 1 matches '01', while '1' and '01' as
    // two texts differ. If the text side is no number there is no error; the two are compared as
    // texts instead.
    if (na || nb) {
        double x = 0, y = 0;
        // The comma expression stores the value and yields true, so a real number counts as
        // converted.
        bool okx = na ? (x = sqlite3_value_double(a), true) : parse_number_text(text_arg(a), x);
        bool oky = nb ? (y = sqlite3_value_double(b), true) : parse_number_text(text_arg(b), y);
        if (okx && oky) return x == y;
    }
    return text_arg(a) == text_arg(b);
}

void fn_decode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // DECODE is registered for any number of arguments, so the minimum of expression, search and
    // result is checked here.
    if (argc < 3) return oracle_error(ctx, 938);
    // Search and result pairs start at argv[1], and the first match wins. An even argument count
    // means that one value is left over after the pairs, the default: with four arguments it is
    // argv[3]. Without a default the result is NULL.
    for (int k = 1; k + 1 < argc; k += 2)
        if (decode_equal(argv[0], argv[k])) return sqlite3_result_value(ctx, argv[k + 1]);
    if (argc % 2 == 0) return sqlite3_result_value(ctx, argv[argc - 1]);
    sqlite3_result_null(ctx);
}

void fn_trunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (is_null(argv[0]) || (argc > 1 && is_null(argv[1]))) return sqlite3_result_null(ctx);
    std::string_view text = text_arg(argv[0]);
    DateParts d;
    const int type = sqlite3_value_type(argv[0]);
    double n = 0;
    // Decides between the number and the date form of TRUNC. A canonical date is ruled out before
    // a text is tried as a number; a text that is neither goes on to date_arg, which may still
    // read it in the session's format.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT ||
        (type == SQLITE_TEXT && !parse_canonical_date(text.data(), text.size(), d) && parse_number_text(text, n))) {
        if (!num_arg(ctx, argv[0], n)) return;
        double places = 0;
        if (argc > 1 && !num_arg(ctx, argv[1], places)) return;
        // Negative places work through the same factor: 1234 with -2 is scaled to 12.34, cut to 12
        // and divided back to 1200.
        const double f = std::pow(10.0, std::trunc(places));
        // Through a 15-digit text first, so that 2.675 * 100 does not truncate to 267.
        char buf[64];
        // For example, 4.35 * 100 is 434.99999999999994 as a double. Fifteen digits print it as
        // 435, so TRUNC(4.35, 2) stays 4.35 and does not drop to 4.34.
        std::snprintf(buf, sizeof buf, "%.15g", n * f);
        return result_number(ctx, std::trunc(std::strtod(buf, nullptr)) / f);
    }
    if (!date_arg(ctx, argv[0], d)) return;
    std::string unit = argc > 1 ? upper_ascii(text_arg(argv[1])) : "DD";
    // The time is cleared for every unit first; the units below then only reset what is coarser
    // than a day, and DD, DDD and J need nothing more.
    d.hour = d.minute = d.second = 0;
    if (unit == "DD" || unit == "DDD" || unit == "J") {
    } else if (unit == "MM" || unit == "MON" || unit == "MONTH" || unit == "RM") {
        d.day = 1;
    } else if (unit == "YYYY" || unit == "YYY" || unit == "YY" || unit == "Y" || unit == "YEAR" || unit == "SYYYY" ||
               unit == "RRRR" || unit == "RR") {
        d.day = 1;
        d.month = 1;
    } else if (unit == "Q") {
        d.day = 1;
        // Integer division finds the quarter: August gives (8 - 1) / 3 * 3 + 1 = 7, so July.
        d.month = (d.month - 1) / 3 * 3 + 1;
    } else if (unit == "D" || unit == "DY" || unit == "DAY") {
        // weekday counts days since the start of the week, so subtracting it lands on the week's
        // first day, across a month end if need be.
        d = add_days(d, -weekday(d));
    } else if (unit == "HH" || unit == "HH12" || unit == "HH24" || unit == "MI") {
        DateParts full;
        // The time in d is already cleared, so the argument is read again for its hour and minute.
        // The same read has succeeded above, which is why its result is not tested.
        date_arg(ctx, argv[0], full);
        d.hour = full.hour;
        if (unit == "MI") d.minute = full.minute;
    } else {
        return oracle_error(ctx, 1821);
    }
    result_date(ctx, d);
}

// Oracle positions: 0 counts as 1, negative counts from the end.
void fn_substr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int k = 0; k < argc; ++k)
        if (is_null(argv[k])) return sqlite3_result_null(ctx);
    double startArg = 0, lenArg = 0;
    if (!num_arg(ctx, argv[1], startArg) || (argc > 2 && !num_arg(ctx, argv[2], lenArg))) return;
    const std::u32string s = decode(text_arg(argv[0]));
    const auto size = static_cast<long long>(s.size());
    long long start = static_cast<long long>(std::trunc(startArg));
    if (start == 0) start = 1;
    // Turns a position from the end into one from the start: SUBSTR('hello', -3) gives 5 - 3 + 1 =
    // 3 and returns 'llo'. A position before the first or after the last character gives NULL.
    if (start < 0) start = size + start + 1;
    if (start < 1 || start > size) return sqlite3_result_null(ctx);
    long long len = argc > 2 ? static_cast<long long>(std::trunc(lenArg)) : size;
    if (len < 1) return sqlite3_result_null(ctx);
    // The length is limited to the text's size before the cast, and substr itself stops at the
    // end, so a length that reaches past it returns just what is there. NULL for an empty result
    // comes from result_text.
    result_text(ctx, encode(std::u32string_view(s).substr(static_cast<std::size_t>(start - 1),
                                                          static_cast<std::size_t>(std::min(len, size)))));
}

void fn_instr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int k = 0; k < argc; ++k)
        if (is_null(argv[k])) return sqlite3_result_null(ctx);
    double posArg = 1, occArg = 1;
    if ((argc > 2 && !num_arg(ctx, argv[2], posArg)) || (argc > 3 && !num_arg(ctx, argv[3], occArg))) return;
    const long long pos = static_cast<long long>(std::trunc(posArg));
    const long long occ = static_cast<long long>(std::trunc(occArg));
    if (occ < 1) return oracle_error_text(ctx, 1428, "argument '" + std::to_string(occ) + "' is out of range");
    const std::u32string s = decode(text_arg(argv[0])), sub = decode(text_arg(argv[1]));
    const auto size = static_cast<long long>(s.size()), subSize = static_cast<long long>(sub.size());
    // No match can be reported for position 0 or an empty search text, and 0 is INSTR's answer for
    // not found.
    if (pos == 0 || subSize == 0) return sqlite3_result_int(ctx, 0);
    long long found = 0;
    if (pos > 0) {
        // Moves on by one character after a match too, so overlapping matches count: INSTR('aaa',
        // 'aa', 1, 2) is 2. A search text longer than s never enters the loop.
        for (long long i = pos - 1; i + subSize <= size; ++i)
            if (s.compare(static_cast<std::size_t>(i), static_cast<std::size_t>(subSize), sub) == 0 && ++found == occ)
                return sqlite3_result_int64(ctx, i + 1);
    } else {
        // Backwards from the position counted from the end.
        for (long long i = std::min(size + pos, size - subSize); i >= 0; --i)
            if (s.compare(static_cast<std::size_t>(i), static_cast<std::size_t>(subSize), sub) == 0 && ++found == occ)
                return sqlite3_result_int64(ctx, i + 1);
    }
    sqlite3_result_int(ctx, 0);
}

void pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left) {
    for (int k = 0; k < argc; ++k)
        if (is_null(argv[k])) return sqlite3_result_null(ctx);
    double nArg = 0;
    if (!num_arg(ctx, argv[1], nArg)) return;
    // n is the total width in characters, not the number of characters to add.
    const long long n = static_cast<long long>(std::trunc(nArg));
    if (n < 1) return sqlite3_result_null(ctx);
    std::u32string s = decode(text_arg(argv[0]));
    const std::u32string filler = argc > 2 ? decode(text_arg(argv[2])) : std::u32string(U" ");
    const auto want = static_cast<std::size_t>(n);
    // A text that is already long enough is cut to its first n characters, for LPAD as well as
    // RPAD.
    if (s.size() >= want) return result_text(ctx, encode(std::u32string_view(s).substr(0, want)));
    std::u32string fill;
    while (fill.size() < want - s.size()) fill += filler;
    // The filler was repeated in whole copies; this cuts off what is too much. LPAD('x', 4, 'ab')
    // needs three characters, so 'abab' becomes 'aba' and the result is 'abax'.
    fill.resize(want - s.size());
    result_text(ctx, encode(left ? fill + s : s + fill));
}
void fn_lpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { pad(ctx, argc, argv, true); }
void fn_rpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) { pad(ctx, argc, argv, false); }

void fn_concat(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL is read as empty text, so it adds nothing, and only when both sides are empty does
    // result_text return NULL.
    result_text(ctx, std::string(text_arg(argv[0])) + std::string(text_arg(argv[1])));
}

// GREATEST/LEAST: NULL when any argument is; compared as numbers when the first is one.
void extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool greatest) {
    if (argc < 1) return oracle_error(ctx, 938);
    for (int k = 0; k < argc; ++k)
        if (is_null(argv[k])) return sqlite3_result_null(ctx);
    const int t0 = sqlite3_value_type(argv[0]);
    // The index of the winner is kept, not just its value, so that a numeric winner is returned in
    // its own type. A winner that came as text is returned as the number it was compared as.
    int best = 0;
    if (t0 == SQLITE_INTEGER || t0 == SQLITE_FLOAT) {
        double bestValue = sqlite3_value_double(argv[0]);
        for (int k = 1; k < argc; ++k) {
            double v = 0;
            if (!num_arg(ctx, argv[k], v)) return;
            if (greatest ? v > bestValue : v < bestValue) {
                bestValue = v;
                best = k;
            }
        }
        if (sqlite3_value_type(argv[best]) == SQLITE_TEXT) return result_number(ctx, bestValue);
        return sqlite3_result_value(ctx, argv[best]);
    }
    std::string bestText(text_arg(argv[0]));
    for (int k = 1; k < argc; ++k) {
        std::string_view v = text_arg(argv[k]);
        // Texts compare byte by byte, and later numbers are taken as texts here: GREATEST('9', 10)
        // is '9'. The strict comparison keeps the earlier argument on a tie.
        if (greatest ? v > bestText : v < bestText) bestText = std::string(v);
    }
    result_text(ctx, bestText);
}
void fn_greatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) { extreme(ctx, argc, argv, true); }
void fn_least(sqlite3_context* ctx, int argc, sqlite3_value** argv) { extreme(ctx, argc, argv, false); }

void fn_mod(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
    // Two integers are divided in 64 bits, as doubles would lose digits beyond 2^53. The result
    // has the sign of the dividend, like fmod below: MOD(-7, 3) is -1.
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
        const int64_t m = sqlite3_value_int64(argv[0]), n = sqlite3_value_int64(argv[1]);
        // A zero divisor returns the dividend, as Oracle does. -1 is taken out because the
        // smallest int64_t % -1 overflows in C++, and the remainder is 0 anyway.
        return sqlite3_result_int64(ctx, n == 0 || n == -1 ? (n == 0 ? m : 0) : m % n);
    }
    double m = 0, n = 0;
    if (!num_arg(ctx, argv[0], m) || !num_arg(ctx, argv[1], n)) return;
    result_number(ctx, n == 0 ? m : std::fmod(m, n));
}

void fn_sign(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (is_null(argv[0])) return sqlite3_result_null(ctx);
    double v = 0;
    if (!num_arg(ctx, argv[0], v)) return;
    sqlite3_result_int(ctx, v > 0 ? 1 : (v < 0 ? -1 : 0));
}

void fn_raise_application_error(sqlite3_context* ctx, int, sqlite3_value** argv) {
    constexpr int kFirst = -20999, kLast = -20000;
    double code = 0;
    if (!num_arg(ctx, argv[0], code)) return;
    const int n = static_cast<int>(code);
    if (n < kFirst || n > kLast)
        return oracle_error_text(ctx, 21000,
                                 "error number argument to raise_application_error of " + std::to_string(n) +
                                     " is out of range");
    // The SQL argument is negative while make_error takes the positive number, so -20001 is raised
    // as 20001 with the caller's own text.
    oracle_error_text(ctx, -n, std::string(text_arg(argv[1])));
}

void fn_add_months(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
    DateParts d;
    double n = 0;
    if (!date_arg(ctx, argv[0], d) || !num_arg(ctx, argv[1], n)) return;
    // The end of a month sticks: the last day of one month maps to the last day of the other, so
    // February 29 plus one month is March 31.
    const bool lastDay = d.day == days_in_month(d.year, d.month);
    // Counts months from year 0 with January as 0, so one division carries the year. January 2024
    // plus 1 is 2024 * 12 + 0 + 1 = 24289, which splits into 2024 and 1, so February.
    const long total = static_cast<long>(d.year) * 12 + (d.month - 1) + static_cast<long>(std::trunc(n));
    DateParts r = d;
    r.year = static_cast<int>(total / 12);
    r.month = static_cast<int>(total % 12) + 1;
    // Has to come before days_in_month: a negative total leaves a month outside 1 to 12, and its
    // year is below 1, so it ends here.
    if (r.year < 1 || r.year > 9999) return oracle_error(ctx, 1841);
    const int last = days_in_month(r.year, r.month);
    if (lastDay || r.day > last) r.day = last;
    result_date(ctx, r);
}

void fn_months_between(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
    DateParts a, b;
    if (!date_arg(ctx, argv[0], a) || !date_arg(ctx, argv[1], b)) return;
    const double months = (a.year - b.year) * 12.0 + (a.month - b.month);
    const bool bothLast = a.day == days_in_month(a.year, a.month) && b.day == days_in_month(b.year, b.month);
    // Equal days, or two month ends, give whole months, and the time of day is left out of
    // account.
    if (a.day == b.day || bothLast) return result_number(ctx, months);
    const double seconds = ((a.hour - b.hour) * 60.0 + (a.minute - b.minute)) * 60.0 + (a.second - b.second);
    // The rest is counted in months of 31 days, whatever the real length. March 15 against
    // February 1, both at midnight, is 1 + 14 / 31, about 1.45.
    result_number(ctx, months + ((a.day - b.day) + seconds / 86400.0) / 31.0);
}

void fn_last_day(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (is_null(argv[0])) return sqlite3_result_null(ctx);
    DateParts d;
    if (!date_arg(ctx, argv[0], d)) return;
    // Only the day is changed, so the time of the argument is kept.
    d.day = days_in_month(d.year, d.month);
    result_date(ctx, d);
}

void fn_next_day(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
    DateParts d;
    if (!date_arg(ctx, argv[0], d)) return;
    const std::string want = upper_ascii(text_arg(argv[1]));
    int target = -1;
    for (int k = 0; k < 7; ++k) {
        std::string_view full = day_name(k);
        // Takes the full name or a beginning of it from three letters on. day_name and weekday
        // have to number the days alike, since k is compared with weekday(d) below.
        if (want == full || (want.size() >= 3 && full.substr(0, want.size()) == want)) target = k;
    }
    if (target < 0) return oracle_error(ctx, 1846);
    // The + 7 keeps the remainder from being negative: target 1 from weekday 3 gives 5 days. When
    // the date already falls on that day the result is a week later, so it is never the date
    // itself.
    int ahead = (target - weekday(d) + 7) % 7;
    result_date(ctx, add_days(d, ahead == 0 ? 7 : ahead));
}

void fn_initcap(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (is_null(argv[0])) return sqlite3_result_null(ctx);
    std::string s(text_arg(argv[0]));
    bool start = true;
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        // The character goes through unsigned char because isalnum, toupper and tolower are
        // undefined for negative values. Digits count as part of a word: 'o'neil 2ND' becomes
        // 'O'Neil 2nd'.
        if (std::isalnum(u)) {
            c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
            start = false;
        } else {
            start = u < 0x80;  // bytes of other characters keep the word going
        }
    }
    result_text(ctx, s);
}

void fn_replace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (is_null(argv[0])) return sqlite3_result_null(ctx);
    std::string s(text_arg(argv[0]));
    const std::string from(text_arg(argv[1]));
    // A missing or NULL replacement is empty text, so the matches are deleted.
    const std::string to = argc > 2 ? std::string(text_arg(argv[2])) : std::string();
    // Needed for the loop below as well: find would match an empty text at p each time and p would
    // never advance.
    if (from.empty()) return result_text(ctx, s);
    std::string out;
    for (std::size_t p = 0;;) {
        std::size_t q = s.find(from, p);
        if (q == std::string::npos) {
            out.append(s, p, std::string::npos);
            break;
        }
        out.append(s, p, q - p);
        out += to;
        // Goes on behind the match in the source, so inserted text is not searched again:
        // REPLACE('aab', 'a', 'aa') gives 'aaaab' and ends.
        p = q + from.size();
    }
    result_text(ctx, out);
}

void fn_chr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (is_null(argv[0])) return sqlite3_result_null(ctx);
    double n = 0;
    if (!num_arg(ctx, argv[0], n)) return;
    if (n < 0 || n > 0x10ffff) return oracle_error(ctx, 1722);
    // The argument is a Unicode code point, so CHR(233) returns the two UTF-8 bytes C3 A9.
    std::u32string one(1, static_cast<char32_t>(n));
    std::string s = encode(one);
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void fn_ascii(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Returns the code point of the first character, not its first byte, which makes it the
    // counterpart of CHR.
    std::u32string s = decode(text_arg(argv[0]));
    if (is_null(argv[0]) || s.empty()) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, static_cast<int64_t>(s[0]));
}

// STDDEV and VARIANCE: sample statistics, 0 for one row, NULL for none.
struct Moments {
    // Running state of one group. SQLite hands it out filled with zeros on the first call, so no
    // field needs setting up.
    int64_t n;
    double mean, m2;
};
void moments_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL rows are skipped before the state is requested, so a group with nothing but NULLs has
    // no state and ends as NULL.
    if (is_null(argv[0])) return;
    auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, sizeof(Moments)));
    if (!m) return sqlite3_result_error_nomem(ctx);
    double x = 0;
    if (!num_arg(ctx, argv[0], x)) return;
    ++m->n;
    // Welford's method: delta uses the mean before this row, the last factor the mean after it, so
    // the order of these lines matters. For 2 and 4 the mean goes 2, 3 and m2 goes 0, 2, which
    // gives a variance of 2 / 1 = 2. m2 is the sum of squared distances from the mean, without
    // keeping the rows.
    const double delta = x - m->mean;
    m->mean += delta / static_cast<double>(m->n);
    m->m2 += delta * (x - m->mean);
}
double sample_variance(sqlite3_context* ctx, bool& any) {
    // Size 0 asks for the existing state without creating one, so a null pointer means that no row
    // was counted. any tells that case from the single row, where the variance is 0 and n - 1
    // would divide by zero.
    auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, 0));
    any = m && m->n > 0;
    if (!any || m->n == 1) return 0;
    return m->m2 / static_cast<double>(m->n - 1);
}
void variance_final(sqlite3_context* ctx) {
    bool any = false;
    double v = sample_variance(ctx, any);
    if (!any) return sqlite3_result_null(ctx);
    result_number(ctx, v);
}
void stddev_final(sqlite3_context* ctx) {
    bool any = false;
    double v = sample_variance(ctx, any);
    if (!any) return sqlite3_result_null(ctx);
    result_number(ctx, std::sqrt(v));
}

}  // namespace

// Registers everything on one connection with s as the shared user data. Returns the first SQLite
// error code; functions registered before it stay in place.
int register_functions(sqlite3* db, Session* s) {
    struct Fn {
        const char* name;
        int argc;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    // Same value for the same arguments within a statement (SYSDATE is fixed per execute,
    // but the session's formats may change between statements).
    static constexpr Fn kFunctions[] = {
        {"SYSDATE", 0, fn_sysdate, false},
        {"USER", 0, fn_user, false},
        {"TO_CHAR", 1, fn_to_char, false},
        {"TO_CHAR", 2, fn_to_char, false},
        {"TO_DATE", 1, fn_to_date, false},
        {"TO_DATE", 2, fn_to_date, false},
        {"TO_NUMBER", 1, fn_to_number, false},
        {"TO_NUMBER", 2, fn_to_number, false},
        {"NVL", 2, fn_nvl, true},
        {"NVL2", 3, fn_nvl2, true},
        {"DECODE", -1, fn_decode, true},
        {"TRUNC", 1, fn_trunc, false},
        {"TRUNC", 2, fn_trunc, false},
        {"SUBSTR", 2, fn_substr, true},
        {"SUBSTR", 3, fn_substr, true},
        {"INSTR", 2, fn_instr, true},
        {"INSTR", 3, fn_instr, true},
        {"INSTR", 4, fn_instr, true},
        {"LPAD", 2, fn_lpad, true},
        {"LPAD", 3, fn_lpad, true},
        {"RPAD", 2, fn_rpad, true},
        {"RPAD", 3, fn_rpad, true},
        {"CONCAT", 2, fn_concat, true},
        {"GREATEST", -1, fn_greatest, true},
        {"LEAST", -1, fn_least, true},
        {"MOD", 2, fn_mod, true},
        {"SIGN", 1, fn_sign, true},
        {"RAISE_APPLICATION_ERROR", 2, fn_raise_application_error, false},
        {"ADD_MONTHS", 2, fn_add_months, false},
        {"MONTHS_BETWEEN", 2, fn_months_between, false},
        {"LAST_DAY", 1, fn_last_day, false},
        {"NEXT_DAY", 2, fn_next_day, false},
        {"INITCAP", 1, fn_initcap, true},
        {"REPLACE", 2, fn_replace, true},
        {"REPLACE", 3, fn_replace, true},
        {"CHR", 1, fn_chr, true},
        {"ASCII", 1, fn_ascii, true},
    };
    // SQLite picks a function by name and argument count, hence one entry per count; -1 accepts
    // any number. An entry with the name and count of a built-in, such as SUBSTR with 2 or 3,
    // replaces it on this connection.
    for (const auto& f : kFunctions) {
        // SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, so a function that
        // reads the session, even only for its date format, must have the flag false in the table.
        const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        int rc = sqlite3_create_function_v2(db, f.name, f.argc, flags, s, f.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    struct Aggregate {
        const char* name;
        void (*final)(sqlite3_context*);
    };
    static constexpr Aggregate kAggregates[] = {{"STDDEV", stddev_final}, {"VARIANCE", variance_final}};
    for (const auto& a : kAggregates) {
        // Both aggregates share moments_step and differ only in how the final function reads the
        // state. The scalar callback has to be null for an aggregate.
        int rc = sqlite3_create_function_v2(db, a.name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC, s,
                                            nullptr, moments_step, a.final, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace ocilite
