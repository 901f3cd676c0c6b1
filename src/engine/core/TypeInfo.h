// TypeInfo: what a component type says about itself through its describe() function: its name, how
// to make one, its fields (level data and dumps), class-wide fields, operations and messages.
// The loader, the dump writer, UI bindings, delayed calls and messages all read this one table;
// typeInfoOf<T>() (engine/scene/Describe.h) makes it. For .cpp files: it carries the JSON library's
// declarations, maps and std::function.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

class Component;
class MessageArg;
class SceneObject;
class Transform;

// Resolves references while level data is read: object paths, component paths and templates.
class FieldReader {
public:
    virtual ~FieldReader() = default;
    // nullptr when the path names nothing (the reader has recorded the error).
    virtual SceneObject* resolveObject(const std::string& path) = 0;
    // "path:Type" or a bare path; `wanted` filters by C++ type when no type name is given.
    virtual Component* resolveComponent(const std::string& reference,
                                        const std::function<Component*(SceneObject&)>& pick) = 0;
    virtual bool templateExists(const std::string& ref) = 0;
    // Names the expected shape when a value has the wrong type.
    virtual void fail(const std::string& message) = 0;
};

// Writes references in dumps.
class FieldWriter {
public:
    virtual ~FieldWriter() = default;
    virtual nlohmann::json objectPath(const SceneObject* object) const = 0;
};

// Sets a value decoded once before into another component of the same type, as reading the same
// level data into it would: what a template's later copies get instead of the JSON.
using FieldReplay = std::function<void(Component&, FieldReader&)>;

struct FieldInfo {
    std::string name;
    std::function<bool(Component&, const nlohmann::json&, FieldReader&)> read;
    std::function<nlohmann::json(const Component&, const FieldWriter&)> write;
    // Reads like `read` and also hands back the replay of what it read; empty where a field has no
    // replay (the loader then reads the level data again).
    std::function<bool(Component&, const nlohmann::json&, FieldReader&, FieldReplay&)> record;
};

struct ClassFieldInfo {
    std::string name;
    std::function<nlohmann::json(const FieldWriter&)> write;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> make; // empty for types level data cannot create
    std::vector<FieldInfo> fields;
    std::vector<ClassFieldInfo> classFields;
    std::map<std::string, std::function<void(Component&)>, std::less<>> operations;
    std::map<std::string, std::function<void(Component&, const MessageArg&)>, std::less<>> messages;
    std::vector<std::function<void()>> classResets;

    const FieldInfo* field(std::string_view n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
    const std::function<void(Component&)>* operation(std::string_view n) const {
        auto it = operations.find(n);
        return it == operations.end() ? nullptr : &it->second;
    }
};

} // namespace ip
