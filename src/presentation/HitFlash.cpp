/*
 * Tints the model's renderers on a hit and puts their colours back after a short wait. A filled
 * lit_ means a flash is under way, and it must be emptied whenever the colours are restored.
 */
#include "presentation/HitFlash.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Fields.h"
#include "robot/Tags.h"

namespace ip {

void HitFlash::describe(Fields<HitFlash>& f) {
    f.field("seconds", &HitFlash::seconds)
        .field("flashColor", &HitFlash::flashColor)
        .field("strength", &HitFlash::strength);
}

void HitFlash::onTriggerEnter(Collider& other) {
    if (other.object().tag() != tags::bullet) return;
    // A flash already lit keeps the colours it saved; it only starts its time again.
    if (lit_.empty()) {
        for (Drawable* d : object().getComponentsInChildren<Drawable>()) {
            lit_.emplace_back(d, d->material.color);
            const Color c = d->material.color;
            // At strength 0.7 a channel going from 0 to 0.95 becomes 0.665; alpha is kept.
            auto mix = [this](float from, float to) { return from + (to - from) * strength; };
            d->material.color = {mix(c.r, flashColor.r), mix(c.g, flashColor.g), mix(c.b, flashColor.b), c.a};
        }
    } else {
        // Left running, the earlier wait would end this longer flash too soon.
        stopRoutine(running_);
    }
    running_ = startRoutine(flash());
}

Routine HitFlash::flash() {
    co_await wait(seconds);
    restore();
}

// With nothing lit this does nothing, so onDisable can call it at any time.
void HitFlash::restore() {
    for (auto& [drawable, color] : lit_)
        if (Drawable* d = drawable.get()) d->material.color = color;
    lit_.clear();
}

} // namespace ip
