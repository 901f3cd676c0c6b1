// The families' own-component look-ups, kept apart from EnemyTarget.cpp so that the lock-on code does
// not compile the renderer, sound, clip and walker headers.
#include "enemies/EnemyTarget.h"
#include "enemies/Walkers.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Drawable.h"

namespace ip {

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

} // namespace ip
