// An agent's step: find its feet on the mesh where the object really is, plan when asked, follow
// the corridor's corners, brake to stop at the stopping distance, keep apart from the others,
// move and turn the object if it may, and notice when it gets nowhere.
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/nav/NavInternal.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace ip {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kMaxCorners = 16;
constexpr int kMaxPath = 256;
// How long the stuck watch looks before judging, and the share of the speed it expects covered.
constexpr float kWatchWindow = 1.0f;
constexpr float kWatchShare = 0.15f;
// A destination that moves less than this keeps the path (its end is slid along instead).
constexpr float kSameTarget = 0.05f;

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

} // namespace

NavAgent::NavAgent() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
}

NavAgent::~NavAgent() = default;

void NavAgent::onActiveChanged() {
    NavService::of(world()).agentLive(*this, isActiveAndEnabled());
}

void NavAgent::onDetach() {
    if (impl_->live) NavService::of(world()).agentLive(*this, false);
}

bool NavAgent::setDestination(Vec3 point) {
    Impl& ai = *impl_;
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return false;
    // A mesh already built is looked at now, so a point with no mesh near it is refused at once;
    // before the first build the plan finds out.
    BuiltNavMesh* m = NavService::of(world()).built();
    if (!m) {
        ai.destination = point;
        ai.planWanted = true;
        return true;
    }
    // An empty mesh has been reported once for the whole scene.
    if (m->polygons == 0) {
        clearPath();
        return false;
    }
    Vec3 nearest;
    dtPolyRef ref = 0;
    {
        Vec3 ext = NavService::of(world()).searchExtents(this);
        float found[3];
        if (dtStatusSucceed(m->query->findNearestPoly(toDt(point), toDt(ext), &m->filter, &ref, found)) &&
            ref)
            nearest = fromDt(found);
    }
    if (!ref) {
        if (!ai.unreachableSaid)
            Log::warning(object().path() + ": NavAgent: no reachable point near the destination (" +
                         std::to_string(point.x) + ", " + std::to_string(point.y) + ", " +
                         std::to_string(point.z) + "); staying where it is");
        ai.unreachableSaid = true;
        clearPath();
        return false;
    }
    ai.unreachableSaid = false;
    if (ai.destination && ai.hasPath && glm::length(*ai.destination - point) < kSameTarget) return true;
    ai.destination = point;
    ai.planWanted = true;
    return true;
}

std::optional<Vec3> NavAgent::destination() const {
    return impl_->destination;
}

void NavAgent::clearPath() {
    Impl& ai = *impl_;
    ai.destination.reset();
    ai.planWanted = false;
    ai.hasPath = false;
    ai.complete = false;
    ai.corners.clear();
    ai.desired = Vec3(0);
    if (ai.placed) ai.corridor.reset(ai.corridor.getFirstPoly(), ai.corridor.getPos());
}

bool NavAgent::pathPending() const {
    return impl_->planWanted && !impl_->hasPath;
}
bool NavAgent::hasPath() const {
    return impl_->hasPath;
}
bool NavAgent::pathComplete() const {
    return impl_->hasPath && impl_->complete;
}
float NavAgent::remainingDistance() const {
    return impl_->hasPath ? impl_->remaining : kInf;
}
Vec3 NavAgent::desiredVelocity() const {
    return impl_->desired;
}
Vec3 NavAgent::velocity() const {
    return impl_->velocity;
}
void NavAgent::stop() {
    stopped_ = true;
}
void NavAgent::resume() {
    stopped_ = false;
}
std::vector<Vec3> NavAgent::pathCorners() const {
    return impl_->hasPath ? impl_->corners : std::vector<Vec3>{};
}
bool NavAgent::isOnMesh() const {
    return impl_->placed;
}
bool NavAgent::isStuck() const {
    return impl_->stuck;
}

bool NavAgent::warp(Vec3 point) {
    NavService& s = NavService::of(world());
    if (!impl_->live || !s.place(*this, point)) return false;
    transform().setPosition(fromDt(impl_->corridor.getPos()));
    impl_->velocity = Vec3(0);
    if (impl_->destination) impl_->planWanted = true;
    return true;
}

