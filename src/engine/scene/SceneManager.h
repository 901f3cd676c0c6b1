// SceneManager: the build's list of scenes (content/build.json) and scene changes. A load asked
// for during a frame happens at the end of that frame; an asynchronous load prepares the scene over
// the following frames (progress 0 to 0.9) and then switches. Objects kept across loads survive.
#pragma once

#include "engine/core/TemplateRef.h"
#include "engine/math/MathFwd.h"
#include "engine/scene/Loader.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ip {

class World;
struct JsonDoc;

class AsyncLoad {
public:
    AsyncLoad();
    ~AsyncLoad();
    AsyncLoad(const AsyncLoad&) = delete;
    AsyncLoad& operator=(const AsyncLoad&) = delete;

    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    int sceneIndex() const { return index_; }
    // While false the load stops at 0.9 and waits.
    bool allowSceneActivation = true;

private:
    friend class SceneManager;
    int index_ = -1;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    // Preparation: read the file, parse it, build every template it names once.
    int stage_ = 0;
    std::shared_ptr<const JsonDoc> doc_;
    std::vector<std::string> templates_;
    std::size_t templatesChecked_ = 0;
};

class SceneManager {
public:
    explicit SceneManager(World& world);
    ~SceneManager();

    // Reads <dir>/build.json. False with `error` when it is missing or malformed.
    bool loadBuild(const std::string& contentDir, std::string& error);
    const std::string& contentDir() const { return templates_.contentDir(); }
    int sceneCount() const { return static_cast<int>(scenes_.size()); }
    const std::vector<std::string>& scenes() const { return scenes_; }
    int activeSceneIndex() const { return active_; }
    // The file of the active scene ("scenes/menu.json"), or the name given to loadText.
    const std::string& activeSceneName() const { return activeName_; }

    // At the end of the current frame.
    void loadScene(int index);
    std::shared_ptr<AsyncLoad> loadSceneAsync(int index);
    bool loadPending() const { return pending_.has_value() || static_cast<bool>(async_); }

    // At once (start-up, tests). On failure the current scene is left as it was.
    bool loadSceneNow(int index, std::string& error);
    bool loadText(std::string_view text, const std::string& name, std::string& error);

    SceneObject* instantiate(const TemplateRef& ref, const Vec3* position, const Quat* rotation,
                             Transform* parent);
    TemplateLibrary& templates() { return templates_; }
    Loader& loader() { return loader_; }

    // Called by the world at the end of every frame.
    void frameEnd();

private:
    bool switchTo(const JsonDoc& doc, int index, const std::string& name, std::string& error);
    // The parsed scene file of a build index, held inside the content folder. The scene read last
    // stays parsed while its file is unchanged, so loading it again (the next level, a restart)
    // reads nothing.
    std::shared_ptr<const JsonDoc> readScene(int index, std::string& error);
    void advance(AsyncLoad& load);

    World& world_;
    TemplateLibrary templates_;
    Loader loader_;
    std::vector<std::string> scenes_;
    int active_ = -1;
    std::string activeName_;
    std::optional<int> pending_;
    std::shared_ptr<AsyncLoad> async_;
    struct ParsedScene;
    std::unique_ptr<ParsedScene> lastScene_;
};

} // namespace ip
