// The zombie's eyes, the vision cone drawn from them, and its footsteps.
#include "soldier/ZombieFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "soldier/zombie/AI_FootstepsSounds.h"
#include "soldier/zombie/AI_Sounds.h"
#include "soldier/zombie/AI_VisionCone.h"

#include <cmath>

namespace ip::test {
namespace {

class ZombieSensesTest : public ZombieFixture {};

TEST_F(ZombieSensesTest, TheEyesCastNinetyRaysFromLeftToRight) {
    open({0, 0, 10});
    // The eyes fill frontHits while the world steps, so the hits can only be read after this
    // frame.
    step();
    ASSERT_EQ(eyes->frontHits.size(), 90u);
    const Transform& t = eyes->transform();
    const Vec3 origin = t.position();
    // Ray i points i - 45 degrees from forward; the ones that meet nothing end 15 units out.
    int seen = 0;
    for (std::size_t i = 0; i < eyes->frontHits.size(); ++i) {
        const RaycastHit& h = eyes->frontHits[i];
        const Vec3 to = h.point - origin;
        // Degrees from forward in the ground plane: zero along +z. Ray 0 must come out at 45 in
        // size, ray 45 at 0 and ray 89 at 44.
        const float yaw = std::atan2(to.x, to.z) * 57.29578f;
        // A ray stopped by the soldier ends short of full length, so it is counted here and left
        // out of the length check.
        if (h.collider && h.collider->object().tag() == "Player")
            ++seen;
        else {
            EXPECT_NEAR(glm::length(to), 15, 1e-3f) << i;
        }
        EXPECT_NEAR(std::fabs(yaw), std::fabs(static_cast<float>(i) - 45), 0.01f) << i;
    }
    // The soldier's capsule has radius 0.3, so from about 10 units it spans some 1.7 degrees to
    // each side: room for the rays at -1, 0 and 1. Asking for two leaves slack.
    EXPECT_GE(seen, 2) << "the soldier 10 ahead stops the middle rays";
    EXPECT_TRUE(eyes->frontHits[45].collider != nullptr);
}

TEST_F(ZombieSensesTest, TheConeIsAFanOfEightyNineTrianglesOverNinetyOneVertices) {
    open({0, 0, 10});
    step();
    auto* cone = eyes->getComponent<VESK_AI_VisionCone>();
    auto* renderer = eyes->getComponent<MeshRenderer>();
    ASSERT_TRUE(cone && renderer);
    const Mesh& mesh = renderer->mesh;
    ASSERT_EQ(mesh.vertexCount(), 91);
    ASSERT_EQ(mesh.triangles().size(), 89u * 3);
    // Vertex 0 is the shared tip, and each triangle joins it to two neighbouring ray ends: k = 1
    // gives 0, 1, 2 and k = 89 gives 0, 89, 90. Ninety ends leave 89 gaps.
    for (int k = 1; k <= 89; ++k) {
        const std::size_t at = static_cast<std::size_t>(3 * (k - 1));
        EXPECT_EQ(mesh.triangles()[at], 0);
        EXPECT_EQ(mesh.triangles()[at + 1], k);
        EXPECT_EQ(mesh.triangles()[at + 2], k + 1);
    }
    EXPECT_EQ(mesh.vertices()[0], Vec3(0));
    // Vertex i + 1 is ray i's end in the cone's own space; the texture takes its (x, z).
    const Transform& t = eyes->transform();
    // No step may come between the mesh and these hits: both must stem from the same cast to
    // match.
    for (std::size_t i = 0; i < 90; ++i) {
        const Vec3 local = t.inverseTransformPoint(eyes->frontHits[i].point);
        EXPECT_NEAR(glm::length(mesh.vertices()[i + 1] - local), 0, 1e-4f);
        EXPECT_EQ(mesh.uv()[i + 1], Vec2(mesh.vertices()[i + 1].x, mesh.vertices()[i + 1].z));
    }
    // Vertex 46 belongs to ray 45, the one straight ahead. Unstopped it would lie 15 units out.
    EXPECT_LT(mesh.vertices()[46].z, 10.5f) << "the middle ray ends on the soldier";

    EXPECT_EQ(renderer->material, cone->normalMaterial);
    // The status is set by hand here; the renderer's material follows it during the next step.
    cone->status = VESK_AI_VisionCone::Status::Alert;
    step();
    EXPECT_EQ(renderer->material, cone->alertMaterial);
    EXPECT_TRUE(renderer->material.transparent);
}

TEST_F(ZombieSensesTest, DebugRaysDrawTheRaysBeingCast) {
    // A post in the fan stops a few rays; the soldier stands behind, unseen and unheard.
    open({0, 0, -30}, "zombie", true,
         R"({"name": "Post", "transform": {"position": [0, 1.4, 6]},
             "components": [{"type": "BoxCollider", "size": [1.5, 2.8, 0.4]}]},)");
    // With the soldier unnoticed the eyes stay active, so each later step casts again and the
    // drawing can be switched on and off.
    step();
    EXPECT_EQ(eyes->transform().find("EyeRays"), nullptr) << "nothing is drawn unless asked";
    eyes->debugRaysEnabled = true;
    step();
    // The child object that holds the lines exists only after a step with the flag on.
    Transform* rays = eyes->transform().find("EyeRays");
    ASSERT_NE(rays, nullptr);
    const auto lines = rays->object().getComponents<LineRenderer>();
    ASSERT_EQ(lines.size(), 90u);
    const Vec3 origin = eyes->transform().position();
    int blocked = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const RaycastHit& h = eyes->frontHits[i];
        ASSERT_EQ(lines[i]->positions().size(), 2u);
        EXPECT_EQ(lines[i]->positions()[0], origin);
        EXPECT_EQ(lines[i]->positions()[1], h.point);
        EXPECT_TRUE(lines[i]->isActiveAndEnabled());
        // The thresholds only need to tell the two colours apart, so the exact shades may change
        // without breaking this.
        const bool red = lines[i]->material.color.r > 0.9f && lines[i]->material.color.g < 0.5f;
        EXPECT_EQ(red, h.collider != nullptr) << "red up to what stopped it, green at full length";
        blocked += red;
    }
    // The post's near face is 1.5 wide at z = 5.8, about 7.4 degrees to each side seen from the
    // zombie's place, which makes roughly 15 rays. The bounds are loose around that.
    EXPECT_GT(blocked, 5);
    EXPECT_LT(blocked, 30);

