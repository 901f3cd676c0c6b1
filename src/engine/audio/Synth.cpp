#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ip {

namespace {

constexpr float kTau = 6.2831853071795864f;

// A small fixed-seed noise source, so explosions and footsteps sound the same on every run.
struct Noise {
    std::uint32_t state = 0x12345678u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// Attack then exponential decay, reaching about 1/1000 at the end.
float envelope(float t, float length, float attack) {
    if (t < attack) return t / attack;
    return std::exp(-6.9f * (t - attack) / std::max(length - attack, 1e-4f));
}

// Fades the last few milliseconds so one-shots end silent.
float tail(float t, float length) {
    const float fade = std::min(0.005f, length * 0.5f);
    return std::clamp((length - t) / fade, 0.0f, 1.0f);
}

// Whole cycles of `hz` that fit `length`, so a loop joins up with itself.
float loopFrequency(float hz, float length) {
    return std::max(1.0f, std::round(hz * length)) / length;
}

} // namespace

std::vector<float> synthesize(const SynthRecipe& recipe, int sampleRate) {
    const float length = std::max(recipe.length, 0.0f);
    if (sampleRate <= 0 || length <= 0) return {};
    const std::size_t count = static_cast<std::size_t>(std::lround(length * static_cast<float>(sampleRate)));
    std::vector<float> out(count);
    Noise noise;
    float phase = 0, low = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(sampleRate);
        const float u = t / length; // 0..1 through the clip
        float s = 0;
        switch (recipe.kind) {
        case SynthKind::Laser: {
            // A falling square-ish chirp.
            const float hz = 1800.0f * std::pow(0.15f, u);
            phase += kTau * hz / static_cast<float>(sampleRate);
            s = std::tanh(3.0f * std::sin(phase)) * envelope(t, length, 0.002f) * tail(t, length);
            break;
        }
        case SynthKind::Explosion: {
            // Low-passed noise with a deep thump under it.
            low += (noise.next() - low) * (0.08f + 0.3f * (1 - u));
            const float thump = std::sin(kTau * 55.0f * t) * std::exp(-8.0f * t);
            s = (0.8f * low + 0.6f * thump) * envelope(t, length, 0.004f) * tail(t, length);
            break;
        }
        case SynthKind::Footstep: {
            low += (noise.next() - low) * 0.25f;
            s = low * std::exp(-30.0f * t) * tail(t, length);
            break;
        }
        case SynthKind::Click: {
            s = std::sin(kTau * 2000.0f * t) * std::exp(-200.0f * t) * tail(t, length);
            break;
        }
        case SynthKind::Pickup: {
            // Two rising notes, a fifth apart.
            const float hz = u < 0.5f ? 880.0f : 1318.5f;
            phase += kTau * hz / static_cast<float>(sampleRate);
            const float local = u < 0.5f ? t : t - length * 0.5f;
            s = std::sin(phase) * envelope(local, length * 0.5f, 0.003f) * tail(t, length);
            break;
        }
        case SynthKind::Thud: {
            // A low knock: a falling tone with a little dull noise on the attack.
            const float hz = 140.0f * std::pow(0.5f, u);
            phase += kTau * hz / static_cast<float>(sampleRate);
            low += (noise.next() - low) * 0.05f;
            s = (0.8f * std::sin(phase) + 1.5f * low * std::exp(-60.0f * t)) * std::exp(-18.0f * t) *
                tail(t, length);
            break;
        }
        case SynthKind::Crunch: {
            // Bright noise in short grains, like stones giving way.
            const float grain = 0.5f + 0.5f * std::sin(kTau * 60.0f * t + 3.0f * std::sin(kTau * 23.0f * t));
            s = noise.next() * grain * grain * envelope(t, length, 0.003f) * tail(t, length);
            break;
        }
        case SynthKind::Clang: {
            // A few partials that do not line up, ringing down.
            s = (0.5f * std::sin(kTau * 523.0f * t) + 0.3f * std::sin(kTau * 1371.0f * t) +
                 0.2f * std::sin(kTau * 2417.0f * t)) *
                envelope(t, length, 0.001f) * tail(t, length);
            break;
        }
        case SynthKind::Rustle: {
            // Soft noise that swells and fades, like leaves or loose soil underfoot.
            low += (noise.next() - low) * 0.5f;
            s = 0.7f * (noise.next() - low) * std::sin(3.14159265f * u) * tail(t, length);
            break;
        }
        case SynthKind::Hum: {
            const float f0 = loopFrequency(90.0f, length);
            s = 0.6f * std::sin(kTau * f0 * t) + 0.25f * std::sin(kTau * 2 * f0 * t) +
                0.1f * std::sin(kTau * 3 * f0 * t);
            break;
        }
        case SynthKind::Groan: {
            // A rough low voice: a wavering sawtooth sinking in pitch, low-passed, with breath.
            const float hz = 110.0f * (1.0f - 0.35f * u) * (1.0f + 0.04f * std::sin(kTau * 5.5f * t));
            phase += kTau * hz / static_cast<float>(sampleRate);
            const float saw = std::fmod(phase, kTau) / kTau * 2.0f - 1.0f;
            low += (0.7f * saw + 0.3f * noise.next() - low) * (0.12f + 0.06f * std::sin(kTau * 3.0f * t));
            const float swell = std::min(t / std::max(0.25f * length, 1e-3f), 1.0f);
            const float end = tail(t, length);
            s = 1.6f * low * swell * (1.0f - 0.6f * u) * end * end;
            break;
        }
        case SynthKind::Music: {
            // Four bars of a simple arpeggio over a bass, each note a whole number of cycles long.
            static constexpr float notes[] = {220.0f,  277.18f, 329.63f, 440.0f,
                                              329.63f, 277.18f, 246.94f, 329.63f};
            const int steps = 16;
            const float stepLength = length / steps;
            const int step = std::min(static_cast<int>(u * steps), steps - 1);
            const float local = t - static_cast<float>(step) * stepLength;
            const float hz = loopFrequency(notes[step % 8], stepLength);
            const float bass = loopFrequency(step < 8 ? 110.0f : 98.0f, stepLength);
            s = 0.45f * std::sin(kTau * hz * local) * envelope(local, stepLength, 0.01f) +
                0.35f * std::sin(kTau * bass * local);
            break;
        }
        }
        out[i] = std::clamp(s, -1.0f, 1.0f);
    }
    return out;
}

} // namespace ip
