/*
 * Follows one round from its first frame to its end and then shows the matching panel. Each frame
 * until the end, onFrame recounts the zombies and the time, then tests for the soldier's death and
 * for a cleared range. The first of these to happen freezes the figures and records endTime; later
 * frames wait out that ending's delay and show its panel once.
 */
#include "range/RangeOutcome.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Graphics.h"
#include "soldier/PlayerController.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"

#include <cmath>
#include <cstdio>

namespace ip {

namespace {

std::string oneDecimal(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
    return text;
}

std::string hitsText(int hits) {
    return std::to_string(hits) + (hits == 1 ? " hit" : " hits");
}

void setText(const Handle<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->text = s;
}

void show(const Handle<SceneObject>& panel) {
    if (SceneObject* o = panel.get()) o->setActive(true);
}

} // namespace

void RangeOutcome::describe(Fields<RangeOutcome>& f) {
    using T = RangeOutcome;
    f.field("Soldier", &T::Soldier)
        .field("ClearedPanel", &T::ClearedPanel)
        .field("ClearedTime", &T::ClearedTime)
        .field("ClearedHits", &T::ClearedHits)
        .field("DiedPanel", &T::DiedPanel)
        .field("DiedSummary", &T::DiedSummary)
        .field("ClearedPanelDelay", &T::ClearedPanelDelay)
        .field("DiedPanelDelay", &T::DiedPanelDelay)
        .field("Cleared", &T::Cleared)
        .field("Died", &T::Died)
        .field("Elapsed", &T::Elapsed)
        .field("Hits", &T::Hits)
        .field("ZombieCount", &T::ZombieCount)
        .field("ZombiesDown", &T::ZombiesDown);
    f.operation("Restart", &T::Restart);
}

// Negative or NaN input reads as "0.0 s". 83.4 gives 834 tenths: one minute, with 234 tenths left,
// so "1:23.4".
std::string RangeOutcome::clockText(float seconds) {
    // Rounded to tenths first, so 59.97 s reads "1:00.0" and never "60.0 s".
    const double tenths = std::round(seconds >= 0 ? static_cast<double>(seconds) * 10 : 0);
    char text[48];
    if (tenths < 600) {
        std::snprintf(text, sizeof text, "%.1f s", tenths / 10);
    } else {
        const long long minutes = static_cast<long long>(tenths) / 600;
        // The width of 4 with a leading zero keeps seconds at two digits, so 65 s reads "1:05.0"
        // and not "1:5.0".
        std::snprintf(text, sizeof text, "%lld:%04.1f", minutes,
                      (tenths - 600.0 * static_cast<double>(minutes)) / 10);
    }
    return text;
}

// Runs on the first frame and fixes the list for the round; a zombie that appears later is neither
// counted nor needed to clear the range.
void RangeOutcome::gatherZombies() {
    gathered = true;
    startTime = world().time().time();
    for (VESK_AI_ZombieBehaviour* z : world().findObjectsOfType<VESK_AI_ZombieBehaviour>())
        zombies.push_back({Handle<VESK_AI_ZombieBehaviour>(z)});
    ZombieCount = static_cast<int>(zombies.size());
}

// Totals are rebuilt from zero on each call, while the per-zombie figures persist in the tracked
// entries.
void RangeOutcome::countZombies() {
    int hits = 0, down = 0;
    for (Tracked& z : zombies) {
        // A fallen zombie's body is removed a while later; what it took stays counted.
        if (const VESK_AI_ZombieBehaviour* brain = z.brain.get()) {
            z.hits = brain->damagesReceived();
            // Set and never cleared here, so a zombie once seen down stays counted as down.
            if (brain->down()) z.down = true;
        } else {
            // A missing handle means the zombie object is gone, which counts as down however it
            // went.
            z.down = true;
        }
        hits += z.hits;
        down += z.down ? 1 : 0;
    }
    Hits = hits;
    ZombiesDown = down;
}

void RangeOutcome::onFrame() {
    if (!gathered) gatherZombies();
    const double now = world().time().time();
    if (!Cleared && !Died) {
        countZombies();
        Elapsed = static_cast<float>(now - startTime);
        const VESK_PlayerController* soldier = Soldier.get();
        // Tested before the clear, so a soldier who dies in the same frame as the last zombie has
        // died, not won.
        if (soldier && soldier->IsDead) {
            // Without the count check, a scene with no zombies would be cleared on its first
            // frame, as 0 equals 0.
            Died = true;
            endTime = now;
            Log::info("range: soldier died after " + oneDecimal(Elapsed) + " s, " +
                      std::to_string(ZombiesDown) + " of " + std::to_string(ZombieCount) + " zombies down");
        } else if (ZombieCount > 0 && ZombiesDown == ZombieCount) {
            Cleared = true;
            endTime = now;
            Log::info("range: cleared in " + oneDecimal(Elapsed) + " s, " + hitsText(Hits));
        }
        return;
    }
    if (panelShown) return;
    if (Cleared && now - endTime >= ClearedPanelDelay) showCleared();
    if (Died && now - endTime >= DiedPanelDelay) showDied();
}

void RangeOutcome::showCleared() {
    panelShown = true;
    setText(ClearedTime, "Time: " + clockText(Elapsed));
    setText(ClearedHits, "Hits on zombies: " + std::to_string(Hits));
    show(ClearedPanel);
    // The range stands still behind the panel; a stopped clock also frees the cursor for the button.
    world().time().setTimeScale(0);
}

// Unlike the cleared panel, this one leaves the time scale alone, so the scene goes on behind it.
void RangeOutcome::showDied() {
    panelShown = true;
    setText(DiedSummary, std::to_string(ZombiesDown) + " of " + std::to_string(ZombieCount) +
                             " zombies down in " + clockText(Elapsed));
    show(DiedPanel);
}

void RangeOutcome::Restart() {
    // The cleared panel stopped the clock; it must run again or the reloaded round would start
    // frozen.
    world().time().setTimeScale(1);
    world().scenes().loadScene(world().scenes().activeSceneIndex());
}

} // namespace ip
