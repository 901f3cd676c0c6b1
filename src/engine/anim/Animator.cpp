#include "engine/anim/Animator.h"

#include "engine/anim/AnimationService.h"
#include "engine/anim/Ik.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>

namespace ip {

namespace {

// Bones the IK pass works on, by the engine's humanoid names.
struct LimbBones {
    const char* upper;
    const char* middle;
    const char* end;
    Vec3 bend; // natural side the middle joint bends to, in the character's frame
};
constexpr LimbBones kLimbs[4] = {
    {"LeftUpperArm", "LeftForearm", "LeftHand", {-0.5f, -1.0f, -0.4f}},
    {"RightUpperArm", "RightForearm", "RightHand", {0.5f, -1.0f, -0.4f}},
    {"LeftThigh", "LeftShin", "LeftFoot", {0.1f, 0.0f, 1.0f}},
    {"RightThigh", "RightShin", "RightFoot", {-0.1f, 0.0f, 1.0f}},
};
constexpr const char* kLookChain[3] = {"Chest", "Neck", "Head"};
// How far the head may turn from where the animation points it, with no clamp.
constexpr float kLookRange = 80.0f;

bool isShape(const std::string& name) {
    return name.ends_with("Shape");
}

Transform* findBone(const Transform& root, std::string_view name) {
    if (name.find('/') != std::string_view::npos) return root.find(name);
    // Depth first, in sibling order, never into a visual.
    for (Transform* c : root.children()) {
        if (c->object().isDestroyed() || isShape(c->object().name())) continue;
        if (c->object().name() == name) return c;
        if (Transform* t = findBone(*c, name)) return t;
    }
    return nullptr;
}

float frac(float v) {
    return v - std::floor(v);
}

} // namespace

struct Animator::Rig {
    struct Bone {
        Handle<Transform> transform;
        int parent = -1;
        Vec3 restPosition{0};
        Quat restRotation{1, 0, 0, 0};
        bool driven = false;
    };
    std::vector<char> written; // writeBack's scratch: which bones it set this frame
    // One pose: values with the weight that put them there (0: nothing did).
    struct Pose {
        std::vector<Vec3> position;
        std::vector<Quat> rotation;
        std::vector<float> positionWeight;
        std::vector<float> rotationWeight;
        void resize(std::size_t n) {
            position.assign(n, Vec3(0));
            rotation.assign(n, Quat(1, 0, 0, 0));
            positionWeight.assign(n, 0);
            rotationWeight.assign(n, 0);
        }
        void clear() {
            std::fill(position.begin(), position.end(), Vec3(0));
            std::fill(rotation.begin(), rotation.end(), Quat(0, 0, 0, 0));
            std::fill(positionWeight.begin(), positionWeight.end(), 0.0f);
            std::fill(rotationWeight.begin(), rotationWeight.end(), 0.0f);
        }
    };
    struct Goal {
        Vec3 position{0};
        float positionWeight = 0;
        Quat rotation{1, 0, 0, 0};
        float rotationWeight = 0;
        Vec3 hint{0};
        bool hasHint = false;
    };

    std::vector<Bone> bones;
    std::vector<std::vector<int>> clipBones;      // per clip, per track: bone index
    std::vector<std::vector<std::uint8_t>> masks; // per layer, per bone
    bool restTaken = false; // the bind pose is read at the first frame, once level data has set it
    int limb[4][3];
    int look[3];

    Pose a, b;                       // scratch: a state, the state it fades to
    std::vector<Vec3> localPosition; // the blended pose of every layer
    std::vector<Quat> localRotation;
    std::vector<Vec3> modelPosition; // in the character's frame
    std::vector<Quat> modelRotation;

    Goal goals[4];
    Vec3 lookPoint{0};
    float lookWeight = 0, lookBody = 0, lookHead = 1, lookClamp = 0.5f;

    // Character frame.
    Vec3 rootPosition{0};
    Quat rootRotation{1, 0, 0, 0};
    float rootScale = 1;

