// The codecs that move field values between level data (JSON) and C++ members, for the .cpp files
// that define a describe(): Fields<T>'s members are instantiated there. Headers include
// engine/scene/Describe.h instead, which declares Fields<T> and IP_COMPONENT without the JSON
// library. A new value type joins by specialising Codec<V>.
#pragma once

#include "engine/core/TypeInfo.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ip {

// Floats are written through their shortest decimal form, so 0.1f dumps as 0.1; -0 as 0.
inline Json floatJson(float f) {
    // The test also holds for -0.0f, since the two zeros compare equal; the assignment then drops
    // the sign.
    if (f == 0.0f) f = 0.0f;
    // The shortest form of a float takes well under 32 characters, which leaves room for the
    // terminator that to_chars does not write and strtod needs.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    *r.ptr = 0;
    // Going through text picks the double nearest the short decimal: 0.1f becomes "0.1" and then
    // the double 0.1, while plain widening would dump as 0.10000000149011612.
    return Json(std::strtod(buf, nullptr));
}

// Takes only a JSON boolean: 0, 1 and "true" are refused, and out keeps its old value.
template <> struct Codec<bool> {
    static bool read(const Json& j, bool& out, FieldReader& r) {
        if (!j.is_boolean()) return r.fail("expected true or false"), false;
        out = j.get<bool>();
        return true;
    }
    static Json write(bool v, const FieldWriter&) { return v; }
};

template <class I> struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static bool read(const Json& j, I& out, FieldReader& r) {
        if (j.is_number_integer() || j.is_number_unsigned()) {
            if constexpr (std::is_signed_v<I>) {
                auto v = j.get<std::int64_t>();
                // A stored unsigned value above INT64_MAX wraps in the int64 conversion:
                // 18446744073709551615 comes out as -1 and would pass the range check below, so
                // the unsigned value is tested as well.
                if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
                    return r.fail("integer out of range"), false;
                // Compared in 64 bits before narrowing: for an 8-bit signed I, 200 exceeds 127 and
                // is refused, where the cast alone would give -56.
                if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max())
                    return r.fail("integer out of range"), false;
                out = static_cast<I>(v);
            } else {
                if (j.is_number_integer() && j.get<std::int64_t>() < 0)
                    return r.fail("expected a non-negative integer"), false;
                auto v = j.get<std::uint64_t>();
                // For an 8-bit unsigned I, 255 passes and 256 is refused; the cast alone would
                // turn 256 into 0.
                if (v > std::numeric_limits<I>::max()) return r.fail("integer out of range"), false;
                out = static_cast<I>(v);
            }
            return true;
        }
        return r.fail("expected an integer"), false;
    }
    static Json write(I v, const FieldWriter&) { return v; }
};

namespace detail {
// A number beyond the target's range would otherwise become infinity (or undefined behaviour).
template <class F> bool readNumber(const Json& j, F& out, FieldReader& r, const char* expected) {
    if (!j.is_number()) return r.fail(expected), false;
    double d = j.get<double>();
    // The check runs on the double, before the cast: 1e39 exceeds the float maximum of about
    // 3.4e38 and is refused.
    if (std::abs(d) > static_cast<double>(std::numeric_limits<F>::max()))
        return r.fail("number out of range"), false;
    out = static_cast<F>(d);
    return true;
}
} // namespace detail

// Integers are accepted too, since is_number holds for them: 3 reads as 3.0.
template <class F> struct Codec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static bool read(const Json& j, F& out, FieldReader& r) {
        return detail::readNumber(j, out, r, "expected a number");
    }
    static Json write(F v, const FieldWriter&) {
        // Only float takes the short decimal route; a double is handed to JSON unchanged.
        if constexpr (std::is_same_v<F, float>)
            return floatJson(v);
        else
            return v;
    }
};

