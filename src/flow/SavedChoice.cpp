/*
 * Compares a stored text with a fixed value each frame and shows or hides one object to match.
 */
#include "flow/SavedChoice.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"
#include "engine/store/KeyValueStore.h"

namespace ip {

void SavedChoice::describe(Fields<SavedChoice>& f) {
    f.field("key", &SavedChoice::key).field("value", &SavedChoice::value).field("mark", &SavedChoice::mark);
}

void SavedChoice::onFrame() {
    SceneObject* m = mark.get();
    if (!m || key.empty()) return;
    const bool chosen = world().store().getString(key) == value;
    // Switches the object only when its state differs.
    if (m->activeSelf() != chosen) m->setActive(chosen);
}

} // namespace ip
