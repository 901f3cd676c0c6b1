/*
 * Turns single JSON values into plain C++ types. A scalar reader checks the JSON type before it
 * calls get, and leaves `out` untouched when it refuses. The false from fail is handed straight
 * up, so a caller can stop at once.
 */
#include "engine/anim/AnimData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ip::anim {

bool DocReader::onlyKeys(const Json& j, const std::string& pointer, const char* what,
                         std::initializer_list<const char*> known) {
    if (!j.is_object()) return fail(pointer, std::string("expected ") + what);
    // Missing keys pass here: the check only catches surplus or misspelt ones, and points at the
    // offending member.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
            return fail(member(pointer, it.key()), "unknown key \"" + it.key() + "\" in " + what);
    return true;
}

bool DocReader::number(const Json& j, const std::string& pointer, float& out) {
    if (!j.is_number()) return fail(pointer, "expected a number");
    const double d = j.get<double>();
    // Compared as a double, before narrowing: 1e39 is finite here but lies past float's maximum of
    // about 3.4e38.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
        return fail(pointer, "number out of range");
    out = static_cast<float>(d);
    return true;
}

bool DocReader::integer(const Json& j, const std::string& pointer, int& out) {
    // get would cut 1.5 to 1, so values written as floating point are refused, 2.0 included.
    if (!j.is_number_integer()) return fail(pointer, "expected an integer");
    const auto v = j.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return fail(pointer, "integer out of range");
    out = static_cast<int>(v);
    return true;
}

bool DocReader::boolean(const Json& j, const std::string& pointer, bool& out) {
    if (!j.is_boolean()) return fail(pointer, "expected true or false");
    out = j.get<bool>();
    return true;
}

bool DocReader::text(const Json& j, const std::string& pointer, std::string& out) {
    if (!j.is_string()) return fail(pointer, "expected a string");
    out = j.get<std::string>();
    return true;
}

bool DocReader::vec3(const Json& j, const std::string& pointer, float out[3]) {
    if (!j.is_array() || j.size() != 3) return fail(pointer, "expected an array of 3 numbers");
    // A bad third element leaves the first two already written, so `out` counts only when this
    // returns true.
    for (std::size_t i = 0; i < 3; ++i)
        if (!number(j[i], element(pointer, i), out[i])) return false;
    return true;
}

} // namespace ip::anim
