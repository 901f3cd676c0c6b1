#include "engine/scene/Loader.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Registry.h"

#include <filesystem>

namespace ip {

void TemplateLibrary::setContentDir(std::string dir) {
    if (dir != dir_) docs_.clear();
    dir_ = std::move(dir);
}

const JsonDoc* TemplateLibrary::get(const std::string& ref, std::string& error) {
    auto it = docs_.find(ref);
    if (it != docs_.end()) return it->second.get();
    // Template references are content-relative names; they may not climb out of the content folder.
    if (ref.empty() || ref.front() == '/' || ref.find("..") != std::string::npos ||
        ref.find('\\') != std::string::npos) {
        error = "template \"" + ref + "\" is not a content-relative name";
        return nullptr;
    }
    std::string rel = ref.ends_with(".json") ? ref : ref + ".json";
    std::string path = (std::filesystem::path(dir_) / rel).string();
    if (!std::filesystem::is_regular_file(path)) {
        error = "template \"" + ref + "\" names nothing (" + path + " does not exist)";
        return nullptr;
    }
    auto doc = loadJsonDoc(path, path, error);
    if (!doc) return nullptr;
    auto owned = std::make_unique<JsonDoc>(std::move(*doc));
    const JsonDoc* raw = owned.get();
    docs_[ref] = std::move(owned);
    return raw;
}

namespace {

struct Scope {
    std::map<std::string, SceneObject*> paths;
};

// One set of field values for one component, read against one file's references.
struct Layer {
    const JsonDoc* doc;
    std::string pointer;
    const Json* fields;
    Scope* scope;
};

struct PendingComponent {
    Component* component;
    std::string objectPath;
    std::vector<Layer> layers;
};

std::string segmentName(const std::string& name, int index) {
    return index > 0 ? name + "[" + std::to_string(index) + "]" : name;
}

void fillScope(Scope& scope, const std::vector<SceneObject*>& siblings, const std::string& prefix) {
    std::map<std::string, int> seen;
    for (SceneObject* o : siblings) {
        std::string path = prefix + "/" + segmentName(o->name(), seen[o->name()]++);
        scope.paths[path] = o;
        std::vector<SceneObject*> kids;
        for (Transform* t : o->transform().children())
            kids.push_back(&t->object());
        fillScope(scope, kids, path);
    }
}

} // namespace

struct Loader::Impl : FieldReader {
    Loader& loader;
    World& world;
    std::vector<std::unique_ptr<Scope>> scopes;
    std::vector<PendingComponent> pending;
    std::vector<SceneObject*> builtRoots;
    std::string error;

    // What the field reader is reading now, for messages.
    const Layer* layer = nullptr;
    std::string fieldPointer;
    std::string objectPath;

    Impl(Loader& l) : loader(l), world(l.world_) {}

    bool failAt(const JsonDoc& doc, const std::string& pointer, const std::string& path,
                const std::string& msg) {
        if (error.empty()) error = doc.where(pointer) + ": " + (path.empty() ? "" : path + ": ") + msg;
        return false;
    }

    Scope* newScope() {
        scopes.push_back(std::make_unique<Scope>());
        return scopes.back().get();
    }

    // FieldReader
    void fail(const std::string& message) override {
        if (layer) failAt(*layer->doc, fieldPointer, objectPath, message);
    }
    SceneObject* resolveObject(const std::string& path) override {
        auto it = layer->scope->paths.find(path);
        if (it == layer->scope->paths.end()) {
            fail("reference \"" + path + "\" names nothing");
            return nullptr;
        }
        return it->second;
    }
    Component* resolveComponent(const std::string& reference,
                                const std::function<Component*(SceneObject&)>& pick) override {
        std::string path = reference, typeName;
        auto colon = reference.rfind(':');
        if (colon != std::string::npos && reference.find('/', colon) == std::string::npos) {
            path = reference.substr(0, colon);
            typeName = reference.substr(colon + 1);
        }
        SceneObject* o = resolveObject(path);
        if (!o) return nullptr;
        Component* c = nullptr;
        if (typeName.empty()) {
            c = pick(*o);
        } else if (typeName == "Transform") {
            c = &o->transform();
        } else {
            c = o->getComponentByType(typeName);
        }
        if (!c) fail("reference \"" + reference + "\" names no such component");
        return c;
    }
    bool templateExists(const std::string& ref) override {
        std::string e;
        if (loader.validateTemplate(ref, e)) return true;
        if (error.empty()) {
            // Say where the reference is, then what is wrong with the template.
            const Layer* l = layer;
            error = l ? l->doc->where(fieldPointer) + ": " + objectPath + ": " + e : e;
        }
        return false;
    }

