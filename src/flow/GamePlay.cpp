/*
 * Runs a level: on creation it activates the robot, camera and mission that the store's keys
 * select, and each frame it refreshes the score and the level locks from the store. Progress
 * passes through the store, so a change made elsewhere shows on the next frame. The operations
 * registered in describe() serve as button handlers for pausing, level choice, scenery and
 * rewards. Pausing is a time scale of 0, which Resume() and several other handlers put back to 1.
 */
#include "flow/GamePlay.h"

#include "ads/ADManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/Fields.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiService.h"
#include "flow/Keys.h"
#include "robot/Robot.h"
#include "robot/Tags.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace ip {

namespace {

// Scene indices handed to loadScene(), so they have to follow the order of the game's scene list.
constexpr int kMainMenuScene = 5;
constexpr int kLevelScene = 6;
constexpr int kPausePanel = 3; // child of the "UI" canvas

// Looks up a list entry for an index that may come from the store or level data: out of range
// gives null, which setActive() and replay() accept.
template <class List> SceneObject* element(const List& list, long long index) {
    if (index < 0 || index >= static_cast<long long>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(index)].get();
}

void setActive(SceneObject* o, bool on) {
    if (o) o->setActive(on);
}

// A notice shown again from its start: off, then on.
void replay(SceneObject* notice) {
    if (!notice) return;
    notice->setActive(false);
    notice->setActive(true);
}

void setSky(World& w, const Material& sky) {
    if (RenderSettings* r = RenderSettings::current(w)) r->skyMaterial = sky;
}

} // namespace

void GamePlay::describe(Fields<GamePlay>& f) {
    f.field("Sci_Fi", &GamePlay::Sci_Fi)
        .field("night", &GamePlay::night)
        .field("Day", &GamePlay::Day)
        .field("Dlight", &GamePlay::Dlight)
        .field("missions", &GamePlay::missions)
        .field("LevelPositions", &GamePlay::LevelPositions)
        .field("Controls", &GamePlay::Controls)
        .field("players", &GamePlay::players)
        .field("playersCameras", &GamePlay::playersCameras)
        .field("Score", &GamePlay::Score)
        .field("Levels", &GamePlay::Levels)
        .field("LockedLevels", &GamePlay::LockedLevels)
        .field("HelpObjects", &GamePlay::HelpObjects)
        .field("abc", &GamePlay::abc)
        .field("AdsResult", &GamePlay::AdsResult)
        .field("allAudioSources", &GamePlay::allAudioSources);
    // These names are how level data and invoke() refer to the methods; "res" is the one Restart()
    // uses.
    f.operation("Pause", &GamePlay::Pause)
        .operation("Resume", &GamePlay::Resume)
        .operation("MainMenu", &GamePlay::MainMenu)
        .operation("Restart", &GamePlay::Restart)
        .operation("Next", &GamePlay::Next)
        .operation("SaveSelectedLevel", &GamePlay::SaveSelectedLevel)
        .operation("Skip", &GamePlay::Skip)
        .operation("Help", &GamePlay::Help)
        .operation("skippanel", &GamePlay::skippanel)
        .operation("skippanel1", &GamePlay::skippanel1)
        .operation("skippanel2", &GamePlay::skippanel2)
        .operation("hidead", &GamePlay::hidead)
        .operation("Night", &GamePlay::Night)
        .operation("day", &GamePlay::day)
        .operation("SciFi", &GamePlay::SciFi)
        .operation("WatchAdForMissiles", &GamePlay::WatchAdForMissiles)
        .operation("WatchAdForBullets", &GamePlay::WatchAdForBullets)
        .operation("WatchAdforHealth", &GamePlay::WatchAdforHealth)
        .operation("ScoreUpdate", &GamePlay::ScoreUpdate)
        .operation("Locker", &GamePlay::Locker)
        .operation("StopAllAudio", &GamePlay::StopAllAudio)
        .operation("res", &GamePlay::res);
}

