#include "app/Program.h"

namespace ip::app {

int runProgram(int, char**) {
    return 0;
}

} // namespace ip::app
