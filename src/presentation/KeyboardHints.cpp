/*
 * Enables or disables the graphics under its object as the touch controls come and go.
 */
#include "presentation/KeyboardHints.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"

namespace ip {

void KeyboardHints::describe(Fields<KeyboardHints>&) {}

void KeyboardHints::onFrame() {
    const bool hide = world().input().touchControlsShown();
    // Acts only on a change, so in between other code may switch single graphics itself.
    if (hide == hidden_) return;
    hidden_ = hide;
    for (UiGraphicBase* g : object().getComponentsInChildren<UiGraphicBase>(true))
        g->setEnabled(!hide);
}

} // namespace ip
