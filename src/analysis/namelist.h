// Name lists: the texts the drill-chart engine keeps per break level, and the repository
// listings fill from one-column queries. A list is appended at its end; the first text is
// its head.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"

using hlist = std::vector<std::string>;

// A new list holding text.
hlist get_hlist(INPUT* pinput, std::string_view text);
// Appends text after the last node.
void insert_hlist(INPUT* pinput, hlist& list, std::string_view text);
// "\n\n", then per node "\n" for a node holding "\n", else the text quoted and a blank. 0, or
// -1 when a write failed.
int output_hlist(std::FILE* stream, const hlist& list);
// The applet's "sel1" parameter: the texts after the first, separated by ";", in the line
// prefix and suffix of the page. 0, or -1 when a write failed.
int output_applet_sel_hlist(INPUT* pinput, std::FILE* page, const hlist& list);
void free_hlist(hlist& list);
