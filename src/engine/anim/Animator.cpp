#include "engine/anim/Animator.h"

#include "engine/anim/AnimationService.h"
#include "engine/anim/Ik.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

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

// The poses of the frame's scratch block.
constexpr std::size_t kSampleA = 0, kSampleB = 1, kLocal = 2, kModel = 3, kScratchPoses = 4;

} // namespace

// Which bone each clip track moves and which bones each layer's mask lets through. Sampling reads
// them for every track each frame; characters built alike bind a controller to the same bone
// order, so they share one copy through the animation service instead of each reading its own.
struct RigBinding {
    // Per clip, per track: the bone index, every clip's run in one array.
    std::vector<int> trackBones;
    std::vector<std::size_t> clipFirstTrack; // where each clip's run starts
    std::vector<std::uint8_t> masks;         // per layer, per bone, in one run
    bool operator==(const RigBinding&) const = default;
};

// The bind pose of a rig's bones, which every frame starts from. Characters of one template stand
// alike, so they share one copy too, and it stays in the cache from one character to the next.
struct RestPose {
    std::vector<Vec3> position;
    std::vector<Quat> rotation;
    // Bit for bit: a copy shared must give exactly the values the character's own would.
    bool operator==(const RestPose& o) const {
        return position.size() == o.position.size() && rotation.size() == o.rotation.size() &&
               std::memcmp(position.data(), o.position.data(), position.size() * sizeof(Vec3)) == 0 &&
               std::memcmp(rotation.data(), o.rotation.data(), rotation.size() * sizeof(Quat)) == 0;
    }
};

namespace {

// The copy of `b` the world's animators already share, or `b`, which they share from now on.
template <class T>
std::shared_ptr<const T> share(std::vector<std::weak_ptr<const T>>& shared,
                               std::type_identity_t<std::shared_ptr<const T>> b) {
    std::erase_if(shared, [](const auto& w) { return w.expired(); });
    for (const auto& w : shared)
        if (auto existing = w.lock(); *existing == *b) return existing;
    shared.push_back(b);
    return b;
}

} // namespace

