// What the soldier's and the zombies' feet share: when a foot's trigger meeting the ground makes a
// step, and how loud and high the step sounds at a speed. Only the clip catalogue differs.
#pragma once

#include <string_view>

namespace ip {

struct AudioClipRef;
class AudioSource;
class SceneObject;

namespace steps {

// True when the foot meeting `ground` makes a step now: the foot has left the ground since its last
// step (`canPlay`), `gap` seconds have passed (`nextAllowed`), and the ground is on a hit layer.
// Updates both on a step.
bool landed(float now, float gap, unsigned hitLayer, const SceneObject& ground, bool& canPlay,
            float& nextAllowed);

// Plays `clip` on the foot's source: quiet and low standing, louder and higher the faster.
void play(AudioSource* source, float speed, const AudioClipRef& clip);

} // namespace steps
} // namespace ip
