#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/outfile.h"
#include "home_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names in folder, hidden ones included.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The previous output stays whole until the new one is committed; a failed or abandoned
// output leaves it as it was and leaves no temporary behind.
TEST(OutputFile, ReplacesOnlyWhenComplete) {
    TempHome home;
    const fs::path out = home.dir / "page.html";
    std::ofstream(out) << "old";

    {
        OutputFile f;
        ASSERT_EQ(f.open(out.string(), 4096), 0);
        std::fputs("new", f.get());
        EXPECT_EQ(slurp(out), "old");  // not yet
        EXPECT_TRUE(is_output_part_name(fs::path(f.temporary_path()).filename().string()));
        ASSERT_EQ(f.commit(), 0);
    }
    EXPECT_EQ(slurp(out), "new");
    EXPECT_EQ(names(home.dir), (std::vector<std::string>{"drovenix", "page.html", "server"}));
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);

    struct Case {
        const char* name;
        void (*spoil)(OutputFile&);
    } cases[] = {
        {"abandoned", [](OutputFile&) {}},
        {"discarded", [](OutputFile& f) { f.discard(); }},
        {"a write that fails", [](OutputFile& f) {
             ::close(::fileno(f.get()));  // the next flush fails
             EXPECT_EQ(f.commit(), -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            OutputFile f;
            ASSERT_EQ(f.open(out.string()), 0);
            std::fputs("broken", f.get());
            c.spoil(f);
        }
        EXPECT_EQ(slurp(out), "new");
        EXPECT_EQ(names(home.dir), (std::vector<std::string>{"drovenix", "page.html", "server"}));
    }
}

// A link at the output's name is replaced by the output; its target is not written.
TEST(OutputFile, ReplacesALinkInsteadOfWritingThroughIt) {
    TempHome home;
    const fs::path target = home.dir / "outside.txt";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, home.dir / "page.html");
    OutputFile f;
    ASSERT_EQ(f.open((home.dir / "page.html").string()), 0);
    std::fputs("page", f.get());
    ASSERT_EQ(f.commit(), 0);
    EXPECT_FALSE(fs::is_symlink(home.dir / "page.html"));
    EXPECT_EQ(slurp(home.dir / "page.html"), "page");
    EXPECT_EQ(slurp(target), "keep");
}

// What a signal handler removes, and what later runs sweep.
TEST(OutputFile, PendingTemporariesAndStaleOnes) {
    TempHome home;
    OutputFile f;
    ASSERT_EQ(f.open((home.dir / "a.csv").string()), 0);
    const fs::path folder = home.dir / ".set.part-abcdef";
    fs::create_directories(folder);
    std::ofstream(folder / "x__1.htm") << "x";
    const int slot = register_pending_output(folder.string(), true);
    ASSERT_GE(slot, 0);
    remove_pending_outputs();
    EXPECT_FALSE(fs::exists(f.temporary_path()));
    EXPECT_FALSE(fs::exists(folder));
    f.discard();  // its temporary is already gone: nothing else happens

    const std::time_t now = std::time(nullptr);
    for (const char* name : {".old.html.part-ABCDEF", ".new.html.part-GHIJKL", "keep.html", ".keep.lock"})
        std::ofstream(home.dir / name) << "x";
    // Folders of replaced files whose remover never ran (a killed run), and a fresh one.
    for (const char* name : {".replaced-OLDXYZ", ".replaced-NEWXYZ"}) {
        fs::create_directories(home.dir / name);
        std::ofstream(home.dir / name / "set__1.htm") << "x";
    }
    const struct timespec old[2] = {{now - STALE_OUTPUT_AGE - 10, 0}, {now - STALE_OUTPUT_AGE - 10, 0}};
    for (const char* name : {".old.html.part-ABCDEF", "keep.html", ".keep.lock", ".replaced-OLDXYZ"})
        ::utimensat(AT_FDCWD, (home.dir / name).c_str(), old, 0);
    EXPECT_EQ(sweep_stale_outputs(home.dir.string(), now), 2);
    EXPECT_FALSE(fs::exists(home.dir / ".old.html.part-ABCDEF"));
    EXPECT_FALSE(fs::exists(home.dir / ".replaced-OLDXYZ"));
    for (const char* name : {".new.html.part-GHIJKL", "keep.html", ".keep.lock", ".replaced-NEWXYZ"})
        EXPECT_TRUE(fs::exists(home.dir / name)) << name;
}

