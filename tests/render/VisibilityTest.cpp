// Visibility: a renderer is seen when its world box meets the view volume of some enabled camera;
// the behaviours on its object hear about each change, and only about changes.
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"
#include "engine/render/null/NullRenderBackend.h"
#include "support/WorldFixture.h"

#include <functional>
#include <memory>

namespace ip::test {
namespace {

class Watcher : public Behaviour {
    IP_COMPONENT(Watcher)
public:
    int shown = 0, hidden = 0;
    std::function<void()> onShown;
    void onBecameVisible() override {
        ++shown;
        if (onShown) onShown();
    }
    void onBecameInvisible() override { ++hidden; }
};
void Watcher::describe(Fields<Watcher>&) {}

class VisibilityTest : public WorldFixture {
protected:
    Camera& camera(Vec3 position = Vec3(0), Vec3 euler = Vec3(0)) {
        SceneObject& o = make("Camera");
        o.transform().setPosition(position);
        o.transform().setEulerAngles(euler);
        return o.addComponent<Camera>();
    }
    // A box of the given edge, with a watcher beside its renderer.
    MeshRenderer& box(Vec3 position, float edge = 1, Transform* parent = nullptr) {
        SceneObject& o = make("Box", parent);
        o.transform().setPosition(position);
        o.transform().setLocalScale(Vec3(edge));
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = Mesh::box();
        o.addComponent<Watcher>();
        return r;
    }
    static Watcher& watcher(Component& c) { return *c.getComponent<Watcher>(); }
};

struct Placement {
    const char* name;
    Vec3 viewportPoint; // x, y across the viewport; z the depth along the view axis
    bool seen;
};

// A small box put where the camera's own mapping says a viewport point is, for cameras of several
// shapes: the view volume's edges agree with the viewport's.
TEST_F(VisibilityTest, BoxesAroundTheEdgesOfTheViewVolume) {
    const Placement placements[] = {
        {"in front", {0.5f, 0.5f, 10}, true},
        {"behind", {0.5f, 0.5f, -10}, false},
        {"just inside the right edge", {0.99f, 0.5f, 10}, true},
        {"just outside the right edge", {1.01f, 0.5f, 10}, false},
        {"just inside the left edge", {0.01f, 0.3f, 10}, true},
        {"just outside the left edge", {-0.01f, 0.3f, 10}, false},
        {"just inside the top", {0.4f, 0.99f, 20}, true},
        {"just outside the top", {0.4f, 1.01f, 20}, false},
        {"just outside the bottom", {0.6f, -0.01f, 5}, false},
        {"short of the far plane", {0.5f, 0.5f, 98}, true},
        {"beyond the far plane", {0.5f, 0.5f, 102}, false},
        {"in front of the near plane", {0.5f, 0.5f, 0.2f}, false},
        {"just past the near plane", {0.5f, 0.5f, 0.4f}, true},
    };
    struct Shape {
        const char* name;
        Vec3 position, euler;
        float fieldOfView;
        Rect viewport;
    };
    const Shape shapes[] = {
        {"default", {0, 0, 0}, {0, 0, 0}, 60, {0, 0, 1, 1}},
        {"turned and moved", {5, -2, 3}, {-15, 120, 0}, 40, {0, 0, 1, 1}},
        {"inset viewport", {0, 0, 0}, {0, 0, 0}, 70, {0.5f, 0.2f, 0.25f, 0.5f}},
    };
    for (const Shape& shape : shapes) {
        Camera& cam = camera(shape.position, shape.euler);
        cam.fieldOfView = shape.fieldOfView;
        cam.viewport = shape.viewport;
        cam.farClip = 100;
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(shape.name) + ", " + p.name);
            MeshRenderer& r = box(cam.viewportToWorldPoint(p.viewportPoint), 0.02f);
            r.transform().setRotation(cam.transform().rotation());
            step();
            EXPECT_EQ(r.isVisible(), p.seen);
            EXPECT_EQ(watcher(r).shown, p.seen ? 1 : 0);
            world.destroyImmediate(r.object());
        }
        world.destroyImmediate(cam.object());
    }
}

