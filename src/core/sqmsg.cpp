/*
 * Turns a message id and its arguments into error text: the id is searched for in one pool string,
 * the text found is formatted with checked conversions, and the result lands in errmsg, from where
 * it is printed as the run's failure. init_nls chooses the message file and fills the pool, or
 * copies the built-in catalog into it when the file gives nothing. Before that call and after
 * sqfree, lookups use the built-in pool directly. The printing routines put out whatever errmsg
 * holds, so the text has to be set first.
 */
#include "core/sqmsg.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/builtin_catalog.h"
#include "core/file.h"
#include "core/safe_name.h"
#include "core/stdout_reply.h"

namespace {

constexpr const char* DEFAULT_MESSAGE_FILE = "QUORSQL_EN.MSG";
constexpr const char* LANGUAGE_TABLE_FILE = "quornls.conf";
constexpr const char* DEFAULT_CHARSET = "ISO-8859-1";
// A conversion wider than this cannot come from a sensible catalog text.
constexpr long MAX_CONVERSION_WIDTH = 4096;

// Joins the built-in entries with a line feed after each one, because lookup_in ends a text at the
// next line end; without it a text would run on into the following entry.
std::string builtin_pool() {
    std::string pool;
    pool.reserve(20480);
    for (int i = 0; i < szErrMsgFileCount; ++i) {
        pool += szErrMsgFile[i];
        pool += '\n';
    }
    return pool;
}

// Built on the first call and kept until the process ends, so views and references into it stay
// valid.
const std::string& builtin_pool_cached() {
    static const std::string pool = builtin_pool();
    return pool;
}

// The lookup rule: the first occurrence of the id anywhere in the pool; skip it and the one
// character after it; the text runs to the next line end.
bool lookup_in(const std::string& pool, std::string_view id, std::string_view& text) {
    auto pos = pool.find(id);
    if (pos == std::string::npos) return false;
    // With id "E12" and a pool starting "E12 Bad name" and a line feed, pos is 0, start is 0 + 3 +
    // 1 = 4 and end is 12, which gives "Bad name".
    std::size_t start = pos + id.size() + 1;
    // An id that is the very last thing in the pool puts start one past the size, where substr
    // would throw; the clamp makes the text empty instead.
    if (start > pool.size()) start = pool.size();
    std::size_t end = pool.find_first_of("\r\n", start);
    if (end == std::string::npos) end = pool.size();
    // The view points into pool and is valid only while that string is neither changed nor
    // destroyed.
    text = std::string_view(pool).substr(start, end - start);
    return true;
}

bool read_whole_file(const std::string& path, std::string& text) {
    File f(path, "rb");
    if (!f) return false;
    std::string content;
    // A folder opens but cannot be read; an empty file counts as missing.
    if (!read_rest(f, content) || content.empty()) return false;
    text = std::move(content);
    return true;
}

std::string home_without_separator(const std::string& home) {
    std::string h = home;
    while (!h.empty() && (h.back() == '/' || h.back() == '\\')) h.pop_back();
    return h;
}

// Fills the pool from the file or, failing that, from the built-in catalog, so the catalog is
// ready either way. message_file keeps the path that was tried, and pool_is_builtin tells which
// source answered.
void load_pool(MessageCatalog& cat, const std::string& path) {
    cat.message_file = path;
    std::string text;
    if (read_whole_file(path, text)) {
        cat.pool = std::move(text);
        cat.pool_is_builtin = false;
    } else {
        cat.pool = builtin_pool_cached();
        cat.pool_is_builtin = true;
    }
    cat.pool_length = static_cast<int>(cat.pool.size());
    cat.result_size = MSG_RESULT_SIZE;
    cat.tag = MSG_READY_TAG;
}

// The checked parts of one conversion; -1 means that no width or precision was given, which
// differs from a given 0.
struct Conversion {
    std::string flags;
    long width = -1;
    long precision = -1;
    char conv = 0;
};

// Parses one conversion after '%' at format[i]; advances i past it.
bool parse_conversion(std::string_view f, std::size_t& i, Conversion& c) {
    while (i < f.size() && std::strchr("-+ #0", f[i]) != nullptr && f[i] != '\0') c.flags += f[i++];
    // Leaves out unchanged when there is no digit. The limit is tested after each digit, so v
    // never gets beyond 40969 and cannot overflow however long the digit run is.
    auto read_number = [&](long& out) {
        long v = 0;
        bool any = false;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
            v = v * 10 + (f[i++] - '0');
            any = true;
            if (v > MAX_CONVERSION_WIDTH) return false;
        }
        if (any) out = v;
        return true;
    };
    if (!read_number(c.width)) return false;
    if (i < f.size() && f[i] == '.') {
        ++i;
        // A point without digits means precision 0, as in C, so the value is set before the digits
        // are read.
        c.precision = 0;
        if (!read_number(c.precision)) return false;
    }
    // Length modifiers only say how the C caller passed the value; they do not change the text.
    while (i < f.size() && std::strchr("hlLqjzt", f[i]) != nullptr && f[i] != '\0') ++i;
    if (i >= f.size()) return false;
    c.conv = f[i++];
    // strchr also finds the terminating zero, hence the second test. A "*" or "n" conversion is
    // refused here: neither is in the list.
    return std::strchr("diouxXcsfFeEgGaA", c.conv) != nullptr && c.conv != '\0';
}

