/*
 * Small independent behaviours that react to start, enable, frame and trigger callbacks on their
 * own scene object. The two with a course over time, the text reveal and the wave, run as routines
 * that wait between steps. Handles and components are looked up at each use and skipped when
 * missing, so incomplete level data leaves an effect out. The audio toggle shares its state with
 * other code through the store's Audio key.
 */
#include "flow/CutScenePieces.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Fields.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "flow/Keys.h"

namespace ip {

namespace {
// The end of the character that starts at `at`: texts are UTF-8, and a letter cut in half would
// show as garbage for one step.
std::size_t nextCharacter(const std::string& text, std::size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. In "aéb" the ends fall at 1, 3 and 4,
    // as é takes two bytes.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}
} // namespace

void TypeWritterEffect::describe(Fields<TypeWritterEffect>& f) {
    f.field("delay", &TypeWritterEffect::delay)
        .field("FullText", &TypeWritterEffect::FullText)
        .field("CurrentText", &TypeWritterEffect::CurrentText)
        .field("asource", &TypeWritterEffect::asource)
        .field("aclip", &TypeWritterEffect::aclip);
}

void TypeWritterEffect::onStart() {
    startRoutine(ShowText());
}

// Starts with an empty text, so "abc" takes four steps, each with the sound, and three waits. An
// empty FullText ends after one step.
Routine TypeWritterEffect::ShowText() {
    // The last step shows the whole text, so the reveal never stops one letter short.
    for (std::size_t shown = 0;; shown = nextCharacter(FullText, shown)) {
        CurrentText = FullText.substr(0, shown);
        if (Text* t = object().getComponent<Text>()) t->text = CurrentText;
        if (AudioSource* s = asource.get()) s->playOneShot(aclip);
        if (shown >= FullText.size()) break;
        co_await wait(delay);
    }
}

void AudioController::describe(Fields<AudioController>& f) {
    f.field("On", &AudioController::On)
        .field("Off", &AudioController::Off)
        .field("audio", &AudioController::audio);
    f.operation("AudioControl", &AudioController::AudioControl);
}

// Brings picture, toggle and sound in line with the stored choice; any value other than keys::On
// counts as off.
void AudioController::onEnable() {
    const bool on = world().store().getString(keys::Audio) == keys::On;
    if (Image* i = object().getComponent<Image>()) i->sprite = on ? On : Off;
    // May raise the toggle's event, which writes the key again with the same meaning.
    if (Toggle* t = object().getComponent<Toggle>()) t->setIsOn(on);
    if (AudioSource* a = audio.get()) a->mute = !on;
}

// Takes the toggle as the truth and carries it to picture, source and store. Without a toggle
// nothing is changed.
void AudioController::AudioControl() {
    Toggle* t = object().getComponent<Toggle>();
    if (!t) return;
    const bool on = t->isOn();
    if (Image* i = object().getComponent<Image>()) i->sprite = on ? On : Off;
    if (AudioSource* a = audio.get()) a->mute = !on;
    world().store().setString(keys::Audio, on ? keys::On : keys::off);
}

void distroy::describe(Fields<distroy>&) {}

void distroy::onStart() {
    world().destroy(object(), 1);
}

void rotater::describe(Fields<rotater>&) {}

void rotater::onFrame() {
    // One degree per frame, not per second.
    transform().rotate(math::kUp, 1, Space::Self);
}

void linkoff::describe(Fields<linkoff>&) {}

// Repeated each frame, so a renderer that something else enables is switched off again.
void linkoff::onFrame() {
    if (auto* r = object().getComponent<MeshRenderer>()) r->setEnabled(false);
}

void waveonoff::describe(Fields<waveonoff>& f) {
    f.field("wave", &waveonoff::wave);
}

// Reacts only to path nodes, told by object name; other colliders leave the wave alone.
void waveonoff::onTriggerEnter(Collider& other) {
    if (other.object().name() != kPedestrianNode) return;
    if (SceneObject* w = wave.get()) w->setActive(true);
    startRoutine(hideWave());
}

Routine waveonoff::hideWave() {
    co_await wait(2.5);
    // The handle is resolved again because the object may have gone during the wait.
    if (SceneObject* w = wave.get()) w->setActive(false);
}

void offp::describe(Fields<offp>& f) {
    f.field("wave", &offp::wave);
}

void offp::onTriggerEnter(Collider& other) {
    if (other.object().name() != kPedestrianNode) return;
    if (SceneObject* w = wave.get()) w->setActive(false);
}

void rig::describe(Fields<rig>&) {}
void GameComtroller::describe(Fields<GameComtroller>&) {}

} // namespace ip
