// Animator: runs a layered state machine (an AnimController from content/controllers/) on the bones
// of its character. Bones are the character's child objects, found by name (a name ending in
// "Shape" is a visual, never a bone). Every frame, in the animation phase:
//   1. each layer advances its state (and the state it fades to), then takes the first transition
//      whose conditions hold (any-state transitions first, then the current state's);
//   2. each layer samples its motions and cross-fades; layers are laid over the base layer by
//      weight, each over the bones of its mask;
//   3. the base layer's root motion of the frame moves the character when `applyRootMotion` is set
//      (a dynamic RigidBody gets it as horizontal velocity and a turn, anything else is moved);
//   4. layers with the IK switch call onIkPass(layer) on the character's behaviours, which set limb
//      goals and a look-at point; the solver bends the limbs and turns the head;
//   5. the pose is written to the bone transforms, before the after-frame hooks; the events of the
//      clips that lead each layer, crossed this frame, go to the character as messages.
// World matrices are worked out in one pass from the root down; nothing is allocated per frame.
#pragma once

#include "engine/anim/AnimController.h"
#include "engine/core/Handle.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

class AnimationService;

enum class Limb { LeftHand, RightHand, LeftFoot, RightFoot };

// The motion of the character over the last frame, in world terms.
struct RootMotion {
    Vec3 displacement{0};
    float yaw = 0; // degrees about +y
};

class Animator final : public Component {
    IP_COMPONENT(Animator)
public:
    Animator();
    ~Animator() override;

    static constexpr int hashOf(std::string_view s) { return animHash(s); }

    // Loads the controller and binds it to the bones below this object. False with `error` (one
    // line) when the files are bad or name a bone the character does not have; the animator then
    // keeps what it had.
    bool setController(const std::string& ref, std::string& error);
    const std::string& controllerName() const { return controllerRef_; }
    const AnimController* controller() const { return controller_.get(); }

    bool applyRootMotion = false;
    float speed = 1; // playback rate of every layer

    // Parameters, by name or by hash. Writing an unknown parameter (or one of another kind) changes
    // nothing and is logged once; reading one gives 0 / false.
    void setFloat(std::string_view name, float value) { setFloat(hashOf(name), value); }
    void setFloat(int hash, float value);
    // Drives the float toward `target` with a critically damped follow that takes about `dampTime`
    // seconds to settle; `deltaTime` is the frame time of the caller.
    void setFloat(std::string_view name, float target, float dampTime, float deltaTime) {
        setFloat(hashOf(name), target, dampTime, deltaTime);
    }
    void setFloat(int hash, float target, float dampTime, float deltaTime);
    void setInt(std::string_view name, int value) { setInt(hashOf(name), value); }
    void setInt(int hash, int value);
    void setBool(std::string_view name, bool value) { setBool(hashOf(name), value); }
    void setBool(int hash, bool value);
    // A trigger stays raised until a transition that tests it fires (or it is cleared).
    void raiseTrigger(std::string_view name) { raiseTrigger(hashOf(name)); }
    void raiseTrigger(int hash);
    void clearTrigger(std::string_view name) { clearTrigger(hashOf(name)); }
    void clearTrigger(int hash);
    float floatOf(std::string_view name) const { return floatOf(hashOf(name)); }
    float floatOf(int hash) const;
    int intOf(std::string_view name) const { return intOf(hashOf(name)); }
    int intOf(int hash) const;
    bool boolOf(std::string_view name) const { return boolOf(hashOf(name)); }
    bool boolOf(int hash) const; // bools and triggers
    bool hasParameter(std::string_view name) const;

