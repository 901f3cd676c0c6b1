/*
 * Describes the source's fields for level data and dumps, and passes playback on to the world's
 * AudioService, which does the work and writes the voice ids back into the source. Attaching
 * registers the source and detaching removes it, so the service's list holds it just between those
 * two calls.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioService.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"

namespace ip {

namespace {
// Shown in dumps; level data cannot set it.
struct PlayingState {
    // A type of its own, so that this one property gets the codec below and not the one for plain
    // bool.
    bool playing = false;
};
} // namespace

// Reading fails with a message for the level's author, while writing gives a plain boolean. That
// is why the property's setter in describe can be empty.
template <> struct Codec<PlayingState> {
    static bool read(const Json&, PlayingState&, FieldReader& r) {
        return r.fail("\"isPlaying\" is read-only: use \"playOnCreate\" to start a sound"), false;
    }
    static Json write(PlayingState s, const FieldWriter&) { return s.playing; }
};

void AudioSource::describe(Fields<AudioSource>& f) {
    f.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("mute", &AudioSource::mute)
        .field("playOnCreate", &AudioSource::playOnCreate)
        .field("minDistance", &AudioSource::minDistance)
        .property<PlayingState>(
            "isPlaying", [](const AudioSource& s) { return PlayingState{s.isPlaying()}; },
            [](AudioSource&, PlayingState) {});
}

void AudioSource::onAttach() {
    world().ensureService<AudioService>().add(*this);
}

// Uses the lookup that may return null, so that a source going away does not bring a service into
// being; without one there are no voices to stop.
void AudioSource::onDetach() {
    if (auto* s = world().service<AudioService>()) s->remove(*this);
}

// Runs on both switches. Going off stops the clip and all one-shots; coming on plays from the
// beginning, as a stopped voice's place is not kept.
void AudioSource::onActiveChanged() {
    auto& service = world().ensureService<AudioService>();
    if (!live())
        service.stop(*this);
    else if (playOnCreate && !clip.empty())
        service.play(*this);
}

void AudioSource::play() {
    world().ensureService<AudioService>().play(*this);
}

void AudioSource::playOneShot(const AudioClipRef& oneShot, float volumeScale) {
    world().ensureService<AudioService>().playOneShot(*this, oneShot, volumeScale);
}

void AudioSource::stop() {
    world().ensureService<AudioService>().stop(*this);
}

bool AudioSource::isPlaying() const {
    return world().ensureService<AudioService>().isPlaying(*this);
}

float AudioSource::time() const {
    return world().ensureService<AudioService>().time(*this);
}

} // namespace ip
