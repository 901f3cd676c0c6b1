// The `prefs` subcommand: read and change the saved-progress store from the shell.
#pragma once

#include "app/Options.h"

#include <iosfwd>

namespace ip::app {

// Returns the exit status.
int runPrefs(const PrefsCommand& command, std::ostream& out, std::ostream& err);

} // namespace ip::app