    // Bones come parents first, so one sweep gives every frame; a sweep from `first` on refreshes
    // what a change at bone `first - 1` or later moved.
    void modelPass(std::size_t first = 0, std::size_t last = SIZE_MAX) {
        for (std::size_t i = first; i < bones.size() && i <= last; ++i) {
            const int p = bones[i].parent;
            if (p < 0) {
                modelRotation[i] = localRotation[i];
                modelPosition[i] = localPosition[i];
            } else {
                modelRotation[i] = modelRotation[p] * localRotation[i];
                modelPosition[i] = modelPosition[p] + modelRotation[p] * localPosition[i];
            }
        }
    }
    Quat parentModelRotation(int i) const {
        const int p = bones[static_cast<std::size_t>(i)].parent;
        return p < 0 ? Quat(1, 0, 0, 0) : modelRotation[static_cast<std::size_t>(p)];
    }
    Vec3 toModel(Vec3 world) const { return glm::inverse(rootRotation) * (world - rootPosition) / rootScale; }
};

struct Animator::LayerRun {
    struct StateRun {
        int state = -1;
        float normalized = 0;
        float previous = 0;
        std::vector<float> weights; // per child of the motion
    };
    StateRun current, next;
    bool inTransition = false;
    bool fromSnapshot = false;
    int transition = -1;
    float elapsed = 0;
    float duration = 0;
    float weight = 1;
    Rig::Pose out;      // this layer's pose as it stood after the last frame
    Rig::Pose snapshot; // what an interrupted cross-fade fades from
    RootDelta rootRate; // the layer's root motion per second in the last frame
    RootDelta snapshotRate;
};

namespace {
// What dumps show of a running animator; level data cannot set it.
struct AnimatorState {
    const Animator* animator = nullptr;
    bool layers = false;
};
} // namespace

template <> struct Codec<AnimatorState> {
    static bool read(const Json&, AnimatorState&, FieldReader& r) {
        return r.fail("the animator's \"parameters\" and \"layers\" are shown in dumps, not set"), false;
    }
    static Json write(const AnimatorState& s, const FieldWriter&) {
        const Animator& a = *s.animator;
        const AnimController* c = a.controller();
        if (!s.layers) {
            Json params = Json::object();
            if (c)
                for (const auto& p : c->parameters) {
                    switch (p.kind) {
                    case ParamKind::Float:
                        params[p.name] = floatJson(a.floatOf(p.hash));
                        break;
                    case ParamKind::Int:
                        params[p.name] = a.intOf(p.hash);
                        break;
                    default:
                        params[p.name] = a.boolOf(p.hash);
                    }
                }
            return params;
        }
        Json layers = Json::array();
        for (int i = 0; i < a.layerCount(); ++i) {
            const StateDef* cur = a.currentStateDef(i);
            const StateDef* next = a.nextStateDef(i);
            layers.push_back({{"name", c->layers[static_cast<std::size_t>(i)].name},
                              {"state", cur->name},
                              {"tag", cur->tag},
                              {"normalizedTime", floatJson(a.currentStateTime(i))},
                              {"inTransition", a.isInTransition(i)},
                              {"nextState", next ? Json(next->name) : Json(nullptr)}});
        }
        return layers;
    }
};

Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::describe(Fields<Animator>& f) {
    f.property<std::string>(
         "controller", [](const Animator& a) { return a.controllerRef_; },
         [](Animator& a, std::string ref, FieldReader& r) {
             std::string error;
             if (ref.empty() || a.setController(ref, error)) {
                 if (ref.empty()) a.controllerRef_.clear();
                 return true;
             }
             r.fail(error);
             return false;
         })
        .field("applyRootMotion", &Animator::applyRootMotion)
        .field("speed", &Animator::speed);
    // Shown in dumps only.
    f.property<AnimatorState>(
        "parameters",
        [](const Animator& a) {
            return AnimatorState{&a, false};
        },
        [](Animator&, AnimatorState) {});
    f.property<AnimatorState>(
        "layers",
        [](const Animator& a) {
            return AnimatorState{&a, true};
        },
        [](Animator&, AnimatorState) {});
}

void Animator::onAttach() {
    world().ensureService<AnimationService>().add(*this);
}

void Animator::onDetach() {
    if (auto* s = world().service<AnimationService>()) s->remove(*this);
}

bool Animator::setController(const std::string& ref, std::string& error) {
    auto c = world().ensureService<AnimationService>().controller(ref, error);
    if (!c) return false;
    if (!bind(c, error)) return false;
    controllerRef_ = ref;
    return true;
}

bool Animator::bind(std::shared_ptr<const AnimController> c, std::string& error) {
    const Transform& root = transform();
    auto rig = std::make_unique<Rig>();
    std::vector<Transform*> named; // every bone some clip, mask or IK goal names
    std::vector<std::uint8_t> namedDriven;
    auto need = [&](Transform* t, bool driven) {
        auto it = std::find(named.begin(), named.end(), t);
        if (it == named.end()) {
            named.push_back(t);
            namedDriven.push_back(driven);
        } else if (driven) {
            namedDriven[static_cast<std::size_t>(it - named.begin())] = 1;
        }
    };
    for (const auto& clip : c->clips)
        for (const auto& track : clip->tracks) {
            Transform* t = findBone(root, track.bone);
            if (!t) {
                error = track.where + ": clip \"" + clip->name + "\" moves bone \"" + track.bone +
                        "\", which " + object().path() + " does not have";
                return false;
            }
            need(t, true);
        }
    for (const auto& layer : c->layers)
        for (std::size_t i = 0; i < layer.mask.size(); ++i) {
            Transform* t = findBone(root, layer.mask[i]);
            if (!t) {
                error = layer.maskWhere[i] + ": the mask of layer \"" + layer.name + "\" names bone \"" +
                        layer.mask[i] + "\", which " + object().path() + " does not have";
                return false;
            }
            need(t, false);
        }
    for (const auto& l : kLimbs)
        for (const char* n : {l.upper, l.middle, l.end})
            if (Transform* t = findBone(root, n)) need(t, true);
    for (const char* n : kLookChain)
        if (Transform* t = findBone(root, n)) need(t, true);
    // Their ancestors up to the character join the rig, so one pass from the root down gives every
    // bone's frame.
    std::vector<Transform*> inRig;
    for (Transform* t : named)
        for (Transform* up = t; up && up != &root; up = up->parent())
            if (std::find(inRig.begin(), inRig.end(), up) == inRig.end()) inRig.push_back(up);
    // Depth first from the root: parents come before their children.
    struct Item {
        Transform* t;
        int parent;
    };
    std::vector<Item> work;
    for (auto it = root.children().rbegin(); it != root.children().rend(); ++it)
        work.push_back({*it, -1});
    while (!work.empty()) {
        Item item = work.back();
        work.pop_back();
        if (std::find(inRig.begin(), inRig.end(), item.t) == inRig.end()) continue;
        Rig::Bone bone;
        bone.transform = Handle<Transform>(item.t);
        bone.parent = item.parent;
        bone.restPosition = item.t->localPosition();
        bone.restRotation = item.t->localRotation();
        auto nd = std::find(named.begin(), named.end(), item.t);
        bone.driven = nd != named.end() && namedDriven[static_cast<std::size_t>(nd - named.begin())];
        rig->bones.push_back(bone);
        const int index = static_cast<int>(rig->bones.size()) - 1;
        for (auto it = item.t->children().rbegin(); it != item.t->children().rend(); ++it)
            work.push_back({*it, index});
    }
    auto indexOf = [&](const Transform* t) {
        for (std::size_t i = 0; i < rig->bones.size(); ++i)
            if (rig->bones[i].transform.get() == t) return static_cast<int>(i);
        return -1;
    };
    for (const auto& clip : c->clips) {
        std::vector<int> map;
        for (const auto& track : clip->tracks)
            map.push_back(indexOf(findBone(root, track.bone)));
        rig->clipBones.push_back(std::move(map));
    }
    const std::size_t n = rig->bones.size();
    for (const auto& layer : c->layers) {
        std::vector<std::uint8_t> mask(n, layer.mask.empty() ? 1 : 0);
        for (const auto& m : layer.mask) {
            const int top = indexOf(findBone(root, m));
            for (std::size_t i = 0; i < n; ++i)
                for (int up = static_cast<int>(i); up >= 0;
                     up = rig->bones[static_cast<std::size_t>(up)].parent)
                    if (up == top) {
                        mask[i] = 1;
                        break;
                    }
        }
        rig->masks.push_back(std::move(mask));
    }
    for (int l = 0; l < 4; ++l) {
        rig->limb[l][0] = indexOf(findBone(root, kLimbs[l].upper));
        rig->limb[l][1] = indexOf(findBone(root, kLimbs[l].middle));
        rig->limb[l][2] = indexOf(findBone(root, kLimbs[l].end));
    }
    for (int k = 0; k < 3; ++k)
        rig->look[k] = indexOf(findBone(root, kLookChain[k]));
    rig->a.resize(n);
    rig->b.resize(n);
    rig->localPosition.resize(n);
    rig->localRotation.resize(n);
    rig->modelPosition.resize(n);
    rig->modelRotation.resize(n);

    // A new controller on a running animator starts from the bind pose it found.
    if (rig_ && rig_->restTaken)
        for (std::size_t i = 0; i < n; ++i)
            for (const auto& old : rig_->bones)
                if (old.transform.get() == rig->bones[i].transform.get()) {
                    rig->bones[i].restPosition = old.restPosition;
                    rig->bones[i].restRotation = old.restRotation;
                    rig->restTaken = true;
                }

    const std::size_t children = c->maxChildren();
    std::vector<LayerRun> layers(c->layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        LayerRun& run = layers[i];
        run.weight = c->layers[i].weight;
        run.current.state = c->layers[i].defaultState;
        run.current.weights.assign(children, 0);
        run.next.weights.assign(children, 0);
        run.out.resize(n);
        run.snapshot.resize(n);
    }
    controller_ = std::move(c);
    rig_ = std::move(rig);
    layers_ = std::move(layers);
    events_.clear();
    events_.reserve(32);
    resetParameters();
    return true;
}

void Animator::resetParameters() {
    floats_.clear();
    for (const auto& p : controller_->parameters)
        floats_.push_back(p.kind == ParamKind::Float ? p.defaultFloat
                          : p.kind == ParamKind::Int ? static_cast<float>(p.defaultInt)
                                                     : (p.defaultBool ? 1.0f : 0.0f));
    velocities_.assign(floats_.size(), 0);
}

// Parameters.

void Animator::warnOnce(const std::string& what) const {
    if (std::find(warned_.begin(), warned_.end(), what) != warned_.end()) return;
    warned_.push_back(what);
    Log::warning("Animator on " + object().path() + ": " + what);
}

const ParamDef* Animator::param(int hash, ParamKind kind, const char* what) const {
    const int i = controller_ ? controller_->parameterIndex(hash) : -1;
    const ParamDef* p = i >= 0 ? &controller_->parameters[static_cast<std::size_t>(i)] : nullptr;
    const bool fits = p && (p->kind == kind || (kind == ParamKind::Bool && p->kind == ParamKind::Trigger));
    if (!fits) {
        warnOnce(p ? "parameter \"" + p->name + "\" is not a " + what
                   : "no parameter with hash " + std::to_string(hash) + " (" + what + ")");
        return nullptr;
    }
    return p;
}

namespace {
std::size_t indexIn(const AnimController& c, const ParamDef* p) {
    return static_cast<std::size_t>(p - c.parameters.data());
}
} // namespace

void Animator::setFloat(int hash, float value) {
    const ParamDef* p = param(hash, ParamKind::Float, "float");
    if (!p) return;
    // A NaN would spread through every blend weight and pose it touches.
    if (!std::isfinite(value))
        return warnOnce("parameter \"" + p->name + "\" refused a value that is not a number");
    floats_[indexIn(*controller_, p)] = value;
}

void Animator::setFloat(int hash, float target, float dampTime, float deltaTime) {
    const ParamDef* p = param(hash, ParamKind::Float, "float");
    if (!p) return;
    if (!std::isfinite(target) || !std::isfinite(dampTime) || !std::isfinite(deltaTime))
        return warnOnce("parameter \"" + p->name + "\" refused a value that is not a number");
    const std::size_t i = indexIn(*controller_, p);
    if (dampTime <= 0 || deltaTime <= 0) {
        if (dampTime <= 0) floats_[i] = target, velocities_[i] = 0;
        return;
    }
    // Critically damped spring, integrated exactly enough for any frame step (a cubic fit of the
    // exponential keeps it stable at long steps).
    const float omega = 2.0f / dampTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = floats_[i] - target;
    const float temp = (velocities_[i] + omega * change) * deltaTime;
    velocities_[i] = (velocities_[i] - omega * temp) * decay;
    float value = target + (change + temp) * decay;
    // Never past the target.
    if ((target - floats_[i] > 0) == (value > target)) {
        value = target;
        velocities_[i] = 0;
    }
    floats_[i] = value;
}

void Animator::setInt(int hash, int value) {
    if (const ParamDef* p = param(hash, ParamKind::Int, "int"))
        floats_[indexIn(*controller_, p)] = static_cast<float>(value);
}

void Animator::setBool(int hash, bool value) {
    if (const ParamDef* p = param(hash, ParamKind::Bool, "bool"))
        floats_[indexIn(*controller_, p)] = value ? 1.0f : 0.0f;
}

void Animator::raiseTrigger(int hash) {
    if (const ParamDef* p = param(hash, ParamKind::Trigger, "trigger")) floats_[indexIn(*controller_, p)] = 1;
}

void Animator::clearTrigger(int hash) {
    if (const ParamDef* p = param(hash, ParamKind::Trigger, "trigger")) floats_[indexIn(*controller_, p)] = 0;
}

float Animator::floatOf(int hash) const {
    const ParamDef* p = param(hash, ParamKind::Float, "float");
    return p ? floats_[indexIn(*controller_, p)] : 0.0f;
}

int Animator::intOf(int hash) const {
    const ParamDef* p = param(hash, ParamKind::Int, "int");
    return p ? static_cast<int>(floats_[indexIn(*controller_, p)]) : 0;
}

bool Animator::boolOf(int hash) const {
    const ParamDef* p = param(hash, ParamKind::Bool, "bool");
    return p && floats_[indexIn(*controller_, p)] != 0;
}

bool Animator::hasParameter(std::string_view name) const {
    return controller_ && controller_->parameterIndex(hashOf(name)) >= 0;
}

// Layer queries.

namespace {
const std::string kNoState;
}

int Animator::layerCount() const {
    return static_cast<int>(layers_.size());
}

const StateDef* Animator::currentStateDef(int layer) const {
    if (layer < 0 || layer >= layerCount()) return nullptr;
    const std::size_t l = static_cast<std::size_t>(layer);
    return &controller_->layers[l].states[static_cast<std::size_t>(layers_[l].current.state)];
}

const StateDef* Animator::nextStateDef(int layer) const {
    if (!isInTransition(layer)) return nullptr;
    const std::size_t l = static_cast<std::size_t>(layer);
    return &controller_->layers[l].states[static_cast<std::size_t>(layers_[l].next.state)];
}

int Animator::currentStateTag(int layer) const {
    const StateDef* s = currentStateDef(layer);
    return s ? s->tagHash : 0;
}

int Animator::currentStateName(int layer) const {
    const StateDef* s = currentStateDef(layer);
    return s ? s->nameHash : 0;
}

const std::string& Animator::currentStateLabel(int layer) const {
    const StateDef* s = currentStateDef(layer);
    return s ? s->name : kNoState;
}

float Animator::currentStateTime(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0;
    return layers_[static_cast<std::size_t>(layer)].current.normalized;
}

bool Animator::isInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && layers_[static_cast<std::size_t>(layer)].inTransition;
}

