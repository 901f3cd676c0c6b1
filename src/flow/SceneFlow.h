// The chain of scenes: the splash timer, the loading screens (one follows a real asynchronous load,
// two fake their progress frame by frame) and the cut-scene timers. A cut-scene timer only reveals
// its loading panel; the loading behaviour on that panel loads the next scene once it is active.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <memory>
#include <string_view>

namespace ip {

class AsyncLoad;
class Image;
class Slider;
class Text;

class SplashScreen final : public Behaviour {
    IP_COMPONENT(SplashScreen)
public:
    Handle<SceneObject> Loading; // shown when the splash ends

    void onStart() override;

private:
    Routine wait();
};

class Loading final : public Behaviour {
    IP_COMPONENT(Loading)
public:
    Handle<Slider> slider;
    Handle<Text> percentageText;
    int SceneIndex = 0;

    void onStart() override;

    // The load under way, once the screen has asked for it.
    const AsyncLoad* operation() const { return operation_.get(); }

private:
    Routine loadinglevel(int sceneIndex);
    std::shared_ptr<AsyncLoad> operation_;
};

// How the two fake loading screens differ.
struct FakeLoadingModel {
    float step;                 // fill added per frame
    std::string_view finalText; // replaces the counter on the frame the gauge is full
    int targetScene;
};

// Progress is counted in frames, so it runs on while the game is paused.
class FakeLoading : public Behaviour {
public:
    Handle<Image> full; // the gauge
    Handle<Text> percentage;
    Handle<SceneObject> exit; // hidden when the gauge is full
    int a = 0;                // the percentage shown

    void onFrame() override;

protected:
    explicit FakeLoading(const FakeLoadingModel& model) : model_(model) {}
    template <class T> static void describeShared(Fields<T>& f);

private:
    const FakeLoadingModel& model_;
};

class LoadingWait final : public FakeLoading {
    IP_COMPONENT(LoadingWait)
public:
    static const FakeLoadingModel kModel;
    LoadingWait() : FakeLoading(kModel) {}
};

class LoadingWait1 final : public FakeLoading {
    IP_COMPONENT(LoadingWait1)
public:
    static const FakeLoadingModel kModel;
    LoadingWait1() : FakeLoading(kModel) {}
};

// How the four cut-scene timers differ.
struct CutSceneModel {
    double seconds; // how long the cut-scene plays
    bool hideFirst; // hides its object before showing the loading panel
    int skipScene;  // what `skip` loads; -1 when the cut-scene cannot be skipped
};

class CutSceneTimer : public Behaviour {
public:
    Handle<SceneObject> loadingpanel; // shown when the cut-scene ends

    void onStart() override;
    void skip();

protected:
    explicit CutSceneTimer(const CutSceneModel& model) : model_(model) {}
    // The object hidden when the cut-scene ends.
    virtual Handle<SceneObject>& hidden() = 0;
    template <class T> static void describeShared(Fields<T>& f);

private:
    Routine wait();
    const CutSceneModel& model_;
};

class nextsceneFormainmenu final : public CutSceneTimer {
    IP_COMPONENT(nextsceneFormainmenu)
public:
    static const CutSceneModel kModel;
    nextsceneFormainmenu() : CutSceneTimer(kModel) {}
    Handle<SceneObject> panel;

protected:
    Handle<SceneObject>& hidden() override { return panel; }
};

class nextsceneforattack final : public CutSceneTimer {
    IP_COMPONENT(nextsceneforattack)
public:
    static const CutSceneModel kModel;
    nextsceneforattack() : CutSceneTimer(kModel) {}
    Handle<SceneObject> panel;

protected:
    Handle<SceneObject>& hidden() override { return panel; }
};

class nextsceneforspaceshipcoming final : public CutSceneTimer {
    IP_COMPONENT(nextsceneforspaceshipcoming)
public:
    static const CutSceneModel kModel;
    nextsceneforspaceshipcoming() : CutSceneTimer(kModel) {}
    Handle<SceneObject> text;

protected:
    Handle<SceneObject>& hidden() override { return text; }
};

class nextsceneforspaceshipinnerview final : public CutSceneTimer {
    IP_COMPONENT(nextsceneforspaceshipinnerview)
public:
    static const CutSceneModel kModel;
    nextsceneforspaceshipinnerview() : CutSceneTimer(kModel) {}
    Handle<SceneObject> panel;

protected:
    Handle<SceneObject>& hidden() override { return panel; }
};

} // namespace ip
