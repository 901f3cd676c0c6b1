/*
 * Plays voices through SDL_mixer, while a clock handed in by the caller tells where each one is. A
 * clip passes through three stages: float samples, decoded or synthesized; a buffer rendered at
 * one speed in the device's format; and a chunk on a mixer channel that points into that buffer.
 * Voices and channels refer to each other by index and id, and a voice at pitch 0 keeps its place
 * without a channel. Times are worked out from the last advanceTo, so that call has to come before
 * a play, change or query that should see the current moment.
 */
#include "engine/audio/sdl/SdlAudioBackend.h"
#include "engine/platform/sdl/QuietStderr.h"

#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include "engine/scene/ContentPath.h"

#include <SDL2/SDL.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

namespace ip {

namespace {

// Seconds by which a voice may count as over early, so that rounding in the sums of times does not
// keep a finished one alive.
constexpr double kTimeSlack = 1e-9; // as in the null backend
// Lies outside the clamped range of real steps, so going from pitch 0 to an audible pitch always
// shows as a new step in setPitch and starts the voice again.
constexpr int kHeldStep = INT_MIN;  // the speed step of a voice at pitch 0
// Rendered buffers nobody is playing are dropped, oldest first, beyond this many bytes.
constexpr std::size_t kCacheBytes = 64u << 20;
constexpr std::uint64_t kRenderBlock = 16384; // frames converted at a time

// One mixer per process: SDL_mixer's channels are global.
bool deviceInUse = false;

// Rounds a pitch to the nearest step on a logarithmic scale, so that close pitches share one
// rendered buffer. The sign is dropped: -1 plays like 1, which is step 0 and speed 1. One octave
// up or down is kSpeedStepsPerOctave steps, and pitches beyond the limit are clamped to it.
std::pair<int, double> speedOf(float pitch) {
    const double p = std::fabs(static_cast<double>(pitch));
    // The negated comparison catches NaN as well as 0, and both hold the voice.
    if (!(p > 0)) return {kHeldStep, 0.0};
    const long limit = SdlAudioBackend::kMaxSpeedOctaves * SdlAudioBackend::kSpeedStepsPerOctave;
    const int step = static_cast<int>(
        std::clamp(std::lround(std::log2(p) * SdlAudioBackend::kSpeedStepsPerOctave), -limit, limit));
    // The speed comes from the rounded step and not from the pitch, so the clock and the rendered
    // buffer agree on how long the voice lasts.
    return {step, std::exp2(static_cast<double>(step) / SdlAudioBackend::kSpeedStepsPerOctave)};
}

// Reads the block of samples the clip's fields describe and turns it into interleaved floats. A
// short read fails with a reason in why and does not yield part of a clip.
bool decodeWav(const std::filesystem::path& file, const AudioClip& clip, std::vector<float>& out,
               std::string& why) {
    const int bytes = clip.bitsPerSample / 8;
    const std::uint64_t count = clip.frames * static_cast<std::uint64_t>(clip.channels);
    std::vector<unsigned char> raw(static_cast<std::size_t>(count * bytes));
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(clip.dataOffset));
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!in || static_cast<std::size_t>(in.gcount()) != raw.size())
        return why = "cannot read the samples", false;
    out.resize(static_cast<std::size_t>(count));
    const unsigned char* p = raw.data();
    for (std::size_t i = 0; i < out.size(); ++i, p += bytes) {
        if (clip.floatSamples) {
            if (bytes == 4) {
                float f;
                std::memcpy(&f, p, 4); // WAV is little-endian, as are the machines we run on
                out[i] = f;
            } else {
                double d;
                std::memcpy(&d, p, 8);
                out[i] = static_cast<float>(d);
            }
            // Clamping alone would let NaN through, so values that are not finite become silence
            // first.
            if (!std::isfinite(out[i])) out[i] = 0;
            out[i] = std::clamp(out[i], -1.0f, 1.0f);
            continue;
        }
        switch (bytes) {
        case 1:
            // 128 is the middle: 0 becomes -1, 128 becomes 0 and 255 becomes about 0.992.
            out[i] = (static_cast<int>(p[0]) - 128) / 128.0f;
            break; // 8-bit WAV is unsigned
        case 2:
            out[i] = static_cast<std::int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
            break;
        case 3: {
            std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
            // Extends the sign of a 24-bit value: 0x800000 turns into -8388608, which the division
            // makes -1, and 0xFFFFFF turns into -1, just below silence.
            if (v & 0x800000) v -= 0x1000000;
            out[i] = static_cast<float>(v) / 8388608.0f;
            break;
        }
        default: {
            const std::uint32_t u =
                p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
            // The division is done in double, which holds every 32-bit value exactly, and narrows
            // to float last.
            out[i] = static_cast<float>(static_cast<std::int32_t>(u) / 2147483648.0);
        }
        }
    }
    return true;
}

