// One libFuzzer program per target; IRONPULSE_FUZZ_TARGET names it.
#include "targets/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return ip::fuzz::IRONPULSE_FUZZ_TARGET(data, size);
}
