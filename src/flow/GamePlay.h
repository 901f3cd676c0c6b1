// GamePlay: the level manager. When the level scene is built it brings out the chosen robot and its
// camera and puts the robot on the saved level's start marker with that level's mission; in play it
// keeps the in-level level buttons in step with the saved keys and answers the interface's buttons
// (pause, resume, restart, menus, skip, help, sky, watch-an-ad offers). Enemies call ScoreUpdate.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/render/Material.h"
#include "engine/scene/Describe.h"

#include <cstdint>
#include <vector>

namespace ip {

class Text;
class Light;
class AudioSource;

class GamePlay : public Behaviour {
    IP_COMPONENT(GamePlay)
public:
    Material Sci_Fi;
    Material night;
    Material Day;
    Handle<Light> Dlight;
    std::vector<Handle<SceneObject>> missions;       // index = level - 1
    std::vector<Handle<SceneObject>> LevelPositions; // index = level - 1
    Handle<SceneObject> Controls;
    std::vector<Handle<SceneObject>> players;        // index = "SelectedVehicle"
    std::vector<Handle<SceneObject>> playersCameras; // same order
    Handle<Text> Score;
    std::vector<Handle<SceneObject>> Levels;       // element k is level k + 2
    std::vector<Handle<SceneObject>> LockedLevels; // same indexing
    std::vector<Handle<SceneObject>> HelpObjects;  // index = level - 1
    std::int32_t abc = 0;                          // the level parsed at set-up
    std::vector<Handle<SceneObject>> AdsResult;    // 0: no network, 2: reward granted
    std::vector<Handle<AudioSource>> allAudioSources;

    void Pause();
    void Resume();
    void MainMenu();
    void Restart();
    void Next();
    void SaveSelectedLevel();
    void Skip();
    void Help();
    void skippanel();
    void skippanel1();
    void skippanel2();
    void hidead();
    void Night();
    void day();
    void SciFi();
    void WatchAdForMissiles();
    void WatchAdForBullets();
    void WatchAdforHealth();
    void ScoreUpdate();
    void Locker();
    void StopAllAudio();
    void res();

    void onCreate() override;
    void onStart() override;
    void onFrame() override;

private:
    Routine show();
    void watchAd(int& stock, int reward, bool& offer);
    SceneObject* pausePanel() const;
};

} // namespace ip
