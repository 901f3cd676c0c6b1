/*
 * Turns a JSON clip into key tracks and samples them by time. parse stops at the first error, so
 * the samplers can lean on what it guarantees: a key list that is present has at least one key,
 * and its times rise strictly within the clip. Root motion comes from "root" keys or, as the last
 * step of loading, is lifted out of one bone's track. rootAt then reads the travel at one moment,
 * and rootDelta combines such readings, with any loop wraps between them, into one movement in the
 * character's own frame.
 */
#include "engine/anim/AnimClip.h"

#include "engine/anim/AnimData.h"
#include "engine/math/Math.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ip {

using anim::element;
using anim::Json;
using anim::member;

namespace {

template <class K> std::size_t segmentOf(const std::vector<K>& keys, float time) {
    // Index of the last key at or before `time` (keys are few; the search keeps long clips cheap).
    auto it =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const K& k) { return t < k.time; });
    // upper_bound lands one past the wanted key: with keys at 0, 0.5 and 1 and a time of 0.5 it
    // points at index 2, so the result is 1. A time before the first key would give -1, which max
    // lifts to 0. Callers also read keys[i + 1], so they must handle times at or after the last
    // key before calling.
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - keys.begin()) - 1));
}

Quat yawRotation(float degrees) {
    return math::angleAxis(degrees, math::kUp);
}

} // namespace

RootDelta RootDelta::then(const RootDelta& next) const {
    // The next position is turned by this delta's yaw before it is added, so the order of chaining
    // matters. After a yaw of 90, a next step of (0, 0, 1) adds (1, 0, 0).
    return {position + yawRotation(yaw) * next.position, yaw + next.yaw};
}

