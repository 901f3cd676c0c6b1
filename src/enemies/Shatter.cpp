#include "enemies/Shatter.h"

#include "enemies/Walkers.h"
#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Fields.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ip {

namespace {
// Pieces of a flat model still get a body the simulation can handle.
constexpr float kThinnest = 0.05f;
// A small gap between neighbours, so the pieces do not start out pressed against each other.
constexpr float kPieceFill = 0.95f;
} // namespace

void Shatter::describe(Fields<Shatter>& f) {
    f.field("divisions", &Shatter::divisions)
        .field("force", &Shatter::force)
        .field("upwardsModifier", &Shatter::upwardsModifier)
        .field("pieceMass", &Shatter::pieceMass);
    f.message("Explode", &Shatter::Explode);
}

void Shatter::Explode() {
    struct Part {
        MeshRenderer* renderer;
        Bounds bounds;
    };
    std::vector<Part> parts;
    Bounds model;
    for (MeshRenderer* r : object().getComponentsInChildren<MeshRenderer>()) {
        Bounds b;
        if (!r->isActiveAndEnabled() || !r->worldBounds(b)) continue;
        if (parts.empty())
            model = b;
        else
            model.encapsulate(b);
        parts.push_back({r, b});
    }
    // Nothing shown (or already broken): nothing to break.
    if (parts.empty()) return;
    for (Part& p : parts)
        p.renderer->setEnabled(false);

    const int n = std::clamp(divisions, 1, kMaxDivisions);
    const Vec3 cell = model.size() / static_cast<float>(n);
    const Vec3 pieceSize = glm::max(cell * kPieceFill, Vec3(kThinnest));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const Vec3 centre = model.min() + cell * (Vec3(i, j, k) + Vec3(0.5f));
                // Each piece wears the colours of the part of the model it was cut from.
                const Part* source = &parts.front();
                for (const Part& p : parts)
                    if (p.bounds.contains(centre)) {
                        source = &p;
                        break;
                    }

                SceneObject& piece = world().createObject(std::string(kDebrisName));
                // Debris must not block the sight lines and probes of the units still fighting.
                piece.setLayer(Layers::kIgnoreRaycast);
                piece.transform().setPosition(centre);
                piece.transform().setLocalScale(pieceSize);
                auto& look = piece.addComponent<MeshRenderer>();
                look.mesh = Mesh::box();
                look.material = source->renderer->material;
                piece.addComponent<BoxCollider>();
                auto& body = piece.addComponent<RigidBody>();
                body.setMass(pieceMass);
                body.addExplosionForce(force, model.center, 0, upwardsModifier, ForceMode::VelocityChange);
                piece.addComponent<DeathParts>();
            }
}

} // namespace ip