template <> struct Codec<std::string> {
    static bool read(const Json& j, std::string& out, FieldReader& r) {
        if (!j.is_string()) return r.fail("expected a string"), false;
        out = j.get<std::string>();
        return true;
    }
    static Json write(const std::string& v, const FieldWriter&) { return v; }
};

namespace detail {
// Reads minCount to N numbers into out, with N deduced from the caller's array. Slots past the end
// of a shorter JSON array are not touched, so a caller that allows fewer than N must preset them
// or look at j.size() before using them.
template <std::size_t N>
bool readFloats(const Json& j, float (&out)[N], std::size_t minCount, FieldReader& r) {
    if (!j.is_array() || j.size() < minCount || j.size() > N) {
        r.fail(minCount == N ? "expected an array of " + std::to_string(N) + " numbers"
                             : "expected an array of " + std::to_string(minCount) + " to " +
                                   std::to_string(N) + " numbers");
        return false;
    }
    // Numbers go straight into out, so a bad one leaves the earlier slots already written. The
    // codecs below pass a local array and assign their result only after success.
    for (std::size_t i = 0; i < j.size(); ++i)
        if (!readNumber(j[i], out[i], r, "expected numbers in the array")) return false;
    return true;
}
// Sends each number through floatJson, so vectors, colours and rotations dump with the same short
// decimals as single floats.
inline Json floats(std::initializer_list<float> v) {
    Json a = Json::array();
    for (float f : v)
        a.push_back(floatJson(f));
    return a;
}
} // namespace detail

// Needs exactly two numbers. They are decoded into a local array first, so an error in the second
// does not leave out half changed.
template <> struct Codec<Vec2> {
    static bool read(const Json& j, Vec2& out, FieldReader& r) {
        float f[2];
        if (!detail::readFloats(j, f, 2, r)) return false;
        out = {f[0], f[1]};
        return true;
    }
    static Json write(Vec2 v, const FieldWriter&) { return detail::floats({v.x, v.y}); }
};

template <> struct Codec<Vec3> {
    static bool read(const Json& j, Vec3& out, FieldReader& r) {
        float f[3];
        if (!detail::readFloats(j, f, 3, r)) return false;
        out = {f[0], f[1], f[2]};
        return true;
    }
    static Json write(Vec3 v, const FieldWriter&) { return detail::floats({v.x, v.y, v.z}); }
};

template <> struct Codec<Vec4> {
    static bool read(const Json& j, Vec4& out, FieldReader& r) {
        float f[4];
        if (!detail::readFloats(j, f, 4, r)) return false;
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    static Json write(Vec4 v, const FieldWriter&) { return detail::floats({v.x, v.y, v.z, v.w}); }
};

// Rotations: three numbers are Euler degrees, four are x, y, z, w.
template <> struct Codec<Quat> {
    static bool read(const Json& j, Quat& out, FieldReader& r) {
        float f[4];
        // Accepts three or four numbers. With three, f[3] is never set, so the Euler case has to
        // return before the quaternion is built.
        if (!detail::readFloats(j, f, 3, r)) return false;
        if (j.size() == 3) {
            out = math::fromEuler({f[0], f[1], f[2]});
            return true;
        }
        // The JSON order is x, y, z, w but the constructor takes w first: [0, 0, 0, 1] becomes
        // Quat(1, 0, 0, 0), the identity.
        Quat q(f[3], f[0], f[1], f[2]);
        // Normalising a zero quaternion gives NaN, which would poison every transform below.
        if (glm::length(q) < 1e-6f) return r.fail("a rotation of four numbers must not be all zero"), false;
        // The input need not have unit length: [0, 0, 0, 2] also ends up as the identity.
        out = glm::normalize(q);
        return true;
    }
    // Writes four numbers even for a rotation that was read from three Euler degrees.
    static Json write(Quat q, const FieldWriter&) { return detail::floats({q.x, q.y, q.z, q.w}); }
};

// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <> struct Codec<Color> {
    static bool read(const Json& j, Color& out, FieldReader& r) {
        if (j.is_string()) {
            auto s = j.get<std::string>();
            if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
                // Alpha starts at 1, so the seven-character form, which fills only the first three
                // slots, gives an opaque colour.
                float c[4] = {1, 1, 1, 1};
                // Each pass takes two hex digits after the '#': i = 0, 2, 4 for "#rrggbb", and
                // also 6 for "#rrggbbaa". "#ff8000" gives 255/255, 128/255 and 0/255, about 1,
                // 0.502 and 0.
                for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
                    unsigned v = 0;
                    auto res = std::from_chars(s.data() + 1 + i, s.data() + 3 + i, v, 16);
                    // from_chars stops at the first character that is not a hex digit and still
                    // reports success if it had one, so "1g" is caught only by the end pointer
                    // test.
                    if (res.ec != std::errc() || res.ptr != s.data() + 3 + i)
                        return r.fail("bad colour text"), false;
                    c[i / 2] = static_cast<float>(v) / 255.0f;
                }
                out = {c[0], c[1], c[2], c[3]};
                return true;
            }
            return r.fail("expected a colour as [r, g, b, a] or \"#rrggbb\""), false;
        }
        // The fourth slot keeps its 1 when the array has three numbers, since readFloats leaves it
        // alone.
        float f[4] = {1, 1, 1, 1};
        if (!detail::readFloats(j, f, 3, r)) return false;
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    static Json write(Color c, const FieldWriter&) { return detail::floats({c.r, c.g, c.b, c.a}); }
};

