// AudioService: the world's sound. It keeps every audio source in creation order, loads each clip
// once per path, and drives a backend: a sound device, or the null backend that plays nothing but
// keeps exact playing state (the one in use until another is set). The listener is the main camera;
// without one nothing is attenuated. Once a frame, after everything has moved, each sounding voice
// gets the volume heard at the listener and its source's current pitch and loop flag.
#pragma once

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/World.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ip {

class AudioSource;

class AudioService final : public WorldService {
public:
    explicit AudioService(World& world);
    ~AudioService() override;

    AudioBackend& backend() { return *backend_; }
    // Every voice of the old backend stops.
    void setBackend(std::unique_ptr<AudioBackend> backend);

    // The clip a reference names, read once per content path. A file that cannot be used logs one
    // line and gives a clip of length 0, which plays nothing.
    std::shared_ptr<const AudioClip> clip(const AudioClipRef& ref);

    // Every source on an object of this world (active or not), in creation order.
    const std::vector<AudioSource*>& sources() const { return sources_; }
    void stopAll();

    // The listener's transform (the main camera's), or nullptr.
    const Transform* listener() const;
    // The volume a voice of `source` is given: volume x scale, times minDistance / d beyond the
    // minimum distance d from the listener; 0 when muted.
    float effectiveVolume(const AudioSource& source, float volumeScale = 1) const;

    void render(World&) override;

private:
    friend class AudioSource;
    void add(AudioSource& s);
    void remove(AudioSource& s);
    void play(AudioSource& s);
    void playOneShot(AudioSource& s, const AudioClipRef& ref, float volumeScale);
    void stop(const AudioSource& s);
    bool isPlaying(const AudioSource& s);
    float time(const AudioSource& s);

    void advanceClock();
    // Forgets ended voices and hands the source's current fields to the rest.
    void sync(const AudioSource& s, const Transform* listener);
    float gain(const AudioSource& s, float volumeScale, const Transform* listener) const;

    World& world_;
    std::unique_ptr<AudioBackend> backend_;
    std::vector<AudioSource*> sources_;
    std::map<std::string, std::shared_ptr<const AudioClip>> clips_;
    std::shared_ptr<const AudioClip> none_;
};

} // namespace ip
