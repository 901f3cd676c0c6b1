/*
 * Runs an emitter in world space. play and stop switch the flag that advance checks; advance ages,
 * moves and retires what is out, then turns the elapsed time into whole particles for emit. emit
 * aims each one with random01, within the room maxParticles leaves.
 */
#include "engine/render/Particles.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <algorithm>
#include <cmath>

namespace ip {

void Particles::describe(Fields<Particles>& f) {
    f.field("startSize", &Particles::startSize)
        .field("startSpeed", &Particles::startSpeed)
        .field("lifetime", &Particles::lifetime)
        .field("emissionRate", &Particles::emissionRate)
        .field("spread", &Particles::spread)
        .field("scale", &Particles::scale)
        .field("loop", &Particles::loop)
        .field("duration", &Particles::duration)
        .field("playOnCreate", &Particles::playOnCreate)
        .field("maxParticles", &Particles::maxParticles);
    f.property<ComputedFlag>(
        "isPlaying", [](const Particles& p) { return ComputedFlag{p.isPlaying()}; },
        [](Particles&, ComputedFlag) {});
    describeCommon(f);
}

void Particles::onActiveChanged() {
    Drawable::onActiveChanged();
    // Only the first time it goes live can it start by itself; switching it off and on later
    // leaves playing_ as it was.
    if (everLive_ || !isActiveAndEnabled()) return;
    everLive_ = true;
    if (playOnCreate) play();
}

void Particles::play() {
    if (playing_) return;
    playing_ = true;
    playTime_ = 0;
    pending_ = 0;
}

void Particles::stop() {
    playing_ = false;
}

void Particles::clear() {
    live_.clear();
}

// A small generator of its own, so effects never shift the game's random sequence.
float Particles::random01() {
    if (rng_ == 0) rng_ = slotIndex() * 2654435761u + 0x9e3779b9u;
    // The state must not be zero: the shifts and xors below would keep it there for good.
    if (rng_ == 0) rng_ = 1;
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void Particles::emit(int count) {
    int room = std::max(maxParticles, 0) - particleCount();
    count = std::min(count, room);
    if (count <= 0) return;
    const Transform& t = transform();
    Vec3 origin = t.position();
    Quat rotation = t.rotation();
    // Spread 0 gives cosine 1, so c is 1 and particles fly straight ahead; 180 gives -1, so c
    // ranges over the whole sphere.
    float cosSpread = std::cos(std::clamp(spread, 0.0f, 180.0f) * math::kDegToRad);
    for (int i = 0; i < count; ++i) {
        // Uniform over the spherical cap around forward.
        float c = 1.0f - random01() * (1.0f - cosSpread);
        float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
        float phi = random01() * 6.2831853f;
        Vec3 dir = rotation * Vec3(s * std::cos(phi), s * std::sin(phi), c);
        // scale is fixed into the velocity here, while particleSize goes on following it.
        live_.push_back({origin, dir * (startSpeed * scale), 0});
    }
}

void Particles::advance(float seconds) {
    if (seconds <= 0) return;
    for (Particle& p : live_) {
        p.age += seconds;
        p.position += p.velocity * seconds;
    }
    std::erase_if(live_, [&](const Particle& p) { return p.age >= lifetime; });
    if (!playing_) return;
    float emitting = seconds;
    if (!loop) {
        // The last step counts only up to the end: at playTime_ 4.75 of 5, a step of 0.5 emits for
        // 0.25.
        emitting = std::min(seconds, duration - playTime_);
        playTime_ += seconds;
    }
    if (emitting > 0) {
        // At rate 10 and steps of 0.016 each step owes 0.16; the seventh reaches 1.12, sends one
        // and keeps 0.12.
        pending_ += std::max(emissionRate, 0.0f) * emitting;
        float whole = std::floor(pending_);
        pending_ -= whole;
        emit(static_cast<int>(std::min(whole, 1e6f)));
    }
    if (!loop && playTime_ >= duration) playing_ = false;
}

// Positions are already in world space, so the matrix is not needed.
bool Particles::boundsIn(const Mat4&, Bounds& out) const {
    if (live_.empty()) return false;
    Bounds b{live_[0].position, Vec3(0)};
    for (const Particle& p : live_)
        b.encapsulate(p.position);
    b.extents += Vec3(std::abs(particleSize()) * 0.5f);
    out = b;
    return true;
}

} // namespace ip
