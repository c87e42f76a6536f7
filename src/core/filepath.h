// Definition paths in the document tree, the check that a path built from caller text
// stays below its folder, and splitting a path into folder and file name.
#pragma once

#include <string>
#include <string_view>

#include "core/input.h"

// The path of a definition: a name beginning with "/" or "\" is used as it is; a name with
// "/" or "\" elsewhere lies below "<dochome>/drovenix/user"; a bare name is the current
// user's, "<dochome>/drovenix/user/<user>/rpt/<name>". With auditing on, audit_object
// becomes the text after the path's last "/".
// The path must stay inside the users' folders (of the document root or the install home):
// a name with ".." or a control character, a full path elsewhere, or one that resolves
// (through links) outside gives -1 with an empty path, "Error: invalid document path\n" in
// errmsg and error set. Otherwise 0.
int get_filepath(INPUT* pinput, std::string_view name, std::string& path);

// True when path, with its existing part's links resolved and "." and ".." applied, lies
// below folder (also resolved). Neither needs to exist.
bool path_inside(std::string_view path, std::string_view folder);

// True when the folder of an output file, links resolved, lies inside the document tree
// ("<dochome>/drovenix"): a user's html or rpt folder that is a link leading elsewhere fails.
bool output_folder_inside(INPUT* pinput, std::string_view path);

// Cuts path at its last "/": folder gets the text before it, name the text after it.
// 0, or -1 when path has no "/".
int extract_file(std::string_view path, std::string& folder, std::string& name);
