#include "core/outstage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "core/doctree.h"
#include "core/files.h"
#include "core/input.h"
#include "core/outfile.h"
#include "core/safe_name.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"

namespace {

// Files of a run renamed over their old version before the others are moved aside first: a
// small request (a page and its CSV) keeps doing the cheapest thing.
constexpr int FILES_REPLACED_IN_PLACE = 8;
// Moved files up to this many are removed in this process; a larger set is left to a
// detached process.
constexpr int BACKGROUND_REMOVAL_FILES = 64;
// The new set's list waits in the staging folder of the set's place under this name.
constexpr const char* NEW_SET_LIST_NAME = ".set";

RenameFunction commit_rename_function = nullptr;

int rename_file(const std::string& from, const std::string& to) {
    return commit_rename_function != nullptr ? commit_rename_function(from.c_str(), to.c_str())
                                             : ::rename(from.c_str(), to.c_str());
}

// Process-wide, not per run: the signal handler reads whether a commit has begun and keeps
// the signal that asked to end meanwhile.
volatile std::sig_atomic_t committing = 0;
volatile std::sig_atomic_t kept_signal = 0;

// The files moved aside and their folders are the process's too: they go when the process
// ends (or at remove_replaced_files), whichever run moved them.
// Room for the few folders a run replaces files in, made once: a run's rows and files cost
// the same allocations whether or not an earlier run of the process moved files aside.
constexpr std::size_t REPLACED_FOLDERS_ROOM = 8;

std::vector<std::string>& replaced_folders() {
    static std::vector<std::string> folders = [] {
        std::vector<std::string> v;
        v.reserve(REPLACED_FOLDERS_ROOM);
        return v;
    }();
    return folders;
}
int replaced_in_place = 0;
int moved_files = 0;

void remove_folders(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

std::pair<std::string, std::string> split_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Blocks every signal that can be caught for the life of the object.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

// Renames the file at path into the hidden folder of replaced files of its folder; aside gets
// where it went. 1 moved, 0 nothing there, -1 the move failed (errno).
int move_to_replaced(const std::string& path, std::string& aside) {
    const auto [folder, name] = split_path(path);
    const std::string prefix = folder + "/" + std::string(REPLACED_FOLDER_PREFIX);
    auto& folders = replaced_folders();
    auto it = std::find_if(folders.begin(), folders.end(), [&](const std::string& f) {
        return f.size() == prefix.size() + 6 && f.compare(0, prefix.size(), prefix) == 0;
    });
    if (it == folders.end()) {
        // A fresh folder of our own (mode 0700, a new name), never one found there.
        std::string made = prefix + "XXXXXX";
        if (::mkdtemp(made.data()) == nullptr) return -1;
        static const bool at_end = std::atexit(remove_replaced_files) == 0;
        (void)at_end;
        folders.push_back(made);
        it = folders.end() - 1;
    }
    std::string to = *it + "/" + name;
    if (rename_file(path, to) != 0) return errno == ENOENT ? 0 : -1;
    ++moved_files;
    aside = std::move(to);
    return 1;
}

// Moves the old file at a name the commit is about to fill out of the way, so that a failed
// commit can put it back. 1 moved, 0 nothing to keep (no file, or something the rename
// replaces or refuses), -1 failed (errno).
int set_aside(const std::string& target, std::string& aside) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISREG(st.st_mode)) return 0;
    return move_to_replaced(target, aside);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes text into a new file at path. 0, or -1 with errno (the file is removed).
int write_new_file(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    bool ok = true;
    while (ok && !text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!ok && errno == 0) errno = EIO;
    if (::close(fd) != 0) ok = false;
    if (ok) return 0;
    const int reason = errno;
    ::unlink(path.c_str());
    errno = reason;
    return -1;
}

// The lines of a small file of ours. 1 read, 0 no such file, -1 unreadable (errno).
int read_lines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    File in(path, "r");
    if (!in) return errno == ENOENT ? 0 : -1;
    std::string text;
    if (!read_rest(in, text)) {
        if (errno == 0) errno = EIO;
        return -1;
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return 1;
}

// The names in a folder, read at once instead of looking at each name by itself.
bool list_names(const std::string& folder, OutputStage::NameSet& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (const dirent* e = ::readdir(dir)) names.emplace(e->d_name);
    ::closedir(dir);
    return true;
}

bool digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<n>", "<n>_<m>" or "r<n>_<m>": the numbered, drill-level and member page forms.
bool page_number(std::string_view s) {
    if (!s.empty() && s[0] == 'r') s.remove_prefix(1);
    const std::size_t cut = s.find('_');
    if (cut == std::string_view::npos) return digits(s);
    return digits(s.substr(0, cut)) && digits(s.substr(cut + 1));
}

// A page of the output stem by the name patterns sets had before they listed their files:
// "<stem>__<n>.htm" with its drill and member forms, and the alert pages.
bool pattern_page(std::string_view name, std::string_view stem) {
    const std::string head = std::string(stem) + "__";
    const std::string alert_head = std::string(stem) + ALERT_PAGE_MARKER;
    if (name.starts_with(alert_head) && name.ends_with(".html")) return true;
    if (!name.starts_with(head) || !name.ends_with(".htm")) return false;
    return page_number(name.substr(head.size(), name.size() - head.size() - 4));
}

// What one commit moves: per folder, in the order of the commit, the names it fills. The
// last folder is the set's place, the folder of the run's first file.
struct CommitPlan {
    struct Folder {
        std::string final_folder;
        std::string staging;
        std::vector<std::string> names;
    };
    std::string stem;
    std::vector<Folder> folders;

