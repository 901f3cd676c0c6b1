// RenderService: the world's drawable state. It keeps the cameras, drawables (mesh renderers, line
// renderers, particle emitters), lights and render settings of the world in creation order,
// advances particles with game time in the animation phase, works out in the visibility phase which
// drawables some enabled camera sees (and tells their objects when that changes), and hands each
// frame to a drawing backend; without a window that is the null backend.
//
// Visibility events go to every enabled behaviour on the drawable's object, also when the object
// has just been switched off (its last "became invisible" still arrives). Each drawable reports its
// own changes, so an object with two renderers hears one event per renderer that changed. A
// drawable that is destroyed reports nothing.
//
// The pass keeps a dense record per drawable (its world matrix and box, a mesh renderer's local
// box, whether it is live, which views see it) and looks at a record only when its transform
// moved, it was switched, a mesh changed or its box is worked out afresh every frame (lines,
// particles). A moved mesh renderer is worked out from its record and transform alone, without
// reading the renderer; only one some camera sees gets the new matrix copied to it, before the
// frame goes out. When no camera changed either, the pass tests only the records it looked at;
// when nothing at all changed it does nothing.
//
// Each view keeps what it sees as plain pointers, in creation order, rebuilt only when its answer
// changed; a drawable removed while seen drops out before the next frame is handed over. The
// frame handed to the backend is kept too, and a pass whose lists come out as last frame's keeps
// its revision, so a still scene costs one pass over what each camera sees.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/render/Frustum.h"
#include "engine/render/RenderBackend.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ip {

class Camera;
class Drawable;
class Light;
class LineRenderer;
class MeshRenderer;
class Particles;
class RenderSettings;

class RenderService final : public WorldService {
public:
    explicit RenderService(World& world);
    ~RenderService() override;

    // Every one attached to an object of the world, live or not, in creation order.
    const std::vector<Camera*>& cameras() const { return cameras_; }
    const std::vector<Drawable*>& drawables() const {
        if (listsStale_) remakeLists();
        return drawables_;
    }
    const std::vector<MeshRenderer*>& meshRenderers() const {
        if (listsStale_) remakeLists();
        return meshRenderers_;
    }
    const std::vector<LineRenderer*>& lineRenderers() const { return lineRenderers_; }
    const std::vector<Particles*>& particles() const { return particles_; }
    const std::vector<Light*>& lights() const { return lights_; }
    const std::vector<RenderSettings*>& settings() const { return settings_; }

    // The backend the frames go to; the service starts with the null backend.
    void setBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend& backend() { return *backend_; }

    void animate(World& world, float gameStep) override;
    void visibility(World& world) override;
    void render(World& world) override;

    // Called by the components as they join and leave their objects.
    void add(Camera& c);
    void remove(Camera& c);
    void add(Drawable& d);
    void remove(Drawable& d);
    // A drawable may have been switched on or off.
    void activeChanged(Drawable& d);
    void add(Light& l);
    void remove(Light& l);
    void add(RenderSettings& s);
    void remove(RenderSettings& s);

private:
    struct View {
        Handle<Camera> camera;
        Frustum frustum;
        std::vector<Drawable*> seen; // creation order; live, unless in removedSeen_
    };
    static constexpr std::uint32_t kNoId = ~std::uint32_t{0};
    struct Record {
        Mat4 matrix{1.0f};                     // local to world, when kMatrix
        Bounds bounds;                         // in the world, when kHasBounds
        Bounds local;                          // a mesh renderer's own box, when kLocal
        Drawable* drawable = nullptr;          // nullptr once removed, until the next pass closes the hole
        Handle<Drawable> handle;               // the same, for the views' lists without reading the drawable
        const Transform* transform = nullptr;  // the drawable's, read without its object
        std::uint64_t views = 0;               // bit i: view i sees it
        std::uint32_t id = 0;                  // the drawable's visId_
        std::uint32_t nextOnTransform = kNoId; // another drawable on the same transform
        std::uint16_t flags = 0;
    };
    enum : std::uint16_t {
        kLive = 1,         // active and enabled at its last refresh
        kHasBounds = 2,    // had something to draw at its last refresh
        kSeen = 4,         // as last reported to its object
        kStale = 8,        // waits for a refresh at the next pass
        kMoved = 16,       // its transform moved since its last refresh
        kMesh = 32,        // a mesh renderer, whose box is carried from its mesh's
        kSwitched = 64,    // may have been switched on or off since its last refresh
        kMatrix = 128,     // matrix is the transform's as of the last refresh
        kLocal = 256,      // local holds the mesh's box (the mesh has something to draw)
        kLocalRead = 512,  // local was read since the record last went live or a mesh changed
        kBox = 1024,       // bounds is local carried by matrix
        kMatrixOut = 2048, // the drawable's own matrix is behind the record's
    };
    // Views beyond this many are tested on every pass, with nothing kept between passes.
    static constexpr std::size_t kKeptViews = 64;

