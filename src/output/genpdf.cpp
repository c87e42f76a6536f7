// PDF and XML files through the report-file generator: a script in a private folder starts
// the generator, and the run is judged by its exit status, its log and the file it leaves.
// The generator writes into the run's staging folder (or a private one of its own), so the
// previous file stays as it was until a complete new one takes its name.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "core/codes.h"
#include "core/doctree.h"
#include "core/file.h"
#include "core/files.h"
#include "core/outstage.h"
#include "core/safe_name.h"
#include "core/shell.h"
#include "core/sqmsg.h"
#include "output/delivery.h"
#include "output/generated.h"

namespace {

// Bytes read from each end of a generated file to judge it.
constexpr std::size_t JUDGED_BYTES = 4096;

std::string without_trailing_slash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

int fail(INPUT* p, std::string_view id, const std::vector<MsgArg>& args = {}) {
    return set_errmsg(p, sqformat(p, id, args) + "\n");
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// The first and last bytes of a file (each at most JUDGED_BYTES); false when it cannot be read.
bool ends_of(const std::string& path, std::string& head, std::string& tail) {
    File in(path, "rb");
    if (!in) return false;
    struct stat st {};
    if (::fstat(::fileno(in.get()), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    head.resize(std::min(size, JUDGED_BYTES));
    if (std::fread(head.data(), 1, head.size(), in.get()) != head.size()) return false;
    tail.resize(std::min(size, JUDGED_BYTES));
    if (std::fseek(in.get(), static_cast<long>(size - tail.size()), SEEK_SET) != 0) return false;
    return std::fread(tail.data(), 1, tail.size(), in.get()) == tail.size();
}

std::string_view trimmed_end(std::string_view s) {
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The name of the document's root element: the first tag that is not a declaration, a
// processing instruction or a comment. Empty when the head holds none.
std::string root_element(std::string_view head) {
    std::size_t at = 0;
    while ((at = head.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = head.substr(at);
        if (rest.starts_with("<?")) at = head.find("?>", at);
        else if (rest.starts_with("<!--")) at = head.find("-->", at);
        else if (rest.starts_with("<!")) at = head.find('>', at);
        else {
            const std::size_t end = rest.find_first_of(" \t\r\n/>", 1);
            return end == std::string_view::npos ? std::string() : std::string(rest.substr(1, end - 1));
        }
        if (at == std::string_view::npos) return {};
    }
    return {};
}

}  // namespace

std::string generator_failure(std::string_view program, int status) {
    if (status == 0) return {};
    if (status < 0) return "the " + std::string(program) + " could not be started";
    if (status > GENERATOR_SIGNAL_STATUS)
        return "the " + std::string(program) + " was ended by signal " + std::to_string(status - GENERATOR_SIGNAL_STATUS);
    return "the " + std::string(program) + " ended with status " + std::to_string(status);
}

bool generated_file_complete(const std::string& path, GeneratedKind kind) {
    std::string head, tail;
    if (!ends_of(path, head, tail) || head.empty()) return false;
    switch (kind) {
        case GeneratedKind::pdf:
            return head.starts_with("%PDF-") && trimmed_end(tail).ends_with("%%EOF");
        case GeneratedKind::gif:
            return (head.starts_with("GIF87a") || head.starts_with("GIF89a")) && tail.back() == '\x3B';
        case GeneratedKind::xml: {
            const std::string root = root_element(head);
            if (root.empty()) return false;
            const std::string_view end = trimmed_end(tail);
            if (!end.ends_with(">")) return false;
            // "</root>" with blanks allowed before its ">", or a root that closes itself.
            const std::size_t open = end.rfind('<');
            if (open == std::string_view::npos) return false;
            std::string_view tag = end.substr(open + 1, end.size() - open - 2);
            tag = trimmed_end(tag);
            if (tag.starts_with('/')) return tag.substr(1) == root;
            return tag.starts_with(root) && tag.ends_with('/');
        }
    }
    return false;
}

std::string generator_output_path(INPUT* pinput, std::string_view csv_path) {
    std::string out(csv_path.substr(0, csv_path.size() >= 3 ? csv_path.size() - 3 : 0));
    return out + (xml_output(pinput) ? "xml" : "pdf");
}

int genPDFFile(INPUT* pinput, std::string_view definition_path, std::string_view csv_path, int rows) {
    return genPDFFile(pinput, definition_path, csv_path, rows, {});
}

int genPDFFile(INPUT* pinput, std::string_view definition_path, std::string_view csv_path, int,
               std::span<const int> scales) {
    INPUT* p = pinput;
    const std::string output = generator_output_path(p, csv_path);
    const std::string log = output + "_log";
    const std::string home = without_trailing_slash(p->home);
    const std::string folder = run_folder(p, home, crosstab_prev(p) ? OutputKind::Crosstab : OutputKind::Html) + "/";

    // The data first: an empty result makes no file. A run that stages its outputs has its
    // data in its staging folder until the run ends, and the definition file it wrote beside
    // the data too (a definition given by the run's caller is read where it is).
    const std::string data = staged_output_path(p, std::string(csv_path));
    const auto folder_of = [](std::string_view path) { return path.substr(0, path.rfind('/') + 1); };
    const std::string definition = folder_of(definition_path) == folder_of(csv_path)
                                       ? staged_output_path(p, std::string(definition_path))
                                       : std::string(definition_path);
    {
        File csv(data, "rb");
        if (!csv) return fail(p, "SQ1800");
        struct stat st {};
        const bool empty = fstat(fileno(csv.get()), &st) == 0 && st.st_size == 0;
        errno = 0;
        if (csv.close() != 0 && check_error(p) != 0) return -1;
        if (empty) return fail(p, p->out_type == OUT_XML ? "SQ1802" : "SQ1801");
    }

    // The generator writes where the run stages its outputs; outside a staged run into a
    // private folder of its own, whose file takes its name once it has been judged whole.
    std::unique_ptr<OutputStage> own;
    OutputStage* stage = p->stage.get();
    if (stage == nullptr) {
        own = std::make_unique<OutputStage>("");
        stage = own.get();
    }
    const std::string target = stage->path_for(output);
    const std::string target_log = target.empty() ? std::string() : stage->path_for(log);
    if (target.empty() || target_log.empty()) {
        if (errno == 0) errno = EIO;
        check_error(p);
        return -1;
    }

    // Scripts live in a folder of their own that nobody else can write to.
    ScriptFolder scripts(tmp_folder(home));
    if (scripts.path().empty()) return fail(p, "SQ0796", msg_args("cannot create the generator script folder"));
    const std::string script_path = scripts.path() + "/rptfilegen.sh";
    File script(script_path, "w");
    if (!script) return fail(p, "SQ0796", msg_args("cannot create the generator script"));
    write_script_head(script.get(), folder, p->language);
    std::string decimals;
    for (int s : scales) decimals += std::to_string(s) + ";";
    std::string command = shell_quote(p->javapath) + " -classpath " + shell_quote(p->classpath) + " " +
                          (decimals.empty() ? std::string() : shell_quote("-Dcolscale=" + decimals) + " ") +
                          shell_quote(p->class_rptfilegen) + " " + shell_quote(p->user) + " " +
                          shell_quote(definition) + " " + shell_quote(data) + " " + shell_quote(home) + " " +
                          shell_quote(target) + " " + shell_quote(std::to_string(code_value(p->out_type))) + "\n";
    std::fputs(command.c_str(), script.get());
    if (close_file(p, script) != 0) return -1;

    std::remove(target.c_str());
    std::remove(target_log.c_str());
    const int status = run_script(script_path, target_log);

    // The generator's error line first, then its exit status, then the file itself.
    std::string reason = first_log_line(target_log);
    if (reason.empty()) {
        const std::string said = first_log_line(target_log, true);
        if (status != 0) {
            // What the generator or the shell said, unless it is the shell telling of a signal.
            reason = generator_failure("generator", status);
            if (!said.empty() && status < GENERATOR_SIGNAL_STATUS) reason += ": " + said;
        } else if (!generated_file_complete(target, xml_output(p) ? GeneratedKind::xml : GeneratedKind::pdf)) {
            reason = said.empty() ? "the generator wrote no complete " + output.substr(output.rfind('/') + 1) : said;
        }
    }
    if (!reason.empty()) {
        std::remove(target.c_str());
        return fail(p, "SQ0796", msg_args(reason));
    }
    if (own) {
        errno = 0;
        if (own->commit() != 0) {
            if (errno == 0) errno = EIO;
            check_error(p);
            return -1;
        }
    }
    return 0;
}
