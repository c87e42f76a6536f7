// Extended and summary HTML formats: parsing the "tbfmt=", "thfmt=", "tdfmt=", "shfmt=" and
// "sdfmt=" values into their records, and building the tag texts from the records.
//
// Stored values hold every "%" doubled; the builders write each "%%" as one "%". Builders
// append to the caller's out and return it.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "core/extfmt_types.h"

struct INPUT;

inline constexpr int MAX_FORMAT_VALUES = 256;     // "|" values read from one list
inline constexpr std::size_t FORMAT_HTML_MAX = 128;  // class, attributes and opening HTML are cut to this

// Kinds of get_extra_format_args and get_summary_format_args.
inline constexpr int EXT_TABLE = 0;    // "tbfmt="
inline constexpr int EXT_HEADER = 1;   // "thfmt="
inline constexpr int EXT_DATA = 2;     // "tdfmt="
inline constexpr int SUM_LABEL = 5;    // "shfmt="
inline constexpr int SUM_VALUE = 6;    // "sdfmt="

// Points pinput->ext_formats at formats (a record with no format set when formats is empty)
// and clears them (flags 0, texts `empty`). 0.
int init_extra_format(INPUT* pinput, std::span<ExtFormat> formats, const char* empty);
// Parses the format text (cut in place; the records point into it) into formats. count_out: 1 for the
// table kind, else the number of column lists (0 when the text holds no format). 0, or -1 for
// an unknown kind.
int get_extra_format_args(int kind, INPUT* pinput, char* spec, std::span<ExtFormat> formats, int& count_out);
// Clears summary records (flags 0, texts `empty`). 0.
int init_summary_format(INPUT* pinput, std::span<SummaryFormat> formats, const char* empty);
// As get_extra_format_args for SUM_LABEL and SUM_VALUE.
int get_summary_format_args(int kind, INPUT* pinput, char* spec, std::span<SummaryFormat> formats,
                            int& count_out);

// The record of column in pinput->ext_formats: a record with no format set beyond the running
// engine's records; nullptr when no engine has published records or column is not below
// MAX_EXT_FORMATS.
ExtFormat* column_record(INPUT* pinput, int column);

// Column formats of pinput->ext_formats; column is the record index.
std::string& get_EF_TB_tag(std::string& out, INPUT* pinput, int column);
// full 1 starts with "<TH" / "<TD"; colspan above 0 overrides the format's span, -1: none.
std::string& get_EF_TH_begin_tag(int full, std::string& out, INPUT* pinput, int column, int colspan);
std::string& get_EF_TD_begin_tag(int full, std::string& out, INPUT* pinput, int column, int colspan);
// has_font receives 1 when a FONT tag was written.
std::string& get_EF_TH_font_tag(std::string& out, INPUT* pinput, int column, int& has_font);
std::string& get_EF_TD_font_tag(std::string& out, INPUT* pinput, int column, int& has_font);
std::string& get_EF_TH_end_tag(int has_font, std::string& out, INPUT* pinput, int column);
std::string& get_EF_TD_end_tag(int has_font, std::string& out, INPUT* pinput, int column);
// Complete cells: data cell, header cell from the header part, header cell from the data part.
std::string& get_EF_html_col(std::string_view value, std::string& out, std::string_view prefix,
                             std::string_view suffix, INPUT* pinput, int column);
std::string& get_EF_html_bold_col(std::string_view value, std::string& out, std::string_view prefix,
                                  std::string_view suffix, INPUT* pinput, int column);
std::string& get_EF_html_bold_align_col(std::string_view value, std::string& out, std::string_view prefix,
                                        std::string_view suffix, INPUT* pinput, int column, int align);

// Summary value cell parts; kind 2 a TH cell, 1 a TD cell, 0 no opening word and no closing tag.
std::string& get_SF_SD_begin_tag(int kind, std::string& out, INPUT* pinput, const SummaryFormat* sf,
                                 int colspan);
std::string& get_SF_SD_font_tag(std::string& out, INPUT* pinput, const SummaryFormat* sf, int& has_font);
std::string& get_SF_SD_end_tag(int has_font, int kind, std::string& out, INPUT* pinput,
                               const SummaryFormat* sf);
// Summary label cell parts; default_align "1", "2", "3", empty or nullptr.
std::string& get_SF_SH_begin_tag(int full, std::string& out, INPUT* pinput, const SummaryFormat* sf,
                                 int colspan, const char* default_align);
std::string& get_SF_SH_font_tag(std::string& out, INPUT* pinput, const SummaryFormat* sf, int& has_font);
std::string& get_SF_SH_end_tag(int has_font, std::string& out, INPUT* pinput, const SummaryFormat* sf);

// Label cell of a summary line; nullptr texts are absent. 0, or -1 when nothing was written.
int write_SF_Sum_Label(INPUT* pinput, std::FILE* stream, const SummaryFormat* sf, int colspan, const char* label,
                       const char* function_name, const char* column_name, const char* note,
                       const char* default_align);
// The same built into out (emptied first); returns out, nullptr when out is nullptr.
std::string* get_SF_Sum_Label(INPUT* pinput, std::string* out, const SummaryFormat* sf, int colspan,
                              const char* label, const char* function_name, const char* column_name,
                              const char* note, const char* default_align);
// Value cell of a summary line. 0, or -1 when nothing was written.
int write_SF_Sum_Value(INPUT* pinput, std::FILE* stream, const SummaryFormat* sf, int colspan, int is_header,
                       const char* prefix, const char* value, const char* suffix);