// Decodes the whole stream, with the channel count and rate taken from the stream itself and not
// from the clip. Once opened, the decoder is closed on each way out.
bool decodeOgg(const std::filesystem::path& file, int& channels, int& rate, std::vector<float>& out,
               std::string& why) {
    int err = 0;
    stb_vorbis* v = stb_vorbis_open_filename(file.c_str(), &err, nullptr);
    if (!v) return why = "cannot decode the Ogg Vorbis stream", false;
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    channels = info.channels;
    rate = static_cast<int>(info.sample_rate);
    if (channels < 1 || rate < 1) {
        stb_vorbis_close(v);
        return why = "cannot decode the Ogg Vorbis stream", false;
    }
    constexpr int kBlock = 4096;
    std::vector<float> block(static_cast<std::size_t>(kBlock * channels));
    for (;;) {
        // Takes the room in floats but returns frames per channel: a full stereo block has room
        // for 8192 floats and returns 4096, so the insert multiplies by channels again. Zero
        // frames means the end of the stream.
        const int frames = stb_vorbis_get_samples_float_interleaved(v, channels, block.data(),
                                                                    static_cast<int>(block.size()));
        if (frames <= 0) break;
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(frames) * channels);
    }
    stb_vorbis_close(v);
    for (float& s : out)
        s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    return true;
}

} // namespace

