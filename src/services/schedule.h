// Scheduled runs: the request record and the three schedule commands.
#pragma once

#include <string>
#include <string_view>

#include "core/input.h"

// One schedule request: Hour=|Min=|Freq=|Def=|Unit=|Out=|Day=|Month=|Year=|Pdf=|User=.
struct ScheduleRequest {
    std::string hour, minute, frequency, definition, unit, output, day, month, year, pdf, user;
    std::string login;  // LOGIN_CAP
};

// Parses the request into the record, installs the run and prints its reply.
int call_scheduler(INPUT* pinput, ScheduleRequest* request, std::string_view text);
// Lists the user's scheduled runs.
int get_schedule(INPUT* pinput);
// Removes a scheduled run and prints the outcome.
int del_schedule(INPUT* pinput, std::string_view job);
