// Key: the keyboard keys the game can read. A key's name is its enumerator's name ("W", "Space",
// "Alpha1", "F11"), which is how settings and timelines spell it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// One list drives both the enum and the name table, so the two cannot drift apart. Its parameter
// must not be a key's name: X(X) would turn the key X into the macro given for it.
// clang-format off
#define IP_KEY_LIST(KEY_) \
    KEY_(A) KEY_(B) KEY_(C) KEY_(D) KEY_(E) KEY_(F) KEY_(G) KEY_(H) KEY_(I) KEY_(J) \
    KEY_(K) KEY_(L) KEY_(M) KEY_(N) KEY_(O) KEY_(P) KEY_(Q) KEY_(R) KEY_(S) KEY_(T) \
    KEY_(U) KEY_(V) KEY_(W) KEY_(X) KEY_(Y) KEY_(Z) KEY_(Alpha0) KEY_(Alpha1) KEY_(Alpha2) KEY_(Alpha3) \
    KEY_(Alpha4) KEY_(Alpha5) KEY_(Alpha6) KEY_(Alpha7) KEY_(Alpha8) KEY_(Alpha9) KEY_(Space) KEY_(Escape) KEY_(Return) KEY_(Tab) \
    KEY_(Backspace) KEY_(LeftShift) KEY_(RightShift) KEY_(LeftControl) KEY_(RightControl) KEY_(LeftAlt) KEY_(RightAlt) KEY_(UpArrow) KEY_(DownArrow) KEY_(LeftArrow) \
    KEY_(RightArrow) KEY_(F1) KEY_(F2) KEY_(F3) KEY_(F4) KEY_(F5) KEY_(F6) KEY_(F7) KEY_(F8) KEY_(F9) \
    KEY_(F10) KEY_(F11) KEY_(F12) KEY_(Delete) KEY_(Insert) KEY_(Home) KEY_(End) KEY_(PageUp) KEY_(PageDown) KEY_(Keypad0) \
    KEY_(Keypad1) KEY_(Keypad2) KEY_(Keypad3) KEY_(Keypad4) KEY_(Keypad5) KEY_(Keypad6) KEY_(Keypad7) KEY_(Keypad8) KEY_(Keypad9) KEY_(Minus) \
    KEY_(Equals) KEY_(Comma) KEY_(Period) KEY_(Slash) KEY_(Semicolon) KEY_(Quote) KEY_(LeftBracket) KEY_(RightBracket) KEY_(Backslash) KEY_(BackQuote)
// clang-format on

namespace ip {

enum class Key {
#define IP_KEY_ENUMERATOR(name) name,
    IP_KEY_LIST(IP_KEY_ENUMERATOR)
#undef IP_KEY_ENUMERATOR
};

inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::BackQuote) + 1;

std::optional<Key> keyFromName(std::string_view name);
// "?" for a value outside the enum.
const char* keyName(Key key);

} // namespace ip