// Opens the device in steps and undoes the finished ones when a later one fails, returning null
// with the reason in error. The in-use flag is set only after the last step that can report a
// failure, and the destructor clears it.
std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open(std::string contentDir, std::string& error) {
    if (deviceInUse) return error = "the sound device is already in use", nullptr;
    auto fail = [&error](const char* why) {
        error = why && *why ? why : "unknown error";
        return nullptr;
    };
    {
        // The sound libraries' own complaints, including those of the device watcher that lives
        // until the sound system is closed again; the caller says it once.
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
        if (Mix_OpenAudio(48000, AUDIO_S16SYS, 2, 1024) != 0) {
            // The message is copied before the shutdown call, which could replace the library's
            // stored error.
            fail(Mix_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The device may open with another rate or channel count than was asked for, so the real
    // values are read back, and all buffers are rendered to them.
    if (!Mix_QuerySpec(&rate, &format, &channels) || rate < 1 || channels < 1 ||
        Mix_AllocateChannels(kChannels) != kChannels) {
        fail(Mix_GetError());
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    deviceInUse = true;
    return std::unique_ptr<SdlAudioBackend>(
        new SdlAudioBackend(std::move(contentDir), rate, format, channels));
}

SdlAudioBackend::SdlAudioBackend(std::string contentDir, int rate, Uint16 format, int channels)
    : contentDir_(std::move(contentDir)), rate_(rate), format_(format), channels_(channels),
      frameBytes_(SDL_AUDIO_BITSIZE(format) / 8 * channels) {}

SdlAudioBackend::~SdlAudioBackend() {
    // The mixer reads chunks from its own thread, so every channel is halted before its chunk is
    // freed. The buffers beneath the chunks go later, with the members.
    Mix_HaltChannel(-1);
    for (Channel& slot : slots_)
        if (slot.chunk) Mix_FreeChunk(slot.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceInUse = false;
}

// Returns the clip's decoded samples, shared by all voices and speeds, and hands back the cache
// key, which the voice keeps for finding its rendered buffers after a pitch change.
std::shared_ptr<const SdlAudioBackend::Source> SdlAudioBackend::source(const AudioClip& clip,
                                                                       std::string& key) {
    if (clip.source == ClipSource::Synth && clip.recipe) {
        char len[32];
        auto end = std::to_chars(len, len + sizeof len, clip.recipe->length).ptr;
        key = "synth\n" + std::to_string(static_cast<int>(clip.recipe->kind)) + "\n" + std::string(len, end);
    } else {
        key = "file\n" + clip.path;
    }
    // The entry may be null: that clip failed before, and it is neither tried nor logged again.
    if (auto it = sources_.find(key); it != sources_.end()) return it->second;

    auto s = std::make_shared<Source>();
    std::string why;
    bool ok = false;
    if (clip.source == ClipSource::Synth && clip.recipe) {
        // Synthesized at the device's own rate, so at speed 1 rendering needs no resampling.
        s->samples = synthesize(*clip.recipe, rate_);
        s->channels = 1;
        s->rate = rate_;
        ok = true;
    } else if (clip.source == ClipSource::Wav || clip.source == ClipSource::Ogg) {
        if (auto file = resolveContentFile(contentDir_, clip.path, why)) {
            if (clip.source == ClipSource::Wav) {
                s->channels = clip.channels;
                s->rate = clip.frequency;
                ok = decodeWav(*file, clip, s->samples, why);
            } else {
                ok = decodeOgg(*file, s->channels, s->rate, s->samples, why);
            }
        }
    }
    if (ok) s->frames = s->channels > 0 ? s->samples.size() / static_cast<std::size_t>(s->channels) : 0;
    // A source without frames counts as a failure, because render and start index up to frames - 1
    // and divide by the length.
    if (ok && s->frames == 0) ok = false, why = "no samples";
    if (!ok) {
        if (!why.empty()) Log::error("audio clip \"" + clip.path + "\": " + why);
        s = nullptr;
    }
    return sources_[key] = s;
}

// Resamples the whole clip to the device's rate at one speed, then converts it block by block to
// the device's format. Returns null if SDL cannot convert.
std::shared_ptr<const SdlAudioBackend::Rendered> SdlAudioBackend::render(const Source& src,
                                                                         double speed) const {
    // A clip of 22050 frames at 22050 Hz, played at speed 2 on a 48000 Hz device, gives 22050 *
    // 48000 / (22050 * 2) = 24000 frames, half a second. At least one frame is made, so later
    // divisions and indexes hold.
    const auto n =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(static_cast<double>(src.frames) *
                                                                           rate_ / (src.rate * speed))));
    SDL_AudioCVT cvt;
    const int needed = SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, static_cast<Uint8>(channels_), rate_, format_,
                                         static_cast<Uint8>(channels_), rate_);
    if (needed < 0) return nullptr;

    auto out = std::make_shared<Rendered>();
    out->frames = n;
    out->bytes.reserve(static_cast<std::size_t>(n * static_cast<std::uint64_t>(frameBytes_)));
    const int sc = src.channels;
    // The whole clip maps onto exactly n frames, so a loop keeps its length round after round.
    const double step = static_cast<double>(src.frames) / static_cast<double>(n);
    std::vector<float> block;
    std::vector<Uint8> converted;
    for (std::uint64_t first = 0; first < n; first += kRenderBlock) {
        const std::uint64_t count = std::min(kRenderBlock, n - first);
        block.assign(static_cast<std::size_t>(count) * channels_, 0.0f);
        for (std::uint64_t i = 0; i < count; ++i) {
            const double x = static_cast<double>(first + i) * step;
            // Linear interpolation between neighbouring frames. With 4 source frames spread over
            // 8, the last output has x = 3.5: i0 is 3 and i1 is held at 3 too, so nothing is read
            // past the end.
            const auto i0 = std::min(static_cast<std::uint64_t>(x), src.frames - 1);
            const auto i1 = std::min(i0 + 1, src.frames - 1);
            const float f = static_cast<float>(x - static_cast<double>(i0));
            const float* a = &src.samples[static_cast<std::size_t>(i0 * sc)];
            const float* b = &src.samples[static_cast<std::size_t>(i1 * sc)];
            auto at = [&](int c) { return a[c] + (b[c] - a[c]) * f; };
            float* o = &block[static_cast<std::size_t>(i) * channels_];
            // A mono device gets the average of the source's channels. Otherwise channels are
            // taken in turn, so a mono source fills both sides of a stereo device.
            if (channels_ == 1 && sc > 1) {
                float sum = 0;
                for (int c = 0; c < sc; ++c)
                    sum += at(c);
                o[0] = sum / static_cast<float>(sc);
            } else {
                for (int c = 0; c < channels_; ++c)
                    o[c] = at(c % sc);
            }
        }
        const auto floatBytes = block.size() * sizeof(float);
        // Zero means the device already takes 32-bit floats, so the bytes go in as they are.
        if (needed == 0) {
            const auto* p = reinterpret_cast<const Uint8*>(block.data());
            out->bytes.insert(out->bytes.end(), p, p + floatBytes);
            continue;
        }
        // SDL converts in place, and the data can grow on the way, so the buffer is sized by
        // len_mult; the result's true length is len_cvt.
        converted.resize(floatBytes * static_cast<std::size_t>(cvt.len_mult));
        std::memcpy(converted.data(), block.data(), floatBytes);
        cvt.buf = converted.data();
        cvt.len = static_cast<int>(floatBytes);
        if (SDL_ConvertAudio(&cvt) != 0) return nullptr;
        out->bytes.insert(out->bytes.end(), converted.begin(), converted.begin() + cvt.len_cvt);
    }
    // start finds its place by frame number times frameBytes_, so a buffer of any other size would
    // be cut at wrong offsets and is refused.
    if (out->bytes.size() != n * static_cast<std::uint64_t>(frameBytes_)) return nullptr;
    return out;
}

// Finds or makes the buffer for one clip at one speed step. Each hit renews the entry's use
// number, which is what trimCache orders by. A failed conversion is not cached and is tried again
// at the next call.
std::shared_ptr<const SdlAudioBackend::Rendered> SdlAudioBackend::rendered(const std::string& key,
                                                                           const Source& src, int speedStep) {
    auto id = std::make_pair(key, speedStep);
    if (auto it = renders_.find(id); it != renders_.end()) {
        it->second.lastUse = ++renderUse_;
        return it->second.rendered;
    }
    std::shared_ptr<const Rendered> r =
        render(src, std::exp2(static_cast<double>(speedStep) / kSpeedStepsPerOctave));
    if (!r) {
        Log::error("audio: cannot convert a clip to the sound device's format");
        return nullptr;
    }
    renders_[id] = {r, ++renderUse_};
    // The local r still holds the new buffer here, so its use count is 2 and trimming cannot drop
    // it.
    trimCache();
    return r;
}

void SdlAudioBackend::trimCache() {
    std::size_t total = 0;
    for (auto& [id, c] : renders_)
        total += c.rendered->bytes.size();
    while (total > kCacheBytes) {
        // Only a buffer no channel holds can go.
        auto victim = renders_.end();
        for (auto it = renders_.begin(); it != renders_.end(); ++it)
            if (it->second.rendered.use_count() == 1 &&
                (victim == renders_.end() || it->second.lastUse < victim->second.lastUse))
                victim = it;
        // All remaining buffers are in use, so the cache stays above its limit until a later call
        // finds one free.
        if (victim == renders_.end()) return;
        total -= victim->second.rendered->bytes.size();
        renders_.erase(victim);
    }
}

// Seconds into the clip, not folded back for loops. A voice settled at 0.5 when the clock read 10,
// running at speed 2, is at 0.5 + 0.25 * 2 = 1.0 when it reads 10.25.
double SdlAudioBackend::clipTimeNow(const Voice& v) const {
    return v.clipTime + (now_ - v.since) * v.speed;
}

// Loops and held voices do not end by the clock. For the others the rest of the clip is divided by
// the speed: 2 seconds long, settled at 0.5 and at speed 2, a voice ends 0.75 seconds later.
bool SdlAudioBackend::ended(const Voice& v) const {
    if (v.settings.loop || v.speed == 0) return false;
    return now_ - v.since >= (v.source->length() - v.clipTime) / v.speed - kTimeSlack;
}

// An ended voice can stay in the map until the next advanceTo, so queries go through here and
// treat it as gone already.
const SdlAudioBackend::Voice* SdlAudioBackend::live(VoiceId id) const {
    auto it = voices_.find(id);
    return it == voices_.end() || ended(it->second) ? nullptr : &it->second;
}

// Makes the present place the new starting point for clipTimeNow. It has to run before speed or
// loop change, or the time already played would be counted by the new values. The remainder folds
// a loop's finished rounds away.
void SdlAudioBackend::settle(Voice& v) const {
    v.clipTime = std::fmod(clipTimeNow(v), v.source->length());
    v.since = now_;
}

// Maps 0..1 onto the mixer's whole-number scale, with anything above 1 capped at MIX_MAX_VOLUME.
// NaN fails the comparison and gives silence.
int SdlAudioBackend::mixVolume(float volume) {
    if (!(volume > 0)) return 0;
    return static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME));
}

