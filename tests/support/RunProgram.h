// Runs the built `ironpulse` with these arguments (no shell, the dummy audio driver) and returns
// its exit status, or -1 when it could not be started or did not exit normally. Header-only: the
// program's path comes from each test program's own IRONPULSE_BINARY.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace ip::test {

// With `stdoutFile`, what the program prints goes there.
inline int runIronpulse(std::vector<std::string> args, const char* stdoutFile = nullptr) {
    args.insert(args.begin(), IRONPULSE_BINARY);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (stdoutFile)
        posix_spawn_file_actions_addopen(&files, 1, stdoutFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, IRONPULSE_BINARY, &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ip::test
