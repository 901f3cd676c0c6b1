// The `ironpulse` program: command line, run loop, reports and dumps, and the prefs tool.
#pragma once

namespace ip::app {

// Runs the program as `ironpulse` with these arguments; returns the exit status.
int runProgram(int argc, char** argv);

} // namespace ip::app
