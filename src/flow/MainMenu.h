// The main menu scene: the title screen's press-and-hold starter (`HoldToStart`) and the menu
// manager (`UI_Manager`) with the robot showroom, the level selection, the difficulty buttons, the
// store pages and quit. Every value comes from the saved store at the moment it is needed.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ip {

class Text;
class Image;
class CanvasGroup;

class UI_Manager : public Behaviour {
    IP_COMPONENT(UI_Manager)
public:
    Handle<SceneObject> CarsSelection; // children "Next" and "Previous" page the showroom
    Handle<SceneObject> LevelSelection;
    std::int32_t CurrentActiveCarIndex = 0; // index into Cars and Price; set from the store at start
    Handle<SceneObject> LockIcon;
    Handle<SceneObject> SelectButton; // its child "Text" holds the label that decides a press
    std::vector<Handle<SceneObject>> Cars;
    std::vector<Handle<SceneObject>> Levels;       // element k is level k + 2
    std::vector<Handle<SceneObject>> LockedLevels; // same indexing
    Handle<SceneObject> LoadingScreen;
    TextureRef Selectb; // main button look for an open robot
    TextureRef wachadd; // ... and for a locked one
    Handle<SceneObject> watchAdPanel;
    Handle<Text> scoreText;
    Handle<Text> priceText;
    std::vector<std::int32_t> Price;

    static constexpr const char* kSelect = "Select";
    static constexpr const char* kWatchAdToUnlock = "Watch Ad To Unlock";
    static constexpr int kLevelScene = 6;
    static constexpr float kLoadingSeconds = 6;

    void Next();
    void Previous();
    void SaveSelectedVehicleAndAds();
    void SaveSelectedLevel();
    void Watchad();
    void Easy();
    void Hard();
    void RateUs();
    void ad1();
    void Exit();
    // Buttons of the menu that do nothing.
    void Backad() {}
    void More() {}
    void Quitad() {}
    void no() {}
    void ad3() {}
    void ad4() {}
    void Locker();
    void CarsLocker();
    void HideInactiveCarsAndShowActiveOnly();

    void onStart() override;
    void onFrame() override;

private:
    Routine loadwait();
    int carCount() const { return static_cast<int>(Cars.size()); }
    std::optional<std::int32_t> priceOf(std::int32_t car) const;
    void showPrice(std::int32_t car);
    Text* label() const;
    void openStorePage(const std::string& address, const char* which);
};

class HoldToStart : public Behaviour {
    IP_COMPONENT(HoldToStart)
public:
    Handle<Image> img; // the hold gauge; its fill shows what is left
    float i = 1;       // the gauge value
    Handle<CanvasGroup> start;
    Handle<SceneObject> LoadingScreen;
    Handle<SceneObject> tap; // the blinking prompt

    static constexpr float kStep = 0.02f;

    void Down();
    void UP() {}

    void onStart() override;

private:
    Routine blink();
    Routine fillip();
};

} // namespace ip