    const Folder& place() const { return folders.back(); }
    std::string record_path() const { return place().staging + "/" + COMMIT_RECORD_NAME; }
};

// The set list names files relative to the folder above the set's place, so that it also
// holds the files of folders beside it (a cube's folder beside its page).
std::string set_root(const std::string& place) { return split_path(place).first; }

std::string set_list_path(const std::string& place, const std::string& stem) {
    return place + "/." + stem + SET_LIST_SUFFIX;
}

// What the entries of the files in folder begin with: "" in the root itself, "<folder>/"
// below it. false when the folder is not below the root (its files are not listed).
bool entry_head(const std::string& root, const std::string& folder, std::string& head) {
    head.clear();
    if (folder == root) return true;
    if (folder.size() <= root.size() + 1 || folder.compare(0, root.size(), root) != 0 || folder[root.size()] != '/')
        return false;
    head = folder.substr(root.size() + 1) + "/";
    return true;
}

// A line of a set list we follow: a plain relative path of visible names.
bool set_entry(std::string_view entry) {
    if (!safe_relative_path(entry) || entry.find('\\') != std::string_view::npos) return false;
    for (std::size_t at = 0; at <= entry.size();) {
        const std::size_t slash = std::min(entry.find('/', at), entry.size());
        if (slash == at || entry[at] == '.') return false;
        at = slash + 1;
    }
    return true;
}

std::string set_list_text(const CommitPlan& plan) {
    const std::string root = set_root(plan.place().final_folder);
    std::string text, head;
    for (const CommitPlan::Folder& f : plan.folders) {
        if (!entry_head(root, f.final_folder, head)) continue;
        for (const std::string& name : f.names) text += head + name + "\n";
    }
    return text;
}

std::string record_text(const CommitPlan& plan) {
    std::string text = "T " + plan.stem + "\n";
    for (const CommitPlan::Folder& f : plan.folders) {
        text += "F " + f.final_folder + "\nS " + f.staging + "\n";
        for (const std::string& name : f.names) text += "N " + name + "\n";
    }
    return text;
}

// A commit record read back; false when it is not one (or not one this code wrote).
bool read_record(const std::string& path, CommitPlan& plan) {
    std::vector<std::string> lines;
    if (read_lines(path, lines) != 1 || lines.empty() || !lines[0].starts_with("T ")) return false;
    plan.stem = lines[0].substr(2);
    plan.folders.clear();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.starts_with("F ") && i + 1 < lines.size() && lines[i + 1].starts_with("S ")) {
            CommitPlan::Folder f;
            f.final_folder = l.substr(2);
            f.staging = lines[++i].substr(2);
            // A staging folder lies in its output folder.
            const auto [folder, name] = split_path(f.staging);
            if (folder != f.final_folder || !is_output_part_name(name)) return false;
            plan.folders.push_back(std::move(f));
        } else if (l.starts_with("N ") && !plan.folders.empty() && safe_name(l.substr(2))) {
            plan.folders.back().names.push_back(l.substr(2));
        } else {
            return false;
        }
    }
    return !plan.folders.empty() && !plan.stem.empty();
}

