#include "engine/scene/Loader.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/scene/ContentPath.h"
#include "engine/scene/Fields.h"
#include "engine/scene/JsonDoc.h"
#include "engine/scene/Registry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace ip {

TemplateLibrary::TemplateLibrary() = default;
TemplateLibrary::~TemplateLibrary() = default;

void TemplateLibrary::clear() {
    docs_.clear();
    root_.clear();
    ++generation_;
}

void TemplateLibrary::setContentDir(std::string dir) {
    if (dir != dir_) clear();
    dir_ = std::move(dir);
}

const JsonDoc* TemplateLibrary::get(const std::string& ref, std::string& error) {
    auto it = docs_.find(ref);
    if (it != docs_.end()) return it->second.get();
    std::string rel = ref.ends_with(".json") ? ref : ref + ".json";
    std::string why;
    std::optional<std::filesystem::path> file;
    if (isContentRelative(rel, why)) {
        // The folder is looked up once for all the templates of a load.
        if (root_.empty())
            if (auto root = canonicalContentDir(dir_, why)) root_ = root->string();
        if (!root_.empty()) file = resolveInContentDir(root_, rel, why);
    }
    if (!file) {
        error = "template " + inQuotes(ref) + ": " + why;
        return nullptr;
    }
    auto doc = loadJsonDoc(file->string(), rel, error);
    if (!doc) return nullptr;
    auto owned = std::make_unique<JsonDoc>(std::move(*doc));
    const JsonDoc* raw = owned.get();
    docs_[ref] = std::move(owned);
    return raw;
}

namespace {

// The objects one file's references can name, by path, as the file built them (a copy's overrides
// rename and add later, and its references still use the template's own paths). Every path is
// written once into one text; the entries are sorted by the paths' hashes on the first look-up,
// which compares numbers where the paths would share long beginnings.
class Scope {
public:
    void add(std::string_view path, SceneObject* object) {
        entries_.push_back({hash(path), static_cast<std::uint32_t>(text_.size()),
                            static_cast<std::uint32_t>(path.size()), object});
        text_ += path;
        sorted_ = false;
    }
    SceneObject* find(std::string_view path) {
        if (!sorted_) {
            // Stable, so of two equal paths the later one stands, as it always has.
            std::stable_sort(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
            sorted_ = true;
        }
        const std::size_t h = hash(path);
        auto end = std::upper_bound(entries_.begin(), entries_.end(), h,
                                    [](std::size_t k, const Entry& e) { return k < e.hash; });
        for (auto it = end; it != entries_.begin() && (--it)->hash == h;)
            if (key(*it) == path) return it->object;
        return nullptr;
    }

private:
    struct Entry {
        std::size_t hash;
        std::uint32_t at, size;
        SceneObject* object;
    };
    static std::size_t hash(std::string_view path) { return std::hash<std::string_view>{}(path); }
    std::string_view key(const Entry& e) const { return std::string_view(text_).substr(e.at, e.size); }
    std::string text_;
    std::vector<Entry> entries_;
    bool sorted_ = true;
};

// One set of field values for one component, read against one file's references.
struct Layer {
    const JsonDoc* doc;
    const Json* fields;
    Scope* scope;
    const std::string* objectPath; // in the terms of `doc`, for messages (kept by the build)
};

struct PendingComponent {
    Component* component;
    std::vector<Layer> layers;
};

void appendSegment(std::string& out, const std::string& name, int index) {
    out += name;
    if (index > 0) out += "[" + std::to_string(index) + "]";
}

std::string segmentName(const std::string& name, int index) {
    std::string out;
    appendSegment(out, name, index);
    return out;
}

SceneObject* objectOf(SceneObject* o) {
    return o;
}
SceneObject* objectOf(Transform* t) {
    return &t->object();
}

// Adds `siblings` (roots or a transform's children) and everything below them to `scope`, each
// under `path` (which is left as found).
template <class Siblings> void fillScope(Scope& scope, const Siblings& siblings, std::string& path) {
    const std::size_t base = path.size();
    // Each one's index among the siblings of the same name before it; a short list is simply
    // scanned.
    std::unordered_map<std::string_view, int> seen;
    constexpr std::size_t kScanned = 16;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        SceneObject* o = objectOf(siblings[i]);
        int index = 0;
        if (siblings.size() > kScanned) {
            index = seen[o->name()]++;
        } else {
            for (std::size_t j = 0; j < i; ++j)
                if (objectOf(siblings[j])->name() == o->name()) ++index;
        }
        path += '/';
        appendSegment(path, o->name(), index);
        scope.add(path, o);
        fillScope(scope, o->transform().children(), path);
        path.resize(base);
    }
}

void fillScope(Scope& scope, const std::vector<SceneObject*>& roots) {
    std::string path;
    fillScope(scope, roots, path);
}

// Whether `key` is one of `names`: a handful of members, compared in place.
template <std::size_t N> bool oneOf(std::string_view key, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), key) != names.end();
}
constexpr std::array<std::string_view, 7> kObjectMembers = {"name",      "tag",        "layer",   "active",
                                                            "transform", "components", "children"};
