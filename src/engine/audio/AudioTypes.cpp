#include "engine/audio/AudioTypes.h"

#include "engine/scene/Registry.h"

namespace ip {

void registerAudioTypes() {}

} // namespace ip
