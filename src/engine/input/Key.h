// Key: the keyboard keys the game can read. A key's name is its enumerator's name ("W", "Space",
// "Alpha1", "F11"), which is how settings and timelines spell it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// One list drives both the enum and the name table, so the two cannot drift apart.
// clang-format off
#define IP_KEY_LIST(X) \
    X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) \
    X(K) X(L) X(M) X(N) X(O) X(P) X(Q) X(R) X(S) X(T) \
    X(U) X(V) X(W) X(X) X(Y) X(Z) X(Alpha0) X(Alpha1) X(Alpha2) X(Alpha3) \
    X(Alpha4) X(Alpha5) X(Alpha6) X(Alpha7) X(Alpha8) X(Alpha9) X(Space) X(Escape) X(Return) X(Tab) \
    X(Backspace) X(LeftShift) X(RightShift) X(LeftControl) X(RightControl) X(LeftAlt) X(RightAlt) X(UpArrow) X(DownArrow) X(LeftArrow) \
    X(RightArrow) X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) \
    X(F10) X(F11) X(F12) X(Delete) X(Insert) X(Home) X(End) X(PageUp) X(PageDown) X(Keypad0) \
    X(Keypad1) X(Keypad2) X(Keypad3) X(Keypad4) X(Keypad5) X(Keypad6) X(Keypad7) X(Keypad8) X(Keypad9) X(Minus) \
    X(Equals) X(Comma) X(Period) X(Slash) X(Semicolon) X(Quote) X(LeftBracket) X(RightBracket) X(Backslash) X(BackQuote)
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
