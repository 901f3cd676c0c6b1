// Shared pieces of the interface tests: a behaviour whose operations record their calls, and a
// fixture that taps the scripted pointer.
#pragma once

#include "support/WorldFixture.h"

#include "engine/math/MathFwd.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiService.h"

#include <string>
#include <vector>

namespace ip::test {

inline std::vector<std::string> calls;

// Stands in for a menu behaviour: every operation notes its name; a click's operation also notes
// which element was selected when it ran.
class Menu : public Behaviour {
    IP_COMPONENT(Menu)
public:
    void SaveSelectedLevel() {
        SceneObject* s = world().ensureService<UiService>().selected();
        calls.push_back("SaveSelectedLevel:" + (s ? s->name() : std::string("none")));
    }
    void AudioControl() { calls.push_back("AudioControl"); }
    void Down() { calls.push_back("Down"); }
    void Up() { calls.push_back("Up"); }
    void Enter() { calls.push_back("Enter"); }
    void Exit() { calls.push_back("Exit"); }
};
inline void Menu::describe(Fields<Menu>& f) {
    f.operation("SaveSelectedLevel", &Menu::SaveSelectedLevel)
        .operation("AudioControl", &Menu::AudioControl)
        .operation("Down", &Menu::Down)
        .operation("Up", &Menu::Up)
        .operation("Enter", &Menu::Enter)
        .operation("Exit", &Menu::Exit);
}

// Notes the pointer hooks it receives as "<object>.<hook>".
class PointerLog : public Behaviour {
    IP_COMPONENT(PointerLog)
public:
    void onPointerEnter(const PointerEvent&) override { note("enter"); }
    void onPointerExit(const PointerEvent&) override { note("exit"); }
    void onPointerDown(const PointerEvent&) override { note("down"); }
    void onPointerUp(const PointerEvent&) override { note("up"); }
    void onPointerClick(const PointerEvent&) override { note("click"); }

private:
    void note(const char* what) { calls.push_back(object().name() + "." + what); }
};
inline void PointerLog::describe(Fields<PointerLog>&) {}

class UiFixture : public WorldFixture {
protected:
    UiFixture() {
        Registry::instance().add<Menu>();
        Registry::instance().add<PointerLog>();
        calls.clear();
    }

    UiService& ui() { return world.ensureService<UiService>(); }

    // Moves the pointer to `at`, presses and releases the primary button there, one frame each.
    void tap(Vec2 at) { pressAndRelease(at, at); }
    void pressAndRelease(Vec2 pressAt, Vec2 releaseAt) {
        auto f = world.time().frameCount();
        script()
            .pointer(f, pressAt)
            .pointerButton(f + 1, 0, true)
            .pointer(f + 2, releaseAt)
            .pointerButton(f + 2, 0, false);
        step(3);
    }
    void moveTo(Vec2 at) {
        script().pointer(world.time().frameCount(), at);
        step();
    }

    // An object with a RectTransform at a fixed place (bottom-left anchored, pixels).
    SceneObject& element(const std::string& name, Transform& parent, Rect at) {
        SceneObject& o = make(name, &parent);
        auto& rt = o.addComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
        rt.position = {at.x, at.y};
        rt.size = {at.width, at.height};
        return o;
    }
    SceneObject& canvas(const std::string& name, int order = 0) {
        SceneObject& o = make(name);
        o.addComponent<Canvas>().order = order;
        return o;
    }
    SceneObject* pick(Vec2 at) {
        auto hit = ui().events().raycast(at);
        return hit ? hit->object.get() : nullptr;
    }
};

} // namespace ip::test
