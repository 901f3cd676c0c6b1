// VESK_Utils: small helpers of the soldier package.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/math/Math.h"

namespace ip {

class Component;
class Transform;
class World;

struct VESK_Utils {
    // A one-shot sound at `pos`: an object named after the clip plus "Sound", under `parent` (may be
    // none), with a source of that clip, volume and minimum distance, gone when the clip has played.
    // Nothing for an empty clip.
    static void PlaySoundAtPosition(World& world, const AudioClipRef& sound, Vec3 pos, float volume,
                                    Transform* parent, float minDistance);
    // Shows or hides an element by switching its component, touching it only on a change.
    static void SetShown(Component* c, bool on);
};

} // namespace ip
