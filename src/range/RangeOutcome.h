// RangeOutcome: how a round on the soldier range ends. Every zombie in the scene down clears the
// range: the time from the start and the hits the zombies took are logged at once and, a moment
// later (so the last one is seen to fall), the "range cleared" panel shows them and the range stops.
// The soldier's death (its rag doll is the health code's) shows the "you died" panel after a pause.
// Both panels' buttons call Restart, which loads the scene again.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <string>
#include <vector>

namespace ip {

class Text;
class VESK_AI_ZombieBehaviour;
class VESK_PlayerController;

class RangeOutcome final : public Behaviour {
    IP_COMPONENT(RangeOutcome)
public:
    Handle<VESK_PlayerController> Soldier;
    Handle<SceneObject> ClearedPanel;
    Handle<Text> ClearedTime;
    Handle<Text> ClearedHits;
    Handle<SceneObject> DiedPanel;
    Handle<Text> DiedSummary;
    float ClearedPanelDelay = 1.5f; // seconds from the last zombie down to its panel
    float DiedPanelDelay = 2.5f;    // seconds from the soldier's death to its panel

    // The round so far, for the panels, the pilot and dumps.
    bool Cleared = false;
    bool Died = false;
    float Elapsed = 0; // seconds of game time from the first frame to the clear or the death
    int Hits = 0;      // hits the zombies took (a staggered zombie takes none)
    int ZombieCount = 0;
    int ZombiesDown = 0;

    void Restart();

    void onFrame() override;

    // "1:23.4" or "23.4 s".
    static std::string clockText(float seconds);

private:
    struct Tracked {
        Handle<VESK_AI_ZombieBehaviour> brain;
        int hits = 0;
        bool down = false;
    };
    void gatherZombies();
    void countZombies();
    void showCleared();
    void showDied();

    std::vector<Tracked> zombies;
    bool gathered = false;
    double startTime = 0;
    double endTime = 0;
    bool panelShown = false;
};

} // namespace ip
