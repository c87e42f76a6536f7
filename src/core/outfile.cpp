#include "core/outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

namespace {

constexpr std::size_t PART_RANDOM = 6;  // the X's of mkostemp
constexpr int PENDING_SLOTS = 32;
constexpr std::size_t PENDING_PATH_MAX = 1024;
constexpr long LOCK_POLL_NANOSECONDS = 50'000'000;

struct PendingOutput {
    volatile std::sig_atomic_t used;
    bool folder;
    char path[PENDING_PATH_MAX];
};
PendingOutput pending[PENDING_SLOTS];

mode_t process_umask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

std::pair<std::string, std::string> split_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// The files of one folder level removed, then the folder; only system calls, so that a signal
// handler may use it.
void remove_folder_now(const char* path) noexcept {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                struct Entry {
                    unsigned long long ino;
                    long long off;
                    unsigned short reclen;
                    unsigned char type;
                    char name[1];
                };
                const auto* e = reinterpret_cast<const Entry*>(buffer + at);
                at += e->reclen;
                if (e->name[0] == '.' && (e->name[1] == '\0' || (e->name[1] == '.' && e->name[2] == '\0'))) continue;
                if (::unlinkat(fd, e->name, 0) != 0 && errno == EISDIR) ::unlinkat(fd, e->name, AT_REMOVEDIR);
            }
        }
        ::close(fd);
    }
    ::rmdir(path);
}

}  // namespace

std::string output_part_template(const std::string& final_path) {
    const auto [folder, name] = split_path(final_path);
    return folder + "/." + name + std::string(OUTPUT_PART_MARK) + std::string(PART_RANDOM, 'X');
}

bool is_output_part_name(std::string_view name) {
    const std::size_t tail = OUTPUT_PART_MARK.size() + PART_RANDOM;
    return name.size() > tail + 1 && name[0] == '.' && name.substr(name.size() - tail, OUTPUT_PART_MARK.size()) == OUTPUT_PART_MARK;
}

int register_pending_output(const std::string& path, bool folder) noexcept {
    if (path.size() >= PENDING_PATH_MAX) return -1;
    for (int i = 0; i < PENDING_SLOTS; ++i) {
        PendingOutput& p = pending[i];
        if (p.used) continue;
        std::memcpy(p.path, path.c_str(), path.size() + 1);
        p.folder = folder;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        p.used = 1;
        return i;
    }
    return -1;
}

void release_pending_output(int slot) noexcept {
    if (slot >= 0 && slot < PENDING_SLOTS) pending[slot].used = 0;
}

void remove_pending_outputs() noexcept {
    for (PendingOutput& p : pending) {
        if (!p.used) continue;
        if (p.folder) remove_folder_now(p.path);
        else ::unlink(p.path);
        p.used = 0;
    }
}

int OutputFile::open(const std::string& final_path, std::size_t buffer_size, mode_t mode) {
    discard();
    std::string name = output_part_template(final_path);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // mkostemp makes the file private; an output gets the mode a plain create would give it.
    ::fchmod(fd, mode & ~process_umask());
    std::FILE* stream = ::fdopen(fd, "w");
    if (stream == nullptr) {
        const int saved = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = saved;
        return -1;
    }
    final_ = final_path;
    temporary_ = std::move(name);
    slot_ = register_pending_output(temporary_);
    finished_ = false;
    file_.adopt(stream, buffer_size);
    return 0;
}

int OutputFile::finish() {
    if (finished_) return 0;
    if (!file_) {
        errno = EBADF;
        return -1;
    }
    const bool failed_before = std::ferror(file_.get()) != 0;
    const int saved = errno;
    if (file_.close() != 0 || failed_before) {
        if (errno == 0) errno = failed_before && saved != 0 ? saved : EIO;
        const int reason = errno;
        discard();
        errno = reason;
        return -1;
    }
    finished_ = true;
    return 0;
}

int OutputFile::commit() {
    if (temporary_.empty()) {
        errno = EBADF;
        return -1;
    }
    if (finish() != 0) return -1;
    if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
        const int reason = errno;
        discard();
        errno = reason;
        return -1;
    }
    temporary_.clear();
    release_pending_output(slot_);
    slot_ = -1;
    return 0;
}

void OutputFile::discard() noexcept {
    file_.close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    release_pending_output(slot_);
    slot_ = -1;
    finished_ = false;
}

