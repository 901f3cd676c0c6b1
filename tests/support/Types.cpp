#include "support/WorldFixture.h"

namespace ip::test {

void registerTypes() {
    registerEngineTypes();
}

} // namespace ip::test