struct Animator::Rig {
    struct Bone {
        Handle<Transform> transform;
        // The transform as the handle last gave it (nullptr once gone): a frame reads this instead
        // of the world's handle table, which a crowd of rigs would scatter over memory.
        Transform* raw = nullptr;
        std::uint32_t entry = kUnlisted; // where it stands in `subtree`
        int parent = -1;
        bool driven = false;
    };
    static constexpr std::uint32_t kUnlisted = UINT32_MAX; // moved out from under the character
    // The character's transform, which stays its object's for good, and the transform pool's count
    // of records given back when the bones were last looked up: while it stands, none of them died.
    Transform* self = nullptr;
    std::uint64_t releasesSeen = 0;
    // Everything below the character (bones, their shapes), listed for marking what a written bone
    // moved; rebuilt when the character's subtree changes.
    std::vector<Transform::SubtreeEntry> subtree;
    std::uint32_t subtreeVersion = 0;
    void lookUpBones() {
        const std::uint64_t releases = TransformPool::releasesOf(self);
        const std::uint32_t version = self->subtreeVersion();
        if (releases == releasesSeen && version == subtreeVersion && !subtree.empty()) return;
        releasesSeen = releases;
        subtreeVersion = version;
        subtree.clear();
        self->listSubtree(subtree);
        for (Bone& b : bones) {
            b.raw = b.transform.get();
            b.entry = kUnlisted;
            for (std::size_t e = 0; e < subtree.size(); ++e)
                if (subtree[e].transform == b.raw) b.entry = static_cast<std::uint32_t>(e);
        }
    }
    // Marks the subtree of a bone that was written.
    void touch(const Bone& b) const {
        if (b.entry != kUnlisted)
            Transform::touchSubtree(subtree.data(), b.entry);
        else
            b.raw->touchSubtree();
    }
    // One pose: values with the weight that put them there (0: nothing did). The arrays are slices
    // of a pose block, so a character's poses sit in a few runs of memory instead of a handful of
    // small allocations each.
    struct Pose {
        Vec3* position = nullptr;
        Quat* rotation = nullptr;
        float* positionWeight = nullptr;
        float* rotationWeight = nullptr;
        std::size_t size = 0;
        void clear() const {
            std::fill_n(position, size, Vec3(0));
            std::fill_n(rotation, size, Quat(0, 0, 0, 0));
            std::fill_n(positionWeight, size, 0.0f);
            std::fill_n(rotationWeight, size, 0.0f);
        }
        void copyFrom(const Pose& o) const {
            std::copy_n(o.position, size, position);
            std::copy_n(o.rotation, size, rotation);
            std::copy_n(o.positionWeight, size, positionWeight);
            std::copy_n(o.rotationWeight, size, rotationWeight);
        }
    };
    // Storage of `count` poses of `bones` bones, structure of arrays: every pose's rotations in one
    // run, its positions in another, its weights in a third.
    struct PoseBlock {
        std::vector<Quat> rotations;
        std::vector<Vec3> positions;
        std::vector<float> weights;
        std::size_t bones = 0;
        void reserve(std::size_t count, std::size_t n) {
            bones = n;
            rotations.assign(count * n, Quat(1, 0, 0, 0));
            positions.assign(count * n, Vec3(0));
            weights.assign(2 * count * n, 0.0f);
        }
        Pose pose(std::size_t k) {
            return {positions.data() + k * bones, rotations.data() + k * bones,
                    weights.data() + 2 * k * bones, weights.data() + (2 * k + 1) * bones, bones};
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

    std::span<Bone> bones;                     // in `block`
    std::shared_ptr<const RigBinding> binding; // shared with every rig that binds the same way
    std::shared_ptr<const RestPose> rest;      // shared with every rig that stands the same way
    bool restTaken = false; // the bind pose is read at the first frame, once level data has set it
    int limb[4][3];
    int look[3];

    // What a rig keeps from one frame to the next lives in one allocation, laid out in the order a
    // frame reads it: the layers' blend weights, the bones, then each layer's pose as it stood after
    // the last frame of a cross-fade and what an interrupted cross-fade fades from. A crowd's
    // characters were made at different times, so separate allocations would scatter each one's
    // state over the heap; in one block a frame reads a character's state as one run of memory.
    std::unique_ptr<std::byte[]> block;
    Vec3* posePositions = nullptr;
    Quat* poseRotations = nullptr;
    float* poseWeights = nullptr;
    std::size_t layerCount = 0;
    Pose pose(std::size_t k) const {
        const std::size_t n = bones.size();
        return {posePositions + k * n, poseRotations + k * n, poseWeights + 2 * k * n,
                poseWeights + (2 * k + 1) * n, n};
    }
    Pose out(std::size_t layer) const { return pose(layer); }
    Pose snapshot(std::size_t layer) const { return pose(layerCount + layer); }
    // Lays out the block: `weights` (per layer, the current and the next state's, `children` each)
    // and the bones come from the caller.
    void allocate(const std::vector<Bone>& from, std::size_t layers, std::size_t children,
                  std::vector<std::span<float>>& weights) {
        const std::size_t n = from.size(), poses = 2 * layers;
        layerCount = layers;
        std::size_t size = 0;
        auto place = [&size](std::size_t count, std::size_t bytes, std::size_t align) {
            size = (size + align - 1) / align * align;
            const std::size_t at = size;
            size += count * bytes;
            return at;
        };
        const std::size_t w = place(2 * layers * children, sizeof(float), alignof(float));
        const std::size_t b = place(n, sizeof(Bone), alignof(Bone));
        const std::size_t pr = place(poses * n, sizeof(Quat), alignof(Quat));
        const std::size_t pp = place(poses * n, sizeof(Vec3), alignof(Vec3));
        const std::size_t pw = place(2 * poses * n, sizeof(float), alignof(float));
        block = std::make_unique<std::byte[]>(size);
        std::byte* base = block.get();
        float* wf = reinterpret_cast<float*>(base + w);
        std::uninitialized_fill_n(wf, 2 * layers * children, 0.0f);
        weights.clear();
        for (std::size_t i = 0; i < 2 * layers; ++i)
            weights.emplace_back(wf + i * children, children);
        static_assert(std::is_trivially_destructible_v<Bone>, "the block is freed without destroying it");
        Bone* first = reinterpret_cast<Bone*>(base + b);
        std::uninitialized_copy(from.begin(), from.end(), first);
        bones = {first, n};
        poseRotations = reinterpret_cast<Quat*>(base + pr);
        std::uninitialized_fill_n(poseRotations, poses * n, Quat(1, 0, 0, 0));
        posePositions = reinterpret_cast<Vec3*>(base + pp);
        std::uninitialized_fill_n(posePositions, poses * n, Vec3(0));
        poseWeights = reinterpret_cast<float*>(base + pw);
        std::uninitialized_fill_n(poseWeights, 2 * poses * n, 0.0f);
    }
    char* written = nullptr; // writeBack's scratch (in the frame's): which bones it set this frame
    // The frame's own poses, which no frame after it reads: the blended local pose and the bones'
    // frames in the character's (the IK pass's). They live in the frame's scratch (see update), so
    // a crowd reuses one warm copy instead of each character keeping its own.
    PoseBlock* scratch = nullptr;
    Vec3* localPosition = nullptr;
    Quat* localRotation = nullptr;
    Vec3* modelPosition = nullptr;
    Quat* modelRotation = nullptr;
    const Vec3* restPosition() const { return rest->position.data(); }
    const Quat* restRotation() const { return rest->rotation.data(); }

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
        std::span<float> weights; // per child of the motion, in the rig's block
    };
    StateRun current, next;
    bool inTransition = false;
    bool fromSnapshot = false;
    int transition = -1;
    float elapsed = 0;
    float duration = 0;
    float weight = 1;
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
    Transform& root = transform();
    auto rig = std::make_unique<Rig>();
    rig->self = &root;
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
    std::vector<Rig::Bone> bones;
    std::vector<std::pair<Vec3, Quat>> rest;
    for (auto it = root.children().rbegin(); it != root.children().rend(); ++it)
        work.push_back({*it, -1});
    while (!work.empty()) {
        Item item = work.back();
        work.pop_back();
        if (std::find(inRig.begin(), inRig.end(), item.t) == inRig.end()) continue;
        Rig::Bone bone;
        bone.transform = Handle<Transform>(item.t);
        bone.raw = item.t;
        bone.parent = item.parent;
        rest.push_back({item.t->localPosition(), item.t->localRotation()});
        auto nd = std::find(named.begin(), named.end(), item.t);
        bone.driven = nd != named.end() && namedDriven[static_cast<std::size_t>(nd - named.begin())];
        bones.push_back(bone);
        const int index = static_cast<int>(bones.size()) - 1;
        for (auto it = item.t->children().rbegin(); it != item.t->children().rend(); ++it)
            work.push_back({*it, index});
    }
    auto indexOf = [&](const Transform* t) {
        for (std::size_t i = 0; i < bones.size(); ++i)
            if (bones[i].raw == t) return static_cast<int>(i);
        return -1;
    };
    auto binding = std::make_shared<RigBinding>();
    for (const auto& clip : c->clips) {
        binding->clipFirstTrack.push_back(binding->trackBones.size());
        for (const auto& track : clip->tracks)
            binding->trackBones.push_back(indexOf(findBone(root, track.bone)));
    }
    const std::size_t n = bones.size();
    for (const auto& layer : c->layers) {
        std::vector<std::uint8_t> mask(n, layer.mask.empty() ? 1 : 0);
        for (const auto& m : layer.mask) {
            const int top = indexOf(findBone(root, m));
            for (std::size_t i = 0; i < n; ++i)
                for (int up = static_cast<int>(i); up >= 0; up = bones[static_cast<std::size_t>(up)].parent)
                    if (up == top) {
                        mask[i] = 1;
                        break;
                    }
        }
        binding->masks.insert(binding->masks.end(), mask.begin(), mask.end());
    }
    rig->binding = share(world().ensureService<AnimationService>().rigBindings(), std::move(binding));
    for (int l = 0; l < 4; ++l) {
        rig->limb[l][0] = indexOf(findBone(root, kLimbs[l].upper));
        rig->limb[l][1] = indexOf(findBone(root, kLimbs[l].middle));
        rig->limb[l][2] = indexOf(findBone(root, kLimbs[l].end));
    }
    for (int k = 0; k < 3; ++k)
        rig->look[k] = indexOf(findBone(root, kLookChain[k]));
    const std::size_t children = c->maxChildren();
    std::vector<std::span<float>> weights;
    rig->allocate(bones, c->layers.size(), children, weights);
    auto bindPose = std::make_shared<RestPose>();
    for (const auto& [p, q] : rest) {
        bindPose->position.push_back(p);
        bindPose->rotation.push_back(q);
    }
    // A new controller on a running animator starts from the bind pose it found.
    if (rig_ && rig_->restTaken)
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < rig_->bones.size(); ++j)
                if (rig_->bones[j].transform.get() == rig->bones[i].transform.get()) {
                    bindPose->position[i] = rig_->restPosition()[j];
                    bindPose->rotation[i] = rig_->restRotation()[j];
                    rig->restTaken = true;
                }
    rig->rest = share(world().ensureService<AnimationService>().restPoses(), std::move(bindPose));

