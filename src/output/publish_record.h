// Output registration: after the result line, a finished output is announced by a
// publication record ("CUORSQL> ..." on standard output, or a batch record file), or written
// into the repository tables. Temporary outputs are never registered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct INPUT;

// rpt_compatibility option: keep the whole output name in the J part of batch records.
inline constexpr int COMPAT_KEEP_STAMP = 2;
// Attempts at a fresh batch record name before giving up.
inline constexpr int BATCH_RECORD_ATTEMPTS = 50;
// Longest line read back from the n-tier page list.
inline constexpr std::size_t PAGE_LIST_LINE_MAX = 1024;

// Repository batch kinds.
inline constexpr int DML_PUBLISH = 5;
inline constexpr int DML_CHILD = 11;

// The repository batch runner of the services (exec_set_of_dml). Until it is installed
// repository registration writes nothing.
using RepositoryWriter = int (*)(INPUT* pinput, const std::string& text, int kind);
void set_repository_writer(RepositoryWriter writer);

// Registers the output file name; in a run that stages its outputs, once the commit has put
// them in place (nothing when it fails). 0.
int insert_file_info_into_rp(INPUT* pinput, std::string_view name);

// The publication record of an output for a time stamp "%Y/%m/%d %H:%M", with its line feed.
std::string publication_record(INPUT* pinput, std::string_view name, std::string_view stamp);
// The kind-5 repository text of a plain output.
std::string repository_text(INPUT* pinput, std::string_view name, std::string_view stamp);
// YYYYMMDDHHMI of a stamp "YYYY/MM/DD HH:MI" (any separators).
std::string stamp_digits(std::string_view stamp);
// A fresh record id: seconds of the epoch modulo 1,000,000, then the milliseconds as three digits.
std::string record_id();
// Writes record into a new batch record file of the output. 0, or -1 (the error line printed).
int write_batch_record(INPUT* pinput, std::string_view name, const std::string& record);
