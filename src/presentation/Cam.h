// Cam: the game camera. It owns the game-state string, places the camera by that state and switches
// the on-screen images (title, menu icons, controls help, in-play counters, game-over and victory
// titles) on every immediate-mode pass. The camera and its image root survive scene loads; when the
// menu scene comes back, its own fresh pair removes the surviving one ("oldCamera", "oldGUI").
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

#include <string>

namespace ip {

class Image;
class Text;

class Cam : public Behaviour {
    IP_COMPONENT(Cam)
public:
    // One of "mainMenu", "controls", "play", "makeSelection", "gameOver", "victory".
    static inline std::string gameState = "mainMenu";

    // Level data.
    Handle<SceneObject> allGui; // root of the images; kept across scene loads
    Handle<Image> bullet;
    Handle<SceneObject> cityAudio; // its audio source is stopped when play ends
    Handle<Image> health;
    Handle<Image> iconControls;
    Handle<Image> iconMainMenu;
    Handle<Image> iconRetry;
    Handle<Image> iconStart;
    Handle<Image> iconVictory;
    Handle<SceneObject> lockOnGUI; // title emblem with a renderer
    Handle<Image> menuControls;
    Handle<Image> menuGameOver;
    Handle<Image> missle;
    Vec3 startPos{-22.6f, 7.25f, 41.71f};
    Quat startRot = math::fromEuler({0, 143.2f, 0});
    Handle<Text> textAmmo;
    Handle<Text> textHealth;
    Handle<Text> textMissleAmmo;
    Handle<Image> title;

    void onStart() override;
    void onFrame() override;
    void onAfterFrame() override;
    void onGui() override;

    void CameraMovement();
    void DontDestroyIcons();
    void MainMenuIconVisibility(bool visible);
    void ControlsIconVIsibility(bool visible);
    void GamePlayIconVisibility(bool visible);
    void MakeSelection(bool visible);
    void WinCondition(bool visible);

private:
    void stopCityAudio();
};

} // namespace ip