// Puts the corridor on the polygon nearest `at`; false when the mesh has none near it.
bool NavService::place(NavAgent& a, Vec3 at) {
    NavAgent::Impl& ai = a.impl();
    ai.placed = false;
    BuiltNavMesh* m = mesh_ ? mesh_.get() : current();
    if (!m || m->polygons == 0) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(
            m->query->findNearestPoly(toDt(at), toDt(searchExtents(&a)), &m->filter, &ref, nearest)) ||
        !ref)
        return false;
    ai.corridor.reset(ref, nearest);
    ai.placed = true;
    return true;
}

bool NavService::plan(NavAgent& a) {
    NavAgent::Impl& ai = a.impl();
    ai.planWanted = false;
    BuiltNavMesh& m = *mesh_;
    dtPolyRef end = 0;
    float target[3];
    if (dtStatusFailed(m.query->findNearestPoly(toDt(*ai.destination), toDt(searchExtents(&a)), &m.filter,
                                                &end, target)) ||
        !end) {
        // The mesh changed under a destination that had a way to it.
        if (!ai.unreachableSaid)
            Log::warning(a.object().path() + ": NavAgent: the destination is no longer on the mesh; staying");
        ai.unreachableSaid = true;
        ai.hasPath = false;
        return false;
    }
    dtPolyRef path[kMaxPath];
    int n = 0;
    const float* pos = ai.corridor.getPos();
    m.query->findPath(ai.corridor.getFirstPoly(), end, pos, target, &m.filter, path, &n, kMaxPath);
    if (n == 0) {
        ai.hasPath = false;
        return false;
    }
    ai.complete = path[n - 1] == end;
    if (!ai.complete) m.query->closestPointOnPoly(path[n - 1], target, target, nullptr);
    ai.corridor.setCorridor(target, path, n);
    ai.hasPath = true;
    ai.watchTime = 0;
    ai.watchFrom = fromDt(pos);
    return true;
}

