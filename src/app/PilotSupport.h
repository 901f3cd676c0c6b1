// What the pilot's parts share: its pace, small geometry, and how it reads enemies, robots and the
// interface's bindings. Only the pilot's own sources include it.
#pragma once

#include "app/Pilot.h"

#include "enemies/EyeBot.h"
#include "enemies/SentryGun.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiService.h"
#include "flow/Keys.h"
#include "flow/LevelCounter.h"
#include "flow/MainMenu.h"
#include "flow/TimeController.h"
#include "presentation/Menus.h"
#include "robot/Robot.h"
#include "robot/Tags.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace ip::app::pilot {

inline constexpr int kRetries = 3;
// Frames between two presses on the interface: time for it to answer, and a person's pace.
inline constexpr std::uint64_t kTapGap = 40;
// A scene is looked at for this long before the first press.
inline constexpr std::uint64_t kFirstLook = 30;
inline constexpr float kPi = 3.14159265f;

inline float headingOf(Vec3 v) {
    return std::atan2(v.x, v.z) * 180.0f / kPi;
}

inline float wrapDegrees(float a) {
    while (a > 180)
        a -= 360;
    while (a < -180)
        a += 360;
    return a;
}

inline float flatDistance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

inline bool isNumber(const std::string& s) {
    return !s.empty() && s.size() < 6 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

inline bool bindingCalls(const OperationBinding& b, const std::string& operation, const std::string& type) {
    for (const OperationCall& c : b.calls)
        if (c.operation == operation && (type.empty() || c.type == type)) return true;
    return false;
}

inline bool bindingCallsPrefix(const OperationBinding& b, const std::string& prefix) {
    for (const OperationCall& c : b.calls)
        if (c.operation.rfind(prefix, 0) == 0) return true;
    return false;
}

template <class T> const T* liveOn(const SceneObject& o) {
    for (const auto& c : o.components())
        if (const auto* t = dynamic_cast<const T*>(c.get()); t && t->isActiveAndEnabled()) return t;
    return nullptr;
}

// The object that takes a press landing on `o`: the nearest one up the tree with a live control.
inline const SceneObject* controlFor(const SceneObject* o) {
    for (; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr)
        if (liveOn<Button>(*o) || liveOn<Toggle>(*o) || liveOn<PointerBindings>(*o) || liveOn<Menus>(*o))
            return o;
    return nullptr;
}

// A missile deals damage by the tag of what it strikes; the stand-alone turrets carry none of these.
inline bool missileKills(const SceneObject& enemy) {
    for (std::string_view t :
         {tags::eyeBot, tags::eyebotsingle, tags::eyebotwalk, tags::sentryGunMech, tags::sentryGun})
        if (enemy.tag() == t) return true;
    return false;
}

inline bool isActive(const Handle<SceneObject>& h) {
    SceneObject* o = h.get();
    return o && o->activeInHierarchy();
}

// What an enemy is up to; enemies that are dying or gone are not foes any more.
struct Foe {
    SceneObject* object = nullptr;
    float listRange = 0;
    bool alive = false;
};

inline Foe foeOf(SceneObject& o) {
    if (auto* s = o.getComponent<SentryGunBase>()) return {&o, s->model().listRange, s->state != "die"};
    if (auto* e = o.getComponent<EyeBotBase>()) return {&o, e->model().listRange, e->state != "die"};
    return {};
}

// Into `out`, whose room is kept from frame to frame.
inline void foesIn(World& world, std::vector<Foe>& out) {
    out.clear();
    for (SentryGunBase* s : world.findObjectsOfType<SentryGunBase>())
        if (s->state != "die") out.push_back({&s->object(), s->model().listRange, true});
    for (EyeBotBase* e : world.findObjectsOfType<EyeBotBase>())
        if (e->state != "die") out.push_back({&e->object(), e->model().listRange, true});
}

inline std::vector<Foe> foesIn(World& world) {
    std::vector<Foe> out;
    foesIn(world, out);
    return out;
}

// The robot's stocks, wherever its model keeps them.
struct Stocks {
    int health, ammo, missiles, startHealth;
    bool h, b, m;
};

inline Stocks stocksOf(Robot& r) {
    if (dynamic_cast<J3*>(&r))
        return {J3::health, J3::ammo, J3::missleAmmo, J3::kModel.startHealth, J3::h, J3::b, J3::m};
    auto& v = static_cast<VariantRobot&>(r);
    return {v.health, v.ammo, v.missleAmmo, r.model().startHealth, v.h, v.b, v.m};
}

inline const char* outcomeWord(Pilot::Outcome o) {
    switch (o) {
    case Pilot::Outcome::Won:
        return "won";
    case Pilot::Outcome::Lost:
        return "lost";
    case Pilot::Outcome::Timeout:
    case Pilot::Outcome::None:
        break;
    }
    return "timeout";
}

} // namespace ip::app::pilot
