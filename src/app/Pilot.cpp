// The pilot's round each frame: it looks at the world, keeps count of kills and outcomes, and
// feeds what it planned. The interface, the scenes and the fight are in their own files.
#include "app/PilotSupport.h"

#include <optional>

namespace ip::app {

using namespace pilot;

// Delegates with the default limits, 180 s for a menu scene and 1200 s for a level scene.
Pilot::Pilot(World& world, std::ostream& out) : Pilot(world, out, Limits{}) {}

// Keeps references to the world and the stream, so both must outlive the pilot.
Pilot::Pilot(World& world, std::ostream& out, Limits limits) : world_(world), out_(out), limits_(limits) {}

// Defined here because the header only forward-declares Foe, and destroying the foes_ vector needs
// the complete type.
Pilot::~Pilot() = default;

std::string Pilot::summary() const {
    std::ostringstream s;
    // A levelNumber_ of 0 means no level counter has been seen yet, so the store's current level
    // is reported instead.
    const int level = levelNumber_ ? levelNumber_ : keys::currentLevelTolerant(world_.store());
    s << "pilot: outcome " << outcomeWord(outcome_) << ", level " << level << ", score "
      << world_.store().getInt(keys::Score) << ", frames " << world_.time().frameCount();
    return s.str();
}

void Pilot::poll(VirtualInput& input, std::uint64_t frame) {
    input_ = &input;
    frame_ = frame;
    // The feeds planned for this frame, in the order they were planned; the rest keep theirs.
    due_.clear();
    std::size_t kept = 0;
    for (Pending& p : pending_) {
        // Overdue feeds go out too: at frame 11, feeds planned for 10 and 11 are delivered and one
        // for 12 stays.
        if (p.frame > frame_)
            pending_[kept++] = std::move(p);
        else
            due_.push_back(std::move(p));
    }
    pending_.resize(kept);
    for (Pending& p : due_)
        p.feed(input);

    // Must run first: on a scene change it resets the state that the kill count, the outcome check
    // and the timeout below rely on.
    observe();
    trackKills();
    checkOutcome();
    ++sceneFrames_;

    const double stayed = world_.time().unscaledTime() - sceneSince_;
    if (!resultHandled_ && stayed > (levelSeen_ ? limits_.levelScene : limits_.menuScene)) {
        resultHandled_ = true;
        finish(Outcome::Timeout, "scene " + std::to_string(scene_) + " (" +
                                     world_.scenes().activeSceneName() + ") led nowhere in " +
                                     std::to_string(static_cast<int>(stayed)) + " s");
    }

    // levelSeen_ stays set until the next scene change, so level play goes on after the robot is
    // gone.
    if (levelSeen_ || activeRobot())
        actLevel();
    else if (world_.findObjectOfType<UI_Manager>() || world_.findObjectOfType<HoldToStart>())
        actMenu();
    else if (world_.find(names::iconStart))
        actTitle();
    else
        actCutScene();
}

// Does nothing until the scene index changes or the marker object disappears, which reveals a
// reload of the same scene. Without a marker, only a change of index is noticed.
void Pilot::observe() {
    const int index = world_.scenes().activeSceneIndex();
    if (started_ && index == scene_ && (marker_.get() || !markerSet_)) return;
    started_ = true;
    scene_ = index;
    marker_ = Handle<SceneObject>();
    markerSet_ = false;
    // A root kept across loads would survive a reload and hide it, so it cannot be the marker.
    for (SceneObject* root : world_.roots())
        if (!world_.keptAcrossLoads(*root)) {
            marker_ = root;
            markerSet_ = true;
            break;
        }
    out_ << "scene " << index << ": " << world_.scenes().activeSceneName() << std::endl;

    sceneSince_ = world_.time().unscaledTime();
    sceneFrames_ = 0;
    taps_.clear();
    if (holding_ || pointerHeld_) releasePointer();
    holding_ = false;
    for (auto& [name, value] : axes_)
        if (value != 0) input_->feedAxis(name, std::nullopt);
    axes_.clear();
    // Walks a copy, so setKey may alter keysHeld_ during the loop.
    for (Key k : std::set<Key>(keysHeld_))
        setKey(k, false);
    safeSpot_.reset();
    levelSeen_ = robotSeen_ = resultHandled_ = false;
    robotGoneFrames_ = 0;
    failedPanel_ = Handle<SceneObject>();
    offerPanels_.clear();
    chosen_ = Handle<SceneObject>();
    alive_.clear();
    foes_.clear();
    // Starts from the counter's present value, so kills made before this scene are not announced
    // again.
    counted_ = level::enemycount;
    stuck_ = 0;
    unstickUntil_ = 0;
}

// Compares last frame's enemies with this frame's to name the kills. If the counter goes from 3 to
// 5 but only one known enemy has vanished, the second line says "an enemy".
void Pilot::trackKills() {
    const float count = level::enemycount;
    if (count < counted_) counted_ = count; // a new level counter started from 0
    foesIn(world_, foes_);
    if (count > counted_) {
        std::vector<std::string> gone;
        for (auto& entry : alive_) {
            // A named member, not a structured binding: clang 14 (the fuzz build) cannot capture those.
            bool still = std::any_of(foes_.begin(), foes_.end(), [&](const Foe& f) {
                return Handle<SceneObject>(f.object) == entry.first;
            });
            if (!still) gone.push_back(entry.second);
        }
        const int kills = static_cast<int>(count - counted_);
        for (int i = 0; i < kills; ++i)
            out_ << "destroyed "
                 << (i < static_cast<int>(gone.size()) ? gone[static_cast<std::size_t>(i)] : "an enemy")
                 << " (score " << world_.store().getInt(keys::Score) << ")" << std::endl;
        // Adds only the whole kills announced, so a fractional rest still counts towards the next
        // one.
        counted_ += static_cast<float>(kills);
    }
    // Kept in place: from one frame to the next the same enemies mostly stand, under the same names.
    alive_.resize(foes_.size());
    // Runs after the comparison above, which still needs last frame's entries.
    for (std::size_t i = 0; i < foes_.size(); ++i) {
        auto& [handle, name] = alive_[i];
        if (handle.get() != foes_[i].object) handle = foes_[i].object;
        if (name != foes_[i].object->name()) name = foes_[i].object->name();
    }
}

void Pilot::checkOutcome() {
    level* counter = world_.findObjectOfType<level>();
    if (counter) {
        // Read once, when the level is first seen, so a later change in the store does not alter
        // the summary.
        if (!levelSeen_) levelNumber_ = keys::currentLevelTolerant(world_.store());
        levelSeen_ = true;
    }
    Robot* robot = activeRobot();
    if (robot) {
        robotSeen_ = true;
        robotGoneFrames_ = 0;
        // Copied while the robot exists, since its fields cannot be read once it is gone.
        failedPanel_ = robot->failedpanel;
        offerPanels_ = {robot->adPannel, robot->ammoadpanel, robot->missileadpanel};
    }
    if (resultHandled_ || !levelSeen_) return;

    // Tested first, so a win takes precedence over a timeout or a lost robot on the same frame.
    if (counter && (!counter->a || isActive(counter->successpanel))) {
        resultHandled_ = true;
        finish(Outcome::Won, "");
    } else if (TimeController::isTimeOver) {
        resultHandled_ = true;
        finish(Outcome::Timeout, "the level's time ran out");
    } else if (robotSeen_ && !robot && (isActive(failedPanel_) || ++robotGoneFrames_ > 30)) {
        // An active failure panel means an immediate loss; otherwise it takes 31 frames in a row
        // without a robot, as any sighting resets the count.
        resultHandled_ = true;
        finish(Outcome::Lost, "the robot was destroyed");
    }
}

// Does not stop the pilot. A result in a later scene replaces this one, and an empty reason clears
// the old text without printing.
void Pilot::finish(Outcome outcome, std::string reason) {
    outcome_ = outcome;
    reason_ = std::move(reason);
    if (!reason_.empty()) out_ << "pilot: " << reason_ << std::endl;
}

} // namespace ip::app
