// QuietStderr: while one lives, the process's standard error goes nowhere. Opening a window or a
// sound device makes the system libraries underneath print their own complaints (a missing sound
// card, a runtime folder) straight to the terminal; the engine says what matters once, in its own
// log line, so those are kept out of the player's terminal.
#pragma once

namespace ip {

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

} // namespace ip
