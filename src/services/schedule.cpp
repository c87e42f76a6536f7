// Scheduled runs: "sche=" turns a request into an at job (through the helpers atlist and
// atlistu) or a crontab entry that starts a job script, "getsche" lists the user's jobs and
// "delsche=" removes one. Every job ends in a batch run of the engine with the coded login.
#include "services/schedule.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cookie.h"
#include "core/creatdir.h"
#include "core/doctree.h"
#include "core/files.h"
#include "core/safe_name.h"
#include "core/shell.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"
#include "core/strclean.h"
#include "output/datefmt.h"
#include "services/presentation.h"

#ifndef QUOR_ATJOBS_DIR
#define QUOR_ATJOBS_DIR "drovenix/schedule/atjobs"
#endif

namespace {

constexpr const char* NO_CRONTAB = "crontab: can't";
constexpr std::string_view OUTPUT_MARKERS[] = {"_$DATE$", "_$TIME$", "_$DATE_TIME$"};
// A job id repeats only when a script of that name is left; so many tries find a free one.
constexpr int JOB_ID_TRIES = 1000;
constexpr std::size_t LOG_LINE_MAX = 4096;

constexpr const char* MSG_CANNOT_SCHEDULE = "Error: Cannot schedule report\n";
constexpr const char* MSG_UNSUCCESSFUL = "Error: Schedule unsuccesful, please try again\n";
constexpr const char* MSG_LOG_NOT_FOUND = "Error: Log file not found\n";
constexpr const char* MSG_CANNOT_DELETE = "Error: Sorry, unable to delete the specified job!\n";

std::string bin_dir(const INPUT* p) { return p->home + "/bin/"; }

// An empty setting would make the engine look for the mirrors in the home itself while the
// helpers write them elsewhere: every at job would be a stranger.
static_assert(sizeof(QUOR_ATJOBS_DIR) > 1, "QUOR_ATJOBS_DIR must name a folder");

std::string atjobs_folder(const INPUT* p) {
    const std::string setting = QUOR_ATJOBS_DIR;
    if (!setting.empty() && setting.front() == '/') return setting;
    return p->home + "/" + setting;
}

std::string user_schedule_folder(const INPUT* p) { return user_folder(p->dochome, p->user, OutputKind::Schedule); }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The environment of the helpers and of at jobs: the engine's own (the web tier starts the
// engine without the request's variables) and the run's charset.
std::vector<std::string> job_environment(const INPUT* p) {
    std::vector<std::string> env = inherited_environment();
    if (!p->charset.empty()) env.push_back("charset=" + p->charset);
    return env;
}

// Runs args (a bare name is looked up on PATH) and waits: standard input from /dev/null,
// standard output to standard error, since the engine's standard output is the protocol.
// The exit status, or -1 when it could not be started.
int run_program(const std::vector<std::string>& args, const std::vector<std::string>* env = nullptr) {
    const SpawnIo io{.out = SpawnStream::to_fd(STDERR_FILENO), .env = env, .search_path = true};
    const SpawnResult r = spawn_and_wait(args, io);
    if (!r.ran()) return -1;
    return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : 128;
}

// The lines of a file without their line ends; false when it cannot be opened.
bool read_lines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > LOG_LINE_MAX) line.resize(LOG_LINE_MAX);
        lines.push_back(std::move(line));
    }
    return true;
}

