#include "engine/ui/UiTypes.h"

#include "engine/scene/Registry.h"

namespace ip {

void registerUiTypes() {}

} // namespace ip
