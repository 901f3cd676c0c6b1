// Particles: a simple emitter. While playing it sends out emissionRate particles per second of game
// time from its object, along the object's forward axis within `spread` degrees; each lives
// `lifetime` seconds. `scale` lets the game grow or shrink the whole effect (size and speed)
// without touching its authored values. The render service advances it in the animation phase.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Drawable.h"

#include <cstdint>
#include <vector>

namespace ip {

struct Particle {
    Vec3 position{0};
    Vec3 velocity{0};
    float age = 0;
};

class Particles final : public Drawable {
    IP_COMPONENT(Particles)
public:
    float startSize = 1;
    float startSpeed = 5;
    float lifetime = 1;
    float emissionRate = 10;
    float spread = 25;
    float scale = 1;
    // A looping emitter plays until stopped; otherwise it stops emitting after `duration` seconds.
    bool loop = true;
    float duration = 5;
    bool playOnCreate = true;
    int maxParticles = 1000;

    // Starts emitting (from the beginning of `duration`); already playing, it carries on.
    void play();
    // Stops emitting; the particles already out live their time.
    void stop();
    // Removes every live particle.
    void clear();
    // Sends out `count` particles at once, playing or not.
    void emit(int count);
    bool isPlaying() const { return playing_; }
    int particleCount() const { return static_cast<int>(live_.size()); }
    const std::vector<Particle>& particles() const { return live_; }
    float particleSize() const { return startSize * scale; }

    // One step of game time.
    void advance(float seconds);

protected:
    void onActiveChanged() override;
    bool boundsIn(const Mat4& localToWorld, Bounds& out) const override;

private:
    std::vector<Particle> live_;
    bool playing_ = false;
    bool everLive_ = false;
    float playTime_ = 0;
    float pending_ = 0; // emission owed but not yet a whole particle
    std::uint32_t rng_ = 0;
    float random01();
};

} // namespace ip
