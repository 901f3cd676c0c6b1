/*
 * Turns one camera's drawables into draw steps, folding meshes that can share a draw into
 * instanced runs. FrameLights::reset() must load the frame's lights first; build() then has
 * pendingFor() choose a light set and detail level for meshes with triangles, and addMeshes()
 * merges neighbouring entries into steps. Opaque meshes are sorted to lengthen the runs, while
 * transparent drawables keep their incoming order. Light set numbers hold until the next reset().
 */
#include "engine/render/DrawBatches.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Particles.h"

#include <algorithm>
#include <cmath>

namespace ip {

void FrameLights::reset(const std::vector<Light*>& lights) {
    lights_.clear();
    directional_.clear();
    point_.clear();
    // setIndex_ stores positions in sets_, so the two must be emptied together.
    sets_.clear();
    setIndex_.clear();
    for (const Light* l : lights) {
        const Transform& t = l->transform();
        Data d;
        d.color = Vec3(l->color.r, l->color.g, l->color.b) * l->intensity;
        if (l->kind == LightKind::Directional) {
            // The light travels along its forward axis; the shader wants the way back to it.
            d.vector = Vec4(-glm::normalize(t.forward()), 0);
            // Taken before the push below, so size() is this light's own index. Both index lists
            // therefore ascend, which the merge in setFor() relies on.
            directional_.push_back(static_cast<int>(lights_.size()));
        } else {
            d.vector = Vec4(t.position(), 1);
            d.range = std::max(l->range, 0.0f);
            point_.push_back(static_cast<int>(lights_.size()));
        }
        lights_.push_back(d);
    }
}

// Returns the number of a set of at most kMaxLights lights; equal lists share a number, which lets
// meshes batch. centre and radius decide which point lights reach the mesh, while position ranks
// them when there are too many.
int FrameLights::setFor(Vec3 position, Vec3 centre, float radius) {
    // A point light's falloff is 0 from its range on (and everywhere for a range of 0).
    auto reaches = [&](int i) {
        const Data& d = lights_[static_cast<std::size_t>(i)];
        // With range 5 and radius 2, a light 6.9 away reaches the mesh and one 7 away does not.
        return d.range > 0 && glm::length(Vec3(d.vector) - centre) < d.range + radius;
    };
    nearest_.clear();
    for (int i : point_)
        if (reaches(i)) nearest_.push_back(i);
    if (directional_.size() + nearest_.size() <= std::size_t(kMaxLights)) {
        // All that reach, in the frame's order.
        chosen_.clear();
        std::size_t d = 0, p = 0;
        // Merges two ascending lists: directional {0, 3} and point {1, 2} give {0, 1, 2, 3}. The
        // fixed order makes the same lights produce the same key.
        while (d < directional_.size() || p < nearest_.size())
            chosen_.push_back(p == nearest_.size() ||
                                      (d < directional_.size() && directional_[d] < nearest_[p])
                                  ? directional_[d++]
                                  : nearest_[p++]);
        // A surface no light reaches is still lit (by the ambient light alone), not drawn as a
        // scene without lights would be: it keeps one light, which adds nothing there.
        if (chosen_.empty() && !lights_.empty()) chosen_.push_back(point_.front());
        return setOf(chosen_);
    }
    // Over the limit, directional lights go first because they have no range, and the nearest
    // point lights fill what is left. Were the limit 4, two directional and five point lights
    // would keep both directional and the two nearest.
    chosen_.assign(directional_.begin(),
                   directional_.begin() + std::min<std::ptrdiff_t>(kMaxLights, std::ssize(directional_)));
    const auto room = static_cast<std::size_t>(kMaxLights) - chosen_.size();
    auto distance = [&](int i) {
        return glm::length(Vec3(lights_[static_cast<std::size_t>(i)].vector) - position);
    };
    if (nearest_.size() > room) {
        std::partial_sort(nearest_.begin(), nearest_.begin() + static_cast<std::ptrdiff_t>(room),
                          nearest_.end(), [&](int a, int b) { return distance(a) < distance(b); });
        nearest_.resize(room);
    }
    chosen_.insert(chosen_.end(), nearest_.begin(), nearest_.end());
    return setOf(chosen_);
}

int FrameLights::setOf(const std::vector<int>& chosen) {
    // The size before the push is the position a new set will take; a known set keeps its earlier
    // number.
    auto [it, fresh] = setIndex_.try_emplace(chosen, static_cast<int>(sets_.size()));
    if (fresh) sets_.push_back(chosen);
    return it->second;
}

DrawBatches::Pending DrawBatches::pendingFor(MeshRenderer& r, FrameLights& lights, const Sight& sight) const {
    const Mat4& model = r.worldMatrix();
    const Vec3 origin(model[3]);
    const Vec3 d = origin - sight.eye;
    const Mesh* shape = &r.mesh;
    const Bounds local = r.mesh.bounds();
    // The longest axis decides, so the bounding radius still covers an unevenly scaled mesh: scale
    // (1, 3, 2) gives 3.
    const float scale =
        std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
    const Vec3 centre(model * Vec4(local.center, 1));
    if (r.mesh.hasCoarserCuts()) {
        // The round outline's radius in the world, at its widest, seen from its nearest point; the
        // centre-on estimate grows a little towards the edges of a wide view, which half a pixel of
        // slack covers.
        const Vec3 extents = local.extents;
        const float radius = std::max(extents.x, extents.z) * scale;
        const float nearest = glm::dot(sight.depthRow, Vec4(origin, 1)) - radius;
        // Radius 1 at depth 11 has its nearest point at 10; with 500 pixels per unit that is 50
        // pixels. When the eye is at or inside the outline the full mesh stays.
        if (nearest > 1e-3f) shape = &r.mesh.detailFor(radius * sight.pixelsPerUnit / nearest);
    }
    // A negative determinant means the transform mirrors the mesh and flips its winding. The
    // distance stays squared, which is enough for sorting.
    return {&r, shape, lights.setFor(origin, centre, glm::length(local.extents) * scale),
            glm::determinant(glm::mat3(model)) < 0, glm::dot(d, d)};
}

void DrawBatches::addMeshes(std::vector<Pending>::const_iterator begin,
                            std::vector<Pending>::const_iterator end, bool blended) {
    while (begin != end) {
        auto runEnd = begin + 1;
        // A step holds one light set, shape, texture and winding, so a run ends where any of them
        // changes. Colour and matrices vary per instance and do not split it.
        while (runEnd != end && runEnd->lightSet == begin->lightSet && runEnd->mirrored == begin->mirrored &&
               runEnd->shape->revision() == begin->shape->revision() &&
               runEnd->renderer->material.texture == begin->renderer->material.texture)
            ++runEnd;
        DrawStep& step = steps_.emplace_back();
        step.drawable = step.mesh = begin->renderer;
        step.shape = begin->shape;
        // Read before the run's instances are appended: with 5 stored and a run of 3, the step
        // covers 5 to 7.
        step.firstInstance = static_cast<int>(instances_.size());
        step.instanceCount = static_cast<int>(runEnd - begin);
        step.lightSet = begin->lightSet;
        step.mirrored = begin->mirrored;
        step.blended = blended;
        for (auto it = begin; it != runEnd; ++it) {
            const Mat4& model = it->renderer->worldMatrix();
            glm::mat3 linear(model);
            const float det = glm::determinant(linear);
            MeshInstance& m = instances_.emplace_back();
            m.model = model;
            // The inverse transpose keeps normals perpendicular under uneven scale. A flattened
            // mesh has no usable inverse, so it falls back to the plain matrix.
            m.normal = std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(linear)) : linear;
            m.color = it->renderer->material.color;
        }
        begin = runEnd;
    }
}

