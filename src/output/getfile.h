// Directory listings of the document tree, answered on standard output.
#pragma once

#include <string>
#include <string_view>

#include "core/input.h"

// Directory entries examined (getfile, getfile_ext) or listed (get_child) per written piece.
inline constexpr int LISTING_PIECE = 500;
// Bytes of the time text getfile_timestamp writes, its NUL included.
inline constexpr int FILE_TIME_SIZE = 30;

// The listing of the code in state (16, 17, 20-22, 28, 35, 39, 43, 46-48, 53, 56-62, 64,
// 65, 76-80, 82-85, 87, 88, 91-95, 97, 98, 120). 0, or -1 (unknown code, folder missing,
// time unreadable). listed, when given, grows by the number of items listed.
int getfile(INPUT* pinput, int* listed = nullptr);
// The entries of the user's rpt (71, 72) or html (73, 74, 96) folder that contain ext;
// counter grows by the number of entries examined. 0, or -1.
int getfile_ext(INPUT* pinput, std::string_view ext, int& counter);
// Dated items of the folder "<dochome>/drovenix/user/<name up to its first '.'>/". 0, or
// -1 (also for a name that leads out of the users' folders).
int get_child(INPUT* pinput, std::string_view name);
// The "%Y/%m/%d %H:%M" local modification time of path into out. 0, or -1 (out unchanged).
int getfile_timestamp(INPUT* pinput, std::string_view path, std::string& out);
