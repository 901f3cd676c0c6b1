// InputSource: something that produces raw input (a timeline, a window's keyboard and mouse, a
// gamepad, a touch overlay). The virtual-input layer polls each source once per frame and the
// source passes what happened through the layer's feed calls.
#pragma once

#include <cstdint>

namespace ip {

class VirtualInput;

class InputSource {
public:
    virtual ~InputSource();
    virtual void poll(VirtualInput& input, std::uint64_t frame) = 0;
};

} // namespace ip
