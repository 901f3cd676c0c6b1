// Field kinds that say more than their C++ type: values the engine works out and only shows in
// dumps, measures that cannot be negative, and ranges whose ends must come in order. Each is read
// through a codec, so bad level data is one error at the value itself.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <cmath>
#include <optional>
#include <string>

namespace ip {

// Worked out by the engine (an agent's remaining distance, a joint's state); dumps show it,
// level data cannot set it.
template <class V> struct Computed { V value{}; };

template <class V> struct Codec<Computed<V>> {
    static bool read(const Json&, Computed<V>&, FieldReader& r) {
        return r.fail("this field is worked out by the engine and cannot be set"), false;
    }
    static Json write(const Computed<V>& v, const FieldWriter& w) {
        if constexpr (std::is_floating_point_v<V>)
            if (!std::isfinite(v.value)) return nullptr; // JSON has no infinity: unknown reads as null
        return Codec<V>::write(v.value, w);
    }
};

template <class V, class T, class G> void computedField(Fields<T>& f, const char* name, G getter) {
    f.template property<Computed<V>>(
        name, [getter](const T& c) { return Computed<V>{getter(c)}; }, [](T&, Computed<V>) {});
}

// A length, speed or mass: a number, 0 or more. With `Unbounded`, null stands for infinity (a
// breaking force that never breaks).
template <bool Unbounded> struct MeasureOf { float value = 0; };
using Measure = MeasureOf<false>;
using Threshold = MeasureOf<true>;

template <bool Unbounded> struct Codec<MeasureOf<Unbounded>> {
    static bool read(const Json& j, MeasureOf<Unbounded>& out, FieldReader& r) {
        if (Unbounded && j.is_null()) {
            out.value = std::numeric_limits<float>::infinity();
            return true;
        }
        float v = 0;
        if (!Codec<float>::read(j, v, r)) return false;
        if (!(v >= 0))
            return r.fail(Unbounded ? "must be 0 or more, or null for never" : "must be 0 or more"), false;
        out.value = v;
        return true;
    }
    static Json write(MeasureOf<Unbounded> m, const FieldWriter& w) {
        if (!std::isfinite(m.value)) return nullptr;
        return Codec<float>::write(m.value, w);
    }
};

// A level-data measure kept in `member`.
template <class Kind = Measure, class T, class C>
void measureField(Fields<T>& f, const char* name, float C::*member) {
    f.template property<Kind>(
        name, [member](const T& c) { return Kind{c.*member}; },
        [member](T& c, Kind m) { c.*member = m.value; });
}

// Two angles in degrees, lowest first, within -180..180: [min, max].
struct AngleRange {
    float min = 0, max = 0;
    friend bool operator==(const AngleRange&, const AngleRange&) = default;
};

template <> struct Codec<AngleRange> {
    static bool read(const Json& j, AngleRange& out, FieldReader& r) {
        Vec2 v;
        if (!Codec<Vec2>::read(j, v, r)) return false;
        if (v.x > v.y) return r.fail("limits out of order: the lower comes first"), false;
        if (v.x < -180 || v.y > 180) return r.fail("limits must lie within -180 to 180 degrees"), false;
        out = {v.x, v.y};
        return true;
    }
    static Json write(AngleRange a, const FieldWriter& w) { return Codec<Vec2>::write({a.min, a.max}, w); }
};

// Two half-angles in degrees, each 0 to 180: [a, b].
struct HalfAngles {
    float a = 0, b = 0;
};

template <> struct Codec<HalfAngles> {
    static bool read(const Json& j, HalfAngles& out, FieldReader& r) {
        Vec2 v;
        if (!Codec<Vec2>::read(j, v, r)) return false;
        if (!(v.x >= 0 && v.x <= 180 && v.y >= 0 && v.y <= 180))
            return r.fail("half-angles must lie within 0 to 180 degrees"), false;
        out = {v.x, v.y};
        return true;
    }
    static Json write(HalfAngles h, const FieldWriter& w) { return Codec<Vec2>::write({h.a, h.b}, w); }
};

// A direction: any length but zero, kept as given.
struct Direction {
    Vec3 value{0, 0, 1};
};

template <> struct Codec<Direction> {
    static bool read(const Json& j, Direction& out, FieldReader& r) {
        Vec3 v;
        if (!Codec<Vec3>::read(j, v, r)) return false;
        if (!(glm::length(v) > 1e-6f)) return r.fail("a direction must not be zero"), false;
        out.value = v;
        return true;
    }
    static Json write(Direction d, const FieldWriter& w) { return Codec<Vec3>::write(d.value, w); }
};

// Level-data fields of the kinds above kept in plain members: a [min, max] range in two floats,
// a direction in a vector.
template <class T, class C> void angleRangeField(Fields<T>& f, const char* name, float C::*lo, float C::*hi) {
    f.template property<AngleRange>(
        name,
        [lo, hi](const T& c) {
            return AngleRange{c.*lo, c.*hi};
        },
        [lo, hi](T& c, AngleRange r) {
            c.*lo = r.min;
            c.*hi = r.max;
        });
}

template <class T, class C> void directionField(Fields<T>& f, const char* name, Vec3 C::*member) {
    f.template property<Direction>(
        name, [member](const T& c) { return Direction{c.*member}; },
        [member](T& c, Direction d) { c.*member = d.value; });
}

// A point, or null for none.
template <> struct Codec<std::optional<Vec3>> {
    static bool read(const Json& j, std::optional<Vec3>& out, FieldReader& r) {
        if (j.is_null()) {
            out.reset();
            return true;
        }
        Vec3 v;
        if (!Codec<Vec3>::read(j, v, r)) return false;
        out = v;
        return true;
    }
    static Json write(const std::optional<Vec3>& v, const FieldWriter& w) {
        return v ? Codec<Vec3>::write(*v, w) : Json(nullptr);
    }
};

} // namespace ip
