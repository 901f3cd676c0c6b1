/*
 * Connects the navigation settings and agent components to the scene's type system: each gets a
 * type record, a list of named fields, and an entry in the registry. Plain members are bound
 * directly, while the agent's stop state and destination go through accessors because writing them
 * must do more than store a value. The settings also report to the world's NavService when their
 * active state changes.
 */
#include "engine/nav/NavTypes.h"

#include "engine/math/Math.h"
#include "engine/nav/NavInternal.h"
#include "engine/scene/FieldKinds.h"
#include "engine/scene/Registry.h"

#include <optional>

namespace ip {

const TypeInfo& NavAgent::type() const {
    return typeInfoOf<NavAgent>();
}
const TypeInfo& NavMeshSettings::type() const {
    return typeInfoOf<NavMeshSettings>();
}

void NavMeshSettings::describe(Fields<NavMeshSettings>& f) {
    measureField(f, "agentRadius", &NavMeshSettings::agentRadius);
    measureField(f, "agentHeight", &NavMeshSettings::agentHeight);
    measureField(f, "stepHeight", &NavMeshSettings::stepHeight);
    measureField(f, "maxSlope", &NavMeshSettings::maxSlope);
    measureField(f, "cellSize", &NavMeshSettings::cellSize);
    measureField(f, "cellHeight", &NavMeshSettings::cellHeight);
    f.field("layers", &NavMeshSettings::layers);
    f.field("showDebug", &NavMeshSettings::showDebug);
}

// The service hears about switching off as well as on; the flag says which of the two it is.
void NavMeshSettings::onActiveChanged() {
    NavService::of(world()).settingsLive(*this, isActiveAndEnabled());
}

void NavAgent::describe(Fields<NavAgent>& f) {
    measureField(f, "speed", &NavAgent::speed);
    measureField(f, "turnSpeed", &NavAgent::turnSpeed);
    measureField(f, "acceleration", &NavAgent::acceleration);
    measureField(f, "stoppingDistance", &NavAgent::stoppingDistance);
    measureField(f, "radius", &NavAgent::radius);
    measureField(f, "height", &NavAgent::height);
    f.field("movesPosition", &NavAgent::movesPosition);
    f.field("turnsToMotion", &NavAgent::turnsToMotion);
    // There is no member to bind here, so the setter turns the value into a call: true stops the
    // agent, false resumes it.
    f.property<bool>(
        "stopped", [](const NavAgent& a) { return a.isStopped(); },
        [](NavAgent& a, bool v) { v ? a.stop() : a.resume(); });
    // A destination in level data is planned at the first physics step, like one set by code.
    f.property<std::optional<Vec3>>(
        "destination", [](const NavAgent& a) { return a.destination(); },
        [](NavAgent& a, std::optional<Vec3> v) {
            // Both are written together: planWanted is the request a later step picks up, and an
            // empty value clears it so that no plan waits for a destination that is gone.
            a.impl().destination = v;
            a.impl().planWanted = v.has_value();
        });
    // From here on the fields have a getter and no setter, as they are results of the agent's
    // movement.
    computedField<bool>(f, "pathPending", [](const NavAgent& a) { return a.pathPending(); });
    computedField<bool>(f, "pathComplete", [](const NavAgent& a) { return a.pathComplete(); });
    computedField<float>(f, "remainingDistance", [](const NavAgent& a) { return a.remainingDistance(); });
    computedField<Vec3>(f, "desiredVelocity", [](const NavAgent& a) { return a.desiredVelocity(); });
    computedField<Vec3>(f, "velocity", [](const NavAgent& a) { return a.velocity(); });
    computedField<bool>(f, "onMesh", [](const NavAgent& a) { return a.isOnMesh(); });
    computedField<bool>(f, "stuck", [](const NavAgent& a) { return a.isStuck(); });
}

void registerNavTypes() {
    auto& r = Registry::instance();
    r.add<NavMeshSettings>();
    r.add<NavAgent>();
}

} // namespace ip
