/*
 * Converts between keys and their names through a table generated from IP_KEY_LIST and indexed by
 * enumerator value; name lookup is an exact, case-sensitive scan.
 */
#include "engine/input/Key.h"

#include <iterator>
#include <optional>

namespace ip {

namespace {
constexpr const char* kKeyNames[] = {
#define IP_KEY_NAME(name) #name,
    IP_KEY_LIST(IP_KEY_NAME)
#undef IP_KEY_NAME
};
// Breaks the build if a key is added after BackQuote, from which kKeyCount is derived.
static_assert(std::size(kKeyNames) == kKeyCount);
} // namespace

std::optional<Key> keyFromName(std::string_view name) {
    for (std::size_t i = 0; i < kKeyCount; ++i)
        if (name == kKeyNames[i]) return static_cast<Key>(i);
    return std::nullopt;
}

const char* keyName(Key key) {
    auto index = static_cast<std::size_t>(key);
    return index < kKeyCount ? kKeyNames[index] : "?";
}

} // namespace ip
