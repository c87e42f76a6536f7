// In-place list splitters and the quote- and multibyte-aware searches beneath them.
//
// A splitter cuts a writable, NUL-terminated text at its separators by overwriting them
// with NUL and points the caller's field array into the text. It never trims, keeps empty
// fields and silently drops everything after field max-1. Callers rely on all three.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Longest text get_timestamp writes, its NUL included.
inline constexpr int TIMESTAMP_SIZE = 30;

// Fields separated by ";".
int setargs(char* text, int* count, char** fields, int max);
// Fields separated by one blank (runs of blanks give empty fields).
int get_param(char* text, int* count, char** fields, int max);
// Fields separated by a one- or two-byte character (ch >= 256 is lead byte ch/256, trail ch%256).
int get_list(char* text, int* count, char** fields, int max, int ch);
// Fields separated by ";" outside quotes.
int getargs3(char* text, int* count, char** fields, int max, int quote);
// Fields separated by ch outside quotes.
int get_list3(char* text, int* count, char** fields, int max, int ch, int quote);
// Fields separated by a text; only its first byte is overwritten.
int get_list2(char* text, int* count, char** fields, int max, const char* separator);
// Fields separated by a text; every byte of each separator occurrence is overwritten.
int get_delimiter_list(char* text, int* count, char** fields, int max, const char* separator);
// Presentation member line: name, blank(s), then items each introduced by " &".
int get_par_car_list(char* text, int* count, char** fields, int max);
// As get_par_car_list, but blanks and " &" between quotes do not split.
int get_par_car_list3(char* text, int* count, char** fields, int max, int quote);

// Next occurrence of ch that has an even number of quote bytes before it in text; none: nullptr.
char* get_next_char(char* text, int ch, int quote);
const char* get_next_char(const char* text, int ch, int quote);
// Next occurrence of pattern with an even number of quote bytes before it in text; none: nullptr.
char* get_next_str(char* text, const char* pattern, int quote);
const char* get_next_str(const char* text, const char* pattern, int quote);
// First occurrence of a one- or two-byte character, walking text by the locale's characters.
char* mbchr(char* text, int ch);
const char* mbchr(const char* text, int ch);

// Current local time as "%Y/%m/%d %H:%M" into out (TIMESTAMP_SIZE bytes); returns 0.
int get_timestamp(char* out);
std::string get_timestamp();

// Copying face for callers that only need the fields: runs the given in-place splitter
// on a private copy of text and returns copies of the fields.
using Splitter = std::function<int(char* text, int* count, char** fields, int max)>;
std::vector<std::string> split_copy(std::string_view text, int max, const Splitter& splitter);

std::vector<std::string> setargs(std::string_view text, int max);
std::vector<std::string> get_list(std::string_view text, int max, int ch);
std::vector<std::string> getargs3(std::string_view text, int max, int quote);
std::vector<std::string> get_list3(std::string_view text, int max, int ch, int quote);
std::vector<std::string> get_list2(std::string_view text, int max, std::string_view separator);
