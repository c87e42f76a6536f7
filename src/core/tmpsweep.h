// The temporary output folder holds the pages and files of web requests under unique names;
// nobody asks for them again after a while. Runs that write there remove the old ones.
#pragma once

#include <ctime>
#include <string>

#include "core/doctree.h"

// Outputs in the temporary folder older than this are removed.
inline constexpr std::time_t TMP_OUTPUT_MAX_AGE = 24 * 60 * 60;
// A sweep runs at most once in this time, whatever the number of requests.
inline constexpr std::time_t TMP_SWEEP_INTERVAL = 60 * 60;
// The stamp file whose time says when the last sweep began.
inline constexpr const char* TMP_SWEEP_STAMP = ".swept";

// Removes every file (and folder left empty) below folder, except the lock folder
// (TMP_LOCK_FOLDER), that was last changed more than TMP_OUTPUT_MAX_AGE before now, unless
// the stamp file says a sweep ran within TMP_SWEEP_INTERVAL. Symbolic links are removed as links, never followed.
// Returns the number of entries removed, or -1 when the sweep was not due.
int sweep_old_outputs(const std::string& folder, std::time_t now);
