/*
 * Shows a text for a set time and then switches its own object off. Both public operations end in
 * showText, which fills the label, restarts the countdown and activates the object; onFrame runs
 * the countdown down.
 */
#include "presentation/Notice.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"

namespace ip {

void Notice::describe(Fields<Notice>& f) {
    f.field("seconds", &Notice::seconds)
        .field("label", &Notice::label)
        .field("message", &Notice::message)
        .field("opened", &Notice::opened)
        .field("notOpened", &Notice::notOpened);
    f.operation("Show", &Notice::Show).operation("ShowOpenResult", &Notice::ShowOpenResult);
}

void Notice::onAttach() {
    // Attempts made before this notice existed (another scene's buttons) are not its answer.
    opensSeen_ = world().device().openAttempts();
}

void Notice::Show() {
    showText(message);
}

void Notice::ShowOpenResult() {
    const Device& device = world().device();
    // The device's last result may belong to an older attempt, so it counts just when the number
    // of attempts has changed since the last look.
    const bool tried = device.openAttempts() != opensSeen_;
    opensSeen_ = device.openAttempts();
    showText(tried && device.lastOpenHandedOn() ? opened : notOpened);
}

void Notice::showText(const std::string& text) {
    if (Text* t = label.get(); t && !text.empty()) t->text = text;
    // A repeated press starts the full time again rather than adding to what is left.
    left_ = seconds;
    object().setActive(true);
}

void Notice::onFrame() {
    left_ -= world().time().unscaledDeltaTime();
    if (left_ <= 0) object().setActive(false);
}

} // namespace ip
