// The commit of a run's staged outputs: all or nothing, the entry page last, finished by the
// next run when the process dies half way, and the previous set's files retired by its list.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/outfile.h"
#include "core/outstage.h"
#include "home_fixture.h"

namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;  // name below the folder, contents

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The visible files below folder with their contents; hidden names are listed apart.
std::map<std::string, std::string> visible(const fs::path& folder, std::vector<std::string>* hidden = nullptr) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name[0] == '.') {
            if (hidden != nullptr) hidden->push_back(fs::relative(it->path(), folder).string());
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) out[fs::relative(it->path(), folder).string()] = slurp(it->path());
    }
    return out;
}

std::map<std::string, std::string> as_map(const Files& files) { return {files.begin(), files.end()}; }

// Writes files into a stage of the output stem in folder, in the order given (the first is
// the entry page).
std::unique_ptr<OutputStage> staged(const fs::path& folder, const Files& files, const std::string& stem = "set") {
    auto stage = std::make_unique<OutputStage>(stem);
    for (const auto& [name, text] : files) {
        fs::create_directories((folder / name).parent_path());
        const std::string where = stage->path_for((folder / name).string());
        EXPECT_FALSE(where.empty()) << name;
        fs::create_directories(fs::path(where).parent_path());
        std::ofstream(where, std::ios::binary) << text;
    }
    return stage;
}

// Commits with standard output captured (the held announcements go there).
int commit_quietly(OutputStage& stage, std::string* said = nullptr) {
    testing::internal::CaptureStdout();
    errno = 0;
    const int rc = stage.commit();
    const int reason = errno;
    const std::string out = testing::internal::GetCapturedStdout();
    if (said != nullptr) *said = out;
    errno = reason;
    return rc;
}

// A rename that fails, or ends the process, at a given call; what it moved in order.
struct RenameFault {
    int calls = 0;
    int fail_at = 0;          // this call fails with EIO (0: none)
    bool fail_after = false;  // and every later one
    int die_at = 0;           // this call ends the process as a SIGKILL would
    std::vector<std::string> events;
};
RenameFault fault;

int faulty_rename(const char* from, const char* to) {
    ++fault.calls;
    if (fault.die_at != 0 && fault.calls == fault.die_at) ::_exit(9);
    if (fault.fail_at != 0 && (fault.calls == fault.fail_at || (fault.fail_after && fault.calls > fault.fail_at))) {
        errno = EIO;
        return -1;
    }
    fault.events.push_back(std::string("rename ") + fs::path(from).filename().string() + " " + to);
    return ::rename(from, to);
}

struct FaultyRenames {
    explicit FaultyRenames(RenameFault f) {
        fault = std::move(f);
        set_commit_rename(faulty_rename);
    }
    ~FaultyRenames() {
        set_commit_rename(nullptr);
        fault = RenameFault{};
    }
};

// The part folders and commit records left in folder.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (is_output_part_name(name) || name == COMMIT_RECORD_NAME) out.push_back(fs::relative(e.path(), folder));
    }
    return out;
}

const Files OLD_SET = {{"set.html", "old entry"}, {"set__1.htm", "old 1"}, {"set__2.htm", "old 2"}, {"set.csv", "old csv"}};
const Files NEW_SET = {{"set.html", "new entry"}, {"set__1.htm", "new 1"}, {"set__2.htm", "new 2"}, {"set.csv", "new csv"}};

}  // namespace

