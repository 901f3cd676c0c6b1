/*
 * Replaces the world's current objects with those of a scene chosen by build index or given as
 * text. loadBuild has to succeed first, since it fills the scene list and sets the content folder.
 * loadScene and loadSceneAsync only record a request; frameEnd carries it out, moving an async
 * load one step per frame until it may activate. Both ways, like loadText, end in switchTo, which
 * builds the new objects before it destroys the old ones.
 */
#include "engine/scene/SceneManager.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/scene/ContentPath.h"
#include "engine/scene/JsonDoc.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace ip {

AsyncLoad::AsyncLoad() = default;
AsyncLoad::~AsyncLoad() = default;

// The file as it was when it was parsed: a file written since is read again.
struct SceneManager::ParsedScene {
    std::filesystem::path file;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    std::uint64_t generation = 0; // of the template library, which forgets scenes with templates
    std::shared_ptr<const JsonDoc> doc;
};

SceneManager::SceneManager(World& world) : world_(world), loader_(world, templates_) {}
SceneManager::~SceneManager() = default;

bool SceneManager::loadBuild(const std::string& contentDir, std::string& error) {
    std::string path = (std::filesystem::path(contentDir) / "build.json").string();
    auto doc = loadJsonDoc(path, "build.json", error);
    if (!doc) return false;
    const auto& root = doc->root;
    // A root that is not an object takes end() here, so it gets the same error as a missing key.
    auto it = root.is_object() ? root.find("scenes") : root.end();
    if (it == root.end() || !it->is_array()) {
        error = doc->where("") + ": build.json needs \"scenes\": a list of scene files";
        return false;
    }
    std::vector<std::string> scenes;
    for (std::size_t i = 0; i < it->size(); ++i) {
        const auto& s = (*it)[i];
        if (!s.is_string() || s.get<std::string>().empty()) {
            error = doc->where("/scenes/" + std::to_string(i)) + ": a scene entry must be a file name";
            return false;
        }
        // Scene files are content like templates and sounds: held inside the content folder.
        std::string why;
        if (!isContentRelative(s.get<std::string>(), why)) {
            error = doc->where("/scenes/" + std::to_string(i)) + ": scene " + inQuotes(s.get<std::string>()) +
                    ": " + why;
            return false;
        }
        scenes.push_back(s.get<std::string>());
    }
    // Only a good build replaces the one in use.
    templates_.setContentDir(contentDir);
    scenes_ = std::move(scenes);
    return true;
}

std::shared_ptr<const JsonDoc> SceneManager::readScene(int index, std::string& error) {
    // The index is used unchecked, so callers must have tested it against sceneCount().
    const std::string& name = scenes_[static_cast<std::size_t>(index)];
    std::string why;
    auto file = resolveContentFile(contentDir(), name, why);
    if (!file) {
        error = "scene " + inQuotes(name) + ": " + why;
        return nullptr;
    }
    std::error_code sizeError, timeError;
    const auto size = std::filesystem::file_size(*file, sizeError);
    const auto written = std::filesystem::last_write_time(*file, timeError);
    // Without both size and time a later change could not be noticed, so the parse is then neither
    // reused nor kept.
    const bool known = !sizeError && !timeError;
    if (known && lastScene_ && lastScene_->file == *file && lastScene_->size == size &&
        lastScene_->written == written && lastScene_->generation == templates_.generation())
        return lastScene_->doc;
    auto doc = loadJsonDoc(file->string(), name, error);
    if (!doc) return nullptr;
    // Shared ownership lets an async load hold its document over many frames even if another scene
    // takes the lastScene_ slot meanwhile.
    auto parsed = std::make_shared<const JsonDoc>(std::move(*doc));
    if (known)
        lastScene_.reset(new ParsedScene{*file, size, written, templates_.generation(), parsed});
    else
        lastScene_.reset();
    return parsed;
}

void SceneManager::loadScene(int index) {
    if (index < 0 || index >= sceneCount()) {
        Log::error("load scene: there is no scene " + std::to_string(index) + " in the build");
        return;
    }
    // A later call before frameEnd overwrites this one, while a bad index leaves an earlier
    // request standing.
    pending_ = index;
}

// The caller gets an object to poll in every case. A bad index returns it already failed and never
// queued; a good one takes the place of any earlier async request, which then stops advancing.
std::shared_ptr<AsyncLoad> SceneManager::loadSceneAsync(int index) {
    auto load = std::make_shared<AsyncLoad>();
    load->index_ = index;
    if (index < 0 || index >= sceneCount()) {
        Log::error("load scene: there is no scene " + std::to_string(index) + " in the build");
        load->failed_ = true;
        return load;
    }
    async_ = load;
    return load;
}

bool SceneManager::switchTo(const JsonDoc& doc, int index, const std::string& name, std::string& error) {
    // Build the new scene first so a bad file leaves the old one untouched.
    std::vector<SceneObject*> before = world_.roots();
    std::vector<SceneObject*> roots;
    if (!loader_.buildScene(doc, roots, error)) return false;
    // The list was copied ahead of the build, so this loop cannot touch the new roots.
    for (SceneObject* r : before)
        if (!world_.keptAcrossLoads(*r)) world_.destroyImmediate(*r);
    // Set before the hooks run in finishConstruction, so they already see the new scene as the
    // active one.
    active_ = index;
    activeName_ = name;
    // A hook of one root may destroy another root, so handles are tested before each use instead
    // of trusting raw pointers.
    std::vector<Handle<SceneObject>> handles(roots.begin(), roots.end());
    for (auto& h : handles)
        if (h) world_.finishConstruction(*h);
    Log::info("scene loaded: " + name);
    return true;
}