constexpr std::array<std::string_view, 9> kOverrideMembers = {
    "name", "tag", "layer", "active", "transform", "components", "addComponents", "children", "addChildren"};

// Resolves "path:Type" and bare paths through resolveObject, for the loader and for a plan's copies.
class ReferenceReader : public FieldReader {
public:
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
};

} // namespace

// Objects and components are numbered in the order the build made them; each object's Transform
// takes the number after the object's own.
struct TemplatePlan {
    // Copy: a template copy inside this one, made by that template's own plan (`nested`); its
    // objects and components take the next numbers, in its own order.
    enum class Kind { Create, Name, Tag, Layer, Active, Add, Enabled, Field, Reread, Copy };
    struct Step {
        Step(Kind k, int t, std::string s = {}, int n = 0, const TypeInfo* ty = nullptr)
            : kind(k), target(t), text(std::move(s)), number(n), type(ty) {}
        Kind kind;
        int target = -1; // object number (Create: the parent's, -1 for the copy's own parent)
        std::string text;
        int number = 0;
        const TypeInfo* type = nullptr;
        FieldReplay replay;
        // Reread: a field whose value names objects of the copy, read again against the copy.
        const FieldInfo* field = nullptr;
        const Json* value = nullptr;
        std::vector<std::pair<std::string, int>> references; // path as written, object number
        std::shared_ptr<const TemplatePlan> nested;
    };
    const JsonDoc* doc = nullptr;
    std::uint64_t generation = 0;
    std::vector<Step> steps;
};

namespace {

// What a plan made, in its numbering.
struct PlanMade {
    std::vector<SceneObject*> objects;
    std::vector<Component*> components;
};

// Takes down the steps of one build, numbering its objects and components as they come.
struct PlanRecorder {
    TemplatePlan plan;
    std::unordered_map<const SceneObject*, int> objects;
    std::unordered_map<const Component*, int> components;
    int objectCount = 0, componentCount = 0;
    // The references resolved while the current field was read.
    std::vector<std::pair<std::string, int>> references;
    bool resolvedOutside = false;

    void created(SceneObject& o, const Transform* parent) {
        int p = -1;
        if (parent)
            if (auto it = objects.find(&parent->object()); it != objects.end()) p = it->second;
        plan.steps.emplace_back(TemplatePlan::Kind::Create, p, o.name());
        objects[&o] = objectCount++;
        components[&o.transform()] = componentCount++;
    }
    void step(TemplatePlan::Kind kind, const SceneObject& o, std::string text, int number = 0) {
        plan.steps.emplace_back(kind, objects.at(&o), std::move(text), number);
    }
    void added(const SceneObject& o, Component& c) {
        plan.steps.emplace_back(TemplatePlan::Kind::Add, objects.at(&o), std::string(), 0, &c.type());
        components[&c] = componentCount++;
    }
    void copied(const Transform* parent, std::shared_ptr<const TemplatePlan> nested, const PlanMade& made) {
        int p = -1;
        if (parent)
            if (auto it = objects.find(&parent->object()); it != objects.end()) p = it->second;
        plan.steps.emplace_back(TemplatePlan::Kind::Copy, p);
        plan.steps.back().nested = std::move(nested);
        for (const SceneObject* o : made.objects)
            objects[o] = objectCount++;
        for (const Component* c : made.components)
            components[c] = componentCount++;
    }
    // The objects and components taken down so far, by number.
    PlanMade made() const {
        PlanMade out;
        out.objects.resize(static_cast<std::size_t>(objectCount));
        out.components.resize(static_cast<std::size_t>(componentCount));
        for (auto& [o, n] : objects)
            out.objects[static_cast<std::size_t>(n)] = const_cast<SceneObject*>(o);
        for (auto& [c, n] : components)
            out.components[static_cast<std::size_t>(n)] = const_cast<Component*>(c);
        return out;
    }
    void resolved(const std::string& path, const SceneObject& o) {
        auto it = objects.find(&o);
        if (it == objects.end())
            resolvedOutside = true;
        else
            references.emplace_back(path, it->second);
    }
};

// Reads a plan's reread fields against the copy being made.
class PlanReader final : public ReferenceReader {
public:
    // `objects[base]` is the plan's object 0.
    PlanReader(Loader& loader, const std::vector<SceneObject*>& objects, std::size_t base)
        : loader_(loader), objects_(objects), base_(base) {}
    const std::vector<std::pair<std::string, int>>* references = nullptr;
    std::string error;

