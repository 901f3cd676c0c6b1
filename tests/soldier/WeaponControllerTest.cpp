// The soldier's weapons on the shipped arsenal: selection and its links to the hands, one shot per
// timeout, the sound gates, the shotgun's rays, exact aim without scatter, untagged hits, rockets
// and explosions, the grenade's flight and its predicted line, reload refusals, melee, and weapon
// records in level data.
#include "soldier/WeaponFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/LineRenderer.h"
#include "engine/ui/ImmediateGui.h"
#include "soldier/PhysicsFireObject.h"

#include <cmath>
#include <set>

namespace ip {
namespace {

using test::DamageProbe;
using test::WeaponFixture;

class WeaponControllerTest : public WeaponFixture {};

int selectedId(const VESK_WeaponController& wc) {
    return wc.CurrentSelectedWeapon ? wc.CurrentSelectedWeapon->WeaponId : 0;
}

// Presses of 2 (next) and 1 (previous) from unarmed, with some weapons owned: no wrap-around, and
// an unarmed press only takes the first (or last) record when it is owned.
TEST_F(WeaponControllerTest, NextAndPreviousStepThroughOwnedWeaponsWithoutWrapping) {
    struct Case {
        const char* name;
        std::vector<int> owned; // besides the knife, which the arsenal starts with
        bool ownKnife;
        std::vector<Key> presses;
        std::vector<int> expected; // selected id after each press (0: unarmed)
    };
    const Case cases[] = {
        {"next to the end and off",
         {kPistol, kShotgun},
         true,
         {Key::Alpha2, Key::Alpha2, Key::Alpha2, Key::Alpha2, Key::Alpha2},
         {kKnife, kPistol, kShotgun, 0, kKnife}},
        {"previous down and off",
         {kPistol, kShotgun},
         true,
         {Key::Alpha1, Key::Alpha2, Key::Alpha1, Key::Alpha1},
         {0, kKnife, 0, 0}},
        {"previous from unarmed takes the last record",
         {kGrenade, kRifle},
         false,
         {Key::Alpha1, Key::Alpha1, Key::Alpha1},
         {kGrenade, kRifle, 0}},
        {"next from unarmed needs the first record", {kRifle}, false, {Key::Alpha2, Key::Alpha2}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        weapon(kKnife).HasWeapon = c.ownKnife;
        for (int id : c.owned)
            weapon(id).HasWeapon = true;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            script().key(0, c.presses[i], true).key(1, c.presses[i], false);
            step(2);
            EXPECT_EQ(selectedId(*wc), c.expected[i]) << "press " << i;
            EXPECT_EQ(pc->WeaponId, c.expected[i]);
            for (const VESK_WeaponConfig& w : wc->Weapons)
                EXPECT_EQ(w.WeaponGM->activeSelf(), w.WeaponId == c.expected[i]) << w.Name << " shown";
        }
    }
}

// Selecting sets the left hand's grip and the right hand's correction; an unknown id leaves the
// soldier unarmed with every record deselected.
TEST_F(WeaponControllerTest, SelectionLinksTheHandsAndAnUnknownIdDisarms) {
    open();
    weapon(kPistol).RightHandRotationAdjust = math::fromEuler({0, 30, 0});
    wc->PickUpWeapon(kRifle);
    wc->PickUpWeapon(kPistol);
    EXPECT_EQ(pc->WeaponId, kPistol);
    EXPECT_TRUE(arm->Target == weapon(kPistol).LeftHandIK);
    EXPECT_NEAR(math::angleBetween(aim->RightHandRotationAdjust, math::fromEuler({0, 30, 0})), 0, 0.01f);
    EXPECT_TRUE(weapon(kRifle).HasWeapon);
    EXPECT_FALSE(weapon(kRifle).IsSelected);

    wc->SelectWeapon(99);
    EXPECT_EQ(wc->CurrentSelectedWeapon, nullptr);
    EXPECT_EQ(pc->WeaponId, 0);
    for (const VESK_WeaponConfig& w : wc->Weapons)
        EXPECT_FALSE(w.IsSelected) << w.Name;
    EXPECT_EQ(wc->PickUpWeapon(99), nullptr);
    EXPECT_EQ(wc->HowManyWeaponsPlayerHas(), 3);
    EXPECT_TRUE(wc->HasWeaponIdAndNeedsToReload(kPistol) == false);
    weapon(kPistol).BulletsLeft = 3;
    EXPECT_TRUE(wc->HasWeaponIdAndNeedsToReload(kPistol));
    EXPECT_TRUE(wc->UseBulletBox(kPistol));
    EXPECT_EQ(weapon(kPistol).BulletsLeft, 12);
    EXPECT_FALSE(wc->UseBulletBox(kSniper)) << "not owned";
}

// Holding both buttons with the rifle (timeout 0.1 s) for one second fires ten shots, each one into
// the wall as a "ReceiveDamage" with the rifle's numbers; the gun in hand and the crosshair grow.
TEST_F(WeaponControllerTest, HeldFireShootsOncePerTimeoutAndEachHitCarriesTheWeaponsDamage) {
    open();
    aimWith(kRifle);
    ASSERT_TRUE(pc->IsAimed);
    step(30);
    EXPECT_TRUE(wc->DrawCrosshair);
    EXPECT_GT(wc->crosshairCurretSize, 70.0f);
    script().pointerButton(0, 0, true);
    step(60);
    const int fired = 30 - weapon(kRifle).BulletsLeft;
    EXPECT_GE(fired, 9);
    EXPECT_LE(fired, 11);
    EXPECT_TRUE(pc->IsShooting);
    ASSERT_EQ(static_cast<int>(wall->received.size()), fired);
    const VESK_Damage& d = wall->received.front();
    EXPECT_FLOAT_EQ(d.Damage, 25);
    EXPECT_FLOAT_EQ(d.Power, 900);
    ASSERT_TRUE(d.ray && d.hit);
    EXPECT_NEAR(d.hit->point.z, 5.75f, 0.01f) << "on the wall's face";
    EXPECT_GE(countNamed("MetalImpact"), 1) << "the impact for a \"Metal\" surface";
    EXPECT_GE(countNamed("Case"), 1) << "spent cases";
}

// A shot's flash sits on the muzzle for a few frames and is gone, all of it; the spent case leaves
// the weapon sideways at a walking pace, bounces and is gone after its time.
TEST_F(WeaponControllerTest, AShotsFlashAndCaseComeAndGo) {
    open();
    aimWith(kPistol);
    wc->WhileShooting();
    Transform& muzzle = *weapon(kPistol).MuzzleFlashPosition;
    EXPECT_GE(muzzle.childCount(), 3) << "the flash and its parts, straight under the muzzle";
    SceneObject* shell = world.find("Case");
    ASSERT_NE(shell, nullptr);
    step(3);
    const float speed = glm::length(shell->getComponent<RigidBody>()->velocity());
    EXPECT_GT(speed, 0.3f);
    EXPECT_LT(speed, 6.0f);
    step(10);
    EXPECT_EQ(muzzle.childCount(), 0);
    EXPECT_EQ(countNamed("MuzzleFlash"), 0);
    step(250);
    EXPECT_EQ(world.find("Case"), nullptr);
}

// The empty sound plays at most once a second however often the trigger is pulled, and the impact
// gate lets one impact sound through per 0.3 s.
TEST_F(WeaponControllerTest, TheEmptySoundIsGatedToOncePerSecond) {
    open();
    aimWith(kPistol);
    weapon(kPistol).BulletsLeft = 0;
    std::set<std::uint64_t> sounds;
    for (int f = 0; f < 150; ++f) { // 2.5 s
        wc->WhileShooting();
        for (SceneObject* o : world.allObjects())
            if (o->name() == "DryFireSound") sounds.insert(o->creationOrder());
        step();
    }
    EXPECT_EQ(sounds.size(), 3u);
    EXPECT_EQ(weapon(kPistol).BulletsLeft, 0);
}

// One shotgun shot: one shell, eight rays scattered independently, eight messages.
TEST_F(WeaponControllerTest, AShotgunShotCastsEightScatteredRaysForOneShell) {
    open();
    aimWith(kShotgun);
    wc->WhileShooting();
    EXPECT_EQ(weapon(kShotgun).BulletsLeft, 7);
    ASSERT_EQ(wall->received.size(), 8u);
    std::set<std::pair<float, float>> points;
    for (const VESK_Damage& d : wall->received)
        points.insert({d.hit->point.x, d.hit->point.y});
    EXPECT_EQ(points.size(), 8u) << "each ray its own scatter";
}

// Without scatter every ray is the camera's centre ray.
TEST_F(WeaponControllerTest, AccuracyZeroShootsThroughTheExactScreenCentre) {
    open();
    aimWith(kSniper);
    weapon(kSniper).BulletPerShot = 3;
    wc->WhileShooting();
    const Ray centre = cam->CameraObject->viewportPointToRay({0.5f, 0.5f, 0});
    ASSERT_EQ(wall->received.size(), 3u);
    for (const VESK_Damage& d : wall->received) {
        EXPECT_EQ(d.ray->origin, centre.origin);
        EXPECT_EQ(d.ray->direction, centre.direction);
    }
}

// An untagged crate is pushed away from the shooter but gets no message and no impact effect.
TEST_F(WeaponControllerTest, AnUntaggedBodyIsPushedButNotDamaged) {
    open(R"(, {"name": "Crate", "transform": {"position": [0, 1.6, 4]},
        "components": [{"type": "BoxCollider", "size": [3, 3, 1]}, {"type": "RigidBody", "mass": 5, "useGravity": false},
                       {"type": "DamageProbe"}]})");
    auto* crate = world.find("Crate");
    aimWith(kSniper);
    wc->WhileShooting();
    step(2);
    EXPECT_GT(crate->getComponent<RigidBody>()->velocity().z, 1.0f);
    EXPECT_TRUE(crate->getComponent<DamageProbe>()->received.empty());
    EXPECT_TRUE(wall->received.empty());
    EXPECT_EQ(countNamed("MetalImpact") + countNamed("WoodImpact"), 0);
}

// A rocket's thrust follows the launcher's fire point every physics step; a second rocket takes the
// thrust over and the first coasts on.
TEST_F(WeaponControllerTest, TheRocketFollowsTheMuzzleAndANewerRocketTakesTheThrust) {
    open();
    aimWith(kRocket);
    Transform& firePoint = *weapon(kRocket).PhysicsFireObjectPosition;
    wc->WhileShooting();
    SceneObject* first = wc->physicsObjects.get();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->getComponent<RigidBody>()->isKinematic());
    step(10);
    const Vec3 v0 = first->getComponent<RigidBody>()->velocity();
    EXPECT_GT(glm::dot(math::normalized(v0), firePoint.forward()), 0.95f);