// Parts a voice from its channel. With halt the sound is cut and its memory freed at once. Without
// it the chunk and buffer stay in the slot, so the device can play out what is left, and freeQuiet
// or the next start on that channel frees them.
void SdlAudioBackend::release(Voice& v, bool halt) {
    if (v.channel < 0) return;
    Channel& slot = slots_[static_cast<std::size_t>(v.channel)];
    slot.voice = 0;
    if (halt) {
        Mix_HaltChannel(v.channel);
        if (slot.chunk) Mix_FreeChunk(slot.chunk);
        slot.chunk = nullptr;
        slot.buffer.reset();
    }
    v.channel = -1;
}

void SdlAudioBackend::endVoice(VoiceId id, bool halt) {
    auto it = voices_.find(id);
    if (it == voices_.end()) return;
    release(it->second, halt);
    voices_.erase(it);
}

// Clears up after voices released without a halt, once their channel has gone quiet. The chunk
// goes before the buffer it points into.
void SdlAudioBackend::freeQuiet() {
    for (int ch = 0; ch < kChannels; ++ch) {
        Channel& slot = slots_[static_cast<std::size_t>(ch)];
        if (slot.voice || !slot.chunk || Mix_Playing(ch)) continue;
        Mix_FreeChunk(slot.chunk);
        slot.chunk = nullptr;
        slot.buffer.reset();
    }
}