    SceneObject* resolveObject(const std::string& path) override {
        if (references)
            for (auto& [p, n] : *references)
                if (p == path) return objects_[base_ + static_cast<std::size_t>(n)];
        fail("reference \"" + path + "\" names nothing");
        return nullptr;
    }
    bool templateExists(const std::string& ref) override {
        std::string e;
        if (loader_.validateTemplate(ref, e)) return true;
        fail(e);
        return false;
    }
    void fail(const std::string& message) override {
        if (error.empty()) error = message;
    }

private:
    Loader& loader_;
    const std::vector<SceneObject*>& objects_;
    std::size_t base_;
};

// Repeats a plan's steps, the same engine calls in the same order as the build it was taken from,
// numbering what they make on from the end of `made`.
bool followInto(const TemplatePlan& plan, World& world, Loader& loader, Transform* parent, PlanMade& made,
                std::string& error) {
    using Kind = TemplatePlan::Kind;
    auto& objects = made.objects;
    auto& components = made.components;
    const std::size_t objectBase = objects.size(), componentBase = components.size();
    PlanReader reader(loader, objects, objectBase);
    for (const TemplatePlan::Step& s : plan.steps) {
        const std::size_t object = objectBase + static_cast<std::size_t>(s.target);
        const std::size_t component = componentBase + static_cast<std::size_t>(s.target);
        switch (s.kind) {
        case Kind::Create: {
            Transform* p = s.target < 0 ? parent : &objects[object]->transform();
            SceneObject& o = world.createObject(s.text, p, true);
            objects.push_back(&o);
            components.push_back(&o.transform());
            break;
        }
        case Kind::Copy:
            if (!followInto(*s.nested, world, loader, s.target < 0 ? parent : &objects[object]->transform(),
                            made, error))
                return false;
            break;
        case Kind::Name:
            objects[object]->setName(s.text);
            break;
        case Kind::Tag:
            objects[object]->setTag(s.text);
            break;
        case Kind::Layer:
            objects[object]->setLayer(s.number);
            break;
        case Kind::Active:
            objects[object]->setActive(s.number != 0);
            break;
        case Kind::Add:
            components.push_back(&objects[object]->addComponent(s.type->make()));
            break;
        case Kind::Enabled:
            components[component]->setEnabled(s.number != 0);
            break;
        case Kind::Field:
            s.replay(*components[component], reader);
            break;
        case Kind::Reread:
            reader.references = &s.references;
            if (!s.field->read(*components[component], *s.value, reader)) {
                // The same data read well when the plan was made; say so rather than leave half a copy.
                error = "template copy: field \"" + s.field->name + "\": " + reader.error;
                return false;
            }
            break;
        }
    }
    return true;
}

// A copy by `plan` under `parent` (nullptr with `error` set, and nothing left, on failure).
SceneObject* follow(const TemplatePlan& plan, World& world, Loader& loader, Transform* parent, PlanMade& made,
                    std::string& error) {
    if (!followInto(plan, world, loader, parent, made, error)) {
        if (!made.objects.empty()) world.destroyImmediate(*made.objects.front());
        return nullptr;
    }
    return made.objects.empty() ? nullptr : made.objects.front();
}

} // namespace

