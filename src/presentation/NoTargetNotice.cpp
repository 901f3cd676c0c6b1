/*
 * Answers a press of F that finds no live enemy by showing a child object for a while. The frame
 * check starts a routine that switches the child on, waits and switches it off.
 */
#include "presentation/NoTargetNotice.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/Fields.h"
#include "robot/Robot.h"

#include <algorithm>

namespace ip {

void NoTargetNotice::describe(Fields<NoTargetNotice>& f) {
    f.field("seconds", &NoTargetNotice::seconds);
}

void NoTargetNotice::onFrame() {
    if (!world().input().getKeyDown(Key::F) || world().time().timeScale() == 0) return;
    const bool anyTarget = std::any_of(Robot::enemys.begin(), Robot::enemys.end(),
                                       [](const Handle<SceneObject>& e) { return bool(e); });
    if (anyTarget) return;
    // Ends the earlier routine first, or its pending switch-off would cut the new showing short.
    stopRoutine(showing_);
    showing_ = startRoutine(show());
}

Routine NoTargetNotice::show() {
    Transform* notice = transform().find("Notice");
    if (!notice) co_return;
    // The child may be destroyed during the wait, so it is held by handle and looked up again
    // afterwards.
    Handle<SceneObject> shown(&notice->object());
    notice->object().setActive(true);
    co_await wait(seconds);
    if (SceneObject* n = shown.get()) n->setActive(false);
}

} // namespace ip
