/*
 * Turns enemy kills into the end of a level. Each kill reaches the static `countDestroyed`, which
 * raises a count shared by the whole class and has the level manager pay its score. `onFrame`
 * subtracts that count from the level's total, refreshes the text and, once nothing is left, runs
 * the winning steps a single time, with `a` as the latch.
 */
#include "flow/LevelCounter.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"
#include "flow/GamePlay.h"
#include "flow/Keys.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace ip {

void level::countDestroyed(World& world) {
    enemycount += 1;
    if (GamePlay* gp = world.findObjectOfType<GamePlay>()) gp->ScoreUpdate();
}

void level::describe(Fields<level>& f) {
    f.field("controls", &level::controls)
        .field("totalEnmey", &level::totalEnmey)
        .field("RemainingEnemy", &level::RemainingEnemy)
        .field("successpanel", &level::successpanel)
        .field("a", &level::a)
        .field("allAudioSources", &level::allAudioSources);
    f.classField("enemycount", &level::enemycount);
    f.classReset([] { enemycount = 0; });
    f.operation("StopAllAudio", &level::StopAllAudio);
}

std::string level::countText(float value) {
    if (value == 0) value = 0; // no "-0"
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

void level::StopAllAudio() {
    allAudioSources.clear();
    for (AudioSource* s : world().findObjectsOfType<AudioSource>())
        allAudioSources.emplace_back(s);
    for (auto& s : allAudioSources)
        if (AudioSource* source = s.get()) source->stop();
}

void level::onStart() {
    // The count is static and outlives any one component, so without this reset kills from an
    // earlier level would count towards this one.
    enemycount = 0;
    a = true;
}

void level::onFrame() {
    const float remaining = static_cast<float>(totalEnmey) - enemycount;
    if (Text* t = RemainingEnemy.get()) t->text = countText(remaining);
    // Truncation makes a remainder below one count as none: 0.5 gives 0 and wins, 1 does not. A
    // total of 0 wins on the first frame.
    if (!(std::trunc(remaining) <= 0) || !a) return;
    StopAllAudio();
    // A "Level" that is not a number names no next level: the level still ends, nothing opens.
    if (auto n = keys::parseLevelStrict(world().store().getString(keys::Level)); n && *n < INT_MAX)
        world().store().setString(keys::levelKey(*n + 1), keys::unlocked);
    if (SceneObject* c = controls.get()) c->setActive(false);
    if (SceneObject* p = successpanel.get()) p->setActive(true);
    world().time().setTimeScale(0);
    a = false;
}

} // namespace ip
