// The report-file generator's writers: a PDF table or an XML document from a report
// definition and its data cache. Both stream the cache record by record.
#pragma once

#include <cstdio>
#include <string>

#include "reportdef.h"

// Figures of a first pass over the cache.
struct CacheFigures {
    long long rows = 0;            // data records (header rows not counted)
    long long lines = 0;           // printed lines: records, group headers and summaries
    std::vector<int> widest;       // per column, the widest displayed text in characters
    std::vector<bool> numeric;     // per column: every non-empty value is a number
    std::vector<int> label_room;   // per column: characters a summary label before it needs
    int columns = 0;               // most fields in a record
};

// Reads the cache once. 0, or -1 with the reason in error.
int measure_cache(std::FILE* cache, const ReportDefinition& def, CacheFigures& figures, std::string& error);

// Writes the PDF table to out (the caller closes it). 0, or -1 with the reason in error.
int write_pdf_report(std::FILE* out, std::FILE* cache, const ReportDefinition& def, const CacheFigures& figures,
                     std::string& error);

// Writes the XML document to out. 0, or -1 with the reason in error.
int write_xml_report(std::FILE* out, std::FILE* cache, const ReportDefinition& def, std::string& error);

// Text escaped for XML character data (attribute true: for an attribute value); characters
// XML 1.0 cannot carry are dropped, invalid UTF-8 is read as Latin-1.
void xml_escape(std::string_view text, bool attribute, std::string& out);
