/*
 * Plays keyframed clips from level data on the transforms at and below the component's object.
 * play() selects a clip and stamps the clock; each advance() turns the time since that stamp into
 * a clip time, and pose() samples the tracks there and writes local positions and rotations. Key
 * values are offsets from a rest pose recorded when a bone is first used, so clips do not build on
 * each other's poses. The codecs at the end read and write the clips as JSON, and a reader
 * replaces its output only once the whole value has passed.
 */
#include "engine/anim/ClipPlayer.h"

#include "engine/anim/AnimationService.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ip {

namespace {
// Same slack as the world's timed waits, so an end that falls on a frame boundary counts there.
constexpr double kTimeSlack = 1e-9;
} // namespace

// Holds the first value before the first key and the last value after the last one, and is linear
// in between. With keys at 1 s and 3 s, time 1.5 gives a quarter of the way from the first value
// to the second. The scan relies on rising key times, which readKeys() enforces.
Vec3 sampleCurve(const std::vector<ClipKey>& keys, float time) {
    if (keys.empty()) return Vec3(0);
    if (time <= keys.front().time) return keys.front().value;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const ClipKey& a = keys[i - 1];
        const ClipKey& b = keys[i];
        if (time < b.time) return a.value + (b.value - a.value) * ((time - a.time) / (b.time - a.time));
    }
    return keys.back().value;
}

void ClipPlayer::describe(Fields<ClipPlayer>& f) {
    f.field("clips", &ClipPlayer::clips)
        .property<std::string>(
            "current", [](const ClipPlayer& p) { return p.current_; },
            [](ClipPlayer& p, std::string name) {
                p.current_ = std::move(name);
                p.playing_ = false;
                // Setting the property only notes the wish; play() runs from onActiveChanged(),
                // once the component is live. An empty name leaves nothing pending.
                p.startPending_ = !p.current_.empty();
            });
}

void ClipPlayer::onAttach() {
    world().ensureService<AnimationService>().add(*this);
}

void ClipPlayer::onDetach() {
    if (auto* s = world().service<AnimationService>()) s->remove(*this);
}

void ClipPlayer::onActiveChanged() {
    if (!wasLive_) return;
    // The time spent switched off does not count.
    clock_ = world().time().time();
    if (startPending_) {
        startPending_ = false;
        play(current_);
    }
}