    // Per layer (0 is the base layer); a layer that does not exist answers 0 / false.
    int layerCount() const;
    int currentStateTag(int layer) const;
    int currentStateName(int layer) const;
    float currentStateTime(int layer) const; // normalized: 1 at the end of the first pass
    const std::string& currentStateLabel(int layer) const;
    bool isInTransition(int layer) const;
    int nextStateTag(int layer) const; // 0 outside a transition
    int nextStateName(int layer) const;
    float nextStateTime(int layer) const;
    float transitionProgress(int layer) const; // 0 … 1 of the running cross-fade
    float layerWeight(int layer) const;
    const StateDef* currentStateDef(int layer) const;
    const StateDef* nextStateDef(int layer) const; // nullptr outside a transition
    void setLayerWeight(int layer, float weight);

    // The base layer's root motion of the last frame, applied or not.
    const RootMotion& rootMotion() const { return rootMotion_; }

    // The bone of that name below the character (nullptr when there is none).
    Transform* bone(std::string_view name) const;

    // Goals of the IK pass; they hold for the frame they are set in (set them in onIkPass).
    void reachFor(Limb limb, Vec3 worldPosition, float weight);
    void orientLimb(Limb limb, Quat worldRotation, float weight);
    // The elbow or knee bends toward this world point instead of the natural side.
    void bendToward(Limb limb, Vec3 worldPoint);
    // Turns the head toward `worldPoint`; `body` is the share the chest and neck take, `head` the
    // head's, `clamp` narrows the natural range (0: full range, 1: no turn).
    void lookToward(Vec3 worldPoint, float weight, float body = 0.3f, float head = 1.0f, float clamp = 0.5f);

    // One frame of the state machine, sampling, root motion, IK and write-back (the service calls
    // it in the animation phase; benchmarks and tools may call it directly).
    void update(float deltaTime);

    // The same frame as the service runs its list: while this character runs, the ones after it
    // (`place` is this one's place in `crowd`'s list) are asked ahead of time for the memory their
    // frames read. A crowd's characters are each many separate pieces (the animator, its rig,
    // layers and parameters, the bones' records), and a frame that waited for each first touch in
    // turn would grow faster than the crowd once it no longer fits the core's cache.
    void update(float deltaTime, const AnimationService& crowd, std::size_t place);
    // One step of that fetching: `stage` is how many characters run before this one (4 down to
    // 1), and each step follows only pointers the step before brought in, so none of them waits.
    static constexpr int kPrefetchStages = 4;
    void prefetch(int stage) const;

    struct Rig;
    struct LayerRun;

protected:
    void onAttach() override;
    void onDetach() override;

private:
    const ParamDef* param(int hash, ParamKind kind, const char* what) const;
    void warnOnce(const std::string& what) const;
    bool bind(std::shared_ptr<const AnimController> c, std::string& error);
    void resetParameters();
    void advanceLayer(std::size_t index, float dt);
    bool conditionsHold(const TransitionDef& t, const LayerRun& run, int fromState) const;
    void fire(std::size_t index, int transition);
    void consumeTriggers(const TransitionDef& t);
    void evaluate(float dt);
    void collectEvents(const AnimClip& clip, float from, float to, int wraps, bool fromStart);
    void moveCharacter(float dt);
    void solveIk();
    void writeBack();
    void run(float deltaTime, const AnimationService* crowd, std::size_t place);

    std::string controllerRef_;
    std::shared_ptr<const AnimController> controller_;
    std::unique_ptr<Rig> rig_;
    std::vector<LayerRun> layers_;
    std::vector<float> floats_; // per parameter; ints, bools and triggers are held as floats too
    std::vector<float> velocities_;
    RootMotion rootMotion_;
    std::vector<const std::string*> events_; // clip events crossed this frame, sent after the write
    mutable std::vector<std::string> warned_;
};

template <> struct EnumNames<Limb> {
    static constexpr std::pair<Limb, const char*> values[] = {{Limb::LeftHand, "leftHand"},
                                                              {Limb::RightHand, "rightHand"},
                                                              {Limb::LeftFoot, "leftFoot"},
                                                              {Limb::RightFoot, "rightFoot"}};
};

} // namespace ip