// Uses SelectedVehicle as one index for both players and playersCameras, so the two lists must run
// in the same order. An index outside them activates nothing.
void GamePlay::onCreate() {
    KeyValueStore& store = world().store();
    const int s = store.getInt(keys::SelectedVehicle);
    SceneObject* robot = element(players, s);
    setActive(robot, true);
    setActive(element(playersCameras, s), true);
    if (Text* t = Score.get()) t->text = std::to_string(store.getInt(keys::Score));
    abc = keys::currentLevelTolerant(store);
    for (std::size_t k = 0; k < missions.size(); ++k) {
        // Levels count from 1 and lists from 0: level 3 starts missions[2] at LevelPositions[2]. A
        // level beyond the list starts no mission and leaves the robot where it stands.
        if (static_cast<long long>(k) + 1 != abc) continue;
        if (SceneObject* start = element(LevelPositions, static_cast<long long>(k)); start && robot)
            robot->transform().setPositionAndRotation(start->transform().position(),
                                                      start->transform().rotation());
        setActive(missions[k].get(), true);
    }
}

void GamePlay::onStart() {
    world().device().setKeepAwake(true);
    // Any stored value other than keys::On mutes the music, the same reading as AudioController's.
    if (auto* music = getComponent<AudioSource>())
        music->mute = world().store().getString(keys::Audio) != keys::On;
}

void GamePlay::onFrame() {
    Locker();
    // Score also comes from rewarded videos, which pay into the store on their own time.
    if (Text* t = Score.get()) t->text = std::to_string(world().store().getInt(keys::Score));
}

// An empty level key means locked. Level 1 has no entry in these lists, so element k stands for
// level k + 2: Levels[0] follows the key of level 2. The button and its locked picture are always
// switched oppositely.
void GamePlay::Locker() {
    const KeyValueStore& store = world().store();
    for (std::size_t k = 0; k < Levels.size(); ++k) {
        const bool locked = store.getString(keys::levelKey(static_cast<int>(k) + 2)).empty();
        setActive(element(LockedLevels, static_cast<long long>(k)), locked);
        setActive(Levels[k].get(), !locked);
    }
}

// Finds the panel by tag and child position, so reordering the children of the canvas changes
// which object is shown. Gives null when the canvas or the child is missing.
SceneObject* GamePlay::pausePanel() const {
    SceneObject* ui = world().findWithTag(tags::UI);
    Transform* panel = ui ? ui->transform().child(kPausePanel) : nullptr;
    return panel ? &panel->object() : nullptr;
}

// Rebuilds the list from the sources now in the world, replacing whatever it held, and then stops
// each one.
void GamePlay::StopAllAudio() {
    allAudioSources.clear();
    for (AudioSource* s : world().findObjectsOfType<AudioSource>())
        allAudioSources.emplace_back(s);
    for (auto& s : allAudioSources)
        if (AudioSource* source = s.get()) source->stop();
}

// Stops the sound outright, so Resume() has to start the music again itself; other sources are not
// restarted there.
void GamePlay::Pause() {
    StopAllAudio();
    setActive(pausePanel(), true);
    setActive(Controls.get(), false);
    world().time().setTimeScale(0);
    ADManager::ShowInterstitial(world());
}

void GamePlay::Resume() {
    world().time().setTimeScale(1);
    if (auto* music = getComponent<AudioSource>()) music->play();
    setActive(pausePanel(), false);
    setActive(Controls.get(), true);
}

void GamePlay::MainMenu() {
    world().store().setString(keys::Hold, keys::no);
    world().scenes().loadScene(kMainMenuScene);
}

void GamePlay::Restart() {
    world().time().setTimeScale(1);
    // The reload is put off by a moment and reached through the operation name "res", so that name
    // must stay the same here and in describe().
    invoke("res", 0.1f);
    ADManager::ShowInterstitial(world());
}

void GamePlay::res() {
    world().scenes().loadScene(world().scenes().activeSceneIndex());
}

void GamePlay::Next() {
    ADManager::ShowInterstitial(world());
}

