// The cube builder class and its store.
//
// Arguments: "2003", the output name, "-", the structure file "<dir>/<name>.str". It reads the
// structure file, the data file "<dir>/<name>.dat", each dimension's "<dir>/<dim>.hie" and
// "<dir>/Measure.hie", checks that they agree, and writes the store "<dir>/<name>.cst"
// (replacing an older one only when the new one is complete).
//
// The store is text, one record a line:
//   "#quorcube 1"
//   "#dimensions <dim1>;<dim2>;..."
//   "#measures <measure1>;<measure2>;..."
//   then one line per cell: one field per dimension, then one sum per measure, then the
//   number of rows in the cell, all separated by ";".
// A dimension field is "@" for the whole dimension, else a member as the data file writes it:
// its levels from the top joined by ":" ("2001" is a year, "2001:Q1" a quarter of it), a
// level's own "\", ":" and ";" (and any other character) escaped by a "\" before it. Every
// combination of levels is present, so each measure is summed along every level of every
// hierarchy; "@;@;..." is the grand total. Sums are in hundredths, as in the data file; an
// empty measure adds nothing. Cell lines are sorted by byte value.
//
// Beside the store the builder writes the same cells for the cube page's viewer as JSON,
// "<dir>/<name>.json": {"cube": name, "dimensions": [...], "measures": [...], "all": "@",
// "cells": [[member per dimension..., sum per measure..., rows], ...]}, the members as in the
// store and the sums as decimal numbers (12.34, not 1234).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "launcher.h"

inline constexpr const char* CUBE_STORE_HEAD = "#quorcube 1";
inline constexpr const char* CUBE_STORE_ALL = "@";

// A store read back: cells by their dimension fields joined by ";".
struct CubeStoreCell {
    std::vector<long long> sums;
    long long rows = 0;
};
struct CubeStoreContents {
    std::vector<std::string> dimensions;
    std::vector<std::string> measures;
    std::map<std::string, CubeStoreCell> cells;
};

// Reads a store. 0, or -1 with the reason in error.
int read_cube_store(const std::string& path, CubeStoreContents& store, std::string& error);

// Builds the store of the cube named by the arguments. 0, or -1 with the reason in error.
int build_cube_store(const Invocation& call, std::string& error);
