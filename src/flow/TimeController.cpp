#include "flow/TimeController.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"
#include "flow/Keys.h"
#include "robot/Tags.h"

#include <cmath>
#include <cstdio>

namespace ip {

void TimeController::describe(Fields<TimeController>& f) {
    f.field("timeTM", &TimeController::timeTM)
        .field("timeToCompleteLevels", &TimeController::timeToCompleteLevels)
        .field("timeToCompleteLevel", &TimeController::timeToCompleteLevel)
        .field("buttonPaused", &TimeController::buttonPaused)
        .field("zoomSprite", &TimeController::zoomSprite)
        .field("player1", &TimeController::player1);
    f.classField("isTimeOver", &TimeController::isTimeOver)
        .classField("isGamePaused", &TimeController::isGamePaused);
    f.classReset([] { isTimeOver = isGamePaused = false; });
    f.operation("Pasue", &TimeController::Pasue);
}

void TimeController::onCreate() {
    isTimeOver = false;
    const int n = keys::currentLevelTolerant(world().store());
    for (std::size_t i = 0; i < timeToCompleteLevels.size(); ++i)
        if (static_cast<int>(i) + 1 == n) timeToCompleteLevel = static_cast<float>(timeToCompleteLevels[i]);
}

void TimeController::onStart() {
    isTimeOver = false;
    isGamePaused = false;
    if (auto* audio = getComponent<AudioSource>()) audio->loop = true;
}

std::string TimeController::clockText(float seconds) {
    // Worked in doubles: a level-data limit too large for an int must not overflow the conversion.
    const double t = seconds;
    const double minutes = std::trunc(std::fabs(t / 60));
    double secs = std::fmod(std::trunc(t), 60);
    if (secs == 0) secs = 0; // a negative zero would print as "-0"
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.0f:%.0f", minutes, secs);
    return buf;
}

void TimeController::onFrame() {
    resumeIfRunning();
    // The display shows the time from before this frame's step, so the first frame shows the limit.
    const std::string shown = clockText(timeToCompleteLevel);
    float t = timeToCompleteLevel;
    if (t >= 0 && !isGamePaused) {
        t -= world().time().deltaTime();
        timeToCompleteLevel = t;
    }
    if (t < 0 && !isTimeOver) {
        isTimeOver = true;
        startRoutine(timeOver());
        if (SceneObject* p = player1.get()) p->setActive(false);
    }
    if (Text* text = timeTM.get()) text->text = shown;
}

Routine TimeController::timeOver() {
    co_await wait(0.5);
    if (SceneObject* ui = world().findWithTag(tags::UI))
        if (Transform* panel = ui->transform().child(1)) panel->object().setActive(true);
}

void TimeController::Pasue() {
    isGamePaused = true;
    SceneObject* b = buttonPaused.get();
    hidButton_ = b && b->activeSelf();
    if (b) b->setActive(false);
    SceneObject* z = zoomSprite.get();
    hidZoom_ = z && z->activeSelf();
    if (z) z->setActive(false);
    world().time().setTimeScale(0);
}

// Every way out of a pause (resume, the refill offers, the skip panels, restart) sets the time scale
// back to 1; one pause must not take the level's time limit away for good, so the countdown follows
// the game rather than waiting for the next load.
void TimeController::resumeIfRunning() {
    if (!isGamePaused || world().time().timeScale() == 0) return;
    isGamePaused = false;
    if (SceneObject* b = buttonPaused.get(); b && hidButton_) b->setActive(true);
    if (SceneObject* z = zoomSprite.get(); z && hidZoom_) z->setActive(true);
    hidButton_ = hidZoom_ = false;
}

} // namespace ip
