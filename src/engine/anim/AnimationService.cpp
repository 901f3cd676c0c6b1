/*
 * Steps the world's clip players and animators each frame and loads the clip and controller files
 * they play. The two lists hold plain pointers and own nothing, so a component has to be removed
 * before it dies. File lookups go through readFile, which keeps successful parses for the
 * service's lifetime; parsing a controller calls back into clip for its motions.
 */
#include "engine/anim/AnimationService.h"

#include "engine/anim/AnimClip.h"
#include "engine/anim/AnimController.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/scene/ContentPath.h"
#include "engine/scene/JsonDoc.h"
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace ip {

AnimationService::AnimationService(World& world) : world_(world) {}

void AnimationService::add(ClipPlayer& p) {
    players_.push_back(&p);
}

void AnimationService::remove(ClipPlayer& p) {
    std::erase(players_, &p);
}

void AnimationService::add(Animator& a) {
    animators_.push_back(&a);
}

void AnimationService::remove(Animator& a) {
    std::erase(animators_, &a);
}

// Players are set from the absolute clock, so they are still called at a step of 0, while
// animators integrate the step. A switched-off animator gets no update to issue the prefetch
// stages, so the loop issues them in its place.
void AnimationService::animate(World&, float gameStep) {
    const double now = world_.time().time();
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (players_[i]->isActiveAndEnabled()) players_[i]->advance(now);
    // A time scale of 0 holds every pose where it is.
    if (gameStep <= 0) return;
    // The list is read afresh each time round, since an update's messages may add or remove
    // animators; the ones ahead are fetched while each runs.
    for (std::size_t i = 0; i < animators_.size(); ++i)
        if (animators_[i]->isActiveAndEnabled())
            animators_[i]->update(gameStep, *this, i);
        else
            for (int s = Animator::kPrefetchStages; s >= 1; --s)
                prefetchAfter(i, s);
}

// With place 10, stage 4 goes to animator 14; places 11, 12 and 13 then give it stages 3, 2 and 1
// before its own turn.
void AnimationService::prefetchAfter(std::size_t place, int stage) const {
    const std::size_t at = place + static_cast<std::size_t>(stage);
    if (at < animators_.size()) animators_[at]->prefetch(stage);
}

std::string AnimationService::contentDir() const {
    const std::string& dir = world_.scenes().contentDir();
    return dir.empty() ? std::string(IRONPULSE_CONTENT_DIR) : dir;
}

namespace {
template <class T, class Parse>
std::shared_ptr<const T> readFile(std::map<std::string, std::shared_ptr<const T>>& cache,
                                  const std::string& dir, const std::string& ref, std::string& error,
                                  Parse parse) {
    // The folder is part of the key, so the same reference under another content folder is read
    // anew.
    const std::string key = dir + "\n" + ref;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::string why;
    const std::string rel = ref.ends_with(".json") ? ref : ref + ".json";
    // Named like templates: content-relative, never climbing out of the content folder.
    const std::filesystem::path file = std::filesystem::path(dir) / rel;
    if (!isContentRelative(rel, why) || !std::filesystem::is_regular_file(file)) {
        error = "\"" + ref + "\" names no clip or controller file (" +
                (why.empty() ? file.string() + " does not exist" : why) + ")";
        return nullptr;
    }
    auto doc = loadJsonDoc(file.string(), rel, error);
    if (!doc) return nullptr;
    auto made = parse(*doc, ref);
    // Failures are not kept, so asking again reads the file again and reports its error afresh.
    if (made) cache[key] = made;
    return made;
}
} // namespace

std::shared_ptr<const AnimClip> AnimationService::clip(const std::string& ref, std::string& error) {
    return readFile(clips_, contentDir(), ref, error, [&](const JsonDoc& doc, const std::string& name) {
        return AnimClip::parse(doc, name, error);
    });
}

std::shared_ptr<const AnimController> AnimationService::controller(const std::string& ref,
                                                                   std::string& error) {
    // Clips come through the clip cache, so two controllers naming "clips/walk" are given the same
    // copy; clips read before a controller fails stay cached.
    return readFile(controllers_, contentDir(), ref, error, [&](const JsonDoc& doc, const std::string& name) {
        return AnimController::parse(
            doc, name, [&](const std::string& c, std::string& e) { return clip(c, e); }, error);
    });
}

} // namespace ip