TEST_F(VisibilityTest, SeenByAnyEnabledActiveCamera) {
    Camera& front = camera({0, 0, 0});
    Camera& back = camera({0, 0, 20}, {0, 180, 0});
    MeshRenderer& a = box({0, 0, 10});     // between them: both see it
    MeshRenderer& b = box({0, 0, -10});    // behind the front camera, before the back one
    MeshRenderer& c = box({0, 0, 30});     // behind the back camera, before the front one
    MeshRenderer& none = box({50, 0, 10}); // off to the side of both
    step();
    EXPECT_TRUE(a.isVisible());
    EXPECT_TRUE(b.isVisible());
    EXPECT_TRUE(c.isVisible());
    EXPECT_FALSE(none.isVisible());

    back.setEnabled(false);
    step();
    EXPECT_TRUE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    EXPECT_TRUE(c.isVisible());
    front.object().setActive(false);
    step();
    EXPECT_FALSE(a.isVisible());
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(watcher(a).hidden, 1);
    EXPECT_EQ(watcher(b).hidden, 1);

    // A camera with no part of the screen, or no depth, sees nothing.
    back.setEnabled(true);
    back.viewport = {0, 0, 0, 1};
    step();
    EXPECT_FALSE(b.isVisible());
    back.viewport = {0, 0, 1, 1};
    back.nearClip = 5;
    back.farClip = 5;
    step();
    EXPECT_FALSE(b.isVisible());
    back.farClip = 100;
    step();
    EXPECT_TRUE(b.isVisible());
}

TEST_F(VisibilityTest, EventsFireOnChangeOnly) {
    camera();
    MeshRenderer& r = box({0, 0, 10});
    Watcher& w = watcher(r);
    step(5);
    EXPECT_EQ(w.shown, 1);
    EXPECT_EQ(w.hidden, 0);
    r.transform().setPosition({0, 0, -10});
    step(3);
    EXPECT_EQ(w.shown, 1);
    EXPECT_EQ(w.hidden, 1);
    r.transform().setPosition({0, 0, 10});
    step();
    EXPECT_EQ(w.shown, 2);
    // Moving within the view changes nothing.
    r.transform().setPosition({1, 1, 12});
    step();
    EXPECT_EQ(w.shown, 2);
    EXPECT_EQ(w.hidden, 1);
}

// Disabled renderers, and renderers on switched-off objects, are never seen; going so while seen is
// a change like any other. isVisible() reads false at once.
TEST_F(VisibilityTest, DisabledRenderersAreNeverSeen) {
    camera();
    MeshRenderer& r = box({0, 0, 10});
    Watcher& w = watcher(r);
    r.setEnabled(false);
    step(2);
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(w.shown, 0);
    r.setEnabled(true);
    step();
    EXPECT_TRUE(r.isVisible());
    r.setEnabled(false);
    EXPECT_FALSE(r.isVisible());
    step();
    EXPECT_EQ(w.hidden, 1);
    r.setEnabled(true);
    step();
    EXPECT_EQ(w.shown, 2);
    // Switching the object off still delivers the last "became invisible".
    r.object().setActive(false);
    step();
    EXPECT_EQ(w.hidden, 2);
    r.object().setActive(true);
    step();
    EXPECT_EQ(w.shown, 3);
    // A renderer with nothing to draw is never seen.
    r.mesh = Mesh();
    step();
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(w.hidden, 3);
}

