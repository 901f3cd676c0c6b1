/*
 * One call hands the six drawing component types to the shared Registry; a type without a line
 * here is not registered by this call.
 */
#include "engine/render/RenderTypes.h"

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/Registry.h"

namespace ip {

void registerRenderTypes() {
    auto& r = Registry::instance();
    r.add<Camera>();
    r.add<MeshRenderer>();
    r.add<LineRenderer>();
    r.add<Particles>();
    r.add<Light>();
    r.add<RenderSettings>();
}

} // namespace ip
