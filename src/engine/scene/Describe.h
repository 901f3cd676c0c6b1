// Describe: what a component header needs to declare itself: IP_COMPONENT and the Fields<T> builder
// its describe() fills. Field values move through Codec<V>, declared here and defined (with the JSON
// library) in engine/scene/Fields.h, which only the .cpp file holding a describe() body includes, so
// the many files that just use a component never compile the JSON library.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/SceneObject.h"
#include "engine/core/TemplateRef.h"
#include "engine/core/TypeInfo.h"
#include "engine/math/Math.h"

#include <nlohmann/json_fwd.hpp>

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ip {

using Json = nlohmann::json;

// Names of an enum's values for level data: specialise with a static `values` array of
// std::pair<E, const char*>.
template <class E> struct EnumNames;

// How values of V are read from and written to level data; defined in engine/scene/Fields.h.
template <class V, class = void> struct Codec;

// Whether V's codec is visible here: the failure a describe() body meets in a file that forgot
// engine/scene/Fields.h, or for a value type nobody taught the loader.
template <class V>
concept HasCodec = requires {
    sizeof(Codec<V>);
};
#define IP_NEEDS_CODEC(V)                                                                                    \
    static_assert(::ip::HasCodec<V>, "no Codec for this field's type: the .cpp file that defines "           \
                                     "describe() includes engine/scene/Fields.h, and a new value type "      \
                                     "specialises Codec<V>")

template <class T> class Fields {
public:
    explicit Fields(TypeInfo& info) : info_(info) {}

    template <class C, class M> Fields& field(const char* name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>, "member of another class");
        IP_NEEDS_CODEC(M);
        info_.fields.push_back({name,
                                [member](Component& c, const Json& j, FieldReader& r) {
                                    return Codec<M>::read(j, static_cast<T&>(c).*member, r);
                                },
                                [member](const Component& c, const FieldWriter& w) {
                                    return Codec<M>::write(static_cast<const T&>(c).*member, w);
                                },
                                [member](Component& c, const Json& j, FieldReader& r, FieldReplay& out) {
                                    M& m = static_cast<T&>(c).*member;
                                    if (!Codec<M>::read(j, m, r)) return false;
                                    out = [member, v = m](Component& d, FieldReader&) {
                                        static_cast<T&>(d).*member = v;
                                    };
                                    return true;
                                }});
        return *this;
    }

    // A field whose level-data value must also pass `check`, which names what is wrong ("must be above
    // 0") or returns "" for a good value. Dumps write it like any field.
    template <class C, class M, class Check> Fields& field(const char* name, M C::*member, Check check) {
        static_assert(std::is_base_of_v<C, T>, "member of another class");
        IP_NEEDS_CODEC(M);
        info_.fields.push_back(
            {name,
             [member, check](Component& c, const Json& j, FieldReader& r) {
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
                 static_cast<T&>(c).*member = v;
                 out = [member, v = std::move(v)](Component& d, FieldReader&) {
                     static_cast<T&>(d).*member = v;
                 };
                 return true;
             }});
        return *this;
    }

    // A field reached through accessors: getter(const T&) -> V, setter(T&, V). A setter that also
    // takes the reader, setter(T&, V, FieldReader&) -> bool, may refuse the value (after r.fail).
    template <class V, class G, class S> Fields& property(const char* name, G getter, S setter) {
        IP_NEEDS_CODEC(V);
        info_.fields.push_back(
            {name,
             [getter, setter](Component& c, const Json& j, FieldReader& r) {
                 V v = getter(static_cast<const T&>(c));
                 if (!Codec<V>::read(j, v, r)) return false;
                 return set(setter, c, v, r);
             },
             [getter](const Component& c, const FieldWriter& w) {
                 return Codec<V>::write(getter(static_cast<const T&>(c)), w);
             },
             [getter, setter](Component& c, const Json& j, FieldReader& r, FieldReplay& out) {
                 V v = getter(static_cast<const T&>(c));
                 if (!Codec<V>::read(j, v, r)) return false;
                 // The value as decoded, before the setter: the copy's setter
                 // gets what this one got.
                 out = [setter, v](Component& d, FieldReader& dr) { set(setter, d, v, dr); };
                 return set(setter, c, v, r);
             }});
        return *this;
    }

    // Class-wide (static) state: shown in dumps.
    template <class V> Fields& classField(const char* name, V* value) {
        IP_NEEDS_CODEC(V);
        info_.classFields.push_back(
            {name, [value](const FieldWriter& w) { return Codec<V>::write(*value, w); }});
        return *this;
    }
    // Puts class-wide state back as a fresh program run would find it (tests only).
    Fields& classReset(std::function<void()> reset) {
        info_.classResets.push_back(std::move(reset));
        return *this;
    }

    template <class C> Fields& operation(const char* name, void (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>);
        info_.operations[name] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
        return *this;
    }

    template <class C> Fields& message(const char* name, void (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>);
        info_.messages[name] = [fn](Component& c, const std::any&) { (static_cast<T&>(c).*fn)(); };
        return *this;
    }
    template <class C, class A> Fields& message(const char* name, void (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>);
        using Arg = std::remove_cvref_t<A>;
        info_.messages[name] = [fn](Component& c, const std::any& a) {
            if (const Arg* v = std::any_cast<Arg>(&a))
                (static_cast<T&>(c).*fn)(*v);
            else if (!a.has_value())
                (static_cast<T&>(c).*fn)(Arg{});
        };
        return *this;
    }

private:
    template <class V, class S> static bool set(const S& setter, Component& c, const V& v, FieldReader& r) {
        if constexpr (std::is_invocable_v<S, T&, V, FieldReader&>)
            return setter(static_cast<T&>(c), v, r);
        else
            setter(static_cast<T&>(c), v);
        return true;
    }

    TypeInfo& info_;
};

// Declares the type name and type() of a component class; the class also defines
// `static void describe(ip::Fields<T>&)`.
#define IP_COMPONENT(T)                                                                                      \
public:                                                                                                      \
    static constexpr std::string_view kTypeName = #T;                                                        \
    const ::ip::TypeInfo& type() const override {                                                            \
        return ::ip::typeInfoOf<T>();                                                                        \
    }                                                                                                        \
    static void describe(::ip::Fields<T>& f);                                                                \
                                                                                                             \
private:

} // namespace ip