// Stores the pressed button's object name as the level, which onCreate() of the level scene can
// then read. With nothing selected the earlier level stays and the scene is loaded all the same.
void GamePlay::SaveSelectedLevel() {
    world().time().setTimeScale(1);
    Locker();
    // The level buttons are named by their level numbers.
    if (auto* ui = world().service<UiService>())
        if (SceneObject* pressed = ui->selected()) world().store().setString(keys::Level, pressed->name());
    world().scenes().loadScene(kLevelScene);
}

void GamePlay::Skip() {
    // Unlocks the level after the current one: with Level "4" the key of level 5 is written, and
    // Locker() then shows Levels[3]. The INT_MAX test keeps n + 1 from overflowing.
    KeyValueStore& store = world().store();
    // A "Level" that is not a number names no next level, so nothing opens.
    if (auto n = keys::parseLevelStrict(store.getString(keys::Level)); n && *n < INT_MAX)
        store.setString(keys::levelKey(*n + 1), keys::unlocked);
    Locker();
}

void GamePlay::Help() {
    startRoutine(show());
}

Routine GamePlay::show() {
    // Help entries count from 0, so level 1 shows HelpObjects[0]. A level that is not a number, or
    // has no entry, shows nothing.
    if (auto n = keys::parseLevelStrict(world().store().getString(keys::Level)))
        setActive(element(HelpObjects, static_cast<long long>(*n) - 1), true);
    co_await wait(3);
    if (auto n = keys::parseLevelStrict(world().store().getString(keys::Level)))
        setActive(element(HelpObjects, static_cast<long long>(*n) - 1), false);
}

void GamePlay::skippanel() {
    world().time().setTimeScale(1);
}
void GamePlay::skippanel1() {
    world().time().setTimeScale(1);
}
void GamePlay::skippanel2() {
    world().time().setTimeScale(1);
}

void GamePlay::hidead() {}

void GamePlay::Night() {
    setSky(world(), night);
    if (Light* l = Dlight.get()) l->intensity = 1;
}

void GamePlay::day() {
    setSky(world(), Day);
    if (Light* l = Dlight.get()) l->intensity = 1;
}

// Changes only the sky; unlike Night() and day() it leaves the light's intensity as it is.
void GamePlay::SciFi() {
    setSky(world(), Sci_Fi);
}

// The stock is granted as the video starts, whatever its outcome.
void GamePlay::watchAd(int& stock, int reward, bool& offer) {
    // Offline, only the notice at index 0 is replayed, and neither stock nor offer changes.
    // Otherwise the reward is added even when no ADManager is found, and the notice at index 2 is
    // shown. Time runs again in both cases.
    if (world().device().reachability() == Reachability::NotReachable) {
        replay(element(AdsResult, 0));
    } else {
        if (auto* ads = world().findObjectOfType<ADManager>()) ads->ShowRewardedAd();
        stock += reward;
        offer = true;
        replay(element(AdsResult, 2));
    }
    world().time().setTimeScale(1);
}

void GamePlay::WatchAdForMissiles() {
    // Stock and offer flag are J3's static members, passed by reference so that watchAd() can
    // change them in place: 3 missiles become 7.
    watchAd(J3::missleAmmo, 4, J3::m);
}
void GamePlay::WatchAdForBullets() {
    watchAd(J3::ammo, 150, J3::b);
}
void GamePlay::WatchAdforHealth() {
    watchAd(J3::health, 50, J3::h);
}

void GamePlay::ScoreUpdate() {
    KeyValueStore& store = world().store();
    // Held at the largest stored value rather than wrapping round to a negative score.
    const std::int64_t sum = std::int64_t(store.getInt(keys::Score)) + 10;
    // The sum is made in 64 bits so that it can pass the limit before being cut: 2147483640 + 10
    // is stored as 2147483647.
    const std::int32_t score = static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX));
    store.setInt(keys::Score, score);
    if (Text* t = Score.get()) t->text = std::to_string(score);
}

} // namespace ip
