// SdlAudioBackend: plays voices on the mixer's channels. Every clip is decoded once (WAV, Ogg
// Vorbis or a recipe) and rendered into the device's format once per playing speed, since the mixer
// itself cannot change pitch; a voice plays straight out of that shared buffer.
//
// Timing follows the same clock as the null backend, so game code sees the same voice lengths with
// or without a device. On top of that the device has its say: a voice whose channel was taken for a
// newer voice, or whose channel ran dry, has ended. A change of pitch or loop restarts the channel
// at the voice's current place.
//
// Nothing runs in the mixer's callbacks; all bookkeeping happens on the calling thread.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <SDL2/SDL_mixer.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ip {

class SdlAudioBackend final : public AudioBackend {
public:
    static constexpr int kChannels = 32;
    // Playing speeds are rounded to this many steps per octave and kept within 1/8..8, so a pitch
    // that drifts by tiny amounts reuses one rendered buffer.
    static constexpr int kSpeedStepsPerOctave = 100;
    static constexpr int kMaxSpeedOctaves = 3;

    // The device opened, or nullptr with the reason. Only one can be open at a time.
    static std::unique_ptr<SdlAudioBackend> open(std::string contentDir, std::string& error);
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    std::string_view name() const override { return "sdl"; }
    void advanceTo(double now) override;
    VoiceId play(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) override;
    void stop(VoiceId voice) override;
    void setVolume(VoiceId voice, float volume) override;
    void setPitch(VoiceId voice, float pitch) override;
    void setLoop(VoiceId voice, bool loop) override;
    bool isPlaying(VoiceId voice) const override;
    float position(VoiceId voice) const override;

    int sampleRate() const { return rate_; }
    int deviceChannels() const { return channels_; }
    // The mixer channel a voice sounds on; -1 when it has none (ended, or held at pitch 0).
    int channelOf(VoiceId voice) const;

private:
    // A decoded clip: interleaved samples at the clip's own rate.
    struct Source {
        int channels = 0;
        int rate = 0;
        std::uint64_t frames = 0;
        std::vector<float> samples;
        double length() const { return static_cast<double>(frames) / rate; }
    };
    // A clip in the device's format at one playing speed.
    struct Rendered {
        std::vector<Uint8> bytes;
        std::uint64_t frames = 0;
    };
    struct CachedRender {
        std::shared_ptr<const Rendered> rendered;
        std::uint64_t lastUse = 0;
    };
    struct Voice {
        std::string key;
        std::shared_ptr<const Source> source;
        VoiceSettings settings;
        int speedStep = 0;
        double speed = 1;    // the rounded speed actually played; 0 holds the voice
        double clipTime = 0; // seconds into the clip at `since` (not wrapped for loops)
        double since = 0;
        int channel = -1;
    };
    // What a mixer channel holds. A voice's chunk stays with the channel after the voice has ended,
    // so its last few milliseconds still sound; it is freed once the channel is quiet or reused.
    struct Channel {
        VoiceId voice = 0;
        Mix_Chunk* chunk = nullptr;
        std::shared_ptr<const Rendered> buffer;
    };

    SdlAudioBackend(std::string contentDir, int rate, Uint16 format, int channels);

    std::shared_ptr<const Source> source(const AudioClip& clip, std::string& key);
    std::shared_ptr<const Rendered> rendered(const std::string& key, const Source& source, int speedStep);
    std::shared_ptr<const Rendered> render(const Source& source, double speed) const;
    void trimCache();

    double clipTimeNow(const Voice& v) const;
    bool ended(const Voice& v) const;
    const Voice* live(VoiceId id) const;
    // Moves the voice's bookkeeping to now, keeping only the current round of a loop.
    void settle(Voice& v) const;
    // (Re)starts the voice's channel at its current place; false when the device refused.
    bool start(VoiceId id, Voice& v);
    int pickChannel();
    void release(Voice& v, bool halt);
    void endVoice(VoiceId id, bool halt);
    void freeQuiet();
    static int mixVolume(float volume);

    std::string contentDir_;
    int rate_;
    Uint16 format_;
    int channels_;
    int frameBytes_;
    std::map<std::string, std::shared_ptr<const Source>> sources_; // nullptr for a clip that failed
    std::map<std::pair<std::string, int>, CachedRender> renders_;
    std::uint64_t renderUse_ = 0;
    std::map<VoiceId, Voice> voices_;
    std::array<Channel, kChannels> slots_{};
    VoiceId next_ = 1;
    double now_ = 0;
};

} // namespace ip
