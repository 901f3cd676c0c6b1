// ClipPlayer: the named-clip player of simple rigs ("idle", "fire", ...). One clip plays at a time;
// `play` of the clip that is already playing leaves it running, so game code may ask for it every
// frame. A clip may move bones (the player's object, or its children by path): position and
// rotation curves are offsets from the bone's rest pose (its local pose when the player first moved
// it), and a spin turns the bone at a constant speed. Clips run on game time in the animation phase,
// so a time scale of 0 holds them; a disabled player, or one on an inactive object, holds its clip
// where it is until it is live again.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

struct ClipKey {
    float time = 0;
    Vec3 value{0};
};

struct ClipTrack {
    std::string bone;              // child path from the player's object; empty for the object itself
    std::vector<ClipKey> position; // local offset from the rest position
    std::vector<ClipKey> euler;    // local rotation after the rest rotation, degrees
    Vec3 spin{0};                  // degrees per second about the bone's own axes (not with `euler`)
};

struct NamedClip {
    std::string name;
    float length = 1; // seconds
    bool loop = false;
    std::vector<ClipTrack> tracks;
};

// The value of a curve at `time`: linear between keys, held before the first and after the last.
Vec3 sampleCurve(const std::vector<ClipKey>& keys, float time);

class ClipPlayer final : public Component {
    IP_COMPONENT(ClipPlayer)
public:
    std::vector<NamedClip> clips;

    // Starts the named clip from its beginning, unless it is the one playing. An unknown name changes
    // nothing (and is logged once).
    void play(std::string_view name);
    // The bones keep the pose they have.
    void stop();
    bool isPlaying() const { return playing_; }
    bool isPlaying(std::string_view name) const { return playing_ && current_ == name; }
    // The clip playing, or the one played last ("" before any). In level data: the clip that starts
    // when the player first comes live.
    const std::string& current() const { return current_; }
    // Seconds into the current clip (within the current round of a loop).
    float time() const { return static_cast<float>(time_); }
    const NamedClip* findClip(std::string_view name) const;

protected:
    void onAttach() override;
    void onDetach() override;
    void onActiveChanged() override;

private:
    friend class AnimationService;
    // Moves the clip on to game time `now`.
    void advance(double now);
    void pose(const NamedClip& clip, double spinTime);
    Transform* bone(const std::string& path) const;

    struct Rest {
        Handle<Transform> bone;
        Vec3 position;
        Quat rotation;
    };
    const Rest& restOf(Transform& bone);
    bool warnOnce(std::string key);
    // The bone and rest pose of each track of `clip`, found again only when the clip, a track's
    // path or the hierarchy below the player (a child came, went, was renamed) changed.
    struct TrackBone {
        std::string path;
        Transform* bone = nullptr;
        std::size_t rest = 0; // in rests_
    };
    const std::vector<TrackBone>& bonesOf(const NamedClip& clip);

    std::string current_;
    double time_ = 0;
    bool playing_ = false;
    bool startPending_ = false; // `current` came from level data and has not started yet
    double clock_ = 0;          // game time the clip has been advanced to
    std::vector<Rest> rests_;
    std::vector<std::string> warned_;
    std::vector<TrackBone> bones_;
    const NamedClip* bonesClip_ = nullptr;
    std::uint32_t bonesVersion_ = 0;
};

template <> struct Codec<ClipKey> {
    static bool read(const Json& j, ClipKey& out, FieldReader& r);
    static Json write(const ClipKey& k, const FieldWriter& w);
};
template <> struct Codec<ClipTrack> {
    static bool read(const Json& j, ClipTrack& out, FieldReader& r);
    static Json write(const ClipTrack& t, const FieldWriter& w);
};
template <> struct Codec<NamedClip> {
    static bool read(const Json& j, NamedClip& out, FieldReader& r);
    static Json write(const NamedClip& c, const FieldWriter& w);
};
// A player's clips, with names that must differ.
template <> struct Codec<std::vector<NamedClip>> {
    static bool read(const Json& j, std::vector<NamedClip>& out, FieldReader& r);
    static Json write(const std::vector<NamedClip>& v, const FieldWriter& w);
};

} // namespace ip