int Animator::nextStateTag(int layer) const {
    const StateDef* s = nextStateDef(layer);
    return s ? s->tagHash : 0;
}

int Animator::nextStateName(int layer) const {
    const StateDef* s = nextStateDef(layer);
    return s ? s->nameHash : 0;
}

float Animator::nextStateTime(int layer) const {
    return isInTransition(layer) ? layers_[static_cast<std::size_t>(layer)].next.normalized : 0.0f;
}

float Animator::transitionProgress(int layer) const {
    if (!isInTransition(layer)) return 0;
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    return run.duration > 0 ? std::min(1.0f, run.elapsed / run.duration) : 1.0f;
}

float Animator::layerWeight(int layer) const {
    return layer >= 0 && layer < layerCount() ? layers_[static_cast<std::size_t>(layer)].weight : 0.0f;
}

void Animator::setLayerWeight(int layer, float weight) {
    if (layer >= 0 && layer < layerCount())
        layers_[static_cast<std::size_t>(layer)].weight = math::clamp01(weight);
}

Transform* Animator::bone(std::string_view name) const {
    return findBone(transform(), name);
}

// IK goals.

void Animator::reachFor(Limb limb, Vec3 worldPosition, float weight) {
    if (!rig_) return;
    auto& g = rig_->goals[static_cast<int>(limb)];
    g.position = worldPosition;
    g.positionWeight = math::clamp01(weight);
}

