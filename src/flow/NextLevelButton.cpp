/*
 * Works out the level after the saved one and loads it. Showing the button and pressing it both go
 * through `nextLevel`, so the two agree on when a next level exists.
 */
#include "flow/NextLevelButton.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "flow/GamePlay.h"
#include "flow/Keys.h"

#include <climits>
#include <optional>
#include <string>

namespace ip {

namespace {
constexpr int kLevelScene = 6;
} // namespace

void NextLevelButton::describe(Fields<NextLevelButton>& f) {
    f.operation("LoadNextLevel", &NextLevelButton::LoadNextLevel);
}

std::optional<int> NextLevelButton::nextLevel() {
    auto n = keys::parseLevelStrict(world().store().getString(keys::Level));
    GamePlay* level = world().findObjectOfType<GamePlay>();
    // `missions` is indexed by level minus 1, so the saved number is itself the next level's
    // index. With 10 missions, 9 gives 10 and 10 gives nothing.
    if (!n || !level || *n < 0 || *n >= static_cast<int>(level->missions.size())) return std::nullopt;
    return *n + 1;
}

void NextLevelButton::onEnable() {
    if (!nextLevel()) object().setActive(false);
}

void NextLevelButton::LoadNextLevel() {
    auto next = nextLevel();
    if (!next) return;
    world().store().setString(keys::Level, std::to_string(*next));
    // The win left time stopped.
    world().time().setTimeScale(1);
    world().scenes().loadScene(kLevelScene);
}

} // namespace ip