// Marks the staging folders of the commit and writes the new set's list and the commit
// record into the set's place: from the record on, the next run can finish the commit. 0, or
// -1 with errno (what was written is removed).
int write_records(const CommitPlan& plan) {
    const std::string place_staging = plan.place().staging;
    for (const CommitPlan::Folder& f : plan.folders) {
        if (f.staging == place_staging) continue;
        if (write_new_file(f.staging + "/" + COMMIT_RECORD_NAME, "P " + place_staging + "\n") != 0) return -1;
    }
    if (write_new_file(place_staging + "/" + NEW_SET_LIST_NAME, set_list_text(plan)) != 0) return -1;
    return write_new_file(plan.record_path(), record_text(plan));
}

// Puts every file the staging folders still hold in place. Any state a commit leaves is
// finished by it: a file already moved is no longer staged. 0, or -1 with errno.
int place_remaining(const CommitPlan& plan) {
    for (const CommitPlan::Folder& f : plan.folders) {
        for (const std::string& name : f.names) {
            const std::string staged = f.staging + "/" + name;
            if (!exists(staged)) continue;
            const std::string target = f.final_folder + "/" + name;
            std::string aside;
            if (set_aside(target, aside) < 0 || rename_file(staged, target) != 0) return -1;
        }
    }
    return 0;
}

// Moves aside the files of the previous set that the new one lacks: those of its list, or,
// for a set made before lists, the pages found by the old name patterns in the new set's
// folders. Then the new list takes the old one's place. A file that cannot be retired stays,
// beside a whole new set.
void retire_previous_set(const CommitPlan& plan) {
    const std::string& place = plan.place().final_folder;
    const std::string root = set_root(place);
    const std::string list = set_list_path(place, plan.stem);
    std::vector<std::string> old;
    const int listed = read_lines(list, old);
    if (listed > 0) {
        OutputStage::NameSet now;
        std::string head;
        for (const CommitPlan::Folder& f : plan.folders) {
            if (!entry_head(root, f.final_folder, head)) continue;
            for (const std::string& name : f.names) now.insert(head + name);
        }
        for (const std::string& entry : old)
            if (set_entry(entry) && !now.contains(entry)) move_aside(root + "/" + entry, true);
    } else if (listed == 0) {
        for (const CommitPlan::Folder& f : plan.folders) {
            const OutputStage::NameSet made(f.names.begin(), f.names.end());
            DIR* dir = ::opendir(f.final_folder.c_str());
            if (dir == nullptr) continue;
            std::vector<std::string> pages;
            while (const dirent* e = ::readdir(dir))
                if (pattern_page(e->d_name, plan.stem) && !made.contains(std::string_view(e->d_name)))
                    pages.emplace_back(e->d_name);
            ::closedir(dir);
            for (const std::string& name : pages) move_aside(f.final_folder + "/" + name, true);
        }
    }
    const std::string waiting = plan.place().staging + "/" + NEW_SET_LIST_NAME;
    if (exists(waiting)) rename_file(waiting, list);
}

// The record goes first: without it what is left of the staging folders is only swept.
void remove_commit(const CommitPlan& plan) {
    ::unlink(plan.record_path().c_str());
    for (const CommitPlan::Folder& f : plan.folders) {
        std::error_code ec;
        std::filesystem::remove_all(f.staging, ec);
    }
}

// Finishes a commit from its record. 0, or -1 with errno (the record stays).
int finish_commit(const CommitPlan& plan) {
    const SignalsHeld held;
    if (place_remaining(plan) != 0) return -1;
    retire_previous_set(plan);
    remove_commit(plan);
    return 0;
}

// The folder of the set list's entries that are not in place itself.
std::vector<std::string> set_list_folders(const std::string& place, const std::string& stem) {
    std::vector<std::string> entries, folders;
    if (read_lines(set_list_path(place, stem), entries) <= 0) return folders;
    const std::string root = set_root(place);
    for (const std::string& entry : entries) {
        const std::size_t slash = entry.rfind('/');
        if (!set_entry(entry)) continue;
        const std::string folder = slash == std::string::npos ? root : root + "/" + entry.substr(0, slash);
        if (folder != place && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

}  // namespace

void set_commit_rename(RenameFunction rename) noexcept { commit_rename_function = rename; }

bool commit_begun() noexcept { return committing != 0; }

void hold_termination(int sig) noexcept {
    if (kept_signal == 0) kept_signal = sig;
}

int held_termination() noexcept { return kept_signal; }

void end_commit_protection() noexcept {
    committing = 0;
    kept_signal = 0;
}

bool move_aside(const std::string& path, bool always) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_size == 0 && !always)) return false;
    if (++replaced_in_place <= FILES_REPLACED_IN_PLACE && !always) return false;
    std::string aside;
    return move_to_replaced(path, aside) == 1;
}

