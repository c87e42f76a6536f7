// The document tree: creating it, the definition and first output files of a run, drill
// and n-tier page names, and the ".dsc" list of a block's n-tier pages.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/filepath.h"  // get_filepath
#include "core/input.h"
#include "core/file.h"

// Most characters of a value that go into an n-tier page name.
inline constexpr std::size_t NTIER_VALUE_MAX = 255;

// Creates the user's tree under the install home and, when configured, under the document
// root. Leaves the working directory at the install home's parent. 0, or -1 with SQ0736 or
// SQ0737 in errmsg and error set.
int create_dir(INPUT* pinput);
// The document-root part of create_dir. 0, or -1 with SQ0737.
int create_doc(INPUT* pinput);
// Creates the definition file "<dochome>/drovenix/user/<owner>/rpt/<repname>.<ext>" for the
// block code in state and writes its first two lines. 0, or -1 with SQ0739 or SQ0740.
int open_deffile(INPUT* pinput, File& out);
// Chooses and opens the first output file of the run. 0, or -1 with SQ0738 (or SQ0004).
int open_htmlfile(INPUT* pinput, File& out);
// SQ0738 for the output file at path that could not be opened (errno value reason): the
// message names no file, so the path and the reason go to standard error. Always -1.
int output_open_failure(INPUT* pinput, const std::string& path, int reason);
// Only the standard-error line of output_open_failure, for callers with their own message.
void name_unopened_output(const std::string& path, int reason);
// The path open_htmlfile would open, with the side effects on out_type, single_page_path,
// xtab_csv_path and stale ".ntr" files. Empty when repname or user is not a plain name.
std::string htmlfile_path(INPUT* pinput);
// The marker step before an n-tier output; does nothing. 0.
int create_ntr(INPUT* pinput);
// "%s__d%d_%d_%d.htm" in a compound page, else "%s__%d_%d.htm". 0.
int constr_drill_file(INPUT* pinput, std::string& out, std::string_view base, int frame_index, int level,
                      int sequence);
// The n-tier page name of the first min(levels, max) columns; appends it to the page list
// when outputs are registered. 0, or -1 with SQ0751.
int constr_ntier_file(INPUT* pinput, std::string& out, std::string_view base,
                      std::span<const std::string> columns, std::span<const std::string> values, int levels,
                      int max);
// The n-tier page name alone, without the page list.
std::string ntier_page_name(std::string_view base, std::span<const std::string> columns,
                            std::span<const std::string> values, int levels, int max);
// Appends a page name to the page list when outputs are registered. 0, or -1 with SQ0751.
int add_ntier_page(INPUT* pinput, std::string_view base, const std::string& name);
// The cross-tab form: the value of level i is value_rows[i][indexes[i]]; a name enters the
// page list once per block. 0, or -1 with SQ0751.
int constr_xtab_ntier_file(INPUT* pinput, std::string& out, std::string_view base,
                           std::span<const std::string> columns, std::span<const std::vector<std::string>> value_rows,
                           std::span<const int> indexes, int levels, int max);
// Closes the block's page list (dsc_file) if one is open. The block that named n-tier pages
// calls it at its end (the registration reads the list first, then closes it itself). 0, or
// -1 when the close failed (check_error's message).
int close_page_list(INPUT* pinput);
