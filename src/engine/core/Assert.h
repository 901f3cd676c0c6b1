// IP_ASSERT: checks an invariant the engine core relies on. Debug builds stop at the first broken
// one with the file and line; release builds compile the check away, so it may sit on hot paths.
#pragma once

#ifdef NDEBUG
#define IP_ASSERT(condition) ((void)0)
#else
#include <cstdio>
#include <cstdlib>
#define IP_ASSERT(condition)                                                                                 \
    ((condition) ? (void)0                                                                                   \
                 : (std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition),   \
                    std::abort()))
#endif