    // Turn the launcher's point to the soldier's right: the rocket swings that way.
    const Quat turned = math::angleAxis(90, math::kUp) * firePoint.rotation();
    for (int f = 0; f < 10; ++f) {
        firePoint.setRotation(turned);
        step();
    }
    const Vec3 v1 = first->getComponent<RigidBody>()->velocity();
    EXPECT_GT(glm::dot(v1 - v0, turned * math::kForward), 0.0f);
    EXPECT_GT(glm::dot(math::normalized(v1 - v0), turned * math::kForward), 0.9f);

    pc->lastShootTime = 0;
    wc->WhileShooting();
    SceneObject* second = wc->physicsObjects.get();
    ASSERT_NE(second, first);
    step(); // the new rocket's first step
    const Vec3 coast = first->getComponent<RigidBody>()->velocity();
    step(10);
    EXPECT_LT(math::distance(first->getComponent<RigidBody>()->velocity(), coast), 1e-3f) << "no more thrust";
    EXPECT_GT(glm::length(second->getComponent<RigidBody>()->velocity()), 1.0f);
}

// An explosion reaches every collider in range once, two colliders of one object twice, the soldier
// too, and throws bodies in range away from it.
TEST_F(WeaponControllerTest, AnExplosionDamagesEveryColliderInRangeAndPushesBodies) {
    open(R"(, {"name": "Twin", "transform": {"position": [3, 0.5, 0]},
        "components": [{"type": "DamageProbe"}],
        "children": [{"name": "A", "components": [{"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}]},
                     {"name": "B", "transform": {"position": [0, 0.6, 0]}, "components": [{"type": "SphereCollider", "radius": 0.2}]}]},
       {"name": "Box", "transform": {"position": [-2, 0.3, 0]},
        "components": [{"type": "BoxCollider", "size": [0.6, 0.6, 0.6]}, {"type": "RigidBody", "mass": 4}]},
       {"name": "FarAway", "transform": {"position": [-20, 0.5, 0]},
        "components": [{"type": "BoxCollider"}, {"type": "DamageProbe"}]})");
    SceneObject* bang = world.spawn({"templates/soldier/grenade"}, {0, 0.5, 0}, math::identity());
    ASSERT_NE(bang, nullptr);
    step();
    auto* charge = bang->getComponent<VESK_PhysicsFireObject>();
    charge->DamageInformation.Damage = 40;
    charge->DamageInformation.Power = 10;
    charge->Impact();
    EXPECT_EQ(world.find("Twin")->getComponent<DamageProbe>()->received.size(), 2u);
    EXPECT_TRUE(world.find("FarAway")->getComponent<DamageProbe>()->received.empty());
    const auto& soldierHits = soldier->getComponent<DamageProbe>()->received;
    ASSERT_EQ(soldierHits.size(), 1u) << "the soldier's own capsule";
    EXPECT_FLOAT_EQ(soldierHits[0].Damage, 40);
    EXPECT_FALSE(soldierHits[0].hit.has_value());
    EXPECT_FALSE(soldierHits[0].ray.has_value());
    step(2);
    EXPECT_LT(world.find("Box")->getComponent<RigidBody>()->velocity().x, -1.0f);
    EXPECT_GE(countNamed("Explosion"), 1);
    EXPECT_EQ(world.find("ThrownGrenade"), nullptr) << "the grenade is gone";
}

// The throw's start velocity carries a body to the target in ceil(1 / step) x lob steps, and the
// simulation's own flight follows the formula step by step.
TEST_F(WeaponControllerTest, TheTrajectoryFormulaReachesTheTargetAndMatchesTheSimulation) {
    const Vec3 start{1, 2, 3}, target{4, 0.5, 15}, g{0, -9.8f, 0};
    struct Case {
        float lob;
        int steps;
    };
    for (const Case c : {Case{1.0f, 50}, Case{0.5f, 25}, Case{1.5f, 75}}) {
        const Vec3 v = VESK_PlayerController::GetTrajectoryVelocity(start, target, c.lob, g, 0.02f);
        const Vec3 p = VESK_PlayerController::GetTrajectoryPoint(start, v, c.steps, g, 0.02f);
        EXPECT_LT(math::distance(p, target), 1e-3f) << "lob " << c.lob;
    }

    open();
    world.find("Wall")->setActive(false);
    physics::setGravity(world, g);
    const Vec3 from{0, 3, 0};
    const Vec3 v = VESK_PlayerController::GetTrajectoryVelocity(from, {0, 1, 20}, 1.0f, g, 0.02f);
    SceneObject& ball = make("Ball");
    ball.transform().setPosition(from);
    ball.addComponent<SphereCollider>().setRadius(0.05f);
    auto& body = ball.addComponent<RigidBody>();
    body.setVelocity(v);
    step(); // the body joins the simulation
    for (int t = 1; t <= 20; ++t) {
        step(1, 0.02f);
        const Vec3 expected = VESK_PlayerController::GetTrajectoryPoint(from, v, t + 1, g, 0.02f);
        EXPECT_LT(math::distance(ball.transform().position(), expected), 1e-3f) << "step " << t;
    }
}

// Holding a grenade draws 180 points, or stops at a wall with the last point on it; lob stays in
// 0.1 … 1.5.
TEST_F(WeaponControllerTest, ThePredictionLineEndsOnAnObstacleAndLobIsKeptInRange) {
    open();
    aimWith(kGrenade);
    ASSERT_TRUE(pc->IsHoldingGrenade);
    auto* line = world.find("GrenadeLine")->getComponent<LineRenderer>();
    EXPECT_TRUE(line->enabled());
    const int n = line->positionCount();
    ASSERT_GT(n, 1);
    ASSERT_LT(n, VESK_PlayerController::kPredictionPoints) << "the wall 6 ahead or the floor stops it";
    // Every point but the last is the free flight; the last lies on what stopped it.
    const Vec3 start = cam->LookAt->position();
    const float dt = world.time().fixedDeltaTime();
    for (int t = 0; t + 1 < n; ++t)
        EXPECT_LT(math::distance(line->position(t), VESK_PlayerController::GetTrajectoryPoint(
                                                        start, pc->startingVelocity, t, {0, -9.8f, 0}, dt)),
                  1e-4f);
    const Vec3 last = line->position(n - 1);
    RaycastHit probe;
    const Vec3 before = line->position(n - 2);
    ASSERT_TRUE(physics::raycast(world, Ray{before, math::normalized(last - before)}, &probe));
    EXPECT_LT(math::distance(probe.point, last), 1e-4f);

    for (const auto& [set, kept] : {std::pair{3.0f, 1.5f}, std::pair{0.01f, 0.1f}, std::pair{0.6f, 0.6f}}) {
        pc->lob = set;
        step();
        EXPECT_FLOAT_EQ(pc->lob, kept);
    }

    // Nothing in the way: the whole line (the soldier stands on a ledge of its own).
    world.find("Wall")->setActive(false);
    world.find("Floor")->transform().setLocalScale({0.02f, 1, 0.02f});
    step();
    EXPECT_EQ(line->positionCount(), VESK_PlayerController::kPredictionPoints);

    script().pointerButton(0, 1, false);
    step(2);
    EXPECT_FALSE(line->enabled()) << "put away with the aim button";
}

// The fire button while holding a grenade throws it 0.09 s later along the predicted flight; the
// next throw waits for the timeout.
TEST_F(WeaponControllerTest, AGrenadeIsThrownAfterTheDelayAndLandsOnThePredictedLine) {
    open();
    world.find("Wall")->setActive(false);
    physics::setGravity(world, {0, -9.8f, 0});
    aimWith(kGrenade);
    step(20);
    script().pointerButton(0, 0, true);
    step();
    EXPECT_TRUE(pc->IsAttacking);
    EXPECT_EQ(weapon(kGrenade).BulletsLeft, 3) << "not yet";
    auto* line = world.find("GrenadeLine")->getComponent<LineRenderer>();
    const Vec3 predicted = line->position(line->positionCount() - 1);
    ASSERT_TRUE(stepUntil([&] { return world.find("ThrownGrenade") != nullptr; }, 10));
    EXPECT_EQ(weapon(kGrenade).BulletsLeft, 2);
    // It leaves from the hand, not from the line's start at the look-at point, so it lands about
    // that far from the line's end.
    Vec3 landed{0};
    ASSERT_TRUE(stepUntil(
        [&] {
            SceneObject* g = world.find("ThrownGrenade");
            if (g) landed = g->transform().position();
            return g == nullptr;
        },
        300));
    EXPECT_NEAR(landed.y, 0, 0.2f);
    EXPECT_LT(std::hypot(landed.x - predicted.x, landed.z - predicted.z), 1.0f)
        << "landed at " << landed.x << ", " << landed.z << "; predicted " << predicted.x << ", "
        << predicted.z;
    EXPECT_GE(countNamed("Explosion"), 1);
    EXPECT_EQ(weapon(kGrenade).BulletsLeft, 2) << "one throw per timeout";
}

// Each refused reload leaves the soldier as it was: no flag, no animation request, no sound.
TEST_F(WeaponControllerTest, ReloadIsRefusedSilently) {
    struct Case {
        const char* name;
        int weapon; // 0: unarmed
        int bulletsLeft;
        bool alreadyReloading;
    };
    const Case cases[] = {
        {"unarmed", 0, 0, false},
        {"knife", kKnife, 0, false},
        {"grenades", kGrenade, 1, false},
        {"rocket launcher", kRocket, 1, false},
        {"full magazine", kPistol, 12, false},
        {"no bullet box", kPistol, 3, false},
        {"already reloading", kPistol, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        if (c.weapon) {
            wc->PickUpWeapon(c.weapon);
            weapon(c.weapon).BulletsLeft = c.bulletsLeft;
        }
        pc->IsReloading = c.alreadyReloading;
        script().key(0, Key::R, true).key(1, Key::R, false);
        step(2);
        EXPECT_EQ(pc->IsReloading, c.alreadyReloading);
        EXPECT_FALSE(anim->boolOf("Reload"));
        EXPECT_EQ(countNamed("ReloadSound"), 0);
        if (c.weapon) {
            EXPECT_EQ(weapon(c.weapon).BulletsLeft, c.bulletsLeft);
        }
    }
}

// R with 3 of 12 rounds and one box: the reload plays, the magazine is full and the box is gone;
// the 3 rounds are not kept. The selected weapon mirrors the boxes it has, and an empty magazine
// with a box left reloads by itself when the trigger is pulled.
TEST_F(WeaponControllerTest, AReloadSpendsABoxAndDiscardsTheRoundsLeft) {
    open();
    wc->PickUpWeapon(kPistol);
    weapon(kPistol).BulletsLeft = 3;
    giveBoxes(kPistol, 1);
    step();
    EXPECT_EQ(weapon(kPistol).BulletBoxCount, 1);
    ASSERT_TRUE(wc->inventoryItem);
    script().key(0, Key::R, true).key(1, Key::R, false);
    step(2);
    EXPECT_TRUE(pc->IsReloading);
    EXPECT_GE(countNamed("ReloadSound"), 1);
    ASSERT_TRUE(stepUntil([&] { return !pc->IsReloading; }, 600));
    EXPECT_EQ(weapon(kPistol).BulletsLeft, 12);
    EXPECT_EQ(wc->inventoryItem->Qtd, 0);
    step();
    EXPECT_EQ(weapon(kPistol).BulletBoxCount, 0);

    // Empty, with a box: pulling the trigger while aiming reloads (once the last reload has faded).
    ASSERT_TRUE(stepUntil([&] { return anim->currentStateTag(2) != Animator::hashOf("Reload"); }, 120));
    giveBoxes(kPistol, 1);
    weapon(kPistol).BulletsLeft = 0;
    script().pointerButton(0, 1, true).pointerButton(4, 0, true);
    step(6);
    EXPECT_TRUE(pc->IsReloading);
    ASSERT_TRUE(stepUntil([&] { return !pc->IsReloading; }, 600));
    EXPECT_GT(weapon(kPistol).BulletsLeft, 9) << "refilled (and firing again)";
    EXPECT_EQ(wc->inventoryItem->Qtd, 0);
}

// The reload's wait lowers "Reload" once the layer-2 reload state plays and ends only when that
// state is past 0.15 and fading out (with no box in this soldier's kit the magazine stays as it is).
TEST_F(WeaponControllerTest, TheReloadWaitEndsOnTheReloadStatesTransition) {
    open();
    wc->PickUpWeapon(kPistol);
    weapon(kPistol).BulletsLeft = 3;
    pc->IsReloading = true;
    anim->setBool("Reload", true);
    pc->startRoutine(pc->waitReload());
    ASSERT_TRUE(stepUntil([&] { return anim->currentStateTag(2) == Animator::hashOf("Reload"); }, 60));
    step(7); // the next check, 0.1 s on
    EXPECT_FALSE(anim->boolOf("Reload"));
    EXPECT_TRUE(pc->IsReloading);
    ASSERT_TRUE(stepUntil([&] { return !pc->IsReloading; }, 600));
    EXPECT_TRUE(anim->isInTransition(2));
    EXPECT_GT(anim->currentStateTime(2), 0.15f);
    EXPECT_EQ(weapon(kPistol).BulletsLeft, 3);
}

// The knife's blade through a dummy: a message every frame of the swing, none without one.
TEST_F(WeaponControllerTest, AMeleeSwingDamagesEveryFrameTheBladeCrossesTheTarget) {
    open(R"(, {"name": "Dummy", "tag": "Enemy", "components": [{"type": "DamageProbe"}],
        "children": [{"name": "Body", "components": [{"type": "BoxCollider", "size": [0.1, 0.1, 0.1]}]}]})");
    wc->PickUpWeapon(kKnife);
    Transform& blade = *weapon(kKnife).MeleeRayStartPoint;
    SceneObject* dummy = world.find("Dummy");
    auto* probe = dummy->getComponent<DamageProbe>();
    auto placeOnBlade = [&] {
        dummy->transform().setPosition((blade.position() + weapon(kKnife).MeleeRayEndPoint->position()) *
                                       0.5f);
    };
    for (int f = 0; f < 5; ++f) {
        placeOnBlade();
        step();
    }
    EXPECT_TRUE(probe->received.empty()) << "no swing";

    script().pointerButton(0, 0, true);
    for (int f = 0; f < 6; ++f) {
        placeOnBlade();
        step();
    }
    EXPECT_TRUE(pc->IsAttacking);
    EXPECT_GE(probe->received.size(), 5u);
    EXPECT_FLOAT_EQ(probe->received.back().Damage, 35);
    EXPECT_FALSE(probe->received.back().ray.has_value()) << "no ray";
    ASSERT_TRUE(probe->received.back().hit.has_value());
    EXPECT_TRUE(probe->received.back().hit->collider) << "the blade's hit";
}

// Weapon records are level data: a field the record does not have stops the load with its name.
TEST_F(WeaponControllerTest, AWeaponRecordWithAnUnknownFieldIsALoadError) {
    const std::string error = loadError(R"([{"name": "W", "components": [{"type": "VESK_WeaponController",
        "Weapons": [{"WeaponId": 1, "Name": "Pistol"}, {"WeaponId": 2, "Bullets": 3}]}]}])");
    EXPECT_NE(error.find("no field \"Bullets\""), std::string::npos) << error;
    EXPECT_NE(error.find("/W"), std::string::npos) << error;
    const std::string kind = loadError(R"([{"name": "W", "components": [{"type": "VESK_WeaponController",
        "Weapons": [{"WeaponId": 1, "BulletType": "Laser"}]}]}])");
    EXPECT_NE(kind.find("Grenade"), std::string::npos) << kind;
}