// Chooses a channel for a voice that has none: a quiet free one first, then a free one still
// sounding its tail, and at last one taken from another voice. The caller must put its own voice
// id in the slot.
int SdlAudioBackend::pickChannel() {
    for (int ch = 0; ch < kChannels; ++ch)
        if (!slots_[static_cast<std::size_t>(ch)].voice && !Mix_Playing(ch)) return ch;
    for (int ch = 0; ch < kChannels; ++ch)
        if (!slots_[static_cast<std::size_t>(ch)].voice) return ch; // only the tail of an ended voice
    // Every channel has a voice: take the oldest one-shot, and a loop only when there is none.
    int shot = -1, loop = -1;
    for (int ch = 0; ch < kChannels; ++ch) {
        const VoiceId id = slots_[static_cast<std::size_t>(ch)].voice;
        // The lookup cannot miss, because a voice leaves its slot before it leaves the map.
        const Voice& v = voices_.at(id);
        // A voice already over by the clock is the best one to take, so it overrides the choice
        // made so far.
        if (ended(v)) {
            shot = ch;
            break;
        }
        int& best = v.settings.loop ? loop : shot;
        // Ids are handed out in rising order, so the lowest one is the oldest voice.
        if (best < 0 || id < slots_[static_cast<std::size_t>(best)].voice) best = ch;
    }
    const int ch = shot >= 0 ? shot : loop;
    // No halt is needed, since start plays over the channel and then frees the chunk left in the
    // slot.
    endVoice(slots_[static_cast<std::size_t>(ch)].voice, false);
    return ch;
}

