// Message catalog lookups, the checked formatter for catalog texts, and the two routines
// that print the pending error text of the run context.
#pragma once

#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/input.h"

// Opens pinput->msgcat for a language code (empty: none given); falls back to the built-in
// catalog when no message file can be read. Sets charset to "ISO-8859-1" when empty. 0.
int init_nls(INPUT* pinput, std::string_view language);
// sqfree, then init_nls with the new code.
int reset_nls(INPUT* pinput, std::string_view language);
// Releases the catalog; nothing when it is not ready.
void sqfree(INPUT* pinput);

// The catalog text for id (the first occurrence anywhere in the pool, skipping one
// separator character), with a line feed when add_newline is non-zero. Points into the
// catalog's one result buffer: valid until the next lookup. Never fails.
const char* sqgetmsg(INPUT* pinput, std::string_view id, int add_newline);

// The built-in catalog's text for id (empty when it has none).
std::string builtin_message(std::string_view id);

// One argument of a catalog text.
using MsgArg = std::variant<long long, double, std::string_view>;

// Formats a catalog text with its arguments. Each conversion of the text is checked against
// the argument given for it (count and kind); when an edited message file does not match,
// the built-in text of the id is used instead; when that does not match either, the text is
// returned with its conversions left as they stand. Never treats an argument as a format.
std::string sqformat(INPUT* pinput, std::string_view id, const std::vector<MsgArg>& args);

// Formats `format` (a catalog text) with args; false when a conversion does not match.
bool format_checked(std::string_view format, const std::vector<MsgArg>& args, std::string& out);

inline MsgArg to_msg_arg(int v) { return static_cast<long long>(v); }
inline MsgArg to_msg_arg(long v) { return static_cast<long long>(v); }
inline MsgArg to_msg_arg(long long v) { return v; }
inline MsgArg to_msg_arg(unsigned v) { return static_cast<long long>(v); }
inline MsgArg to_msg_arg(double v) { return v; }
inline MsgArg to_msg_arg(std::string_view v) { return v; }
inline MsgArg to_msg_arg(const std::string& v) { return std::string_view(v); }
inline MsgArg to_msg_arg(const char* v) { return std::string_view(v ? v : ""); }

// msg_args(1, name) builds the argument list of a catalog text.
template <typename... A>
std::vector<MsgArg> msg_args(A&&... a) {
    std::vector<MsgArg> v;
    (v.push_back(to_msg_arg(std::forward<A>(a))), ...);
    return v;
}

// Puts text into errmsg (cut to ERRMSG_CAP - 1 characters), sets error; returns -1.
int set_errmsg(INPUT* pinput, std::string_view text);
// The catalog message id formatted with args into errmsg; sets error; returns -1.
int set_error_msg(INPUT* pinput, std::string_view id, const std::vector<MsgArg>& args = {});

// Prints errmsg unchanged on standard output.
void out_error_msg(INPUT* pinput);
// Cuts errmsg at its first line feed and prints it followed by "(where)" and a line feed.
void output_error_msg(INPUT* pinput, std::string_view where);
