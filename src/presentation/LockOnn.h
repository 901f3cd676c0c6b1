// LockOnn: the lock-on cursor an enemy spawns at the camera once it becomes the robot's selected
// target. It flies to the enemy while the enemy is on screen, shrinking to the distance left, then
// clings to it facing the camera until the enemy side destroys it.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/TemplateRef.h"
#include "engine/scene/Describe.h"

#include <string>

namespace ip {

class LockOnn : public Behaviour {
    IP_COMPONENT(LockOnn)
public:
    float lockOnScale = 0.5f;
    float rotateSpeed = 180;
    std::string state = "follow"; // "follow" or "attatch"
    float theSpeed = 15;
    Handle<SceneObject> theTarget; // written by the enemy that spawns the cursor

    void onStart() override;
    void onFrame() override;

    void LockOnMovement();
    void Shrink(float dist);
    void SetTarget(Handle<SceneObject> newTarget);
    // A cursor from `cursorTemplate`, starting at the main camera and flying to `target`; nullptr
    // without a camera tagged "MainCamera" or a template.
    static SceneObject* spawnFor(World& world, const TemplateRef& cursorTemplate, SceneObject& target);
};

} // namespace ip