void DrawBatches::build(const CameraPass& pass, FrameLights& lights) {
    steps_.clear();
    instances_.clear();

    Sight sight;
    sight.eye = Vec3(glm::inverse(pass.view)[3]);
    // glm indexes columns first, so this gathers the third row; its dot product with a world point
    // is the view depth.
    sight.depthRow = Vec4(pass.view[0][2], pass.view[1][2], pass.view[2][2], pass.view[3][2]);
    // projection[1][1] is 1 / tan(half the angle): at 90 degrees and 1080 pixels high, one unit at
    // depth 1 spans 540 pixels.
    sight.pixelsPerUnit = pass.projection[1][1] * pass.pixelRect.height * 0.5f;
    pending_.clear();
    std::vector<Drawable*> others;
    std::vector<Particles*> emitters;
    for (Drawable* d : pass.opaque) {
        if (auto* m = dynamic_cast<MeshRenderer*>(d)) {
            if (!m->mesh.triangles().empty()) pending_.push_back(pendingFor(*m, lights, sight));
        } else if (auto* p = dynamic_cast<Particles*>(d)) {
            emitters.push_back(p);
        } else {
            others.push_back(d);
        }
    }
    // Revisions and paths group the same meshes and textures.
    std::stable_sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
        // The keys before distance are those addMeshes() compares, so matching meshes end up
        // adjacent. Within a run, nearer ones come first, letting the depth test reject more
        // hidden pixels.
        if (a.lightSet != b.lightSet) return a.lightSet < b.lightSet;
        const MeshRenderer &ra = *a.renderer, &rb = *b.renderer;
        if (int c = ra.material.texture.path.compare(rb.material.texture.path)) return c < 0;
        if (a.shape->revision() != b.shape->revision()) return a.shape->revision() < b.shape->revision();
        if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
        return a.distance < b.distance;
    });
    addMeshes(pending_.begin(), pending_.end(), false);
    for (Drawable* d : others)
        steps_.push_back({.drawable = d});
    // Emitters blend, so they follow the solid drawables they have to show against.
    for (Particles* p : emitters)
        steps_.push_back({.drawable = p, .particles = p, .blended = true});

    pending_.clear();
    auto flushMeshes = [&] {
        addMeshes(pending_.begin(), pending_.end(), true);
        pending_.clear();
    };
    for (Drawable* d : pass.transparent) {
        if (auto* m = dynamic_cast<MeshRenderer*>(d)) {
            if (!m->mesh.triangles().empty()) pending_.push_back(pendingFor(*m, lights, sight));
            continue;
        }
        // Meshes gathered so far must be drawn before this drawable to keep the order. Two alike
        // meshes, particles, then a third mesh make three steps.
        flushMeshes();
        steps_.push_back({.drawable = d, .particles = dynamic_cast<Particles*>(d), .blended = true});
    }
    // Emits the meshes after the last other drawable; with none pending it adds nothing.
    flushMeshes();
}

} // namespace ip
