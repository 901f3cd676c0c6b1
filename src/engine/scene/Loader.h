// Loader: turns level data into scene objects. A scene file is a list of root objects (or
// {"objects": [...]}); an object is
//   {"name", "tag", "layer", "active", "transform": {"position", "euler", "scale"},
//    "components": [{"type": "SentryGun", "enabled": true, <field>: <value>, ...}],
//    "children": [...]}
// or a copy of a template: {"template": "templates/x", "overrides": {...}} where overrides may set
// "name", "tag", "layer", "active", "transform", "components" ({"Type": {fields}, "Type[1]": ...}),
// "addComponents" ([...]), "children" ({"child/path": {overrides}}) and "addChildren" ([...]).
// References are paths from the file's root ("/UI/Panels/Pause"), component references add the type
// ("/UI/Health:Image"); inside a template they name the template's own objects and are remapped for
// every copy. Every error names file, line, column and object path.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ip {

class World;
class SceneObject;
class Transform;
struct JsonDoc;

// Parsed template files, loaded once from the content folder.
class TemplateLibrary {
public:
    TemplateLibrary();
    ~TemplateLibrary();
    TemplateLibrary(const TemplateLibrary&) = delete;
    TemplateLibrary& operator=(const TemplateLibrary&) = delete;

    void setContentDir(std::string dir);
    const std::string& contentDir() const { return dir_; }
    // nullptr with `error` set when the file is missing or not valid JSON.
    const JsonDoc* get(const std::string& ref, std::string& error);
    // Forgets every parsed file, so the next use reads it from disk again.
    void clear();
    // Changes whenever the parsed files are forgotten, so what was prepared from them is stale.
    std::uint64_t generation() const { return generation_; }
    // The references parsed so far, in name order.
    std::vector<std::string> loaded() const {
        std::vector<std::string> out;
        for (const auto& [ref, doc] : docs_)
            out.push_back(ref);
        return out;
    }

private:
    std::string dir_;
    std::string root_; // dir_ with its links resolved, once looked up
    std::map<std::string, std::unique_ptr<JsonDoc>> docs_;
    std::uint64_t generation_ = 0;
};

// What building a template did, step by step, with each field value already decoded: later copies
// repeat the steps without the level data (defined in Loader.cpp).
struct TemplatePlan;

class Loader {
public:
    Loader(World& world, TemplateLibrary& templates);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // Builds every root of a scene document. Objects come out with their hooks still waiting: call
    // World::finishConstruction on each root once the old scene is gone. On error nothing is left
    // behind and `error` holds the one line to show.
    bool buildScene(const JsonDoc& doc, std::vector<SceneObject*>& roots, std::string& error);

    // A finished copy of a template (hooks run inside). nullptr with `error` on failure. The first
    // copy is built from the level data and leaves a plan behind; later ones follow the plan and
    // come out the same, field for field.
    SceneObject* instantiate(const std::string& ref, const Vec3* position, const Quat* rotation,
                             Transform* parent, std::string& error);
    // Whether a plan for `ref` is in hand (tests).
    bool hasPlan(const std::string& ref) const;
    // Off, every copy is built from the level data and no plan is made (benches compare the two).
    void setPlanning(bool on) { planning_ = on; }

    // Checks that a template can be built, without leaving anything behind.
    bool validateTemplate(const std::string& ref, std::string& error);

private:
    struct Impl;
    World& world_;
    TemplateLibrary& templates_;
    std::set<std::string> validated_;
    std::set<std::string> validating_;
    std::set<std::string> building_; // templates being built along the current nesting chain
    // Shared: a plan of a template holding copies of others refers to their plans.
    std::map<std::string, std::shared_ptr<TemplatePlan>, std::less<>> plans_;
    bool planning_ = true;
    friend struct Impl;
};

} // namespace ip