std::string pad(std::string body, const Conversion& c) {
    if (c.width > 0 && static_cast<long>(body.size()) < c.width) {
        std::string fill(static_cast<std::size_t>(c.width) - body.size(), ' ');
        if (c.flags.find('-') != std::string::npos) return body + fill;
        return fill + body;
    }
    return body;
}

// Formats one numeric conversion. The conversion text given to snprintf is rebuilt here from the
// checked parts, never taken from the catalog text.
std::string format_number(const Conversion& c, const MsgArg& arg) {
    std::string spec = "%" + c.flags;
    if (c.width >= 0) spec += std::to_string(c.width);
    if (c.precision >= 0) spec += "." + std::to_string(c.precision);
    // Width and precision are each at most 4096, so the buffer holds even a large double written
    // out in full with the longest fraction.
    char buf[MAX_CONVERSION_WIDTH * 2 + 64];
    if (std::strchr("fFeEgGaA", c.conv)) {
        double v = std::holds_alternative<double>(arg) ? std::get<double>(arg)
                                                       : static_cast<double>(std::get<long long>(arg));
        spec += c.conv;
        std::snprintf(buf, sizeof buf, spec.c_str(), v);
    } else if (c.conv == 'c') {
        spec += 'c';
        std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<int>(std::get<long long>(arg)));
    } else {
        // The argument is held as a long long, so "ll" is put in whatever length modifier the
        // catalog text had; a mismatch would be undefined behaviour in snprintf.
        spec += "ll";
        spec += c.conv;
        std::snprintf(buf, sizeof buf, spec.c_str(), std::get<long long>(arg));
    }
    return buf;
}

}  // namespace

// Takes the arguments in order, one for each conversion; "%%" uses none and surplus arguments are
// ignored. out is assigned only on success, so a failed attempt leaves it as it was.
bool format_checked(std::string_view f, const std::vector<MsgArg>& args, std::string& out) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            result += f[i++];
            continue;
        }
        ++i;
        if (i < f.size() && f[i] == '%') {
            result += '%';
            ++i;
            continue;
        }
        Conversion c;
        if (!parse_conversion(f, i, c)) return false;
        if (next >= args.size()) return false;
        const MsgArg& arg = args[next++];
        if (c.conv == 's') {
            if (!std::holds_alternative<std::string_view>(arg)) return false;
            std::string_view s = std::get<std::string_view>(arg);
            // For "%-8.3s" and "abcdef" the precision cuts the text to "abc", then pad adds five
            // spaces on the right. Both count bytes.
            if (c.precision >= 0 && static_cast<long>(s.size()) > c.precision) s = s.substr(0, c.precision);
            result += pad(std::string(s), c);
        } else if (std::strchr("fFeEgGaA", c.conv)) {
            // A floating conversion also accepts an integer, which format_number converts; an
            // integer conversion refuses a double.
            if (std::holds_alternative<std::string_view>(arg)) return false;
            result += format_number(c, arg);
        } else {
            if (!std::holds_alternative<long long>(arg)) return false;
            result += format_number(c, arg);
        }
    }
    out = std::move(result);
    return true;
}

std::string builtin_message(std::string_view id) {
    std::string_view text;
    if (id.empty() || !lookup_in(builtin_pool_cached(), id, text)) return {};
    return std::string(text);
}

