#include "app/Types.h"

#include "app/Demo.h"

#include "engine/scene/Registry.h"

namespace ip::app {

void registerAllTypes() {
    registerEngineTypes();
    Registry::instance().add<Spinner>();
}

} // namespace ip::app