void Animator::orientLimb(Limb limb, Quat worldRotation, float weight) {
    if (!rig_) return;
    auto& g = rig_->goals[static_cast<int>(limb)];
    g.rotation = glm::normalize(worldRotation);
    g.rotationWeight = math::clamp01(weight);
}

void Animator::bendToward(Limb limb, Vec3 worldPoint) {
    if (!rig_) return;
    auto& g = rig_->goals[static_cast<int>(limb)];
    g.hint = worldPoint;
    g.hasHint = true;
}

void Animator::lookToward(Vec3 worldPoint, float weight, float body, float head, float clamp) {
    if (!rig_) return;
    rig_->lookPoint = worldPoint;
    rig_->lookWeight = math::clamp01(weight);
    rig_->lookBody = math::clamp01(body);
    rig_->lookHead = math::clamp01(head);
    rig_->lookClamp = math::clamp01(clamp);
}

// The frame.

void Animator::advanceLayer(std::size_t index, float dt) {
    const LayerDef& def = controller_->layers[index];
    LayerRun& run = layers_[index];
    auto advance = [&](LayerRun::StateRun& s) {
        const StateDef& st = def.states[static_cast<std::size_t>(s.state)];
        const float length = blendWeights(st.motion, *controller_, floats_, s.weights);
        float rate = st.speed * speed;
        if (st.speedParameter >= 0) rate *= floats_[static_cast<std::size_t>(st.speedParameter)];
        s.previous = s.normalized;
        s.normalized += dt * rate / length;
    };
    advance(run.current);
    if (run.inTransition) {
        advance(run.next);
        run.elapsed += dt;
        if (run.elapsed >= run.duration - 1e-6f) {
            // The cross-fade is over: the target is the current state now.
            std::swap(run.current, run.next);
            run.inTransition = false;
            run.fromSnapshot = false;
            run.transition = -1;
        }
    }

    // Any-state transitions first, then those of the states involved.
    for (std::size_t t = 0; t < def.transitions.size(); ++t) {
        const TransitionDef& td = def.transitions[t];
        if (td.from >= 0) continue;
        const int busy = run.inTransition ? run.next.state : run.current.state;
        if (td.to == busy && !td.toSelf) continue;
        if (run.inTransition && td.to == run.next.state) continue;
        if (conditionsHold(td, run, -1)) return fire(index, static_cast<int>(t));
    }
    if (!run.inTransition) {
        for (std::size_t t = 0; t < def.transitions.size(); ++t) {
            const TransitionDef& td = def.transitions[t];
            if (td.from == run.current.state && conditionsHold(td, run, 0))
                return fire(index, static_cast<int>(t));
        }
        return;
    }
    const TransitionDef& active = def.transitions[static_cast<std::size_t>(run.transition)];
    if (active.interruption == Interruption::None) return;
    const int from = active.interruption == Interruption::Source ? run.current.state : run.next.state;
    for (std::size_t t = 0; t < def.transitions.size(); ++t) {
        const TransitionDef& td = def.transitions[t];
        if (td.from != from || static_cast<int>(t) == run.transition || td.to == run.next.state) continue;
        if (conditionsHold(td, run, active.interruption == Interruption::Source ? 0 : 1))
            return fire(index, static_cast<int>(t));
    }
}