int init_nls(INPUT* pinput, std::string_view language) {
    MessageCatalog& cat = pinput->msgcat;
    cat = MessageCatalog{};
    std::string server = home_without_separator(pinput->home) + "/server/";
    std::string path;
    int rc = 0;
    if (!language.empty()) {
        if (safe_name(language)) {
            path = server + "quorsql_" + std::string(language) + ".msg";
        } else {
            // The language code becomes part of a file name: refuse anything but one plain name.
            path = server + DEFAULT_MESSAGE_FILE;
            rc = -1;
        }
    } else {
        std::string table;
        bool have_table = false;
        // A table already held in nls_conf takes precedence, and the file is then not read.
        if (!pinput->nls_conf.empty()) {
            table = pinput->nls_conf;
            have_table = true;
        } else {
            have_table = read_whole_file(server + LANGUAGE_TABLE_FILE, table);
        }
        path = server + DEFAULT_MESSAGE_FILE;
        if (have_table) {
            cat.language_table = table;
            cat.has_language_table = true;
            auto pos = table.find("DEFAULT_LANGUAGE");
            if (pos != std::string::npos) {
                // The value is a file name used whole, unlike a language code: "DEFAULT_LANGUAGE
                // my.msg" gives server + "my.msg".
                pos += std::strlen("DEFAULT_LANGUAGE");
                while (pos < table.size() && table[pos] == ' ') ++pos;
                auto end = table.find_first_of("\r\n", pos);
                std::string name = table.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
                // An empty or unsafe name cannot be read as a file below server/: the built-in
                // catalog answers then.
                path = safe_name(name) ? server + name : server;
            }
        }
    }
    std::string table = cat.language_table;
    bool has_table = cat.has_language_table;
    load_pool(cat, path);
    cat.language_table = std::move(table);
    cat.has_language_table = has_table;
    if (pinput->charset.empty()) pinput->charset = DEFAULT_CHARSET;
    // The default catalog has been loaded by now, so lookups still work after a refused code.
    if (rc != 0) {
        set_errmsg(pinput, "Error: the language code \"" + std::string(language) +
                               "\" is not a plain name; the message file cannot be chosen");
    }
    return rc;
}

void sqfree(INPUT* pinput) {
    MessageCatalog& cat = pinput->msgcat;
    if (cat.tag != MSG_READY_TAG) return;
    cat = MessageCatalog{};
}

int reset_nls(INPUT* pinput, std::string_view language) {
    std::string lang(language);  // the caller may pass a view into the record
    sqfree(pinput);
    return init_nls(pinput, lang);
}

const char* sqgetmsg(INPUT* pinput, std::string_view id, int add_newline) {
    MessageCatalog& cat = pinput->msgcat;
    const std::string& pool = cat.tag == MSG_READY_TAG ? cat.pool : builtin_pool_cached();
    std::string answer;
    std::string_view text;
    if (id.empty()) {
        std::fprintf(stderr, "getsqmsg ERROR 1203 - msgid is null string\n");
        answer = "Error:  - unknown message or fail to get message from message file\n";
    } else if (!lookup_in(pool, id, text)) {
        answer = "Error: " + std::string(id) + " - unknown message or fail to get message from message file\n";
    } else {
        // Leaves room for the terminating zero and, when asked for, the line feed, so a long text
        // loses its tail but not its line end.
        std::size_t limit = MSG_RESULT_SIZE - 1 - (add_newline ? 1 : 0);
        answer.assign(text.substr(0, limit));
        if (add_newline) answer += '\n';
    }
    // Needed for the unknown-id answer, whose length depends on the id. Since answer is built
    // apart from the buffer, id may itself point into cat.result.
    if (answer.size() > MSG_RESULT_SIZE - 1) answer.resize(MSG_RESULT_SIZE - 1);
    std::memcpy(cat.result, answer.data(), answer.size());
    cat.result[answer.size()] = '\0';
    return cat.result;
}

// The looked-up text is copied out of the shared buffer first. An argument must not be a pointer
// from an earlier sqgetmsg on this record, as this lookup overwrites it.
std::string sqformat(INPUT* pinput, std::string_view id, const std::vector<MsgArg>& args) {
    std::string text = sqgetmsg(pinput, id, 0);
    std::string out;
    if (format_checked(text, args, out)) return out;
    std::string builtin = builtin_message(id);
    if (!builtin.empty() && format_checked(builtin, args, out)) return out;
    return text;
}

// The constant -1 lets a caller set the error and return failure in one statement.
int set_errmsg(INPUT* pinput, std::string_view text) {
    set_capped(pinput->errmsg, text, ERRMSG_CAP);
    pinput->error = 1;
    return -1;
}

int set_error_msg(INPUT* pinput, std::string_view id, const std::vector<MsgArg>& args) {
    // The text is complete before errmsg is replaced, so an argument may be a view of the old
    // errmsg.
    return set_errmsg(pinput, sqformat(pinput, id, args));
}

void out_error_msg(INPUT* pinput) { reply_failure(pinput, pinput->errmsg); }

void output_error_msg(INPUT* pinput, std::string_view where) {
    auto nl = pinput->errmsg.find('\n');
    // The cut stays in the record. "Bad name", a line feed and "more" with where "load" prints
    // "Bad name(load)".
    if (nl != std::string::npos) pinput->errmsg.resize(nl);
    const std::string text = pinput->errmsg + "(" + std::string(where) + ")\n";
    // Without a message of its own the line only says where; the reason given before (an
    // error page's) stays the run's reason.
    if (pinput->errmsg.empty() && !printed_failure(pinput).empty()) reply(text);
    else reply_failure(pinput, text);
}
