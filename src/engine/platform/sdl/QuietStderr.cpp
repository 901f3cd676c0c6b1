/*
 * Points standard error at /dev/null for the object's lifetime, keeping a duplicate to restore.
 */
#include "engine/platform/sdl/QuietStderr.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ip {

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0) return;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (null >= 0) close(null);
        close(saved_);
        // Back to -1, so the destructor knows there is nothing to restore.
        saved_ = -1;
        return;
    }
    close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

} // namespace ip
