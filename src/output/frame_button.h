// The list page of a frame presentation: one link per member, each opening the member's own
// output in the frame named "body". Kept below the engines so that every member writer (the
// definition readers and the image-chart command line alike) adds its own entry.
#pragma once

#include <string>
#include <string_view>

#include "core/input.h"

// A page link of a frame presentation: its URL and click handler.
void frame_link(INPUT* pinput, std::string_view file, std::string& url, std::string& handler);
// Frame runs: the member's entry in the frame list page (compound_out), a link to its output;
// before member 0 the page's script part. Nothing outside a frame run. 0.
int set_frame_button(INPUT* pinput, std::string_view member_name, int member);