// `which`: 0 measures an exit time on the current state, 1 on the state faded to, -1 never.
bool Animator::conditionsHold(const TransitionDef& t, const LayerRun& run, int which) const {
    if (t.hasExitTime) {
        const float time = which == 1 ? run.next.normalized : run.current.normalized;
        if (which < 0 || time < t.exitTime) return false;
    }
    for (const Condition& c : t.conditions) {
        const float v = floats_[static_cast<std::size_t>(c.parameter)];
        bool ok = false;
        switch (c.test) {
        case ConditionTest::Greater:
            ok = v > c.value;
            break;
        case ConditionTest::Less:
            ok = v < c.value;
            break;
        case ConditionTest::Equals:
            ok = v == c.value;
            break;
        case ConditionTest::NotEqual:
            ok = v != c.value;
            break;
        case ConditionTest::True:
        case ConditionTest::Trigger:
            ok = v != 0;
            break;
        case ConditionTest::False:
            ok = v == 0;
            break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::consumeTriggers(const TransitionDef& t) {
    for (const Condition& c : t.conditions)
        if (c.test == ConditionTest::Trigger) floats_[static_cast<std::size_t>(c.parameter)] = 0;
}

void Animator::fire(std::size_t index, int transition) {
    const TransitionDef& t = controller_->layers[index].transitions[static_cast<std::size_t>(transition)];
    LayerRun& run = layers_[index];
    consumeTriggers(t);
    if (t.duration <= 0) {
        run.current.state = t.to;
        run.current.normalized = run.current.previous = t.offset;
        run.inTransition = run.fromSnapshot = false;
        run.transition = -1;
        return;
    }
    if (run.inTransition) {
        // Interrupted: fade from the pose as it stands, which keeps moving the way it moved.
        run.snapshot.position = run.out.position;
        run.snapshot.rotation = run.out.rotation;
        run.snapshot.positionWeight = run.out.positionWeight;
        run.snapshot.rotationWeight = run.out.rotationWeight;
        run.snapshotRate = run.rootRate;
        std::swap(run.current, run.next);
        run.fromSnapshot = true;
    }
    run.next.state = t.to;
    run.next.normalized = run.next.previous = t.offset;
    run.inTransition = true;
    run.transition = transition;
    run.elapsed = 0;
    run.duration = t.duration;
}

namespace {
Quat nlerpInto(Quat sum, Quat q, float w) {
    if (glm::dot(sum, q) < 0) q = -q;
    return Quat(sum.w + q.w * w, sum.x + q.x * w, sum.y + q.y * w, sum.z + q.z * w);
}
} // namespace

void Animator::collectEvents(const AnimClip& clip, float from, float to, int wraps, bool fromStart) {
    for (const ClipEvent& e : clip.events) {
        const bool after = e.time > from || (fromStart && e.time == from);
        const bool crossed = wraps == 0 ? after && e.time <= to : after || e.time <= to;
        if (crossed && events_.size() < events_.capacity()) events_.push_back(&e.name);
    }
}

void Animator::evaluate(float dt) {
    Rig& rig = *rig_;
    const std::size_t n = rig.bones.size();
    for (std::size_t i = 0; i < n; ++i) {
        rig.localPosition[i] = rig.bones[i].restPosition;
        rig.localRotation[i] = rig.bones[i].restRotation;
    }
    RootDelta root;

    // `events`: this state holds the layer, so its leading clip's events are sent.
    auto sample = [&](std::size_t li, const LayerRun::StateRun& s, Rig::Pose& pose, float rootWeight,
                      RootDelta& rootOut, bool events) {
        const StateDef& st = controller_->layers[li].states[static_cast<std::size_t>(s.state)];
        pose.clear();
        std::size_t lead = 0;
        for (std::size_t k = 1; k < st.motion.children.size(); ++k)
            if (s.weights[k] > s.weights[lead]) lead = k;
        for (std::size_t k = 0; k < st.motion.children.size(); ++k) {
            const float w = s.weights[k];
            if (w <= 0) continue;
            const int ci = st.motion.children[k].clip;
            const AnimClip& clip = *controller_->clips[static_cast<std::size_t>(ci)];
            const std::vector<int>& map = rig.clipBones[static_cast<std::size_t>(ci)];
            float t, tPrev;
            int wraps = 0;
            if (st.loop) {
                t = frac(s.normalized) * clip.length;
                tPrev = frac(s.previous) * clip.length;
                wraps = static_cast<int>(std::floor(s.normalized) - std::floor(s.previous));
            } else {
                // Held on the last pose while the normalized time goes on past 1.
                t = std::clamp(s.normalized, 0.0f, 1.0f) * clip.length;
                tPrev = std::clamp(s.previous, 0.0f, 1.0f) * clip.length;
            }
            for (std::size_t tr = 0; tr < clip.tracks.size(); ++tr) {
                const BoneTrack& track = clip.tracks[tr];
                const std::size_t b = static_cast<std::size_t>(map[tr]);
                if (!track.rotation.empty()) {
                    pose.rotation[b] =
                        nlerpInto(pose.rotation[b], AnimClip::sampleRotation(track.rotation, t), w);
                    pose.rotationWeight[b] += w;
                }
                if (!track.position.empty()) {
                    pose.position[b] += AnimClip::samplePosition(track.position, t) * w;
                    pose.positionWeight[b] += w;
                }
            }
            if (events && k == lead && !clip.events.empty())
                collectEvents(clip, tPrev, t, wraps, s.previous == 0);
            if (rootWeight > 0 && !clip.root.empty() && wraps >= 0 && (t != tPrev || wraps > 0)) {
                const RootDelta d = wraps == 0 && t < tPrev ? RootDelta{} : clip.rootDelta(tPrev, t, wraps);
                rootOut.position += d.position * (w * rootWeight);
                rootOut.yaw += d.yaw * (w * rootWeight);
            }
        }
        for (std::size_t b = 0; b < n; ++b) {
            if (pose.rotationWeight[b] > 0) pose.rotation[b] = glm::normalize(pose.rotation[b]);
            if (pose.positionWeight[b] > 0) pose.position[b] /= pose.positionWeight[b];
        }
    };

    for (std::size_t li = 0; li < layers_.size(); ++li) {
        LayerRun& run = layers_[li];
        const bool base = li == 0;
        RootDelta layerRoot;
        const float w = run.inTransition ? std::min(1.0f, run.elapsed / std::max(run.duration, 1e-6f)) : 0.0f;
        const Rig::Pose* from = &rig.a;
        if (run.fromSnapshot) {
            from = &run.snapshot;
            if (base) {
                layerRoot.position += run.snapshotRate.position * (dt * (1 - w));
                layerRoot.yaw += run.snapshotRate.yaw * (dt * (1 - w));
            }
        } else {
            sample(li, run.current, rig.a, base ? 1 - w : 0, layerRoot, w <= 0.5f);
        }
        if (run.inTransition) sample(li, run.next, rig.b, base ? w : 0, layerRoot, w > 0.5f);
        Rig::Pose& out = run.out;
        const std::vector<std::uint8_t>& mask = rig.masks[li];
        for (std::size_t b = 0; b < n; ++b) {
            // A bone the layer's motions leave alone shows the layers below.
            const Vec3 belowP = rig.localPosition[b];
            const Quat belowR = rig.localRotation[b];
            Vec3 p = from->positionWeight[b] > 0 ? from->position[b] : belowP;
            Quat r = from->rotationWeight[b] > 0 ? from->rotation[b] : belowR;
            float pw = from->positionWeight[b], rw = from->rotationWeight[b];
            if (run.inTransition) {
                p = glm::mix(p, rig.b.positionWeight[b] > 0 ? rig.b.position[b] : belowP, w);
                r = glm::slerp(r, rig.b.rotationWeight[b] > 0 ? rig.b.rotation[b] : belowR, w);
                pw = std::max(pw, rig.b.positionWeight[b]);
                rw = std::max(rw, rig.b.rotationWeight[b]);
            }
            out.position[b] = p;
            out.rotation[b] = r;
            out.positionWeight[b] = pw;
            out.rotationWeight[b] = rw;
            if (!mask[b] || run.weight <= 0) continue;
            if (pw > 0) rig.localPosition[b] = run.weight >= 1 ? p : glm::mix(belowP, p, run.weight);
            if (rw > 0) rig.localRotation[b] = run.weight >= 1 ? r : glm::slerp(belowR, r, run.weight);
        }
        if (base) {
            root = layerRoot;
            run.rootRate = dt > 0 ? RootDelta{layerRoot.position / dt, layerRoot.yaw / dt} : RootDelta{};
        }
    }
    rootMotion_.displacement = rig.rootRotation * (root.position * rig.rootScale);
    rootMotion_.yaw = root.yaw;
}

void Animator::moveCharacter(float dt) {
    if (!applyRootMotion) return;
    Transform& t = transform();
    const Vec3 d = rootMotion_.displacement;
    RigidBody* body = object().getComponent<RigidBody>();
    if (body && body->isActiveAndEnabled() && !body->isKinematic()) {
        // The body carries the travel through the next physics steps; its fall is its own unless the
        // state climbs.
        const Vec3 v = body->velocity();
        const StateDef* state = currentStateDef(0);
        const bool climbs = state && state->climbs && !isInTransition(0);
        body->setVelocity({d.x / dt, climbs ? d.y / dt : v.y, d.z / dt});
    } else {
        t.setPosition(t.position() + d);
    }
    if (rootMotion_.yaw != 0) t.setRotation(math::angleAxis(rootMotion_.yaw, math::kUp) * t.rotation());
}

void Animator::solveIk() {
    Rig& rig = *rig_;
    // Behaviours set this frame's goals.
    for (auto& g : rig.goals)
        g = Rig::Goal{};
    rig.lookWeight = 0;
    bool any = false;
    for (std::size_t li = 0; li < layers_.size(); ++li) {
        if (!controller_->layers[li].ikPass) continue;
        any = true;
        auto& comps = object().components();
        for (std::size_t i = 0; i < comps.size(); ++i) {
            Behaviour* b = comps[i]->asBehaviour();
            if (b && b->isActiveAndEnabled() && b->started()) b->onIkPass(static_cast<int>(li));
        }
    }
    if (!any) return;
    const bool limbs = std::any_of(std::begin(rig.goals), std::end(rig.goals), [](const Rig::Goal& g) {
        return g.positionWeight > 0 || g.rotationWeight > 0;
    });
    if (rig.lookWeight <= 0 && !limbs) return;
    rig.modelPass();

    if (rig.lookWeight > 0 && rig.look[2] >= 0) {
        const Vec3 target = rig.toModel(rig.lookPoint);
        const std::size_t head = static_cast<std::size_t>(rig.look[2]);
        const Vec3 rest = rig.modelRotation[head] * math::kForward;
        const float range = kLookRange * (1 - 0.5f * rig.lookClamp);
        // Chest and neck take the body's share between them, the head the rest of the way.
        const float shares[3] = {rig.lookBody * 0.4f, rig.lookBody * 0.6f, rig.lookHead};
        for (int k = 0; k < 3; ++k) {
            const int bi = rig.look[k];
            if (bi < 0) continue;
            const std::size_t b = static_cast<std::size_t>(bi);
            const Quat turn = ik::lookTurn(rig.modelPosition[head], rig.modelRotation[head] * math::kForward,
                                           rest, target, range, shares[k] * rig.lookWeight);
            rig.modelRotation[b] = glm::normalize(turn * rig.modelRotation[b]);
            rig.localRotation[b] =
                glm::normalize(glm::inverse(rig.parentModelRotation(bi)) * rig.modelRotation[b]);
            rig.modelPass(b + 1, head); // enough for the next turn to see where the head is now
        }
        // The arms hang from the chest: their frames moved with it.
        for (int k = 0; k < 3; ++k)
            if (rig.look[k] >= 0) {
                if (limbs) rig.modelPass(static_cast<std::size_t>(rig.look[k]) + 1);
                break;
            }
    }
    for (int l = 0; l < 4; ++l) {
        const Rig::Goal& g = rig.goals[l];
        const int* chain = rig.limb[l];
        if ((g.positionWeight <= 0 && g.rotationWeight <= 0) || chain[0] < 0 || chain[1] < 0 || chain[2] < 0)
            continue;
        const std::size_t u = static_cast<std::size_t>(chain[0]), m = static_cast<std::size_t>(chain[1]),
                          e = static_cast<std::size_t>(chain[2]);
        Quat ru = rig.modelRotation[u], rm = rig.modelRotation[m], re = rig.modelRotation[e];
        if (g.positionWeight > 0) {
            const Vec3 target = glm::mix(rig.modelPosition[e], rig.toModel(g.position), g.positionWeight);
            const Vec3 hint = g.hasHint ? rig.toModel(g.hint) - rig.modelPosition[m] : kLimbs[l].bend;
            ik::solveTwoBone(rig.modelPosition[u], rig.modelPosition[m], rig.modelPosition[e], target, hint,
                             ru, rm, re);
        }
        if (g.rotationWeight > 0)
            re =
                glm::slerp(re, glm::normalize(glm::inverse(rig.rootRotation) * g.rotation), g.rotationWeight);
        rig.localRotation[u] = glm::normalize(glm::inverse(rig.parentModelRotation(chain[0])) * ru);
        rig.localRotation[m] = glm::normalize(glm::inverse(ru) * rm);
        rig.localRotation[e] = glm::normalize(glm::inverse(rm) * re);
        rig.modelRotation[u] = ru;
        rig.modelRotation[m] = rm;
        rig.modelRotation[e] = re;
    }
}

void Animator::writeBack() {
    Rig& rig = *rig_;
    const std::size_t n = rig.bones.size();
    rig.written.resize(n); // sized once; the rig does not change while running
    for (std::size_t i = 0; i < n; ++i) {
        rig.written[i] = 0;
        const Rig::Bone& b = rig.bones[i];
        if (!b.driven) continue;
        Transform* t = b.transform.get();
        if (!t) continue;
        if (t->localPosition() == rig.localPosition[i] && t->localRotation() == rig.localRotation[i])
            continue;
        t->setLocalPoseUntracked(rig.localPosition[i], rig.localRotation[i]);
        rig.written[i] = 1;
    }
    // Each written bone with no written bone above it marks its subtree once.
    for (std::size_t i = 0; i < n; ++i) {
        if (!rig.written[i]) continue;
        int p = rig.bones[i].parent;
        while (p >= 0 && !rig.written[static_cast<std::size_t>(p)])
            p = rig.bones[static_cast<std::size_t>(p)].parent;
        if (p < 0)
            if (Transform* t = rig.bones[i].transform.get()) t->touchSubtree();
    }
}

void Animator::update(float deltaTime) {
    if (!controller_ || deltaTime <= 0) return;
    Rig& rig = *rig_;
    if (!rig.restTaken) {
        rig.restTaken = true;
        for (auto& b : rig.bones)
            if (const Transform* t = b.transform.get()) {
                b.restPosition = t->localPosition();
                b.restRotation = t->localRotation();
            }
    }
    for (std::size_t i = 0; i < layers_.size(); ++i)
        advanceLayer(i, deltaTime);
    const Transform& t = transform();
    rig.rootPosition = t.position();
    rig.rootRotation = t.rotation();
    rig.rootScale = std::max(1e-6f, t.lossyScale().y);
    evaluate(deltaTime);
    moveCharacter(deltaTime);
    rig.rootPosition = t.position();
    rig.rootRotation = t.rotation();
    solveIk();
    writeBack();
    // Sent once the pose stands, so a footstep handler sees the foot where it is.
    for (std::size_t i = 0; i < events_.size(); ++i)
        object().sendMessage(*events_[i]);
    events_.clear();
}

} // namespace ip
