// TimeController: the level's time limit. It counts the limit of the saved level down on game time,
// shows what is left as minutes:seconds, and when it runs out switches the robot off and brings up
// the time-over panel. Its own pause button freezes the countdown while the game stands still; once
// any resume path has set the game running again the countdown goes on and the button comes back.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <string>
#include <vector>

namespace ip {

class Text;

class TimeController : public Behaviour {
    IP_COMPONENT(TimeController)
public:
    Handle<Text> timeTM;
    std::vector<int> timeToCompleteLevels; // seconds per level, index = level - 1
    float timeToCompleteLevel = 0;         // seconds left in the running level
    static inline bool isTimeOver = false;
    static inline bool isGamePaused = false; // set by the pause button, cleared when the game runs again
    Handle<SceneObject> buttonPaused;
    Handle<SceneObject> zoomSprite; // optional
    Handle<SceneObject> player1;

    void Pasue();

    void onCreate() override;
    void onStart() override;
    void onFrame() override;

    // minutes:seconds of `seconds`, each a plain integer truncated toward zero: 125 is "2:5".
    static std::string clockText(float seconds);

private:
    Routine timeOver();
    void resumeIfRunning();

    // What the pause button hid, to show again when the game runs again.
    bool hidButton_ = false;
    bool hidZoom_ = false;
};

} // namespace ip