// Boxes follow their transforms, also when a parent moves or the mesh is rebuilt at run time.
TEST_F(VisibilityTest, WorldBoxesFollowParentsAndMeshEdits) {
    camera();
    SceneObject& parent = make("Parent");
    MeshRenderer& child = box({0, 0, 10}, 1, &parent.transform());
    step();
    EXPECT_TRUE(child.isVisible());
    parent.transform().setPosition({0, 0, -30});
    step();
    EXPECT_FALSE(child.isVisible());
    parent.transform().setPosition({0, 0, 0});
    parent.transform().setLocalScale(Vec3(1));
    step();
    EXPECT_TRUE(child.isVisible());
    // A big scale reaches into view from off to the side.
    child.transform().setPosition({30, 0, 10});
    step();
    EXPECT_FALSE(child.isVisible());
    child.transform().setLocalScale(Vec3(30));
    step();
    EXPECT_TRUE(child.isVisible());

    // A mesh whose vertices move away takes its renderer out of view.
    MeshRenderer& fan = box({0, 0, 0});
    fan.mesh.setVertices({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
    fan.mesh.setTriangles({0, 1, 2});
    step();
    EXPECT_TRUE(fan.isVisible());
    fan.mesh.setVertices({{0, 0, -5}, {1, 0, -5}, {0, 1, -5}});
    step();
    EXPECT_FALSE(fan.isVisible());
}

// One event per renderer that changed; each renderer keeps its own state.
TEST_F(VisibilityTest, TwoRenderersOnOneObjectReportSeparately) {
    camera();
    MeshRenderer& first = box({0, 0, 10});
    auto& second = first.object().addComponent<LineRenderer>();
    second.setPositions({{0, 0, -2}, {0, 0, -1}}); // world points behind the camera
    Watcher& w = watcher(first);
    step();
    EXPECT_EQ(w.shown, 1);
    second.setPositions({{0, 0, 10}, {0, 1, 10}});
    step();
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(w.shown, 2);
    first.setEnabled(false);
    step();
    EXPECT_EQ(w.hidden, 1);
    EXPECT_TRUE(second.isVisible());
}

// Hooks run after every renderer's state is settled, and a move a hook makes counts next frame.
TEST_F(VisibilityTest, HooksSeeSettledStateAndTheirMovesCountNextFrame) {
    camera();
    MeshRenderer& a = box({0, 0, 10});
    MeshRenderer& b = box({1, 0, 10});
    bool bSeenFromA = false;
    watcher(a).onShown = [&] {
        bSeenFromA = b.isVisible();
        a.transform().setPosition({0, 0, -10});
    };
    step();
    EXPECT_TRUE(bSeenFromA);
    EXPECT_TRUE(a.isVisible());
    step();
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(watcher(a).hidden, 1);
}

// The frame handed to the backend: cameras by depth, opaque renderers in creation order, blended
// ones far to near.
TEST_F(VisibilityTest, TheBackendGetsCamerasByDepthAndBlendedRenderersFarToNear) {
    Camera& late = camera();
    late.depth = 1;
    Camera& early = camera({0, 0, -5});
    early.depth = -1;
    MeshRenderer& solid1 = box({0, 0, 10});
    MeshRenderer& near = box({0, 0, 8});
    near.material.transparent = true;
    MeshRenderer& far = box({0, 0, 30});
    far.material.transparent = true;
    MeshRenderer& solid2 = box({1, 0, 12});
    box({0, 0, -20}); // seen by neither
    step();
    auto& service = *world.service<RenderService>();
    auto& backend = dynamic_cast<NullRenderBackend&>(service.backend());
    EXPECT_EQ(backend.framesDrawn(), 1u);
    const auto& passes = backend.lastPasses();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_TRUE(passes[0].camera.refersTo(&early));
    EXPECT_TRUE(passes[1].camera.refersTo(&late));
    for (const auto& p : passes) {
        ASSERT_EQ(p.opaque.size(), 2u);
        EXPECT_TRUE(p.opaque[0].refersTo(&solid1));
        EXPECT_TRUE(p.opaque[1].refersTo(&solid2));
        ASSERT_EQ(p.transparent.size(), 2u);
        EXPECT_TRUE(p.transparent[0].refersTo(&far));
        EXPECT_TRUE(p.transparent[1].refersTo(&near));
    }
    EXPECT_EQ(service.meshRenderers().size(), 5u);
    world.destroyImmediate(far.object());
    EXPECT_EQ(service.meshRenderers().size(), 4u);
    EXPECT_EQ(service.drawables().size(), 4u);
}

// A backend that keeps each frame's passes as handles, with their revisions.
class RecordingBackend final : public RenderBackend {
public:
    struct Pass {
        std::vector<Handle<Drawable>> opaque, transparent;
        const Camera* camera;
        std::uint64_t revision;
    };
    std::vector<Pass> last;
    void drawFrame(const RenderFrame& frame) override {
        last.clear();
        for (const CameraPass& p : frame.passes)
            last.push_back({{p.opaque.begin(), p.opaque.end()},
                            {p.transparent.begin(), p.transparent.end()},
                            p.camera,
                            p.revision});
    }
};

// The pass keeps what it found between frames and looks again only at what changed, and the
// frame it hands over keeps its lists while they come out the same. After every kind of change,
// alone and together, its answer (states, events and the passes the backend gets) must equal one
// worked out from scratch.
TEST_F(VisibilityTest, KeptAnswerMatchesOneWorkedOutFromScratch) {
    Camera& main = camera();
    Camera& second = camera({0, 0, 200}, {0, 180, 0});
    second.setEnabled(false);
    SceneObject& parent = make("Parent");
    std::vector<MeshRenderer*> boxes;
    for (int i = 0; i < 12; ++i)
        boxes.push_back(&box({float(i % 4) * 6 - 9, float(i / 4) * 4 - 4, 20 + float(i) * 3}));
    box({0, 0, 15}, 1, &parent.transform());
    MeshRenderer& hidden = box({0, 0, -30});
    SceneObject& lineHolder = make("Line");
    auto& line = lineHolder.addComponent<LineRenderer>();
    line.setPositions({{0, 0, 5}, {1, 0, 5}});
    SceneObject& pair = make("Pair"); // two renderers on one transform, no watcher
    pair.transform().setPosition({3, 0, 16});
    pair.addComponent<MeshRenderer>().mesh = Mesh::box();
    auto& pairSecond = pair.addComponent<MeshRenderer>();
    pairSecond.mesh = Mesh::sphere();
    MeshRenderer& glass = box({-3, 0, 14});
    glass.material.transparent = true;
    step();
    auto& service = *world.service<RenderService>();
    auto& backend = dynamic_cast<NullRenderBackend&>(service.backend());

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing", [] {}},
        {"a box moves out of view",
         [&] {
             boxes[0]->transform().setPosition({0, 0, -40});
         }},
        {"a box behind comes into view",
         [&] {
             hidden.transform().setPosition({2, 2, 12});
         }},
        {"the parent carries its child away",
         [&] {
             parent.transform().setPosition({500, 0, 0});
         }},
        {"the parent brings it back, scaled",
         [&] {
             parent.transform().setPosition({0, 0, 0});
             parent.transform().setLocalScale(Vec3(3));
         }},
        {"a renderer is disabled", [&] { boxes[1]->setEnabled(false); }},
        {"it is enabled again", [&] { boxes[1]->setEnabled(true); }},
        {"an object is switched off", [&] { boxes[2]->object().setActive(false); }},
        {"the parent is switched off", [&] { parent.setActive(false); }},
        {"a switched-off box and the parent move in front of the camera",
         [&] {
             boxes[2]->transform().setPosition({0, 1, 12});
             parent.transform().setPosition({0, 0, 2});
         }},
        {"both are switched on",
         [&] {
             boxes[2]->object().setActive(true);
             parent.setActive(true);
         }},
        {"the camera turns away",
         [&] {
             main.transform().setEulerAngles({0, 90, 0});
         }},
        {"the camera turns back",
         [&] {
             main.transform().setEulerAngles({0, 0, 0});
         }},
        {"the camera's field of view narrows", [&] { main.fieldOfView = 10; }},
        {"the camera draws its far plane in",
         [&] {
             main.fieldOfView = 60;
             main.farClip = 30;
         }},
        {"a second camera comes on", [&] { second.setEnabled(true); }},
        {"the first goes off", [&] { main.setEnabled(false); }},
        {"the first comes back on",
         [&] {
             main.setEnabled(true);
             main.farClip = 1000;
         }},
        {"boxes are made in and out of view",
         [&] {
             boxes.push_back(&box({1, 1, 25}));
             boxes.push_back(&box({1, 1, -25}));
         }},
        {"a seen box is destroyed at the end of the frame", [&] { world.destroy(boxes[3]->object()); }},
        {"a box is destroyed at once and another made",
         [&] {
             world.destroyImmediate(boxes[4]->object());
             boxes.push_back(&box({-2, 0, 18}));
         }},
        {"a still box's mesh moves behind the camera",
         [&] {
             boxes[5]->mesh.setTriangles({0, 1, 2});
             boxes[5]->mesh.setVertices({{0, 0, -50}, {1, 0, -50}, {0, 1, -50}});
         }},
        {"a still box is handed an empty mesh", [&] { boxes[6]->mesh = Mesh(); }},
        {"and a box again", [&] { boxes[6]->mesh = Mesh::box(); }},
        {"the pair moves out of view",
         [&] {
             pair.transform().setPosition({3, 0, -16});
         }},
        {"one of the pair is destroyed and the other comes back",
         [&] {
             world.destroy(pairSecond);
             pair.transform().setPosition({3, 0, 16});
         }},
        {"the one left moves out again",
         [&] {
             pair.transform().setPosition({3, 0, -16});
         }},
        {"the line moves behind the camera",
         [&] {
             line.setPositions({{0, 0, -5}, {1, 0, -5}});
         }},
        {"everything at once",
         [&] {
             boxes[7]->transform().setPosition({0, 0, 40});
             boxes[8]->setEnabled(false);
             main.transform().setPosition({0, 0, -3});
             line.setPositions({{0, 0, 5}, {1, 0, 5}});
             boxes.push_back(&box({0, 3, 10}));
         }},
        {"a seen box turns blended", [&] { boxes[9]->material.transparent = true; }},
        {"the blended box and the glass change places",
         [&] {
             boxes[9]->transform().setPosition({-3, 0, 13});
             glass.transform().setPosition({0, -1, 45});
         }},
        {"the glass is handed a whole opaque material", [&] { glass.material = boxes[10]->material; }},
        {"and the blended one turns opaque again", [&] { boxes[9]->material.transparent = false; }},
        {"a colour changes, nothing else",
         [&] {
             boxes[10]->material.color = Color{1, 0, 0, 1};
         }},
        {"the second camera is destroyed", [&] { world.destroyImmediate(second.object()); }},
        {"a seen box goes from inside a hook after the visibility pass",
         [&] {
             Watcher& w = watcher(*boxes[11]);
             w.onShown = [&] { world.destroyImmediate(boxes[0]->object()); };
             boxes[11]->transform().setPosition({0, 0, -40});
             boxes[11]->transform().setPosition({0, 0, 30});
             boxes[11]->setEnabled(false);
             boxes[11]->setEnabled(true);
         }},
    };

    // Every destroyed box leaves a null in `boxes`; the live ones are the service's drawables.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        step();
        std::vector<const Camera*> cams;
        for (Camera* c : Camera::allEnabled(world))
            if (c->hasViewVolume()) cams.push_back(c);
        for (Drawable* d : service.drawables()) {
            Bounds b;
            bool expected = false;
            if (d->isActiveAndEnabled() && d->worldBounds(b))
                for (const Camera* c : cams)
                    expected = expected || c->frustum().intersects(b);
            EXPECT_EQ(d->isVisible(), expected) << d->object().name();
            if (Watcher* w = d->getComponent<Watcher>()) {
                EXPECT_EQ(w->shown - w->hidden, expected ? 1 : 0) << "events of " << d->object().name();
            }
        }
        // The service's lists, made again after removals: every renderer in creation order.
        std::vector<Drawable*> all;
        std::vector<MeshRenderer*> meshes;
        for (SceneObject* o : world.allObjects())
            for (Drawable* d : o->getComponents<Drawable>()) {
                all.push_back(d);
                if (auto* m = dynamic_cast<MeshRenderer*>(d)) meshes.push_back(m);
            }
        EXPECT_EQ(service.drawables(), all);
        EXPECT_EQ(service.meshRenderers(), meshes);
        ASSERT_EQ(backend.lastPasses().size(), cams.size());
        auto live = [](const std::vector<Handle<Drawable>>& list) {
            std::vector<const Drawable*> out;
            for (const auto& h : list)
                if (h) out.push_back(h.get()); // not one destroyed after it was drawn
            return out;
        };
        for (const auto& pass : backend.lastPasses()) {
            std::vector<const Drawable*> opaque;
            std::vector<std::pair<float, const Drawable*>> blended;
            const Vec3 eye = pass.camera->transform().position();
            for (Drawable* d : service.drawables()) {
                Bounds b;
                if (!d->isActiveAndEnabled() || !d->worldBounds(b) || !pass.camera->frustum().intersects(b))
                    continue;
                if (d->material.transparent)
                    blended.emplace_back(glm::length(b.center - eye), d);
                else
                    opaque.push_back(d);
            }
            std::stable_sort(blended.begin(), blended.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            std::vector<const Drawable*> farToNear;
            for (auto& [dist, d] : blended)
                farToNear.push_back(d);
            EXPECT_EQ(live(pass.opaque), opaque);
            EXPECT_EQ(live(pass.transparent), farToNear);
            // What a backend draws them with: their matrices as they stand, also for one that moved
            // while nobody saw it.
            for (const auto* list : {&pass.opaque, &pass.transparent})
                for (const auto& h : *list) {
                    if (const Drawable* d = h.get()) {
                        EXPECT_EQ(d->worldMatrix(), d->transform().localToWorld()) << d->object().name();
                    }
                }
        }
    }
}

// Many renderers made, destroyed and moved in turn: every moved one is still found from its
// transform (the look-up from transform to renderers is taken apart and grown many times).
TEST_F(VisibilityTest, MovesAreFoundThroughChurnOfManyRenderers) {
    Camera& eye = camera();
    std::vector<MeshRenderer*> boxes;
    auto expectAnswer = [&] {
        for (MeshRenderer* b : boxes) {
            if (!b) continue;
            Bounds box;
            const bool expected = b->worldBounds(box) && eye.frustum().intersects(box);
            ASSERT_EQ(b->isVisible(), expected) << b->object().name();
        }
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 150; ++i)
            boxes.push_back(&box({float(i % 15) - 7, float(i / 15) - 5, 20}));
        step();
        for (std::size_t i = round; i < boxes.size(); i += 3)
            if (boxes[i]) {
                world.destroyImmediate(boxes[i]->object());
                boxes[i] = nullptr;
            }
        // Every other one left goes behind the camera, then half of those come back.
        for (std::size_t i = 0; i < boxes.size(); i += 2)
            if (boxes[i]) boxes[i]->transform().setPosition({0, 0, -30});
        step();
        expectAnswer();
        for (std::size_t i = 0; i < boxes.size(); i += 4)
            if (boxes[i]) boxes[i]->transform().setPosition({0, 0, 25});
        step();
        expectAnswer();
    }
}

