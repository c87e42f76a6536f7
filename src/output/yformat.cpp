/*
 * Writes number-format parameters for the applets, or hands them out as texts, from one table
 * indexed by format code. Each public lookup first brings the code into range, then picks the
 * columns for its consumer. Applet lines are wrapped in a script call or left bare, depending on
 * the run's options.
 */
#include "output/yformat.h"

#include <string_view>

namespace {

// The same bit of rpt_compatibility that sendfile.h reads as COMPAT_LITERAL_LINKS, so one setting
// changes both behaviours.
constexpr int COMPAT_BARE_TAGS = 4;

enum class Pattern { none, dollar, percent, yen, yen_applet_only };

constexpr std::string_view pattern_text(Pattern p) {
    switch (p) {
    case Pattern::dollar: return "-$##,$##,$##";
    case Pattern::percent: return "-##%,##%,##%";
    case Pattern::yen:
    // After the C++ escapes, two backslashes stand before each "##". Inside a script string they
    // are read as one.
    case Pattern::yen_applet_only: return "-\\\\##,\\\\##,\\\\##";
    case Pattern::none: break;
    }
    return {};
}

// One row per code, with a separate pair of values for each consumer, because they can differ for
// the same code.
struct YFormat {
    const char* chart_floatdata;
    const char* chart_format;
    const char* cube_floatdata;
    const char* cube_format;
    const char* image_format;  // nullptr: read as the default code
    // Null in the same rows as image_format, codes 13 to 16.
    const char* image_floatdata;
    Pattern pattern;
};

// Index 0 is unused; the values are opaque to this program and passed as they stand.
constexpr YFormat CODES[YFORMAT_LAST_CODE + 1] = {
    {},
    {"10", "0", "-12", "0", "0", "10", Pattern::none},
    {"11", "-1", "-11", "-1", "-1", "11", Pattern::none},
    {"12", "-2", "10", "-2", "-2", "12", Pattern::none},
    {"10", "-10", "-12", "-10", "-10", "10", Pattern::none},
    {"11", "-11", "-11", "-11", "-11", "11", Pattern::none},
    {"12", "-12", "10", "-12", "-12", "12", Pattern::none},
    {"10", "-10", "-12", "-10", "0", "10", Pattern::dollar},
    {"11", "-11", "-11", "-11", "-11", "11", Pattern::dollar},
    {"12", "-12", "10", "-12", "-12", "12", Pattern::dollar},
    {"10", "0", "-12", "0", "0", "10", Pattern::percent},
    {"11", "-1", "-11", "-1", "-1", "11", Pattern::percent},
    {"12", "-2", "10", "-2", "-2", "12", Pattern::percent},
    {"10", "-10", "10", "-10", nullptr, nullptr, Pattern::yen_applet_only},
    {"11", "-11", "11", "-11", nullptr, nullptr, Pattern::yen_applet_only},
    {"12", "-12", "12", "-12", nullptr, nullptr, Pattern::yen_applet_only},
    {"13", "-13", "13", "-13", nullptr, nullptr, Pattern::yen_applet_only},
    {"13", "-3", "11", "-3", "-3", "13", Pattern::none},
    {"14", "-4", "12", "-4", "-4", "14", Pattern::none},
    {"15", "-5", "13", "-5", "-5", "15", Pattern::none},
    {"13", "-13", "11", "-13", "-13", "13", Pattern::none},
    {"14", "-14", "12", "-14", "-14", "14", Pattern::none},
    {"15", "-15", "13", "-15", "-15", "15", Pattern::none},
    {"13", "-13", "11", "-13", "-13", "13", Pattern::dollar},
    {"14", "-14", "12", "-14", "-14", "14", Pattern::dollar},
    {"15", "-15", "13", "-15", "-15", "15", Pattern::dollar},
    {"13", "-3", "11", "-13", "-3", "13", Pattern::percent},
    {"14", "-4", "12", "-14", "-4", "14", Pattern::percent},
    {"15", "-5", "13", "-15", "-5", "15", Pattern::percent},
};

// Codes 0, -5 and 29 all become 3. This keeps the index in the table and away from row 0, whose
// null pointers must not reach write_line.
int valid_code(int code) { return code < YFORMAT_FIRST_CODE || code > YFORMAT_LAST_CODE ? YFORMAT_DEFAULT_CODE : code; }

// Nothing is escaped, so a value must not hold a double quote, nor a single quote when a script
// prefix is used. For example: document.writeln('<param name="format" value="-2">'); has its
// suffix before the line end.
void write_line(std::FILE* stream, const std::string& prefix, std::string_view param, std::string_view value,
                const std::string& suffix) {
    std::string line = prefix + "<param name=" + std::string(param) + " value=\"" + std::string(value) + "\">" +
                       suffix + "\n";
    std::fputs(line.c_str(), stream);
}

void write_applet_lines(std::FILE* stream, INPUT* p, const char* floatdata, const char* format, Pattern pattern) {
    // The order matters: the first call clears both texts and fills them for a signed applet, and
    // the second fills them only for an unsigned one. Swapped, the first would wipe the second's
    // result.
    std::string prefix, suffix;
    getSignAppletPrefixSuffix(p, prefix, suffix);
    getClickScriptPrefixSuffix(p, prefix, suffix);
    write_line(stream, prefix, "floatdata", floatdata, suffix);
    write_line(stream, prefix, "format", format, suffix);
    // Code 3 therefore writes two lines and code 7 writes four.
    if (pattern == Pattern::none) return;
    write_line(stream, prefix, "chartformat", pattern_text(pattern), suffix);
    write_line(stream, prefix, "reportformat", pattern_text(pattern), suffix);
}

}  // namespace

void getSignAppletPrefixSuffix(INPUT* p, std::string& prefix, std::string& suffix) {
    prefix.clear();
    suffix.clear();
    if (p->sign_applet) {
        prefix = "doc.writeln('";
        suffix = "');";
    }
}

// May leave both texts untouched, so the caller has to set them beforehand.
void getClickScriptPrefixSuffix(INPUT* p, std::string& prefix, std::string& suffix) {
    if (p->sign_applet || (p->rpt_compatibility & COMPAT_BARE_TAGS) != 0) return;
    prefix = "document.writeln('";
    suffix = "');";
}

void get_yformat(std::FILE* stream, int code, INPUT* p) {
    const YFormat& f = CODES[valid_code(code)];
    write_applet_lines(stream, p, f.chart_floatdata, f.chart_format, f.pattern);
}

// The row is the same as for a chart but the values may not be: code 3 gives floatdata "10" here
// and "12" for the chart.
void get_cube_yformat(std::FILE* stream, int code, INPUT* p) {
    const YFormat& f = CODES[valid_code(code)];
    write_applet_lines(stream, p, f.cube_floatdata, f.cube_format, f.pattern);
}

void get_yformat_string(int code, std::string& format, std::string& floatdata, std::string& pattern) {
    const YFormat* f = &CODES[valid_code(code)];
    // The whole row is replaced, pattern included. Code 14 thus gives format "-2" and floatdata
    // "12" and leaves the caller's pattern as it was.
    if (f->image_format == nullptr) f = &CODES[YFORMAT_DEFAULT_CODE];
    format = f->image_format;
    floatdata = f->image_floatdata;
    if (f->pattern != Pattern::none) pattern = pattern_text(f->pattern);
}
