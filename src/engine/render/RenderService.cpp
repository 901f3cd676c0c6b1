/*
 * Keeps one record per drawable and turns the records into a frame for the backend. add, remove
 * and activeChanged only enter, unlink and mark; visibility then gathers camera, transform and
 * mesh changes, refreshes the stale records, tests their boxes against the views and calls the
 * visibility hooks. render builds its passes from the lists visibility left, so it must run after
 * it. An id stays with a drawable while it is registered, but its slot in records_ shifts when
 * holes close, so lists that outlive a pass hold ids and go through slotOf_.
 */
#include "engine/render/RenderService.h"

#include "engine/core/Assert.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/null/NullRenderBackend.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace ip {

namespace {
template <class T> void eraseFrom(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

RenderService::RenderService(World& world) : world_(world), backend_(std::make_unique<NullRenderBackend>()) {}
RenderService::~RenderService() = default;

// Null puts a NullRenderBackend in place, so render can call backend_ without a check.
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
    auto* mesh = dynamic_cast<MeshRenderer*>(&d);
    // Stale lists are left alone: remakeLists will find the new drawable in records_.
    if (!listsStale_) {
        drawables_.push_back(&d);
        if (mesh) meshRenderers_.push_back(mesh);
    }
    if (!mesh) {
        if (auto* l = dynamic_cast<LineRenderer*>(&d)) lineRenderers_.push_back(l);
        if (auto* p = dynamic_cast<Particles*>(&d)) particles_.push_back(p);
    }

    std::uint32_t id;
    if (!freeIds_.empty()) {
        id = freeIds_.back();
        freeIds_.pop_back();
    } else {
        id = static_cast<std::uint32_t>(slotOf_.size());
        slotOf_.push_back(0);
    }
    d.visId_ = id;
    slotOf_[id] = static_cast<std::uint32_t>(records_.size());
    Record& r = records_.emplace_back();
    r.drawable = &d;
    r.handle = Handle<Drawable>(&d);
    r.transform = &d.transform();
    r.id = id;
    r.flags = mesh ? kMesh : 0;
    // A mesh renderer's box changes only with its transform or a mesh edit, and both are noticed.
    // Other drawables are refreshed in every pass, since particles, for one, move without either.
    if (!mesh) everyPass_.push_back(id);
    bool made = false;
    // Drawables on one transform form a chain through nextOnTransform, and the table holds the
    // first id. The world is asked to follow the transform once, for the first of them.
    std::uint32_t& first = onTransform_.emplace(&d.transform(), id, made);
    if (made) {
        world_.followForRender(d.transform(), true);
    } else {
        r.nextOnTransform = first;
        first = id;
    }
    markStale(r, kSwitched);
}
// Unlinks the drawable but leaves its record as a hole, so slots and ids held elsewhere stay valid
// until closeHoles. Its transform must still be reachable, because the chain is found through it.
void RenderService::remove(Drawable& d) {
    Record& r = recordOf(d);
    // The lists of every drawable and mesh renderer are made again from the records when next
    // asked for: unloading a scene of many would otherwise pay for each one the length of both.
    listsStale_ = true;
    if (!(r.flags & kMesh)) {
        if (auto* l = dynamic_cast<LineRenderer*>(&d)) eraseFrom(lineRenderers_, l);
        if (auto* p = dynamic_cast<Particles*>(&d)) eraseFrom(particles_, p);
    }
    r.drawable = nullptr;
    if (std::uint32_t* first = onTransform_.find(&d.transform())) {
        if (*first == r.id) {
            if (r.nextOnTransform == kNoId) {
                onTransform_.erase(&d.transform());
                world_.followForRender(d.transform(), false);
            } else
                *first = r.nextOnTransform;
        } else {
            Record* before = &records_[slotOf_[*first]];
            while (before->nextOnTransform != r.id)
                before = &records_[slotOf_[before->nextOnTransform]];
            before->nextOnTransform = r.nextOnTransform;
        }
    }
    if (!(r.flags & kMesh)) std::erase(everyPass_, r.id);
    // The views may still list this pointer; dropRemovedFromLists takes it out before the lists
    // are next used.
    if (r.flags & kSeen) removedSeen_.push_back(&d);
    holes_ = true;
}

std::size_t RenderService::TransformIds::home(const Transform* t) const {
    // Transforms sit in a pool at least 16 bytes apart; the multiply spreads their addresses.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t) >> 4);
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

// Probes slot by slot from the home slot. A free slot ends the search, so the table must never be
// full and erase must leave no gap inside a run.
std::uint32_t* RenderService::TransformIds::find(const Transform* t) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(t);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == t) return &slots_[i].id;
        if (!slots_[i].key) return nullptr;
    }
}

