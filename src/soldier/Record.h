// Plain records in level data (a key of the key store, a weapon of the weapon list): a JSON object
// whose keys name the record's members. A record lists its members once, for reading and writing:
//   static constexpr bool kLevelRecord = true;
//   template <class Self, class V> static void members(Self& self, V&& visit) {
//       visit("KeyId", self.KeyId); ...
//   }
// A key it does not list is a loading error; a member left out keeps its default.
#pragma once

#include "engine/scene/Fields.h"

#include <string>

namespace ip {

template <class R> struct Codec<R, std::enable_if_t<R::kLevelRecord>> {
    static bool read(const Json& j, R& out, FieldReader& r) {
        if (!j.is_object()) return r.fail("expected an object of named values"), false;
        R value = out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false, ok = true;
            R::members(value, [&](const char* name, auto& member) {
                if (known || it.key() != name) return;
                known = true;
                ok = Codec<std::decay_t<decltype(member)>>::read(it.value(), member, r);
            });
            if (!known) return r.fail("unknown key \"" + it.key() + "\""), false;
            if (!ok) return false;
        }
        out = std::move(value);
        return true;
    }
    static Json write(const R& value, const FieldWriter& w) {
        Json o = Json::object();
        R::members(value, [&](const char* name, const auto& member) {
            o[name] = Codec<std::decay_t<decltype(member)>>::write(member, w);
        });
        return o;
    }
};

} // namespace ip
