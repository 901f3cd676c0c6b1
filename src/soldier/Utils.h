// VESK_Utils: small helpers the soldier's weapons share: a one-shot sound at a place, and moving a
// whole effect under another object.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/math/Math.h"

#include <vector>

namespace ip {

class Component;
class SceneObject;
class Transform;
class World;

struct VESK_Utils {
    // A new object named after the clip with "Sound" appended, under `parent` (may be none), at
    // `pos`, playing the clip once and removed when it has ended. Nothing for an empty sound.
    static SceneObject* PlaySoundAtPosition(World& world, const AudioClipRef& sound, Vec3 pos, float volume,
                                            Transform* parent, float minDistance);
    // `obj` and everything below it become direct children of `parent` (the hierarchy is flattened).
    static void SetParentToObject(Transform& obj, Transform* parent);
    // `root` and every transform below it, parents before children.
    static std::vector<Transform*> Hierarchy(Transform& root);
    // Critically damped follow of `current` toward `target` over about `smoothTime`; `velocity`
    // carries the follow's state from call to call.
    static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);
    // Shows or hides an interface element by switching its component, touching it only on a change.
    static void SetShown(Component* c, bool on);
};

} // namespace ip
