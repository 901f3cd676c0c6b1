// Particle emitters advance with game time in the animation phase; line renderers take points from
// code.
#include "engine/render/Particles.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/LineRenderer.h"
#include "support/WorldFixture.h"

namespace ip::test {
namespace {

class ParticlesTest : public WorldFixture {
protected:
    // Four particles a second living one second, stepped in quarter seconds: one new particle a frame.
    Particles& emitter() {
        auto& p = make("Flame").addComponent<Particles>();
        p.emissionRate = 4;
        p.lifetime = 1;
        return p;
    }
    std::vector<int> counts(Particles& p, int frames) {
        std::vector<int> out;
        for (int i = 0; i < frames; ++i) {
            step(1, 0.25f);
            out.push_back(p.particleCount());
        }
        return out;
    }
};

TEST_F(ParticlesTest, CountRisesToRateTimesLifetimeAndDrainsAfterStop) {
    Particles& p = emitter();
    EXPECT_TRUE(p.isPlaying()); // plays on creation by default
    EXPECT_EQ(counts(p, 6), (std::vector<int>{1, 2, 3, 4, 4, 4}));
    p.stop();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(counts(p, 5), (std::vector<int>{3, 2, 1, 0, 0}));
    p.play();
    EXPECT_EQ(counts(p, 2), (std::vector<int>{1, 2}));
    p.clear();
    EXPECT_EQ(p.particleCount(), 0);
}

TEST_F(ParticlesTest, GameTimeDrivesIt) {
    Particles& p = emitter();
    step(2, 0.25f);
    world.time().setTimeScale(0);
    EXPECT_EQ(counts(p, 4), (std::vector<int>{2, 2, 2, 2}));
    world.time().setTimeScale(2); // a quarter second of real time is half a second of game time
    EXPECT_EQ(counts(p, 2), (std::vector<int>{4, 4}));
    // Disabled or switched off, it stands still.
    world.time().setTimeScale(1);
    p.setEnabled(false);
    EXPECT_EQ(counts(p, 3), (std::vector<int>{4, 4, 4}));
}

TEST_F(ParticlesTest, WithoutLoopItStopsAfterItsDuration) {
    Particles& p = emitter();
    p.loop = false;
    p.duration = 0.75f;
    EXPECT_EQ(counts(p, 6), (std::vector<int>{1, 2, 3, 3, 2, 1}));
    EXPECT_FALSE(p.isPlaying());
}

TEST_F(ParticlesTest, PlayOnCreateOffWaitsForPlay) {
    SceneObject& o = make("Smoke");
    o.setActive(false);
    auto& p = o.addComponent<Particles>();
    p.playOnCreate = false;
    o.setActive(true);
    step(3, 0.25f);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.particleCount(), 0);
    p.emit(5);
    EXPECT_EQ(p.particleCount(), 5);
    p.maxParticles = 6;
    p.emit(5);
    EXPECT_EQ(p.particleCount(), 6);
}

// The game's scale grows the whole effect: particle size and speed; particles leave along the
// emitter's forward axis.
TEST_F(ParticlesTest, ScaleGrowsSizeAndSpeedAlongForward) {
    Particles& p = emitter();
    p.startSize = 2;
    p.startSpeed = 4;
    p.spread = 0;
    p.transform().setPosition({1, 2, 3});
    p.transform().setEulerAngles({0, 90, 0}); // forward is +x
    p.scale = 0.5f;
    EXPECT_FLOAT_EQ(p.particleSize(), 1);
    step(3, 0.25f);
    ASSERT_EQ(p.particleCount(), 3);
    const Particle& oldest = p.particles().front();
    EXPECT_NEAR(glm::distance(oldest.velocity, Vec3(2, 0, 0)), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(oldest.position, Vec3(1 + 2 * 0.5f, 2, 3)), 0, 1e-5f);
    Bounds b;
    ASSERT_TRUE(p.worldBounds(b));
    EXPECT_NEAR(b.max().x, 1 + 1.0f + 0.5f, 1e-5f);

    p.spread = 30;
    p.clear();
    p.emit(200);
    for (const Particle& q : p.particles())
        EXPECT_LE(math::angleBetween(q.velocity, Vec3(1, 0, 0)), 30.01f);
}

TEST_F(ParticlesTest, LinePointsAreSetFromCode) {
    Log::clear();
    auto& line = make("PredictionLine").addComponent<LineRenderer>();
    line.setPositionCount(180);
    EXPECT_EQ(line.positionCount(), 180);
    for (int t = 0; t < 180; ++t)
        line.setPosition(t, {0, 0, static_cast<float>(t)});
    line.setPositionCount(12); // cut at a hit
    EXPECT_EQ(line.positionCount(), 12);
    EXPECT_EQ(line.position(11), Vec3(0, 0, 11));
    line.setPosition(12, {1, 1, 1});
    EXPECT_EQ(line.position(12), Vec3(0));
    EXPECT_EQ(line.positionCount(), 12);
    EXPECT_TRUE(Log::contains("LineRenderer: point 12 set on a line of 12"));
    line.setPositionCount(-3);
    EXPECT_EQ(line.positionCount(), 0);

    // Local points follow the object; world points do not.
    line.setPositions({{0, 0, 0}, {0, 0, 2}});
    line.startWidth = 0.4f;
    line.endWidth = 0.2f;
    line.transform().setPosition({10, 0, 0});
    Bounds b;
    ASSERT_TRUE(line.worldBounds(b));
    EXPECT_NEAR(b.center.x, 0, 1e-6f);
    EXPECT_NEAR(b.extents.x, 0.2f, 1e-6f);
    line.useWorldSpace = false;
    ASSERT_TRUE(line.worldBounds(b));
    EXPECT_NEAR(b.center.x, 10, 1e-6f);
}

} // namespace
} // namespace ip::test
