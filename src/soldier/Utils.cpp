#include "soldier/Utils.h"

#include "engine/audio/AudioService.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace ip {

void VESK_Utils::PlaySoundAtPosition(World& world, const AudioClipRef& sound, Vec3 pos, float volume,
                                     Transform* parent, float minDistance) {
    if (sound.empty()) return;
    SceneObject& o = world.createObject(sound.name() + "Sound", parent);
    o.transform().setPosition(pos);
    auto& source = o.addComponent<AudioSource>();
    source.clip = sound;
    source.volume = volume;
    source.minDistance = minDistance;
    source.play();
    const auto clip = world.ensureService<AudioService>().clip(sound);
    world.destroy(o, clip ? clip->length : 0);
}

void VESK_Utils::SetShown(Component* c, bool on) {
    if (c && c->enabled() != on) c->setEnabled(on);
}

} // namespace ip
