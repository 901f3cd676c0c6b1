#include "engine/render/RenderService.h"

#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/null/NullRenderBackend.h"

#include <algorithm>

namespace ip {

namespace {
template <class T> void eraseFrom(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

RenderService::RenderService(World& world) : world_(world), backend_(std::make_unique<NullRenderBackend>()) {}
RenderService::~RenderService() = default;

void RenderService::setBackend(std::unique_ptr<RenderBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
}

void RenderService::add(Camera& c) {
    cameras_.push_back(&c);
}
void RenderService::remove(Camera& c) {
    eraseFrom(cameras_, &c);
}

void RenderService::add(Drawable& d) {
    drawables_.push_back(&d);
    if (auto* m = dynamic_cast<MeshRenderer*>(&d)) meshRenderers_.push_back(m);
    if (auto* l = dynamic_cast<LineRenderer*>(&d)) lineRenderers_.push_back(l);
    if (auto* p = dynamic_cast<Particles*>(&d)) particles_.push_back(p);
}
void RenderService::remove(Drawable& d) {
    eraseFrom(drawables_, &d);
    if (auto* m = dynamic_cast<MeshRenderer*>(&d)) eraseFrom(meshRenderers_, m);
    if (auto* l = dynamic_cast<LineRenderer*>(&d)) eraseFrom(lineRenderers_, l);
    if (auto* p = dynamic_cast<Particles*>(&d)) eraseFrom(particles_, p);
}

void RenderService::add(Light& l) {
    lights_.push_back(&l);
}
void RenderService::remove(Light& l) {
    eraseFrom(lights_, &l);
}

void RenderService::add(RenderSettings& s) {
    settings_.push_back(&s);
}
void RenderService::remove(RenderSettings& s) {
    eraseFrom(settings_, &s);
}

void RenderService::animate(World&, float gameStep) {
    for (Particles* p : particles_)
        if (p->isActiveAndEnabled()) p->advance(gameStep);
}

void RenderService::visibility(World& world) {
    views_.clear();
    for (Camera* c : Camera::allEnabled(world))
        if (c->hasViewVolume()) views_.push_back({c, c->frustum(), {}});

    std::vector<std::pair<Handle<Drawable>, bool>> changes;
    for (Drawable* d : drawables_) {
        bool seen = false;
        if (d->isActiveAndEnabled()) {
            // The world matrix is worked out again only after the transform (or one above it) moved.
            if (!d->matrixValid_ || d->transform().hasChanged(Transform::kRenderWatch)) {
                d->matrix_ = d->transform().localToWorld();
                d->matrixValid_ = true;
                d->boundsValid_ = false;
            }
            Bounds b;
            bool has = false;
            if (const Bounds* local = d->carriedBounds()) {
                if (!d->boundsValid_ || local->center != d->carriedFrom_.center ||
                    local->extents != d->carriedFrom_.extents) {
                    d->carriedFrom_ = *local;
                    d->worldBounds_ = local->transformed(d->matrix_);
                    d->boundsValid_ = true;
                }
                b = d->worldBounds_;
                has = true;
            } else {
                has = d->boundsIn(d->matrix_, b);
            }
            if (has)
                for (View& v : views_)
                    if (v.frustum.intersects(b)) {
                        seen = true;
                        v.seen.push_back(d);
                    }
        } else {
            d->matrixValid_ = false;
            d->boundsValid_ = false;
        }
        if (seen != d->seen_) {
            d->seen_ = seen;
            changes.emplace_back(d, seen);
        }
    }
    // Cleared before any hook runs, so a move made by a hook is noticed next frame. Every drawable
    // still holding a matrix has just checked its transform's bit.
    for (Drawable* d : drawables_)
        if (d->matrixValid_) d->transform().clearChanged(Transform::kRenderWatch);

    for (auto& [handle, seen] : changes) {
        Drawable* d = handle.get();
        if (!d) continue;
        std::vector<Handle<Behaviour>> listeners;
        for (const auto& c : d->object().components())
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) listeners.emplace_back(b);
        for (const Handle<Behaviour>& h : listeners) {
            Behaviour* b = h.get();
            if (!b || !b->enabled()) continue;
            if (seen)
                b->onBecameVisible();
            else
                b->onBecameInvisible();
        }
    }
}

void RenderService::render(World&) {
    RenderFrame frame;
    std::vector<const View*> order;
    for (const View& v : views_)
        if (v.camera && v.camera->isActiveAndEnabled()) order.push_back(&v);
    std::stable_sort(order.begin(), order.end(),
                     [](const View* a, const View* b) { return a->camera->depth < b->camera->depth; });
    for (const View* v : order) {
        Camera& cam = *v->camera;
        CameraPass& pass = frame.passes.emplace_back();
        pass.camera = &cam;
        pass.view = cam.viewMatrix();
        pass.projection = cam.projectionMatrix();
        pass.pixelRect = cam.pixelRect();
        std::vector<std::pair<float, Drawable*>> blended;
        Vec3 eye = cam.transform().position();
        for (const Handle<Drawable>& h : v->seen) {
            Drawable* d = h.get();
            if (!d || !d->isActiveAndEnabled()) continue;
            if (!d->material.transparent) {
                pass.opaque.push_back(d);
                continue;
            }
            Bounds b;
            float dist = d->boundsIn(d->matrix_, b) ? glm::length(b.center - eye) : 0.0f;
            blended.emplace_back(dist, d);
        }
        std::stable_sort(blended.begin(), blended.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& [dist, d] : blended)
            pass.transparent.push_back(d);
    }
    for (Light* l : lights_)
        if (l->isActiveAndEnabled()) frame.lights.push_back(l);
    frame.settings = RenderSettings::current(world_);
    backend_->drawFrame(frame);
}

} // namespace ip
