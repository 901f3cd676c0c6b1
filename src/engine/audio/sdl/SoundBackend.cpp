/*
 * Turns a failed device open into a log warning rather than an error for the caller, who gets a
 * backend on either path.
 */
#include "engine/audio/sdl/SoundBackend.h"

#include "engine/audio/sdl/SdlAudioBackend.h"
#include "engine/core/Log.h"

#include <memory>

namespace ip {

std::unique_ptr<AudioBackend> makeSoundBackend(const std::string& contentDir) {
    std::string error;
    if (auto device = SdlAudioBackend::open(contentDir, error)) {
        Log::info("audio: sound device open (" + std::to_string(device->sampleRate()) + " Hz, " +
                  std::to_string(device->deviceChannels()) + " channels)");
        // Moves the local out as a base-class pointer, so the caller becomes the owner.
        return device;
    }
    Log::warning("audio: no sound device (" + error + "); sound is off");
    return std::make_unique<NullAudioBackend>();
}

} // namespace ip
