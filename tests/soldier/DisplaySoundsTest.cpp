// The soldier's heads-up display on the range, and its sounds and hearing on small test grounds:
// the bullet counter and stock picture, the health ring, the pick-up notice, the clips chosen by
// surface, the footsteps' volume, pitch and spacing, and the ears' trigger.
#include "soldier/RangeFixture.h"

#include "engine/audio/AudioService.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/ui/Graphics.h"
#include "soldier/AI_Ears.h"
#include "soldier/FootstepsSounds.h"
#include "soldier/Sounds.h"

#include <gtest/gtest.h>

namespace ip {
namespace {

// Each accessor follows the pointers held by gui at the moment of the call, so a test has to call
// open() before using any of them.
class DisplayTest : public test::RangeFixture {
protected:
    Text& counter() { return *gui->Bullets; }
    RawImage& stock() { return *gui->WeaponBulletsSource; }
    RawImage& icon() { return *gui->Weapon; }
};

// The text reads the rounds in the magazine, then the rounds in the spare boxes: 2 boxes of 7 make
// 14. The picture is picked by the total, 5 + 14 = 19, which is why stock_19 is expected beside "5
// / 14".
TEST_F(DisplayTest, APistolWithFiveLeftAndTwoBoxesReads5Of14AndShowsStockPicture19) {
    open();
    VESK_WeaponConfig& pistol = *weapons->CurrentSelectedWeapon;
    ASSERT_EQ(pistol.Name, "Pistol");
    pistol.BulletsLeft = 5;
    pistol.MaxBullets = 7;
    step();
    EXPECT_EQ(pistol.BulletBoxCount, 2) << "the boxes in the inventory";
    EXPECT_EQ(counter().text, "5 / 14");
    EXPECT_TRUE(counter().enabled());
    EXPECT_TRUE(icon().enabled());
    EXPECT_EQ(icon().texture.path, "textures/soldier/weapon_pistol.png");
    EXPECT_EQ(stock().texture.path, "textures/soldier/stock_19.png");

    // With fewer pictures the last one stands for a larger stock.
    gui->WeaponBullets.resize(10);
    // Ten pictures leave indexes 0 to 9, so the total of 19 has to stop at 9 instead of reading
    // past the end of the list.
    step();
    EXPECT_EQ(stock().texture.path, "textures/soldier/stock_09.png");
    // A box used up shows at once.
    inv->UseItem("Pistol rounds", 2, VESK_Object::Type::BulletBox, -1);
    // Taking a box straight out of the inventory loads nothing into the pistol: the magazine stays
    // at 5 and one box of 7 remains. The box count has to follow the inventory for the text to
    // change.
    step(2);
    EXPECT_EQ(counter().text, "5 / 7");
}

// Three reasons for a hidden counter are told apart here: a selected weapon with no icon, no
// weapon at all, and a weapon that has an icon but uses no bullets. In the first case the pistol
// still holds its rounds, yet the stock falls back to picture 0.
TEST_F(DisplayTest, AWeaponWithoutAnIconShowsNeitherIconNorCounterAndBareHandsShowNothing) {
    open();
    weapons->CurrentSelectedWeapon->WeaponGUI = {};
    step();
    EXPECT_FALSE(icon().enabled());
    EXPECT_FALSE(counter().enabled());
    EXPECT_EQ(stock().texture.path, "textures/soldier/stock_00.png");

    weapons->DeactivateAllWeapons();
    step();
    EXPECT_FALSE(icon().enabled());
    // With bare hands the old texture is dropped as well as hidden, so switching the icon back on
    // cannot show the previous weapon.
    EXPECT_TRUE(icon().texture.empty());
    EXPECT_FALSE(counter().enabled());

    // A knife fires nothing: its icon shows, its counter does not.
    weapons->GetWeaponById(1)->HasWeapon = true;
    weapons->SelectWeapon(1);
    step();
    // The icon is checked first because a weapon without one hides the counter too; with the icon
    // showing, the hidden counter must come from the knife itself.
    EXPECT_TRUE(icon().enabled());
    EXPECT_FALSE(counter().enabled());
}

// The fill is health out of 100, held between 0 and 1, and the same fraction blends the colour
// from start (empty) to end (full). Health 50 gives half a ring in the midway colour, while -20
// looks like 0 and 150 like 100. One frame is enough, so nothing is eased.
TEST_F(DisplayTest, TheHealthRingFillsWithHealthAndBlendsItsColours) {
    open();
    Image& ring = *gui->HealthCircle;
    EXPECT_TRUE(ring.filled);
    EXPECT_EQ(ring.fillMethod, FillMethod::Radial360);
    EXPECT_EQ(ring.fillOrigin, 0);
    const struct {
        float health, fill, blend;
    } cases[] = {{100, 1, 1}, {50, 0.5f, 0.5f}, {0, 0, 0}, {-20, 0, 0}, {150, 1, 1}};
    for (const auto& c : cases) {
        pc->Health = c.health;
        step();
        EXPECT_FLOAT_EQ(ring.fillAmount(), c.fill) << c.health;
        EXPECT_NEAR(ring.color.r, gui->start.r + (gui->end.r - gui->start.r) * c.blend, 1e-5f) << c.health;
        EXPECT_NEAR(ring.color.g, gui->start.g + (gui->end.g - gui->start.g) * c.blend, 1e-5f) << c.health;
        EXPECT_NEAR(ring.color.b, gui->start.b + (gui->end.b - gui->start.b) * c.blend, 1e-5f) << c.health;
        pc->Health = 100;
    }
}

// The second notice replaces the name and picture but does not restart the two-second timer, so it
// is visible for only about one second. At 60 frames a second, the checks fall on either side of
// frame 120.
TEST_F(DisplayTest, TwoPickUpsOneSecondApartShowTheSecondAndHideASecondLater) {
    open();
    ASSERT_EQ(VESK_PlayerGUI::Instance.get(), gui);
    RawImage& notice = *gui->PickupMessage;
    EXPECT_FALSE(notice.object().activeSelf());
    gui->ShowPickupObject({"textures/soldier/bandage.png"}, "Bandage");
    EXPECT_TRUE(notice.object().activeSelf());
    EXPECT_EQ(gui->PickupMessageObjectName->text, "Bandage");
    step(60); // one second
    gui->ShowPickupObject({"textures/soldier/key.png"}, "Master Key");
    EXPECT_EQ(gui->PickupMessageObjectName->text, "Master Key");
    EXPECT_EQ(gui->PickupMessageTexture->texture.path, "textures/soldier/key.png");
    // 60 + 55 = 115 frames since the first notice, about 1.92 seconds.
    step(55);
    EXPECT_TRUE(notice.object().activeSelf()) << "the first notice's two seconds are not up yet";
    // This makes 125 frames, about 2.08 seconds since the first notice but only 65 frames since
    // the second. A timer restarted by the second call would still be showing it.
    step(10);
    EXPECT_FALSE(notice.object().activeSelf()) << "hidden two seconds after the first pick-up";
    EXPECT_FALSE(notice.enabled());
}

// A foot with its trigger, riding a kinematic body, over two floors; no camera, so every voice is
// heard at the volume it was played with.
class SoundsTest : public test::WorldFixture {
protected:
    // The floors' tops lie at y = 0, centred at x = 0, 10 and 20, so a test chooses its surface by
    // x alone. The foot's hitLayer of 1 has only the bit for layer 0, which leaves out the third
    // floor on layer 6 despite its Concrete tag. Nearly every clip has a name, so a test can tell
    // which one was chosen.
    void SetUp() override {
        load(R"([
  {"name": "Concrete", "tag": "Concrete", "transform": {"position": [0, -0.5, 0]},
   "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
  {"name": "Plain", "transform": {"position": [10, -0.5, 0]},
   "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
  {"name": "OffMask", "tag": "Concrete", "layer": 6, "transform": {"position": [20, -0.5, 0]},
   "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
  {"name": "Sounds", "components": [{"type": "VESK_Sounds",
    "FootstepsConcrete": [{"synth": "footstep", "length": 0.2, "name": "StepA"}, {"synth": "footstep", "length": 0.2, "name": "StepB"}],
    "FootstepsMetal": [{"synth": "click", "length": 0.2}],
    "HitConcrete": [{"synth": "explosion", "length": 0.1, "name": "HitA"}],
    "HitWood": [{"synth": "footstep", "length": 0.1, "name": "HitB"}],
    "HitMetal": [{"synth": "click", "length": 0.1, "name": "HitC"}],
    "HitGravel": [{"synth": "explosion", "length": 0.1, "name": "HitD"}],
    "HitBody": [{"synth": "footstep", "length": 0.1, "name": "HitE"}],
    "WeaponShootFX": [{"synth": "laser", "length": 0.1, "name": "Ricochet"}]}]},
  {"name": "Foot", "transform": {"position": [0, 1, 0]},
   "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false},
                  {"type": "SphereCollider", "radius": 0.1, "isTrigger": true},
                  {"type": "AudioSource"},
                  {"type": "VESK_FootstepsSounds", "hitLayer": 1}]}
])");
        foot = world.find("Foot");
        steps = foot->getComponent<VESK_FootstepsSounds>();
        source = foot->getComponent<AudioSource>();
        sounds = VESK_Sounds::Instance.get();
        ASSERT_TRUE(steps && source && sounds);
        step();
    }
    // Puts the foot down on the floor at x (or lifts it), and lets a few physics steps pass.
    void footAt(float x, bool down) {
        // The foot's sphere has a radius of 0.1, so at y = 0.05 it dips 0.05 into the floor and at
        // y = 1 it is well clear. The steps afterwards let physics report the touch or the
        // parting.
        foot->transform().setPosition({x, down ? 0.05f : 1.0f, 0});
        step(2);
    }
    // The voices sounding now, with the volume each was played at.
    std::vector<float> voices() {
        // The cast holds only while the tests run on the null audio backend. Voices that have
        // ended are filtered out, so the size of the result is the number of sounds overlapping at
        // this moment.
        auto& backend = static_cast<NullAudioBackend&>(world.ensureService<AudioService>().backend());
        std::vector<float> v;
        for (const auto& [id, voice] : backend.voices())
            if (backend.isPlaying(id)) v.push_back(voice.settings.volume);
        return v;
    }

    SceneObject* foot = nullptr;
    VESK_FootstepsSounds* steps = nullptr;
    AudioSource* source = nullptr;
    VESK_Sounds* sounds = nullptr;
};

// Standing still is a case of its own: speed 0 plays at 0.1, a little louder than the 0.0825 at
// speed 0.05. From there the volume climbs to 1 at speed 3, while the pitch has already reached 1
// at speed 2.
TEST_F(SoundsTest, FootstepsAreLouderAndHigherTheFasterTheSoldierGoes) {
    const struct {
        float speed, volume, pitch;
    } cases[] = {{0, 0.1f, 0.77f}, {0.05f, 0.0825f, 0.77f}, {0.5f, 0.275f, 0.92f}, {2, 0.8f, 1}, {3, 1, 1}};
    for (const auto& c : cases) {
        // The speed is set before the foot lands, since volume and pitch are settled when the step
        // starts to play.
        steps->MovementSpeed = c.speed;
        footAt(0, true);
        const auto v = voices();
        ASSERT_EQ(v.size(), 1u) << c.speed;
        EXPECT_NEAR(v[0], c.volume, 1e-5f) << c.speed;
        EXPECT_NEAR(source->pitch, c.pitch, 1e-5f) << c.speed;
        footAt(0, false);
        step(40); // past the half second, and the step has ended
    }
}

// Two conditions guard a step: the foot must have left the ground since the last one (CanPlay),
// and half a second must have passed. The second tap comes only a few frames after the first, so
// it meets the first condition and fails the second.
TEST_F(SoundsTest, TwoTapsWithinHalfASecondPlayOneStep) {
    footAt(0, true);
    EXPECT_FALSE(steps->CanPlay);
    footAt(0, false);
    EXPECT_TRUE(steps->CanPlay) << "the foot left the ground";
    footAt(0, true);
    EXPECT_EQ(voices().size(), 1u) << "the second tap came too soon";
    footAt(0, false);
    // With the lifts and taps before it, this puts the next tap more than half a second after the
    // first step. The 0.2-second clip is over by then, so the one voice counted next is new.
    step(30);
    footAt(0, true);
    EXPECT_EQ(voices().size(), 1u) << "the first step has ended, a new one sounds";
    EXPECT_FALSE(steps->CanPlay);
}

TEST_F(SoundsTest, UnknownSurfacesAndLayersOutsideTheMaskPlayNothing) {
    footAt(10, true);
    EXPECT_TRUE(voices().empty()) << "an untagged floor has no steps";
    EXPECT_FALSE(steps->CanPlay) << "but it is ground, and the foot has to leave it again";
    footAt(10, false);
    // The wait rules out the half-second gap as the reason for silence on the next floor, leaving
    // only the layer mask.
    step(40);
    footAt(20, true);
    EXPECT_TRUE(voices().empty());
    EXPECT_TRUE(steps->CanPlay) << "not ground at all";
}

// Tags match by exact case, so "concrete" finds nothing, and "Enemy" shares the clips of "Body".
// Each hit array holds a single clip, which makes the random choice predictable.
TEST_F(SoundsTest, ClipsAreChosenBySurfaceTag) {
    const struct {
        const char* tag;
        std::vector<std::string> names;
    } hits[] = {{"Concrete", {"HitA"}}, {"Wood", {"HitB"}}, {"Metal", {"HitC"}},
                {"Gravel", {"HitD"}},   {"Body", {"HitE"}}, {"Enemy", {"HitE"}},
                {"Untagged", {}},       {"concrete", {}},   {"", {}}};
    for (const auto& c : hits) {
        const AudioClipRef clip = sounds->SelectHitAudio(c.tag);
        EXPECT_EQ(clip.empty() ? std::vector<std::string>{} : std::vector<std::string>{clip.name()}, c.names)
            << c.tag;
    }
    EXPECT_EQ(sounds->SelectRandomFxAudio().name(), "Ricochet");
    EXPECT_TRUE(sounds->SelectFootstepAudio("Dirty").empty()) << "an empty array";
    EXPECT_TRUE(sounds->SelectFootstepAudio("Grass").empty());
    // Both concrete steps come up.
    std::set<std::string> seen;
    // If both clips are equally likely, 50 draws miss one of them with a chance of about 2 in
    // 2^50, so the test does not fail by bad luck.
    for (int i = 0; i < 50; ++i)
        seen.insert(sounds->SelectFootstepAudio("Concrete").name());
    EXPECT_EQ(seen, (std::set<std::string>{"StepA", "StepB"}));
    // An emptied array must give an empty clip, not an index into nothing.
    sounds->WeaponShootFX.clear();
    EXPECT_TRUE(sounds->SelectRandomFxAudio().empty());
}

class EarsTest : public test::WorldFixture {};

// The trigger has a radius of 2 around the origin. The zombie stands inside it from the start and
// is ignored for its tag, so HearSteps can only come from the soldier.
TEST_F(EarsTest, TheEarsHearThePlayerWhileItStaysInsideAndKeepWhereItWasLastHeard) {
    load(R"([
  {"name": "Ears", "components": [{"type": "SphereCollider", "radius": 2, "isTrigger": true}, {"type": "VESK_AI_Ears"}]},
  {"name": "Soldier", "tag": "Player", "transform": {"position": [10, 0, 0]},
   "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8}]},
  {"name": "Zombie", "tag": "Enemy", "transform": {"position": [0, 0, 0.5]},
   "components": [{"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8}]}
])");
    auto* ears = world.find("Ears")->getComponent<VESK_AI_Ears>();
    Transform& soldier = world.find("Soldier")->transform();
    step(3);
    EXPECT_FALSE(ears->HearSteps) << "another zombie is no sound to follow";

    soldier.setPosition({1, 0, 0});
    step(3);
    EXPECT_TRUE(ears->HearSteps);
    EXPECT_EQ(ears->SoundSource.get(), &soldier);
    EXPECT_EQ(ears->SoundSourcePosition, Vec3(1, 0, 0));
    // This second place is still inside the trigger, so no new entry happens; the stored position
    // has to be refreshed while the soldier stays.
    soldier.setPosition({0, 0, -1.5f});
    step(3);
    EXPECT_EQ(ears->SoundSourcePosition, Vec3(0, 0, -1.5f)) << "followed while it stays inside";

    soldier.setPosition({10, 0, 0});
    step(3);
    // Leaving clears HearSteps only. The position stays at the last place inside, not the new one
    // at x = 10, and SoundSource still points to the soldier, so HearSteps alone tells whether the
    // sound is current.
    EXPECT_FALSE(ears->HearSteps);
    EXPECT_EQ(ears->SoundSourcePosition, Vec3(0, 0, -1.5f));
    EXPECT_EQ(ears->SoundSource.get(), &soldier);
    EXPECT_TRUE(ears->Active);
}

} // namespace
} // namespace ip
