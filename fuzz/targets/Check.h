// What every fuzz target checks: failures are reported, never thrown, and in one line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ip::fuzz {

[[noreturn]] inline void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz property broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// An error must say something, on exactly one line.
inline void checkError(const std::string& error) {
    if (error.empty()) broken("a failure without a message", "");
    if (error.find_first_of("\n\r") != std::string::npos) broken("a message over several lines", error);
}

// Runs `body`; an exception escaping it is a finding.
template <class F> int guarded(F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        broken("an exception escaped", e.what());
    } catch (...) {
        broken("an exception escaped", "(not a std::exception)");
    }
    return 0;
}

} // namespace ip::fuzz
