#include "engine/ui/UiTypes.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiService.h"

namespace ip {

void registerUiTypes() {
    auto& r = Registry::instance();
    r.add<Canvas>();
    r.add<CanvasGroup>();
    r.add<RectTransform>();
    r.add<Text>();
    r.add<Image>();
    r.add<RawImage>();
    r.add<Slider>();
    r.add<Toggle>();
    r.add<Button>();
    r.add<PointerBindings>();
    // Colliders take pointer events, and the event system is what sends them.
    World::addCompanion<PhysicsWorld>([](World& w) { w.ensureService<UiService>(); });
}

} // namespace ip
