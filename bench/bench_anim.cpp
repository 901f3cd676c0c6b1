// The animator against plain sampling. Characters are the shipped humanoid (19 bones) on the
// shipped controller: a 2D blend tree of six clips on the base layer, the masked posture layer
// aiming, and the base layer cross-fading between standing and crouched all the time. The baseline
// samples the same clips' keys straight into arrays of local poses: no state machine, no transforms.
// The IK runs put a hand on a target and turn the head, through the animator's IK pass, against the
// same solves on plain arrays. A second crowd run reads every world matrix after each frame, as
// rendering does, so the growth with the crowd is shown with the world values worked out too.
// A crowd frame is what a game frame does: behaviours set a parameter on each character, then
// the animation phase runs them all. Repetitions run interleaved, so the machine's load falls on
// both sides of a ratio alike.
#include "Ratios.h"

#include "engine/anim/AnimClip.h"
#include "engine/anim/AnimationService.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Ik.h"
#include "engine/anim/LimbTargets.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace ip;

namespace {

constexpr float kDt = 1.0f / 60;

struct Crowd {
    World world;
    std::vector<Animator*> animators;

    Crowd(int count, const char* controller, std::string contentDir = IRONPULSE_CONTENT_DIR) {
        registerEngineTypes();
        world.scenes().templates().setContentDir(contentDir);
        for (int i = 0; i < count; ++i) {
            SceneObject* o = world.spawn({"templates/characters/humanoid"}, Vec3(static_cast<float>(i), 0, 0),
                                         Quat(1, 0, 0, 0));
            auto* a = o->getComponent<Animator>();
            std::string error;
            if (controller && !a->setController(controller, error)) std::abort();
            animators.push_back(a);
        }
    }
};

void setUpLocomotion(Crowd& crowd) {
    for (std::size_t i = 0; i < crowd.animators.size(); ++i) {
        Animator* a = crowd.animators[i];
        a->setFloat("VerticalSpeed", 0.8f);
        a->setFloat("HorizontalSpeed", 0.4f);
        a->setBool("Aim", true);
        a->setInt("Weapon", 1);
        a->update(kDt * static_cast<float>(i % 7)); // not all in step
    }
}

// One frame of the crowd; a cross-fade between standing and crouched never stops running.
void crowdFrame(Crowd& crowd, int frame) {
    const bool crouch = (frame / 10) % 2 == 0;
    for (Animator* a : crowd.animators)
        a->setBool("Crouch", crouch);
    crowd.world.service<AnimationService>()->animate(crowd.world, kDt);
}

void AnimatorFrame(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)), nullptr);
    setUpLocomotion(crowd);
    int frame = 0;
    for (auto _ : state)
        crowdFrame(crowd, frame++);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AnimatorFrame)->Arg(50)->Arg(200)->Arg(800);

// The same frame with every world matrix of every character read after it, as rendering reads
// the bones' shapes: the marks the write-back makes are all walked and the world values worked
// out again, which the run above (nothing reads between frames) never pays for. They are read
// parents first and siblings in order, the order the render service's list of moves holds them.
void AnimatorFrameRead(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)), nullptr);
    setUpLocomotion(crowd);
    std::vector<const Transform*> all;
    for (Animator* a : crowd.animators) {
        std::vector<const Transform*> work{&a->transform()};
        while (!work.empty()) {
            const Transform* t = work.back();
            work.pop_back();
            all.push_back(t);
            work.insert(work.end(), t->children().rbegin(), t->children().rend());
        }
    }
    std::vector<Mat4> out(all.size());
    int frame = 0;
    for (auto _ : state) {
        crowdFrame(crowd, frame++);
        for (std::size_t i = 0; i < all.size(); ++i)
            out[i] = all[i]->localToWorld();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AnimatorFrameRead)->Arg(50)->Arg(800);