    bool setCommon(SceneObject& o, const JsonDoc& doc, const std::string& ptr, const Json& j, Scope* scope,
                   const std::string& path) {
        if (auto it = j.find("tag"); it != j.end()) {
            if (!it->is_string()) return failAt(doc, ptr + "/tag", path, "\"tag\" must be a string");
            o.setTag(it->get<std::string>());
        }
        if (auto it = j.find("layer"); it != j.end()) {
            std::optional<int> layerNumber;
            if (it->is_number_integer() && it->get<int>() >= 0 && it->get<int>() < Layers::kCount)
                layerNumber = it->get<int>();
            else if (it->is_string())
                layerNumber = Layers::fromName(it->get<std::string>());
            if (!layerNumber)
                return failAt(doc, ptr + "/layer", path, "\"layer\" must be 0-31 or a known layer name");
            o.setLayer(*layerNumber);
        }
        if (auto it = j.find("active"); it != j.end()) {
            if (!it->is_boolean())
                return failAt(doc, ptr + "/active", path, "\"active\" must be true or false");
            o.setActive(it->get<bool>());
        }
        if (auto it = j.find("transform"); it != j.end()) {
            if (!it->is_object())
                return failAt(doc, ptr + "/transform", path, "\"transform\" must be an object");
            pending.push_back({&o.transform(), path, {{&doc, ptr + "/transform", &*it, scope}}});
        }
        return true;
    }

    bool addComponent(SceneObject& o, const JsonDoc& doc, const std::string& ptr, const Json& c, Scope* scope,
                      const std::string& path) {
        if (!c.is_object()) return failAt(doc, ptr, path, "a component must be an object with a \"type\"");
        auto t = c.find("type");
        if (t == c.end() || !t->is_string()) return failAt(doc, ptr, path, "component without a \"type\"");
        const TypeInfo* info = Registry::instance().find(t->get<std::string>());
        if (!info || !info->make)
            return failAt(doc, ptr + "/type", path,
                          "unknown component type \"" + t->get<std::string>() + "\"");
        if (info->name == "Transform")
            return failAt(doc, ptr + "/type", path, "use \"transform\" for the Transform");
        Component& comp = o.addComponent(info->make());
        pending.push_back({&comp, path, {{&doc, ptr, &c, scope}}});
        return true;
    }

