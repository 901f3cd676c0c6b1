// The debug view: the mesh as a see-through green surface just above the ground and each agent's
// path ahead as a yellow line, made of ordinary renderers on one object of their own, so every
// drawing backend shows them. The object exists only while the view is on.
#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/nav/NavInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"

#include <memory>

namespace ip {

struct NavService::Debug {
    Handle<SceneObject> root;
    Handle<MeshRenderer> surface;
    int drawnBuild = -1; // the build the surface shows
    std::vector<Handle<LineRenderer>> paths;
};

NavService::NavService(World& world) : world_(world) {
    // Agents follow bodies the simulation has just moved, so physics steps first.
    PhysicsWorld::of(world);
}

NavService::~NavService() = default;

bool NavService::debugShown() const {
    if (debugChoice_) return *debugChoice_;
    for (const NavMeshSettings* s : settings_)
        if (s->showDebug) return true;
    return false;
}

void NavService::setDebugShown(bool on) {
    debugChoice_ = on;
}

void NavService::visibility(World&) {
    drawDebug();
}

void NavService::drawDebug() {
    if (!debugShown()) {
        if (debug_ && debug_->root) world_.destroyImmediate(*debug_->root);
        debug_.reset();
        return;
    }
    if (!debug_ || !debug_->root) {
        debug_ = std::make_unique<Debug>();
        SceneObject& root = world_.createObject("NavMeshDebugView");
        root.setLayer(Layers::kIgnoreRaycast);
        debug_->root = &root;
        auto& surface = root.addComponent<MeshRenderer>();
        surface.material.color = Color{0.1f, 0.9f, 0.3f, 0.45f};
        surface.material.transparent = true;
        debug_->surface = &surface;
    }
    Debug& d = *debug_;
    if (!mesh_) current();
    if (d.drawnBuild != builds_) {
        d.drawnBuild = builds_;
        std::vector<Vec3> tris = nav::meshTriangles(world_);
        std::vector<int> index(tris.size());
        for (std::size_t i = 0; i < tris.size(); ++i) {
            tris[i].y += 0.04f; // just above the ground it lies on
            index[i] = static_cast<int>(i);
        }
        Mesh mesh;
        mesh.setVertices(std::move(tris));
        mesh.setTriangles(std::move(index));
        mesh.recalculateNormals();
        d.surface->mesh = std::move(mesh);
    }
    std::erase_if(d.paths, [](const Handle<LineRenderer>& h) { return !h; });
    while (d.paths.size() < agents_.size()) {
        SceneObject& o = world_.createObject("Path", &d.root->transform());
        o.setLayer(Layers::kIgnoreRaycast);
        auto& line = o.addComponent<LineRenderer>();
        line.material.color = Color{1.0f, 0.85f, 0.1f, 1.0f};
        line.startWidth = line.endWidth = 0.08f;
        d.paths.push_back(&line);
    }
    for (std::size_t i = 0; i < d.paths.size(); ++i) {
        std::vector<Vec3> pts = i < agents_.size() ? agents_[i]->pathCorners() : std::vector<Vec3>{};
        for (Vec3& p : pts)
            p.y += 0.08f;
        d.paths[i]->setPositions(std::move(pts));
    }
}

} // namespace ip
