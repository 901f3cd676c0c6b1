/*
 * Reaches the transform and world through the owning object, which must be set for both, and
 * passes enable switches on to the world.
 */
#include "engine/core/Component.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeInfo.h"
#include "engine/core/World.h"

namespace ip {

Component::~Component() = default;

Transform& Component::transform() const {
    return object_->transform();
}
World& Component::world() const {
    return object_->world();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Without an object only the flag changes; there is no world to tell yet.
    if (object_) object_->world().refreshLive(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && !object_->isDestroyed() && object_->activeInHierarchy();
}

const std::string& Component::typeName() const {
    return type().name;
}

} // namespace ip