struct Loader::Impl : ReferenceReader {
    Loader& loader;
    World& world;
    std::vector<std::unique_ptr<Scope>> scopes;
    std::vector<PendingComponent> pending;
    std::vector<SceneObject*> builtRoots;
    // Objects are numbered in creation order, so everything this build made (itself or through a
    // plan) is numbered from its first object on; a spawn's parent is older.
    std::uint64_t firstMade = UINT64_MAX;
    bool made(const SceneObject& o) const { return o.creationOrder() >= firstMade; }
    // A top of what this build made: on failure it goes, taking everything below it.
    void madeTop(SceneObject& o, Transform* parent) {
        firstMade = std::min(firstMade, o.creationOrder());
        if (!parent || !made(parent->object())) builtRoots.push_back(&o);
    }
    std::string error;
    PlanRecorder* recorder = nullptr; // taking down the steps of this build, when set

    // What the field reader is reading now, for messages.
    const Layer* layer = nullptr;
    const Json* fieldValue = nullptr;
    // Worked out only for a message: most loads never need one.
    std::string fieldPointer() const { return layer->doc->pointerOf(*fieldValue); }
    // The objects' paths in messages, one each, where the layers can point at them.
    std::deque<std::string> paths;
    const std::string& keep(std::string path) { return paths.emplace_back(std::move(path)); }

    Impl(Loader& l) : loader(l), world(l.world_) {}

    // At a value of the document: its place is looked for only when there is a message to give.
    bool failOn(const JsonDoc& doc, const Json& node, const std::string& path, const std::string& msg) {
        return error.empty() ? failAt(doc, doc.pointerOf(node), path, msg) : false;
    }
    bool failAt(const JsonDoc& doc, const std::string& pointer, const std::string& path,
                const std::string& msg) {
        // Names in the message come from the file; escaping keeps the message on one line.
        if (error.empty())
            error = doc.where(pointer) + ": " + printable(path.empty() ? "/" : path) + ": " + printable(msg);
        return false;
    }

    // The object's path segment: its name, with its index among the same-named siblings before it.
    // The root of a template copy is plain in the template's own terms.
    std::string segmentOf(SceneObject& o, bool templateRoot = false) const {
        int index = 0;
        if (templateRoot) return o.name();
        if (Transform* p = o.transform().parent()) {
            for (Transform* t : p->children()) {
                if (&t->object() == &o) break;
                if (t->object().name() == o.name()) ++index;
            }
        } else {
            for (SceneObject* r : builtRoots) {
                if (r == &o) break;
                if (r->name() == o.name()) ++index;
            }
        }
        return segmentName(o.name(), index);
    }

    // Path of `o` inside a template copy rooted at `top`, in the terms of the file holding the copy.
    std::string outerPath(SceneObject& o, SceneObject& top, const std::string& topParentPath) const {
        std::string tail;
        for (SceneObject* x = &o; x != &top; x = &x->transform().parent()->object())
            tail = "/" + segmentOf(*x) + tail;
        return topParentPath + "/" + segmentOf(top) + tail;
    }

    Scope* newScope() {
        scopes.push_back(std::make_unique<Scope>());
        return scopes.back().get();
    }

    // FieldReader
    void fail(const std::string& message) override {
        if (layer) failAt(*layer->doc, fieldPointer(), *layer->objectPath, message);
    }
    SceneObject* resolveObject(const std::string& path) override {
        SceneObject* found = layer->scope->find(path);
        if (!found) fail("reference \"" + path + "\" names nothing");
        if (found && recorder) recorder->resolved(path, *found);
        return found;
    }
    bool templateExists(const std::string& ref) override {
        std::string e;
        if (loader.validateTemplate(ref, e)) return true;
        if (error.empty()) {
            // Say where the reference is, then what is wrong with the template.
            const Layer* l = layer;
            error = l ? l->doc->where(fieldPointer()) + ": " + printable(*l->objectPath) + ": " + printable(e)
                      : e;
        }
        return false;
    }