// Gives the id stored for t, adding the one passed in when there is none; an existing id is left
// as it is. The reference holds only until the table next changes.
std::uint32_t& RenderService::TransformIds::emplace(const Transform* t, std::uint32_t id, bool& made) {
    // A table of 64 grows at the 33rd entry, as 33 * 2 exceeds 64. An empty one grows first too,
    // since home needs a size that is a power of two.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = home(t);
    for (; slots_[i].key; i = (i + 1) & (slots_.size() - 1))
        if (slots_[i].key == t) {
            made = false;
            return slots_[i].id;
        }
    slots_[i] = {t, id};
    ++count_;
    made = true;
    return slots_[i].id;
}

void RenderService::TransformIds::erase(const Transform* t) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = home(t);
    while (slots_[hole].key != t) {
        if (!slots_[hole].key) return;
        hole = (hole + 1) & mask;
    }
    // Later entries of the run move back into the hole unless their home lies after it.
    for (std::size_t next = (hole + 1) & mask; slots_[next].key; next = (next + 1) & mask) {
        const std::size_t want = home(slots_[next].key);
        // With the hole at 5 and an entry at 7, home 6 stays, because a search from 6 never
        // crosses the hole, while home 5 moves. Wrapped round a table of 64, with the hole at 62
        // and the entry at 1, homes 63, 0 and 1 stay.
        const bool stays = hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (stays) continue;
        slots_[hole] = slots_[next];
        hole = next;
    }
    slots_[hole] = {};
    --count_;
}

void RenderService::TransformIds::grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    // old now has the entries and slots_ the larger empty table. They are placed anew because a
    // home depends on the table's size, and emplace counts them again.
    old.swap(slots_);
    count_ = 0;
    bool made = false;
    for (const Slot& s : old)
        if (s.key) emplace(s.key, s.id, made);
}

void RenderService::remakeLists() const {
    drawables_.clear();
    meshRenderers_.clear();
    for (const Record& r : records_) {
        if (!r.drawable) continue;
        drawables_.push_back(r.drawable);
        if (r.flags & kMesh) meshRenderers_.push_back(static_cast<MeshRenderer*>(r.drawable));
    }
    listsStale_ = false;
}

void RenderService::activeChanged(Drawable& d) {
    markStale(recordOf(d), kSwitched);
}

RenderService::Record& RenderService::recordOf(const Drawable& d) {
    Record& r = records_[slotOf_[d.visId_]];
    IP_ASSERT(r.drawable == &d);
    return r;
}

// The reason is added even to a record already waiting, so a move and a switch before the same
// pass both count, while the id is listed once.
void RenderService::markStale(Record& r, std::uint16_t why) {
    r.flags |= why;
    if (r.flags & kStale) return;
    r.flags |= kStale;
    stale_.push_back(r.id);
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
    // An emitter that is off is not advanced: its particles keep their age and place until it is
    // on again.
    for (Particles* p : particles_)
        if (p->isActiveAndEnabled()) p->advance(gameStep);
}

