// Starting programs, and the script head and runner every generated script uses: a program's
// end, streams and environment are what the caller asked for; the environment reaches the
// script literally, names the shell would not take as variables are left out, the script's
// output lands in its log, and the private folder goes away with its content.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/outfile.h"
#include "core/shell.h"
#include "home_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// How a program ended, as one line.
std::string ending(const SpawnResult& r) {
    if (r.start_error != 0) return std::string("not started: ") + std::strerror(r.start_error);
    if (!r.waited) return "not waited";
    if (WIFEXITED(r.status)) return "exit " + std::to_string(WEXITSTATUS(r.status));
    if (WIFSIGNALED(r.status)) return "signal " + std::to_string(WTERMSIG(r.status));
    return "other";
}

TEST(Spawn, EndsStreamsAndEnvironment) {
    TempHome home;
    const std::string input = home.path() + "/input";
    std::ofstream(input) << "from a file\n";
    const int in_fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in_fd, 0);
    const std::string shared = home.path() + "/shared";
    const int shared_fd = ::open(shared.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(shared_fd, 0);
    // One descriptor of ours the program may see, one it may not.
    const int open_fd = ::open("/dev/null", O_RDONLY);
    const int closed_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open_fd, 0);
    ASSERT_GE(closed_fd, 0);
    setenv("QUOR_SPAWN_TEST", "inherited", 1);
    // Our own standard input holds text, so a program that inherited it would show it.
    const int saved_stdin = ::dup(STDIN_FILENO);
    const int text_fd = ::open(input.c_str(), O_RDONLY);
    ASSERT_GE(text_fd, 0);
    ASSERT_EQ(::dup2(text_fd, STDIN_FILENO), STDIN_FILENO);
    ::close(text_fd);
    const std::vector<std::string> given_env{"QUOR_SPAWN_TEST=given", "OTHER=1"};

    const SpawnStream capture = SpawnStream::capture();
    const SpawnIo both{.out = capture, .err = capture};
    const auto sh = [](const std::string& text) { return std::vector<std::string>{"/bin/sh", "-c", text}; };
    const auto has_fd = [](int fd) {
        const std::string f = "/dev/fd/" + std::to_string(fd);
        return "if [ -e " + f + " ]; then printf open; else printf closed; fi";
    };
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        SpawnIo io;
        std::string ending;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"exit 0", sh("exit 0"), both, "exit 0", "", ""},
        {"exit code", sh("exit 3"), both, "exit 3", "", ""},
        {"exit code over 128", sh("exit 200"), both, "exit 200", "", ""},
        {"signalled", sh("printf before; kill -9 $$"), both, "signal 9", "before", ""},
        {"missing program", {"/nonexistent/quor-no-program"}, both, "not started: No such file or directory", "", ""},
        {"bare name without PATH search", {"sh", "-c", "exit 0"}, both, "not started: No such file or directory", "", ""},
        {"bare name searched on PATH", {"sh", "-c", "exit 4"}, {.out = capture, .search_path = true}, "exit 4", "", ""},
        {"missing program on PATH", {"quor-no-such-program"}, {.search_path = true},
         "not started: No such file or directory", "", ""},
        {"stdout and stderr apart", sh("printf out; printf err >&2; printf more"), both, "exit 0", "outmore", "err"},
        {"stdin is /dev/null", sh("cat; read x; printf %s $?"), both, "exit 0", "1", ""},
        {"stdin from a descriptor", sh("cat"), {.in = SpawnStream::to_fd(in_fd), .out = capture}, "exit 0",
         "from a file\n", ""},
        {"stderr to /dev/null", sh("printf out; printf err >&2"), {.out = capture, .err = SpawnStream::null()},
         "exit 0", "out", ""},
        {"the engine's environment", sh("printf %s \"$QUOR_SPAWN_TEST|$OTHER\""), both, "exit 0", "inherited|", ""},
        {"an environment given", sh("printf %s \"$QUOR_SPAWN_TEST|$OTHER\""),
         {.out = capture, .env = &given_env}, "exit 0", "given|1", ""},
        // Descriptors of ours never reach the program, opened close-on-exec or not.
        {"descriptor without close-on-exec", sh(has_fd(open_fd)), both, "exit 0", "closed", ""},
        {"descriptor with close-on-exec", sh(has_fd(closed_fd)), both, "exit 0", "closed", ""},
        {"both streams larger than a pipe", sh("head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"), both,
         "exit 0", std::string(300000, '\0'), std::string(200000, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpawnResult r = spawn_and_wait(c.argv, c.io);
        EXPECT_EQ(ending(r), c.ending);
        EXPECT_EQ(r.ran(), c.ending.starts_with("exit") || c.ending.starts_with("signal"));
        EXPECT_EQ(r.out.size(), c.out.size());
        EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 200);
        EXPECT_TRUE(r.err == c.err) << r.err.substr(0, 200);
    }

    // Both streams onto one descriptor of ours, in the order written.
    const SpawnIo joined{.out = SpawnStream::to_fd(shared_fd), .err = SpawnStream::to_fd(shared_fd)};
    EXPECT_EQ(ending(spawn_and_wait(sh("printf one; printf two >&2; printf three"), joined)), "exit 0");
    EXPECT_EQ(read_all(shared), "onetwothree");

    // A capped stream keeps what it read up to the cap and is drained, so the program ends.
    const SpawnIo capped{.out = capture, .err = capture, .capture_limit = 10};
    const SpawnResult r = spawn_and_wait(sh("head -c 100000 /dev/zero; printf e >&2"), capped);
    EXPECT_EQ(ending(r), "exit 0");
    EXPECT_GE(r.out.size(), 10u);
    EXPECT_LT(r.out.size(), 100000u);
    EXPECT_EQ(r.err, "e");

    ::dup2(saved_stdin, STDIN_FILENO);
    for (int fd : {saved_stdin, in_fd, shared_fd, open_fd, closed_fd}) ::close(fd);
    unsetenv("QUOR_SPAWN_TEST");
}

