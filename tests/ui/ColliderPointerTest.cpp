// Pointer events on objects in the 3D scene, through the main camera and the physics queries.
#include "UiFixture.h"

#include "engine/core/Layers.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"

#include <gmock/gmock.h>

using namespace ip;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A tagged main camera with its transform left alone, and five units along z a box collider whose
// object logs its pointer events.
class ColliderPointerTest : public test::UiFixture {
protected:
    ColliderPointerTest() {
        SceneObject& cam = make("Main Camera");
        cam.setTag("MainCamera");
        camera = &cam.addComponent<Camera>();
        icon = &make("Icon");
        icon->transform().setPosition({0, 0, 5});
        icon->addComponent<BoxCollider>();
        icon->addComponent<test::PointerLog>();
    }
    // Scripts the move for the frame about to run and then runs it, so its events are logged on
    // return.
    void moveTo(Vec2 at) {
        script().pointer(world.time().frameCount(), at);
        step();
    }
    Camera* camera = nullptr;
    SceneObject* icon = nullptr;
    const Vec2 centre{640, 360};
};

TEST_F(ColliderPointerTest, EnterPressAndExitOnTheObjectUnderThePointer) {
    // The first move raises enter, the tap adds down, up and click with no second enter, and the
    // corner raises exit.
    moveTo(centre);
    tap(centre);
    moveTo({20, 20});
    EXPECT_THAT(test::calls, ElementsAre("Icon.enter", "Icon.down", "Icon.up", "Icon.click", "Icon.exit"));
    EXPECT_EQ(ui().selected(), nullptr) << "3D objects are not interface selections";
}

TEST_F(ColliderPointerTest, NothingWithoutAMainCameraOrOnIgnoredLayers) {
    camera->setEnabled(false);
    moveTo(centre);
    // The camera is back from here on, so the next move can stay silent only because of the icon's
    // layer.
    camera->setEnabled(true);
    icon->setLayer(Layers::kIgnoreRaycast);
    moveTo({641, 360});
    EXPECT_THAT(test::calls, IsEmpty());
    // Restoring the layer brings the enter, which shows that the silent moves were aimed at the
    // icon.
    icon->setLayer(Layers::kDefault);
    moveTo(centre);
    EXPECT_THAT(test::calls, ElementsAre("Icon.enter"));
}

TEST_F(ColliderPointerTest, InterfaceElementsInFrontTakeThePointer) {
    SceneObject& root = make("UI");
    root.addComponent<Canvas>();
    root.addComponent<RectTransform>();
    SceneObject& bar = make("Bar", &root.transform());
    auto& rt = bar.addComponent<RectTransform>();
    // Both anchors in the middle put the bar over the same spot as the icon.
    rt.anchorMin = rt.anchorMax = {0.5f, 0.5f};
    rt.size = {100, 100};
    bar.addComponent<Image>();
    bar.addComponent<test::PointerLog>();
    moveTo(centre);
    bar.setActive(false);
    moveTo({641, 360});
    // Switched off, the bar hears nothing more; the pointer falls through to the icon.
    EXPECT_THAT(test::calls, ElementsAre("Bar.enter", "Icon.enter"));
}

} // namespace
