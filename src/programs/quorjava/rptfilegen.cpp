// The report-file generator class: a report's PDF or XML file from its definition file and
// its data cache.
//
// Arguments: user, definition file, data cache, install home, output file, output type
// (11 and 12 give XML, any other PDF). The file replaces its previous version only when it is
// complete, so a failed run never leaves a file that looks finished.
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/codes.h"
#include "core/outfile.h"
#include "launcher.h"
#include "reportdef.h"
#include "reportfile.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr std::size_t ARGUMENT_COUNT = 6;
// Cairo frees each PDF page's working memory (its recording, the content stream and its
// compressor) when the page is written and allocates it again for the next one. With the
// allocator's defaults that memory went back to the kernel and was faulted in again at every
// page (a tenth of the run's time); kept, the process stays at the size of one page's work.
constexpr int KEEP_FREED_BYTES = 64 << 20;
constexpr int HEAP_ALLOCATION_LIMIT = 16 << 20;


}  // namespace

int render_report_file(const Invocation& call, std::string& error) {
    if (call.args.size() < ARGUMENT_COUNT) {
        error = "usage: " + call.class_name + " user definition-file data-file home output-file output-type";
        return -1;
    }
    const std::string& definition_path = call.args[1];
    const std::string& cache_path = call.args[2];
    const std::string& output_path = call.args[4];
    const OutputType out_type{std::atoi(call.args[5].c_str())};
    if (output_path.empty()) {
        error = "no output file given";
        return -1;
    }

    ReportDefinition def;
    if (read_report_definition(definition_path, def, error) != 0) return -1;
    for (const auto& [name, value] : call.properties) {
        if (name == "language") def.language = value;
        // The decimals of each column's numbers on the engine's pages ("2;0;-1;").
        if (name == "colscale") {
            def.scales.clear();
            for (std::size_t at = 0; at < value.size();) {
                const std::size_t semi = std::min(value.find(';', at), value.size());
                def.scales.push_back(std::atoi(value.c_str() + at));
                at = semi + 1;
            }
        }
    }

    FilePtr cache(std::fopen(cache_path.c_str(), "rb"), &std::fclose);
    if (!cache) {
        error = "cannot read the data file " + cache_path;
        return -1;
    }

    // The file is written under a hidden temporary name and renamed over its name only when
    // complete and closed without error; a killed run leaves a temporary the engine sweeps.
    OutputFile out;
    if (out.open(output_path, 0, 0666) != 0) {
        error = "cannot create " + output_path + ": " + std::strerror(errno);
        return -1;
    }
    int rc = 0;
    if (xml_output(out_type)) {
        rc = write_xml_report(out.get(), cache.get(), def, error);
    } else {
        mallopt(M_TRIM_THRESHOLD, KEEP_FREED_BYTES);
        mallopt(M_MMAP_THRESHOLD, HEAP_ALLOCATION_LIMIT);
        CacheFigures figures;
        rc = measure_cache(cache.get(), def, figures, error);
        if (rc == 0) {
            std::rewind(cache.get());
            rc = write_pdf_report(out.get(), cache.get(), def, figures, error);
        }
    }
    if (rc == 0 && out.commit() != 0) {
        error = "cannot write " + output_path + ": " + std::strerror(errno);
        rc = -1;
    }
    if (rc != 0) out.discard();
    return rc;
}