// Puts a voice on a channel from its current clipTime, using its speed, loop flag and volume. It
// serves new voices and restarts after a pitch or loop change; a restart keeps the channel it has.
// On false the caller must end the voice.
bool SdlAudioBackend::start(VoiceId id, Voice& v) {
    // A held voice gives its channel up for others to use, yet counts as started and stays in the
    // map.
    if (v.speed == 0) {
        release(v, true);
        return true;
    }
    std::shared_ptr<const Rendered> r = rendered(v.key, *v.source, v.speedStep);
    if (!r) return false;
    // The place is carried over as a share of the clip, because the buffer's frame count depends
    // on speed. At 0.5 seconds of a 2 second clip, a buffer of 24000 frames starts at frame 6000.
    const double part = std::clamp(v.clipTime / v.source->length(), 0.0, 1.0);
    const auto frame =
        std::min(static_cast<std::uint64_t>(part * static_cast<double>(r->frames)), r->frames - 1);
    const auto fb = static_cast<std::size_t>(frameBytes_);
    std::shared_ptr<const Rendered> buffer = r;
    const Uint8* mem = r->bytes.data();
    std::size_t len = r->bytes.size();
    int loops = 0;
    if (v.settings.loop) {
        // SDL_mixer takes -1 as repeating without end.
        loops = -1;
        if (frame > 0) {
            // A loop resumed mid-round repeats from there: the buffer turned to start at that place.
            auto turned = std::make_shared<Rendered>();
            turned->frames = r->frames;
            turned->bytes.reserve(r->bytes.size());
            // With 1000 frames and a start at 250, the new buffer holds frames 250 to 999 and then
            // 0 to 249. It is not in the render cache, so the slot alone keeps it alive.
            turned->bytes.insert(turned->bytes.end(),
                                 r->bytes.begin() + static_cast<std::ptrdiff_t>(frame * fb), r->bytes.end());
            turned->bytes.insert(turned->bytes.end(), r->bytes.begin(),
                                 r->bytes.begin() + static_cast<std::ptrdiff_t>(frame * fb));
            buffer = turned;
            mem = turned->bytes.data();
        }
    } else {
        mem += frame * fb;
        len -= frame * fb;
    }
    if (len > UINT32_MAX) return false;
    // The chunk only points at the samples and copies nothing, so the buffer has to stay alive as
    // long as the chunk does; slot.buffer sees to that.
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(const_cast<Uint8*>(mem), static_cast<Uint32>(len));
    if (!chunk) return false;
    if (v.channel < 0) {
        v.channel = pickChannel();
        slots_[static_cast<std::size_t>(v.channel)].voice = id;
    }
    const int ch = v.channel;
    Channel& slot = slots_[static_cast<std::size_t>(ch)];
    Mix_Volume(ch, mixVolume(v.settings.volume));
    // Playing over the channel replaces its chunk at once, so the old one can go afterwards.
    const bool ok = Mix_PlayChannel(ch, chunk, loops) >= 0;
    // The channel may still be playing its old chunk after a failed start, so it is halted before
    // that chunk is freed.
    if (!ok) Mix_HaltChannel(ch);
    if (slot.chunk) Mix_FreeChunk(slot.chunk);
    slot.chunk = ok ? chunk : nullptr;
    slot.buffer = ok ? buffer : nullptr;
    if (!ok) {
        Mix_FreeChunk(chunk);
        slot.voice = 0;
        v.channel = -1;
    }
    return ok;
}

