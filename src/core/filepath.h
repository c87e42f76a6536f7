// Definition paths in the document tree and splitting a path into folder and file name.
#pragma once

#include <string>
#include <string_view>

#include "core/input.h"

// The path of a definition: a name beginning with "/" or "\" is used as it is; a name with
// "/" or "\" elsewhere lies below "<dochome>/drovenix/user"; a bare name is the current
// user's, "<dochome>/drovenix/user/<user>/rpt/<name>". With auditing on, audit_object
// becomes the text after the path's last "/". Returns path.
std::string& get_filepath(INPUT* pinput, std::string_view name, std::string& path);

// Cuts path at its last "/": folder gets the text before it, name the text after it.
// 0, or -1 when path has no "/".
int extract_file(std::string_view path, std::string& folder, std::string& name);
