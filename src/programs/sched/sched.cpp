// The scheduling helpers of the engine, one source for three programs:
//
//   batlist crontab FILE   the user's crontab into FILE; a user without one gets the single
//                          line "crontab: can't open your crontab file."
//   batlist at FILE        at's queue into FILE, one job a line: id weekday month day time year
//   atlist  BIN PROGRAM DOCROOT LOGIN DEFINITION OUTPUT TIME LOG
//   atlistu BIN PROGRAM DOCROOT LOGIN DEFINITION OUTPUT RECIPIENTS TIME LOG
//                          queue "BIN/PROGRAM DOCROOT LOGIN DEFINITION OUTPUT 1 [RECIPIENTS]"
//                          with at (TIME is "now" or an at time such as "08:30 Dec 25, 2026")
//                          and write at's answer, with its "job <id> ..." line, into LOG
//
// They run the machine's crontab, at and atq found on PATH. The engine lists at jobs by
// reading a mirror of each job's command line, "<atjobs folder>/<id>", which atlist writes
// (the folder is a build setting, relative to the install home unless absolute) and prunes.
// Nothing is printed on success; a failure prints one "error:" line on standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/doctree.h"
#include "core/safe_name.h"
#include "core/shell.h"

namespace {

constexpr const char* NO_CRONTAB_LINE = "crontab: can't open your crontab file.\n";
// Output-name markers the batch run replaces by the date or time; the job's output file is
// named after the text before them.
constexpr std::string_view OUTPUT_MARKERS[] = {"_$DATE$", "_$TIME$", "_$DATE_TIME$"};

int fail(const std::string& what) {
    std::fprintf(stderr, "error: %s: %s\n", QUOR_SCHED_TOOL, what.c_str());
    return 1;
}

// The exit status of a helper's program; 128 when a signal ended it, -1 when it could not be
// started.
int exit_status(const SpawnResult& r) {
    if (!r.ran()) return -1;
    return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : 128;
}

// A descriptor of ours as a program's stream; -1 is /dev/null.
SpawnStream stream_of(int fd) { return fd >= 0 ? SpawnStream::to_fd(fd) : SpawnStream::null(); }

// Runs args (looked up on PATH) with the given descriptors as standard input, output and
// error (-1: /dev/null) and waits.
int run(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
    const SpawnIo io{.in = stream_of(in_fd), .out = stream_of(out_fd), .err = stream_of(err_fd), .search_path = true};
    return exit_status(spawn_and_wait(args, io));
}

// Runs args and returns what they wrote on standard output (standard error into err_fd).
int run_captured(const std::vector<std::string>& args, int err_fd, std::string& out) {
    const SpawnIo io{.out = SpawnStream::capture(), .err = stream_of(err_fd), .search_path = true};
    SpawnResult r = spawn_and_wait(args, io);
    out += r.out;
    return exit_status(r);
}

std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A file the caller named, written afresh; never through a link planted there.
int open_target(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int list_crontab(const std::string& file) {
    const int fd = open_target(file);
    if (fd < 0) return fail("cannot write " + file + ": " + std::strerror(errno));
    // The listing goes straight into the file; the error text is kept for the answer.
    const SpawnIo io{.out = SpawnStream::to_fd(fd), .err = SpawnStream::capture(), .search_path = true};
    const SpawnResult r = spawn_and_wait({"crontab", "-l"}, io);
    const int status = exit_status(r);
    std::string err = r.err;
    if (status == 0) return close(fd) == 0 ? 0 : fail("cannot write " + file);
    if (status > 0 && err.find("no crontab") != std::string::npos) {
        const bool ok = ftruncate(fd, 0) == 0 && write_all(fd, NO_CRONTAB_LINE);
        return close(fd) == 0 && ok ? 0 : fail("cannot write " + file);
    }
    close(fd);
    unlink(file.c_str());
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    return fail(status < 0 ? "cannot start crontab" : "crontab -l failed: " + err);
}

// at's queue, one job a line: the id and the five words of its time.
int queued_jobs(std::vector<std::vector<std::string>>& jobs) {
    std::string out;
    const int status = run_captured({"atq"}, -1, out);
    if (status != 0) return -1;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto words = words_of(line);
        if (words.size() >= 6 && all_digits(words[0])) {
            words.resize(6);
            jobs.push_back(std::move(words));
        }
    }
    return 0;
}

int list_at(const std::string& file) {
    std::vector<std::vector<std::string>> jobs;
    if (queued_jobs(jobs) != 0) return fail("atq failed");
    std::string text;
    for (const auto& job : jobs) {
        for (std::size_t i = 0; i < job.size(); ++i) text.append(i ? " " : "").append(job[i]);
        text.append("\n");
    }
    const int fd = open_target(file);
    if (fd < 0) return fail("cannot write " + file + ": " + std::strerror(errno));
    const bool ok = write_all(fd, text);
    return close(fd) == 0 && ok ? 0 : fail("cannot write " + file);
}

std::string parent_of(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string atjobs_folder(const std::string& bin) {
    const std::string setting = QUOR_ATJOBS_DIR;
    if (!setting.empty() && setting.front() == '/') return setting;
    return parent_of(bin) + "/" + setting;
}

bool make_folders(const std::string& path) {
    std::string sofar;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        sofar = path.substr(0, slash);
        if (!sofar.empty() && mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
        start = slash + 1;
    }
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Mirrors of jobs that are no longer queued (run or removed) go, so a later job that at
// numbers the same way never shows an old command line.
void prune_mirrors(const std::string& folder, const std::string& keep) {
    std::vector<std::vector<std::string>> jobs;
    if (queued_jobs(jobs) != 0) return;
    std::set<std::string> queued{keep};
    for (const auto& job : jobs) queued.insert(job[0]);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (all_digits(name) && !queued.count(name)) unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

int write_mirror(const std::string& folder, const std::string& id, const std::string& command) {
    if (!make_folders(folder)) return -1;
    prune_mirrors(folder, id);
    const std::string path = folder + "/" + id;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // at has just handed out this id: a file of that name is a left-over.
            if (errno == EEXIST && attempt == 0 && unlink(path.c_str()) == 0) continue;
            return -1;
        }
        const bool ok = write_all(fd, "# at job " + id + "\n" + command + "\n");
        return close(fd) == 0 && ok ? 0 : -1;
    }
    return -1;
}

// The file the job's standard output goes to: the owner's schedule folder, named after the
// output up to its date or time marker. Empty when the words do not name one safely.
std::string job_output_file(const std::string& docroot, std::string_view definition, std::string_view output) {
    if (definition.starts_with("img=")) definition.remove_prefix(4);
    const std::string_view owner = definition.substr(0, definition.find('/'));
    std::string_view base = output;
    for (std::string_view marker : OUTPUT_MARKERS) {
        const auto at = output.find(marker);
        if (at != std::string_view::npos) {
            base = output.substr(0, at);
            break;
        }
    }
    if (!safe_name(owner) || !safe_name(base) || docroot.empty()) return std::string();
    return user_folder(docroot, owner, OutputKind::Schedule) + "/" + std::string(base) + ".out";
}

int queue_at(int argc, char** argv, bool recipients) {
    const int expected = recipients ? 10 : 9;
    if (argc != expected) return fail("wrong number of arguments");
    const std::string bin = argv[1], program = argv[2], docroot = argv[3], login = argv[4], definition = argv[5],
                      output = argv[6];
    const std::string rcpt = recipients ? argv[7] : "";
    const std::string when = argv[expected - 2], log = argv[expected - 1];
    if (!safe_name(program)) return fail("bad program name");
    // The time words come from a request: none may read as an option of at.
    const std::vector<std::string> time_words = words_of(when);
    for (const auto& w : time_words)
        if (w.starts_with("-")) return fail("bad time word " + w);

    std::string command = shell_quote(bin + program) + " " + shell_quote(docroot) + " " + shell_quote(login) + " " +
                          shell_quote(definition) + " " + shell_quote(output) + " 1";
    if (recipients) command += " " + shell_quote(rcpt);
    const std::string out_file = job_output_file(docroot, definition, output);
    const std::string job = command + " >" + (out_file.empty() ? std::string("/dev/null") : shell_quote(out_file)) +
                            " 2>&1\n";

    // The job text goes to at through a file of our own beside the log.
    const std::string job_file = log + ".job";
    const int job_fd = open(job_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (job_fd < 0) return fail("cannot write " + job_file + ": " + std::strerror(errno));
    const bool written = write_all(job_fd, job) && lseek(job_fd, 0, SEEK_SET) == 0;
    const int log_fd = open_target(log);
    if (!written || log_fd < 0) {
        close(job_fd);
        unlink(job_file.c_str());
        if (log_fd >= 0) close(log_fd);
        return fail("cannot write " + log);
    }
    // at runs the job in the folder it was queued from, which must still exist then.
    if (chdir(docroot.c_str()) != 0 && chdir("/") != 0) return fail("no folder to queue from");
    std::vector<std::string> args{"at", "--"};
    for (auto& w : time_words) args.push_back(w);
    const int status = run(args, job_fd, log_fd, log_fd);
    close(job_fd);
    unlink(job_file.c_str());
    close(log_fd);
    if (status != 0) return fail(status < 0 ? "cannot start at" : "at refused the job");

    // at's answer: "job <id> at <time>".
    std::string answer;
    if (FILE* in = std::fopen(log.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, in) != nullptr) {
            const auto words = words_of(line);
            if (words.size() >= 2 && (words[0] == "job" || words[0] == "Job") && all_digits(words[1])) {
                answer = words[1];
                break;
            }
        }
        std::fclose(in);
    }
    if (answer.empty()) return fail("no job id in at's answer");
    if (write_mirror(atjobs_folder(bin), answer, command) != 0) return fail("cannot keep the job's command line");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view tool = QUOR_SCHED_TOOL;
    if (tool == "batlist") {
        if (argc != 3) return fail("usage: batlist crontab|at FILE");
        const std::string_view kind = argv[1];
        if (kind == "crontab") return list_crontab(argv[2]);
        if (kind == "at") return list_at(argv[2]);
        return fail("usage: batlist crontab|at FILE");
    }
    return queue_at(argc, argv, tool == "atlistu");
}