    bool setCommon(SceneObject& o, const JsonDoc& doc, const Json& j, Scope* scope, const std::string& path) {
        if (auto it = j.find("tag"); it != j.end()) {
            if (!it->is_string()) return failOn(doc, *it, path, "\"tag\" must be a string");
            o.setTag(it->get<std::string>());
            if (recorder) recorder->step(TemplatePlan::Kind::Tag, o, o.tag());
        }
        if (auto it = j.find("layer"); it != j.end()) {
            std::optional<int> layerNumber;
            if (it->is_number_integer() && it->get<int>() >= 0 && it->get<int>() < Layers::kCount)
                layerNumber = it->get<int>();
            else if (it->is_string())
                layerNumber = Layers::fromName(it->get<std::string>());
            if (!layerNumber) return failOn(doc, *it, path, "\"layer\" must be 0-31 or a known layer name");
            o.setLayer(*layerNumber);
            if (recorder) recorder->step(TemplatePlan::Kind::Layer, o, {}, *layerNumber);
        }
        if (auto it = j.find("active"); it != j.end()) {
            if (!it->is_boolean()) return failOn(doc, *it, path, "\"active\" must be true or false");
            o.setActive(it->get<bool>());
            if (recorder) recorder->step(TemplatePlan::Kind::Active, o, {}, it->get<bool>());
        }
        if (auto it = j.find("transform"); it != j.end()) {
            if (!it->is_object()) return failOn(doc, *it, path, "\"transform\" must be an object");
            pending.push_back({&o.transform(), {{&doc, &*it, scope, &path}}});
        }
        return true;
    }

    bool addComponent(SceneObject& o, const JsonDoc& doc, const Json& c, Scope* scope,
                      const std::string& path) {
        if (!c.is_object()) return failOn(doc, c, path, "a component must be an object with a \"type\"");
        auto t = c.find("type");
        if (t == c.end() || !t->is_string()) return failOn(doc, c, path, "component without a \"type\"");
        const TypeInfo* info = Registry::instance().find(t->get<std::string>());
        if (!info || !info->make)
            return failOn(doc, *t, path, "unknown component type \"" + t->get<std::string>() + "\"");
        if (info->name == "Transform") return failOn(doc, *t, path, "use \"transform\" for the Transform");
        Component& comp = o.addComponent(info->make());
        if (recorder) recorder->added(o, comp);
        pending.push_back({&comp, {{&doc, &c, scope, &path}}});
        return true;
    }

