// NullRenderBackend: draws nothing and remembers what it was asked to draw in the last frame, so
// headless runs and tests can see the passes a window would get. A pass whose revision did not
// change is not copied again, so a still scene costs it nothing per frame.
#pragma once

#include "engine/core/Handle.h"
#include "engine/render/RenderBackend.h"

#include <cstdint>
#include <vector>

namespace ip {

class NullRenderBackend final : public RenderBackend {
public:
    struct Pass {
        Handle<Camera> camera;
        std::vector<Handle<Drawable>> opaque;
        std::vector<Handle<Drawable>> transparent;
    };

    void drawFrame(const RenderFrame& frame) override;

    std::uint64_t framesDrawn() const { return frames_; }
    const std::vector<Pass>& lastPasses() const { return last_; }

private:
    std::uint64_t frames_ = 0;
    std::vector<Pass> last_;
    std::vector<std::uint64_t> revisions_; // of the passes last_ was copied from
};

} // namespace ip