    Record& recordOf(const Drawable& d);
    void remakeLists() const;
    void markStale(Record& r, std::uint16_t why);
    // Works the record out again: live or not, and its world box. A mesh renderer's own box is
    // read again when `meshesChanged` or the record was not live.
    void refresh(Record& r, bool meshesChanged);
    // Copies the new matrices to the drawables the passes will hand over.
    void passMatrices();
    std::uint64_t viewsSeeing(const Record& r) const;
    void closeHoles();
    // Fills `pass` from what `view` sees, keeping its revision when nothing in it changed.
    void fillPass(const View& view, CameraPass& pass, bool allLive);
    void dropRemovedFromLists();

    World& world_;
    std::unique_ptr<RenderBackend> backend_;
    std::vector<Camera*> cameras_;
    // Kept in creation order from the records, and made again after a removal.
    mutable std::vector<Drawable*> drawables_;
    mutable std::vector<MeshRenderer*> meshRenderers_;
    mutable bool listsStale_ = false;
    std::vector<LineRenderer*> lineRenderers_;
    std::vector<Particles*> particles_;
    std::vector<Light*> lights_;
    std::vector<RenderSettings*> settings_;
    std::vector<View> views_; // this frame's cameras and what each sees
    std::vector<View> nextViews_;

    std::vector<Record> records_;       // creation order
    std::vector<std::uint32_t> slotOf_; // a drawable's visId_ to its place in records_
    std::vector<std::uint32_t> freeIds_;
    std::vector<std::uint32_t> stale_;     // ids of records marked kStale
    std::vector<std::uint32_t> everyPass_; // ids of records whose box is worked out on every pass
    std::vector<Transform*> moved_;
    std::vector<std::uint32_t> matrixOut_; // ids of records marked kMatrixOut
    // A transform to the id of one drawable on it; the rest follow through nextOnTransform. Every
    // moved transform is looked up here each pass, so it is one array probed in place (linear
    // probing, taken out by shifting back) rather than a node per entry.
    class TransformIds {
    public:
        std::uint32_t* find(const Transform* t);
        // The id kept for `t`, made `id` when there was none (then `made`).
        std::uint32_t& emplace(const Transform* t, std::uint32_t id, bool& made);
        void erase(const Transform* t);

    private:
        struct Slot {
            const Transform* key = nullptr;
            std::uint32_t id = 0;
        };
        std::size_t home(const Transform* t) const;
        void grow();
        std::vector<Slot> slots_; // a power of two long, at most half full
        std::size_t count_ = 0;
    };
    TransformIds onTransform_;
    std::vector<std::uint32_t> changed_; // places of records whose seen state changed
    // Drawables removed while some view's list held them, not yet taken out of the lists. Only
    // compared, never followed.
    std::vector<const Drawable*> removedSeen_;
    RenderFrame frame_; // the last frame handed over; its lists are reused
    std::vector<const View*> order_;
    std::vector<std::pair<float, Drawable*>> blended_;
    std::uint64_t revisions_ = 0;
    std::uint64_t meshChanges_ = 0;
    bool holes_ = false;
    bool meshesKnown_ = false;
};

} // namespace ip