// A scratch file of the run's private folder, created new.
bool write_new_file(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    std::string_view rest = text;
    bool ok = true;
    while (ok && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ok = ok && ::fchmod(fd, mode) == 0;
    return ::close(fd) == 0 && ok;
}

// The user's crontab through "batlist crontab": 0 with its lines (none when the user has no
// crontab), or -1 when the listing was not written.
int read_crontab(const INPUT* p, const std::string& folder, std::vector<std::string>& lines, bool& none) {
    const std::string listing = folder + "/crontab.list";
    run_program({bin_dir(p) + "batlist", "crontab", listing});
    std::vector<std::string> all;
    if (!read_lines(listing, all)) return -1;
    ::unlink(listing.c_str());
    none = !all.empty() && all.front().starts_with(NO_CRONTAB);
    if (!none) lines = std::move(all);
    return 0;
}

// Replaces the user's crontab with lines; true when crontab took it.
bool install_crontab(const std::string& folder, const std::vector<std::string>& lines) {
    static int serial = 0;
    const std::string path = folder + "/crontab.new" + std::to_string(serial++);
    std::string text;
    for (const auto& line : lines) text.append(line).append("\n");
    if (!write_new_file(path, text, 0600)) return false;
    const int status = run_program({"crontab", path});
    ::unlink(path.c_str());
    return status == 0;
}

// Serialises the read, change and write of the crontab between the engine's processes.
class CrontabLock {
public:
    explicit CrontabLock(const INPUT* p) {
        const std::string folder = p->home + "/drovenix/schedule";
        ::mkdir(folder.c_str(), 0700);
        fd_ = ::open((folder + "/crontab.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CrontabLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    CrontabLock(const CrontabLock&) = delete;
    CrontabLock& operator=(const CrontabLock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A crontab word for a path: one shell word, with "%" escaped since cron reads it as a line end.
std::string crontab_word(const std::string& path) {
    std::string word;
    for (char c : shell_quote(path)) {
        if (c == '%') word += '\\';
        word += c;
    }
    return word;
}

// Month names as at reads them; a full name or its first three letters, in any case.
constexpr const char* MONTH_NAMES[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

bool number_in(std::string_view text, int low, int high) {
    if (text.empty() || text.size() > 2) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

// Days of the week as cron takes them: digits 0-7, lists with ",", rising "-" ranges.
bool weekday_field(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = text.substr(start, comma - start);
        const auto dash = item.find('-');
        if (dash == std::string_view::npos) {
            if (!number_in(item, 0, 7) || item.size() != 1) return false;
        } else {
            const std::string_view from = item.substr(0, dash), to = item.substr(dash + 1);
            if (from.size() != 1 || to.size() != 1 || !number_in(from, 0, 7) || !number_in(to, 0, 7) || from > to)
                return false;
        }
        start = comma + 1;
    }
    return true;
}

// The month of a one-time run as at's three-letter name ("Dec"): a number 1-12 or a month
// name. Empty when the text is neither; at refuses a numeric month ("Garbled time").
std::string at_month(std::string_view text) {
    for (int m = 1; m <= 12; ++m) {
        const std::string_view name = MONTH_NAMES[m - 1];
        const bool named = (text.size() == 3 || text.size() == name.size()) &&
                           iequals(text, name.substr(0, text.size()));
        const bool numbered = number_in(text, m, m);
        if (named || numbered) return std::string(name.substr(0, 3));
    }
    return std::string();
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string base_output(std::string_view output) {
    for (std::string_view marker : OUTPUT_MARKERS) {
        const auto at = output.find(marker);
        if (at != std::string_view::npos) return std::string(output.substr(0, at));
    }
    return std::string(output);
}

std::string trimmed(std::string text) {
    trim_line(text);
    return text;
}

// The decoded login's user name (before the first "/").
std::string login_user(const INPUT* p, const std::string& coded) {
    std::string plain;
    if (cookie_decode(p->cookie_key, plain, coded.c_str()) < 0) return std::string();
    return plain.substr(0, plain.find('/'));
}

// Whether an at job's command words belong to the current user.
bool my_at_job(const INPUT* p, const std::vector<std::string>& words, std::string& db_user) {
    db_user = login_user(p, words[2]);
    if (p->user_set == 1) {
        std::string_view definition = words[3];
        if (definition.starts_with("img=")) definition.remove_prefix(4);
        return definition.starts_with(p->user + "/");
    }
    return !db_user.empty() && iequals(db_user, p->user);
}

// The command words of the at job's mirror file; false when it has none of ours.
bool at_job_command(const INPUT* p, const std::string& id, std::vector<std::string>& words) {
    if (!safe_name(id)) return false;
    std::vector<std::string> lines;
    if (!read_lines(atjobs_folder(p) + "/" + id, lines)) return false;
    for (auto& line : lines) {
        if (line.starts_with("#") || line.find(p->dochome) == std::string::npos) continue;
        if (countargs(line, words, 8) >= 6) return true;
    }
    return false;
}

// The at listing written by "batlist at": id and the words of the time of each job.
struct AtListing {
    std::string id, day, time;
};
std::vector<AtListing> parse_at_listing(const std::vector<std::string>& lines) {
    std::vector<AtListing> jobs;
    for (const auto& line : lines) {
        std::vector<std::string> w;
        const int n = countargs(line, w, 9);
        if (line.starts_with("user =")) {
            if (n >= 9) jobs.push_back({w[3], w[6], w[7]});
        } else if (n >= 6) {
            jobs.push_back({w[0], w[3], w[4]});
        }
    }
    return jobs;
}

int schedule_at(INPUT* p, const ScheduleRequest& r, const std::string& coded, const std::string& definition,
                const std::string& when) {
    ScriptFolder scratch(tmp_folder(p->home));
    if (scratch.path().empty()) {
        reply("Error: Can not start a batch!\n");
        return -1;
    }
    const std::string log = scratch.path() + "/at.log";
    std::vector<std::string> args{bin_dir(p) + (r.user.empty() ? "atlist" : "atlistu"),
                                  bin_dir(p),
                                  "quorsql",
                                  p->dochome,
                                  coded,
                                  definition,
                                  r.output};
    if (!r.user.empty()) args.push_back(r.user);
    args.push_back(when);
    args.push_back(log);
    const std::vector<std::string> env = job_environment(p);
    run_program(args, &env);
    std::vector<std::string> lines;
    if (!read_lines(log, lines)) {
        reply("Error: Can not start a batch!\n");
        return -1;
    }
    for (const auto& line : lines) {
        std::vector<std::string> w;
        if (countargs(line, w, 2) >= 2 && (w[0].starts_with("job") || w[0].starts_with("Job"))) {
            reply("Id=" + w[1] + "\n");
            return 0;
        }
    }
    reply("Error: Schedule id not found, Can't schedule report\n");
    return -1;
}

// Writes the job script under a fresh id; the id, or empty when no script could be made.
std::string write_job_script(INPUT* p, const ScheduleRequest& r, const std::string& coded,
                             const std::string& definition, const std::string& stamp, std::string& script) {
    // charset comes after the copied environment, so that it wins over an inherited one.
    std::string text = std::string("#!/bin/sh\n") + SCHEDULE_JOB_MARKER + "\n" + environment_lines();
    text += "charset=" + shell_quote(p->charset) + "; export charset\n";
    text += shell_quote(bin_dir(p) + "quorsql") + " " + shell_quote(p->dochome) + " " + shell_quote(coded) + " " +
            shell_quote(definition) + " " + shell_quote(r.output) + " 1";
    if (!r.user.empty()) text += " " + shell_quote(r.user);
    text += "\n";
    const std::string folder = user_schedule_folder(p);
    for (int attempt = 0; attempt < JOB_ID_TRIES; ++attempt) {
        const std::string id = "C" + p->user + stamp + std::to_string(::getpid()) + std::to_string(p->schedule_count++);
        script = folder + "/" + id + ".vmb";
        if (write_new_file(script, text, 0700)) return id;
        if (errno != EEXIST) break;
    }
    return std::string();
}

int schedule_cron(INPUT* p, const ScheduleRequest& r, const std::string& coded, const std::string& definition) {
    std::string entry;
    // The fields are checked before anything is written.
    if (!crontab_entry(r, "x", entry)) {
        reply(MSG_CANNOT_SCHEDULE);
        return -1;
    }
    const std::string folder = user_schedule_folder(p);
    if (!isdirectory_exist(folder) && create_dir(p) < 0) {
        out_error_msg(p);
        return -1;
    }
    // Job scripts hold the coded login: only the engine's account may read them.
    ::chmod(folder.c_str(), 0700);
    CrontabLock lock(p);
    ScriptFolder scratch(tmp_folder(p->home));
    if (!lock.ok() || scratch.path().empty()) {
        reply(MSG_UNSUCCESSFUL);
        return -1;
    }
    std::vector<std::string> lines;
    bool none = false;
    if (read_crontab(p, scratch.path(), lines, none) < 0) {
        reply(MSG_LOG_NOT_FOUND);
        return -1;
    }
    const std::string stamp = make_time_string();
    if (stamp.empty()) {
        reply("Error: unable to extract time string\n");
        return -1;
    }
    std::string script;
    const std::string id = write_job_script(p, r, coded, definition, stamp, script);
    if (id.empty()) {
        reply(MSG_CANNOT_SCHEDULE);
        return -1;
    }
    crontab_entry(r, script, entry);
    lines.push_back(entry);
    if (!install_crontab(scratch.path(), lines)) {
        reply(MSG_UNSUCCESSFUL);
        return -1;
    }
    // The id is announced only once cron really holds the entry.
    std::vector<std::string> now;
    bool still_none = false;
    bool found = false;
    if (read_crontab(p, scratch.path(), now, still_none) == 0)
        for (const auto& line : now) found = found || trimmed(line) == entry;
    if (!found) {
        reply(MSG_UNSUCCESSFUL);
        return -1;
    }
    reply("Id=" + id + "\n");
    return 0;
}

int delete_cron_job(INPUT* p, std::string_view id) {
    CrontabLock lock(p);
    ScriptFolder scratch(tmp_folder(p->home));
    std::vector<std::string> lines;
    bool none = false;
    if (!lock.ok() || scratch.path().empty() || read_crontab(p, scratch.path(), lines, none) < 0) {
        reply(MSG_CANNOT_DELETE);
        return -1;
    }
    std::vector<std::string> kept;
    int removed = 0;
    for (const auto& line : lines) {
        std::vector<std::string> w;
        if (!line.starts_with("#") && countargs(line, w, 6) >= 6) {
            JobCommand job;
            // Only the named job of this user; a longer id that contains it is another job.
            if (isMyJob(p, w[5], job) == 1 && job.id == id) {
                ++removed;
                continue;
            }
        }
        kept.push_back(line);
    }
    if (removed == 0) {
        reply("Error: no such job!\n");
        return -1;
    }
    if (!install_crontab(scratch.path(), kept)) {
        reply(MSG_CANNOT_DELETE);
        return -1;
    }
    reply("Deleted!\n");
    return 0;
}

int delete_at_job(INPUT* p, const std::string& id) {
    // at numbers its jobs: anything else (an option word, say) is no job of its queue.
    if (!all_digits(id)) {
        reply("Error: couldn't find the specified job!\n");
        return -1;
    }
    ScriptFolder scratch(tmp_folder(p->home));
    const std::string listing = scratch.path() + "/at.list";
    if (!scratch.path().empty()) run_program({bin_dir(p) + "batlist", "at", listing});
    std::vector<std::string> lines;
    if (scratch.path().empty() || !read_lines(listing, lines)) {
        reply(MSG_CANNOT_DELETE);
        return -1;
    }
    bool queued = false;
    for (const auto& job : parse_at_listing(lines)) queued = queued || job.id == id;
    std::vector<std::string> words;
    std::string db_user;
    // Another user's job is answered as if it did not exist.
    if (!queued || !at_job_command(p, id, words) || !my_at_job(p, words, db_user)) {
        reply("Error: couldn't find the specified job!\n");
        return -1;
    }
    if (run_program({"at", "-r", id}) != 0) {
        reply(MSG_CANNOT_DELETE);
        return -1;
    }
    ::unlink((atjobs_folder(p) + "/" + id).c_str());
    reply("Deleted!\n");
    return 0;
}

}  // namespace

std::vector<std::string> get_sche_list(std::string_view text, int max) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size() && static_cast<int>(items.size()) < max) {
        const auto bar = text.find('|', start);
        const std::size_t end = bar == std::string_view::npos ? text.size() : bar;
        if (end > start) items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

void trim_line(std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    line.erase(end);
    std::size_t begin = 0;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    line.erase(0, begin);
}

int countargs(std::string_view text, std::vector<std::string>& words, int max) {
    std::string line(text);
    trim_line(line);
    words.clear();
    int count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        // One shell word: quotes group and are removed, a backslash takes the next character.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            const char c = line[i];
            if (c == '\'' || c == '"') {
                const auto close = line.find(c, i + 1);
                const std::size_t end = close == std::string::npos ? line.size() : close;
                word.append(line, i + 1, end - i - 1);
                i = close == std::string::npos ? line.size() : close + 1;
            } else if (c == '\\' && i + 1 < line.size()) {
                word += line[i + 1];
                i += 2;
            } else {
                word += c;
                ++i;
            }
        }
        if (count < max) words.push_back(std::move(word));
        ++count;
    }
    return count;
}

std::string make_time_string() {
    const std::time_t now = std::time(nullptr);
    char buffer[64];
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, buffer) == nullptr) return std::string();
    const std::string_view text = buffer;
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) return std::string();
    std::string stamp;
    for (char c : text.substr(blank + 1))
        if (c != ' ' && c != ':' && c != '\n') stamp += c;
    return stamp;
}

bool crontab_entry(const ScheduleRequest& r, const std::string& script, std::string& entry) {
    const std::string minute = trimmed(r.minute), hour = trimmed(r.hour);
    if (!number_in(minute, 0, 59) || !number_in(hour, 0, 23)) return false;
    std::string unit = trimmed(r.unit);
    if (r.frequency == "2") {
        // A list, not the range 6-0 that cron refuses.
        if (unit.starts_with("Weekend")) unit = "0,6";
        else translate_day(unit);
        if (!weekday_field(unit)) return false;
        entry = minute + " " + hour + " * * " + unit + " " + crontab_word(script);
    } else {
        if (!number_in(unit, 1, 31)) return false;
        entry = minute + " " + hour + " " + unit + " * * " + crontab_word(script);
    }
    return true;
}

std::string at_time(const ScheduleRequest& r, std::string& when) {
    const std::string hour = trimmed(r.hour), minute = trimmed(r.minute), day = trimmed(r.day),
                      year = trimmed(r.year);
    const std::string month = at_month(trimmed(r.month));
    if (!number_in(hour, 0, 23)) return "Hour";
    if (!number_in(minute, 0, 59)) return "Min";
    if (month.empty()) return "Month";
    if (!number_in(day, 1, 31)) return "Day";
    if (year.size() != 4 || !all_digits(year)) return "Year";
    // at takes no one-digit minute ("8:5" is garbled to it).
    when = hour + ":" + (minute.size() == 1 ? "0" : "") + minute + " " + month + " " + day + ", " + year;
    return std::string();
}

int replaceCMRParamList(INPUT* p, std::string& definition) {
    const auto cmr = definition.find(".cmr");
    const auto semicolon = cmr == std::string::npos ? cmr : definition.find(';', cmr);
    if (semicolon == std::string::npos) return 0;
    const std::string name = definition.substr(0, semicolon);
    // A name that would leave the user's folder is refused later, by the path check.
    if (!safe_name(p->user) || !safe_relative_path(name)) return 0;
    const std::string path = user_folder(p->dochome, p->user, OutputKind::Rpt) + "/" + name;
    std::string merged;
    // Run values that do not fit the presentation would only make a job that fails.
    if (buildCMRParamList(p, path, std::string_view(definition).substr(semicolon + 1), merged) < 0) return -1;
    definition = name + ";" + merged;
    return 0;
}

int isMyJob(INPUT* p, const std::string& path, JobCommand& job) {
    if (!path.ends_with(".vmb")) return 0;
    // Only scripts of this document tree.
    if (!path.starts_with(users_folder(p->dochome) + "/")) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t first_end = text.find('\n');
    const std::string head_marker = "\n" + std::string(SCHEDULE_JOB_MARKER) + "\n";
    if (first_end == std::string::npos || text.compare(first_end, head_marker.size(), head_marker) != 0) return 0;
    const auto sched = path.find("/schedule/");
    if (sched == std::string::npos) return 0;
    std::string id = path.substr(sched + 10);
    id = id.substr(0, id.find('.'));
    for (char& c : id)
        if (c == '/') c = ' ';
    trim_line(id);
    const auto user_at = path.find("/user/");
    const std::string rest = path.substr(user_at + 6);
    const std::string owner = rest.substr(0, rest.find('/'));
    // The command line is the first line after the exported variables (whose values may run
    // over several lines), and the last line.
    const std::size_t at = environment_lines_end(text, first_end + head_marker.size());
    std::string command = text.substr(at);
    if (command.ends_with('\n')) command.pop_back();
    if (command.ends_with('\r')) command.pop_back();
    if (command.empty() || command.find('\n') != std::string::npos) return 0;
    std::vector<std::string> words;
    if (countargs(command, words, 6) < 6) return 0;
    const std::string db_user = login_user(p, words[2]);
    const bool mine = p->user_set == 1 ? owner == p->user : !db_user.empty() && iequals(db_user, p->user);
    if (!mine) return 0;
    job = {words[0], words[1], words[2], words[4], id};
    return 1;
}

int call_scheduler(INPUT* p, ScheduleRequest* r, std::string_view text) {
    const std::string login = r->login;
    *r = ScheduleRequest{};
    r->login = login;
    // Values are kept whole: one too long for its field is refused below, never cut.
    struct Field {
        std::string_view key;
        std::string ScheduleRequest::*value;
        std::size_t cap;
    };
    const Field fields[] = {
        {"Hour=", &ScheduleRequest::hour, SCHEDULE_FIELD_CAP},
        {"Min=", &ScheduleRequest::minute, SCHEDULE_FIELD_CAP},
        {"Freq=", &ScheduleRequest::frequency, SCHEDULE_FIELD_CAP},
        {"Def=", &ScheduleRequest::definition, SCHEDULE_DEF_CAP},
        {"Unit=", &ScheduleRequest::unit, SCHEDULE_FIELD_CAP},
        {"Out=", &ScheduleRequest::output, SCHEDULE_OUT_CAP},
        {"Day=", &ScheduleRequest::day, SCHEDULE_FIELD_CAP},
        {"Month=", &ScheduleRequest::month, SCHEDULE_FIELD_CAP},
        {"Year=", &ScheduleRequest::year, SCHEDULE_FIELD_CAP},
    };
    for (const std::string& item : get_sche_list(text)) {
        const std::string_view v = item;
        bool matched = false;
        for (const Field& f : fields) {
            if (matched || !v.starts_with(f.key)) continue;
            matched = true;
            const std::string_view value = v.substr(f.key.size());
            if (value.size() >= f.cap) {
                if (f.key == "Def=")
                    reply(sqformat(p, "SQ0569", msg_args(static_cast<int>(SCHEDULE_DEF_CAP))) + "\n");
                else
                    reply(sqformat(p, "SQ0571", msg_args(f.key.substr(0, f.key.size() - 1))) + "\n");
                return -1;
            }
            (r->*f.value).assign(value);
        }
        if (matched) continue;
        if (v.starts_with("Pdf=")) r->pdf = v.substr(4).starts_with("y") ? "7" : "1";
        else if (v.starts_with("User=")) r->user.assign(v.substr(5));
    }
    remove_semicolon(r->definition);
    if (replaceCMRParamList(p, r->definition) < 0) {
        out_error_msg(p);
        return -1;
    }
    if (check_file(r->output, p) < 0) {
        const std::string message = p->errmsg.substr(0, p->errmsg.find('\n'));
        reply(message + ", Can't schedule report.\n");
        return -1;
    }
    return schedule_report(p, r);
}

int schedule_report(INPUT* p, ScheduleRequest* r) {
    // The time of a one-time run is checked before anything is written or started.
    std::string when = "now";
    if (r->frequency == "1" && !p->use_gsche) {
        const std::string refused = at_time(*r, when);
        if (!refused.empty()) {
            reply(sqformat(p, "SQ0571", msg_args(refused)) + "\n");
            return -1;
        }
    }
    const std::string base = base_output(r->output);
    // The definition and the output name become paths of the batch run: both stay inside the
    // user's folders.
    std::string_view def_file = r->definition;
    if (def_file.starts_with("img=")) def_file.remove_prefix(4);
    def_file = def_file.substr(0, def_file.find(';'));
    if (!safe_name(p->user) || !safe_relative_path(def_file) || !safe_name(r->output) || !safe_name(base)) {
        reply(INVALID_DOCUMENT_PATH);
        return -1;
    }
    ::unlink((user_schedule_folder(p) + "/" + base + ".log").c_str());
    ::unlink((user_schedule_folder(p) + "/" + base + ".out").c_str());
    std::string coded;
    cookie_create(p->cookie_key, r->login, coded);
    const std::string definition = r->definition.starts_with("img=")
                                       ? "img=" + p->user + "/rpt/" + r->definition.substr(4)
                                       : p->user + "/rpt/" + r->definition;
    if (p->use_gsche) {
        std::string line = "cmd=%QUORHOME%/bin@~quorsql@~%QUORDOC%@~" + coded + "@~\"" + definition + "\"@~" +
                           r->output + "@~1@~";
        if (!r->user.empty()) line += "\"" + r->user + "\"@~";
        reply(line + "\n");
        return 0;
    }
    if (r->frequency == "0" || r->frequency == "1") {
        // The at job's output file goes into the user's schedule folder.
        const std::string folder = user_schedule_folder(p);
        if (!isdirectory_exist(folder) && create_dir(p) < 0) {
            out_error_msg(p);
            return -1;
        }
        ::chmod(folder.c_str(), 0700);
        return schedule_at(p, *r, coded, definition, when);
    }
    return schedule_cron(p, *r, coded, definition);
}

int get_schedule(INPUT* p) {
    ScriptFolder scratch(tmp_folder(p->home));
    std::vector<std::string> lines;
    bool none = false;
    if (scratch.path().empty() || read_crontab(p, scratch.path(), lines, none) < 0) {
        reply(MSG_LOG_NOT_FOUND);
        return -1;
    }
    std::string listing;
    for (const auto& line : lines) {
        if (line.starts_with("#")) continue;
        std::vector<std::string> w;
        if (countargs(line, w, 6) < 6) continue;
        JobCommand job;
        if (isMyJob(p, w[5], job) != 1) continue;
        listing += job.id + "|" + w[2] + "|" + w[1] + ":" + w[0] + "|" + login_user(p, job.login) + "|" + job.output +
                   ".rpt;";
    }
    const std::string at_list = scratch.path() + "/at.list";
    run_program({bin_dir(p) + "batlist", "at", at_list});
    std::vector<std::string> at_lines;
    read_lines(at_list, at_lines);
    for (const auto& job : parse_at_listing(at_lines)) {
        std::vector<std::string> words;
        std::string db_user;
        if (!at_job_command(p, job.id, words) || !my_at_job(p, words, db_user)) continue;
        // A time with seconds loses them.
        std::string time = job.time;
        if (std::count(time.begin(), time.end(), ':') > 1) time.erase(time.rfind(':'));
        listing += job.id + "|" + job.day + "|" + time + "|" + db_user + "|" + words[4] + ".rpt;";
    }
    reply(listing.empty() ? ";\n" : listing + "\n");
    return 0;
}

int del_schedule(INPUT* p, std::string_view job) {
    const std::string id = trimmed(std::string(job));
    if (id.empty()) return 0;
    if (id.starts_with("C") || id.find('_') != std::string::npos) return delete_cron_job(p, id);
    return delete_at_job(p, id);
}
