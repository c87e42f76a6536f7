#include "core/tmpsweep.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace {

// nftw gives no user pointer: the sweep of one process at a time.
std::time_t cutoff = 0;
std::string stamp_path;
std::string locks_path;
int removed = 0;

bool below(std::string_view path, std::string_view folder) {
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

int visit(const char* path, const struct stat* st, int kind, struct FTW* ftw) {
    if (ftw->level == 0) return 0;  // the folder itself stays
    if (stamp_path == path) return 0;
    // A lock file keeps its time while a run holds it for days; its holder removes it.
    if (below(path, locks_path)) return 0;
    if (kind == FTW_DP) {
        // Emptied folders go; a folder with recent contents stays (rmdir refuses).
        if (st->st_mtime < cutoff && ::rmdir(path) == 0) ++removed;
        return 0;
    }
    if (st->st_mtime < cutoff && ::unlink(path) == 0) ++removed;
    return 0;
}

}  // namespace

int sweep_old_outputs(const std::string& folder, std::time_t now) {
    stamp_path = folder + "/" + TMP_SWEEP_STAMP;
    locks_path = folder + "/";
    locks_path += TMP_LOCK_FOLDER;
    struct stat st {};
    if (::lstat(stamp_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime > now - TMP_SWEEP_INTERVAL &&
        st.st_mtime <= now)
        return -1;
    // The stamp is renewed first, so that runs starting meanwhile do not sweep too.
    const int fd = ::open(stamp_path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const struct timespec times[2] = {{now, 0}, {now, 0}};
    ::futimens(fd, times);
    ::close(fd);
    cutoff = now - TMP_OUTPUT_MAX_AGE;
    removed = 0;
    ::nftw(folder.c_str(), visit, 16, FTW_PHYS | FTW_DEPTH | FTW_MOUNT);
    return removed;
}