// A rename that fails anywhere in the commit leaves the previous set as it was, announces
// nothing and runs none of the actions kept for after the commit. Where not even the way back
// works, the record stays and the next run of the output finishes the new set.
TEST(OutputStage, AFailedCommitPutsThePreviousSetBack) {
    // Four files over four old ones: a move aside and a rename each, then the set list.
    struct Case {
        const char* label;
        int fail_at;
        bool fail_after;
        bool finished_by_next_run;
    };
    const Case cases[] = {
        {"the first new file", 2, false, false},
        {"moving an old file aside", 3, false, false},
        {"the entry page, last", 8, false, false},
        {"every rename from the third file on", 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        const fs::path html = home.dir / "user/html";
        ASSERT_EQ(commit_quietly(*staged(html, OLD_SET)), 0);
        const std::string old_list = slurp(html / ".set.set");
        ASSERT_NE(old_list, "");

        auto stage = staged(html, NEW_SET);
        stage->hold("\nhtmlfile=set.html\n");
        bool mailed = false;
        stage->after_commit([&] { mailed = true; });
        std::string said;
        int rc = 0, reason = 0;
        {
            FaultyRenames renames({0, c.fail_at, c.fail_after});
            rc = commit_quietly(*stage, &said);
            reason = errno;
        }
        remove_replaced_files();
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(reason, EIO);
        EXPECT_EQ(said, "");
        EXPECT_FALSE(mailed);
        if (!c.finished_by_next_run) {
            EXPECT_EQ(visible(html), as_map(OLD_SET));
            EXPECT_EQ(slurp(html / ".set.set"), old_list);
            EXPECT_TRUE(leftovers(html).empty()) << leftovers(html)[0];
            continue;
        }
        EXPECT_NE(visible(html), as_map(NEW_SET));
        EXPECT_FALSE(leftovers(html).empty());
        OutputStage next("set");
        EXPECT_NE(next.path_for((html / "set.html").string()), "");
        next.discard();
        EXPECT_EQ(visible(html), as_map(NEW_SET));
        EXPECT_TRUE(leftovers(html).empty()) << leftovers(html)[0];
    }
}

// Files are committed in the reverse order of their creation, folders in the reverse order of
// their first use: the entry page changes last. The announcements and the kept actions follow.
TEST(OutputStage, TheEntryPageChangesLastAndTheActionsFollow) {
    TempHome home;
    const fs::path html = home.dir / "user/html";
    const Files files = {{"set/set.html", "entry"}, {"set/set__Region_Asia.html", "asia"}, {"set__x.csv", "csv"},
                         {"set/set__Region_Europe.html", "europe"}};
    auto stage = staged(html, files);
    stage->hold("\nhtmlfile=set.html\n");
    stage->after_commit([] { fault.events.push_back("after"); });
    std::string said;
    {
        FaultyRenames renames({});
        ASSERT_EQ(commit_quietly(*stage, &said), 0);
        std::vector<std::string> expected;
        for (const char* name : {"set__x.csv", "set/set__Region_Europe.html", "set/set__Region_Asia.html", "set/set.html"})
            expected.push_back(std::string("rename ") + fs::path(name).filename().string() + " " + (html / name).string());
        expected.push_back("rename .set " + (html / "set/.set.set").string());
        expected.push_back("after");
        EXPECT_EQ(fault.events, expected);
    }
    EXPECT_EQ(said, "\nhtmlfile=set.html\n");
    EXPECT_EQ(visible(html), as_map(files));
    EXPECT_EQ(slurp(html / "set/.set.set"), "set__x.csv\nset/set__Region_Europe.html\nset/set__Region_Asia.html\n"
                                            "set/set.html\n");
    EXPECT_TRUE(leftovers(html).empty());
}

// A process that dies anywhere in its commit (SIGKILL) leaves a record that the sweep keeps
// and that the next run of the output finishes before anything else: the new set, whole.
TEST(OutputStage, ACommitCutShortIsFinishedByTheNextRun) {
    // The page in the subfolder, then a move aside and a rename for each of the four files
    // over old ones, the retired page and the set's list.
    for (int die_at : {1, 2, 5, 9, 10, 11}) {
        SCOPED_TRACE(die_at);
        TempHome home;
        const fs::path html = home.dir / "user/html";
        const Files subfolder_page = {{"set/set__Region_Asia.html", "asia"}};
        Files old_set = OLD_SET;
        old_set.push_back({"set__3.htm", "old 3"});  // a page the new set has not
        ASSERT_EQ(commit_quietly(*staged(html, old_set)), 0);
        Files new_set = NEW_SET;
        new_set.insert(new_set.end(), subfolder_page.begin(), subfolder_page.end());
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            auto stage = staged(html, new_set);
            FaultyRenames renames({0, 0, false, die_at});
            stage->commit();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;

        // The sweep leaves the staging folders of the commit whatever their age.
        std::vector<std::string> left = leftovers(html);
        ASSERT_FALSE(left.empty());
        const std::time_t now = std::time(nullptr);
        const struct timespec old[2] = {{now - STALE_OUTPUT_AGE - 10, 0}, {now - STALE_OUTPUT_AGE - 10, 0}};
        for (const std::string& l : left) ::utimensat(AT_FDCWD, (html / l).c_str(), old, AT_SYMLINK_NOFOLLOW);
        sweep_stale_outputs(html.string(), now);
        sweep_stale_outputs((html / "set").string(), now);
        EXPECT_EQ(leftovers(html), left);

        // Another output's run leaves it too; the next run of this one finishes it.
        OutputStage other("other");
        EXPECT_NE(other.path_for((html / "other.html").string()), "");
        other.discard();
        EXPECT_EQ(leftovers(html), left);
        OutputStage next("set");
        EXPECT_NE(next.path_for((html / "set.html").string()), "");
        next.discard();
        remove_replaced_files();
        EXPECT_EQ(visible(html), as_map(new_set));
        EXPECT_TRUE(leftovers(html).empty()) << leftovers(html)[0];
    }
}

// Everything the previous set had and the new one has not is retired, by the set's list; a
// set made before lists falls back to the old page name patterns. Other outputs' files stay.
TEST(OutputStage, RetiresWhatThePreviousSetHadAndTheNewOneHasNot) {
    const Files previous = {{"set.html", "old"},
                            {"set__1.htm", "old 1"},
                            {"set__2.htm", "old 2"},
                            {"set__alert_Sal_gt_4000.html", "alert"},
                            {"set__m21.htm", "member 21"},
                            {"set__m21.csv", "member 21"},
                            {"set.csv", "twin"},
                            {"set/set__Region_Asia.html", "asia"},
                            {"set/set.dat", "data"}};
    const Files others = {{"other__2.htm", "other"}, {"settle__2.htm", "other"}, {"set__2.html", "other"}};
    const Files next = {{"set.html", "new"}, {"set__1.htm", "new 1"}, {"set/set__Region_Europe.html", "europe"}};
    struct Case {
        const char* label;
        bool listed;
        Files stays;  // of the previous set
    };
    const Case cases[] = {
        {"with the set's list", true, {}},
        {"made before lists", false,
         {{"set__m21.htm", "member 21"}, {"set__m21.csv", "member 21"}, {"set.csv", "twin"},
          {"set/set__Region_Asia.html", "asia"}, {"set/set.dat", "data"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        const fs::path html = home.dir / "user/html";
        if (c.listed) {
            ASSERT_EQ(commit_quietly(*staged(html, previous)), 0);
        } else {
            for (const auto& [name, text] : previous) home.write("user/html/" + name, text);
        }
        for (const auto& [name, text] : others) home.write("user/html/" + name, text);
        ASSERT_EQ(commit_quietly(*staged(html, next)), 0);
        remove_replaced_files();
        std::map<std::string, std::string> expected = as_map(next);
        for (const auto& [name, text] : others) expected[name] = text;
        for (const auto& [name, text] : c.stays) expected[name] = text;
        EXPECT_EQ(visible(html), expected);
    }
}

// The first use of an output's stage sweeps the temporaries of killed runs in the output's own
// folders (a subfolder named after it, the folders its list names) though the run may not
// write there; other outputs' folders are not visited.
TEST(OutputStage, SweepsTheOutputsOwnFolders) {
    TempHome home;
    const fs::path user = home.dir / "user";
    ASSERT_EQ(commit_quietly(*staged(user, {{"html/set.html", "page"}, {"cube/set/set.str", "cube"}})), 0);
    const std::time_t now = std::time(nullptr);
    const struct timespec old[2] = {{now - STALE_OUTPUT_AGE - 10, 0}, {now - STALE_OUTPUT_AGE - 10, 0}};
    const std::vector<std::string> stale = {"html/set/.set__Region_Asia.html.part-ABCDEF", "cube/set/.set.str.part-ABCDEF",
                                            "html/other/.other__1.htm.part-ABCDEF"};
    for (const std::string& s : stale) {
        fs::create_directories(user / s);
        std::ofstream(user / s / "x") << "x";
        ::utimensat(AT_FDCWD, (user / s).c_str(), old, 0);
    }
    OutputStage stage("set");
    EXPECT_NE(stage.path_for((user / "html/set.html").string()), "");
    stage.discard();
    EXPECT_FALSE(fs::exists(user / stale[0]));
    EXPECT_FALSE(fs::exists(user / stale[1]));
    EXPECT_TRUE(fs::exists(user / stale[2]));
}

// From the start of a commit a signal that asks the run to end is kept, not acted on; the run's
// next output ends the protection, and a kept signal then ends the run before that output.
TEST(OutputStage, ATerminationDuringTheCommitWaits) {
    TempHome home;
    const fs::path html = home.dir / "user/html";
    end_commit_protection();
    EXPECT_FALSE(commit_begun());
    ASSERT_EQ(commit_quietly(*staged(html, OLD_SET)), 0);
    EXPECT_TRUE(commit_begun());
    hold_termination(SIGTERM);
    hold_termination(SIGINT);
    EXPECT_EQ(held_termination(), SIGTERM);
    end_commit_protection();
    EXPECT_FALSE(commit_begun());
    EXPECT_EQ(held_termination(), 0);

    // A commit and no signal: the next output just ends the protection.
    ASSERT_EQ(commit_quietly(*staged(html, NEW_SET)), 0);
    staged(html, {{"set2.html", "x"}}, "set2")->discard();
    EXPECT_FALSE(commit_begun());

    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        struct sigaction sa {};
        sa.sa_handler = [](int sig) { ::_exit(commit_begun() ? 1 : 100 + sig); };
        sigaction(SIGTERM, &sa, nullptr);
        auto stage = staged(html, OLD_SET);
        testing::internal::CaptureStdout();
        stage->commit();
        hold_termination(SIGTERM);  // what the run's handler does while commit_begun()
        OutputStage next("set2");
        next.path_for((html / "set2.html").string());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100 + SIGTERM) << status;
    EXPECT_FALSE(fs::exists(html / "set2.html"));
}
