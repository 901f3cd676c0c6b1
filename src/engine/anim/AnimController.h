// AnimController: a layered state machine read from level data (content/controllers/*.json).
//   {"parameters": [{"name": "Speed", "type": "float", "default": 0}, ...],   float/int/bool/trigger
//    "layers": [{"name": "Base", "weight": 1, "mask": ["Spine"], "blending": "override",
//                "ikPass": true, "defaultState": "Idle",
//                "states": [{"name", "tag", "motion", "speed", "speedParameter", "loop"}],
//                "transitions": [{"from": "Idle" | "any", "to", "conditions", "exitTime",
//                                 "duration", "offset", "interruption", "toSelf"}]}]}
// A motion is {"clip": "clips/walk"}, {"blend1d": "Speed", "children": [{"clip", "threshold"}]} or
// {"blend2d": ["SpeedX", "SpeedZ"], "children": [{"clip", "position": [x, z]}]}. A mask lists bones;
// each stands for itself and every bone below it. A condition is {"parameter", "test", "value"} with
// the test one of "greater", "less", "equals", "notEqual", "true", "false", "trigger".
// The controller is shared by every character that uses it; the animator keeps the running state.
#pragma once

#include "engine/anim/AnimClip.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

// The one string hash of parameter names, state names and tags (32-bit FNV-1a).
constexpr int animHash(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

enum class ParamKind { Float, Int, Bool, Trigger };

struct ParamDef {
    std::string name;
    int hash = 0;
    ParamKind kind = ParamKind::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false; // bools and triggers
};

enum class ConditionTest { Greater, Less, Equals, NotEqual, True, False, Trigger };

struct Condition {
    int parameter = 0; // index into the controller's parameters
    ConditionTest test = ConditionTest::True;
    float value = 0;
};

struct MotionChild {
    int clip = 0; // index into the controller's clips
    float threshold = 0;
    Vec2 position{0};
};

enum class MotionKind { Clip, Blend1D, Blend2D };

struct Motion {
    MotionKind kind = MotionKind::Clip;
    int parameterX = -1; // 1D: the blend parameter; 2D: the first axis
    int parameterY = -1; // 2D: the second axis
    std::vector<MotionChild> children;
};

struct StateDef {
    std::string name;
    int nameHash = 0;
    std::string tag;
    int tagHash = 0;
    Motion motion;
    float speed = 1;
    int speedParameter = -1; // a float parameter that multiplies the speed
    bool loop = false;
    // The root's rise and fall carries a body too (a climb), instead of leaving its fall to physics.
    bool climbs = false;
};

enum class Interruption { None, Source, Target };

struct TransitionDef {
    int from = -1; // -1: from any state
    int to = 0;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 0; // normalized time of the source
    float duration = 0; // seconds
    float offset = 0;   // normalized time the target starts at
    Interruption interruption = Interruption::None;
    bool toSelf = false; // an any-state transition may restart the state it leads to
};

struct LayerDef {
    std::string name;
    float weight = 1;
    std::vector<std::string> mask; // empty: every bone
    std::vector<std::string> maskWhere;
    bool ikPass = false;
    int defaultState = 0;
    std::vector<StateDef> states;
    std::vector<TransitionDef> transitions;
};

class AnimController;

// The weights of a motion's children for the parameter values `values` (one per parameter) into
// `weights` (at least as long as the children): 1D linear between thresholds, 2D gradient bands.
// Returns the weighted cycle length the children are kept in step by.
float blendWeights(const Motion& m, const AnimController& c, const std::vector<float>& values,
                   std::span<float> weights);

class AnimController {
public:
    std::string name; // the content reference ("controllers/humanoid")
    std::vector<ParamDef> parameters;
    std::vector<LayerDef> layers;
    std::vector<std::shared_ptr<const AnimClip>> clips;

    int parameterIndex(int hash) const;
    std::size_t maxChildren() const;

    using ClipSource =
        std::function<std::shared_ptr<const AnimClip>(const std::string& ref, std::string& error)>;
    // Reads a controller file, its clips through `clips`; nullptr with `error` when anything is wrong.
    static std::shared_ptr<const AnimController> parse(const JsonDoc& doc, std::string name,
                                                       const ClipSource& clips, std::string& error);
};

} // namespace ip
