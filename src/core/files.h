// File services of the document tree: the existence query, judging a failed write, the
// check of a new document name, deleting a document with its derived files (never through
// a shell, never through a symbolic link), opening outputs and confined reads, and copying.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/filepath.h"  // extract_file
#include "core/input.h"

class File;

// Block size of copyfile.
inline constexpr std::size_t COPY_BLOCK = 4096;
// Reply when a caller-given name would leave the document tree or the owner's folders.
inline constexpr const char* INVALID_DOCUMENT_PATH = "Error: invalid document path\n";

// Prints "Yes\n" or "No\n" for the user's document name of the given kind (1 html,
// 2 and 3 rpt, 4 chart, 5 cube, 6 shared sql, 7 form, 8 crosstab); another kind prints
// SQ0828. A name that would leave the folder prints INVALID_DOCUMENT_PATH.
void check_exist(INPUT* pinput, std::string_view name, int kind);
// Prints "Yes\n" when the .xls, .ntr or .csv variant of path exists, else "No\n".
void check_other_exist(INPUT* pinput, std::string_view path);
// Judges errno after a failed write or close: 0 for none or EINVAL; else SQ0830 (disk
// full; during a staged run followed by a line naming the output that stays) or SQ0831 in
// errmsg, error set, -1.
int check_error(INPUT* pinput);
// Validates the name of a new document: 0, or SQ0832..SQ0836 in errmsg, error set, -1.
int check_file(std::string_view name, INPUT* pinput);
// Closes the file. 0 (also when none is open), or -1 when the close failed (check_error has
// set errmsg).
int close_file(INPUT* pinput, File& file);
// Deletes the user document "<dochome>/drovenix/user/<name>" (name is
// <user>/<folder>/<file>) with its derived files. Only the session user's own folders:
// 0, or -1 with INVALID_DOCUMENT_PATH in errmsg and error set when name is refused.
int del_file(INPUT* pinput, std::string_view name);
// Deletes every file matching pattern, where "*" in the file-name part matches any run of
// characters (the folder part is literal). Errors are ignored.
void remove_file(std::string_view pattern);
void remove_a_file(std::string_view pattern);
// 1 when path exists, else 0.
int isdirectory_exist(std::string_view path);
// Opens path to be written from its start, never through a symbolic link: a link found at
// path is removed and a regular file made in its place (outputs replace links, they never
// write to what a link points at). 0, or -1 with errno set.
int open_output(File& file, const std::string& path, std::size_t buffer_size = 0);
// Opens path for reading when it, its links followed, lies inside folder (compared by whole
// components). 0, or -1 with errno set (EACCES when it leads outside).
int open_inside(File& file, const std::string& path, std::string_view folder);
// Copies source to target (created or truncated) in COPY_BLOCK blocks. 0, or -1 when a
// file cannot be opened or a block is written short.
int copyfile(std::string_view source, std::string_view target);
