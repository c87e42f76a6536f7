// Checks for texts from outside (command line, definitions, requests) that become parts of
// file paths. Every unit that builds a path from such a text uses these.
#pragma once

#include <string>
#include <string_view>

// One plain path component: not empty, not "." or "..", no "/", no "\", no control character.
bool safe_name(std::string_view name);

// An output or definition name: a plain component that holds neither ";" nor "|", the
// separators of the listings that carry these names to the front end.
bool safe_output_name(std::string_view name);

// A path relative to a folder that stays below it: components separated by "/" or "\",
// none of them "..", no control character, not beginning with a separator.
bool safe_relative_path(std::string_view path);

// text as one single-quoted shell word: a quote inside closes the quoted text, is written
// with a backslash and opens it again.
std::string shell_quote(std::string_view text);