bool is_replaced_folder_name(std::string_view name) {
    return name.size() == REPLACED_FOLDER_PREFIX.size() + 6 && name.starts_with(REPLACED_FOLDER_PREFIX);
}

namespace {

// The first line of a commit record, "" when there is none.
std::string record_head(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "";
    char buffer[PENDING_PATH_MAX + 4];
    ssize_t n;
    do n = ::read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return "";
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    return std::string(text.substr(0, text.find('\n')));
}

}  // namespace

int sweep_stale_outputs(const std::string& folder, std::time_t now, std::vector<std::string>* pending) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const bool part = is_output_part_name(e->d_name);
        if (!part && !is_replaced_folder_name(e->d_name)) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (part && S_ISDIR(st.st_mode)) {
            // A commit cut short: its record finishes it.
            const std::string head = record_head(path + "/" + COMMIT_RECORD_NAME);
            if (head.starts_with("T ")) {
                if (pending != nullptr) pending->push_back(path);
                continue;
            }
            if (head.starts_with("P ") && ::access((head.substr(2) + "/" + COMMIT_RECORD_NAME).c_str(), F_OK) == 0)
                continue;
        }
        if (st.st_mtime >= now - STALE_OUTPUT_AGE) continue;
        std::error_code ec;
        if (std::filesystem::remove_all(path, ec) > 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

namespace {

// Locks still held when the process ends through exit() rather than by a return through their
// owners (the end of a command stream, a fatal allocation failure): their files go too.
constexpr int HELD_LOCK_SLOTS = 8;
OutputLock* held_locks[HELD_LOCK_SLOTS];

void release_held_locks() {
    for (OutputLock*& lock : held_locks)
        if (OutputLock* l = std::exchange(lock, nullptr)) l->release();
}

void remember_held(OutputLock* lock) {
    static const bool at_end = std::atexit(release_held_locks) == 0;
    (void)at_end;
    for (OutputLock*& slot : held_locks)
        if (slot == nullptr) {
            slot = lock;
            return;
        }
}

void forget_held(OutputLock* lock) {
    for (OutputLock*& slot : held_locks)
        if (slot == lock) slot = nullptr;
}

// Whether fd is the file path names now: a lock taken on a file its holder removed (or that
// was replaced since) serialises nothing.
bool names_file(const std::string& path, int fd) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

std::string OutputLock::file_for(const std::string& lock_folder, const std::string& output_base) {
    // FNV-1a of the path: two outputs that share a lock only wait for each other.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : output_base) hash = (hash ^ c) * 1099511628211ULL;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(hash));
    return lock_folder + "/" + name;
}

int OutputLock::acquire(const std::string& lock_folder, const std::string& output_base, int wait_seconds) {
    if (fd_ >= 0 && base_ == output_base) return 0;
    release();
    // The lock folder sits in the tree's temporary folder; a tree made before it gets one.
    for (std::size_t slash = lock_folder.find('/', 1); ; slash = lock_folder.find('/', slash + 1)) {
        ::mkdir(lock_folder.substr(0, slash).c_str(), 0777);
        if (slash == std::string::npos) break;
    }
    const std::string path = file_for(lock_folder, output_base);
    // A monotonic clock: whole seconds of time() would cut the wait short by up to a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
    int fd = -1;
    for (;;) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                const int reason = errno == EINTR ? EWOULDBLOCK : errno;
                ::close(fd);
                errno = reason;
                return -1;
            }
            const struct timespec pause = {0, LOCK_POLL_NANOSECONDS};
            ::nanosleep(&pause, nullptr);
        }
        if (names_file(path, fd)) break;
        // The run we waited for removed the file as it let go: take the one at the name now.
        ::close(fd);
    }
    fd_ = fd;
    owner_ = ::getpid();
    base_ = output_base;
    path_ = path;
    // A signal that ends the run removes the file while the lock is still held.
    slot_ = register_pending_output(path_);
    remember_held(this);
    return 0;
}

void OutputLock::release() noexcept {
    if (fd_ < 0) return;
    forget_held(this);
    if (owner_ == ::getpid()) {
        // Out of the signal's list first: once the file is gone its name may be another run's.
        release_pending_output(slot_);
        // Removed while still locked, so that nobody takes a file about to go.
        ::unlink(path_.c_str());
    }
    ::close(fd_);  // closing drops the lock
    fd_ = -1;
    slot_ = -1;
    base_.clear();
    path_.clear();
}