// With SIGCHLD ignored the kernel reaps the program itself: its end cannot be waited for, and
// a program that may have failed must not pass for one that ran.
TEST(Spawn, AnEndThatCannotBeWaitedForIsNoSuccess) {
    TempHome home;
    const std::string script = home.path() + "/s.sh";
    std::ofstream(script) << "exit 0\n";
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &saved), 0);
    const SpawnResult r = spawn_and_wait({"/bin/sh", "-c", "printf out; exit 0"}, {.out = SpawnStream::capture()});
    const int script_status = run_script(script, home.path() + "/log");
    ::sigaction(SIGCHLD, &saved, nullptr);
    EXPECT_EQ(r.start_error, 0);
    EXPECT_FALSE(r.waited);
    EXPECT_FALSE(r.ran());
    EXPECT_EQ(ending(r), "not waited");
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(script_status, -1);
    // Waited for again once SIGCHLD is back.
    EXPECT_EQ(ending(spawn_and_wait({"/bin/sh", "-c", "exit 0"})), "exit 0");
}

TEST(Shell, HeadCarriesTheEnvironmentLiterally) {
    TempHome home;
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"quotes", "it's \"quoted\""},
        {"command substitution", "$(touch pwned) `touch pwned2`"},
        {"line breaks", "one\ntwo; echo three"},
        {"empty", ""},
    };
    setenv("BAD-NAME", "x", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("QUOR_SHELL_TEST", c.value, 1);
        const std::string script = home.path() + "/s.sh";
        const std::string log = home.path() + "/s.log";
        std::remove(log.c_str());
        {
            std::FILE* f = std::fopen(script.c_str(), "w");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(write_script_head(f, home.path(), "fr"), 0);
            std::fputs("printf '%s|%s|%s' \"$QUOR_SHELL_TEST\" \"$LANG\" \"$(pwd)\"\n", f);
            std::fclose(f);
        }
        const std::string text = read_all(script);
        EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
        EXPECT_EQ(text.find("BAD-NAME"), std::string::npos);
        EXPECT_EQ(text.find("\nLOGNAME="), std::string::npos);
        EXPECT_EQ(run_script(script, log), 0);
        EXPECT_EQ(read_all(log), std::string(c.value) + "|fr|" + fs::canonical(home.path()).string());
        EXPECT_FALSE(fs::exists(home.path() + "/pwned"));
    }
    unsetenv("BAD-NAME");
    unsetenv("QUOR_SHELL_TEST");
}

TEST(Shell, LanguagesAndIdentifiers) {
    struct Case {
        std::string text;
        bool identifier;
    };
    const Case names[] = {{"PATH", true}, {"_x1", true}, {"1x", false}, {"A-B", false}, {"", false}, {"a b", false}};
    for (const Case& c : names) EXPECT_EQ(shell_identifier(c.text), c.identifier) << c.text;
    for (const char* lang : {"de", "es", "fr", "en", ""}) {
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* f = open_memstream(&buffer, &size);
        write_script_head(f, "/tmp", lang);
        std::fclose(f);
        const std::string text(buffer, size);
        std::free(buffer);
        const bool expected = std::string(lang) == "de" || std::string(lang) == "es" || std::string(lang) == "fr";
        EXPECT_EQ(text.find("LANG=" + std::string(lang) + "; export LANG\n") != std::string::npos && !std::string(lang).empty(),
                  expected)
            << lang;
        EXPECT_NE(text.find("\ncd '/tmp'\n"), std::string::npos);
    }
}