const NamedClip* ClipPlayer::findClip(std::string_view name) const {
    for (const auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

void ClipPlayer::play(std::string_view name) {
    if (isPlaying(name)) return;
    if (!findClip(name)) {
        if (warnOnce("unknown\n" + std::string(name)))
            Log::warning("ClipPlayer on " + object().path() + ": no clip named \"" + std::string(name) +
                         "\"");
        return;
    }
    current_ = std::string(name);
    time_ = 0;
    playing_ = true;
    startPending_ = false;
    clock_ = world().time().time();
    for (const auto& t : findClip(name)->tracks)
        if (!bone(t.bone) && warnOnce("bone\n" + current_ + "\n" + t.bone))
            Log::warning("ClipPlayer on " + object().path() + ": clip \"" + current_ + "\" moves \"" +
                         t.bone + "\", which is not there");
}

// Game code may ask for a clip every frame; one line per mistake is enough.
bool ClipPlayer::warnOnce(std::string key) {
    // Keys start with the kind of mistake and join their parts with newlines, so an unknown clip
    // and a missing bone of the same name are reported separately.
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return false;
    warned_.push_back(std::move(key));
    return true;
}

// The bones stay as last posed, and time_ is kept until play() sets it back to 0.
void ClipPlayer::stop() {
    playing_ = false;
}

// An empty path means the player's own transform; otherwise the result may be null.
Transform* ClipPlayer::bone(const std::string& path) const {
    return path.empty() ? &transform() : transform().find(path);
}

// The first call for a bone records its present local pose as the rest, so it must come before a
// clip moves that bone. The reference holds only until the next call, which may erase or append
// entries.
const ClipPlayer::Rest& ClipPlayer::restOf(Transform& b) {
    std::erase_if(rests_, [](const Rest& r) { return !r.bone; });
    for (const Rest& r : rests_)
        if (r.bone.refersTo(&b)) return r;
    rests_.push_back({Handle<Transform>(&b), b.localPosition(), b.localRotation()});
    return rests_.back();
}

void ClipPlayer::advance(double now) {
    const NamedClip* clip = playing_ ? findClip(current_) : nullptr;
    if (!clip) {
        playing_ = false;
        return;
    }
    const double dt = std::max(0.0, now - clock_);
    clock_ = now;
    const double length = std::max(0.0, static_cast<double>(clip->length));
    // Spin adds up by elapsed time rather than clip time, so it needs the part of this step that
    // the clip really ran.
    double spinTime = dt;
    time_ += dt;
    if (clip->loop) {
        // A wrap keeps the remainder: at length 2, 1.9 s plus 0.3 s continues at 0.2 s, while spin
        // still gets the full 0.3 s.
        if (length > 0) time_ = std::fmod(time_, length);
    } else if (time_ >= length - kTimeSlack) {
        // Only the time before the end counts: at length 2, going from 1.9 s to 2.2 s leaves 0.1 s
        // of spin. The clip is then posed once more, exactly at its end.
        spinTime -= time_ - length;
        time_ = length;
        playing_ = false;
    }
    pose(*clip, std::max(spinTime, 0.0));
}

const std::vector<ClipPlayer::TrackBone>& ClipPlayer::bonesOf(const NamedClip& clip) {
    const std::uint32_t version = transform().subtreeVersion();
    // The paths are compared as well because clips can be edited in place, which changes neither
    // the clip's address nor the subtree version.
    bool current = bonesClip_ == &clip && bonesVersion_ == version && bones_.size() == clip.tracks.size();
    // A destroyed bone leaves its parent's list (a new version) at the end of the frame, before
    // clips are posed again.
    for (std::size_t i = 0; current && i < bones_.size(); ++i)
        current = bones_[i].path == clip.tracks[i].bone;
    if (current) return bones_;
    bones_.resize(clip.tracks.size());
    for (std::size_t i = 0; i < bones_.size(); ++i)
        if ((bones_[i].bone = bone(clip.tracks[i].bone))) restOf(*bones_[i].bone);
    // Rests are looked up once all are made, as making one may drop another whose bone is gone.
    for (std::size_t i = 0; i < bones_.size(); ++i) {
        bones_[i].path = clip.tracks[i].bone;
        // An index is stored instead of a pointer, since rests_ may move its storage when it
        // grows.
        if (bones_[i].bone)
            bones_[i].rest = static_cast<std::size_t>(&restOf(*bones_[i].bone) - rests_.data());
    }
    bonesClip_ = &clip;
    bonesVersion_ = version;
    return bones_;
}

void ClipPlayer::pose(const NamedClip& clip, double spinTime) {
    const float t = static_cast<float>(time_);
    const std::vector<TrackBone>& bones = bonesOf(clip);
    for (std::size_t i = 0; i < clip.tracks.size(); ++i) {
        const ClipTrack& track = clip.tracks[i];
        Transform* b = bones[i].bone;
        // A track whose bone is missing is skipped, and the other tracks still play.
        if (!b) continue;
        const Rest rest = rests_[bones[i].rest];
        // A channel without keys is left alone, so other code may drive it.
        if (!track.position.empty()) b->setLocalPosition(rest.position + sampleCurve(track.position, t));
        if (!track.euler.empty())
            b->setLocalRotation(rest.rotation * math::fromEuler(sampleCurve(track.euler, t)));
        // Spin turns the bone from its current rotation, not from the rest: a rate of 90 over 0.1
        // s adds 9.
        if (track.spin != Vec3(0) && spinTime > 0)
            b->setLocalRotation(b->localRotation() *
                                math::fromEuler(track.spin * static_cast<float>(spinTime)));
    }
}

// Level data.

namespace {
// Refuses keys outside `known` and stops at the first failure. The callers' last branch takes
// whichever known key is left, so a new key needs its own branch there.
template <class F>
bool forEachKey(const Json& j, FieldReader& r, const char* what, std::initializer_list<const char*> known,
                F&& f) {
    if (!j.is_object()) return r.fail(std::string("expected ") + what), false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find_if(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }) ==
            known.end())
            return r.fail("unknown key \"" + it.key() + "\" in " + what), false;
        if (!f(it.key(), it.value())) return false;
    }
    return true;
}

bool readKeys(const Json& j, std::vector<ClipKey>& out, FieldReader& r) {
    if (!Codec<std::vector<ClipKey>>::read(j, out, r)) return false;
    // Equal times are refused too, so 0, 1, 1 fails. An empty list passes and leaves that channel
    // unposed.
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i].time <= out[i - 1].time) return r.fail("curve keys must be in rising time order"), false;
    return true;
}
} // namespace