// A pass's revision changes exactly when what it lists (or its camera) changed: a backend may
// keep what it made of a pass while the revision holds.
TEST_F(VisibilityTest, APassKeepsItsRevisionWhileItsListsStayTheSame) {
    Camera& eye = camera();
    MeshRenderer& a = box({0, 0, 10});
    MeshRenderer& b = box({2, 0, 12});
    MeshRenderer& glass = box({-2, 0, 14});
    glass.material.transparent = true;
    auto owned = std::make_unique<RecordingBackend>();
    RecordingBackend& recorder = *owned;
    world.ensureService<RenderService>().setBackend(std::move(owned));
    step();

    struct Change {
        const char* name;
        std::function<void()> apply;
        bool listsChange;
    };
    const Change changes[] = {
        {"nothing", [] {}, false},
        {"the camera moves a little",
         [&] {
             eye.transform().setPosition({0, 0.1f, 0});
         },
         false},
        {"a colour changes",
         [&] {
             a.material.color = Color{1, 0, 0, 1};
         },
         false},
        {"a box turns blended", [&] { b.material.transparent = true; }, true},
        {"nothing again", [] {}, false},
        {"the two blended ones change order",
         [&] {
             b.transform().setPosition({2, 0, 20});
         },
         true},
        {"a box leaves the view",
         [&] {
             a.transform().setPosition({0, 0, -10});
         },
         true},
        {"it comes back",
         [&] {
             a.transform().setPosition({0, 0, 10});
         },
         true},
        {"a box is switched off", [&] { a.setEnabled(false); }, true},
        // Destruction takes effect at the end of the frame, so the frame after shows it.
        {"a seen box is destroyed", [&] { world.destroy(glass.object()); }, false},
        {"the frame after", [] {}, true},
        {"nothing at the end", [] {}, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_EQ(recorder.last.size(), 1u);
        const RecordingBackend::Pass before = recorder.last[0];
        change.apply();
        step();
        ASSERT_EQ(recorder.last.size(), 1u);
        const RecordingBackend::Pass& now = recorder.last[0];
        const bool same = now.opaque == before.opaque && now.transparent == before.transparent;
        EXPECT_EQ(same, !change.listsChange);
        EXPECT_EQ(now.revision == before.revision, same);
    }
}

} // namespace
} // namespace ip::test
