/*
 * Gives the weapons their one-shot sounds, flattened effect hierarchies, smoothed values and
 * switching of interface elements. The functions keep no state of their own; SmoothDamp leaves its
 * velocity with the caller.
 */
#include "soldier/Utils.h"

#include "engine/audio/AudioService.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"

#include <algorithm>
#include <vector>

namespace ip {

SceneObject* VESK_Utils::PlaySoundAtPosition(World& world, const AudioClipRef& sound, Vec3 pos, float volume,
                                             Transform* parent, float minDistance) {
    if (sound.empty()) return nullptr;
    SceneObject& o = world.createObject(sound.name() + "Sound", parent);
    o.transform().setPosition(pos);
    AudioSource& source = o.addComponent<AudioSource>();
    source.clip = sound;
    source.volume = volume;
    source.minDistance = minDistance;
    source.play();
    const auto clip = world.ensureService<AudioService>().clip(sound);
    // Removal is booked for the clip's length, or at once if the clip cannot be found, so callers
    // should not keep the returned object.
    world.destroy(o, clip ? clip->length : 0.0f);
    return &o;
}

std::vector<Transform*> VESK_Utils::Hierarchy(Transform& root) {
    std::vector<Transform*> all{&root};
    // Walks by index because the list grows during the loop, and growth would invalidate
    // iterators.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (Transform* c : all[i]->children())
            all.push_back(c);
    return all;
}

void VESK_Utils::SetParentToObject(Transform& obj, Transform* parent) {
    // Gathered first: re-parenting changes the child lists being walked.
    for (Transform* t : Hierarchy(obj))
        t->setParent(parent, true);
}

float VESK_Utils::SmoothDamp(float current, float target, float& velocity, float smoothTime,
                             float deltaTime) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float result = target + (change + temp) * decay;
    // No overshoot past the target.
    if ((target - current > 0) == (result > target)) {
        // Going from 0 to 10, a result of 10.5 is cut to 10 and the velocity becomes 0, so the
        // next call starts at rest.
        result = target;
        velocity = deltaTime > 0 ? (result - target) / deltaTime : 0;
    }
    return result;
}

void VESK_Utils::SetShown(Component* c, bool on) {
    if (c && c->enabled() != on) c->setEnabled(on);
}

} // namespace ip
