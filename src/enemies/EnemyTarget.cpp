#include "enemies/EnemyTarget.h"

#include "enemies/Walkers.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Drawable.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "presentation/LockOnn.h"
#include "robot/Robot.h"
#include "robot/Tags.h"

#include <string>

namespace ip {

void EnemyTarget::DeleteFromJ3EnemyList() {
    Robot::removeEnemy(object());
    DestroyCursor();
    inTargetList = false;
}

Transform* EnemyTarget::findRobotBody() {
    SceneObject* robot = world().findWithTag(tags::J3);
    if (!robot) return nullptr;
    Transform& root = robot->transform();
    for (int i = 0; i < root.childCount(); ++i)
        if (Transform* c = root.child(i); c->object().tag() == tags::J3) return c;
    return &root;
}

template <class T> T* EnemyTarget::own(Own<T>& cache) const {
    const SceneObject& o = object();
    if (cache.version != o.componentsVersion()) {
        cache.found = o.getComponent<T>();
        cache.version = o.componentsVersion();
    }
    return cache.found;
}
template Drawable* EnemyTarget::own(Own<Drawable>&) const;
template AudioSource* EnemyTarget::own(Own<AudioSource>&) const;
template ClipPlayer* EnemyTarget::own(Own<ClipPlayer>&) const;
template CharterScript* EnemyTarget::own(Own<CharterScript>&) const;

void EnemyTarget::MakeCursor() {
    SceneObject* cursor = LockOnn::spawnFor(world(), lockOn, object());
    lockOnCursor = cursor;
    isTarget = true;
    hasLockOn = true;
}

void EnemyTarget::DestroyCursor() {
    if (SceneObject* cursor = lockOnCursor.get()) world().destroy(*cursor);
    hasLockOn = false;
    isTarget = false;
}

void EnemyTarget::SetID(int id) {
    object().setName(object().name() + std::to_string(id));
    nodePath = id;
}

} // namespace ip