    // `templateRoot`: the object is the root of a template file, so its path is its plain name.
    SceneObject* buildObject(const JsonDoc& doc, const Json& j, Transform* parent, Scope* scope,
                             const std::string& parentPath, bool templateRoot = false) {
        if (!j.is_object()) return failOn(doc, j, parentPath, "an object must be a JSON object"), nullptr;
        if (j.contains("template")) return buildInstance(doc, j, parent, scope, parentPath);
        std::string name = "Object";
        if (auto it = j.find("name"); it != j.end()) {
            if (!it->is_string()) return failOn(doc, *it, parentPath, "\"name\" must be a string"), nullptr;
            name = it->get<std::string>();
        }
        SceneObject& o = world.createObject(name, parent, true);
        if (recorder) recorder->created(o, parent);
        madeTop(o, parent);
        const std::string& path = keep(parentPath + "/" + segmentOf(o, templateRoot));
        for (auto& [k, v] : j.items())
            if (!oneOf(k, kObjectMembers))
                return failOn(doc, v, path, "unknown object member \"" + k + "\""), nullptr;
        if (!setCommon(o, doc, j, scope, path)) return nullptr;
        if (auto it = j.find("components"); it != j.end()) {
            if (!it->is_array()) return failOn(doc, *it, path, "\"components\" must be an array"), nullptr;
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!addComponent(o, doc, (*it)[i], scope, path)) return nullptr;
        }
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) return failOn(doc, *it, path, "\"children\" must be an array"), nullptr;
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!buildObject(doc, (*it)[i], &o.transform(), scope, path)) return nullptr;
        }
        return &o;
    }

    SceneObject* buildInstance(const JsonDoc& doc, const Json& j, Transform* parent, Scope* outer,
                               const std::string& parentPath) {
        for (auto& [k, v] : j.items())
            if (k != "template" && k != "overrides")
                return failOn(doc, v, parentPath,
                              "a template copy takes only \"template\" and \"overrides\", not \"" + k + "\""),
                       nullptr;
        const Json& named = *j.find("template");
        if (!named.is_string())
            return failOn(doc, named, parentPath, "\"template\" must name a template file"), nullptr;
        const std::string& ref = named.get_ref<const std::string&>();
        std::string e;
        const JsonDoc* tdoc = loader.templates_.get(ref, e);
        if (!tdoc) return failOn(doc, named, parentPath, e), nullptr;
        if (loader.building_.count(ref))
            return failOn(doc, named, parentPath, "template \"" + ref + "\" contains itself"), nullptr;
        const auto ov = j.find("overrides");
        BuiltTemplate built;
        built.root = plannedCopy(ref, *tdoc, parent, e);
        if (!e.empty()) return failOn(doc, named, parentPath, e), nullptr;
        if (built.root) {
            madeTop(*built.root, parent);
            built.rootPath = "/" + built.root->name();
            // Overrides of children name them as the template built them, before any override.
            if (ov != j.end() && ov->contains("children")) {
                built.scope = newScope();
                fillScope(*built.scope, {built.root});
            }
        } else {
            loader.building_.insert(ref);
            built = buildTemplateRoot(*tdoc, parent);
            loader.building_.erase(ref);
            if (!built.root) return nullptr;
        }
        if (ov != j.end()) {
            if (!applyOverrides(*built.root, built.scope, built.rootPath, *built.root, parentPath, doc, *ov,
                                outer))
                return nullptr;
        }
        return built.root;
    }

    // A copy of `ref` with the template's own fields read, made by the template's plan; the first
    // copy is read from the level data on its own and leaves the plan. nullptr where the copy is to
    // be built with the rest of this build instead (planning off, or the template's own data fails,
    // so that its error comes where and as it always has). `error` is set only when a plan could not
    // be followed.
    SceneObject* plannedCopy(const std::string& ref, const JsonDoc& tdoc, Transform* parent,
                             std::string& error) {
        if (!loader.planning_) return nullptr;
        PlanMade made;
        std::shared_ptr<const TemplatePlan> plan;
        SceneObject* root = nullptr;
        auto planned = loader.plans_.find(ref);
        if (planned != loader.plans_.end() && planned->second->doc == &tdoc &&
            planned->second->generation == loader.templates_.generation()) {
            plan = planned->second;
            root = follow(*plan, world, loader, parent, made, error);
            if (!root) return nullptr;
        } else {
            Impl first(loader);
            PlanRecorder taken;
            first.recorder = &taken;
            loader.building_.insert(ref);
            root = first.buildTemplateRoot(tdoc, parent).root;
            loader.building_.erase(ref);
            if (!root || !first.readFields()) {
                first.discard();
                return nullptr;
            }
            if (!taken.resolvedOutside) {
                taken.plan.doc = &tdoc;
                taken.plan.generation = loader.templates_.generation();
                if (recorder) made = taken.made();
                auto stored = std::make_shared<TemplatePlan>(std::move(taken.plan));
                loader.plans_[ref] = stored;
                plan = std::move(stored);
            }
        }
        // A plan being taken down takes this copy as one step.
        if (recorder) {
            if (plan)
                recorder->copied(parent, plan, made);
            else
                recorder->resolvedOutside = true;
        }
        return root;
    }

    struct BuiltTemplate {
        SceneObject* root = nullptr;
        Scope* scope = nullptr;
        std::string rootPath;
    };

    // Builds the template's tree with its own scope of references.
    BuiltTemplate buildTemplateRoot(const JsonDoc& tdoc, Transform* parent) {
        const Json* rootJson = &tdoc.root;
        if (tdoc.root.is_array()) {
            if (tdoc.root.size() != 1)
                return failAt(tdoc, "", "", "a template file holds exactly one object"), BuiltTemplate{};
            rootJson = &tdoc.root[0];
        }
        Scope* own = newScope();
        SceneObject* root = buildObject(tdoc, *rootJson, parent, own, "", true);
        if (!root) return {};
        fillScope(*own, {root});
        return {root, own, "/" + root->name()};
    }

    // `templatePath` names `target` in the template's scope; `copy` is the copy's root and
    // `copyParentPath` where it sits in the overriding file, for messages.
    bool applyOverrides(SceneObject& target, Scope* templateScope, const std::string& templatePath,
                        SceneObject& copy, const std::string& copyParentPath, const JsonDoc& doc,
                        const Json& ov, Scope* scope) {
        if (!ov.is_object())
            return failOn(doc, ov, outerPath(target, copy, copyParentPath),
                          "\"overrides\" must be an object");
        if (auto it = ov.find("name"); it != ov.end()) {
            if (!it->is_string())
                return failOn(doc, *it, outerPath(target, copy, copyParentPath), "\"name\" must be a string");
            target.setName(it->get<std::string>());
            if (recorder) recorder->step(TemplatePlan::Kind::Name, target, target.name());
        }
        const std::string& path = keep(outerPath(target, copy, copyParentPath));
        for (auto& [k, v] : ov.items())
            if (!oneOf(k, kOverrideMembers)) return failOn(doc, v, path, "unknown override \"" + k + "\"");
        if (!setCommon(target, doc, ov, scope, path)) return false;
        if (auto it = ov.find("components"); it != ov.end()) {
            if (!it->is_object()) return failOn(doc, *it, path, "\"components\" must map types to fields");
            for (auto& [key, fields] : it->items()) {
                std::string typeName = key;
                int index = 0;
                if (auto open = key.find('['); open != std::string::npos) {
                    // "Type[1]": the second component of that type.
                    auto digits = std::string_view(key).substr(open + 1);
                    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
                    if (ec != std::errc() || index < 0 || std::string_view(end) != "]")
                        return failOn(doc, fields, path, "\"" + key + "\" is not \"Type\" or \"Type[n]\"");
                    typeName = key.substr(0, open);
                }
                Component* found = nullptr;
                int seen = 0;
                for (auto& c : target.components())
                    if (c->typeName() == typeName && seen++ == index) {
                        found = c.get();
                        break;
                    }
                if (!found)
                    return failOn(doc, fields, path, "the template has no component \"" + key + "\" here");
                if (!fields.is_object())
                    return failOn(doc, fields, path, "component overrides must be an object");
                if (found == &target.transform()) {
                    pending.push_back({found, {{&doc, &fields, scope, &path}}});
                    continue;
                }
                // A copy made by its plan has its own fields read already: the overrides come after.
                auto p = std::find_if(pending.rbegin(), pending.rend(),
                                      [&](const PendingComponent& e) { return e.component == found; });
                if (p != pending.rend())
                    p->layers.push_back({&doc, &fields, scope, &path});
                else
                    pending.push_back({found, {{&doc, &fields, scope, &path}}});
            }
        }
        if (auto it = ov.find("addComponents"); it != ov.end()) {
            if (!it->is_array()) return failOn(doc, *it, path, "\"addComponents\" must be an array");
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!addComponent(target, doc, (*it)[i], scope, path)) return false;
        }
        if (auto it = ov.find("children"); it != ov.end()) {
            if (!it->is_object())
                return failOn(doc, *it, path, "\"children\" must map child paths to overrides");
            for (auto& [childPath, childOv] : it->items()) {
                std::string key = templatePath + "/" + childPath;
                SceneObject* found = templateScope ? templateScope->find(key) : nullptr;
                if (!found)
                    return failOn(doc, childOv, path, "the template has no child \"" + childPath + "\"");
                if (!applyOverrides(*found, templateScope, key, copy, copyParentPath, doc, childOv, scope))
                    return false;
            }
        }
        if (auto it = ov.find("addChildren"); it != ov.end()) {
            if (!it->is_array()) return failOn(doc, *it, path, "\"addChildren\" must be an array");
            for (std::size_t i = 0; i < it->size(); ++i)
                if (!buildObject(doc, (*it)[i], &target.transform(), scope, path)) return false;
        }
        return true;
    }

    bool readFields() {
        for (auto& p : pending) {
            const TypeInfo& info = p.component->type();
            for (const Layer& l : p.layers) {
                layer = &l;
                for (auto& [key, value] : l.fields->items()) {
                    fieldValue = &value;
                    if (key == "type" && p.component != &p.component->object().transform()) continue;
                    if (key == "enabled" && p.component != &p.component->object().transform()) {
                        if (!value.is_boolean())
                            return failAt(*l.doc, fieldPointer(), *l.objectPath,
                                          "\"enabled\" must be true or false");
                        p.component->setEnabled(value.get<bool>());
                        if (recorder)
                            recorder->plan.steps.emplace_back(TemplatePlan::Kind::Enabled,
                                                              recorder->components.at(p.component),
                                                              std::string(), value.get<bool>());
                        continue;
                    }
                    const FieldInfo* f = info.field(key);
                    if (!f) {
                        std::string known;
                        for (auto& fi : info.fields)
                            known += (known.empty() ? "" : ", ") + fi.name;
                        return failAt(*l.doc, fieldPointer(), *l.objectPath,
                                      "unknown field \"" + key + "\" of " + info.name +
                                          (known.empty() ? "" : " (fields: " + known + ")"));
                    }
                    if (!(recorder ? record(*p.component, *f, value) : f->read(*p.component, value, *this))) {
                        if (error.empty())
                            failAt(*l.doc, fieldPointer(), *l.objectPath, "bad value for \"" + key + "\"");
                        return false;
                    }
                }
            }
        }
        layer = nullptr;
        return true;
    }

    // Reads one field and takes down how a copy gets the same value: the decoded value itself, or,
    // where it names objects of the copy, the level data to read again against the copy.
    bool record(Component& c, const FieldInfo& f, const Json& value) {
        recorder->references.clear();
        FieldReplay replay;
        bool ok = f.record ? f.record(c, value, *this, replay) : f.read(c, value, *this);
        if (!ok) return false;
        TemplatePlan::Step s(TemplatePlan::Kind::Field, recorder->components.at(&c));
        if (!replay || !recorder->references.empty()) {
            s.kind = TemplatePlan::Kind::Reread;
            s.field = &f;
            s.value = &value;
            s.references = std::move(recorder->references);
        } else {
            s.replay = std::move(replay);
        }
        recorder->plan.steps.push_back(std::move(s));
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
                error = doc.where("/" + pointerKey(k)) + ": unknown scene member " + inQuotes(k);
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
        ok = impl.buildObject(doc, (*list)[i], nullptr, scope, "") != nullptr;
    if (ok) {
        fillScope(*scope, impl.builtRoots);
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

Loader::Loader(World& world, TemplateLibrary& templates) : world_(world), templates_(templates) {}
Loader::~Loader() = default;

bool Loader::hasPlan(const std::string& ref) const {
    auto it = plans_.find(ref);
    return it != plans_.end() && it->second->generation == templates_.generation();
}

SceneObject* Loader::instantiate(const std::string& ref, const Vec3* position, const Quat* rotation,
                                 Transform* parent, std::string& error) {
    const JsonDoc* doc = templates_.get(ref, error);
    if (!doc) return nullptr;
    SceneObject* root = nullptr;
    auto planned = plans_.find(ref);
    if (planning_ && planned != plans_.end() && planned->second->doc == doc &&
        planned->second->generation == templates_.generation()) {
        PlanMade made;
        root = follow(*planned->second, world_, *this, parent, made, error);
        if (!root) return nullptr;
    } else {
        Impl impl(*this);
        PlanRecorder recorder;
        if (planning_) impl.recorder = &recorder;
        building_.insert(ref);
        root = impl.buildTemplateRoot(*doc, parent).root;
        building_.erase(ref);
        if (!root || !impl.readFields()) {
            error = impl.error;
            impl.discard();
            return nullptr;
        }
        // A reference that left the copy (none can, today) could not be followed; such a template
        // keeps being built from the level data.
        if (planning_ && !recorder.resolvedOutside) {
            recorder.plan.doc = doc;
            recorder.plan.generation = templates_.generation();
            plans_[ref] = std::make_shared<TemplatePlan>(std::move(recorder.plan));
        }
    }
    if (position) root->transform().setPosition(*position);
    if (rotation) root->transform().setRotation(*rotation);
    world_.finishConstruction(*root);
    return root;
}

bool Loader::validateTemplate(const std::string& ref, std::string& error) {
    // A plan is only left by a copy that built and read well.
    if (validated_.count(ref) || validating_.count(ref) || hasPlan(ref)) return true;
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
