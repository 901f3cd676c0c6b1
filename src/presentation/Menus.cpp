/*
 * Turns a 3D object into a menu button that answers the pointer. Entering plays the object's own
 * sound and enlarges it, leaving takes that growth back, and a press is matched by the object's
 * name to a game state and a scene to load. Enter and exit work as a pair through growths_, a
 * stack of scale changes not yet undone.
 */
#include "presentation/Menus.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/PointerEvent.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"
#include "engine/scene/SceneManager.h"
#include "presentation/Cam.h"
#include "robot/Tags.h"

namespace ip {

namespace {

const Vec3 kGrowth{0.05f, 0.05f, 0};

void play(const Handle<SceneObject>& holder) {
    if (SceneObject* o = holder.get())
        if (auto* a = o->getComponent<AudioSource>()) a->play();
}

void stop(const Handle<SceneObject>& holder) {
    if (SceneObject* o = holder.get())
        if (auto* a = o->getComponent<AudioSource>()) a->stop();
}

void rename(World& world, std::string_view from, std::string_view to) {
    if (SceneObject* o = world.find(from)) o->setName(std::string(to));
}

} // namespace

void Menus::describe(Fields<Menus>& f) {
    f.field("cityAudio", &Menus::cityAudio).field("menuAudio", &Menus::menuAudio);
}

void Menus::onPointerEnter(const PointerEvent&) {
    if (auto* hover = getComponent<AudioSource>()) hover->play();
    const Vec3 before = transform().localScale();
    transform().setLocalScale(before + kGrowth);
    // The scale is read back from the transform, so the exact comparison on exit is made against
    // what it really holds.
    growths_.push_back({before, transform().localScale()});
}

void Menus::onPointerExit(const PointerEvent&) {
    const Vec3 now = transform().localScale();
    // Icon at 1, grown to 1.05 and untouched since: the exit restores exactly 1 and drops the
    // entry.
    if (!growths_.empty() && growths_.back().after == now) {
        transform().setLocalScale(growths_.back().before);
        growths_.pop_back();
        return;
    }
    // Something else has resized the icon, so the remembered scales no longer apply; the step
    // comes off the current scale instead, 2.05 going to 2.
    growths_.clear();
    transform().setLocalScale(now - kGrowth);
}

void Menus::onPointerDown(const PointerEvent& event) {
    if (event.button != 0) return;
    const std::string& name = object().name();
    if (name == names::iconStart) {
        stop(menuAudio);
        play(cityAudio);
        Cam::gameState = "play";
        world().scenes().loadScene(1);
    } else if (name == names::iconControls) {
        Cam::gameState = "controls";
    } else if (name == names::iconRetry) {
        Cam::gameState = "play";
        play(cityAudio);
        world().scenes().loadScene(1);
    } else if (name == names::iconMainMenu) {
        Cam::gameState = "mainMenu";
        // The menu scene's own camera and image root remove this pair before their first frame.
        rename(world(), names::Camera, names::oldCamera);
        rename(world(), names::allGUI, names::oldGUI);
        world().scenes().loadScene(0);
    }
}

} // namespace ip