// Holds the first key's value before the track starts and the last one's after it ends. The list
// must not be empty, since front() is read at once; callers check that. Strictly rising key times
// keep the division below from being by zero.
Quat AnimClip::sampleRotation(const std::vector<RotationKey>& keys, float time) {
    if (keys.size() == 1 || time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    const std::size_t i = segmentOf(keys, time);
    const RotationKey& a = keys[i];
    const RotationKey& b = keys[i + 1];
    return glm::slerp(a.value, b.value, (time - a.time) / (b.time - a.time));
}

Vec3 AnimClip::samplePosition(const std::vector<PositionKey>& keys, float time) {
    if (keys.size() == 1 || time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    const std::size_t i = segmentOf(keys, time);
    const PositionKey& a = keys[i];
    const PositionKey& b = keys[i + 1];
    // A straight blend per component: keys of height 1 at 0 s and 3 at 2 s give a fraction of 0.25
    // at 0.5 s, so a height of 1.5.
    return glm::mix(a.value, b.value, (time - a.time) / (b.time - a.time));
}

RootDelta AnimClip::rootAt(float time) const {
    if (root.empty()) return {};
    if (root.size() == 1 || time <= root.front().time) return {root.front().position, root.front().yaw};
    if (time >= root.back().time) return {root.back().position, root.back().yaw};
    const std::size_t i = segmentOf(root, time);
    const RootKey& a = root[i];
    const RootKey& b = root[i + 1];
    const float f = (time - a.time) / (b.time - a.time);
    // Yaw is blended as a plain number, not as an angle on a circle, so keys may run past 180.
    // From 170 to 190 the middle is 180; had the second key been written as -170, the middle would
    // be 0 and the character would swing the other way round.
    return {glm::mix(a.position, b.position, f), a.yaw + (b.yaw - a.yaw) * f};
}

namespace {
// Motion from `a` to `b` on the root track, seen from the character's frame at `a`.
RootDelta between(const RootDelta& a, const RootDelta& b) {
    // The inverse of then: a.then(between(a, b)) gives b again. Undoing a's yaw is what makes the
    // result independent of where the character faced when the stretch began.
    return {yawRotation(-a.yaw) * (b.position - a.position), b.yaw - a.yaw};
}
} // namespace

RootDelta AnimClip::rootDelta(float from, float to, int wraps) const {
    // A single key holds one place for the whole clip, so there is no motion to measure.
    if (root.size() < 2) return {};
    if (wraps <= 0) return between(rootAt(from), rootAt(to));
    const RootDelta start = rootAt(0), end = rootAt(length);
    const RootDelta cycle = between(start, end);
    // A wrapped stretch is joined from the rest of the first pass, wraps - 1 whole passes, and the
    // opening part of the last one. With a 1 s clip that walks 2 units straight ahead, going from
    // 0.9 to 0.1 gives 0.2 + 0.2 = 0.4 for one wrap and 2.4 for two. Subtracting the two samples
    // directly would give -1.6.
    RootDelta d = between(rootAt(from), end);
    for (int i = 1; i < wraps; ++i)
        d = d.then(cycle);
    // Measured from the track's value at 0 rather than from zero, because the first root key may
    // have an offset or yaw of its own.
    return d.then(between(start, rootAt(to)));
}

// Level data.

namespace {

bool readTimes(anim::DocReader& r, const Json& key, const std::string& ptr, float length, float& time,
               float previous, bool first) {
    auto t = key.find("time");
    if (t == key.end()) return r.fail(ptr, "a key needs a \"time\"");
    if (!r.number(*t, member(ptr, "time"), time)) return false;
    // The small allowance above the length admits a last key whose time was rounded slightly past
    // the end.
    if (time < 0 || time > length + 1e-4f)
        return r.fail(member(ptr, "time"), "key time " + std::to_string(time) +
                                               " is outside the clip (0 to " + std::to_string(length) +
                                               " s)");
    // Equal times are refused too, as the samplers divide by the gap between neighbours. The first
    // key skips the test, since its previous is a placeholder 0 and a key at time 0 must be
    // accepted.
    if (!first && !(time > previous)) return r.fail(member(ptr, "time"), "keys must be in rising time order");
    return true;
}

} // namespace

std::shared_ptr<const AnimClip> AnimClip::parse(const JsonDoc& doc, std::string name, std::string& error) {
    anim::DocReader r(doc, error);
    const Json& j = doc.root;
    auto clip = std::make_shared<AnimClip>();
    clip->name = std::move(name);
    if (!r.onlyKeys(j, "", "a clip {\"length\", \"loop\", \"bones\", \"root\", \"rootBone\", \"events\"}",
                    {"length", "loop", "bones", "root", "rootBone", "events"}))
        return nullptr;
    auto len = j.find("length");
    if (len == j.end()) return r.fail("", "a clip needs a \"length\""), nullptr;
    // Has to be read before any track, because readTimes checks key times against it.
    if (!r.number(*len, "/length", clip->length)) return nullptr;
    if (!(clip->length > 0)) return r.fail("/length", "a clip's \"length\" must be above 0 seconds"), nullptr;
    if (auto loop = j.find("loop"); loop != j.end() && !r.boolean(*loop, "/loop", clip->loop)) return nullptr;

    if (auto bones = j.find("bones"); bones != j.end()) {
        if (!bones->is_object()) return r.fail("/bones", "\"bones\" maps bone names to key tracks"), nullptr;
        for (auto it = bones->begin(); it != bones->end(); ++it) {
            const std::string bptr = member("/bones", it.key());
            BoneTrack track;
            track.bone = it.key();
            track.where = r.where(bptr);
            if (!r.onlyKeys(it.value(), bptr, "a bone track {\"rotation\", \"position\"}",
                            {"rotation", "position"}))
                return nullptr;
            if (auto rot = it.value().find("rotation"); rot != it.value().end()) {
                const std::string rptr = member(bptr, "rotation");
                if (!rot->is_array() || rot->empty())
                    return r.fail(rptr, "\"rotation\" is a list of keys {\"time\", \"euler\"}"), nullptr;
                for (std::size_t i = 0; i < rot->size(); ++i) {
                    const std::string kptr = element(rptr, i);
                    const Json& key = (*rot)[i];
                    if (!r.onlyKeys(key, kptr, "a rotation key {\"time\", \"euler\"}", {"time", "euler"}))
                        return nullptr;
                    RotationKey k;
                    if (!readTimes(r, key, kptr, clip->length, k.time, i ? track.rotation.back().time : 0,
                                   i == 0))
                        return nullptr;
                    auto e = key.find("euler");
                    if (e == key.end())
                        return r.fail(kptr, "a rotation key needs \"euler\" degrees"), nullptr;
                    float deg[3];
                    if (!r.vec3(*e, member(kptr, "euler"), deg)) return nullptr;
                    k.value = math::fromEuler({deg[0], deg[1], deg[2]});
                    // Neighbouring keys on the same hemisphere, so slerp takes the short way.
                    if (!track.rotation.empty() && glm::dot(track.rotation.back().value, k.value) < 0)
                        k.value = -k.value;
                    track.rotation.push_back(k);
                }
            }
            if (auto pos = it.value().find("position"); pos != it.value().end()) {
                const std::string pptr = member(bptr, "position");
                if (!pos->is_array() || pos->empty())
                    return r.fail(pptr, "\"position\" is a list of keys {\"time\", \"value\"}"), nullptr;
                for (std::size_t i = 0; i < pos->size(); ++i) {
                    const std::string kptr = element(pptr, i);
                    const Json& key = (*pos)[i];
                    if (!r.onlyKeys(key, kptr, "a position key {\"time\", \"value\"}", {"time", "value"}))
                        return nullptr;
                    PositionKey k;
                    if (!readTimes(r, key, kptr, clip->length, k.time, i ? track.position.back().time : 0,
                                   i == 0))
                        return nullptr;
                    auto v = key.find("value");
                    if (v == key.end()) return r.fail(kptr, "a position key needs a \"value\""), nullptr;
                    float p[3];
                    if (!r.vec3(*v, member(kptr, "value"), p)) return nullptr;
                    k.value = {p[0], p[1], p[2]};
                    track.position.push_back(k);
                }
            }
            // One of the two lists may stay empty, meaning that channel is not keyed. Code that
            // samples a track has to test for this first.
            if (track.rotation.empty() && track.position.empty())
                return r.fail(bptr, "bone \"" + track.bone + "\" has neither rotation nor position keys"),
                       nullptr;
            clip->tracks.push_back(std::move(track));
        }
    }

    if (auto root = j.find("root"); root != j.end()) {
        if (!root->is_array() || root->empty())
            return r.fail("/root", "\"root\" is a list of keys {\"time\", \"position\", \"yaw\"}"), nullptr;
        for (std::size_t i = 0; i < root->size(); ++i) {
            const std::string kptr = element("/root", i);
            const Json& key = (*root)[i];
            if (!r.onlyKeys(key, kptr, "a root key {\"time\", \"position\", \"yaw\"}",
                            {"time", "position", "yaw"}))
                return nullptr;
            RootKey k;
            if (!readTimes(r, key, kptr, clip->length, k.time, i ? clip->root.back().time : 0, i == 0))
                return nullptr;
            // Position and yaw are each optional, and a missing one means 0, not the previous
            // key's value. A key without "yaw" after one at 90 turns the character back to 0.
            if (auto p = key.find("position"); p != key.end()) {
                float v[3];
                if (!r.vec3(*p, member(kptr, "position"), v)) return nullptr;
                k.position = {v[0], v[1], v[2]};
            }
            if (auto y = key.find("yaw"); y != key.end() && !r.number(*y, member(kptr, "yaw"), k.yaw))
                return nullptr;
            clip->root.push_back(k);
        }
    }

    if (auto events = j.find("events"); events != j.end()) {
        if (!events->is_array())
            return r.fail("/events", "\"events\" is a list of {\"time\", \"name\"}"), nullptr;
        for (std::size_t i = 0; i < events->size(); ++i) {
            const std::string eptr = element("/events", i);
            const Json& e = (*events)[i];
            if (!r.onlyKeys(e, eptr, "an event {\"time\", \"name\"}", {"time", "name"})) return nullptr;
            ClipEvent ev;
            // Events follow the same time rules as keys, so two events at the same moment are
            // refused.
            if (!readTimes(r, e, eptr, clip->length, ev.time, i ? clip->events.back().time : 0, i == 0))
                return nullptr;
            auto n = e.find("name");
            if (n == e.end() || !r.text(*n, member(eptr, "name"), ev.name) || ev.name.empty())
                return r.fail(eptr, "an event needs a \"name\""), nullptr;
            clip->events.push_back(std::move(ev));
        }
    }
    // Handled last because it needs the finished tracks to search, and needs to know whether
    // "root" keys were given.
    if (auto rb = j.find("rootBone"); rb != j.end()) {
        std::string bone;
        if (!r.text(*rb, "/rootBone", bone)) return nullptr;
        if (!clip->root.empty())
            return r.fail("/rootBone",
                          "a clip takes its root motion from \"root\" keys or from \"rootBone\", not both"),
                   nullptr;
        auto track =
            std::find_if(clip->tracks.begin(), clip->tracks.end(), [&](auto& t) { return t.bone == bone; });
        if (track == clip->tracks.end())
            return r.fail("/rootBone",
                          "\"rootBone\" names \"" + bone + "\", which the clip does not animate"),
                   nullptr;
        extractRootMotion(*clip, *track);
    }
    return clip;
}

namespace {
float yawOf(Quat q) {
    // Only the ground components of the turned forward axis count, so height is ignored. A forward
    // of (1, 0, 0) gives atan2(1, 0), which is 90 degrees. Results stay within -180 to 180, so the
    // caller has to unwrap them.
    const Vec3 f = q * math::kForward;
    return std::atan2(f.x, f.z) * math::kRadToDeg;
}
} // namespace

// The bone's travel over the ground and its turn about +y become the root track; what stays in
// the pose is its height, its lean and where it started.
void AnimClip::extractRootMotion(AnimClip& clip, BoneTrack& track) {
    // Root keys are made at the union of both lists' times, since position and rotation may be
    // keyed at different moments. clip.root must be empty on entry, or the appended keys would
    // break its time order.
    std::vector<float> times;
    for (const auto& k : track.position)
        times.push_back(k.time);
    for (const auto& k : track.rotation)
        times.push_back(k.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // Sampling at 0 gives the first key's value even if that key comes later. Travel and yaw are
    // measured from here, so the root track starts at zero.
    const Vec3 start = track.position.empty() ? Vec3(0) : samplePosition(track.position, 0);
    const float yaw0 = track.rotation.empty() ? 0 : yawOf(sampleRotation(track.rotation, 0));
    float previous = 0;
    for (float t : times) {
        const Vec3 p = track.position.empty() ? start : samplePosition(track.position, t);
        float yaw = track.rotation.empty() ? 0 : yawOf(sampleRotation(track.rotation, t)) - yaw0;
        // Unwrapped, so a turn through 180 degrees keeps going the same way.
        while (yaw - previous > 180)
            yaw -= 360;
        // With 170 behind it, a raw yaw of -170 differs by -340, so 360 is added and the track
        // goes on to 190. A turn of more than 180 between neighbouring times is still taken as the
        // shorter turn the other way.
        while (yaw - previous < -180)
            yaw += 360;
        previous = yaw;
        clip.root.push_back({t, {p.x - start.x, 0, p.z - start.z}, yaw});
    }
    // The keys may be rewritten only now, because the loop above samples them to find the travel.
    for (auto& k : track.position)
        k.value = {start.x, k.value.y, start.z};
    for (auto& k : track.rotation) {
        // Each rotation key's time is also a root key's time, so this yaw is exact rather than
        // blended. Multiplying on the left removes the turn about the vertical axis after the
        // bone's own rotation, which leaves its lean.
        const float yaw = clip.rootAt(k.time).yaw;
        k.value = glm::normalize(math::angleAxis(-yaw, math::kUp) * k.value);
    }
    // Removing a different yaw from each key can put neighbours on opposite hemispheres again, so
    // the sign rule from parse is restored. Going forward compares each key with one already
    // settled.
    for (std::size_t i = 1; i < track.rotation.size(); ++i)
        if (glm::dot(track.rotation[i - 1].value, track.rotation[i].value) < 0)
            track.rotation[i].value = -track.rotation[i].value;
}

} // namespace ip