// Moves the clock, which never goes back, and then removes finished voices. They are released
// without a halt, as the device may lag behind the clock and still have the last samples to play.
void SdlAudioBackend::advanceTo(double now) {
    if (now > now_) now_ = now;
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        // A channel that ran dry ends its voice even if the clock lags behind the device.
        if (ended(v) || (v.channel >= 0 && !Mix_Playing(v.channel))) {
            release(v, false);
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
    freeQuiet();
}

// Starts a voice and returns its id, or 0 if the clip is null, has no length, or cannot be decoded
// or played. Its time counts from the last advanceTo.
VoiceId SdlAudioBackend::play(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) {
    if (!clip || !(clip->length > 0)) return 0;
    Voice v;
    v.source = source(*clip, v.key);
    if (!v.source) return 0;
    v.settings = settings;
    std::tie(v.speedStep, v.speed) = speedOf(settings.pitch);
    v.since = now_;
    const VoiceId id = next_++;
    // Placed in the map before starting, so that start works on the stored voice and a failure is
    // undone by endVoice like any other end.
    Voice& placed = voices_[id] = std::move(v);
    if (!start(id, placed)) {
        endVoice(id, true);
        return 0;
    }
    return id;
}

void SdlAudioBackend::stop(VoiceId voice) {
    endVoice(voice, true);
}

void SdlAudioBackend::setVolume(VoiceId voice, float volume) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    it->second.settings.volume = volume;
    // A held voice only stores the volume; start applies it when the voice gets a channel again.
    if (it->second.channel >= 0) Mix_Volume(it->second.channel, mixVolume(volume));
}

void SdlAudioBackend::setPitch(VoiceId voice, float pitch) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || ended(it->second) || it->second.settings.pitch == pitch) return;
    Voice& v = it->second;
    // Settles while v.speed is still the old one, so the time up to now is counted at the speed it
    // was played.
    settle(v);
    v.settings.pitch = pitch;
    const auto [step, speed] = speedOf(pitch);
    // The pitch has changed but rounds to the same step, so the sound goes on without a restart.
    if (step == v.speedStep) return;
    v.speedStep = step;
    v.speed = speed;
    // Also covers both ends of a hold: pitch 0 frees the channel, and a later audible pitch picks
    // a new one and goes on from the settled place.
    if (!start(voice, v)) endVoice(voice, true);
}

void SdlAudioBackend::setLoop(VoiceId voice, bool loop) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || ended(it->second) || it->second.settings.loop == loop) return;
    Voice& v = it->second;
    // Keep only the current round, so a loop switched off ends at the end of it.
    settle(v);
    v.settings.loop = loop;
    // The mixer's repeat count is fixed when a chunk starts, so the voice is restarted from its
    // place. A held voice has no channel and just keeps the flag for later.
    if (v.channel >= 0 && !start(voice, v)) endVoice(voice, true);
}

bool SdlAudioBackend::isPlaying(VoiceId voice) const {
    return live(voice) != nullptr;
}

float SdlAudioBackend::position(VoiceId voice) const {
    const Voice* v = live(voice);
    if (!v) return 0;
    const double length = v->source->length();
    double t = clipTimeNow(*v);
    if (v->settings.loop) t = std::fmod(t, length);
    // Capped because the clock can run slightly past the end before the voice counts as over.
    return static_cast<float>(std::min(t, length));
}

// Gives -1 for a voice that is held at pitch 0, as well as for one that is over or unknown.
int SdlAudioBackend::channelOf(VoiceId voice) const {
    const Voice* v = live(voice);
    return v ? v->channel : -1;
}

} // namespace ip