    SceneObject* buildObject(const JsonDoc& doc, const std::string& ptr, const Json& j, Transform* parent,
                             Scope* scope, const std::string& parentPath) {
        if (!j.is_object()) return failAt(doc, ptr, parentPath, "an object must be a JSON object"), nullptr;
        if (j.contains("template")) return buildInstance(doc, ptr, j, parent, scope, parentPath);
        static const std::set<std::string> known = {"name",      "tag",        "layer",   "active",
                                                    "transform", "components", "children"};
        for (auto& [k, v] : j.items())
            if (!known.count(k))
                return failAt(doc, ptr + "/" + pointerKey(k), parentPath,
                              "unknown object member \"" + k + "\""),
                       nullptr;
        std::string name = "GameObject";
        if (auto it = j.find("name"); it != j.end()) {
            if (!it->is_string())
                return failAt(doc, ptr + "/name", parentPath, "\"name\" must be a string"), nullptr;
            name = it->get<std::string>();
        }
        std::string path = parentPath + "/" + name;
        SceneObject& o = world.createObject(name, parent, true);
        if (!parent) builtRoots.push_back(&o);
        if (!setCommon(o, doc, ptr, j, scope, path)) return nullptr;
        if (auto it = j.find("components"); it != j.end()) {
            if (!it->is_array())
                return failAt(doc, ptr + "/components", path, "\"components\" must be an array"), nullptr;
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!addComponent(o, doc, ptr + "/components/" + std::to_string(i), (*it)[i], scope, path))
                    return nullptr;
        }
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array())
                return failAt(doc, ptr + "/children", path, "\"children\" must be an array"), nullptr;
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!buildObject(doc, ptr + "/children/" + std::to_string(i), (*it)[i], &o.transform(), scope,
                                 path))
                    return nullptr;
        }
        return &o;
    }

    SceneObject* buildInstance(const JsonDoc& doc, const std::string& ptr, const Json& j, Transform* parent,
                               Scope* outer, const std::string& parentPath) {
        for (auto& [k, v] : j.items())
            if (k != "template" && k != "overrides")
                return failAt(doc, ptr + "/" + pointerKey(k), parentPath,
                              "a template copy takes only \"template\" and \"overrides\", not \"" + k + "\""),
                       nullptr;
        if (!j["template"].is_string())
            return failAt(doc, ptr + "/template", parentPath, "\"template\" must name a template file"),
                   nullptr;
        std::string ref = j["template"].get<std::string>();
        std::string e;
        const JsonDoc* tdoc = loader.templates_.get(ref, e);
        if (!tdoc) return failAt(doc, ptr + "/template", parentPath, e), nullptr;
        if (loader.building_.count(ref))
            return failAt(doc, ptr + "/template", parentPath, "template \"" + ref + "\" contains itself"),
                   nullptr;
        loader.building_.insert(ref);
        auto built = buildTemplateRoot(*tdoc, parent);
        loader.building_.erase(ref);
        if (!built.root) return nullptr;
        if (auto ov = j.find("overrides"); ov != j.end()) {
            if (!applyOverrides(*built.root, *built.scope, built.rootPath, doc, ptr + "/overrides", *ov,
                                outer))
                return nullptr;
        }
        return built.root;
    }

    struct BuiltTemplate {
        SceneObject* root = nullptr;
        Scope* scope = nullptr;
        std::string rootPath;
    };

    // Builds the template's tree with its own scope of references.
    BuiltTemplate buildTemplateRoot(const JsonDoc& tdoc, Transform* parent) {
        const Json* rootJson = &tdoc.root;
        std::string rootPtr;
        if (tdoc.root.is_array()) {
            if (tdoc.root.size() != 1)
                return failAt(tdoc, "", "", "a template file holds exactly one object"), BuiltTemplate{};
            rootJson = &tdoc.root[0];
            rootPtr = "/0";
        }
        Scope* own = newScope();
        SceneObject* root = buildObject(tdoc, rootPtr, *rootJson, parent, own, "");
        if (!root) return {};
        if (parent) builtRoots.push_back(root);
        fillScope(*own, {root}, "");
        return {root, own, "/" + root->name()};
    }

    bool applyOverrides(SceneObject& target, Scope& templateScope, const std::string& templateRootPath,
                        const JsonDoc& doc, const std::string& ptr, const Json& ov, Scope* scope) {
        std::string path = templateRootPath;
        if (!ov.is_object()) return failAt(doc, ptr, path, "\"overrides\" must be an object");
        static const std::set<std::string> known = {"name",          "tag",       "layer",
                                                    "active",        "transform", "components",
                                                    "addComponents", "children",  "addChildren"};
        for (auto& [k, v] : ov.items())
            if (!known.count(k))
                return failAt(doc, ptr + "/" + pointerKey(k), path, "unknown override \"" + k + "\"");
        if (auto it = ov.find("name"); it != ov.end()) {
            if (!it->is_string()) return failAt(doc, ptr + "/name", path, "\"name\" must be a string");
            target.setName(it->get<std::string>());
        }
        if (!setCommon(target, doc, ptr, ov, scope, path)) return false;
        if (auto it = ov.find("components"); it != ov.end()) {
            if (!it->is_object())
                return failAt(doc, ptr + "/components", path, "\"components\" must map types to fields");
            for (auto& [key, fields] : it->items()) {
                std::string cptr = ptr + "/components/" + pointerKey(key);
                std::string typeName = key;
                int index = 0;
                if (auto open = key.find('['); open != std::string::npos && key.back() == ']') {
                    typeName = key.substr(0, open);
                    index = std::atoi(key.c_str() + open + 1);
                }
                Component* found = nullptr;
                int seen = 0;
                for (auto& c : target.components())
                    if (c->typeName() == typeName && seen++ == index) {
                        found = c.get();
                        break;
                    }
                if (!found)
                    return failAt(doc, cptr, path, "the template has no component \"" + key + "\" here");
                if (!fields.is_object())
                    return failAt(doc, cptr, path, "component overrides must be an object");
                if (found == &target.transform()) {
                    pending.push_back({found, path, {{&doc, cptr, &fields, scope}}});
                    continue;
                }
                for (auto& p : pending)
                    if (p.component == found) {
                        p.layers.push_back({&doc, cptr, &fields, scope});
                        break;
                    }
            }
        }
        if (auto it = ov.find("addComponents"); it != ov.end()) {
            if (!it->is_array())
                return failAt(doc, ptr + "/addComponents", path, "\"addComponents\" must be an array");
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!addComponent(target, doc, ptr + "/addComponents/" + std::to_string(i), (*it)[i], scope,
                                  path))
                    return false;
        }
        if (auto it = ov.find("children"); it != ov.end()) {
            if (!it->is_object())
                return failAt(doc, ptr + "/children", path, "\"children\" must map child paths to overrides");
            for (auto& [childPath, childOv] : it->items()) {
                std::string key = templateRootPath + "/" + childPath;
                auto found = templateScope.paths.find(key);
                if (found == templateScope.paths.end())
                    return failAt(doc, ptr + "/children/" + pointerKey(childPath), path,
                                  "the template has no child \"" + childPath + "\"");
                if (!applyOverrides(*found->second, templateScope, key, doc,
                                    ptr + "/children/" + pointerKey(childPath), childOv, scope))
                    return false;
            }
        }
        if (auto it = ov.find("addChildren"); it != ov.end()) {
            if (!it->is_array())
                return failAt(doc, ptr + "/addChildren", path, "\"addChildren\" must be an array");
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!buildObject(doc, ptr + "/addChildren/" + std::to_string(i), (*it)[i],
                                 &target.transform(), scope, path))
                    return false;
        }
        return true;
    }

    bool readFields() {
        for (auto& p : pending) {
            objectPath = p.objectPath;
            const TypeInfo& info = p.component->type();
            for (const Layer& l : p.layers) {
                layer = &l;
                for (auto& [key, value] : l.fields->items()) {
                    fieldPointer = l.pointer + "/" + pointerKey(key);
                    if (key == "type" && p.component != &p.component->object().transform()) continue;
                    if (key == "enabled" && p.component != &p.component->object().transform()) {
                        if (!value.is_boolean())
                            return failAt(*l.doc, fieldPointer, objectPath,
                                          "\"enabled\" must be true or false");
                        p.component->setEnabled(value.get<bool>());
                        continue;
                    }
                    const FieldInfo* f = info.field(key);
                    if (!f) {
                        std::string known;
                        for (auto& fi : info.fields)
                            known += (known.empty() ? "" : ", ") + fi.name;
                        return failAt(*l.doc, fieldPointer, objectPath,
                                      info.name + " has no field \"" + key + "\"" +
                                          (known.empty() ? "" : " (fields: " + known + ")"));
                    }
                    if (!f->read(*p.component, value, *this)) {
                        if (error.empty())
                            failAt(*l.doc, fieldPointer, objectPath, "bad value for \"" + key + "\"");
                        return false;
                    }
                }
            }
        }
        layer = nullptr;
        return true;
    }

    void discard() {
        for (auto it = builtRoots.rbegin(); it != builtRoots.rend(); ++it)
            world.destroyImmediate(**it);
        builtRoots.clear();
    }
};

