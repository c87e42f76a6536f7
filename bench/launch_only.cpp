// The least a second program in front of the engine can cost: it starts the program its
// arguments name, copies that program's standard output to its own and ends with its status.
// bench/throughput.sh times it beside the CGI program, so that the CGI's share shows apart
// from what starting any program costs on the machine.
// usage: launch_only PROGRAM ARGS...
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int out[2];
    if (::pipe(out) != 0) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ) != 0) return 2;
    ::close(out[1]);
    char buffer[8192];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        if (::write(STDOUT_FILENO, buffer, static_cast<size_t>(n)) != n) return 2;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
