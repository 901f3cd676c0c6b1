// Describe: what a component header needs to declare itself: IP_COMPONENT and the Fields<T> builder
// its describe() fills. Fields<T>'s members, the type table they fill (engine/core/TypeInfo.h) and
// the codecs that move field values (Codec<V>, declared here) are defined in engine/scene/Fields.h,
// which only the .cpp file holding a describe() body includes, so the many files that just use a
// component compile neither the JSON library nor the table's maps and functions. A header that
// declares a codec includes engine/scene/JsonFwd.h to name Json.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/SceneObject.h"
#include "engine/core/TemplateRef.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ip {

// Names of an enum's values for level data: specialise with a static `values` array of
// std::pair<E, const char*>.
template <class E> struct EnumNames;

// How values of V are read from and written to level data; defined in engine/scene/Fields.h.
template <class V, class = void> struct Codec;

// Whether V's codec is visible here: the failure a describe() body meets for a value type nobody
// taught the loader. (A file that defines describe() without engine/scene/Fields.h fails to link,
// naming the Fields<T> member it lacks.)
template <class V>
concept HasCodec = requires {
    sizeof(Codec<V>);
};
#define IP_NEEDS_CODEC(V)                                                                                    \
    static_assert(::ip::HasCodec<V>, "no Codec for this field's type: the .cpp file that defines "           \
                                     "describe() includes engine/scene/Fields.h, and a new value type "      \
                                     "specialises Codec<V>")

struct TypeInfo;
class FieldReader;
class FieldWriter;

// Fills a TypeInfo from a describe() body. The members are defined in engine/scene/Fields.h, with
// the codecs, so only the .cpp file holding a describe() body compiles them.
template <class T> class Fields {
public:
    explicit Fields(TypeInfo& info) : info_(info) {}

    template <class C, class M> Fields& field(const char* name, M C::*member);
    // A field whose level-data value must also pass `check`, which names what is wrong ("must be above
    // 0") or returns "" for a good value. Dumps write it like any field.
    template <class C, class M, class Check> Fields& field(const char* name, M C::*member, Check check);
    // A field reached through accessors: getter(const T&) -> V, setter(T&, V). A setter that also
    // takes the reader, setter(T&, V, FieldReader&) -> bool, may refuse the value (after r.fail).
    template <class V, class G, class S> Fields& property(const char* name, G getter, S setter);
    // Class-wide (static) state: shown in dumps.
    template <class V> Fields& classField(const char* name, V* value);
    // Puts class-wide state back as a fresh program run would find it (tests only); `reset` is
    // called with no arguments.
    template <class F> Fields& classReset(F reset);
    template <class C> Fields& operation(const char* name, void (C::*fn)());
    template <class C> Fields& message(const char* name, void (C::*fn)());
    template <class C, class A> Fields& message(const char* name, void (C::*fn)(A));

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

namespace detail {
// Makes the one TypeInfo of a type: its name, `make` (nullptr for types level data cannot create)
// and `describe`, which runs the type's describe() body on it. Never freed: type tables live as
// long as the program.
const TypeInfo& makeTypeInfo(std::string_view name, Component* (*make)(), void (*describe)(TypeInfo&));
template <class T> void describeInto(TypeInfo& info) {
    Fields<T> f(info);
    T::describe(f);
}
template <class T> Component* makeComponent() {
    return new T();
}
} // namespace detail

// The one TypeInfo of T, built from T::describe on first use.
template <class T> const TypeInfo& typeInfoOf() {
    static const TypeInfo& info = []() -> const TypeInfo& {
        Component* (*make)() = nullptr;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            make = &detail::makeComponent<T>;
        return detail::makeTypeInfo(T::kTypeName, make, &detail::describeInto<T>);
    }();
    return info;
}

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