// A launcher with no projectile template still spends the shot, and fires nothing.
TEST_F(WeaponControllerTest, PhysicsFireWithoutAProjectileSpendsTheShotAndFiresNothing) {
    open();
    aimWith(kRocket);
    weapon(kRocket).PhysicsFireObject = {};
    weapon(kRocket).MuzzleFlash = {};
    weapon(kRocket).ShootSound = {};
    wc->WhileShooting();
    EXPECT_EQ(weapon(kRocket).BulletsLeft, 3);
    EXPECT_FALSE(wc->physicsObjects);
    EXPECT_EQ(countNamed("Rocket") + countNamed("MuzzleFlash"), 0);
}

// Aiming draws the crosshair centred at half opacity and its current size; the scope covers the
// screen instead and narrows the view to 8 degrees; letting go of the aim draws nothing and puts
// the view back.
TEST_F(WeaponControllerTest, TheCrosshairAndTheScopeAreDrawnWhileAiming) {
    open();
    auto crosshairs = [&] {
        std::vector<GuiDraw> out;
        for (const GuiDraw& d : ImmediateGui::of(world).drawn())
            if (d.texture.path.find("templates/soldier/") == 0) out.push_back(d);
        return out;
    };
    step();
    EXPECT_TRUE(crosshairs().empty()) << "not aiming";

    aimWith(kSniper);
    step(20);
    auto drawn = crosshairs();
    ASSERT_EQ(drawn.size(), 1u);
    const GuiDraw& c = drawn[0];
    EXPECT_EQ(c.texture.path, "templates/soldier/crosshair.png");
    EXPECT_FLOAT_EQ(c.color.a, 0.5f);
    EXPECT_NEAR(c.rect.width, wc->crosshairCurretSize, 1e-3f);
    const ImmediateGui& gui = ImmediateGui::of(world);
    EXPECT_NEAR(c.rect.x + c.rect.width / 2, static_cast<float>(gui.screenWidth() / 2), 1e-3f);
    EXPECT_NEAR(c.rect.y + c.rect.height / 2, static_cast<float>(gui.screenHeight() / 2), 1e-3f);

    script().pointerButton(0, 2, true).pointerButton(1, 2, false);
    step(3);
    EXPECT_TRUE(wc->ActivateScope);
    EXPECT_FLOAT_EQ(cam->CameraObject->fieldOfView, 8);
    drawn = crosshairs();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture.path, "templates/soldier/scope.png");
    EXPECT_FLOAT_EQ(drawn[0].rect.width, static_cast<float>(gui.screenWidth()));

    script().pointerButton(0, 1, false);
    step(3);
    EXPECT_FALSE(wc->ActivateScope);
    EXPECT_FLOAT_EQ(cam->CameraObject->fieldOfView, 60);
    EXPECT_TRUE(crosshairs().empty());
}

} // namespace
} // namespace ip
