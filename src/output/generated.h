// Judging what an outside generator (the report-file generator, the chart engine, the cube
// builder) left: its exit status and whether the file it wrote ends as its format must. A
// file that is cut short (a full disk, a killed generator) never counts as an output.
#pragma once

#include <string>
#include <string_view>

enum class GeneratedKind { pdf, xml, gif };

// The status run_script gives a program ended by a signal: this and the signal's number.
inline constexpr int GENERATOR_SIGNAL_STATUS = 128;

// Empty for exit status 0; else what went wrong, for a message ("the generator ended with
// status 2", "the generator was ended by signal 9"). status as run_script gives it.
std::string generator_failure(std::string_view program, int status);

// True when the file at path is a whole file of its kind: a PDF that begins "%PDF-" and ends
// "%%EOF"; an XML document whose last markup closes its root element; a GIF with its
// signature and trailer byte.
bool generated_file_complete(const std::string& path, GeneratedKind kind);
