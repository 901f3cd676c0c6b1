#include "engine/render/RenderTypes.h"

#include "engine/scene/Registry.h"

namespace ip {

void registerRenderTypes() {}

} // namespace ip
