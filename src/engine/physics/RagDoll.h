// RagDoll: marks a hierarchy of jointed bodies as one rag doll, whose parts never collide with one
// another, and hands a living character's motion over to it: poseLike places every part where the
// character's bone of the same name stands, gives each body the velocity that bone had over the
// last frames, and builds the joints again at that pose.
// MotionHistory, on the character, keeps its bones' world poses over the last few frames for that.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace ip {

template <class T> class Fields;
class Transform;

class MotionHistory final : public Behaviour {
public:
    static constexpr std::string_view kTypeName = "MotionHistory";
    const TypeInfo& type() const override;
    static void describe(Fields<MotionHistory>& f);

    int frames = 4; // how many frames back the velocities look
    void onAfterFrame() override;
    // Velocity of the bone named `name` (the first with that name, in hierarchy order) over the
    // frames kept; false before two frames were seen or without such a bone.
    bool velocityOf(const std::string& name, Vec3& linear, Vec3& angular) const;

private:
    struct Sample {
        double time = 0;
        std::unordered_map<std::string, std::pair<Vec3, Quat>> bones;
    };
    std::deque<Sample> samples_;
};

class RagDoll final : public Component {
public:
    static constexpr std::string_view kTypeName = "RagDoll";
    const TypeInfo& type() const override;
    static void describe(Fields<RagDoll>& f);

    bool selfCollision = false; // whether the parts collide with each other

    // Poses the rag doll like `source`'s hierarchy, by bone name (see above). Velocities come from
    // a MotionHistory on the source, else from the rigid body the source bone rides on.
    void poseLike(const Transform& source);
    // The bodies of the parts, in hierarchy order.
    std::vector<class RigidBody*> parts() const;

protected:
    void onActiveChanged() override;

private:
    std::uint32_t group_ = 0;
};

} // namespace ip