bool Loader::buildScene(const JsonDoc& doc, std::vector<SceneObject*>& roots, std::string& error) {
    Impl impl(*this);
    const Json* list = &doc.root;
    std::string base;
    if (doc.root.is_object()) {
        for (auto& [k, v] : doc.root.items())
            if (k != "objects") {
                error = doc.where("/" + pointerKey(k)) + ": unknown scene member \"" + k + "\"";
                return false;
            }
        auto it = doc.root.find("objects");
        if (it == doc.root.end()) {
            error = doc.where("") + ": a scene needs \"objects\"";
            return false;
        }
        list = &*it;
        base = "/objects";
    }
    if (!list->is_array()) {
        error = doc.where(base) + ": a scene is a list of root objects";
        return false;
    }
    Scope* scope = impl.newScope();
    bool ok = true;
    for (std::size_t i = 0; ok && i < list->size(); ++i)
        ok = impl.buildObject(doc, base + "/" + std::to_string(i), (*list)[i], nullptr, scope, "") != nullptr;
    if (ok) {
        fillScope(*scope, impl.builtRoots, "");
        ok = impl.readFields();
    }
    if (!ok) {
        error = impl.error;
        impl.discard();
        return false;
    }
    roots = impl.builtRoots;
    return true;
}

SceneObject* Loader::instantiate(const std::string& ref, const Vec3* position, const Quat* rotation,
                                 Transform* parent, std::string& error) {
    Impl impl(*this);
    const JsonDoc* doc = templates_.get(ref, error);
    if (!doc) return nullptr;
    building_.insert(ref);
    SceneObject* root = impl.buildTemplateRoot(*doc, parent).root;
    building_.erase(ref);
    if (!root || !impl.readFields()) {
        error = impl.error;
        impl.discard();
        return nullptr;
    }
    if (position) root->transform().setPosition(*position);
    if (rotation) root->transform().setRotation(*rotation);
    world_.finishConstruction(*root);
    return root;
}

bool Loader::validateTemplate(const std::string& ref, std::string& error) {
    if (validated_.count(ref) || validating_.count(ref)) return true;
    validating_.insert(ref);
    Impl impl(*this);
    const JsonDoc* doc = templates_.get(ref, error);
    bool ok = doc != nullptr;
    if (ok) {
        building_.insert(ref);
        SceneObject* root = impl.buildTemplateRoot(*doc, nullptr).root;
        building_.erase(ref);
        ok = root && impl.readFields();
        if (!ok) error = impl.error;
        impl.discard();
    }
    validating_.erase(ref);
    if (ok) validated_.insert(ref);
    return ok;
}

} // namespace ip
