// Runs the built `ironpulse` with these arguments (no shell, the dummy audio driver) and returns
// its exit status, or -1 when it could not be started or did not exit normally. Header-only: the
// program's path comes from each test program's own IRONPULSE_BINARY.
#pragma once

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace ip::test {

inline int runIronpulse(std::vector<std::string> args) {
    args.insert(args.begin(), IRONPULSE_BINARY);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    pid_t pid = 0;
    if (posix_spawn(&pid, IRONPULSE_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ip::test