int open_replacing(File& file, const std::string& path, std::size_t buffer_size) {
    move_aside(path);
    return open_output(file, path, buffer_size);
}

void remove_replaced_files() {
    auto& folders = replaced_folders();
    replaced_in_place = 0;
    if (folders.empty()) return;
    const bool background = moved_files >= BACKGROUND_REMOVAL_FILES;
    moved_files = 0;
    const pid_t child = background ? ::fork() : -1;
    if (child == 0) {
        // The remover runs on in a grandchild of its own session, holding none of the
        // request's files: whoever reads the reply sees its end when this program ends, and a
        // supervisor that ends the request's process group does not end the removal.
        if (::fork() == 0) {
            ::setsid();
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
            ::close_range(3, ~0U, 0);
            remove_folders(folders);
        }
        ::_exit(0);
    }
    if (child > 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    } else {
        remove_folders(folders);
    }
    folders.clear();
}

bool OutputStage::begin_set(const std::string& place) {
    // The run goes on to another output: a signal kept while the last one was committed ends
    // it now, before anything of this one exists.
    if (commit_begun()) {
        const int sig = held_termination();
        end_commit_protection();
        if (sig != 0) ::raise(sig);
    }
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> pending;
    sweep_stale_outputs(place, now, &pending);
    swept_.insert(place);
    if (stem_.empty()) return true;
    for (const std::string& staging : pending) {
        CommitPlan plan;
        if (!read_record(staging + "/" + COMMIT_RECORD_NAME, plan) || plan.stem != stem_ ||
            split_path(plan.place().staging).second != split_path(staging).second)
            continue;
        if (finish_commit(plan) != 0) return false;
    }
    // The output's own folders beside its place: temporaries of a killed run there are found
    // though this run may not write there.
    std::vector<std::string> own = set_list_folders(place, stem_);
    own.push_back(place + "/" + stem_);
    for (const std::string& folder : own)
        if (swept_.insert(folder).second) sweep_stale_outputs(folder, now);
    return true;
}

std::string OutputStage::path_for(const std::string& final_path) {
    const auto [folder, name] = split_path(final_path);
    if (name == COMMIT_RECORD_NAME || name == NEW_SET_LIST_NAME) {
        errno = EINVAL;
        return "";
    }
    const std::string& wanted = folder;  // a lambda cannot name a structured binding in every compiler
    auto it = std::find_if(folders_.begin(), folders_.end(), [&](const Folder& f) { return f.final_folder == wanted; });
    if (it == folders_.end()) {
        ::mkdir(folder.c_str(), 0777);
        if (folders_.empty()) {
            if (!begin_set(folder)) return "";
        } else if (swept_.insert(folder).second) {
            // Runs killed without a chance to clean up left their temporaries here.
            sweep_stale_outputs(folder, std::time(nullptr));
        }
        std::string staging = output_part_template(final_path);
        if (::mkdtemp(staging.data()) == nullptr) return "";
        ::chmod(staging.c_str(), 0755 & ~[] {
            const mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }());
        Folder f;
        f.final_folder = folder;
        f.staging = staging;
        f.slot = register_pending_output(staging, true);
        folders_.push_back(std::move(f));
        it = folders_.end() - 1;
    }
    if (it->named.insert(name).second) it->names.push_back(name);
    return it->staging + "/" + name;
}