// read fills Rect by position while write names its members, so the two agree only as long as Rect
// lists x, y, width, height in that order.
template <> struct Codec<Rect> {
    static bool read(const Json& j, Rect& out, FieldReader& r) {
        float f[4];
        if (!detail::readFloats(j, f, 4, r)) return false;
        out = {f[0], f[1], f[2], f[3]};
        return true;
    }
    static Json write(Rect v, const FieldWriter&) { return detail::floats({v.x, v.y, v.width, v.height}); }
};

// Reads a name, matched exactly, or the number of a listed enumerator. Both lookups go through
// EnumNames<E>::values, so an enumerator must be in that table to be readable at all.
template <class E> struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool read(const Json& j, E& out, FieldReader& r) {
        if (j.is_string()) {
            for (auto& [v, n] : EnumNames<E>::values)
                if (j.get<std::string>() == n) {
                    out = v;
                    return true;
                }
        } else if (j.is_number_integer()) {
            // A number is compared with the listed values rather than cast, so out can never hold
            // a value outside the table.
            for (auto& [v, n] : EnumNames<E>::values)
                if (static_cast<std::int64_t>(v) == j.get<std::int64_t>()) {
                    out = v;
                    return true;
                }
        }
        // Reached by an unknown name, an unlisted number and any other JSON type alike; the
        // message lists every accepted name in quotes.
        std::string names;
        for (auto& [v, n] : EnumNames<E>::values)
            names += std::string(names.empty() ? "" : ", ") + '"' + n + '"';
        return r.fail("expected one of " + names), false;
    }
    static Json write(E v, const FieldWriter&) {
        for (auto& [e, n] : EnumNames<E>::values)
            if (e == v) return n;
        // A value without a name is still shown in dumps, as its number, but read would refuse
        // that number.
        return static_cast<std::int64_t>(v);
    }
};

// A reference to an object by path. Null and the empty string both clear the handle, and a path
// that does not resolve leaves the old handle in place.
template <> struct Codec<Handle<SceneObject>> {
    static bool read(const Json& j, Handle<SceneObject>& out, FieldReader& r) {
        if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
            out = nullptr;
            return true;
        }
        if (!j.is_string()) return r.fail("expected an object path"), false;
        SceneObject* o = r.resolveObject(j.get<std::string>());
        if (!o) return false;
        out = o;
        return true;
    }
    static Json write(const Handle<SceneObject>& h, const FieldWriter& w) { return w.objectPath(h.get()); }
};