// The same keys, sampled into arrays: the clips the animator samples (the weighted children of the
// standing and crouched blend trees, which the cross-fade runs between, and the aim), with the same
// weights, blended by the same normalised sums. No state machine, no transforms.
void PlainSampling(benchmark::State& state) {
    Crowd crowd(1, nullptr);
    const AnimController& c = *crowd.animators[0]->controller();
    std::vector<float> values;
    for (const auto& p : c.parameters)
        values.push_back(p.name == "VerticalSpeed" ? 0.8f : p.name == "HorizontalSpeed" ? 0.4f : 0.0f);
    struct Weighted {
        const AnimClip* clip;
        float weight;
    };
    std::vector<Weighted> clips;
    std::vector<float> w(c.maxChildren());
    for (const auto& layer : c.layers)
        for (const auto& s : layer.states)
            if (s.name == "Locomotion" || s.name == "Crouched" || s.name == "Aim") {
                blendWeights(s.motion, c, values, w);
                for (std::size_t k = 0; k < s.motion.children.size(); ++k)
                    if (w[k] > 0)
                        clips.push_back(
                            {c.clips[static_cast<std::size_t>(s.motion.children[k].clip)].get(), w[k]});
            }
    const int characters = static_cast<int>(state.range(0));
    constexpr std::size_t kBones = 19;
    std::vector<Quat> rot(static_cast<std::size_t>(characters) * kBones);
    std::vector<Vec3> pos(rot.size());
    float t = 0;
    for (auto _ : state) {
        t += kDt;
        for (int ch = 0; ch < characters; ++ch) {
            Quat* r = &rot[static_cast<std::size_t>(ch) * kBones];
            Vec3* p = &pos[static_cast<std::size_t>(ch) * kBones];
            for (std::size_t k = 0; k < kBones; ++k)
                r[k] = Quat(0, 0, 0, 0), p[k] = Vec3(0);
            for (const Weighted& wc : clips) {
                const float ct = std::fmod(t + 0.01f * static_cast<float>(ch), wc.clip->length);
                for (std::size_t k = 0; k < wc.clip->tracks.size() && k < kBones; ++k) {
                    const BoneTrack& tr = wc.clip->tracks[k];
                    if (!tr.rotation.empty()) {
                        Quat q = AnimClip::sampleRotation(tr.rotation, ct);
                        if (glm::dot(q, r[k]) < 0) q = -q;
                        r[k] = r[k] + q * wc.weight;
                    }
                    if (!tr.position.empty()) p[k] += AnimClip::samplePosition(tr.position, ct) * wc.weight;
                }
            }
            for (std::size_t k = 0; k < kBones; ++k)
                r[k] = glm::normalize(r[k]);
        }
        benchmark::DoNotOptimize(rot.data());
        benchmark::DoNotOptimize(pos.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlainSampling)->Arg(200);

// IK: one hand goal and a look-at per character, through the IK pass of a controller that samples
// nothing, so the run measures the pass, the solve and the write-back.
// The shipped content plus a controller that samples nothing and runs the IK pass.
struct IkContent {
    std::filesystem::path dir;
    IkContent() {
        char tmpl[] = "/tmp/ironpulse-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::filesystem::path content = IRONPULSE_CONTENT_DIR;
        // Copies: content paths may not lead out of their folder through a link.
        std::filesystem::copy(content / "templates", dir / "templates",
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(content / "clips", dir / "clips", std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(dir / "controllers");
        std::filesystem::copy_file(content / "controllers/humanoid.json", dir / "controllers/humanoid.json");
        std::ofstream(dir / "controllers/ik-bench.json")
            << R"({"layers": [{"ikPass": true, "states": [{"name": "Hold", "motion": {"clip": "clips/empty"}}]}]})";
    }
    ~IkContent() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void AnimatorIk(benchmark::State& state) {
    IkContent content;
    Crowd crowd(200, "controllers/ik-bench", content.dir.string());
    for (Animator* a : crowd.animators) {
        SceneObject& o = a->object();
        auto& targets = o.addComponent<LimbTargets>();
        SceneObject& hand = crowd.world.createObject("HandTarget", &o.transform());
        hand.transform().setLocalPosition({0.15f, 1.25f, 0.35f});
        SceneObject& look = crowd.world.createObject("LookTarget", &o.transform());
        look.transform().setLocalPosition({1, 1.7f, 2});
        targets.rightHand = Handle<Transform>(&hand.transform());
        targets.lookTarget = Handle<Transform>(&look.transform());
    }
    crowd.world.step(kDt); // starts the behaviours
    for (auto _ : state)
        for (Animator* a : crowd.animators)
            a->update(kDt);
}

// The same solves on arrays of the humanoid's 19 bones: one sweep from the root for the bones'
// frames, the look turns (refreshing neck and head), a sweep for the arms, the arm solve.
void PlainIk(benchmark::State& state) {
    Crowd crowd(1, nullptr);
    Animator& a = *crowd.animators[0];
    const char* names[] = {"Hips",          "Spine",        "Chest",       "Neck",      "Head",
                           "LeftShoulder",  "LeftUpperArm", "LeftForearm", "LeftHand",  "RightShoulder",
                           "RightUpperArm", "RightForearm", "RightHand",   "LeftThigh", "LeftShin",
                           "LeftFoot",      "RightThigh",   "RightShin",   "RightFoot"};
    constexpr std::size_t n = 19;
    int parent[n];
    Vec3 restPos[n];
    for (std::size_t i = 0; i < n; ++i) {
        Transform* t = a.bone(names[i]);
        restPos[i] = t->localPosition();
        parent[i] = -1;
        for (std::size_t j = 0; j < i; ++j)
            if (a.bone(names[j]) == t->parent()) parent[i] = static_cast<int>(j);
    }
    struct Pose {
        Quat local[n];
        Vec3 modelPos[n];
        Quat modelRot[n];
    };
    std::vector<Pose> poses(200);
    const auto sweep = [&](Pose& p, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i <= last; ++i) {
            const int q = parent[i];
            p.modelRot[i] = q < 0 ? p.local[i] : p.modelRot[q] * p.local[i];
            p.modelPos[i] = q < 0 ? restPos[i] : p.modelPos[q] + p.modelRot[q] * restPos[i];
        }
    };
    const Vec3 target{0.15f, 1.25f, 0.35f}, look{1, 1.7f, 2};
    for (auto _ : state)
        for (Pose& p : poses) {
            for (auto& q : p.local)
                q = Quat(1, 0, 0, 0);
            sweep(p, 0, n - 1);
            const Vec3 rest = p.modelRot[4] * Vec3(0, 0, 1);
            const float shares[3] = {0.12f, 0.18f, 1};
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t b = 2 + k;
                const Quat turn =
                    ik::lookTurn(p.modelPos[4], p.modelRot[4] * Vec3(0, 0, 1), rest, look, 60, shares[k]);
                p.modelRot[b] = glm::normalize(turn * p.modelRot[b]);
                p.local[b] = glm::normalize(glm::inverse(p.modelRot[parent[b]]) * p.modelRot[b]);
                sweep(p, b + 1, 4);
            }
            sweep(p, 3, n - 1);
            Quat ru = p.modelRot[10], rm = p.modelRot[11], re = p.modelRot[12];
            ik::solveTwoBone(p.modelPos[10], p.modelPos[11], p.modelPos[12], target, Vec3(0.5f, -1, -0.4f),
                             ru, rm, re);
            p.local[10] = glm::normalize(glm::inverse(p.modelRot[9]) * ru);
            p.local[11] = glm::normalize(glm::inverse(ru) * rm);
            p.local[12] = glm::normalize(glm::inverse(rm) * re);
            benchmark::DoNotOptimize(p);
        }
}

} // namespace

BENCHMARK(AnimatorIk);
BENCHMARK(PlainIk);

int main(int argc, char** argv) {
    std::vector<char*> args = bench::interleaved(argc, argv);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    bench::RatioReporter reporter({
        {"animator, 200 characters / plain sampling of the same keys", "AnimatorFrame/200",
         "PlainSampling/200"},
        {"animator, 800 characters / 50 characters (16x the characters)", "AnimatorFrame/800",
         "AnimatorFrame/50"},
        {"animator, 200 characters / 50 characters (4x the characters)", "AnimatorFrame/200",
         "AnimatorFrame/50"},
        {"animator and every world matrix read, 800 characters / 50 (16x the characters)",
         "AnimatorFrameRead/800", "AnimatorFrameRead/50"},
        {"IK pass, 200 hands and look-ats / the same solves on arrays", "AnimatorIk", "PlainIk"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
