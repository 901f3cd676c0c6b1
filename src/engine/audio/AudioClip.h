// AudioClip: a sound a source can play. It comes from a file under the content folder (WAV with PCM
// or float samples, or Ogg Vorbis) or from a synthesis recipe written in level data. Headless runs
// only need its length; the sample layout and where the samples lie are kept for a backend that
// plays them. Level data names a clip by AudioClipRef: a content-relative path or a recipe object.
#pragma once

#include "engine/scene/ContentPath.h"
#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace ip {

// The surface sounds (thud, crunch, clang, rustle) give steps and impacts on wood, gravel, metal and
// soil a character of their own beside the plain footstep.
enum class SynthKind {
    Laser,
    Explosion,
    Footstep,
    Click,
    Pickup,
    Hum,
    Music,
    Thud,
    Crunch,
    Clang,
    Rustle,
    Groan
};

template <> struct EnumNames<SynthKind> {
    static constexpr std::pair<SynthKind, const char*> values[] = {
        {SynthKind::Laser, "laser"}, {SynthKind::Explosion, "explosion"}, {SynthKind::Footstep, "footstep"},
        {SynthKind::Click, "click"}, {SynthKind::Pickup, "pickup"},       {SynthKind::Hum, "hum"},
        {SynthKind::Music, "music"}, {SynthKind::Thud, "thud"},           {SynthKind::Crunch, "crunch"},
        {SynthKind::Clang, "clang"}, {SynthKind::Rustle, "rustle"},       {SynthKind::Groan, "groan"}};
};

// A sound made by the engine rather than read from a file: {"synth": "laser", "length": 0.25}.
struct SynthRecipe {
    SynthKind kind = SynthKind::Click;
    float length = 0; // seconds
    std::string name; // optional; the kind's own name when empty
    friend bool operator==(const SynthRecipe&, const SynthRecipe&) = default;
};

// What level data and game code hold: a file under the content folder ("sounds/laser.wav") or a
// recipe; empty when left unset. The audio service turns it into an AudioClip.
struct AudioClipRef {
    std::string path;
    std::optional<SynthRecipe> synth;

    AudioClipRef() = default;
    AudioClipRef(std::string file) : path(std::move(file)) {}
    AudioClipRef(const char* file) : path(file) {}
    AudioClipRef(SynthRecipe recipe) : synth(std::move(recipe)) {}

    bool empty() const { return path.empty() && !synth; }
    // "laser" for "sounds/laser.wav"; a recipe's name, or its kind.
    std::string name() const;
    friend bool operator==(const AudioClipRef&, const AudioClipRef&) = default;
};

enum class ClipSource { None, Wav, Ogg, Synth };

struct AudioClip {
    std::string name;
    std::string path; // content-relative; empty for a recipe
    ClipSource source = ClipSource::None;
    std::optional<SynthRecipe> recipe;
    int channels = 0;
    int frequency = 0; // frames per second
    std::uint64_t frames = 0;
    float length = 0; // seconds; 0 for a clip that could not be read
    // WAV: the sample layout and the data chunk's place in the file.
    int bitsPerSample = 0;
    bool floatSamples = false;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;
};

// Fills channels, frequency, frames and length (and for WAV the sample layout) from the header of
// a WAV or Ogg Vorbis stream of `size` bytes. False with `error` for anything else or a damaged
// header; `out` is then left as it was.
bool readAudioHeader(std::istream& in, std::uint64_t size, AudioClip& out, std::string& error);

// The clip of a content file, or of a recipe. A file that is missing, outside the content folder or
// not readable gives a clip of length 0 and `error`.
AudioClip loadClipFile(const std::string& contentDir, const std::string& path, std::string& error);
AudioClip clipFromRecipe(const SynthRecipe& recipe);

template <> struct Codec<AudioClipRef> {
    static bool read(const Json& j, AudioClipRef& out, FieldReader& r);
    static Json write(const AudioClipRef& ref, const FieldWriter& w);
};

} // namespace ip