TEST(Shell, FolderAndLog) {
    TempHome home;
    std::string folder;
    {
        ScriptFolder f(home.path());
        folder = f.path();
        ASSERT_FALSE(folder.empty());
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::ofstream(folder + "/inside") << "x";
        const std::string script = folder + "/s.sh";
        std::ofstream(script) << "echo first\necho 'error: second' >&2\nexit 3\n";
        EXPECT_EQ(run_script(script, folder + "/log"), 3);
        EXPECT_EQ(read_all(folder + "/log"), "first\nerror: second\n");
        EXPECT_EQ(first_log_line(folder + "/log"), "error: second");
        EXPECT_EQ(first_log_line(folder + "/log", true), "first");
        EXPECT_EQ(first_log_line(folder + "/missing"), "");
    }
    EXPECT_FALSE(fs::exists(folder));

    // A signal that ends the run removes the folder too (its scripts hold the environment).
    int made[2];
    ASSERT_EQ(::pipe(made), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ScriptFolder f(home.path());
        std::ofstream(f.path() + "/s.sh") << "secret\n";
        (void)!::write(made[1], f.path().data(), f.path().size());
        ::close(made[1]);
        remove_pending_outputs();  // what the signal handler does
        ::_exit(0);
    }
    ::close(made[1]);
    char buffer[512];
    const ssize_t n = ::read(made[0], buffer, sizeof buffer);
    ::close(made[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0);
    EXPECT_FALSE(fs::exists(std::string(buffer, static_cast<std::size_t>(n))));
}

// The programs a run starts get every signal at its default and none blocked, whatever the
// engine ignores (SIGXFSZ, so that a file-size limit fails its writes) or blocks.
TEST(Spawn, ProgramsStartWithDefaultSignals) {
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &blocked, &old_mask), 0);
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "ends with the engine" : "outlives the engine");
        const SpawnResult r =
            spawn_and_wait({"/bin/cat", "/proc/self/status"}, {.out = SpawnStream::capture(), .end_with_engine = kept});
        EXPECT_EQ(ending(r), "exit 0");
        // The standard signals, 1 to 31 (the C library keeps two real-time ones of its own).
        for (const char* field : {"SigBlk:\t", "SigIgn:\t"}) {
            const std::size_t at = r.out.find(field);
            ASSERT_NE(at, std::string::npos) << r.out;
            const unsigned long long mask = std::stoull(r.out.substr(at + 8, 16), nullptr, 16);
            EXPECT_EQ(mask & 0x7fffffffULL, 0u) << field << r.out.substr(at + 8, 16);
        }
    }
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGXFSZ, &saved, nullptr);
}

namespace {

// Whether the process has ended (gone, or a zombie nobody reaped yet).
bool ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

pid_t read_pid(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(path);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        ::usleep(50000);
    }
    return -1;
}

}  // namespace

// A generator script and the program it runs end when the engine is killed outright; a helper
// whose work must be finished (mail, scheduling) runs on.
TEST(Spawn, GeneratorsEndWithTheEngine) {
    TempHome home;
    const std::string script = home.path() + "/gen.sh";
    std::ofstream(script) << "echo $$ > " << home.path() << "/sh.pid\n"
                          << "/bin/sh -c 'echo $$ > " << home.path() << "/kid.pid; exec sleep 30'\n";
    for (bool generator : {true, false}) {
        SCOPED_TRACE(generator ? "a generator" : "a helper");
        fs::remove(home.path() + "/sh.pid");
        fs::remove(home.path() + "/kid.pid");
        const pid_t engine = ::fork();
        if (engine == 0) {
            if (generator) run_script(script, "/dev/null");
            else spawn_and_wait({"/bin/sh", script});
            ::_exit(0);
        }
        const pid_t sh = read_pid(home.path() + "/sh.pid");
        const pid_t kid = read_pid(home.path() + "/kid.pid");
        ASSERT_GT(sh, 0);
        ASSERT_GT(kid, 0);
        ::kill(engine, SIGKILL);
        ::waitpid(engine, nullptr, 0);
        bool gone = false;
        for (int i = 0; i < (generator ? 100 : 30) && !gone; ++i) {
            gone = ended(sh) && ended(kid);
            if (!gone) ::usleep(50000);
        }
        EXPECT_EQ(gone, generator);
        if (!gone) {
            ::kill(kid, SIGKILL);
            ::kill(sh, SIGKILL);
        }
    }
}

}  // namespace
