#include "engine/audio/AudioBackend.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ip {

namespace {
// Same slack as the world's timed waits, so an end that falls on a frame boundary counts there.
constexpr double kTimeSlack = 1e-9;
} // namespace

double NullAudioBackend::clipTimeNow(const Voice& v) const {
    return v.clipTime + (now_ - v.since) * std::fabs(v.settings.pitch);
}

bool NullAudioBackend::ended(const Voice& v) const {
    if (v.settings.loop) return false;
    const double rate = std::fabs(v.settings.pitch);
    if (rate == 0) return false;
    return now_ - v.since >= (v.clip->length - v.clipTime) / rate - kTimeSlack;
}

void NullAudioBackend::advanceTo(double now) {
    // Voices end only as time passes, so the list is swept only when the clock moves.
    if (now <= now_) return;
    now_ = now;
    std::erase_if(voices_, [this](const auto& entry) { return ended(entry.second); });
}

VoiceId NullAudioBackend::play(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) {
    if (!clip || !(clip->length > 0)) return 0;
    VoiceId id = next_++;
    voices_[id] = Voice{std::move(clip), settings, 0, now_};
    return id;
}

void NullAudioBackend::stop(VoiceId voice) {
    voices_.erase(voice);
}

const NullAudioBackend::Voice* NullAudioBackend::voice(VoiceId id) const {
    auto it = voices_.find(id);
    return it == voices_.end() || ended(it->second) ? nullptr : &it->second;
}

void NullAudioBackend::setVolume(VoiceId voice, float volume) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.settings.volume = volume;
}

void NullAudioBackend::setPitch(VoiceId voice, float pitch) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || it->second.settings.pitch == pitch) return;
    Voice& v = it->second;
    v.clipTime = clipTimeNow(v);
    v.since = now_;
    v.settings.pitch = pitch;
}

void NullAudioBackend::setLoop(VoiceId voice, bool loop) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || it->second.settings.loop == loop) return;
    Voice& v = it->second;
    // Keep only the current round, so a loop switched off ends at the end of it.
    v.clipTime = std::fmod(clipTimeNow(v), static_cast<double>(v.clip->length));
    v.since = now_;
    v.settings.loop = loop;
}

bool NullAudioBackend::isPlaying(VoiceId voice) const {
    return this->voice(voice) != nullptr;
}

float NullAudioBackend::position(VoiceId voice) const {
    const Voice* v = this->voice(voice);
    if (!v) return 0;
    double t = clipTimeNow(*v);
    if (v->settings.loop) t = std::fmod(t, static_cast<double>(v->clip->length));
    return static_cast<float>(std::min(t, static_cast<double>(v->clip->length)));
}

} // namespace ip