void RenderService::refresh(Record& r, bool meshesChanged) {
    Drawable* d = r.drawable;
    const bool moved = r.flags & kMoved;
    // Being switched is always reported, so a record that was not still has its live bit right.
    const bool live = (r.flags & kSwitched) ? d->isActiveAndEnabled() : bool(r.flags & kLive);
    r.flags &= static_cast<std::uint16_t>(~(kStale | kMoved | kSwitched | kLive | kHasBounds));
    if (!live) {
        // While a record is off, its moves are cleared without reading the matrix and mesh edits
        // pass it by, so both are forgotten here and read afresh once it is live.
        r.flags &= static_cast<std::uint16_t>(~(kMatrix | kLocalRead | kBox));
        return;
    }
    r.flags |= kLive;
    // The world matrix is worked out again only after the transform (or one above it) moved.
    if (!(r.flags & kMatrix) || moved) {
        r.matrix = r.transform->localToWorld();
        r.flags = static_cast<std::uint16_t>((r.flags | kMatrix) & ~kBox);
        if (!(r.flags & kMatrixOut)) {
            r.flags |= kMatrixOut;
            matrixOut_.push_back(r.id);
        }
    }
    if (!(r.flags & kMesh)) {
        if (d->boundsIn(r.matrix, r.bounds)) r.flags |= kHasBounds;
        return;
    }
    // A mesh renderer's world box is its mesh's box carried by the matrix; the mesh's box is
    // read from the renderer only when some mesh changed or the record just went live.
    if (meshesChanged || !(r.flags & kLocalRead)) {
        const Bounds* local = d->carriedBounds();
        if (!local) {
            r.flags &= static_cast<std::uint16_t>(~(kLocal | kBox));
        } else if (!(r.flags & kLocal) || local->center != r.local.center ||
                   local->extents != r.local.extents) {
            // Reached only for a first or differing box, so edits to other meshes do not cost a
            // new world box here.
            r.local = *local;
            r.flags = static_cast<std::uint16_t>((r.flags | kLocal) & ~kBox);
        }
        r.flags |= kLocalRead;
    }
    if (!(r.flags & kLocal)) return; // an empty mesh: nothing to draw
    if (!(r.flags & kBox)) {
        r.bounds = r.local.transformed(r.matrix);
        r.flags |= kBox;
    }
    r.flags |= kHasBounds;
}

void RenderService::passMatrices() {
    // A record that is not seen keeps its place in the list until it is.
    std::size_t kept = 0;
    for (std::uint32_t id : matrixOut_) {
        if (id >= slotOf_.size() || slotOf_[id] >= records_.size()) continue;
        Record& r = records_[slotOf_[id]];
        if (r.id != id || !r.drawable || !(r.flags & kMatrixOut)) continue; // removed since
        if (!(r.flags & kSeen)) {
            matrixOut_[kept++] = id;
            continue;
        }
        // Only seen drawables are written to: one that moves unseen for a hundred frames gets just
        // the latest matrix when it appears.
        r.drawable->matrix_ = r.matrix;
        r.flags &= static_cast<std::uint16_t>(~kMatrixOut);
    }
    matrixOut_.resize(kept);
}

// Bit i is set when view i sees the box, so kKeptViews must not exceed 64; visibility tests the
// views beyond it itself.
std::uint64_t RenderService::viewsSeeing(const Record& r) const {
    if ((r.flags & (kLive | kHasBounds)) != (kLive | kHasBounds)) return 0;
    std::uint64_t seen = 0;
    const std::size_t n = std::min(views_.size(), kKeptViews);
    for (std::size_t i = 0; i < n; ++i)
        if (views_[i].frustum.intersects(r.bounds)) seen |= std::uint64_t{1} << i;
    return seen;
}

// Packs the records without changing their order, which is the creation order the lists rely on,
// and frees the ids of the holes. With holes at slots 1 and 3 of five, slots 0, 2 and 4 become 0,
// 1 and 2.
void RenderService::closeHoles() {
    std::size_t to = 0;
    for (std::size_t from = 0; from < records_.size(); ++from) {
        if (!records_[from].drawable) {
            freeIds_.push_back(records_[from].id);
            continue;
        }
        if (to != from) records_[to] = records_[from];
        slotOf_[records_[to].id] = static_cast<std::uint32_t>(to);
        ++to;
    }
    records_.resize(to);
    holes_ = false;
    // Freed ids may be handed out again: what is listed of the records that went goes now.
    std::erase_if(matrixOut_, [&](std::uint32_t id) {
        const std::uint32_t slot = slotOf_[id];
        return slot >= records_.size() || records_[slot].id != id;
    });
}

