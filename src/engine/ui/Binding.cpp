/*
 * Runs the operations that level data attaches to interface events, and converts those bindings
 * from and to JSON. Reading checks type, operation and target while the level loads, so a misspelt
 * name fails there and not at the first click. Invoking then trusts none of that: it looks up the
 * object, the component and the operation again for each call, because the scene may have changed
 * since, and a call that finds nothing is logged and skipped while the rest still run.
 */
#include "engine/ui/Binding.h"

#include "engine/core/Log.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Registry.h"

namespace ip {

namespace {
// The operations every object has for bindings.
bool objectOperation(std::string_view name, SceneObject* o) {
    // With a null object nothing is switched and the result only says whether the name exists.
    // readCall uses that to check level data, so loading and invoking share one list of names.
    if (name == "Show") {
        if (o) o->setActive(true);
    } else if (name == "Hide") {
        if (o) o->setActive(false);
    } else if (name == "Toggle") {
        if (o) o->setActive(!o->activeSelf());
    } else {
        return false;
    }
    return true;
}
} // namespace

void OperationBinding::add(SceneObject& target, std::string type, std::string operation) {
    calls.push_back({Handle<SceneObject>(&target), std::move(type), std::move(operation)});
}

void OperationBinding::invoke(std::string_view from) const {
    // An operation may rewrite this very binding (or destroy its owner); run from a copy.
    const std::vector<OperationCall> run = calls;
    for (const OperationCall& c : run) {
        // Resolved inside the loop and not up front, since an earlier call in the same binding may
        // have destroyed this target.
        SceneObject* o = c.target.get();
        if (!o) {
            Log::warning(std::string(from) + ": " +
                         (c.target.wasSet() ? "the bound object is gone" : "the binding names no object") +
                         "; skipped");
            continue;
        }
        // The object type is handled before the component lookup, as it names the object itself
        // and not a component on it.
        if (c.type == kObjectBindingType) {
            if (!objectOperation(c.operation, o))
                Log::warning(std::string(from) + ": objects have no operation \"" + c.operation +
                             "\"; skipped");
            continue;
        }
        Component* comp = o->getComponentByType(c.type);
        if (!comp) {
            Log::warning(std::string(from) + ": " + o->path() + " has no " + c.type + "; skipped");
            continue;
        }
        const auto* op = comp->type().operation(c.operation);
        if (!op) {
            Log::warning(std::string(from) + ": " + c.type + " has no operation \"" + c.operation +
                         "\"; skipped");
            continue;
        }
        (*op)(*comp);
    }
}

namespace {
// Fills `out` from one JSON object. In the failing returns the comma operator reports the error
// first and then yields false.
bool readCall(const Json& j, OperationCall& out, FieldReader& r) {
    if (!j.is_object())
        return r.fail(
                   "expected a binding {\"target\": \"/path\", \"type\": \"Type\", \"operation\": \"Name\"}"),
               false;
    // Unknown keys are errors, so a typo such as "opertion" is named instead of being read as an
    // empty operation.
    for (auto& [key, value] : j.items())
        if (key != "target" && key != "type" && key != "operation")
            return r.fail("unknown key \"" + key + "\" in a binding (keys: target, type, operation)"), false;
    // A missing or null key leaves the string empty and still succeeds; only a value of another
    // type fails.
    auto text = [&](const char* key, std::string& into) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return true;
        if (!it->is_string())
            return r.fail(std::string("\"") + key + "\" of a binding must be a string"), false;
        into = it->get<std::string>();
        return true;
    };
    std::string target;
    if (!text("target", target) || !text("type", out.type) || !text("operation", out.operation)) return false;
    // Left empty on purpose: allowed, and skipped with a log line when the event comes.
    if (target.empty() && out.type.empty() && out.operation.empty()) return true;
    // A target alone is refused, but type and operation without a target are accepted below: the
    // handle stays unset and invoke logs that the binding names no object.
    if (out.type.empty() || out.operation.empty())
        return r.fail("a binding needs \"type\" and \"operation\""), false;
    if (out.type == kObjectBindingType) {
        if (!objectOperation(out.operation, nullptr))
            return r.fail("objects have no operation \"" + out.operation +
                          "\" (they have Show, Hide, Toggle)"),
                   false;
        if (target.empty()) return true;
        SceneObject* o = r.resolveObject(target);
        if (!o) return false;
        out.target = o;
        return true;
    }
    const TypeInfo* info = Registry::instance().find(out.type);
    if (!info) return r.fail("a binding names the unknown type \"" + out.type + "\""), false;
    if (!info->operation(out.operation))
        return r.fail(out.type + " has no operation \"" + out.operation + "\""), false;
    if (target.empty()) return true;
    SceneObject* o = r.resolveObject(target);
    if (!o) return false;
    // The component must already be on the target at load, though only the object's handle is
    // kept.
    if (!o->getComponentByType(out.type)) return r.fail("\"" + target + "\" has no " + out.type), false;
    out.target = o;
    return true;
}

Json writeCall(const OperationCall& c, const FieldWriter& w) {
    return {{"target", w.objectPath(c.target.get())}, {"type", c.type}, {"operation", c.operation}};
}
} // namespace

// Builds into a local binding and moves it out at the end, so a failure in a later array element
// leaves `out` as it was. Null and [] both give an empty binding, while {} gives one empty call.
bool Codec<OperationBinding>::read(const Json& j, OperationBinding& out, FieldReader& r) {
    OperationBinding b;
    if (j.is_array()) {
        for (const Json& e : j) {
            OperationCall c;
            if (!readCall(e, c, r)) return false;
            b.calls.push_back(std::move(c));
        }
    } else if (!j.is_null()) {
        OperationCall c;
        if (!readCall(j, c, r)) return false;
        b.calls.push_back(std::move(c));
    }
    out = std::move(b);
    return true;
}

// Picks the shortest form: null for no calls, a plain object for one, an array for more. A
// one-element array in level data is therefore written back as a plain object.
Json Codec<OperationBinding>::write(const OperationBinding& b, const FieldWriter& w) {
    if (b.calls.empty()) return nullptr;
    if (b.calls.size() == 1) return writeCall(b.calls.front(), w);
    Json a = Json::array();
    for (const OperationCall& c : b.calls)
        a.push_back(writeCall(c, w));
    return a;
}

} // namespace ip
