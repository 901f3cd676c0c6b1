// VESK_AI_Eyes: a zombie's sight, a flat fan of rays cast from the object's place every frame. Each
// ray leaves one hit record; a ray that meets nothing records its far end, so the vision cone can
// draw the whole fan. With `debugRaysEnabled` the rays being cast are drawn as lines, red up to what
// stopped them and green where they ran their full length.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Describe.h"

#include <vector>

namespace ip {

class LineRenderer;
class SceneObject;

class VESK_AI_Eyes final : public Behaviour {
    IP_COMPONENT(VESK_AI_Eyes)
public:
    bool Active = true;
    bool debugRaysEnabled = false;
    int quality = 1;   // rays per degree
    int fovAngle = 90; // degrees
    float fovMaxDistance = 15;
    unsigned exceptLayer = 0;
    std::vector<RaycastHit> frontHits;
    // The collider of each hit, which reads as gone once it is destroyed: the hits outlive the frame
    // they were cast in (and, once the eyes are switched off, every later frame).
    std::vector<Handle<Collider>> frontColliders;

    void onFrame() override;

private:
    int numRays = 0;
    float currentAngle = 0;
    Vec3 direction{0};
    RaycastHit hit;

    void showRays(bool on);
    // The debug lines, on a child object made the first time they are shown.
    Handle<SceneObject> rays;
    std::vector<Handle<LineRenderer>> rayLines;
};

} // namespace ip
