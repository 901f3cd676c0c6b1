// OperationBinding: how level data wires an interface event to game code. Each call names a target
// object, a component type on it and a parameterless operation that type registered:
//   {"target": "/GameLogic", "type": "GamePlay", "operation": "Pause"}
// A binding holds one call (an object in level data), several (an array) or none (null). The target
// path is resolved when the level loads, so template copies point at their own objects; the component
// and the operation are looked up again on every invoke, and a call that finds nothing there is
// skipped with one log line.
//
// The type "SceneObject" names the target object itself, with the operations "Show", "Hide" and
// "Toggle" (switch it on, off, or over), so a button can open and close a panel on its own:
//   {"target": "/UI/Offer", "type": "SceneObject", "operation": "Hide"}
#pragma once

#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <string>
#include <string_view>
#include <vector>

namespace ip {

inline constexpr const char* kObjectBindingType = "SceneObject";

struct OperationCall {
    Handle<SceneObject> target;
    std::string type;
    std::string operation;
};

class OperationBinding {
public:
    std::vector<OperationCall> calls;

    bool empty() const { return calls.empty(); }
    void add(SceneObject& target, std::string type, std::string operation);
    // Runs every call in order. `from` names the event in log lines ("/UI/Pause:Button onClick").
    void invoke(std::string_view from) const;
};

template <> struct Codec<OperationBinding> {
    static bool read(const Json& j, OperationBinding& out, FieldReader& r);
    static Json write(const OperationBinding& b, const FieldWriter& w);
};

} // namespace ip
