/*
 * Moves the player between scenes by timers and loading screens. `SplashScreen` reveals its next
 * object after a delay, and `Loading` follows a real asynchronous load. The `FakeLoading` and
 * `CutSceneTimer` families keep their behaviour in a shared base, while each concrete type
 * supplies a constant model of timings and scene numbers.
 */
#include "flow/SceneFlow.h"
#include "engine/scene/Fields.h"
#include "presentation/Cam.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"

#include <algorithm>
#include <string>

namespace ip {

void SplashScreen::describe(Fields<SplashScreen>& f) {
    f.field("Loading", &SplashScreen::Loading);
}

void SplashScreen::onStart() {
    startRoutine(wait());
}

Routine SplashScreen::wait() {
    // The `ip::` is needed because the member `wait` hides the free function of the same name.
    co_await ip::wait(4);
    if (SceneObject* next = Loading.get()) next->setActive(true);
}

void Loading::describe(Fields<Loading>& f) {
    f.field("slider", &Loading::slider)
        .field("percentageText", &Loading::percentageText)
        .field("SceneIndex", &Loading::SceneIndex);
}

void Loading::onStart() {
    startRoutine(loadinglevel(SceneIndex));
}

Routine Loading::loadinglevel(int sceneIndex) {
    co_await ip::wait(1);
    operation_ = world().scenes().loadSceneAsync(sceneIndex);
    // A failed load never reports done; the engine has logged why, and the screen stays as it is.
    while (!operation_->isDone() && !operation_->failed()) {
        // Preparation ends at 0.9; the switch itself is the last tenth.
        const float p = std::clamp(operation_->progress() / 0.9f, 0.0f, 1.0f);
        // A progress of 0.45 becomes 0.5 and shows as "50%"; from 0.9 upwards it shows "100%".
        if (Slider* s = slider.get()) s->setValue(p);
        if (Text* t = percentageText.get()) t->text = std::to_string(static_cast<int>(p * 100)) + "%";
        co_await nextFrame();
    }
}

//                                      step    final text  scene
const FakeLoadingModel LoadingWait::kModel{0.004f, "99 %", 1};
const FakeLoadingModel LoadingWait1::kModel{0.003f, "98 %", 6};

template <class T> void FakeLoading::describeShared(Fields<T>& f) {
    f.field("full", &T::full).field("percentage", &T::percentage).field("exit", &T::exit).field("a", &T::a);
}
void LoadingWait::describe(Fields<LoadingWait>& f) {
    describeShared(f);
}
void LoadingWait1::describe(Fields<LoadingWait1>& f) {
    describeShared(f);
}

void FakeLoading::onFrame() {
    Image* gauge = full.get();
    // Without a gauge nothing fills, so this screen never moves on.
    if (!gauge) return;
    // A player reading the controls help is not carried off the title under it.
    if (Cam::gameState == "controls") return;
    // The step is added per frame, so the duration follows the frame rate: 0.004 fills an empty
    // gauge in about 250 frames, 0.003 in about 334.
    gauge->setFillAmount(gauge->fillAmount() + model_.step);
    a = static_cast<int>(gauge->fillAmount() * 100);
    Text* shown = percentage.get();
    if (shown) shown->text = std::to_string(a);
    // The exact comparison depends on the gauge capping its fill at 1, since steps of 0.003 would
    // not land on it.
    if (gauge->fillAmount() != 1) return;
    if (shown) shown->text = std::string(model_.finalText);
    if (SceneObject* e = exit.get()) e->setActive(false);
    world().scenes().loadScene(model_.targetScene);
}

//                                                     wait  hide first  skip
const CutSceneModel nextsceneFormainmenu::kModel{25, false, -1};
// A skip value of -1 makes `skip` do nothing; this is the one cut-scene with a target, scene 4.
const CutSceneModel nextsceneforattack::kModel{45, false, 4};
const CutSceneModel nextsceneforspaceshipcoming::kModel{25, true, -1};
const CutSceneModel nextsceneforspaceshipinnerview::kModel{25, false, -1};

template <class T> void CutSceneTimer::describeShared(Fields<T>& f) {
    f.field("loadingpanel", &T::loadingpanel);
    f.operation("skip", &T::skip);
}
void nextsceneFormainmenu::describe(Fields<nextsceneFormainmenu>& f) {
    describeShared(f);
    f.field("panel", &nextsceneFormainmenu::panel);
}
void nextsceneforattack::describe(Fields<nextsceneforattack>& f) {
    describeShared(f);
    f.field("panel", &nextsceneforattack::panel);
}
void nextsceneforspaceshipcoming::describe(Fields<nextsceneforspaceshipcoming>& f) {
    describeShared(f);
    f.field("text", &nextsceneforspaceshipcoming::text);
}
void nextsceneforspaceshipinnerview::describe(Fields<nextsceneforspaceshipinnerview>& f) {
    describeShared(f);
    f.field("panel", &nextsceneforspaceshipinnerview::panel);
}

void CutSceneTimer::onStart() {
    world().device().setKeepAwake(true);
    startRoutine(wait());
}

Routine CutSceneTimer::wait() {
    co_await ip::wait(model_.seconds);
    // Both orders end with the object hidden and the loading panel shown; `hideFirst` only decides
    // which happens first.
    if (model_.hideFirst)
        if (SceneObject* h = hidden().get()) h->setActive(false);
    if (SceneObject* l = loadingpanel.get()) l->setActive(true);
    if (!model_.hideFirst)
        if (SceneObject* h = hidden().get()) h->setActive(false);
}

void CutSceneTimer::skip() {
    if (model_.skipScene >= 0) world().scenes().loadScene(model_.skipScene);
}

} // namespace ip
