// PDF and XML files through the report-file generator: a script in a private folder starts
// the generator, and the run is judged by the file and the log it leaves.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "core/outstage.h"
#include "core/codes.h"
#include "core/file.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/shell.h"
#include "core/sqmsg.h"
#include "output/delivery.h"

namespace {



std::string without_trailing_slash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

int fail(INPUT* p, std::string_view id, const std::vector<MsgArg>& args = {}) {
    return set_errmsg(p, sqformat(p, id, args) + "\n");
}

}  // namespace

std::string generator_output_path(INPUT* pinput, std::string_view csv_path) {
    std::string out(csv_path.substr(0, csv_path.size() >= 3 ? csv_path.size() - 3 : 0));
    return out + (xml_output(pinput) ? "xml" : "pdf");
}

int genPDFFile(INPUT* pinput, std::string_view definition_path, std::string_view csv_path, int) {
    INPUT* p = pinput;
    const std::string output = generator_output_path(p, csv_path);
    const std::string log = output + "_log";
    const std::string home = without_trailing_slash(p->home);
    std::string folder = home + "/drovenix/tmp/";
    if (p->tmp_output != 1) {
        const bool crosstab = crosstab_prev(p);
        folder = home + "/drovenix/user/" + p->user + "/" + (crosstab ? "crosstab" : "html") + "/";
    }

    // The data first: an empty result makes no file. A report run that stages its outputs
    // has its CSV in its staging folder until the run ends.
    const std::string data = staged_output_path(p, std::string(csv_path));
    csv_path = data;
    {
        File csv(std::string(csv_path), "rb");
        if (!csv) return fail(p, "SQ1800");
        struct stat st {};
        const bool empty = fstat(fileno(csv.get()), &st) == 0 && st.st_size == 0;
        errno = 0;
        if (csv.close() != 0 && check_error(p) != 0) return -1;
        if (empty) return fail(p, p->out_type == OUT_XML ? "SQ1802" : "SQ1801");
    }

    // Scripts live in a folder of their own that nobody else can write to.
    ScriptFolder scripts(home + "/drovenix/tmp");
    if (scripts.path().empty()) return fail(p, "SQ0796", msg_args("cannot create the generator script folder"));
    const std::string script_path = scripts.path() + "/rptfilegen.sh";
    File script(script_path, "w");
    if (!script) return fail(p, "SQ0796", msg_args("cannot create the generator script"));
    write_script_head(script.get(), folder, p->language);
    std::string command = shell_quote(p->javapath) + " -classpath " + shell_quote(p->classpath) + " " +
                          shell_quote(p->class_rptfilegen) + " " + shell_quote(p->user) + " " +
                          shell_quote(definition_path) + " " + shell_quote(csv_path) + " " + shell_quote(home) +
                          " " + shell_quote(output) + " " + shell_quote(std::to_string(p->out_type)) + "\n";
    std::fputs(command.c_str(), script.get());
    if (close_file(p, script) != 0) return -1;

    // A file of an earlier run must not pass for this run's result.
    std::remove(output.c_str());
    std::remove(log.c_str());
    if (run_script(script_path, log) < 0) return fail(p, "SQ0796", msg_args("cannot start the generator script"));

    struct stat st {};
    const bool made = stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    const std::string error_line = first_log_line(log);
    if (made && error_line.empty()) return 0;
    std::string reason = first_log_line(log, true);
    if (reason.empty()) reason = "the generator wrote no " + output.substr(output.rfind('/') + 1);
    return fail(p, "SQ0796", msg_args(reason));
}
