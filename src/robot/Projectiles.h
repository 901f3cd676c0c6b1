// The projectiles: the robot's pulse-rifle bullet `playerBullet`, the enemies' bullet `Bullet`, and
// the homing missile `Missle`, which damages its own target through a receiver chosen by the tag
// of what it struck.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/TemplateRef.h"
#include "engine/scene/Describe.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ip {

// Shared flight of the two bullets: aimed once at `theTarget`, straight on, gone after `life`.
class BulletFlight : public Behaviour {
public:
    float life = 5;
    int theSpeed = 20;
    Handle<SceneObject> theTarget;
    void SetTarget(SceneObject* newTarget) { theTarget = newTarget; }
    void onStart() override;
    void onFrame() override;

protected:
    template <class T> static void describeFlight(Fields<T>& f);
};

class playerBullet final : public BulletFlight {
    IP_COMPONENT(playerBullet)
public:
    TemplateRef explosion;
    void onTriggerEnter(Collider& other) override;
};

class Bullet final : public BulletFlight {
    IP_COMPONENT(Bullet)
public:
    void onTriggerEnter(Collider& other) override;
};

class Missle final : public Behaviour {
    IP_COMPONENT(Missle)
public:
    TemplateRef explosion;
    float homingTime = 1;
    float life = 10;
    float rotateSpeed = 90;
    float theSpeed = 4;
    Handle<SceneObject> theTarget;
    void SetTarget(SceneObject* newTarget) { theTarget = newTarget; }

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;

    // Who takes a missile's damage, by the tag of the collider it struck: the receiver gets the
    // missile's own target and calls its enemy behaviour's `MissleDamage` when it has one. The
    // enemy types fill this table; an unknown tag deals nothing.
    using Receiver = std::function<void(SceneObject& target)>;
    static void setReceiver(std::string tag, Receiver receiver) {
        receivers()[std::move(tag)] = std::move(receiver);
    }
    static void clearReceivers() { receivers().clear(); }
    // Fills the receiver of `tag` with "the behaviour T on the target, if any: MissleDamage()".
    template <class T> static void receiveWith(std::string tag) {
        setReceiver(std::move(tag), [](SceneObject& target) {
            if (T* enemy = target.getComponent<T>()) enemy->MissleDamage();
        });
    }

private:
    static std::map<std::string, Receiver, std::less<>>& receivers();
};

} // namespace ip
