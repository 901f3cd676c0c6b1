/*
 * Adds AudioSource to the shared component registry, the one type registered here.
 */
#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioSource.h"
#include "engine/scene/Registry.h"

namespace ip {

void registerAudioTypes() {
    Registry::instance().add<AudioSource>();
}

} // namespace ip