// A second writer of one output waits for the first and gives up after its bound.
TEST(OutputLock, OneWriterPerOutput) {
    TempHome home;
    const std::string base = (home.dir / "sales").string();
    const std::string locks = (home.dir / ".locks").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        OutputLock held;
        if (held.acquire(locks, base, 0) != 0) ::_exit(1);
        ::write(ready[1], "x", 1);
        ::sleep(3);
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    OutputLock other;
    EXPECT_EQ(other.acquire(locks, (home.dir / "other").string(), 0), 0);  // another output: no wait
    OutputLock lock;
    errno = 0;
    EXPECT_EQ(lock.acquire(locks, base, 1), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(lock.acquire(locks, base, 10), 0);  // the holder ends within the wait
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(lock.held());
}

// Runs that let go of a lock remove its file, so one-off outputs leave none behind; yet no two
// runs ever hold one output at once, though waiters may have opened a file that its holder
// then removed. Six processes take the same lock over and over; each checks, while holding it,
// that nobody else is inside.
TEST(OutputLock, FilesGoWithTheirHoldersAndOneWriterStaysOne) {
    TempHome home;
    const std::string locks = (home.dir / ".locks").string();
    const fs::path inside = home.dir / "inside";
    for (int i = 0; i < 20; ++i) {
        OutputLock lock;
        ASSERT_EQ(lock.acquire(locks, (home.dir / ("request" + std::to_string(i))).string(), 0), 0);
        EXPECT_TRUE(fs::exists(OutputLock::file_for(locks, (home.dir / ("request" + std::to_string(i))).string())));
    }
    EXPECT_EQ(names(locks), std::vector<std::string>{});

    std::vector<pid_t> children;
    for (int c = 0; c < 6; ++c) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int round = 0; round < 15; ++round) {
                OutputLock lock;
                if (lock.acquire(locks, (home.dir / "shared").string(), 30) != 0) ::_exit(2);
                const int mark = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                if (mark < 0) ::_exit(1);  // another holder is inside
                ::close(mark);
                ::usleep(3000);
                ::unlink(inside.c_str());
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(names(locks), std::vector<std::string>{});
}

// However the holder ends, its lock file goes with it, and only the holder removes it: a
// forked copy of the holder that ends leaves it to its owner.
TEST(OutputLock, TheHolderRemovesItsFileHoweverItEnds) {
    TempHome home;
    const std::string locks = (home.dir / ".locks").string();
    const std::string base = (home.dir / "sales").string();
    const std::string file = OutputLock::file_for(locks, base);
    struct Case {
        const char* name;
        void (*end)();
    } cases[] = {
        {"exit()", [] { std::exit(0); }},
        {"a caught signal's removal", [] {
             remove_pending_outputs();
             ::_exit(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        if (child == 0) {
            // A lock whose owner is never destroyed, as on the way out through exit().
            alignas(OutputLock) static unsigned char room[sizeof(OutputLock)];
            OutputLock* lock = new (room) OutputLock;
            if (lock->acquire(locks, base, 0) != 0) ::_exit(1);
            c.end();
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(fs::exists(file));
    }

    OutputLock lock;
    ASSERT_EQ(lock.acquire(locks, base, 0), 0);
    const pid_t copy = ::fork();
    if (copy == 0) {
        lock.release();
        ::_exit(0);
    }
    ::waitpid(copy, nullptr, 0);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(lock.held());
    OutputLock other;
    EXPECT_EQ(other.acquire(locks, base, 0), -1);
    lock.release();
    EXPECT_FALSE(fs::exists(file));
}
