#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/outfile.h"
#include "core/tmpsweep.h"
#include "home_fixture.h"

namespace fs = std::filesystem;

namespace {

void make_file(const fs::path& path, std::time_t when) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void set_time(const fs::path& path, std::time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// Old outputs go, recent ones stay, a link is removed as a link (its target stays), and a
// second sweep within the interval does nothing.
TEST(TmpSweep, RemovesOldOutputsOnlyAndNotTooOften) {
    TempHome home;
    const fs::path tmp = home.dir / "drovenix/tmp";
    const fs::path outside = home.dir / "outside";
    const std::time_t now = std::time(nullptr);
    const std::time_t old = now - TMP_OUTPUT_MAX_AGE - 60;
    make_file(tmp / "old.html", old);
    make_file(tmp / "old.csv", old);
    make_file(tmp / "new.html", now - 60);
    make_file(tmp / "tree/old__1.htm", old);
    set_time(tmp / "tree", old);
    make_file(tmp / "mixed/old.htm", old);
    make_file(tmp / "mixed/new.htm", now);
    set_time(tmp / "mixed", old);
    make_file(outside / "keep.txt", old);
    fs::create_directory_symlink(outside, tmp / "link");
    set_time(tmp / "link", old);

    EXPECT_EQ(sweep_old_outputs(tmp.string(), now), 6);  // three files, a page, its folder, the link
    for (const char* gone : {"old.html", "old.csv", "tree", "mixed/old.htm", "link"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / gone))) << gone;
    for (const char* kept : {"new.html", "mixed/new.htm", TMP_SWEEP_STAMP})
        EXPECT_TRUE(fs::exists(tmp / kept)) << kept;
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    make_file(tmp / "later.html", old);
    EXPECT_EQ(sweep_old_outputs(tmp.string(), now + 60), -1);
    EXPECT_TRUE(fs::exists(tmp / "later.html"));
    EXPECT_EQ(sweep_old_outputs(tmp.string(), now + TMP_SWEEP_INTERVAL + 1), 1);
    EXPECT_FALSE(fs::exists(tmp / "later.html"));
}

// A lock file keeps the time it was made while its run holds it: a regular output's lock may
// be days old. The sweep leaves the lock folder alone, so a second writer still waits.
TEST(TmpSweep, LeavesHeldLocksAlone) {
    TempHome home;
    const fs::path tmp = home.dir / "drovenix/tmp";
    const std::string locks = (tmp / TMP_LOCK_FOLDER).string();
    const std::string base = (home.dir / "drovenix/user/demo/html/daily").string();
    const std::time_t now = std::time(nullptr);
    const std::time_t old = now - TMP_OUTPUT_MAX_AGE - 60;
    OutputLock held;
    ASSERT_EQ(held.acquire(locks, base, 0), 0);
    const fs::path file = OutputLock::file_for(locks, base);
    set_time(file, old);
    set_time(locks, old);
    make_file(tmp / "old.html", old);

    EXPECT_EQ(sweep_old_outputs(tmp.string(), now), 1);
    EXPECT_FALSE(fs::exists(tmp / "old.html"));
    EXPECT_TRUE(fs::exists(file));
    OutputLock second;
    errno = 0;
    EXPECT_EQ(second.acquire(locks, base, 0), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
}
