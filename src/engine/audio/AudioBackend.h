// AudioBackend: what the audio service asks of a sound device. A voice is one playing of a clip,
// started from the clip's beginning and then steered by its id; ids are never reused, and an id
// whose voice has ended simply reads as not playing. The service moves the backend's clock to the
// world's unscaled time before every call, so sound runs on while the game is paused.
//
// NullAudioBackend plays nothing but keeps exact state: a voice ends when the clip's length has
// passed at its pitch's speed (|pitch| clip seconds per second; pitch 0 holds the voice where it
// is), and a looping voice runs until stopped.
#pragma once

#include "engine/audio/AudioClip.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

namespace ip {

using VoiceId = std::uint64_t;

struct VoiceSettings {
    float volume = 1; // what the listener hears, 0..1, distance already applied
    float pitch = 1;
    bool loop = false;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string_view name() const = 0;

    // Seconds of unscaled time; never goes back.
    virtual void advanceTo(double now) = 0;
    // 0 when the clip has nothing to play.
    virtual VoiceId play(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual void setVolume(VoiceId voice, float volume) = 0;
    virtual void setPitch(VoiceId voice, float pitch) = 0;
    // Turning a loop off lets the current round finish.
    virtual void setLoop(VoiceId voice, bool loop) = 0;
    virtual bool isPlaying(VoiceId voice) const = 0;
    // Seconds into the clip (within the current round of a loop); 0 once the voice has ended.
    virtual float position(VoiceId voice) const = 0;
};

class NullAudioBackend final : public AudioBackend {
public:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        VoiceSettings settings;
        double clipTime = 0; // seconds into the clip at `since` (not wrapped for loops)
        double since = 0;
    };

    std::string_view name() const override { return "null"; }
    void advanceTo(double now) override;
    VoiceId play(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) override;
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume) override;
    void setPitch(VoiceId voice, float pitch) override;
    void setLoop(VoiceId voice, bool loop) override;
    bool isPlaying(VoiceId voice) const override;
    float position(VoiceId voice) const override;

    // The playing voices, for tests and tools: what a device would be sounding now.
    const std::map<VoiceId, Voice>& voices() const { return voices_; }
    const Voice* voice(VoiceId id) const;

private:
    double clipTimeNow(const Voice& v) const;
    bool ended(const Voice& v) const;

    std::map<VoiceId, Voice> voices_;
    VoiceId next_ = 1;
    double now_ = 0;
};

} // namespace ip
