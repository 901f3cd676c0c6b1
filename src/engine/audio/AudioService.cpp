/*
 * Keeps the registered sources and their voice ids in step with one audio backend. Sources reach
 * it through their own play, stop and query calls, and render refreshes what is sounding once a
 * frame. Calls that start or query voices first bring the backend's clock up to the world's, so a
 * voice begins, or is found to have ended, at the present moment. Clip lookups go through a cache
 * shared by all sources.
 */
#include "engine/audio/AudioService.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace ip {

AudioService::AudioService(World& world)
    : world_(world), backend_(std::make_unique<NullAudioBackend>()), none_(std::make_shared<AudioClip>()) {}

AudioService::~AudioService() = default;

// Voice ids mean something only to the backend that gave them out, so every source forgets its
// voices before the swap. The new backend is then brought to the current time. A null backend is
// ignored, which keeps backend_ always usable.
void AudioService::setBackend(std::unique_ptr<AudioBackend> backend) {
    if (!backend) return;
    for (AudioSource* s : sources_)
        stop(*s);
    backend_ = std::move(backend);
    advanceClock();
}

std::shared_ptr<const AudioClip> AudioService::clip(const AudioClipRef& ref) {
    if (ref.empty()) return none_;
    std::string key;
    if (ref.synth) {
        char len[32];
        // to_chars writes the shortest text that reads back as the same float, so two different
        // lengths cannot share a key as they could with rounded text.
        auto end = std::to_chars(len, len + sizeof len, ref.synth->length).ptr;
        key = "synth\n" + std::to_string(static_cast<int>(ref.synth->kind)) + "\n" + std::string(len, end) +
              "\n" + ref.synth->name;
    } else {
        // The content directory is part of the key, so the same path under another directory is
        // loaded afresh.
        key = "file\n" + world_.scenes().contentDir() + "\n" + ref.path;
    }
    auto& slot = clips_[key];
    if (!slot) {
        if (ref.synth) {
            slot = std::make_shared<AudioClip>(clipFromRecipe(*ref.synth));
        } else {
            std::string error;
            auto c = std::make_shared<AudioClip>(loadClipFile(world_.scenes().contentDir(), ref.path, error));
            if (!error.empty()) Log::error("audio clip \"" + ref.path + "\": " + error);
            // A failed load is stored as well, so its error is logged once and not at every play.
            slot = std::move(c);
        }
    }
    return slot;
}

void AudioService::add(AudioSource& s) {
    sources_.push_back(&s);
}

// Voices are stopped while the source still exists; afterwards no pointer to it stays in the list.
void AudioService::remove(AudioSource& s) {
    stop(s);
    std::erase(sources_, &s);
}

void AudioService::advanceClock() {
    backend_->advanceTo(world_.time().unscaledTime());
}

const Transform* AudioService::listener() const {
    Camera* cam = Camera::main(world_);
    return cam ? &cam->transform() : nullptr;
}

// With volume 0.8, scale 1, minDistance 2 and a listener 8 away, the result is 0.8 * 2 / 8 = 0.2.
// The scale has no upper limit before the final cap, so a scale above 1 can make up for distance.
float AudioService::gain(const AudioSource& s, float volumeScale, const Transform* ear) const {
    if (s.mute) return 0;
    float v = std::clamp(s.volume, 0.0f, 1.0f) * std::max(volumeScale, 0.0f);
    if (ear) {
        float d = math::distance(s.transform().position(), ear->position());
        float near = std::max(s.minDistance, 0.0f);
        // Since near is at least 0, d is above 0 here and the division is defined.
        if (d > near) v *= near / d;
    }
    return std::min(v, 1.0f);
}

float AudioService::effectiveVolume(const AudioSource& source, float volumeScale) const {
    return gain(source, volumeScale, listener());
}

void AudioService::play(AudioSource& s) {
    advanceClock();
    if (!s.live()) return;
    if (s.voice_) backend_->stop(s.voice_);
    s.voice_ = backend_->play(clip(s.clip), {gain(s, 1, listener()), s.pitch, s.loop});
}

void AudioService::playOneShot(AudioSource& s, const AudioClipRef& ref, float volumeScale) {
    advanceClock();
    if (!s.live()) return;
    // A voice id of 0 means nothing was started, so it is not recorded. The scale is kept because
    // sync works out the volume again later.
    if (VoiceId v = backend_->play(clip(ref), {gain(s, volumeScale, listener()), s.pitch, false}))
        s.oneShots_.push_back({v, volumeScale});
}

void AudioService::stop(const AudioSource& s) {
    if (s.voice_) backend_->stop(s.voice_);
    for (auto& o : s.oneShots_)
        backend_->stop(o.voice);
    s.voice_ = 0;
    s.oneShots_.clear();
}

void AudioService::stopAll() {
    for (AudioSource* s : sources_)
        stop(*s);
}

// Ended voices are dropped first, so the setters below reach only voices that still play.
// One-shots get no loop flag.
void AudioService::sync(const AudioSource& s, const Transform* ear) {
    if (s.voice_ && !backend_->isPlaying(s.voice_)) s.voice_ = 0;
    std::erase_if(s.oneShots_, [&](const AudioSource::OneShot& o) { return !backend_->isPlaying(o.voice); });
    if (s.voice_) {
        backend_->setVolume(s.voice_, gain(s, 1, ear));
        backend_->setPitch(s.voice_, s.pitch);
        backend_->setLoop(s.voice_, s.loop);
    }
    for (auto& o : s.oneShots_) {
        backend_->setVolume(o.voice, gain(s, o.volumeScale, ear));
        backend_->setPitch(o.voice, s.pitch);
    }
}

bool AudioService::isPlaying(const AudioSource& s) {
    advanceClock();
    if (!s.voice_ && s.oneShots_.empty()) return false;
    sync(s, listener());
    return s.voice_ || !s.oneShots_.empty();
}

float AudioService::time(const AudioSource& s) {
    advanceClock();
    if (!s.voice_) return 0;
    sync(s, listener());
    return s.voice_ ? backend_->position(s.voice_) : 0;
}

void AudioService::render(World&) {
    advanceClock();
    const Transform* ear = nullptr;
    // A separate flag is needed because a null listener is a valid answer; the camera is looked up
    // at most once per frame, and not at all in silence.
    bool earFound = false;
    for (AudioSource* s : sources_) {
        if (!s->voice_ && s->oneShots_.empty()) continue;
        if (!earFound) ear = listener(), earFound = true;
        sync(*s, ear);
    }
}

} // namespace ip
