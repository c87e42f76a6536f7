// Oracle SQL functions registered on every session: SYSDATE, USER and the date
// conversions TO_CHAR and TO_DATE (with the session's NLS_DATE_FORMAT as default).
#include <cstdio>

#include "layer.h"

namespace ocilite {
namespace {

// The pointer is the one given to register_functions, so the session must outlive the functions'
// use on that connection.
Session& session_of(sqlite3_context* ctx) { return *static_cast<Session*>(sqlite3_user_data(ctx)); }

// SQLite copies the message, so the local string may end with this call.
void oracle_error(sqlite3_context* ctx, int code) {
    std::string text = standard_error_line(code);
    sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

// The text is fetched before its length because the fetch may convert the value and change its
// size. The view belongs to SQLite and is good only while the value is not converted again. NULL
// gives an empty view.
std::string_view text_arg(sqlite3_value* v) {
    const unsigned char* p = sqlite3_value_text(v);
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

// The format argument, or the session's date format without one.
bool format_arg(sqlite3_context* ctx, int argc, sqlite3_value** argv, DateFormat& local, const DateFormat*& fmt) {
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
    // Stamped only when empty, so repeated calls give the same time until the session's text is
    // cleared.
    if (s.sysdate.empty()) stamp_sysdate(s);
    sqlite3_result_text(ctx, s.sysdate.c_str(), static_cast<int>(s.sysdate.size()), SQLITE_TRANSIENT);
}

void fn_user(sqlite3_context* ctx, int, sqlite3_value**) {
    const std::string& owner = session_of(ctx).owner;
    sqlite3_result_text(ctx, owner.c_str(), static_cast<int>(owner.size()), SQLITE_TRANSIENT);
}

void fn_to_char(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        if (argc > 1) return oracle_error(ctx, 3001);  // number format models: not provided
        char buf[kNumberTextRoom];
        std::size_t n = type == SQLITE_INTEGER
                            ? format_integer(sqlite3_value_int64(v), buf, sizeof buf)
                            : format_number(sqlite3_value_double(v), -1, session_of(ctx).nls.decimal, buf, sizeof buf);
        return sqlite3_result_text(ctx, buf, static_cast<int>(n), SQLITE_TRANSIENT);
    }
    std::string_view text = text_arg(v);
    DateParts d;
    // Dates are stored as text, so only their form tells them from other strings. Text that is no
    // date comes back unchanged without a format and is an error with one.
    if (!parse_canonical_date(text.data(), text.size(), d)) {
        if (argc > 1) return oracle_error(ctx, 1722);
        return sqlite3_result_value(ctx, v);
    }
    DateFormat local;
    const DateFormat* fmt = nullptr;
    if (!format_arg(ctx, argc, argv, local, fmt)) return;
    char buf[256];
    std::size_t n = format_date(*fmt, d, buf, sizeof buf);
    sqlite3_result_text(ctx, buf, static_cast<int>(n), SQLITE_TRANSIENT);
}

void fn_to_date(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string_view text = text_arg(argv[0]);
    DateParts d;
    // The shortcut applies only without a format; an explicit format is used even on text already
    // in stored form. The successful test has also filled d.
    if (argc < 2 && parse_canonical_date(text.data(), text.size(), d)) {
        // Already a stored date.
    } else {
        DateFormat local;
        const DateFormat* fmt = nullptr;
        if (!format_arg(ctx, argc, argv, local, fmt)) return;
        if (int code = parse_date(text, *fmt, d)) return oracle_error(ctx, code);
    }
    // The result is in stored form, which is what lets TO_CHAR recognise it as a date. The extra
    // byte is room beyond the length passed on.
    char buf[kCanonicalDateLength + 1];
    write_canonical_date(d, buf);
    sqlite3_result_text(ctx, buf, static_cast<int>(kCanonicalDateLength), SQLITE_TRANSIENT);
}

}  // namespace

int register_functions(sqlite3* db, Session* s) {
    struct Fn {
        const char* name;
        int argc;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    // SQLite matches calls by argument count, so each count needs its own entry. The functions
    // that read argv[0] are registered with at least one argument.
    static constexpr Fn kFunctions[] = {
        {"SYSDATE", 0, fn_sysdate}, {"USER", 0, fn_user},       {"TO_CHAR", 1, fn_to_char},
        {"TO_CHAR", 2, fn_to_char}, {"TO_DATE", 1, fn_to_date}, {"TO_DATE", 2, fn_to_date},
    };
    for (const auto& f : kFunctions) {
        // No destructor is passed, so the session stays the caller's to free. A failure stops the
        // loop and leaves the earlier functions registered.
        int rc = sqlite3_create_function_v2(db, f.name, f.argc, SQLITE_UTF8 | SQLITE_INNOCUOUS, s, f.fn, nullptr,
                                            nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace ocilite