bool Codec<ClipKey>::read(const Json& j, ClipKey& out, FieldReader& r) {
    ClipKey k;
    bool hasTime = false, hasValue = false;
    bool ok = forEachKey(j, r, "a curve key {\"time\": seconds, \"value\": [x, y, z]}", {"time", "value"},
                         [&](const std::string& key, const Json& v) {
                             if (key == "time") return hasTime = true, Codec<float>::read(v, k.time, r);
                             return hasValue = true, Codec<Vec3>::read(v, k.value, r);
                         });
    if (!ok) return false;
    // Both are required, so a forgotten one is an error rather than a silent default.
    if (!hasTime || !hasValue) return r.fail("a curve key needs \"time\" and \"value\""), false;
    out = k;
    return true;
}

Json Codec<ClipKey>::write(const ClipKey& k, const FieldWriter& w) {
    return {{"time", Codec<float>::write(k.time, w)}, {"value", Codec<Vec3>::write(k.value, w)}};
}

bool Codec<ClipTrack>::read(const Json& j, ClipTrack& out, FieldReader& r) {
    ClipTrack t;
    bool ok = forEachKey(j, r, "a clip track", {"bone", "position", "euler", "spin"},
                         [&](const std::string& key, const Json& v) {
                             if (key == "bone") return Codec<std::string>::read(v, t.bone, r);
                             if (key == "position") return readKeys(v, t.position, r);
                             if (key == "euler") return readKeys(v, t.euler, r);
                             return Codec<Vec3>::read(v, t.spin, r);
                         });
    if (!ok) return false;
    // pose() would rewrite the rotation from the rest each frame and wipe out the spin gathered so
    // far.
    if (!t.euler.empty() && t.spin != Vec3(0))
        return r.fail("a clip track turns its bone by \"euler\" keys or by \"spin\", not both"), false;
    out = std::move(t);
    return true;
}

Json Codec<ClipTrack>::write(const ClipTrack& t, const FieldWriter& w) {
    Json o = {{"bone", t.bone}};
    // The channels left out are those pose() would skip anyway.
    if (!t.position.empty()) o["position"] = Codec<std::vector<ClipKey>>::write(t.position, w);
    if (!t.euler.empty()) o["euler"] = Codec<std::vector<ClipKey>>::write(t.euler, w);
    if (t.spin != Vec3(0)) o["spin"] = Codec<Vec3>::write(t.spin, w);
    return o;
}

bool Codec<NamedClip>::read(const Json& j, NamedClip& out, FieldReader& r) {
    NamedClip c;
    bool hasLength = false;
    bool ok = forEachKey(j, r, "a clip {\"name\", \"length\", \"loop\", \"tracks\"}",
                         {"name", "length", "loop", "tracks"}, [&](const std::string& key, const Json& v) {
                             if (key == "name") return Codec<std::string>::read(v, c.name, r);
                             if (key == "length") return hasLength = true, Codec<float>::read(v, c.length, r);
                             if (key == "loop") return Codec<bool>::read(v, c.loop, r);
                             return Codec<std::vector<ClipTrack>>::read(v, c.tracks, r);
                         });
    if (!ok) return false;
    if (c.name.empty()) return r.fail("a clip needs a \"name\""), false;
    // Written as a negated comparison so that NaN is refused as well.
    if (!hasLength || !(c.length > 0))
        return r.fail("clip \"" + c.name + "\" needs a \"length\" above 0 seconds"), false;
    out = std::move(c);
    return true;
}

Json Codec<NamedClip>::write(const NamedClip& c, const FieldWriter& w) {
    return {{"name", c.name},
            {"length", Codec<float>::write(c.length, w)},
            {"loop", c.loop},
            {"tracks", Codec<std::vector<ClipTrack>>::write(c.tracks, w)}};
}

bool Codec<std::vector<NamedClip>>::read(const Json& j, std::vector<NamedClip>& out, FieldReader& r) {
    if (!j.is_array()) return r.fail("expected an array of clips"), false;
    std::vector<NamedClip> v(j.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!Codec<NamedClip>::read(j[i], v[i], r)) return false;
        // findClip() returns the first match, so a second clip of the same name could never be
        // played.
        if (!names.insert(v[i].name).second)
            return r.fail("two clips are named \"" + v[i].name + "\""), false;
    }
    out = std::move(v);
    return true;
}

Json Codec<std::vector<NamedClip>>::write(const std::vector<NamedClip>& v, const FieldWriter& w) {
    Json a = Json::array();
    for (const auto& c : v)
        a.push_back(Codec<NamedClip>::write(c, w));
    return a;
}

} // namespace ip
