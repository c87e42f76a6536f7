// Result delivery of a run: the result page copied to standard output, and the mail to the
// recipients of a batch run.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/input.h"

// Copies the temporary result page of the run to standard output; 0.
int send_result(INPUT* pinput);
// Mails the outcome of a batch run to the recipients; 0.
int send_mail(INPUT* pinput, std::string_view recipients);

// Runs the report-file generator on a definition file and its data cache (a path ending in
// "csv"): a generated script starts JAVAPATH with the generator class; the PDF, or for output
// types 11 and 12 the XML file, is written beside the cache. 0 when the file was made; -1
// with the message in errmsg and error set (SQ1800 to SQ1802 before the run, SQ0796 with the
// generator's log line after it). The row count is not read.
int genPDFFile(INPUT* pinput, std::string_view definition_path, std::string_view csv_path, int rows);
// The same, telling the generator per column the decimals the pages show its numbers with
// (-1: not a number), so that the PDF shows them alike.
int genPDFFile(INPUT* pinput, std::string_view definition_path, std::string_view csv_path, int rows,
               std::span<const int> scales);
// The file genPDFFile makes from a cache path: its last three characters become "pdf", or
// "xml" for output types 11 and 12.
std::string generator_output_path(INPUT* pinput, std::string_view csv_path);
