/*
 * Keeps one slot per camera pass, matched by index, and refills a slot only when its pass's
 * revision calls for it.
 */
#include "engine/render/null/NullRenderBackend.h"

#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"

namespace ip {

void NullRenderBackend::drawFrame(const RenderFrame& frame) {
    ++frames_;
    last_.resize(frame.passes.size());
    // Kept the same length as last_; an added slot starts at 0, which no nonzero revision equals,
    // so its first pass is copied.
    revisions_.resize(frame.passes.size(), 0);
    for (std::size_t i = 0; i < frame.passes.size(); ++i) {
        const CameraPass& p = frame.passes[i];
        // Revision 0 is a pass that never says what changed: copied every time.
        if (p.revision != 0 && p.revision == revisions_[i]) continue;
        revisions_[i] = p.revision;
        Pass& out = last_[i];
        out.camera = p.camera;
        out.opaque.assign(p.opaque.begin(), p.opaque.end());
        out.transparent.assign(p.transparent.begin(), p.transparent.end());
    }
}

} // namespace ip