    std::vector<LayerRun> layers(c->layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        LayerRun& run = layers[i];
        run.weight = c->layers[i].weight;
        run.current.state = c->layers[i].defaultState;
        run.current.weights = weights[2 * i];
        run.next.weights = weights[2 * i + 1];
    }
    controller_ = std::move(c);
    layers_ = std::move(layers); // they point into the new rig's block, so they go in first
    rig_ = std::move(rig);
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
        rig_->snapshot(index).copyFrom(rig_->out(index));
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
    const RigBinding& binding = *rig.binding;
    const std::size_t n = rig.bones.size();
    Rig::Pose sampleA = rig.scratch->pose(kSampleA), sampleB = rig.scratch->pose(kSampleB);
    sampleA.size = sampleB.size = n;
    std::copy_n(rig.restPosition(), n, rig.localPosition);
    std::copy_n(rig.restRotation(), n, rig.localRotation);
    RootDelta root;

    // `events`: this state holds the layer, so its leading clip's events are sent.
    auto sample = [&](std::size_t li, const LayerRun::StateRun& s, const Rig::Pose& pose, float rootWeight,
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
            const int* map = binding.trackBones.data() + binding.clipFirstTrack[static_cast<std::size_t>(ci)];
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
        const Rig::Pose snapshot = rig.snapshot(li);
        const Rig::Pose* from = &sampleA;
        if (run.fromSnapshot) {
            from = &snapshot;
            if (base) {
                layerRoot.position += run.snapshotRate.position * (dt * (1 - w));
                layerRoot.yaw += run.snapshotRate.yaw * (dt * (1 - w));
            }
        } else {
            sample(li, run.current, sampleA, base ? 1 - w : 0, layerRoot, w <= 0.5f);
        }
        if (run.inTransition) sample(li, run.next, sampleB, base ? w : 0, layerRoot, w > 0.5f);
        // Only an interrupted cross-fade reads the pose a layer left, and only one that ran in the
        // frame before: a layer at rest does not write it.
        const Rig::Pose out = rig.out(li);
        const std::uint8_t* mask = binding.masks.data() + li * n;
        for (std::size_t b = 0; b < n; ++b) {
            // A bone the layer's motions leave alone shows the layers below.
            const Vec3 belowP = rig.localPosition[b];
            const Quat belowR = rig.localRotation[b];
            Vec3 p = from->positionWeight[b] > 0 ? from->position[b] : belowP;
            Quat r = from->rotationWeight[b] > 0 ? from->rotation[b] : belowR;
            float pw = from->positionWeight[b], rw = from->rotationWeight[b];
            if (run.inTransition) {
                p = glm::mix(p, sampleB.positionWeight[b] > 0 ? sampleB.position[b] : belowP, w);
                r = glm::slerp(r, sampleB.rotationWeight[b] > 0 ? sampleB.rotation[b] : belowR, w);
                pw = std::max(pw, sampleB.positionWeight[b]);
                rw = std::max(rw, sampleB.rotationWeight[b]);
            }
            if (run.inTransition) {
                out.position[b] = p;
                out.rotation[b] = r;
                out.positionWeight[b] = pw;
                out.rotationWeight[b] = rw;
            }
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
    rig.lookUpBones(); // the IK pass's behaviours may have changed the character's objects
    const std::size_t n = rig.bones.size();
    for (std::size_t i = 0; i < n; ++i) {
        rig.written[i] = 0;
        const Rig::Bone& b = rig.bones[i];
        if (!b.driven) continue;
        Transform* t = b.raw;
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
            if (rig.bones[i].raw) rig.touch(rig.bones[i]);
    }
}

namespace {
// The frame's scratch: the two poses states are sampled into, the blended local pose and the IK
// pass's frames. One block per thread serves every animator, so it stays in the cache from one
// character to the next; a frame run from inside another's IK pass takes a block of its own.
struct FrameScratch {
    Animator::Rig::PoseBlock block;
    std::vector<char> written;
    bool busy = false;
};
class ScratchLease {
public:
    explicit ScratchLease(std::size_t bones) {
        thread_local std::vector<std::unique_ptr<FrameScratch>> blocks;
        for (auto& b : blocks)
            if (!b->busy) {
                scratch_ = b.get();
                break;
            }
        if (!scratch_) scratch_ = blocks.emplace_back(std::make_unique<FrameScratch>()).get();
        // Grows to the largest rig once, then never.
        if (scratch_->block.bones < bones) {
            scratch_->block.reserve(kScratchPoses, bones);
            scratch_->written.resize(bones);
        }
        scratch_->busy = true;
    }
    ~ScratchLease() { scratch_->busy = false; }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Animator::Rig::PoseBlock& block() { return scratch_->block; }
    char* written() { return scratch_->written.data(); }

private:
    FrameScratch* scratch_ = nullptr;
};
} // namespace

namespace {
void prefetchBytes(const void* p, std::size_t bytes) {
    const auto* c = static_cast<const char*>(p);
    for (std::size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(c + at);
    __builtin_prefetch(c + bytes - 1);
}
template <class T> void prefetchRun(const T* p, std::size_t count) {
    if (count) prefetchBytes(p, count * sizeof(T));
}
} // namespace

void Animator::prefetch(int stage) const {
    switch (stage) {
    case 4:
        prefetchBytes(this, sizeof(Animator));
        return;
    case 3:
        prefetchBytes(&object(), sizeof(SceneObject));
        if (rig_) prefetchBytes(rig_.get(), sizeof(Rig));
        prefetchRun(layers_.data(), layers_.size());
        prefetchRun(floats_.data(), floats_.size());
        return;
    case 2: {
        if (!rig_) return;
        const Rig& rig = *rig_;
        prefetchRun(object().components().data(), object().components().size());
        prefetchRun(rig.bones.data(), rig.bones.size());
        prefetchRun(rig.subtree.data(), std::min<std::size_t>(2, rig.subtree.size()));
        __builtin_prefetch(rig.self->localValuesLine());
        __builtin_prefetch(rig.self->worldLine());
        for (std::size_t li = 0; li < layers_.size(); ++li) {
            const LayerRun& run = layers_[li];
            prefetchRun(run.current.weights.data(), run.current.weights.size());
            if (!run.inTransition) continue;
            prefetchRun(run.next.weights.data(), run.next.weights.size());
            // A cross-fade writes the layer's pose.
            const Rig::Pose out = rig.out(li);
            prefetchRun(out.position, out.size);
            prefetchRun(out.rotation, out.size);
            prefetchRun(out.positionWeight, 2 * out.size);
        }
        return;
    }
    case 1:
        if (!rig_) return;
        for (const auto& c : object().components())
            __builtin_prefetch(c.get());
        for (const Rig::Bone& b : rig_->bones)
            if (b.raw) __builtin_prefetch(b.raw->localValuesLine(), 1);
        if (!rig_->bones.empty() && rig_->bones[0].raw) __builtin_prefetch(rig_->bones[0].raw->worldLine());
        return;
    default:
        return;
    }
}

void Animator::update(float deltaTime) {
    run(deltaTime, nullptr, 0);
}

void Animator::update(float deltaTime, const AnimationService& crowd, std::size_t place) {
    run(deltaTime, &crowd, place);
}

void Animator::run(float deltaTime, const AnimationService* crowd, std::size_t place) {
    // Each step of fetching ahead comes between parts of this frame, so each is a few lines at a
    // time instead of a burst that would wait for the memory system's slots.
    auto ahead = [crowd, place](int stage) {
        if (crowd) crowd->prefetchAfter(place, stage);
    };
    ahead(4);
    if (!controller_ || deltaTime <= 0) {
        for (int s = 3; s >= 1; --s)
            ahead(s);
        return;
    }
    Rig& rig = *rig_;
    rig.lookUpBones();
    if (!rig.restTaken) {
        rig.restTaken = true;
        auto bindPose = std::make_shared<RestPose>(*rig.rest);
        for (std::size_t i = 0; i < rig.bones.size(); ++i)
            if (const Transform* t = rig.bones[i].raw) {
                bindPose->position[i] = t->localPosition();
                bindPose->rotation[i] = t->localRotation();
            }
        rig.rest = share(world().ensureService<AnimationService>().restPoses(), std::move(bindPose));
    }
    ScratchLease lease(rig.bones.size());
    rig.scratch = &lease.block();
    rig.written = lease.written();
    const Rig::Pose local = rig.scratch->pose(kLocal), model = rig.scratch->pose(kModel);
    rig.localPosition = local.position;
    rig.localRotation = local.rotation;
    rig.modelPosition = model.position;
    rig.modelRotation = model.rotation;
    for (std::size_t i = 0; i < layers_.size(); ++i)
        advanceLayer(i, deltaTime);
    ahead(3);
    const Transform& t = *rig.self;
    rig.rootPosition = t.position();
    rig.rootRotation = t.rotation();
    rig.rootScale = std::max(1e-6f, t.lossyScale().y);
    evaluate(deltaTime);
    ahead(2);
    moveCharacter(deltaTime);
    rig.rootPosition = t.position();
    rig.rootRotation = t.rotation();
    solveIk();
    ahead(1);
    writeBack();
    // Sent once the pose stands, so a footstep handler sees the foot where it is.
    for (std::size_t i = 0; i < events_.size(); ++i)
        object().sendMessage(*events_[i]);
    events_.clear();
}

} // namespace ip
