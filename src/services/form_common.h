// Small pieces the form builders share: reading a definition line, writing to the page
// stream, the escapes of values written into pages and template tags, the statement of a
// value list read from a column, and reading field and button descriptors.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"
#include "core/file.h"
#include "services/forms.h"

// Definition lines are read in pieces of at most this many bytes.
inline constexpr std::size_t DEFINITION_LINE_MAX = 98304;

// A definition line as the readers compare it: cut at its last line feed (unless that is
// its first character) and without leading and trailing white space.
std::string definition_line(const char* raw);

// The text without leading and trailing blanks, tabs, CR and LF.
std::string trimmed(std::string_view text);

// Writes text to the stream; false after a failed write (the page is then abandoned by
// its close check).
bool put(std::FILE* stream, std::string_view text);

// A value written into an HTML attribute or text: < > & " as entities, so data never
// ends an attribute or adds markup.
std::string esc(std::string_view text);
// < > & as entities, quotes left alone (for texts whose quotes have their own doubling).
std::string esc_markup(std::string_view text);

// Splits at sep keeping empty fields; at most max fields, the text after them dropped.
std::vector<std::string> split_fields(std::string_view text, char sep, int max);

// The "param=" entry without one trailing ";" split at ";" into at most PARAM_FIELDS.
std::vector<std::string> param_fields(std::string_view entry);

// Page stream of a form: the compound page inside a compound presentation, else the file
// open_htmlfile opens.
class FormPage {
public:
    // 0, or -1 with open_htmlfile's message in errmsg.
    int open(INPUT* pinput);
    std::FILE* get() const { return stream_; }
    bool compound() const { return compound_; }
    // Closes the file (never the compound stream): 0, or -1 when the close failed and the
    // write check reports it (message in errmsg).
    int close(INPUT* pinput);

private:
    std::FILE* stream_ = nullptr;
    bool compound_ = false;
    File file_;
};

// Renames the output "<name>__<sequence>" in frame mode for the length of a build.
class FrameName {
public:
    FrameName(INPUT* pinput, int sequence);
    ~FrameName();
    FrameName(const FrameName&) = delete;
    FrameName& operator=(const FrameName&) = delete;

private:
    INPUT* p_;
    std::string saved_;
    bool renamed_ = false;
};

// Template mode of the text box and date widget, and of the comma-list drop-down (the
// application-server templates): 0, or -1.
int appsrv_text_field(INPUT* pinput, std::FILE* stream, std::string_view label, std::string_view name, int row,
                      const HtmlUiDesc* descriptor, as_cmd* command);
int appsrv_datalist_field(INPUT* pinput, std::FILE* stream, std::string_view label, std::string_view name,
                          std::string_view list, int multiple, int other, int row, const HtmlUiDesc* descriptor,
                          as_cmd* command);

// The head and tail every form page shares: "<HTML>", the reset script when the reset button
// is an image, the page head and the report date; the button table, the description and the
// page foot. buttons receives the descriptors parsed from "submit=".
int write_form_head(INPUT* pinput, std::FILE* stream, std::vector<HtmlUiDesc>& buttons, bool compound);
int write_form_tail(INPUT* pinput, std::FILE* stream, const std::vector<HtmlUiDesc>& buttons);