void RenderService::visibility(World& world) {
    nextViews_.clear();
    for (Camera* c : Camera::allEnabled(world))
        if (c->hasViewVolume()) nextViews_.push_back({c, c->frustum(), {}});
    // Views count as unchanged only with the same cameras in the same order and identical planes,
    // because the bits in r.views go by position.
    bool camerasChanged = nextViews_.size() != views_.size();
    for (std::size_t i = 0; !camerasChanged && i < views_.size(); ++i)
        camerasChanged = views_[i].camera.get() != nextViews_[i].camera.get() ||
                         views_[i].frustum.planes != nextViews_[i].frustum.planes;
    const bool meshesChanged = !meshesKnown_ || Mesh::changes() != meshChanges_;
    if (!camerasChanged && !meshesChanged && !holes_ && stale_.empty() && everyPass_.empty() &&
        !world.hasRenderMoves())
        return; // nothing the answer depends on changed
    // Swapped only when they differ, so that unchanged views keep their seen lists.
    if (camerasChanged) views_.swap(nextViews_);
    dropRemovedFromLists();
    const bool allViewsKept = views_.size() <= kKeptViews;

    // Moves made by the hooks below go into the next pass's list.
    world.takeRenderMoves(moved_);
    for (Transform* t : moved_)
        if (const std::uint32_t* first = onTransform_.find(t))
            for (std::uint32_t id = *first; id != kNoId;) {
                Record& r = records_[slotOf_[id]];
                markStale(r, kMoved);
                id = r.nextOnTransform;
            }
    if (meshesChanged) {
        // Some mesh was edited or handed to a renderer: every live mesh renderer checks its box.
        for (Record& r : records_)
            if ((r.flags & (kLive | kMesh)) == (kLive | kMesh)) markStale(r, 0);
        meshChanges_ = Mesh::changes();
        meshesKnown_ = true;
    }
    for (std::uint32_t id : everyPass_)
        markStale(records_[slotOf_[id]], 0);

    // Refreshed records are tested here; the rest keep their answer unless the views changed.
    bool anyChange = camerasChanged || !allViewsKept;
    auto update = [&](Record& r) {
        if (!r.drawable || !(r.flags & kStale)) return;
        refresh(r, meshesChanged);
        if (camerasChanged) return;
        const std::uint64_t seen = viewsSeeing(r);
        if (seen != r.views) {
            r.views = seen;
            anyChange = true;
        }
    };
    // Drawables lie in memory much as they were made; when many wait, visiting them in that order
    // beats following the list.
    if (stale_.size() * 4 > records_.size())
        for (Record& r : records_)
            update(r);
    else
        for (std::uint32_t id : stale_)
            update(records_[slotOf_[id]]);
    // Cleared before closeHoles, which frees ids that may stand here, and before the hooks, whose
    // own changes must wait in the list for the next pass.
    stale_.clear();
    if (holes_) closeHoles();
    if (camerasChanged)
        for (Record& r : records_)
            r.views = viewsSeeing(r);

    changed_.clear();
    if (anyChange) {
        for (View& v : views_)
            v.seen.clear();
        // Going in record order puts each view's list in creation order. No record is a hole here,
        // as closeHoles has run.
        for (std::size_t i = 0; i < records_.size(); ++i) {
            Record& r = records_[i];
            bool seen = r.views != 0;
            // Takes the set bits from the lowest up: 0b101 gives view 0, then 0b100 gives view 2,
            // then none is left.
            for (std::uint64_t bits = r.views; bits; bits &= bits - 1)
                views_[static_cast<std::size_t>(std::countr_zero(bits))].seen.push_back(r.drawable);
            if (!allViewsKept && (r.flags & (kLive | kHasBounds)) == (kLive | kHasBounds))
                for (std::size_t k = kKeptViews; k < views_.size(); ++k)
                    if (views_[k].frustum.intersects(r.bounds)) {
                        seen = true;
                        views_[k].seen.push_back(r.drawable);
                    }
            if (seen != bool(r.flags & kSeen)) {
                r.flags ^= kSeen;
                r.drawable->seen_ = seen;
                changed_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    // A hook may add drawables and so move records_ in memory; handles and answers are copied out
    // before the first one runs.
    std::vector<std::pair<Handle<Drawable>, bool>> changes;
    changes.reserve(changed_.size());
    for (std::uint32_t i : changed_)
        changes.emplace_back(records_[i].handle, bool(records_[i].flags & kSeen));
    for (auto& [handle, seen] : changes) {
        Drawable* d = handle.get();
        if (!d) continue;
        // Collected first because a hook may change the component list. Each handle is looked up
        // again just before its call, as an earlier hook may have removed that behaviour or
        // switched it off.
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

// Fills the pass from what the view saw, reusing last frame's lists. Only another camera or a
// different list brings a new revision; view, projection and pixelRect are rewritten each time
// without one.
void RenderService::fillPass(const View& view, CameraPass& pass, bool allLive) {
    Camera& cam = *view.camera;
    bool changed = pass.camera != &cam;
    if (changed) pass.opaque.clear();
    pass.camera = &cam;
    pass.view = cam.viewMatrix();
    pass.projection = cam.projectionMatrix();
    pass.pixelRect = cam.pixelRect();
    // The opaque list is checked against last frame's as it is made, and written only from where
    // it first differs.
    std::size_t n = 0;
    blended_.clear();
    const Vec3 eye = cam.transform().position();
    for (Drawable* d : view.seen) {
        if (!allLive && !d->isActiveAndEnabled()) continue;
        if (!d->material.transparent) {
            if (!changed && n < pass.opaque.size() && pass.opaque[n] == d) {
                ++n;
                continue;
            }
            // With A B C last frame and A C now, n is 1 when C meets B: the list is cut to A, then
            // C is appended.
            if (!changed) {
                changed = true;
                pass.opaque.resize(n);
            }
            pass.opaque.push_back(d);
            ++n;
            continue;
        }
        Bounds b;
        // A drawable without a box counts as distance 0, which sorts it last.
        const float dist = d->boundsIn(d->matrix_, b) ? glm::length(b.center - eye) : 0.0f;
        blended_.emplace_back(dist, d);
    }
    if (n != pass.opaque.size()) {
        changed = true;
        pass.opaque.resize(n);
    }
    std::stable_sort(blended_.begin(), blended_.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    bool sameBlended = blended_.size() == pass.transparent.size();
    for (std::size_t i = 0; sameBlended && i < blended_.size(); ++i)
        sameBlended = blended_[i].second == pass.transparent[i];
    if (!sameBlended) {
        changed = true;
        pass.transparent.clear();
        for (auto& [dist, d] : blended_)
            pass.transparent.push_back(d);
    }
    if (changed || pass.revision == 0) pass.revision = ++revisions_;
}

void RenderService::dropRemovedFromLists() {
    if (removedSeen_.empty()) return;
    // The pointers are only compared, never followed, since their drawables have left the service;
    // sorting lets each look-up be a binary search.
    std::sort(removedSeen_.begin(), removedSeen_.end());
    for (View& v : views_)
        std::erase_if(v.seen, [&](const Drawable* d) {
            return std::binary_search(removedSeen_.begin(), removedSeen_.end(), d);
        });
    removedSeen_.clear();
}

void RenderService::render(World&) {
    dropRemovedFromLists(); // removed since the visibility pass
    passMatrices();
    order_.clear();
    // A camera may have gone or been switched off since visibility, so its handle and state are
    // asked again.
    for (const View& v : views_)
        if (v.camera && v.camera->isActiveAndEnabled()) order_.push_back(&v);
    std::stable_sort(order_.begin(), order_.end(),
                     [](const View* a, const View* b) { return a->camera->depth < b->camera->depth; });
    // Passes that remain still hold last frame's contents, which fillPass compares against.
    frame_.passes.resize(order_.size());
    // Visibility found every seen drawable live, and one switched since is stale again.
    const bool allLive = stale_.empty();
    for (std::size_t i = 0; i < order_.size(); ++i)
        fillPass(*order_[i], frame_.passes[i], allLive);
    frame_.lights.clear();
    for (Light* l : lights_)
        if (l->isActiveAndEnabled()) frame_.lights.push_back(l);
    frame_.settings = RenderSettings::current(world_);
    backend_->drawFrame(frame_);
}

} // namespace ip