// Same rules for clearing as the object handle above. A component is named by its object's path
// and a type; the reader splits and resolves the text, and this codec supplies the lookup by T and
// checks the type of what comes back.
template <class T> struct Codec<Handle<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static bool read(const Json& j, Handle<T>& out, FieldReader& r) {
        if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
            out = nullptr;
            return true;
        }
        if (!j.is_string()) return r.fail("expected a component reference \"/path:Type\""), false;
        // The lookup given to the reader finds a T on an object it has resolved. A transform is
        // fetched through its own accessor, which returns a reference, so that branch never yields
        // null.
        Component* c = r.resolveComponent(j.get<std::string>(), [](SceneObject& o) -> Component* {
            if constexpr (std::is_same_v<T, Transform>)
                return &o.transform();
            else
                return o.getComponent<T>();
        });
        if (!c) return false;
        // The reader returns a plain Component*, which may be of another type than T, so the cast
        // decides at run time.
        auto* t = dynamic_cast<T*>(c);
        if (!t) {
            // Base kinds (any collider) have no type name of their own.
            std::string kind = "component of that kind";
            // The requires test keeps this compiling for a T that has no kTypeName; the general
            // wording is then used.
            if constexpr (requires { T::kTypeName; }) kind = std::string(T::kTypeName);
            return r.fail("the referenced component is not a " + kind), false;
        }
        out = t;
        return true;
    }
    static Json write(const Handle<T>& h, const FieldWriter& w) {
        if (!h) return nullptr;
        Json p = w.objectPath(&h->object());
        // The type comes from the component itself, not from T, so a handle to a base kind dumps
        // the actual type after the colon. A transform is written as the bare object path.
        if constexpr (!std::is_same_v<T, Transform>) p = p.get<std::string>() + ":" + h->typeName();
        return p;
    }
};

// Null and "" both mean no template, and both are written back as null.
template <> struct Codec<TemplateRef> {
    static bool read(const Json& j, TemplateRef& out, FieldReader& r) {
        if (j.is_null()) {
            out = {};
            return true;
        }
        if (!j.is_string()) return r.fail("expected a template file such as \"templates/bullet\""), false;
        auto p = j.get<std::string>();
        // Only a non-empty path is checked for existence; a missing template leaves out unchanged.
        if (!p.empty() && !r.templateExists(p)) return false;
        out = {p};
        return true;
    }
    static Json write(const TemplateRef& t, const FieldWriter&) {
        return t.path.empty() ? Json(nullptr) : Json(t.path);
    }
};

// Reads element by element with V's own codec, so vectors can nest. An empty array is valid and
// gives an empty vector; one bad element refuses the whole array.
template <class V> struct Codec<std::vector<V>> {
    static bool read(const Json& j, std::vector<V>& out, FieldReader& r) {
        if (!j.is_array()) return r.fail("expected an array"), false;
        // Built on the side and moved into out at the end, so a failure halfway does not disturb
        // the old contents. V must be default constructible.
        std::vector<V> v(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            // std::vector<bool> hands out proxy objects instead of bool&, so its elements cannot
            // be passed to read directly and go through a local.
            if constexpr (std::is_same_v<V, bool>) {
                bool b = false;
                if (!Codec<bool>::read(j[i], b, r)) return false;
                v[i] = b;
            } else if (!Codec<V>::read(j[i], v[i], r)) {
                return false;
            }
        }
        out = std::move(v);
        return true;
    }
    static Json write(const std::vector<V>& v, const FieldWriter& w) {
        Json a = Json::array();
        for (const auto& e : v)
            a.push_back(Codec<V>::write(e, w));
        return a;
    }
};

