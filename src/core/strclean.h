// Text clean-up and escaping: trimming, canonical upper-case names, "%" doubling, the
// seven-byte database date, and the ";" escapes that let texts travel in ";"-lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/escape.h"  // htmlEscSpecChar and html_escape live there

struct INPUT;

// get_upp_tabname results hold at most this many characters.
inline constexpr int UPP_TABNAME_MAX = 79;
// Bytes of a database date: century+100, year+100, month, day, hour+1, minute+1, second+1.
inline constexpr int DB_DATE_SIZE = 7;
// Stands for ";" inside texts carried through list splitters.
inline constexpr char SEMI_SUBSTITUTE = '\x7F';
inline constexpr const char* SEMI_ENTITY = "&semi";

// Copies src without leading and trailing blanks, tabs, CR and LF into dst (dst may be src).
// src loses its trailing white space as well. src may be nullptr. Returns dst.
char* remove_white(char* src, char* dst);
std::string& remove_white(std::string& text);

// Removes one ";" at the end of text, if there is one. Returns 0.
int remove_semicolon(char* text);
int remove_semicolon(std::string& text);

// Inserts esc before every ch. The char* form works in a buffer of capacity bytes and
// returns nullptr, leaving text unchanged, when the result would not fit.
std::string& escape_char(std::string& text, char ch, char esc);
char* escape_char(char* text, std::size_t capacity, int ch, int esc);

// src without blanks, tabs and LF, with a-z upper-cased, cut to UPP_TABNAME_MAX characters.
// The char* form needs UPP_TABNAME_MAX + 1 bytes in dst and returns dst.
std::string get_upp_tabname(std::string_view src);
char* get_upp_tabname(const char* src, char* dst);

// Fills out (DB_DATE_SIZE bytes) from "year-month-day[ hour:min[:sec]]". Returns 0, or -1
// with the user-facing message in message (the caller prints it).
int date_convert(const char* text, unsigned char* out, std::string& message);
// As above, printing the message as the reply to the caller.
int date_convert(const char* text, unsigned char* out);

// Every "&semi" back to ";", in place.
char* htmlEscSpecChar3(char* text);
std::string& htmlEscSpecChar3(std::string& text);
// Every ";" to SEMI_SUBSTITUTE, in place; text may be nullptr.
char* htmlEscCharsemi(char* text);
std::string& htmlEscCharsemi(std::string& text);
// Every SEMI_SUBSTITUTE back to ";", in place; text may be nullptr.
char* htmlEscChar3(char* text);
std::string& htmlEscChar3(std::string& text);
// Protects the ";" of a non-empty text (htmlEscCharsemi).
char* removesemibyfix(char* text);
std::string& removesemibyfix(std::string& text);
// Restores both protected forms of ";" in a non-empty text.
char* replacesemibyfix(char* text);
std::string& replacesemibyfix(std::string& text);

// When text holds ";", sets semibuf to text with every ";" written as "&semi" and
// returns 1; otherwise leaves semibuf unchanged and returns 0.
int colSemiBuf(std::string& semibuf, const char* text);
// The same into pinput->semibuf. Out of memory prints its message and ends the process.
int colSemiBuf(INPUT* pinput, const char* text);

// A text enclosed in quote characters without them, each quote with its following character
// replaced by replacement; other texts unchanged. 0, or -1 for no text.
int undelimite(const char* text, std::string& out, std::string_view replacement, char quote);
