// The sound backend the program uses: the sound device when one opens, otherwise the null backend
// (which keeps exact playing state) after one warning in the log.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <memory>
#include <string>

namespace ip {

// `contentDir` is the folder the clips' file paths are relative to.
std::unique_ptr<AudioBackend> makeSoundBackend(const std::string& contentDir);

} // namespace ip
