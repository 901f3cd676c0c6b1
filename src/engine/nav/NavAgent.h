// NavAgent: walks its object over the navigation mesh toward a destination. Each agent keeps its
// own path corridor and follows the object's real position every physics step, so something else
// (root motion, a rigid body, code) may move the object while the agent only plans and steers:
// with movesPosition off it still reports the velocity it wants. Agents keep apart from each other
// by a separation push. Agents run in the physics phase, after the simulation step.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <memory>
#include <optional>
#include <vector>

namespace ip {

template <class T> class Fields;

class NavAgent final : public Component {
public:
    static constexpr std::string_view kTypeName = "NavAgent";
    const TypeInfo& type() const override;
    static void describe(Fields<NavAgent>& f);

    NavAgent();
    ~NavAgent() override;

    float speed = 3.5f;            // units per second at most
    float turnSpeed = 360.0f;      // degrees per second, when turning the object
    float acceleration = 8.0f;     // units per second squared, speeding up and braking
    float stoppingDistance = 0.0f; // it stops this far from the destination
    float radius = 0.4f;           // for keeping apart from other agents
    float height = 1.8f;
    bool movesPosition = true; // the agent moves the object; off: it only steers
    bool turnsToMotion = true; // the agent turns the object toward where it goes

    // Plans a path at the next physics step. A point off the mesh is taken to the nearest point
    // the agent can reach; false (and one log line) when there is no mesh near the point, in which
    // case the agent keeps where it is.
    bool setDestination(Vec3 point);
    std::optional<Vec3> destination() const;
    // Forgets the destination and the path.
    void clearPath();
    // A path has been asked for and not worked out yet.
    bool pathPending() const;
    bool hasPath() const;
    // Whether the path reaches the destination itself (false: the nearest reachable point).
    bool pathComplete() const;
    // Along the path to its end; infinity while it is not known (no path, or one being planned).
    float remainingDistance() const;
    // The velocity the agent would move at, separation from other agents included.
    Vec3 desiredVelocity() const;
    // The velocity it moves at (speeding up and braking toward the desired one).
    Vec3 velocity() const;
    // Halts (braking) while keeping the path; resume goes on along it.
    void stop();
    void resume();
    bool isStopped() const { return stopped_; }
    // Moves the object and the agent to the mesh point nearest `point`; false when there is none.
    bool warp(Vec3 point);
    // The corners of the path ahead, from the agent's position to the end (for drawing).
    std::vector<Vec3> pathCorners() const;
    // Whether the agent stands on the mesh.
    bool isOnMesh() const;
    // It wants to move but has not got anywhere for a while (replanning did not help yet).
    bool isStuck() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

protected:
    void onActiveChanged() override;
    void onDetach() override;

private:
    bool stopped_ = false;
    std::unique_ptr<Impl> impl_;
};

} // namespace ip