void NavService::updateCorners(NavAgent& a) {
    NavAgent::Impl& ai = a.impl();
    BuiltNavMesh& m = *mesh_;
    float verts[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    dtPolyRef refs[kMaxCorners];
    int n = ai.corridor.findCorners(verts, flags, refs, kMaxCorners, m.query.get(), &m.filter);
    Vec3 pos = fromDt(ai.corridor.getPos());
    ai.corners.assign(1, pos);
    float remaining = 0;
    Vec3 last = pos;
    for (int i = 0; i < n; ++i) {
        Vec3 c = fromDt(verts + 3 * i);
        remaining += glm::length(c - last);
        last = c;
        ai.corners.push_back(c);
    }
    // Past the corners looked at, the rest is at least the straight line to the end.
    Vec3 end = fromDt(ai.corridor.getTarget());
    if (n == 0 || !(flags[n - 1] & DT_STRAIGHTPATH_END)) {
        remaining += glm::length(end - last);
        if (glm::length(end - last) > 1e-3f) ai.corners.push_back(end);
    }
    ai.remaining = remaining;
}

void NavService::stepAgent(NavAgent& a, float dt) {
    NavAgent::Impl& ai = a.impl();
    BuiltNavMesh* m = mesh_.get();
    Transform& t = a.transform();
    Vec3 real = t.position();
    if (!m || m->polygons == 0) {
        ai.desired = ai.velocity = Vec3(0);
        ai.hasPath = false;
        ai.placed = false;
        return;
    }
    // Find the agent's feet where the object really is: something else may have moved it.
    if (ai.placed && !m->mesh->isValidPolyRef(ai.corridor.getFirstPoly())) ai.placed = false;
    if (ai.placed) {
        Vec3 was = fromDt(ai.corridor.getPos());
        if (glm::length(flat(real - was)) > std::max(a.radius * 2, 0.5f) ||
            std::fabs(real.y - was.y) > a.height) {
            ai.placed = false; // moved far by something else: start afresh where it is
            if (ai.destination) ai.planWanted = true;
        } else if (!(a.movesPosition && real == ai.written)) {
            // Only when something else moved the object since the agent last put it down.
            ai.corridor.movePosition(toDt(real), m->query.get(), &m->filter);
        }
    }
    if (!ai.placed && !place(a, real)) {
        ai.desired = ai.velocity = Vec3(0);
        return;
    }
    if (ai.destination && (ai.planWanted || !ai.hasPath)) {
        // A destination that moved a little slides the end of the corridor; one that moved far,
        // or that the slide cannot reach, is planned afresh.
        bool slid = false;
        if (ai.hasPath && ai.complete) {
            ai.corridor.moveTargetPosition(toDt(*ai.destination), m->query.get(), &m->filter);
            slid = glm::length(fromDt(ai.corridor.getTarget()) - *ai.destination) < kSameTarget;
        }
        if (slid)
            ai.planWanted = false;
        else
            plan(a);
    }
    if (ai.hasPath && !ai.corridor.isValid(kMaxCorners, m->query.get(), &m->filter)) plan(a);
    if (!ai.hasPath) {
        ai.desired = Vec3(0);
        ai.velocity = math::moveTowards(ai.velocity, Vec3(0), a.acceleration * dt);
        ai.corners.clear();
        ai.stuck = false;
        return;
    }
    updateCorners(a);
    if (ai.corners.size() > 2) {
        ai.corridor.optimizePathVisibility(toDt(ai.corners[2]), 30.0f * a.radius, m->query.get(), &m->filter);
        ai.topologyTimer += dt;
        if (ai.topologyTimer > 0.5f) {
            ai.topologyTimer = 0;
            ai.corridor.optimizePathTopology(m->query.get(), &m->filter);
        }
        updateCorners(a);
    }

    // Steering: toward the next corner, braking so it halts at the stopping distance.
    Vec3 pos = fromDt(ai.corridor.getPos());
    float left = ai.remaining - a.stoppingDistance;
    bool arrived = left <= 0.01f;
    Vec3 desired(0);
    if (!arrived && ai.corners.size() > 1) {
        Vec3 dir = flat(ai.corners[1] - pos);
        float len = glm::length(dir);
        if (len > 1e-5f) {
            float brake = std::sqrt(2.0f * std::max(a.acceleration, 1e-3f) * left);
            desired = dir / len * std::min({a.speed, brake, left / dt});
        }
        desired += ai.separation * a.speed;
        float s = glm::length(desired);
        if (s > a.speed) desired *= a.speed / s;
    }
    ai.desired = desired;
    ai.velocity = math::moveTowards(ai.velocity, a.isStopped() ? Vec3(0) : desired, a.acceleration * dt);
    if (arrived && !a.isStopped()) ai.velocity = Vec3(0);

    if (a.movesPosition) {
        Vec3 next = pos + ai.velocity * dt;
        ai.corridor.movePosition(toDt(next), m->query.get(), &m->filter);
        t.setPosition(fromDt(ai.corridor.getPos()));
        ai.written = t.position();
        // The agent is what moves the object now: a body on it must not keep the speed it gathered
        // (falling onto the mesh every step), or it would shoot off once the agent lets go.
        if (RigidBody* body = t.object().getComponent<RigidBody>(); body && !body->isKinematic())
            body->setVelocity(Vec3(0));
        updateCorners(a);
    }
    if (a.turnsToMotion) {
        Vec3 facing = flat(glm::length(flat(ai.velocity)) > 0.05f ? ai.velocity : ai.desired);
        if (glm::length(facing) > 0.05f)
            t.setRotation(math::rotateTowards(t.rotation(), math::lookRotation(glm::normalize(facing)),
                                              a.turnSpeed * dt));
    }

    // The stuck watch: wanting to move for a whole window without covering a share of the way
    // replans; it reads as stuck until the agent gets going again.
    if (arrived || a.isStopped() || glm::length(desired) < 0.1f * a.speed) {
        ai.watchTime = 0;
        ai.watchFrom = pos;
        ai.stuck = false;
    } else if ((ai.watchTime += dt) >= kWatchWindow) {
        bool moved = glm::length(flat(pos - ai.watchFrom)) >= kWatchShare * a.speed * ai.watchTime;
        ai.stuck = !moved;
        ai.watchTime = 0;
        ai.watchFrom = pos;
        if (!moved) plan(a);
    }
}

} // namespace ip
