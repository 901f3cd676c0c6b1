// Pilot: the built-in player behind --autopilot. It is an input source like a keyboard or a touch
// screen: every frame it looks at the world (the scene, the interface on screen, the robot, the
// enemies it may target, power-ups, offers and result panels) and answers only through the input
// layer's feeds, pressing and releasing on later frames the way a person would. It never calls a
// behaviour or writes the store.
//
// On its way it writes one line per scene change and per destroyed enemy; once the level it picked
// is won, lost or timed out (or a screen gets it nowhere for too long) it is finished and
// summary() says how it went. It keeps playing if the program keeps stepping.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/SceneObject.h"
#include "engine/input/InputSource.h"
#include "engine/input/Key.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace ip {
class World;
class Robot;
} // namespace ip

namespace ip::app {

namespace pilot {
struct Foe;
}

class Pilot final : public InputSource {
public:
    enum class Outcome { None, Won, Lost, Timeout };

    struct Limits {
        // Longest stay, in seconds of real (unscaled) time, on one scene before giving up.
        double menuScene = 180;
        double levelScene = 1200;
    };

    Pilot(World& world, std::ostream& out);
    Pilot(World& world, std::ostream& out, Limits limits);
    ~Pilot() override;

    void poll(VirtualInput& input, std::uint64_t frame) override;

    bool finished() const { return outcome_ != Outcome::None; }
    Outcome outcome() const { return outcome_; }
    // "pilot: outcome won, level 1, score 40, frames 5230"
    std::string summary() const;
    // Why the run ended when it was not won ("" otherwise).
    const std::string& reason() const { return reason_; }

private:
    // A feed due on a later frame.
    struct Pending {
        std::uint64_t frame;
        std::function<void(VirtualInput&)> feed;
    };
    void observe();
    void trackKills();
    void checkOutcome();
    void finish(Outcome outcome, std::string reason);

    void actTitle();
    void actMenu();
    void actCutScene();
    void actLevel();
    bool acceptOffer();
    bool pressResultPanel();

    // Pointer presses: move there, press on the next frame, release two frames later.
    void tap(Vec2 at);
    // Taps `target` unless it has been tapped `retries` times under this `label` already, or it cannot
    // be reached on screen; false then. True while an earlier press is still settling.
    bool tapObject(SceneObject& target, const std::string& label, int retries);
    bool canTap() const;
    void pointerFeed(std::uint64_t at, std::function<void(VirtualInput&)> feed);
    void holdPointer(Vec2 at);
    void releasePointer();
    void tapKey(Key key);
    void tapButton(int button);
    void setAxis(const char* axis, float value);
    void setKey(Key key, bool down);

    // Where on the screen a person would press this element or 3D object.
    std::optional<Vec2> screenPointOf(SceneObject& target) const;
    // A spot where a press reaches nothing that reacts to it (for holding the rifle's trigger).
    Vec2 harmlessSpot();
    bool isHarmless(Vec2 at) const;
    // Buttons, toggles and pointer bindings whose calls include `operation` (of `type`, if given).
    std::vector<SceneObject*> controlsCalling(const std::string& operation,
                                              const std::string& type = "") const;

    Robot* activeRobot() const;
    void steer(Robot& robot);
    void stopDriving();
    enum class Approach { Reach, Close, Circle };
    void driveTowards(Robot& robot, Vec3 goal, float standoff, Approach approach);

    World& world_;
    std::ostream& out_;
    Limits limits_;
    VirtualInput* input_ = nullptr;
    std::uint64_t frame_ = 0;
    std::vector<Pending> pending_;

    Outcome outcome_ = Outcome::None;
    std::string reason_;
    int scene_ = -1;
    // A root of the scene as loaded: gone when the same scene is loaded again.
    Handle<SceneObject> marker_;
    bool markerSet_ = false;
    bool started_ = false;
    double sceneSince_ = 0;
    std::uint64_t sceneFrames_ = 0;

    // Per scene.
    std::map<std::string, int> taps_;
    std::uint64_t lastTap_ = 0;
    bool pointerHeld_ = false;
    Vec2 heldAt_{0};
    std::uint64_t pointerFreeAt_ = 0; // the first frame with no pointer 0 feed planned
    bool holding_ = false;            // a press held on an interface element (the title's hold area)
    std::uint64_t holdSince_ = 0;
    std::optional<Vec2> safeSpot_;
    std::uint64_t safeSpotChecked_ = 0;
    bool levelSeen_ = false;
    bool robotSeen_ = false;
    std::uint64_t robotGoneFrames_ = 0;
    Handle<SceneObject> failedPanel_;
    std::vector<Handle<SceneObject>> offerPanels_; // health, rounds, missiles
    // Offers and stops seen so far, and whether one is up now: each gets its own count of presses.
    int offers_ = 0;
    bool offerUp_ = false;
    int stops_ = 0;
    bool stopped_ = false;
    int levelNumber_ = 0;
    bool resultHandled_ = false;

    // Enemies seen alive last frame, for naming the destroyed ones.
    std::vector<std::pair<Handle<SceneObject>, std::string>> alive_;
    // The enemies standing this frame, looked up once (the pilot changes nothing in the world while
    // it looks); the room is kept, as is that of the feeds due this frame.
    std::vector<pilot::Foe> foes_;
    std::vector<Pending> due_;
    float counted_ = 0;

    // Steering.
    std::map<std::string, float, std::less<>> axes_;
    std::set<Key> keysHeld_;
    Handle<SceneObject> chosen_;
    std::uint64_t nextKeyFrame_ = 0;
    std::uint64_t nextMissile_ = 0;
    // Enemies a missile pair is on its way to, until when.
    std::vector<std::pair<Handle<SceneObject>, std::uint64_t>> missiled_;
    std::uint64_t nextJump_ = 0;
    Vec3 progressFrom_{0};
    std::uint64_t progressFrame_ = 0;
    int stuck_ = 0;
    std::uint64_t unstickUntil_ = 0;
    float unstickTurn_ = 1;
};

} // namespace ip::app