int OutputStage::commit() {
    // From here a signal that asks the run to end waits for its end. Not for a few files of
    // another output's set (pictures drawn for a page), committed while that output is made.
    if (!stem_.empty()) committing = 1;
    CommitPlan plan;
    plan.stem = stem_;
    for (auto f = folders_.rbegin(); f != folders_.rend(); ++f) {
        CommitPlan::Folder c;
        c.final_folder = f->final_folder;
        c.staging = f->staging;
        // A name a writer asked for but never made (an optional file) is skipped.
        NameSet made;
        const bool staged_listed = list_names(f->staging, made);
        for (auto n = f->names.rbegin(); n != f->names.rend(); ++n)
            if (staged_listed ? made.contains(*n) : exists(f->staging + "/" + *n)) c.names.push_back(*n);
        plan.folders.push_back(std::move(c));
    }
    // A set is known by its list once a commit has made one; a commit of no file at all
    // leaves the previous set as it was.
    const bool whole_set = !stem_.empty() && std::any_of(plan.folders.begin(), plan.folders.end(),
                                                         [](const CommitPlan::Folder& f) { return !f.names.empty(); });
    int failure = 0;
    bool keep_record = false;
    {
        const SignalsHeld held;
        if (whole_set && write_records(plan) != 0) {
            failure = errno;
        } else if (whole_set) {
            // The record finishes this commit if the run dies: a signal must not take the
            // staging folders away any more.
            for (Folder& f : folders_) release_pending_output(std::exchange(f.slot, -1));
        }
        // What has been done, for putting back the previous set.
        struct Step {
            std::size_t folder = 0, name = 0;
            std::string aside;
        };
        std::vector<Step> done;
        Step failed;
        bool failed_moved_aside = false;
        for (std::size_t fi = 0; failure == 0 && fi < plan.folders.size(); ++fi) {
            const CommitPlan::Folder& f = plan.folders[fi];
            // One reading of the folder tells which new names are there already: only those
            // have an old file to move aside.
            NameSet present;
            const bool listed = list_names(f.final_folder, present);
            for (std::size_t ni = 0; failure == 0 && ni < f.names.size(); ++ni) {
                const std::string& name = f.names[ni];
                const std::string target = f.final_folder + "/" + name;
                Step step{fi, ni, {}};
                if ((!listed || present.contains(name)) && set_aside(target, step.aside) < 0) {
                    failure = errno;
                } else if (rename_file(f.staging + "/" + name, target) != 0) {
                    failure = errno;
                    failed = std::move(step);
                    failed_moved_aside = !failed.aside.empty();
                } else {
                    done.push_back(std::move(step));
                }
            }
        }
        if (failure != 0 && (!done.empty() || failed_moved_aside)) {
            // Put back what was moved: the new files into the staging folders, the old ones
            // to their names, the last moved first.
            bool restored = !failed_moved_aside ||
                            rename_file(failed.aside, plan.folders[failed.folder].final_folder + "/" +
                                                          plan.folders[failed.folder].names[failed.name]) == 0;
            for (auto s = done.rbegin(); restored && s != done.rend(); ++s) {
                const CommitPlan::Folder& f = plan.folders[s->folder];
                const std::string& name = f.names[s->name];
                const std::string target = f.final_folder + "/" + name;
                restored = rename_file(target, f.staging + "/" + name) == 0 &&
                           (s->aside.empty() || rename_file(s->aside, target) == 0);
            }
            // Neither set is whole: finishing the new one is all that is left.
            if (!restored && place_remaining(plan) == 0) failure = 0;
            else if (!restored && whole_set) keep_record = true;
        }
        if (failure == 0 && whole_set) retire_previous_set(plan);
        if (whole_set && !keep_record) ::unlink(plan.record_path().c_str());
    }
    const std::vector<std::string> held = std::move(held_);
    const std::vector<std::function<void()>> after = std::move(after_);
    held_.clear();
    after_.clear();
    if (keep_record) folders_.clear();  // the next run of the output finishes the commit
    discard();
    if (failure != 0) {
        remove_replaced_files();
        errno = failure;
        return -1;
    }
    for (const std::string& text : held) reply(text);
    for (const std::function<void()>& action : after) action();
    // The replaced files are released once the reply is out.
    remove_replaced_files();
    return 0;
}

void OutputStage::discard() noexcept {
    for (Folder& f : folders_) {
        std::error_code ec;
        std::filesystem::remove_all(f.staging, ec);
        release_pending_output(f.slot);
    }
    folders_.clear();
    held_.clear();
    after_.clear();
}

std::string staged_output_path(INPUT* pinput, const std::string& final_path) {
    if (!pinput->stage) return final_path;
    return pinput->stage->path_for(final_path);
}

int take_output_lock(INPUT* pinput, const std::string& output_base) {
    return take_output_lock(pinput, output_base, pinput->repname);
}

int take_output_lock(INPUT* pinput, const std::string& output_base, std::string_view shown_name) {
    if (pinput->output_lock.acquire(lock_folder(pinput->dochome), output_base) == 0 || errno != EWOULDBLOCK) return 0;
    return set_errmsg(pinput, "Error: the output " + std::string(shown_name) +
                                  " is being written by another run; it was not replaced, try again later\n");
}
