// The report-file generator class: a report's PDF or XML file from its definition file and
// its data cache.
//
// Arguments: user, definition file, data cache, install home, output file, output type
// (11 and 12 give XML, any other PDF). The file is written beside its final name and renamed
// into place when complete, so a failed run never leaves a file that looks finished.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "launcher.h"
#include "reportdef.h"
#include "reportfile.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr std::size_t ARGUMENT_COUNT = 6;

bool xml_output(int out_type) { return out_type == 11 || out_type == 12; }

}  // namespace

int render_report_file(const Invocation& call, std::string& error) {
    if (call.args.size() < ARGUMENT_COUNT) {
        error = "usage: " + call.class_name + " user definition-file data-file home output-file output-type";
        return -1;
    }
    const std::string& definition_path = call.args[1];
    const std::string& cache_path = call.args[2];
    const std::string& output_path = call.args[4];
    const int out_type = std::atoi(call.args[5].c_str());
    if (output_path.empty()) {
        error = "no output file given";
        return -1;
    }

    ReportDefinition def;
    if (read_report_definition(definition_path, def, error) != 0) return -1;
    for (const auto& [name, value] : call.properties)
        if (name == "language") def.language = value;

    FilePtr cache(std::fopen(cache_path.c_str(), "rb"), &std::fclose);
    if (!cache) {
        error = "cannot read the data file " + cache_path;
        return -1;
    }

    std::string scratch = output_path + ".partXXXXXX";
    const int fd = mkstemp(scratch.data());
    if (fd < 0) {
        error = "cannot create " + output_path;
        return -1;
    }
    // The file gets the mode a plain create would give it, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    int rc = 0;
    if (xml_output(out_type)) {
        FilePtr out(fdopen(fd, "wb"), &std::fclose);
        if (!out) {
            close(fd);
            error = "cannot write " + output_path;
            rc = -1;
        } else {
            rc = write_xml_report(out.get(), cache.get(), def, error);
            if (std::fclose(out.release()) != 0 && rc == 0) {
                error = "cannot write " + output_path;
                rc = -1;
            }
        }
    } else {
        close(fd);
        CacheFigures figures;
        rc = measure_cache(cache.get(), def, figures, error);
        if (rc == 0) {
            std::rewind(cache.get());
            rc = write_pdf_report(scratch, cache.get(), def, figures, error);
        }
    }
    if (rc == 0 && std::rename(scratch.c_str(), output_path.c_str()) != 0) {
        error = "cannot write " + output_path;
        rc = -1;
    }
    if (rc != 0) std::remove(scratch.c_str());
    return rc;
}
