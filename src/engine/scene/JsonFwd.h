// JsonFwd: the name of the JSON library's value type, for a header that declares a codec or takes a
// value in a declaration. The .cpp file includes engine/scene/Fields.h or <nlohmann/json.hpp>.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace ip {

using Json = nlohmann::json;

} // namespace ip