// The length must be exactly N, with no filling up of short input. As with vectors, out changes
// only when all elements have been read.
template <class V, std::size_t N> struct Codec<std::array<V, N>> {
    static bool read(const Json& j, std::array<V, N>& out, FieldReader& r) {
        if (!j.is_array() || j.size() != N) return r.fail("expected an array of " + std::to_string(N)), false;
        std::array<V, N> v{};
        for (std::size_t i = 0; i < N; ++i)
            if (!Codec<V>::read(j[i], v[i], r)) return false;
        out = std::move(v);
        return true;
    }
    static Json write(const std::array<V, N>& v, const FieldWriter& w) {
        Json a = Json::array();
        for (const auto& e : v)
            a.push_back(Codec<V>::write(e, w));
        return a;
    }
};

// Fields<T>'s members, declared in engine/scene/Describe.h.
namespace detail {
// A property's setter, with or without the reader (a setter that takes it may refuse the value).
template <class T, class V, class S>
bool callSetter(const S& setter, Component& c, const V& v, FieldReader& r) {
    // A setter that takes the reader must return bool, and that result becomes the result of the
    // read. One without it cannot refuse, so the read succeeds. Setters are called through a const
    // reference, so a mutable lambda will not compile.
    if constexpr (std::is_invocable_v<S, T&, V, FieldReader&>)
        return setter(static_cast<T&>(c), v, r);
    else
        setter(static_cast<T&>(c), v);
    return true;
}
} // namespace detail

// Registers a member that needs no checking. The closures go in the order read, write,
// read-with-replay, and they hold only the member pointer; the component is passed in at each
// call. The downcast to T is unchecked, so they must be given components that really are a T.
template <class T> template <class C, class M> Fields<T>& Fields<T>::field(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "member of another class");
    IP_NEEDS_CODEC(M);
    info_.fields.push_back({name,
                            [member](Component& c, const Json& j, FieldReader& r) {
                                // Decodes straight into the member. The codecs in this file assign
                                // their output only once the input is accepted, so a refused value
                                // leaves the member as it was.
                                return Codec<M>::read(j, static_cast<T&>(c).*member, r);
                            },
                            [member](const Component& c, const FieldWriter& w) {
                                return Codec<M>::write(static_cast<const T&>(c).*member, w);
                            },
                            [member](Component& c, const Json& j, FieldReader& r, FieldReplay& out) {
                                M& m = static_cast<T&>(c).*member;
                                if (!Codec<M>::read(j, m, r)) return false;
                                // Keeps a copy of the decoded value, so applying it to another
                                // component needs no JSON and no second decoding.
                                out = [member, v = m](Component& d, FieldReader&) {
                                    static_cast<T&>(d).*member = v;
                                };
                                return true;
                            }});
    return *this;
}

// As above, but with a check that returns an empty string to accept the value or the reason to
// refuse it.
template <class T>
template <class C, class M, class Check>
Fields<T>& Fields<T>::field(const char* name, M C::*member, Check check) {
    static_assert(std::is_base_of_v<C, T>, "member of another class");
    IP_NEEDS_CODEC(M);
    info_.fields.push_back({name,
                            [member, check](Component& c, const Json& j, FieldReader& r) {
                                // Decoded into a local, because the check must run before the
                                // component sees the value.
                                M v{};
                                if (!Codec<M>::read(j, v, r)) return false;
                                if (std::string why = check(v); !why.empty()) return r.fail(why), false;
                                static_cast<T&>(c).*member = std::move(v);
                                return true;
                            },
                            [member](const Component& c, const FieldWriter& w) {
                                return Codec<M>::write(static_cast<const T&>(c).*member, w);
                            },
                            [member, check](Component& c, const Json& j, FieldReader& r, FieldReplay& out) {
                                M v{};
                                if (!Codec<M>::read(j, v, r)) return false;
                                if (std::string why = check(v); !why.empty()) return r.fail(why), false;
                                // Copied here and moved into the replay afterwards; moving first
                                // would leave the member with a moved-from value.
                                static_cast<T&>(c).*member = v;
                                out = [member, v = std::move(v)](Component& d, FieldReader&) {
                                    static_cast<T&>(d).*member = v;
                                };
                                return true;
                            }});
    return *this;
}

