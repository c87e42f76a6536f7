// Scheduled runs: the request record, the three schedule commands and the pieces they are
// made of (request splitting, crontab entries, job scripts and their owner test).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"

// Widths of the request's fields: a value holds at most width - 1 characters.
inline constexpr std::size_t SCHEDULE_FIELD_CAP = 10;  // hour, minute, frequency, unit, day, month, year
inline constexpr std::size_t SCHEDULE_DEF_CAP = 1024;  // longer definitions are refused
inline constexpr std::size_t SCHEDULE_OUT_CAP = 256;
inline constexpr int SCHEDULE_ITEMS_MAX = 20;
// Second line of every job script the engine writes; listing knows its scripts by it.
inline constexpr const char* SCHEDULE_JOB_MARKER = "# QUORVEMB CRONTAB JOB";

// One schedule request: Hour=|Min=|Freq=|Def=|Unit=|Out=|Day=|Month=|Year=|Pdf=|User=.
struct ScheduleRequest {
    std::string hour, minute, frequency, definition, unit, output, day, month, year, pdf = "1", user;
    std::string login;  // LOGIN_CAP
};

// Parses the request into the record, installs the run and prints its reply.
int call_scheduler(INPUT* pinput, ScheduleRequest* request, std::string_view text);
// Installs the parsed request and prints "Id=<id>" or an error line.
int schedule_report(INPUT* pinput, ScheduleRequest* request);
// Lists the user's scheduled runs.
int get_schedule(INPUT* pinput);
// Removes a scheduled run and prints the outcome.
int del_schedule(INPUT* pinput, std::string_view job);

// The items of text between "|" separators (a run of them counts as one), at most max.
std::vector<std::string> get_sche_list(std::string_view text, int max = SCHEDULE_ITEMS_MAX);
// Removes leading blanks and tabs and trailing blanks, tabs and line ends.
void trim_line(std::string& line);
// Splits a line of a job script, crontab or at-job file into its shell words, quoting
// removed; keeps the first max of them in words and returns the count of all (0: empty).
int countargs(std::string_view line, std::vector<std::string>& words, int max);
// The job-id time stamp: the local time as ctime writes it without the weekday, blanks,
// colons and line end ("Dec170520302026"). Empty when the time text has no blank.
std::string make_time_string();
// The crontab entry of a repeating request running script, with the time fields checked
// strictly (minute 0-59, hour 0-23, day of month 1-31, days of week as digits 0-7 joined by
// "," and rising "-" ranges; "Weekend" is "0,6"). false when a field is refused.
bool crontab_entry(const ScheduleRequest& request, const std::string& script, std::string& entry);
// The time of a one-time ("at") request as at reads it, "23:10 Dec 31, 2026", with every
// field checked: hour 0-23, minute 0-59, month 1-12 or a month name (written as its
// three-letter name), day 1-31, year of four digits. Returns the name of the first refused
// field ("Hour", "Min", "Month", "Day", "Year"), or empty with the time in when.
std::string at_time(const ScheduleRequest& request, std::string& when);
// The run parameters of a ".cmr" definition, merged in place against the presentation
// file. 0, or -1 with the message in errmsg when they do not fit it.
int replaceCMRParamList(INPUT* pinput, std::string& definition);

// The words of a job script's command line that the owner test hands back.
struct JobCommand {
    std::string program, docroot, login, output, id;
};
// Whether the crontab job script at path belongs to the current user: 1 with its command
// words and id in job, else 0.
int isMyJob(INPUT* pinput, const std::string& path, JobCommand& job);
