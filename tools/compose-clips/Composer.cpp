/*
 * Builds a set of character animation clips from code and renders each one as commented JSON text.
 * recipes() makes the clips by two routes: gaitClip samples a cyclic walking formula driven by a
 * Gait, and actionClip applies hand-written edits to a fresh standing pose for each key. Both hand
 * on times in seconds, which write() prints together with the root path, the bone rotations and
 * the events. Every pose begins with standing(), which fills in each bone that write() later looks
 * up, so no pose depends on another. composeAll() pairs each text with its clip's name and leaves
 * storing it to the caller.
 */
#include "Composer.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace composer {

namespace {

// Rig conventions: the character faces +z, y up; a rotation of +x swings a bone that points down
// (a leg, a hanging arm) backward and tilts one that points up (the spine) forward; +z turns a
// hanging limb toward +x, +y turns toward +x (a yaw to the right).
using V3 = std::array<float, 3>;
constexpr float kPi = 3.14159265358979f;
// Height of the hips when standing, in units. Crouches subtract from it, so changing it shifts
// those poses too, while poses that set hips[1] to a plain number, such as the slide's 0.35, stay
// where they are.
constexpr float kHipsHeight = 0.95f;

// write() emits the bones in this order, and standing() gives each of them an entry. A bone that
// is posed but missing here never reaches the output.
const char* const kBones[] = {"Hips",          "Spine",        "Chest",       "Neck",      "Head",
                              "LeftShoulder",  "LeftUpperArm", "LeftForearm", "LeftHand",  "RightShoulder",
                              "RightUpperArm", "RightForearm", "RightHand",   "LeftThigh", "LeftShin",
                              "LeftFoot",      "RightThigh",   "RightShin",   "RightFoot"};
// Has to stay a subset of kBones: write() looks each name up in the pose and uses the result
// without a check, and standing() only fills in the names in kBones. Hips is left out, so masked
// clips carry no hip position either.
const char* const kUpperBones[] = {"Spine",         "Chest",         "Neck",         "Head",
                                   "LeftShoulder",  "LeftUpperArm",  "LeftForearm",  "LeftHand",
                                   "RightShoulder", "RightUpperArm", "RightForearm", "RightHand"};

// Bone rotations are Euler angles in degrees, while `hips` is the position of the Hips bone in
// units. The index operator adds a zero rotation for an unknown name, so a misspelt bone compiles
// and runs but is silently absent from the written clip.
struct Pose {
    std::map<std::string, V3> rot;
    V3 hips{0, kHipsHeight, 0};
    V3& operator[](const std::string& b) { return rot[b]; }
};

// One point of the character's travel: position in units, yaw in degrees. In the lists given to
// actionClip the time is a fraction of the clip; once stored in a Clip it is in seconds.
struct RootKey {
    float time;
    V3 position;
    float yaw;
};

// A finished clip, ready for write(). Key, root and event times are all in seconds and in rising
// order. An empty `root` or `events` leaves that section out of the text altogether.
struct Clip {
    std::string name, about;
    float length = 1;
    bool loop = true;
    bool upperOnly = false; // only the bones above the hips (for masked layers)
    bool noBones = false;   // a state that leaves every bone to the layers below
    std::vector<std::pair<float, Pose>> keys;
    std::vector<RootKey> root;
    std::vector<std::pair<float, std::string>> events;
};

// The arms hang a little away from the body and bent, the way people stand.
Pose standing() {
    // Every bone gets an entry here, even if it is zero, because write() relies on finding them
    // all. The left arm's negative z and the right arm's positive z both turn the hanging arm
    // outward, as left is -x.
    Pose p;
    for (const char* b : kBones)
        p.rot[b] = {0, 0, 0};
    p["LeftUpperArm"] = {0, 0, -7};
    p["RightUpperArm"] = {0, 0, 7};
    p["LeftForearm"] = {-12, 0, 0};
    p["RightForearm"] = {-12, 0, 0};
    return p;
}

// Feet stay level with the ground whatever the hip and knee do.
void levelFeet(Pose& p) {
    for (const char* side : {"Left", "Right"}) {
        const std::string s = side;
        const V3 t = p[s + "Thigh"], k = p[s + "Shin"];
        // Pitches add up along the chain from hips to thigh to shin, so the foot takes the
        // negative of their sum: in a full crouch, -(-70 + 110) = -40. The sideways tilt of the
        // thigh is cancelled the same way. It reads the pose as it is now, so call it after the
        // hips and legs have been set; later changes to them are not followed.
        p[s + "Foot"] = {-(t[0] + k[0]) + p["Hips"][0] * -1, 0, -t[2]};
    }
}

// Settings for one walking cycle, turned into poses by gaitPose and into a clip by gaitClip. The
// recipes fill it with designated initialisers, which C++ requires in declaration order, so moving
// a field here can stop them compiling. Fields left out keep the defaults below, notably a knee
// bend of 5 and an elbow bend of 15.
struct Gait {
    float cycle = 1;          // seconds per two steps
    float speed = 0;          // units per second along `dir`
    float dirX = 0, dirZ = 1; // travel direction in the character's frame
    float swing = 0;          // degrees each thigh swings to either side
    float knee = 5;           // bend of the knees at all times
    float kneeLift = 0;       // extra bend in mid-swing
    float arms = 0;           // degrees each arm swings
    float elbow = 15;
    float bob = 0;            // hips rise and fall, units
    float lean = 0;           // spine forward, degrees
    float crouch = 0;         // 0 standing, 1 deep crouch
    float twist = 0;          // pelvis turn, degrees
    float turnRate = 0;       // degrees per second the root turns (a circle when walking)
    bool armsForward = false; // the zombie reach
};

// Computes the pose at `phase`, where 0 to 1 is one full cycle of two steps. Everything derives
// from one sine and cosine, so phases 0 and 1 give the same pose and the clip loops without a
// jump.
Pose gaitPose(const Gait& g, float phase) {
    Pose p = standing();
    const float s = std::sin(2 * kPi * phase), c = std::cos(2 * kPi * phase);
    // The legs run half a cycle apart. At phase 0.25 the sine is 1, so with forward travel the
    // left thigh is at -swing, which is furthest forward, and the right is furthest back; at 0.75
    // they have changed places.
    const float swingL = -g.swing * s, swingR = g.swing * s;
    // A leg swings about the axis across its travel: forward travel swings about x, sideways about z.
    auto thigh = [&](float swing) -> V3 { return {swing * g.dirZ - 70 * g.crouch, 0, -swing * g.dirX}; };
    p["LeftThigh"] = thigh(swingL);
    p["RightThigh"] = thigh(swingR);
    // The extra bend peaks while the leg passes under the body toward the direction of travel: the
    // left at phase 0, the right at 0.5. The clamp at zero keeps the bend from going below `knee`
    // during the other half of the cycle, when the leg carries the weight.
    p["LeftShin"] = {g.knee + g.kneeLift * std::max(0.0f, c) + 110 * g.crouch, 0, 0};
    p["RightShin"] = {g.knee + g.kneeLift * std::max(0.0f, -c) + 110 * g.crouch, 0, 0};
    // The bob runs at twice the stride's rate, once per step: highest at phases 0 and 0.5 as the
    // legs pass each other, lowest at 0.25 and 0.75 when they are spread. A bent knee lowers the
    // hips slightly too; a knee of 12 takes off 0.0144.
    p.hips = {0, kHipsHeight - 0.38f * g.crouch - g.knee * 0.0012f + g.bob * std::cos(4 * kPi * phase), 0};
    // The pelvis turns with the leading leg, and the spine and chest turn back by 0.5 and 0.7 of
    // that, leaving the shoulders at -0.2 of the twist. With a twist of 6 the pelvis is at 6
    // degrees and the chest at 6 - 3 - 4.2 = -1.2. In a sideways gait dirZ is 0 and all of this
    // vanishes.
    p["Hips"] = {0, g.twist * s * g.dirZ, 0};
    p["Spine"] = {g.lean + 22 * g.crouch, -0.5f * g.twist * s * g.dirZ, 0};
    p["Chest"] = {0, -0.7f * g.twist * s * g.dirZ, 0};
    // Neck and head each give back 0.4 of the spine's pitch, so the face stays nearly level: a
    // sprint leaning 18 keeps 18 - 7.2 - 7.2 = 3.6 degrees at the head.
    p["Neck"] = {-0.4f * (g.lean + 22 * g.crouch), 0, 0};
    p["Head"] = {-0.4f * (g.lean + 22 * g.crouch), 0, 0};
    if (g.armsForward) {
        // The reaching arms waver by 8 degrees in opposite directions, between -67 and -83. `arms`
        // and `elbow` have no effect in this branch.
        p["LeftUpperArm"] = {-75 + 8 * s, 0, -12};
        p["RightUpperArm"] = {-75 - 8 * s, 0, 12};
        p["LeftForearm"] = {-15, 0, 0};
        p["RightForearm"] = {-15, 0, 0};
    } else {
        // Each arm swings against the leg on its own side: at phase 0.25 the left leg is forward
        // and the left arm back. Multiplying by dirZ reverses this for backward travel and stills
        // the arms in a sideways one.
        p["LeftUpperArm"] = {g.arms * s * g.dirZ, 0, -7};
        p["RightUpperArm"] = {-g.arms * s * g.dirZ, 0, 7};
        // The elbow bends further only while its arm is in front of the body. A run with elbow 80
        // and arms 40 reaches 80 + 0.6 x 40 = 104 degrees at the foremost point.
        p["LeftForearm"] = {-(g.elbow + 0.6f * g.arms * std::max(0.0f, -s * g.dirZ)), 0, 0};
        p["RightForearm"] = {-(g.elbow + 0.6f * g.arms * std::max(0.0f, s * g.dirZ)), 0, 0};
    }
    // Has to come last, since it works from the thigh, shin and hip rotations set above.
    levelFeet(p);
    return p;
}

// Samples the gait at samples + 1 evenly spaced phases, both ends included, so the last key
// repeats the first pose and closes the loop. The default of 8 puts keys exactly on 0.25 and 0.75,
// the two footfalls.
Clip gaitClip(std::string name, std::string about, const Gait& g, int samples = 8) {
    Clip c;
    c.name = std::move(name);
    c.about = std::move(about);
    c.length = g.cycle;
    for (int i = 0; i <= samples; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(samples);
        c.keys.push_back({f * g.cycle, gaitPose(g, f)});
        const float t = f * g.cycle;
        // Straight travel needs its own branch, because the arc below divides by the turn rate.
        if (g.turnRate == 0) {
            c.root.push_back({t, {g.dirX * g.speed * t, 0, g.dirZ * g.speed * t}, 0});
        } else {
            // Along an arc: the heading turns at `turnRate` while the character walks forward.
            const float w = g.turnRate * kPi / 180, yaw = w * t;
            // The radius takes the sign of the turn, which is what bends the path to the proper
            // side. At 3.5 units and -70 degrees per second, w is about -1.22 and r about -2.86,
            // so x goes negative, to the left, while z still grows. The arc starts out along +z
            // and ignores dirX and dirZ. The sine and cosine need radians; the stored yaw is in
            // degrees.
            const float r = g.speed / w;
            c.root.push_back({t, {r * (1 - std::cos(yaw)), 0, r * std::sin(yaw)}, g.turnRate * t});
        }
    }
    // A foot lands when its thigh has reached furthest along the travel, a quarter and three
    // quarters of the way through the cycle. A gait that neither moves nor turns has no footfalls,
    // so its events are dropped again.
    c.events = {{0.25f * g.cycle, "LeftFootDown"}, {0.75f * g.cycle, "RightFootDown"}};
    if (g.speed == 0 && g.turnRate == 0) c.events.clear();
    return c;
}

// An action: key poses made by editing the standing pose, with root keys for its travel.
Clip actionClip(std::string name, std::string about, float length, bool loop,
                std::vector<std::pair<float, std::function<void(Pose&)>>> keys,
                std::vector<RootKey> root = {}) {
    Clip c;
    c.name = std::move(name);
    c.about = std::move(about);
    c.length = length;
    c.loop = loop;
    // Key times come in as fractions of the clip and are stored as seconds. Each edit starts from
    // a new standing pose and not from the key before it, so whatever a key doesn't set returns to
    // standing. A pose that should be held must therefore be written out again in the next key.
    for (auto& [t, edit] : keys) {
        Pose p = standing();
        edit(p);
        c.keys.push_back({t * length, p});
    }
    // Root times are fractions as well and are scaled in the same way; positions are already in
    // units and are not. Events are no parameter here, so a caller that adds them has to give
    // seconds itself.
    for (auto& r : root)
        r.time *= length;
    c.root = std::move(root);
    return c;
}

// Bends the legs for a crouch of depth `k`, with the same figures as the crouch in gaitPose, so
// actions and gaits of equal depth match. At k = 1 the hips are at 0.57 and the feet at -40. It
// replaces the spine's pitch and the hip height, so a caller wanting other values sets them
// afterwards. Only the x angles of legs and spine change; a sideways tilt survives.
void crouchLegs(Pose& p, float k) {
    p["LeftThigh"][0] = -70 * k;
    p["RightThigh"][0] = -70 * k;
    p["LeftShin"][0] = 110 * k;
    p["RightShin"][0] = 110 * k;
    p.hips[1] = kHipsHeight - 0.38f * k;
    p["Spine"][0] = 22 * k;
    levelFeet(p);
}

// Raises both arms forward as if holding a rifle, with the left one turned inward by 35 degrees to
// meet the right. It sets arms, chest and spine and leaves the legs and head alone. The aim and
// reload clips share it, so that one can follow the other from the same pose.
void aimArms(Pose& p) {
    p["RightUpperArm"] = {-80, -10, 10};
    p["RightForearm"] = {-10, 0, 0};
    p["LeftUpperArm"] = {-75, 35, -5};
    p["LeftForearm"] = {-35, 0, 0};
    p["Chest"] = {0, 10, 0};
    // A slight lean into the gun: the aim controller bends the spine by scaling this pitch.
    p["Spine"] = {8.5f, 0, 0};
}

// A sideways pair (`name`_left, `name`_right) from a forward gait already set to its sideways
// swing and speed.
void addSideways(std::vector<Clip>& v, Gait s, const std::string& name, const std::string& about) {
    // With no forward part, gaitPose moves the thighs about z only and drops the arm swing and the
    // twist; the knee lift, lean and bob stay as they were. The gait is taken by value, so the
    // caller's copy keeps its direction.
    s.dirZ = 0;
    for (float dx : {-1.0f, 1.0f}) {
        s.dirX = dx;
        const bool left = dx < 0;
        v.push_back(gaitClip(name + (left ? "_left" : "_right"),
                             about + (left ? " to the left" : " to the right"), s));
    }
}

// Builds the whole library in output order. Variants start as copies of an earlier gait and change
// a few fields, so editing `walk`, `run`, `crouchWalk` or `shamble` changes the gaits derived from
// them as well.
std::vector<Clip> recipes() {
    std::vector<Clip> v;
    // Locomotion. Walk 1.4 u/s, run 3.5, sprint 5.2, crouch 0.8; sideways and backward alike.
    Gait idle{.cycle = 3, .speed = 0, .swing = 0, .knee = 4, .arms = 2, .bob = 0.006f};
    // Speed 0 and swing 0 leave the legs still; the bob and a 2 degree arm swing do the breathing.
    // Six samples over 3 seconds give a key every half second.
    v.push_back(gaitClip("idle", "Standing, breathing", idle, 6));
    // Speed and cycle together fix the stride: 1.4 x 1.06 is about 1.48 units for two steps.
    // Change one without the other, or without the swing, and the feet appear to slide over the
    // ground.
    Gait walk{.cycle = 1.06f,
              .speed = 1.4f,
              .swing = 22,
              .knee = 6,
              .kneeLift = 30,
              .arms = 18,
              .bob = 0.02f,
              .lean = 3,
              .twist = 6};
    v.push_back(gaitClip("walk", "Walking forward at 1.4 units per second", walk));
    Gait walkBack = walk;
    // Reversing dirZ is enough to walk backward: it turns round the thigh swing, arm swing, twist
    // and root travel together, while the knee still lifts on the leg that is moving along the
    // travel.
    walkBack.dirZ = -1;
    walkBack.speed = 1.2f;
    v.push_back(gaitClip("walk_back", "Walking backward", walkBack));
    Gait strafe = walk;
    strafe.swing = 16;
    strafe.speed = 1.2f;
    addSideways(v, strafe, "strafe", "Side-stepping");
    Gait run{.cycle = 0.7f,
             .speed = 3.5f,
             .swing = 38,
             .knee = 12,
             .kneeLift = 70,
             .arms = 40,
             .elbow = 80,
             .bob = 0.04f,
             .lean = 12,
             .twist = 9};
    v.push_back(gaitClip("run", "Running forward at 3.5 units per second", run));
    Gait runBack = run;
    runBack.dirZ = -1;
    runBack.speed = 2.4f;
    // A negative lean tips the spine back, toward the direction of travel, where the forward run
    // tips it 12 degrees ahead.
    runBack.lean = -4;
    v.push_back(gaitClip("run_back", "Running backward", runBack));
    Gait runStrafe = run;
    runStrafe.swing = 26;
    runStrafe.speed = 3.0f;
    runStrafe.lean = 4;
    addSideways(v, runStrafe, "run_strafe", "Running sideways");
    // Keeps the run's arms, elbows and knees and gains its speed from a longer stride and a
    // shorter cycle: 5.2 x 0.6 = 3.12 units per cycle against the run's 2.45.
    Gait sprint = run;
    sprint.cycle = 0.6f;
    sprint.speed = 5.2f;
    sprint.swing = 46;
    sprint.lean = 18;
    v.push_back(gaitClip("sprint", "Sprinting at 5.2 units per second", sprint));
    Gait circle = run;
    // Negative turns to the left. In one cycle of 0.7 seconds the heading changes by -49 degrees.
    circle.turnRate = -70;
    v.push_back(gaitClip("run_circle_left", "Running on a circle to the left (radius 2.9)", circle));
    // The knee is set to 0 because the crouch already bends the shins by 110 degrees; the default
    // would add 5 more. Four samples are enough, as they fall on the highest and lowest points of
    // the bob, 0.574 and 0.566.
    Gait crouch{.cycle = 2.5f, .speed = 0, .knee = 0, .arms = 2, .bob = 0.004f, .crouch = 1};
    v.push_back(gaitClip("crouch_idle", "Crouching still", crouch, 4));
    // Slightly higher than the still crouch: at 0.85 the hips are at 0.95 - 0.323 = 0.627, and the
    // legs swing around a thigh pitch of -59.5.
    Gait crouchWalk{.cycle = 1.2f,
                    .speed = 0.8f,
                    .swing = 16,
                    .knee = 0,
                    .kneeLift = 20,
                    .arms = 8,
                    .bob = 0.012f,
                    .crouch = 0.85f};
    v.push_back(gaitClip("crouch_walk", "Walking crouched", crouchWalk));
    Gait crouchBack = crouchWalk;
    crouchBack.dirZ = -1;
    crouchBack.speed = 0.7f;
    v.push_back(gaitClip("crouch_walk_back", "Walking crouched, backward", crouchBack));
    Gait crouchStrafe = crouchWalk;
    crouchStrafe.speed = 0.7f;
    addSideways(v, crouchStrafe, "crouch_strafe", "Crouched side-step");
    for (const auto& entry : {std::pair{"turn_left", -90.0f}, std::pair{"turn_right", 90.0f}}) {
        const auto name = entry.first;
        const auto rate = entry.second;
        Gait t{.cycle = 1, .speed = 0, .swing = 10, .knee = 6, .kneeLift = 25, .arms = 4, .bob = 0.01f};
        Clip c = gaitClip(
            name, rate < 0 ? "Turning on the spot to the left" : "Turning on the spot to the right", t);
        // The gait was built without a turn rate or speed, so its root keys all stand at the
        // origin with no yaw and it carries no footfall events. The yaw is filled in here; as the
        // cycle lasts 1 second, the clip ends at exactly 90 degrees to one side.
        for (auto& r : c.root)
            r.yaw = rate * r.time;
        v.push_back(c);
    }

    // Actions.
    // Tucked into a ball (spine, neck and head curled) so the head stays clear of the ground.
    auto tuck = [](Pose& p, float hipsTurn, float height, float curl) {
        // Called first because the lines below replace the hip height and spine pitch it sets. The
        // hips are still unturned at this point, so the feet are levelled against the legs alone,
        // at -40, and then go round with the body. Levelling after the turn would twist the feet
        // back toward the ground at every key.
        crouchLegs(p, 1);
        p["Hips"] = {hipsTurn, 0, 0};
        p.hips[1] = height;
        p["Spine"] = {45 * curl, 0, 0};
        p["Chest"] = {35 * curl, 0, 0};
        p["Neck"] = {25 * curl, 0, 0};
        p["Head"] = {30 * curl, 0, 0};
        p["LeftUpperArm"] = {-90, 0, -15};
        p["RightUpperArm"] = {-90, 0, 15};
        p["LeftForearm"] = {-100, 0, 0};
        p["RightForearm"] = {-100, 0, 0};
    };
    // The keys at 90, 180, 270 and 350 degrees carry the turn. The first and last orientations are
    // equal, so without the keys between them nothing would show which way the body goes round, or
    // that it does at all.
    v.push_back(actionClip("roll", "Forward roll: the body turns through a full circle about the hips", 1.1f,
                           false,
                           {{0, [](Pose& p) { crouchLegs(p, 0.4f); }},
                            {0.2f, [tuck](Pose& p) { tuck(p, 90, 0.55f, 1); }},
                            {0.4f, [tuck](Pose& p) { tuck(p, 180, 0.6f, 1); }},
                            {0.6f, [tuck](Pose& p) { tuck(p, 270, 0.55f, 1); }},
                            {0.8f, [tuck](Pose& p) { tuck(p, 350, 0.5f, 0.5f); }},
                            {1,
                             [](Pose& p) {
                                 crouchLegs(p, 0.1f);
                                 // 360 continues from the 350 of the key before, a step of 10
                                 // degrees, and is the same orientation as upright. Writing 0
                                 // would make the angle run backward through the whole turn.
                                 p["Hips"] = {360, 0, 0};
                             }}},
                           {{0, {0, 0, 0}, 0}, {0.5f, {0, 0, 1.4f}, 0}, {1, {0, 0, 2.4f}, 0}}));
    // `side` is -1 for left and 1 for right and sets both the turn and the travel. A negative z
    // angle tips the head toward +x, so -90 * side leads with the head toward the side the root
    // moves to.
    for (const auto& entry : {std::pair{"roll_left", -1.0f}, std::pair{"roll_right", 1.0f}}) {
        const auto name = entry.first;
        const auto side = entry.second;
        v.push_back(actionClip(name, side < 0 ? "Sideways roll to the left" : "Sideways roll to the right",
                               1.0f, false,
                               {{0, [](Pose& p) { crouchLegs(p, 0.4f); }},
                                {0.25f,
                                 [side](Pose& p) {
                                     crouchLegs(p, 1);
                                     p["Hips"] = {0, 0, -90 * side};
                                     // Replaces the 0.57 that crouchLegs has just set, so it has
                                     // to follow that call. The height dips further, to 0.42, when
                                     // the body is upside down.
                                     p.hips[1] = 0.5f;
                                 }},
                                {0.5f,
                                 [side](Pose& p) {
                                     crouchLegs(p, 1);
                                     p["Hips"] = {0, 0, -180 * side};
                                     p.hips[1] = 0.42f;
                                 }},
                                {0.75f,
                                 [side](Pose& p) {
                                     crouchLegs(p, 1);
                                     p["Hips"] = {0, 0, -270 * side};
                                     p.hips[1] = 0.5f;
                                 }},
                                {1,
                                 [side](Pose& p) {
                                     crouchLegs(p, 0.2f);
                                     p["Hips"] = {0, 0, -360 * side};
                                 }}},
                               {{0, {0, 0, 0}, 0}, {1, {2.0f * side, 0, 0}, 0}}));
    }
    // The pose at 0.15 is repeated at 0.75, which holds the slide for 0.6 of the clip. The root
    // slows down toward the end: 2.6 units in the first 0.6 seconds, then 0.5 in the last 0.4.
    v.push_back(actionClip("slide", "Sliding on the back foot, low", 1.0f, false,
                           {{0, [](Pose& p) { crouchLegs(p, 0.3f); }},
                            {0.15f,
                             [](Pose& p) {
                                 p.hips[1] = 0.35f;
                                 // The hips lean back by 35 degrees and the legs hang from them,
                                 // so the left shin ends up at -35 - 60 + 5 = -90, stretched out
                                 // level in front. The feet are not levelled in this pose and stay
                                 // in line with their shins.
                                 p["Hips"] = {-35, 0, 0};
                                 p["LeftThigh"] = {-60, 0, 0};
                                 p["LeftShin"] = {5, 0, 0};
                                 p["RightThigh"] = {-20, 0, 0};
                                 p["RightShin"] = {90, 0, 0};
                                 p["Spine"] = {10, 0, 0};
                                 p["LeftUpperArm"] = {20, 0, -40};
                                 p["RightUpperArm"] = {20, 0, 40};
                             }},
                            {0.75f,
                             [](Pose& p) {
                                 p.hips[1] = 0.35f;
                                 p["Hips"] = {-35, 0, 0};
                                 p["LeftThigh"] = {-60, 0, 0};
                                 p["LeftShin"] = {5, 0, 0};
                                 p["RightThigh"] = {-20, 0, 0};
                                 p["RightShin"] = {90, 0, 0};
                                 p["Spine"] = {10, 0, 0};
                                 p["LeftUpperArm"] = {20, 0, -40};
                                 p["RightUpperArm"] = {20, 0, 40};
                             }},
                            {1, [](Pose& p) { crouchLegs(p, 0.3f); }}},
                           {{0, {0, 0, 0}, 0}, {0.6f, {0, 0, 2.6f}, 0}, {1, {0, 0, 3.1f}, 0}}));
    // The leap is in the root, which rises to 0.6 at 0.78 seconds and is back at ground level at
    // the end. The poses in the air keep the hips at standing height within the body.
    v.push_back(actionClip("jump_over", "Vaulting over a low obstacle", 1.2f, false,
                           {{0, [](Pose& p) { crouchLegs(p, 0.3f); }},
                            {0.3f,
                             [](Pose& p) {
                                 p["LeftThigh"] = {-80, 0, 0};
                                 p["LeftShin"] = {90, 0, 0};
                                 p["RightThigh"] = {-30, 0, 0};
                                 p["RightShin"] = {60, 0, 0};
                                 p["LeftUpperArm"] = {-60, 0, -20};
                                 p["RightUpperArm"] = {-60, 0, 20};
                                 p["Spine"] = {20, 0, 0};
                                 levelFeet(p);
                             }},
                            {0.6f,
                             [](Pose& p) {
                                 p["LeftThigh"] = {-10, 0, 0};
                                 p["RightThigh"] = {-60, 0, 0};
                                 p["RightShin"] = {80, 0, 0};
                                 levelFeet(p);
                             }},
                            {1, [](Pose& p) { crouchLegs(p, 0.2f); }}},
                           {{0, {0, 0, 0}, 0}, {0.65f, {0, 0.6f, 1.3f}, 0}, {1, {0, 0, 1.8f}, 0}}));
    // Stepping up onto a ledge: the right foot goes up first, the left follows. The state rides the
    // root's rise, which lifts the body onto a ledge up to the waist.
    v.push_back(actionClip("step_up", "Stepping up onto a ledge: right foot first", 1.0f, false,
                           {{0, [](Pose& p) { crouchLegs(p, 0.15f); }},
                            {0.3f,
                             [](Pose& p) {
                                 // The right leg is raised with a bent knee, and levelling sets
                                 // its foot to -(-75 + 95) = -20. The root has already climbed 0.5
                                 // by 0.25, before this key, and reaches its full 0.7 by the
                                 // middle of the clip.
                                 p["RightThigh"] = {-75, 0, 0};
                                 p["RightShin"] = {95, 0, 0};
                                 p["LeftThigh"] = {10, 0, 0};
                                 p["Spine"] = {15, 0, 0};
                                 p["LeftUpperArm"] = {-25, 0, -10};
                                 p["RightUpperArm"] = {20, 0, 10};
                                 levelFeet(p);
                             }},
                            {0.6f,
                             [](Pose& p) {
                                 p["RightThigh"] = {-20, 0, 0};
                                 p["RightShin"] = {25, 0, 0};
                                 p["LeftThigh"] = {25, 0, 0};
                                 p["LeftShin"] = {60, 0, 0};
                                 p["Spine"] = {8, 0, 0};
                                 levelFeet(p);
                             }},
                            {1, [](Pose&) {}}},
                           {{0, {0, 0, 0}, 0},
                            {0.25f, {0, 0.5f, 0.2f}, 0},
                            {0.5f, {0, 0.7f, 0.9f}, 0},
                            {1, {0, 0.7f, 1.2f}, 0}}));
    // Climbing a wall: a hop to grab the top, a pull-up, a knee over and a stand. The state rides the
    // root's rise, so the pull-up carries the body; the soldier adds its own lift early on.
    v.push_back(actionClip("climb_wall", "Climbing a wall: grab the top, pull up, knee over, stand", 2.4f,
                           false,
                           {{0, [](Pose& p) { crouchLegs(p, 0.3f); }},
                            {0.1f,
                             [](Pose& p) {
                                 // At -170 degrees the arms point almost straight up, ready to
                                 // grab. The root is only 0.2 up at this key, which is the hop.
                                 p["LeftUpperArm"] = {-170, 0, -10};
                                 p["RightUpperArm"] = {-170, 0, 10};
                                 p["LeftForearm"] = {-10, 0, 0};
                                 p["RightForearm"] = {-10, 0, 0};
                                 p["LeftThigh"] = {-10, 0, 0};
                                 p["RightThigh"] = {5, 0, 0};
                                 p["LeftShin"] = {20, 0, 0};
                                 p["RightShin"] = {15, 0, 0};
                                 levelFeet(p);
                             }},
                            {0.35f,
                             [](Pose& p) {
                                 // The upper arms come down and the elbows fold to 100 degrees
                                 // while the root rises from 0.2 to 2.1, so that the hands seem to
                                 // stay on the edge as the body goes up.
                                 p["LeftUpperArm"] = {-20, 0, -20};
                                 p["RightUpperArm"] = {-20, 0, 20};
                                 p["LeftForearm"] = {-100, 0, 0};
                                 p["RightForearm"] = {-100, 0, 0};
                                 p["Spine"] = {25, 0, 0};
                                 p["LeftThigh"] = {-90, 0, 0};
                                 p["LeftShin"] = {110, 0, 0};
                                 p["RightThigh"] = {-20, 0, 0};
                                 p["RightShin"] = {40, 0, 0};
                                 levelFeet(p);
                             }},
                            {0.55f,
                             [](Pose& p) {
                                 // The root has moved 0.9 forward at the same height of 2.1, over
                                 // the top. It settles to 1.7 by 0.9 of the clip, as the crouch
                                 // opens out, and the clip ends there instead of returning to the
                                 // ground.
                                 crouchLegs(p, 0.6f);
                                 p["LeftUpperArm"] = {-30, 0, -20};
                                 p["RightUpperArm"] = {-30, 0, 20};
                             }},
                            {1, [](Pose& p) { crouchLegs(p, 0.1f); }}},
                           {{0, {0, 0, 0}, 0},
                            {0.1f, {0, 0.2f, 0}, 0},
                            {0.35f, {0, 2.1f, 0.05f}, 0},
                            {0.55f, {0, 2.1f, 0.9f}, 0},
                            {0.9f, {0, 1.7f, 1.15f}, 0},
                            {1, {0, 1.7f, 1.2f}, 0}}));
    v.push_back(actionClip("fall", "Falling: arms out, legs apart", 0.8f, true,
                           {{0,
                             [](Pose& p) {
                                 p["LeftUpperArm"] = {-20, 0, -60};
                                 p["RightUpperArm"] = {-20, 0, 60};
                                 p["LeftThigh"] = {-25, 0, -5};
                                 p["LeftShin"] = {40, 0, 0};
                                 p["RightThigh"] = {5, 0, 5};
                                 p["RightShin"] = {20, 0, 0};
                                 levelFeet(p);
                             }},
                            {0.5f,
                             [](Pose& p) {
                                 p["LeftUpperArm"] = {-30, 0, -70};
                                 p["RightUpperArm"] = {-30, 0, 70};
                                 p["LeftThigh"] = {-15, 0, -5};
                                 p["LeftShin"] = {30, 0, 0};
                                 p["RightThigh"] = {-5, 0, 5};
                                 p["RightShin"] = {35, 0, 0};
                                 levelFeet(p);
                             }},
                            {1, [](Pose& p) {
                                 // Repeats the first key exactly so that the loop closes; change
                                 // the two together. There is no root path, so the clip itself
                                 // does not move the character down.
                                 p["LeftUpperArm"] = {-20, 0, -60};
                                 p["RightUpperArm"] = {-20, 0, 60};
                                 p["LeftThigh"] = {-25, 0, -5};
                                 p["LeftShin"] = {40, 0, 0};
                                 p["RightThigh"] = {5, 0, 5};
                                 p["RightShin"] = {20, 0, 0};
                                 levelFeet(p);
                             }}}));
    v.push_back(actionClip("land", "Landing: knees give, then straighten", 0.6f, false,
                           {{0, [](Pose& p) { crouchLegs(p, 0.2f); }},
                            {0.3f,
                             [](Pose& p) {
                                 crouchLegs(p, 0.7f);
                                 // Overrides the 0.7 x 22 = 15.4 degrees that crouchLegs gave the
                                 // spine, so it must come after it.
                                 p["Spine"][0] = 30;
                             }},
                            {1, [](Pose&) {}}}));
    // One set of numbers serves both directions: with `side` at 1 the spine, chest and head pitch
    // back and the root moves 0.4 backward, with -1 all of them go forward. The arms fly out the
    // same way in either case.
    for (const auto& entry : {std::pair{"hit_front", 1.0f}, std::pair{"hit_back", -1.0f}}) {
        const auto name = entry.first;
        const auto side = entry.second;
        v.push_back(actionClip(
            name, side > 0 ? "Hit from the front: thrown back a step" : "Hit from behind: pitched forward",
            0.7f, false,
            {{0, [](Pose&) {}},
             {0.25f,
              [side](Pose& p) {
                  p["Spine"] = {-20 * side, 0, 0};
                  p["Chest"] = {-10 * side, 0, 0};
                  p["Head"] = {-25 * side, 0, 0};
                  p["LeftUpperArm"] = {-30, 0, -30};
                  p["RightUpperArm"] = {-30, 0, 30};
              }},
             {1, [](Pose&) {}}},
            {{0, {0, 0, 0}, 0}, {0.4f, {0, 0, -0.35f * side}, 0}, {1, {0, 0, -0.4f * side}, 0}}));
    }
    {
        // Two equal keys hold the pose for the whole loop.
        Clip c = actionClip("aim", "Both arms up on a rifle (upper body)", 1, true,
                            {{0, [](Pose& p) { aimArms(p); }}, {1, [](Pose& p) { aimArms(p); }}});
        // actionClip still fills in the legs and hips from the standing pose; this flag makes
        // write() leave them out, so a masked layer doesn't disturb the legs.
        c.upperOnly = true;
        v.push_back(c);
    }
    {
        // Starts and ends in the aiming pose, so it can be entered from `aim` and left for it
        // without a jump. Between them aimArms runs first and the left arm is then overwritten;
        // the right arm keeps its hold on the rifle.
        Clip c = actionClip("reload",
                            "Reloading a rifle: the left hand goes down to the belt and back (upper body)",
                            1.6f, false,
                            {{0, [](Pose& p) { aimArms(p); }},
                             {0.3f,
                              [](Pose& p) {
                                  aimArms(p);
                                  p["LeftUpperArm"] = {10, 0, -15};
                                  p["LeftForearm"] = {-70, 0, 0};
                                  p["Head"] = {20, 0, 0};
                              }},
                             {0.6f,
                              [](Pose& p) {
                                  aimArms(p);
                                  p["LeftUpperArm"] = {-40, 20, -10};
                                  p["LeftForearm"] = {-60, 0, 0};
                                  p["Head"] = {15, 0, 0};
                              }},
                             {1, [](Pose& p) { aimArms(p); }}});
        c.upperOnly = true;
        // Event times are in seconds and are not scaled by actionClip, hence the multiplication:
        // 0.5 x 1.6 = 0.8 seconds, between the keys at 0.48 and 0.96.
        c.events = {{0.5f * c.length, "MagazineIn"}};
        v.push_back(c);
    }
    {
        // The left arm and the head hold still through the three middle keys. Only the right arm
        // moves, out and back again, which makes a single winding stroke.
        Clip c = actionClip("heal", "Bandaging the left forearm (upper body)", 2.0f, false,
                            {{0, [](Pose&) {}},
                             {0.2f,
                              [](Pose& p) {
                                  p["LeftUpperArm"] = {-40, 40, -10};
                                  p["LeftForearm"] = {-90, 0, 0};
                                  p["RightUpperArm"] = {-45, -30, 10};
                                  p["RightForearm"] = {-80, 0, 0};
                                  p["Head"] = {30, 0, 0};
                              }},
                             {0.5f,
                              [](Pose& p) {
                                  p["LeftUpperArm"] = {-40, 40, -10};
                                  p["LeftForearm"] = {-90, 0, 0};
                                  p["RightUpperArm"] = {-55, -25, 20};
                                  p["RightForearm"] = {-60, 0, 0};
                                  p["Head"] = {30, 0, 0};
                              }},
                             {0.8f,
                              [](Pose& p) {
                                  p["LeftUpperArm"] = {-40, 40, -10};
                                  p["LeftForearm"] = {-90, 0, 0};
                                  p["RightUpperArm"] = {-45, -30, 10};
                                  p["RightForearm"] = {-80, 0, 0};
                                  p["Head"] = {30, 0, 0};
                              }},
                             {1, [](Pose&) {}}});
        c.upperOnly = true;
        v.push_back(c);
    }
    v.push_back(actionClip("attack", "Melee strike: the right arm swings down across the body", 0.9f, false,
                           {{0, [](Pose&) {}},
                            {0.3f,
                             [](Pose& p) {
                                 p["RightUpperArm"] = {-150, 0, 30};
                                 p["RightForearm"] = {-40, 0, 0};
                                 // The chest winds up to 25 degrees here and turns to -30 by the
                                 // next key, a sweep of 55 degrees in 0.225 seconds that carries
                                 // the arm across the body.
                                 p["Chest"] = {0, 25, 0};
                                 p["LeftThigh"] = {-20, 0, 0};
                                 levelFeet(p);
                             }},
                            {0.55f,
                             [](Pose& p) {
                                 p["RightUpperArm"] = {-40, -40, 10};
                                 p["RightForearm"] = {-10, 0, 0};
                                 p["Chest"] = {15, -30, 0};
                                 p["LeftThigh"] = {-20, 0, 0};
                                 levelFeet(p);
                             }},
                            {1, [](Pose&) {}}},
                           {{0, {0, 0, 0}, 0}, {0.5f, {0, 0, 0.3f}, 0}, {1, {0, 0, 0.35f}, 0}}));
    // The chest turns from 30 to -20 as the arm comes over. The clip has neither a root path nor
    // an event, so the character stays in place and the moment of release isn't marked in the
    // data.
    v.push_back(actionClip("grenade", "Throwing a grenade overarm", 1.0f, false,
                           {{0, [](Pose&) {}},
                            {0.35f,
                             [](Pose& p) {
                                 p["RightUpperArm"] = {-160, 0, 20};
                                 p["RightForearm"] = {-90, 0, 0};
                                 p["LeftUpperArm"] = {-80, 0, -10};
                                 p["Chest"] = {-10, 30, 0};
                             }},
                            {0.55f,
                             [](Pose& p) {
                                 p["RightUpperArm"] = {-70, 0, 10};
                                 p["RightForearm"] = {-10, 0, 0};
                                 p["Chest"] = {15, -20, 0};
                             }},
                            {1, [](Pose&) {}}}));
    v.push_back(actionClip("pick_up", "Bending down to take something from the ground", 1.4f, false,
                           {{0, [](Pose&) {}},
                            {0.42f,
                             [](Pose& p) {
                                 crouchLegs(p, 0.9f);
                                 // Bends the back further than the 19.8 degrees that crouchLegs(p,
                                 // 0.9f) sets, so it has to come after the call.
                                 p["Spine"][0] = 45;
                                 p["RightUpperArm"] = {-50, 0, 5};
                             }},
                            {1, [](Pose&) {}}}));
    v.push_back(actionClip("pick_middle", "Taking something from a table: a lean and a reach forward", 1.2f,
                           false,
                           {{0, [](Pose&) {}},
                            {0.42f,
                             [](Pose& p) {
                                 crouchLegs(p, 0.15f);
                                 p["Spine"][0] = 30;
                                 p["RightUpperArm"] = {-70, 0, 25};
                                 p["RightForearm"] = {-15, 0, 0};
                             }},
                            {1, [](Pose&) {}}}));
    v.push_back(actionClip("pick_high", "Taking something from a shelf: on tiptoe, one arm up", 1.2f, false,
                           {{0, [](Pose&) {}},
                            {0.42f,
                             [](Pose& p) {
                                 p.hips[1] = kHipsHeight + 0.05f;
                                 p["Spine"][0] = -8;
                                 p["Head"][0] = -25;
                                 p["RightUpperArm"] = {-150, 0, 5};
                                 p["RightForearm"] = {-10, 0, 0};
                                 // Positive pitch points the toes down, which together with the
                                 // raised hips gives the tiptoe. Do not add levelFeet here: the
                                 // legs are straight, so it would put both feet back to 0.
                                 p["LeftFoot"] = {30, 0, 0};
                                 p["RightFoot"] = {30, 0, 0};
                             }},
                            {1, [](Pose&) {}}}));
    v.push_back(actionClip("push", "Pushing something heavy: leaning in, short steps", 1.4f, true,
                           {{0,
                             [](Pose& p) {
                                 p["Spine"] = {30, 0, 0};
                                 p["LeftUpperArm"] = {-80, 0, -10};
                                 p["RightUpperArm"] = {-80, 0, 10};
                                 p["LeftForearm"] = {-30, 0, 0};
                                 p["RightForearm"] = {-30, 0, 0};
                                 p["LeftThigh"] = {-30, 0, 0};
                                 p["LeftShin"] = {30, 0, 0};
                                 p["RightThigh"] = {10, 0, 0};
                                 p["RightShin"] = {10, 0, 0};
                                 levelFeet(p);
                             }},
                            {0.5f,
                             [](Pose& p) {
                                 // Half a step on, with the legs' angles exchanged and the upper
                                 // body repeated unchanged, since a key takes nothing over from
                                 // the one before. The third key equals the first and closes the
                                 // loop; the root covers 0.7 units in 1.4 seconds.
                                 p["Spine"] = {30, 0, 0};
                                 p["LeftUpperArm"] = {-80, 0, -10};
                                 p["RightUpperArm"] = {-80, 0, 10};
                                 p["LeftForearm"] = {-30, 0, 0};
                                 p["RightForearm"] = {-30, 0, 0};
                                 p["LeftThigh"] = {10, 0, 0};
                                 p["LeftShin"] = {10, 0, 0};
                                 p["RightThigh"] = {-30, 0, 0};
                                 p["RightShin"] = {30, 0, 0};
                                 levelFeet(p);
                             }},
                            {1,
                             [](Pose& p) {
                                 p["Spine"] = {30, 0, 0};
                                 p["LeftUpperArm"] = {-80, 0, -10};
                                 p["RightUpperArm"] = {-80, 0, 10};
                                 p["LeftForearm"] = {-30, 0, 0};
                                 p["RightForearm"] = {-30, 0, 0};
                                 p["LeftThigh"] = {-30, 0, 0};
                                 p["LeftShin"] = {30, 0, 0};
                                 p["RightThigh"] = {10, 0, 0};
                                 p["RightShin"] = {10, 0, 0};
                                 levelFeet(p);
                             }}},
                           {{0, {0, 0, 0}, 0}, {1, {0, 0, 0.7f}, 0}}));
    {
        // Has a length but no keys at all, which is valid only because of the flag set below:
        // without it write() would list every bone with an empty track.
        Clip c = actionClip("empty", "Moves no bone: a state of an upper layer that shows the layers below",
                            1, true, {});
        c.noBones = true;
        v.push_back(c);
    }
    v.push_back(actionClip("cover", "Crouched with the back to a wall", 2, true,
                           {{0,
                             [](Pose& p) {
                                 crouchLegs(p, 0.8f);
                                 // Straightens the back against the wall, where crouchLegs alone
                                 // would lean it 17.6 degrees forward. Both keys are the same, so
                                 // the pose is held.
                                 p["Spine"][0] = 5;
                                 p["Head"] = {0, 30, 0};
                             }},
                            {1, [](Pose& p) {
                                 crouchLegs(p, 0.8f);
                                 p["Spine"][0] = 5;
                                 p["Head"] = {0, 30, 0};
                             }}}));

    // The zombie: hunched, arms reaching, dragging steps.
    Gait shamble{.cycle = 1.5f,
                 .speed = 1.0f,
                 .swing = 16,
                 .knee = 15,
                 .kneeLift = 20,
                 .bob = 0.03f,
                 .lean = 25,
                 .twist = 12,
                 .armsForward = true};
    // With a lean of 25, neck and head give back 20 and leave the face tipped 5 degrees down. One
    // cycle covers 1.5 units.
    v.push_back(gaitClip("zombie_walk", "The zombie's shamble, 1 unit per second", shamble));
    Gait lurch = shamble;
    lurch.cycle = 0.8f;
    lurch.speed = 3.5f;
    lurch.swing = 34;
    lurch.kneeLift = 55;
    lurch.lean = 30;
    v.push_back(gaitClip("zombie_run", "The zombie's lurching run, 3.5 units per second", lurch));
    // Without swing or speed, the sway comes from what is kept of the walk: the twist of 12
    // degrees, the bending knees and the wavering arms. Speed 0 also removes the footfall events.
    Gait sway = shamble;
    sway.speed = 0;
    sway.swing = 0;
    sway.cycle = 3;
    sway.bob = 0.01f;
    v.push_back(gaitClip("zombie_idle", "The zombie swaying on the spot", sway, 6));
    // The first and last keys use the spine pitch and the arm angles about which the shamble
    // moves, so the strike blends into and out of the walk's reach. Between them the arms go up to
    // -160 and come down to -40 within a fifth of the clip.
    v.push_back(actionClip("zombie_attack", "The zombie's two-armed strike", 1.2f, false,
                           {{0,
                             [](Pose& p) {
                                 p["Spine"][0] = 25;
                                 p["LeftUpperArm"] = {-75, 0, -12};
                                 p["RightUpperArm"] = {-75, 0, 12};
                             }},
                            {0.35f,
                             [](Pose& p) {
                                 p["Spine"][0] = -5;
                                 p["LeftUpperArm"] = {-160, 0, -20};
                                 p["RightUpperArm"] = {-160, 0, 20};
                             }},
                            {0.55f,
                             [](Pose& p) {
                                 p["Spine"][0] = 40;
                                 p["LeftUpperArm"] = {-40, 0, -5};
                                 p["RightUpperArm"] = {-40, 0, 5};
                             }},
                            {1, [](Pose& p) {
                                 p["Spine"][0] = 25;
                                 p["LeftUpperArm"] = {-75, 0, -12};
                                 p["RightUpperArm"] = {-75, 0, 12};
                             }}}));
    v.push_back(actionClip("zombie_scream", "The zombie throws its head back and screams", 1.8f, false,
                           {{0, [](Pose& p) { p["Spine"][0] = 25; }},
                            {0.3f,
                             [](Pose& p) {
                                 p["Spine"][0] = -15;
                                 p["Head"] = {-35, 0, 0};
                                 p["LeftUpperArm"] = {-20, 0, -50};
                                 p["RightUpperArm"] = {-20, 0, 50};
                             }},
                            {0.7f,
                             [](Pose& p) {
                                 // The same pose as the key before, which holds the scream from
                                 // 0.54 to 1.26 seconds.
                                 p["Spine"][0] = -15;
                                 p["Head"] = {-35, 0, 0};
                                 p["LeftUpperArm"] = {-20, 0, -50};
                                 p["RightUpperArm"] = {-20, 0, 50};
                             }},
                            {1, [](Pose& p) { p["Spine"][0] = 25; }}}));
    {
        Clip c = actionClip("zombie_hit", "The zombie's upper body jerks back (upper body)", 0.6f, false,
                            {{0, [](Pose&) {}},
                             {0.3f,
                              [](Pose& p) {
                                  // Only the left arm is thrown out, which keeps the jerk from
                                  // looking symmetrical.
                                  p["Spine"][0] = -20;
                                  p["Head"] = {-30, 0, 0};
                                  p["LeftUpperArm"] = {-30, 0, -40};
                              }},
                             {1, [](Pose&) {}}});
        c.upperOnly = true;
        v.push_back(c);
    }
    // The same jerk for shots from behind and from either side, blended by where the hit came from.
    {
        // Peak angles in degrees for one direction. A negative z tips the upper body toward +x,
        // its right, so a hit on the left uses -22 for the spine and -18 for the head.
        struct Side {
            const char* name;
            const char* what;
            float spineX, spineZ, headX, headZ;
        };
        const Side sides[] = {
            {"zombie_hit_back", "The zombie's upper body is thrown forward (upper body)", 25, 0, 20, 0},
            {"zombie_hit_left", "The zombie's upper body is knocked to its right (upper body)", 0, -22, 0,
             -18},
            {"zombie_hit_right", "The zombie's upper body is knocked to its left (upper body)", 0, 22, 0,
             18}};
        for (const Side& s : sides) {
            Clip c = actionClip(s.name, s.what, 0.6f, false,
                                {{0, [](Pose&) {}},
                                 {0.3f,
                                  [s](Pose& p) {
                                      p["Spine"] = {s.spineX, 0, s.spineZ};
                                      p["Head"] = {s.headX, 0, s.headZ};
                                  }},
                                 {1, [](Pose&) {}}});
            c.upperOnly = true;
            v.push_back(c);
        }
    }
    v.push_back(actionClip("zombie_block", "The zombie raises both arms before its face", 1, true,
                           {{0,
                             [](Pose& p) {
                                 p["LeftUpperArm"] = {-120, 30, -10};
                                 p["LeftForearm"] = {-110, 0, 0};
                                 p["RightUpperArm"] = {-120, -30, 10};
                                 p["RightForearm"] = {-110, 0, 0};
                                 p["Spine"][0] = 15;
                             }},
                            {1, [](Pose& p) {
                                 p["LeftUpperArm"] = {-120, 30, -10};
                                 p["LeftForearm"] = {-110, 0, 0};
                                 p["RightUpperArm"] = {-120, -30, 10};
                                 p["RightForearm"] = {-110, 0, 0};
                                 p["Spine"][0] = 15;
                             }}}));
    // Inherits the walk's swing of 16 but covers only 0.5 x 2 = 1 unit per cycle. The lean of 40
    // leaves the head pitched 8 degrees down after the neck and head have given back 32.
    Gait wounded = shamble;
    wounded.speed = 0.5f;
    wounded.cycle = 2.0f;
    wounded.lean = 40;
    v.push_back(gaitClip("zombie_wounded", "The wounded zombie limping, bent over", wounded));
    v.push_back(actionClip("zombie_die", "The zombie collapses forward and lies still", 1.6f, false,
                           {{0, [](Pose& p) { p["Spine"][0] = 25; }},
                            {0.4f,
                             [](Pose& p) {
                                 crouchLegs(p, 0.9f);
                                 p["Spine"][0] = 50;
                             }},
                            {1,
                             [](Pose& p) {
                                 p.hips[1] = 0.15f;
                                 // The hips' own pitch lays the whole body face down, and the
                                 // spine returns to 0 because the key starts from the standing
                                 // pose. The feet are not levelled: levelFeet would counter the 90
                                 // degrees too and bend the left foot to -85.
                                 p["Hips"] = {90, 0, 0};
                                 p["LeftThigh"] = {-5, 0, -10};
                                 p["RightThigh"] = {0, 0, 10};
                                 p["LeftUpperArm"] = {-160, 0, -30};
                                 p["RightUpperArm"] = {-170, 0, 20};
                             }}},
                           {{0, {0, 0, 0}, 0}, {1, {0, 0, 0.8f}, 0}}));
    return v;
}

// Formats with a fixed number of decimals and then drops the zeros that add nothing, which keeps
// the text short and stable between runs: 1.5 becomes "1.5000" and then "1.5", and 2 becomes "2".
std::string num(float v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    std::string s = buf;
    // Without this check a whole number printed with no decimals would lose its own zeros, turning
    // 10 into 1.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative value such as -0.00001 rounds to "-0.0000" and is cut down to "-0". It is
    // written as plain zero, so rounding noise leaves no trace in the output.
    if (s == "-0") s = "0";
    return s;
}

std::string vec(const V3& v, int decimals) {
    return "[" + num(v[0], decimals) + ", " + num(v[1], decimals) + ", " + num(v[2], decimals) + "]";
}

// Renders a clip as JSON with two comment lines on top, so its reader has to accept // comments.
// Names and the description go in unescaped: keep quotes and backslashes out of event names, and
// line breaks out of `about`.
std::string write(const Clip& c) {
    std::string o =
        "// " + c.about +
        ".\n// Made by the motion composer (tools/compose-clips): change the recipe there and run it.\n{\n";
    o += "  \"length\": " + num(c.length, 4) + ",\n  \"loop\": " + (c.loop ? "true" : "false") + ",\n";
    if (!c.root.empty()) {
        o += "  \"root\": [\n";
        for (std::size_t i = 0; i < c.root.size(); ++i)
            o += "    {\"time\": " + num(c.root[i].time, 4) +
                 ", \"position\": " + vec(c.root[i].position, 4) + ", \"yaw\": " + num(c.root[i].yaw, 3) +
                 "}" + (i + 1 < c.root.size() ? ",\n" : "\n");
        o += "  ],\n";
    }
    // With no bones the brace is left open on the same line, and the closing one below completes
    // an empty object.
    o += c.noBones ? "  \"bones\": {" : "  \"bones\": {\n";
    std::vector<const char*> bones;
    if (c.noBones)
        bones.clear();
    else if (c.upperOnly)
        bones.assign(std::begin(kUpperBones), std::end(kUpperBones));
    else
        bones.assign(std::begin(kBones), std::end(kBones));
    for (std::size_t b = 0; b < bones.size(); ++b) {
        const std::string name = bones[b];
        o += "    \"" + name + "\": {\n";
        // Hips is the one bone with a position track; the others get rotations alone.
        if (name == "Hips") {
            o += "      \"position\": [\n";
            for (std::size_t i = 0; i < c.keys.size(); ++i)
                o += "        {\"time\": " + num(c.keys[i].first, 4) +
                     ", \"value\": " + vec(c.keys[i].second.hips, 4) + "}" +
                     (i + 1 < c.keys.size() ? ",\n" : "\n");
            o += "      ],\n";
        }
        o += "      \"rotation\": [\n";
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const auto& pose = c.keys[i].second;
            // The pose is const here, so the index operator, which may insert, can't be used. The
            // result is used unchecked, which holds because standing() has given every pose all
            // the names in kBones.
            const auto it = pose.rot.find(name);
            o += "        {\"time\": " + num(c.keys[i].first, 4) + ", \"euler\": " + vec(it->second, 2) +
                 "}" + (i + 1 < c.keys.size() ? ",\n" : "\n");
        }
        o += "      ]\n    }";
        // JSON allows no comma after the last element, so each list here compares its index with
        // the size before adding one.
        o += b + 1 < bones.size() ? ",\n" : "\n";
    }
    // No line break yet: if there are events, a comma has to follow this brace directly.
    o += "  }";
    if (!c.events.empty()) {
        o += ",\n  \"events\": [\n";
        for (std::size_t i = 0; i < c.events.size(); ++i)
            o += "    {\"time\": " + num(c.events[i].first, 4) + ", \"name\": \"" + c.events[i].second +
                 "\"}" + (i + 1 < c.events.size() ? ",\n" : "\n");
        o += "  ]";
    }
    o += "\n}\n";
    return o;
}

} // namespace

// Returns the clips in the order of recipes(), each as a name and its finished text. Nothing is
// written to disk here, and names are not checked for duplicates, so a new recipe needs a name of
// its own.
std::vector<ClipFile> composeAll() {
    std::vector<ClipFile> out;
    for (const Clip& c : recipes())
        out.push_back({c.name, write(c)});
    return out;
}

} // namespace composer
