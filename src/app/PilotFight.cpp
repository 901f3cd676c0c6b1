#include "app/PilotSupport.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace ip::app {

using namespace pilot;

// --- the fight -------------------------------------------------------------------------------

void Pilot::steer(Robot& robot) {
    const Vec3 pos = robot.transform().position();
    const float range = robot.model().range;
    auto& list = Robot::enemys;
    auto distTo = [&](SceneObject& o) { return math::distance(pos, o.transform().position()); };
    const Stocks stock = stocksOf(robot);
    std::erase_if(missiled_, [&](auto& m) { return !m.first.get() || m.second <= frame_; });
    auto missileWorthy = [&](SceneObject& e) {
        return stock.missiles >= 1 && missileKills(e) &&
               std::none_of(missiled_.begin(), missiled_.end(), [&](auto& m) { return m.first.get() == &e; });
    };

    SceneObject* current = Robot::isValidTarget(Robot::currentTarget)
                               ? list[static_cast<std::size_t>(Robot::currentTarget)].get()
                               : nullptr;
    const bool currentInRange = current && foeOf(*current).alive && distTo(*current) < range;

    // The selection (F) goes round to the listed enemy in range that is best to fight: the nearest,
    // and first of all one a missile pair can finish.
    if (frame_ >= nextKeyFrame_) {
        int best = -1;
        float bestCost = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            SceneObject* e = list[i].get();
            if (!e || !foeOf(*e).alive || !(distTo(*e) < range)) continue;
            const float cost = distTo(*e) - (missileWorthy(*e) ? 20.0f : 0.0f);
            if (best < 0 || cost < bestCost) {
                best = static_cast<int>(i);
                bestCost = cost;
            }
        }
        const float currentCost =
            currentInRange ? distTo(*current) - (missileWorthy(*current) ? 20.0f : 0.0f) : 1e9f;
        if (best >= 0 && best != Robot::currentTarget && bestCost < currentCost - 3) {
            tapKey(Key::F);
            nextKeyFrame_ = frame_ + 6;
        }
    }

    if (currentInRange && stock.ammo > 0)
        holdPointer(harmlessSpot());
    else
        releasePointer();
    if (currentInRange && missileWorthy(*current) && frame_ >= nextMissile_) {
        tapButton(1);
        nextMissile_ = frame_ + 20;
        missiled_.emplace_back(current, frame_ + 240); // time for the pair to land
    }

    // A power-up when a stock runs low.
    SceneObject* errand = nullptr;
    auto nearestTagged = [&](std::string_view tag) {
        SceneObject* best = nullptr;
        for (SceneObject* p : world_.findAllWithTag(tag))
            if (distTo(*p) < 70 && (!best || distTo(*p) < distTo(*best))) best = p;
        return best;
    };
    if (stock.health <= stock.startHealth / 2) errand = nearestTagged(tags::powerUpHealth);
    if (!errand && stock.ammo < 150) errand = nearestTagged(tags::powerUpAmmo);
    if (!errand && stock.missiles < 2 && !currentInRange) errand = nearestTagged(tags::powerUpMissle);

    // The enemy to go for: the selected one while it is in range, else the nearest one standing.
    Foe foe;
    if (currentInRange) {
        foe = foeOf(*current);
    } else {
        SceneObject* kept = chosen_.get();
        for (const Foe& f : foes_)
            if (!foe.object || distTo(*f.object) < distTo(*foe.object)) foe = f;
        // Keep going for the one chosen before unless another is much nearer.
        if (kept && foe.object && kept != foe.object) {
            Foe k = foeOf(*kept);
            if (k.alive && distTo(*kept) < distTo(*foe.object) * 1.5f) foe = k;
        }
    }
    chosen_ = foe.object ? Handle<SceneObject>(foe.object) : Handle<SceneObject>();

    if (frame_ < unstickUntil_) {
        setAxis("Horizontal", unstickTurn_);
        setAxis("Vertical", frame_ + 25 < unstickUntil_ ? -0.7f : 0.8f);
        setKey(Key::W, false);
        setKey(Key::S, true);
        return;
    }
    if (errand) {
        driveTowards(robot, errand->transform().position(), 0, Approach::Reach);
    } else if (foe.object) {
        const bool listed =
            std::any_of(list.begin(), list.end(), [&](auto& h) { return h.get() == foe.object; });
        const float standoff = 0.65f * (listed ? std::min(range, foe.listRange) : foe.listRange);
        driveTowards(robot, foe.object->transform().position(), standoff,
                     currentInRange ? Approach::Circle : Approach::Close);
    } else {
        setAxis("Horizontal", 0);
        setAxis("Vertical", 0);
        setKey(Key::W, false);
        setKey(Key::S, false);
    }
}

void Pilot::driveTowards(Robot& robot, Vec3 goal, float standoff, Approach approach) {
    const Vec3 pos = robot.transform().position();
    Vec3 to = goal - pos;
    to.y = 0;
    const float flat = flatDistance(goal, pos);
    const float full = math::distance(goal, pos);
    // Circling: the heading swings to either side of the target and the robot drives forward on one
    // swing and back on the other, which carries it sideways round the target, out of the line of
    // shots aimed where it stood; the target stays in view for the rifle.
    const bool swing = (frame_ / 80) % 2 == 0;
    const float offset = approach == Approach::Circle ? (swing ? 30.0f : -30.0f) : 0.0f;
    const float delta = wrapDegrees(headingOf(to) - headingOf(robot.transform().forward()));
    const float error = wrapDegrees(delta - offset);

    float turn = 0;
    if (flat > 0.8f && std::abs(error) > 2) turn = std::clamp(error / 35.0f, -1.0f, 1.0f);
    float drive = 0;
    const float above = std::atan2(goal.y - pos.y, std::max(flat, 0.01f)) * 180.0f / kPi;
    if (approach == Approach::Reach) {
        if (flat > 0.3f) drive = std::abs(delta) < 40 ? 1.0f : std::abs(delta) < 90 ? 0.3f : 0.0f;
    } else if (full > standoff + 0.5f) {
        drive = std::abs(error) < 45 ? 1.0f : std::abs(error) < 100 ? 0.25f : 0.0f;
    } else if (full < std::max(4.0f, standoff * 0.4f) || above > 40) {
        drive = -0.6f; // too close: the target slips out of the camera's view
    } else if (approach == Approach::Circle) {
        drive = swing ? 0.6f : -0.6f;
    }
    setAxis("Horizontal", turn);
    setAxis("Vertical", drive);
    setKey(Key::W, drive > 0.3f);
    setKey(Key::S, drive < -0.3f);

    // No progress for a second while driving: jump; still none: back off and turn away for a moment.
    if (std::abs(drive) > 0.5f) {
        if (frame_ >= progressFrame_ + 60) {
            if (flatDistance(pos, progressFrom_) < 0.6f) {
                ++stuck_;
                if (stuck_ <= 2) {
                    tapKey(Key::Space);
                } else {
                    unstickUntil_ = frame_ + 50;
                    unstickTurn_ = -unstickTurn_;
                    stuck_ = 0;
                }
            } else {
                stuck_ = 0;
            }
            progressFrom_ = pos;
            progressFrame_ = frame_;
        }
    } else {
        progressFrom_ = pos;
        progressFrame_ = frame_;
    }
    // A target up on high ground: jump toward it.
    if (goal.y - pos.y > 2.5f && flat < 12 && frame_ >= nextJump_) {
        tapKey(Key::Space);
        nextJump_ = frame_ + 90;
    }
}

} // namespace ip::app
