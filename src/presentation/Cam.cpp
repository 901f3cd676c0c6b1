/*
 * Everything here follows one shared string, gameState: onFrame and onGui move it from state to
 * state, and the rest of the class reads it. onAfterFrame uses it to decide whether the camera
 * follows the play position, and onGui uses it to choose one branch per pass that switches the
 * images on and off. The visibility methods mostly take their answer as an argument, but
 * WinCondition and GamePlayIconVisibility look at the state again. Because the string is static,
 * all cameras share it and other code can set it directly.
 */
#include "presentation/Cam.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Fields.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Graphics.h"
#include "robot/Robot.h"
#include "robot/Tags.h"

#include <initializer_list>

namespace ip {

namespace {

// An image whose handle yields nothing is skipped, so a scene may leave some of them unset.
void show(const Handle<Image>& image, bool visible) {
    if (Image* i = image.get()) i->setEnabled(visible);
}

void show(const Handle<Text>& text, bool visible) {
    if (Text* t = text.get()) t->setEnabled(visible);
}

} // namespace

void Cam::describe(Fields<Cam>& f) {
    f.classField("gameState", &Cam::gameState);
    // The state belongs to the class and outlives any one camera, so it needs a reset of its own,
    // to the same value as its initializer.
    f.classReset([] { gameState = "mainMenu"; });
    f.field("allGui", &Cam::allGui)
        .field("bullet", &Cam::bullet)
        .field("cityAudio", &Cam::cityAudio)
        .field("health", &Cam::health)
        .field("iconControls", &Cam::iconControls)
        .field("iconMainMenu", &Cam::iconMainMenu)
        .field("iconRetry", &Cam::iconRetry)
        .field("iconStart", &Cam::iconStart)
        .field("iconVictory", &Cam::iconVictory)
        .field("lockOnGUI", &Cam::lockOnGUI)
        .field("menuControls", &Cam::menuControls)
        .field("menuGameOver", &Cam::menuGameOver)
        .field("missle", &Cam::missle)
        .field("startPos", &Cam::startPos)
        .field("startRot", &Cam::startRot)
        .field("textAmmo", &Cam::textAmmo)
        .field("textHealth", &Cam::textHealth)
        .field("textMissleAmmo", &Cam::textMissleAmmo)
        .field("title", &Cam::title);
    f.operation("CameraMovement", &Cam::CameraMovement).operation("DontDestroyIcons", &Cam::DontDestroyIcons);
}

void Cam::onStart() {
    // The pair that came back from a level makes way for this scene's own.
    for (std::string_view name : {names::oldCamera, names::oldGUI})
        if (SceneObject* old = world().find(name)) world().destroy(*old);
}

void Cam::onFrame() {
    // Asked for on every frame together with the image root, so an allGui that is assigned later
    // is kept as well.
    world().keepAcrossLoads(object());
    DontDestroyIcons();
    // Only victory turns back into the menu here; any other state keeps its value when scene 0 is
    // active.
    if (gameState == "victory" && world().scenes().activeSceneIndex() == 0) gameState = "mainMenu";
    if (gameState == "play" && world().input().getKeyDown(Key::Escape)) world().device().requestQuit();
}

void Cam::onAfterFrame() {
    // Play is the one state that places the camera each frame. The menu and victory placements
    // happen only when CameraMovement is called directly, for example as the operation registered
    // above.
    if (gameState == "play") CameraMovement();
}

void Cam::CameraMovement() {
    if (gameState == "mainMenu" || gameState == "controls") {
        transform().setPositionAndRotation(startPos, startRot);
    } else if (gameState == "victory" || gameState == "play") {
        // Without the marker object the camera stays where it was. In "makeSelection" and
        // "gameOver" neither branch applies, so the last view remains.
        if (SceneObject* at = world().find(names::cameraPos))
            transform().setPositionAndRotation(at->transform().position(), at->transform().rotation());
    }
}

void Cam::DontDestroyIcons() {
    if (SceneObject* gui = allGui.get()) world().keepAcrossLoads(*gui);
}

// Every pass, not only the repaint: the switch (and the emblem's turn) follows how often the
// interface is drawn.
void Cam::onGui() {
    if (gameState == "mainMenu") {
        MainMenuIconVisibility(true);
        ControlsIconVIsibility(false);
        GamePlayIconVisibility(false);
        WinCondition(false);
        MakeSelection(false);
    } else if (gameState == "controls") {
        // The rest of the branch still runs after the change, so the help picture stays up for
        // this pass and the menu appears on the next one.
        if (world().input().getKey(Key::Escape)) gameState = "mainMenu";
        ControlsIconVIsibility(true);
        MainMenuIconVisibility(false);
        GamePlayIconVisibility(false);
        WinCondition(false);
        MakeSelection(false);
    } else if (gameState == "play") {
        GamePlayIconVisibility(true);
        MainMenuIconVisibility(false);
        ControlsIconVIsibility(false);
        MakeSelection(false);
        WinCondition(false);
        // The state changes even when no robot is found. After that this branch is no longer
        // taken, so holding the key does not repeat the step.
        if (world().input().getKey(Key::Escape)) {
            if (SceneObject* robot = world().find(names::J3)) world().destroy(*robot);
            gameState = "makeSelection";
        }
    } else if (gameState == "makeSelection") {
        // Switches on just the two choice icons and leaves all other images as the state before
        // left them.
        MakeSelection(true);
        stopCityAudio();
    } else if (gameState == "gameOver") {
        stopCityAudio();
        GamePlayIconVisibility(false);
        MainMenuIconVisibility(false);
        ControlsIconVIsibility(false);
        // MakeSelection must not be called with false after this: both methods drive the same
        // retry and menu icons, and the later call wins.
        WinCondition(true);
    } else if (gameState == "victory") {
        GamePlayIconVisibility(false);
        MainMenuIconVisibility(false);
        ControlsIconVIsibility(false);
        WinCondition(true);
    }
}

void Cam::MainMenuIconVisibility(bool visible) {
    show(title, visible);
    show(iconStart, visible);
    show(iconControls, visible);
    if (SceneObject* emblem = lockOnGUI.get()) {
        if (auto* r = emblem->getComponent<Drawable>()) r->setEnabled(visible);
        // The turn does not depend on visibility: each call adds 2, so the emblem also turns while
        // hidden, in every state whose branch calls this method.
        emblem->transform().rotate(math::kUp, 2);
    }
}

void Cam::ControlsIconVIsibility(bool visible) {
    if (Image* help = menuControls.get()) {
        help->setEnabled(visible);
        // Negative x and y mirror the picture on both axes, which amounts to a half turn, at a
        // twentieth of its size.
        help->transform().setLocalScale({-0.05f, -0.05f, 0});
    }
}

void Cam::GamePlayIconVisibility(bool visible) {
    show(bullet, visible);
    show(health, visible);
    show(missle, visible);
    show(textHealth, visible);
    show(textAmmo, visible);
    show(textMissleAmmo, visible);
    // Visibility is already set at this point. The numbers are refreshed only in play with the
    // robot present, so once it is gone the texts keep their last values.
    if (gameState != "play" || !world().find(names::J3)) return;
    // The base robot's class-wide counts, whichever model is playing.
    if (Text* t = textHealth.get()) t->text = std::to_string(J3::health);
    if (Text* t = textAmmo.get()) t->text = std::to_string(J3::ammo);
    if (Text* t = textMissleAmmo.get()) t->text = std::to_string(J3::missleAmmo);
}

void Cam::MakeSelection(bool visible) {
    show(iconRetry, visible);
    show(iconMainMenu, visible);
}

// The two title pictures follow gameState and ignore the argument, which matters only for the
// icons. Outside victory it is narrowed to "gameOver": a call with true during play gives true &&
// false, so the icons stay hidden.
void Cam::WinCondition(bool visible) {
    if (gameState == "victory") {
        show(iconVictory, true);
        show(menuGameOver, false);
    } else {
        const bool over = gameState == "gameOver";
        show(menuGameOver, over);
        show(iconVictory, false);
        visible = visible && over;
    }
    show(iconRetry, visible);
    show(iconMainMenu, visible);
}

// Runs on every pass of the ended states, so it must bear being repeated; a missing object or
// audio source is skipped.
void Cam::stopCityAudio() {
    if (SceneObject* o = cityAudio.get())
        if (auto* a = o->getComponent<AudioSource>()) a->stop();
}

} // namespace ip