// Registers a value reached through a getter and a setter instead of a member pointer. V selects
// the codec and may differ from the type the component stores, as long as the getter's result
// converts to it.
template <class T>
template <class V, class G, class S>
Fields<T>& Fields<T>::property(const char* name, G getter, S setter) {
    IP_NEEDS_CODEC(V);
    info_.fields.push_back({name,
                            [getter, setter](Component& c, const Json& j, FieldReader& r) {
                                // Decoding starts from the current value, so a codec that sets
                                // only part of V would keep the rest. The getter therefore also
                                // runs on reads, not only on dumps.
                                V v = getter(static_cast<const T&>(c));
                                if (!Codec<V>::read(j, v, r)) return false;
                                return detail::callSetter<T>(setter, c, v, r);
                            },
                            [getter](const Component& c, const FieldWriter& w) {
                                return Codec<V>::write(getter(static_cast<const T&>(c)), w);
                            },
                            [getter, setter](Component& c, const Json& j, FieldReader& r, FieldReplay& out) {
                                V v = getter(static_cast<const T&>(c));
                                if (!Codec<V>::read(j, v, r)) return false;
                                // The value as decoded, before the setter: the copy's setter gets what
                                // this one got.
                                out = [setter, v](Component& d, FieldReader& dr) {
                                    // The result is dropped: at replay a refusal can show only
                                    // through what the setter reports to dr.
                                    detail::callSetter<T>(setter, d, v, dr);
                                };
                                // The replay is already filled in at this point, so a refusing
                                // setter returns false with out set.
                                return detail::callSetter<T>(setter, c, v, r);
                            }});
    return *this;
}

// A value shared by the class, shown in dumps only: no read closure is registered. The pointer is
// kept and followed at each write, so the value must outlive info_, and dumps show what it holds
// at that moment.
template <class T> template <class V> Fields<T>& Fields<T>::classField(const char* name, V* value) {
    IP_NEEDS_CODEC(V);
    info_.classFields.push_back({name, [value](const FieldWriter& w) { return Codec<V>::write(*value, w); }});
    return *this;
}

// Stores a callable without arguments; several can be added, and they are kept in the order of the
// calls.
template <class T> template <class F> Fields<T>& Fields<T>::classReset(F reset) {
    info_.classResets.push_back(std::function<void()>(std::move(reset)));
    return *this;
}

// Registers a method to be called by name. Unlike fields, which are appended, registering a name
// again replaces the earlier entry.
template <class T> template <class C> Fields<T>& Fields<T>::operation(const char* name, void (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    info_.operations[name] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
    return *this;
}

// For handlers without a parameter: whatever argument comes with the message is ignored and the
// handler still runs.
template <class T> template <class C> Fields<T>& Fields<T>::message(const char* name, void (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    info_.messages[name] = [fn](Component& c, const MessageArg&) { (static_cast<T&>(c).*fn)(); };
    return *this;
}

// For handlers with one parameter. Reference and const are stripped to get the stored type, so a
// handler taking const std::string& looks for a std::string.
template <class T>
template <class C, class A>
Fields<T>& Fields<T>::message(const char* name, void (C::*fn)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    using Arg = std::remove_cvref_t<A>;
    // Three outcomes: an argument of type Arg is passed on, an empty one calls the handler with a
    // default Arg (0 for an int), and one of another type leaves the handler uncalled. Arg must be
    // default constructible.
    info_.messages[name] = [fn](Component& c, const MessageArg& a) {
        if (const Arg* v = a.get<Arg>())
            (static_cast<T&>(c).*fn)(*v);
        else if (a.empty())
            (static_cast<T&>(c).*fn)(Arg{});
    };
    return *this;
}

} // namespace ip
