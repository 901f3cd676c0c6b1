#include "engine/render/null/NullRenderBackend.h"

#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"

namespace ip {

void NullRenderBackend::drawFrame(const RenderFrame& frame) {
    ++frames_;
    last_.clear();
    for (const CameraPass& p : frame.passes) {
        Pass& out = last_.emplace_back();
        out.camera = p.camera;
        out.opaque.assign(p.opaque.begin(), p.opaque.end());
        out.transparent.assign(p.transparent.begin(), p.transparent.end());
    }
}

} // namespace ip