bool SceneManager::loadSceneNow(int index, std::string& error) {
    if (index < 0 || index >= sceneCount()) {
        error = "there is no scene " + std::to_string(index) + " in the build (it has " +
                std::to_string(sceneCount()) + ")";
        return false;
    }
    const std::string name = scenes_[static_cast<std::size_t>(index)];
    auto doc = readScene(index, error);
    if (!doc) return false;
    return switchTo(*doc, index, name, error);
}

bool SceneManager::loadText(std::string_view text, const std::string& name, std::string& error) {
    auto doc = parseJsonDoc(text, name, error);
    if (!doc) return false;
    // Index -1 marks a scene that has no place in the build list.
    return switchTo(*doc, -1, name, error);
}

SceneObject* SceneManager::instantiate(const TemplateRef& ref, const Vec3* position, const Quat* rotation,
                                       Transform* parent) {
    if (ref.empty()) return nullptr;
    std::string error;
    SceneObject* o = loader_.instantiate(ref.path, position, rotation, parent, error);
    if (!o) Log::error("spawn: " + error);
    return o;
}

namespace {
// Every template the scene names, once. Preparing them only warms the template cache: a text field
// may read like a template name, so the final build, with its exact message, decides what is wrong.
void collectTemplates(const nlohmann::json& j, std::vector<std::string>& out) {
    auto add = [&out](std::string ref) {
        // The linear search keeps first-seen order and drops repeats: a scene naming templates/a
        // twice and templates/b once yields two entries.
        if (std::find(out.begin(), out.end(), ref) == out.end()) out.push_back(std::move(ref));
    };
    if (j.is_object()) {
        // Only values are searched; a template name used as an object key is not collected.
        for (auto& [k, v] : j.items())
            collectTemplates(v, out);
    } else if (j.is_array()) {
        for (auto& v : j)
            collectTemplates(v, out);
    } else if (j.is_string()) {
        auto s = j.get<std::string>();
        if (s.starts_with("templates/")) add(s);
    }
}
} // namespace

// One preparation step per frame; the step count sets how far progress moves.
void SceneManager::advance(AsyncLoad& load) {
    std::string error;
    switch (load.stage_) {
    case 0: {
        load.doc_ = readScene(load.index_, error);
        // The stage stays 0 here, and the error check after the switch ends the load.
        if (!load.doc_) break;
        collectTemplates(load.doc_->root, load.templates_);
        load.stage_ = 1;
        break;
    }
    case 1:
        if (load.templatesChecked_ < load.templates_.size()) {
            std::string ignored;
            loader_.validateTemplate(load.templates_[load.templatesChecked_++], ignored);
        }
        // Tested after the check above, so the frame that handles the last template also reaches
        // stage 2. A scene without templates spends one frame here.
        if (load.templatesChecked_ >= load.templates_.size()) load.stage_ = 2;
        break;
    default:
        break;
    }
    if (!error.empty()) {
        load.failed_ = true;
        world_.raiseFatal(error);
        return;
    }
    // The two extra steps are the read and the finish. With 3 templates the total is 5: progress
    // is 0.18 after the read, 0.54 after two checks, and 0.9 after the third.
    std::size_t total = load.templates_.size() + 2;
    std::size_t done = load.stage_ == 0 ? 0 : load.stage_ == 1 ? 1 + load.templatesChecked_ : total;
    // Exactly 0.9 once prepared: screens compare against it.
    load.progress_ = load.stage_ == 2 ? 0.9f : 0.9f * static_cast<float>(done) / static_cast<float>(total);
}

void SceneManager::frameEnd() {
    if (async_) {
        // This copy keeps the load alive after async_ is reset below.
        auto load = async_;
        if (load->failed_) {
            async_.reset();
        } else if (load->stage_ < 2) {
            advance(*load);
            if (load->failed_) async_.reset();
        } else if (load->allowSceneActivation) {
            // Cleared before the switch, as pending_ is, so a request made by a hook of the new
            // scene survives it. A loadScene call made earlier is dropped in favour of this
            // activation.
            async_.reset();
            std::string error;
            auto name = scenes_[static_cast<std::size_t>(load->index_)];
            pending_.reset();
            if (switchTo(*load->doc_, load->index_, name, error)) {
                load->progress_ = 1.0f;
                load->done_ = true;
            } else {
                load->failed_ = true;
                world_.raiseFatal(error);
            }
            load->doc_.reset();
            // Leaves any loadScene request made during the switch for the next frameEnd, so one
            // call does not switch twice.
            return;
        }
    }
    // Also reached while an async load is still preparing or waiting for activation; the plain
    // request is served without cancelling it.
    if (pending_) {
        int index = *pending_;
        // Reset before loading, so a hook that asks for another scene is not overwritten.
        pending_.reset();
        std::string error;
        if (!loadSceneNow(index, error)) world_.raiseFatal(error);
    }
}

} // namespace ip