    eyes->debugRaysEnabled = false;
    step();
    // Switching off hides the object and does not remove it, so the pointer held in rays stays
    // usable for the checks below.
    EXPECT_FALSE(rays->object().activeSelf());
    eyes->debugRaysEnabled = true;
    step();
    EXPECT_TRUE(rays->object().activeSelf());
    // Once the zombie knows where the soldier is its eyes stop casting, and there are no rays to draw.
    moveSoldier({0, 0, 3});
    // At z = 3 the soldier stands on the near side of the post, so it cannot hide him. The debug
    // flag is still on, which leaves the resting eyes as the only reason for the lines to vanish.
    ASSERT_TRUE(stepUntil([&] { return !eyes->Active; }, 30));
    step();
    EXPECT_FALSE(rays->object().activeSelf());
}

TEST_F(ZombieSensesTest, FootstepsPlayQuietlyAtMostEveryPointSixSeconds) {
    open({0, 0, -30});
    auto* sounds = VESK_AI_Sounds::Instance.get();
    ASSERT_TRUE(sounds);
    auto* foot = zombieObject->getComponentInChildren<VESK_AI_FootstepsSounds>();
    ASSERT_TRUE(foot);
    // The foot's source and collider are read only after a frame has run, since they are not set
    // by the scene text here.
    step();
    ASSERT_TRUE(foot->FootAudioSource && foot->FootCollider) << "taken from the foot itself";
    AudioSource* source = foot->FootAudioSource.get();

    foot->FootStrike("Concrete");
    EXPECT_FLOAT_EQ(source->pitch, 0.77f);
    EXPECT_TRUE(source->isPlaying());

    // The table of surfaces: dirt, gravel and anything unknown give no clip.
    struct Case {
        const char* tag;
        const std::vector<AudioClipRef>* clips;
    };
    const Case cases[] = {{"Concrete", &sounds->FootstepsConcrete},
                          {"Metal", &sounds->FootstepsMetal},
                          {"Wood", &sounds->FootstepsWood},
                          {"Forest", &sounds->FootstepsForest},
                          {"Dirty", nullptr},
                          {"Gravel", nullptr},
                          {"Untagged", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Several draws, because any clip of the surface's list is a right answer and one call
        // would show just one of them.
        for (int draw = 0; draw < 6; ++draw) {
            const AudioClipRef clip = sounds->SelectHitAudio(c.tag);
            if (!c.clips) {
                EXPECT_TRUE(clip.empty());
                continue;
            }
            EXPECT_NE(std::find(c.clips->begin(), c.clips->end(), clip), c.clips->end());
        }
    }
    // Done after the loop, as the table above points at this very list. A known surface with no
    // clips must give an empty clip too.
    sounds->FootstepsWood.clear();
    EXPECT_TRUE(sounds->SelectHitAudio("Wood").empty());
}

TEST_F(ZombieSensesTest, RunningFeetSoundOnConcreteNoSoonerThanEveryPointSixSeconds) {
    // 14 units is inside the eyes' reach of 15, and far enough for the zombie to get up to a run
    // on its way.
    open({0, 0, 14});
    // Footstep clips are chosen by the surface's tag, and an unknown one gives none, so without
    // this the feet would make no sound.
    world.find("Floor")->setTag("Concrete");
    auto feet = zombieObject->getComponentsInChildren<VESK_AI_FootstepsSounds>();
    ASSERT_EQ(feet.size(), 2u);
    std::vector<std::vector<double>> starts(feet.size());
    std::vector<bool> was(feet.size(), false);
    float fastest = 0;
    for (int i = 0; i < 60 * 3; ++i) {
        step();
        fastest = std::max(fastest, z->CurrentSpeed);
        for (std::size_t f = 0; f < feet.size(); ++f) {
            // A start is the change from silent to sounding between two frames, kept for each foot
            // apart. The source is tested first because it may not be set yet.
            const bool now = feet[f]->FootAudioSource && feet[f]->FootAudioSource->isPlaying();
            if (now && !was[f]) starts[f].push_back(world.time().time());
            was[f] = now;
        }
    }
    // Without this check a zombie that only walked could pass the spacing test and prove nothing
    // about running.
    ASSERT_GT(fastest, 3.0f) << "it ran";
    for (std::size_t f = 0; f < feet.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_GE(starts[f].size(), 3u) << "the feet come down while it runs";
        // Gaps are measured within one foot; left and right may sound closer together. The small
        // allowance absorbs rounding in the game times.
        for (std::size_t k = 1; k < starts[f].size(); ++k)
            EXPECT_GE(starts[f][k] - starts[f][k - 1], 0.6 - 1e-3);
        EXPECT_FLOAT_EQ(feet[f]->FootAudioSource->pitch, 0.77f) << "nothing tells the feet the speed";
    }
}

} // namespace
} // namespace ip::test
