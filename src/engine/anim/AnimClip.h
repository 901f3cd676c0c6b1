// AnimClip: one animation clip of a rig whose bones are scene objects, read from level data
// (content/clips/*.json). A clip has a length, a loop flag, key tracks per bone (local rotation as
// Euler degrees, local position where the bone moves), a root-motion track (the character's
// displacement and yaw relative to the clip's start) and named events. Rotations are stored as
// quaternions and sampled spherically, positions linearly; a looping clip wraps.
//
// The character's own travel never lives in a bone track: it is the root track, so the pose stays
// in place and the animator decides whether the travel moves the character. A clip keyed with the
// travel in a bone (the hips walking off) names it as "rootBone": on loading, that bone's travel
// over the ground and its yaw move into the root track.
#pragma once

#include "engine/math/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace ip {

struct JsonDoc;

struct RotationKey {
    float time = 0;
    Quat value{1, 0, 0, 0};
};
struct PositionKey {
    float time = 0;
    Vec3 value{0};
};

struct BoneTrack {
    std::string bone;  // a bone name, or a path of names from the character ("Hips/Spine")
    std::string where; // "file:line:col" of the track, for binding errors
    std::vector<RotationKey> rotation;
    std::vector<PositionKey> position;
};

struct RootKey {
    float time = 0;
    Vec3 position{0}; // in the clip's start frame: +z is the way the character faced at time 0
    float yaw = 0;    // degrees about +y, positive turns +z toward +x
};

struct ClipEvent {
    float time = 0;
    std::string name;
};

// Motion of the character over a stretch of clip time, in the frame it had at the stretch's start.
struct RootDelta {
    Vec3 position{0};
    float yaw = 0;

    // This delta followed by `next` (which is expressed in the frame this one ends in).
    RootDelta then(const RootDelta& next) const;
};

class AnimClip {
public:
    std::string name; // the content reference ("clips/walk")
    float length = 1;
    bool loop = false;
    std::vector<BoneTrack> tracks;
    std::vector<RootKey> root;
    std::vector<ClipEvent> events;

    static Quat sampleRotation(const std::vector<RotationKey>& keys, float time);
    static Vec3 samplePosition(const std::vector<PositionKey>& keys, float time);
    // The root track at `time` (zero when the clip has none).
    RootDelta rootAt(float time) const;
    // Motion from clip time `from` to `to`, both within [0, length], with `wraps` whole passes of a
    // looping clip in between (from 0.9 to 0.1 of a loop is one wrap).
    RootDelta rootDelta(float from, float to, int wraps) const;
    // Displacement over one whole pass.
    RootDelta rootPerCycle() const { return rootDelta(0, length, 0); }

    // Moves a bone's horizontal travel and yaw out of its keys into the root track ("rootBone").
    static void extractRootMotion(AnimClip& clip, BoneTrack& track);
    // Reads a clip file; nullptr with `error` ("file:line:col: what") when it is malformed.
    static std::shared_ptr<const AnimClip> parse(const JsonDoc& doc, std::string name, std::string& error);
};

} // namespace ip
