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

#include "core/files.h"
#include "core/input.h"
#include "core/outfile.h"
#include "core/stdout_reply.h"

namespace {

// Files of a run renamed over their old version before the others are moved aside first: a
// small request (a page and its CSV) keeps doing the cheapest thing.
constexpr int FILES_REPLACED_IN_PLACE = 8;
// Moved files up to this many are removed in this process; a larger set is left to a
// detached process.
constexpr int BACKGROUND_REMOVAL_FILES = 64;

std::vector<std::string>& replaced_folders() {
    static std::vector<std::string> folders;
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

}  // namespace

bool move_aside(const std::string& path, bool always) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_size == 0 && !always)) return false;
    if (++replaced_in_place <= FILES_REPLACED_IN_PLACE && !always) return false;
    const auto [folder, name] = split_path(path);
    const std::string prefix = folder + "/" + std::string(REPLACED_FOLDER_PREFIX);
    auto& folders = replaced_folders();
    auto it = std::find_if(folders.begin(), folders.end(), [&](const std::string& f) {
        return f.size() == prefix.size() + 6 && f.compare(0, prefix.size(), prefix) == 0;
    });
    if (it == folders.end()) {
        // A fresh folder of our own (mode 0700, a new name), never one found there.
        std::string made = prefix + "XXXXXX";
        if (::mkdtemp(made.data()) == nullptr) return false;
        static const bool at_end = std::atexit(remove_replaced_files) == 0;
        (void)at_end;
        folders.push_back(made);
        it = folders.end() - 1;
    }
    if (::rename(path.c_str(), (*it + "/" + name).c_str()) != 0) return false;
    ++moved_files;
    return true;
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

std::string OutputStage::path_for(const std::string& final_path) {
    const auto [folder, name] = split_path(final_path);
    const std::string& wanted = folder;  // a lambda cannot name a structured binding in every compiler
    auto it = std::find_if(folders_.begin(), folders_.end(), [&](const Folder& f) { return f.final_folder == wanted; });
    if (it == folders_.end()) {
        ::mkdir(folder.c_str(), 0777);
        // Runs killed without a chance to clean up left their temporaries here.
        sweep_stale_outputs(folder, std::time(nullptr));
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

namespace {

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

}  // namespace

bool OutputStage::retire_old_pages(const Folder& folder, NameSet& taken) const {
    if (stem_.empty()) return false;
    DIR* dir = ::opendir(folder.final_folder.c_str());
    if (dir == nullptr) return false;
    std::vector<std::string> old;
    const std::string head = stem_ + "__";
    const std::string alert_head = stem_ + ALERT_PAGE_MARKER;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (folder.named.contains(name)) {
            taken.emplace(name);
            continue;
        }
        const bool alert_page = name.starts_with(alert_head) && name.ends_with(".html");
        if (!alert_page && (!name.starts_with(head) || !name.ends_with(".htm"))) continue;
        if (!alert_page && !page_number(name.substr(head.size(), name.size() - head.size() - 4))) continue;
        old.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : old) move_aside(folder.final_folder + "/" + name, true);
    return true;
}

namespace {

// The names in a folder, read at once instead of looking at each name by itself.
bool list_names(const std::string& folder, OutputStage::NameSet& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (const dirent* e = ::readdir(dir)) names.emplace(e->d_name);
    ::closedir(dir);
    return true;
}

}  // namespace

int OutputStage::commit() {
    int failure = 0;
    {
        const SignalsHeld held;
        for (auto f = folders_.rbegin(); f != folders_.rend(); ++f) {
            // Pages of the previous set beyond the new one's go first: no link reaches them.
            // The same reading of the folder tells which of the new names are there already:
            // only those have an old file to move aside.
            NameSet taken;
            const bool listed = retire_old_pages(*f, taken);
            NameSet made;
            const bool staged_listed = list_names(f->staging, made);
            for (auto n = f->names.rbegin(); n != f->names.rend(); ++n) {
                const std::string staged = f->staging + "/" + *n;
                struct stat st {};
                // A name a writer asked for but never made (an optional file) is skipped.
                if (staged_listed ? !made.contains(*n) : ::lstat(staged.c_str(), &st) != 0) continue;
                const std::string target = f->final_folder + "/" + *n;
                if (!listed || taken.contains(*n)) move_aside(target);
                if (failure == 0 && ::rename(staged.c_str(), target.c_str()) != 0) failure = errno;
            }
        }
    }
    const std::vector<std::string> held = std::move(held_);
    const std::vector<std::function<void()>> after = std::move(after_);
    held_.clear();
    after_.clear();
    discard();
    if (failure != 0) {
        errno = failure;
        return -1;
    }
    for (const std::string& text : held) reply(text);
    for (const std::function<void()>& action : after) action();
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
