// The sound device backend under SDL's dummy driver: voices that end when stopped, when their
// length has passed or when their channel runs dry; loops; overlapping one-shots and channel
// stealing; WAV files and recipes reaching the mixed output at the right loudness; pitch; the volume
// heard at the listener; and the fallback to the null backend without a device.
//
// The dummy driver consumes sound in real time, so the waits here are real but short.
#include "support/WorldFixture.h"

#include "engine/audio/AudioService.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/sdl/SdlAudioBackend.h"
#include "engine/audio/sdl/SoundBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace ip;
using ::testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

// Low byte first, as WAV files need it; bits above the sixteenth are dropped.
std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// Filled by position in the tests, so the order of the members matters.
struct WavFormat {
    const char* what;
    unsigned tag; // 1 integer PCM, 3 float
    unsigned bits;
    unsigned channels;
    unsigned rate;
};

// A wave with a 20 ms period stepping through amplitude, 0 and -amplitude / 2, `seconds` long, in the
// given encoding. Its peak is the amplitude only if zero, sign and scale are all decoded right.
std::string stepWav(const WavFormat& f, float seconds, float amplitude) {
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * f.rate));
    std::string samples;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float levels[] = {amplitude, 0, -amplitude / 2};
        // 150 steps a second, three to a period. At 22050 Hz a step is 147 frames, so frames 0 to
        // 146 carry the amplitude, the next 147 are zero and the next 147 negative. The halves are
        // unequal on purpose: with the sign flipped the peak would be half as high.
        const float s = levels[i * 150 / f.rate % 3];
        for (unsigned c = 0; c < f.channels; ++c) {
            // Float samples are copied in the machine's byte order, which matches the file format
            // on little-endian machines.
            if (f.tag == 3 && f.bits == 32) {
                char b[4];
                std::memcpy(b, &s, 4);
                samples.append(b, 4);
            } else if (f.tag == 3) {
                const double d = s;
                char b[8];
                std::memcpy(b, &d, 8);
                samples.append(b, 8);
            } else if (f.bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128. An amplitude of 0.5 gives
                // 191.5, rounded to 192, and -0.25 gives 96. Read as signed bytes, the silent
                // steps would come out at full scale.
                samples += static_cast<char>(std::lround(128 + s * 127));
            } else {
                // Full scale is the largest positive value of the width: 32767 for 16 bits, so 0.5
                // becomes 16384. At 32 bits an amplitude of 1 would round up past the int32 range,
                // so keep it below that.
                const auto v = static_cast<std::int32_t>(std::lround(s * ((1u << (f.bits - 1)) - 1)));
                // Writes the low bytes first. Going through an unsigned value keeps the two's
                // complement bits, so negative 24-bit samples come out right from their lower
                // three bytes.
                for (unsigned byte = 0; byte < f.bits / 8; ++byte)
                    samples += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * byte)) & 0xFF);
            }
        }
    }
    const unsigned block = f.channels * f.bits / 8;
    const std::string fmt = "fmt " + le32(16) + le16(f.tag) + le16(f.channels) + le32(f.rate) +
                            le32(f.rate * block) + le16(block) + le16(f.bits);
    // No pad byte is written, and the formats and lengths used here all give an even number of
    // bytes.
    const std::string data = "data" + le32(static_cast<std::uint32_t>(samples.size())) + samples;
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}

// Builds the clip directly, without AudioService, so each call gives a separate object.
std::shared_ptr<const AudioClip> recipe(SynthKind kind, float length) {
    return std::make_shared<AudioClip>(clipFromRecipe({kind, length, ""}));
}

// The loudest sample of everything the mixer hands to the device, 0..1.
struct Meter {
    // Must match what the mixer really opened, which SetUp asks for before the callback is
    // installed. Read with the wrong type, the bytes would give meaningless peaks.
    Uint16 format = AUDIO_S16SYS;
    // Atomic because SDL's audio thread writes these while the test thread reads and resets them.
    std::atomic<float> peak{0};
    std::atomic<int> buffers{0}; // mixed so far

    // SDL_mixer calls this with each finished mix, so it measures all channels together, after
    // volume and resampling. It has to be static to serve as a C callback; the meter comes in
    // through the user pointer.
    static void SDLCALL listen(void* self, Uint8* stream, int len) {
        auto& m = *static_cast<Meter*>(self);
        ++m.buffers;
        float p = 0;
        if (m.format == AUDIO_F32SYS) {
            for (int i = 0; i + 4 <= len; i += 4) {
                float s;
                // Copied out instead of cast, because the stream is a plain byte buffer.
                std::memcpy(&s, stream + i, 4);
                p = std::max(p, std::fabs(s));
            }
        } else {
            for (int i = 0; i + 2 <= len; i += 2) {
                std::int16_t s;
                std::memcpy(&s, stream + i, 2);
                // Divided by 32768, so the most negative sample counts as exactly 1.
                p = std::max(p, std::fabs(s / 32768.0f));
            }
        }
        // Keeps the maximum over many buffers until loudness() sets it back to 0.
        if (p > m.peak.load()) m.peak = p;
    }
};

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its driver when audio is opened, so the variable has to be set first.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        device = SdlAudioBackend::open(content.path(), error);
        ASSERT_TRUE(device) << error;
        int rate, channels;
        Mix_QuerySpec(&rate, &meter.format, &channels);
        ASSERT_TRUE(meter.format == AUDIO_S16SYS || meter.format == AUDIO_F32SYS);
        // Installed last, once the format is known, because the audio thread may call it right
        // away.
        Mix_SetPostMix(&Meter::listen, &meter);
        begin = Clock::now();
    }
    // Unhooks the meter before the members are destroyed, so the audio thread does not call into
    // it during teardown.
    void TearDown() override { Mix_SetPostMix(nullptr, nullptr); }

    double now() const { return std::chrono::duration<double>(Clock::now() - begin).count(); }
    // Real time passes and the backend's clock follows it.
    void wait(double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        // The backend learns the time only from advanceTo(). After a plain sleep its idea of which
        // voices have ended would be out of date.
        device->advanceTo(now());
    }
    // Waits until `t` seconds after the test began.
    void waitUntil(double t) { wait(std::max(0.0, t - now())); }
    // The loudest sample over at least `seconds` and at least two whole mixed buffers: on a busy
    // machine the device thread may mix nothing for a while.
    float loudness(double seconds = 0.12) {
        // A buffer mixed before the latest change, such as a stop, could still arrive and raise
        // the peak. Letting one pass before the reset keeps it out of the measurement.
        waitForBuffers(1); // what was mixed before is out of the way
        meter.peak = 0;
        const int from = meter.buffers;
        wait(seconds);
        // If the sleep already saw enough buffers the difference is zero or negative, and
        // waitForBuffers treats that as nothing to wait for.
        waitForBuffers(from + 2 - meter.buffers);
        return meter.peak;
    }
    void waitForBuffers(int count) {
        const int target = meter.buffers + std::max(0, count);
        // Gives up after about five seconds without failing, in which case the caller sees
        // whatever peak there is. It goes through wait(), so the backend's clock moves on
        // meanwhile and short voices can end.
        for (int i = 0; i < 500 && meter.buffers < target; ++i)
            wait(0.01);
    }
    // Polls the device until `done` holds, for up to five seconds of real time.
    bool eventually(const std::function<bool()>& done) {
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            wait(0.01);
        }
        // One more look, for a condition that became true during the last wait.
        return done();
    }
    std::shared_ptr<const AudioClip> wavFile(const char* path, const WavFormat& f, float seconds,
                                             float amplitude = 0.5f) {
        content.write(path, stepWav(f, seconds, amplitude));
        std::string error;
        // Loaded directly and not through AudioService, which would return the first clip for a
        // path that is written again.
        auto clip = std::make_shared<AudioClip>(loadClipFile(content.path(), path, error));
        EXPECT_EQ(error, "");
        return clip;
    }
    std::shared_ptr<const AudioClip> tone(float seconds, float amplitude = 0.5f) {
        return wavFile("sounds/tone.wav", {"16-bit", 1, 16, 1, 22050}, seconds, amplitude);
    }

    test::ContentDir content;
    Meter meter;
    // Declared after the folder and the meter and therefore destroyed before them.
    std::unique_ptr<SdlAudioBackend> device;
    Clock::time_point begin;
};

TEST_F(SdlAudioTest, AVoiceEndsWhenStoppedWhenItsLengthHasPassedOrWhenItsChannelRunsDry) {
    auto clip = tone(0.2f);
    VoiceId a = device->play(clip, {});
    ASSERT_NE(a, 0u);
    EXPECT_TRUE(device->isPlaying(a));
    // A sounding voice owns a mixer channel, which lets the test compare the backend's answer with
    // SDL_mixer's own.
    ASSERT_GE(device->channelOf(a), 0);
    EXPECT_EQ(Mix_Playing(device->channelOf(a)), 1);
    device->stop(a);
    EXPECT_FALSE(device->isPlaying(a));
    EXPECT_EQ(device->position(a), 0);
    // Channel -1 asks for the number of channels playing.
    EXPECT_EQ(Mix_Playing(-1), 0) << "stop silences the channel at once";

    const double started = now();
    // Brings the backend's clock up to the present before starting the voice. Otherwise the voice
    // would be dated from the last wait and seem older than it is.
    device->advanceTo(started);
    VoiceId b = device->play(clip, {});
    wait(0.08);
    EXPECT_TRUE(device->isPlaying(b));
    EXPECT_NEAR(device->position(b), now() - started, 0.01);
    waitUntil(started + 0.3);
    EXPECT_FALSE(device->isPlaying(b)) << "the clip's length has passed";
    EXPECT_EQ(device->position(b), 0);

    // The device finishes a voice even when the clock stands still.
    const double frozen = now();
    // The clock is held at one value and the sleep below bypasses wait(), so by the backend's time
    // no part of the clip has passed. The voice can be seen to end only because its mixer channel
    // has finished the 0.2 s of sound.
    device->advanceTo(frozen);
    VoiceId c = device->play(clip, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    device->advanceTo(frozen);
    EXPECT_FALSE(device->isPlaying(c));

    // 0 stands for no voice. It is returned for a missing clip and for a default one, whose length
    // is 0.
    EXPECT_EQ(device->play(nullptr, {}), 0u);
    EXPECT_EQ(device->play(std::make_shared<AudioClip>(), {}), 0u) << "a clip that could not be read";
}

TEST_F(SdlAudioTest, LoopsPlayPastTheirLengthUntilStoppedAndFinishTheirRoundWhenSwitchedOff) {
    auto hum = recipe(SynthKind::Hum, 0.1f);
    VoiceId loop = device->play(hum, {.loop = true});
    // Two and a half rounds of 0.1 s, so the position has to wrap to stay below one round.
    wait(0.25);
    EXPECT_TRUE(device->isPlaying(loop));
    EXPECT_LT(device->position(loop), 0.1f);
    EXPECT_EQ(Mix_Playing(device->channelOf(loop)), 1);
    EXPECT_GT(loudness(), 0.05f) << "still sounding";

    device->setLoop(loop, false);
    EXPECT_TRUE(device->isPlaying(loop));
    // Less than one round is left after the switch, so 0.2 s is ample for it to finish.
    wait(0.2);
    EXPECT_FALSE(device->isPlaying(loop)) << "the round ended";
    // The backend's bookkeeping could be right while the channel still looped; the meter shows
    // that the device went quiet as well.
    EXPECT_LT(loudness(), 1e-3f);

    VoiceId again = device->play(hum, {.loop = true});
    wait(0.15);
    device->stop(again);
    EXPECT_FALSE(device->isPlaying(again));
    EXPECT_LT(loudness(), 1e-3f);
}

TEST_F(SdlAudioTest, OneShotsOverlapOnTheirOwnChannelsAndTheOldestOneShotMakesRoomBeforeAnyLoop) {
    auto clip = tone(1, 0.25f);
    VoiceId a = device->play(clip, {});
    VoiceId b = device->play(clip, {});
    EXPECT_TRUE(device->isPlaying(a));
    EXPECT_TRUE(device->isPlaying(b));
    EXPECT_NE(device->channelOf(a), device->channelOf(b));
    EXPECT_EQ(Mix_Playing(-1), 2);
    // Each copy peaks at 0.25, so 0.5 is reached only while the two are mixed together.
    EXPECT_NEAR(loudness(), 0.5f, 0.05f) << "both are heard";
    device->stop(a);
    device->stop(b);

    VoiceId loop = device->play(recipe(SynthKind::Hum, 1), {.loop = true});
    std::vector<VoiceId> shots;
    // The loop holds one channel, so kChannels - 1 shots fit and the last two must each take one
    // over. They displace shots 0 and 1, the oldest, although the loop is older than both.
    for (int i = 0; i < SdlAudioBackend::kChannels + 1; ++i)
        shots.push_back(device->play(clip, {}));
    EXPECT_TRUE(device->isPlaying(loop));
    EXPECT_FALSE(device->isPlaying(shots[0])) << "its channel went to a newer voice";
    EXPECT_FALSE(device->isPlaying(shots[1]));
    for (std::size_t i = 2; i < shots.size(); ++i)
        EXPECT_TRUE(device->isPlaying(shots[i])) << i;
    EXPECT_EQ(Mix_Playing(-1), SdlAudioBackend::kChannels);
    // Stops shots 0 and 1 again although they have already ended; stopping an ended voice must do
    // no harm.
    for (VoiceId s : shots)
        device->stop(s);

    // With nothing but loops, the oldest loop gives way.
    std::vector<VoiceId> loops{loop};
    // With the loop from before this makes kChannels + 1 loops, one more than there is room for,
    // so exactly the first has to go.
    for (int i = 0; i < SdlAudioBackend::kChannels; ++i)
        loops.push_back(device->play(recipe(SynthKind::Hum, 1), {.loop = true}));
    EXPECT_FALSE(device->isPlaying(loops[0]));
    EXPECT_TRUE(device->isPlaying(loops[1]));
    EXPECT_TRUE(device->isPlaying(loops.back()));
}

TEST_F(SdlAudioTest, FilesOfEveryEncodingAndRecipesReachTheDeviceAtTheirVolume) {
    // Between them these cover integer and float samples, unsigned 8-bit, mono and stereo, and
    // rates from 8000 to 48000. All should peak at 0.5; the tolerance leaves room for resampling
    // and rounding.
    const WavFormat formats[] = {
        {"16-bit mono", 1, 16, 1, 22050},  {"8-bit stereo", 1, 8, 2, 44100},
        {"24-bit mono", 1, 24, 1, 48000},  {"32-bit stereo", 1, 32, 2, 8000},
        {"float stereo", 3, 32, 2, 11025}, {"double mono", 3, 64, 1, 16000},
    };
    int n = 0;
    for (const WavFormat& f : formats) {
        SCOPED_TRACE(f.what);
        const std::string path = "sounds/wave" + std::to_string(n++) + ".wav";
        VoiceId v = device->play(wavFile(path.c_str(), f, 1), {});
        ASSERT_NE(v, 0u);
        EXPECT_NEAR(loudness(), 0.5f, 0.05f);
        device->stop(v);
    }

    // The tone's 0.5 times the volume of 0.5 gives 0.25.
    VoiceId quiet = device->play(tone(1), {.volume = 0.5f});
    EXPECT_NEAR(loudness(), 0.25f, 0.03f);
    device->setVolume(quiet, 0);
    EXPECT_LT(loudness(), 1e-3f) << "a muted voice is silent";
    EXPECT_TRUE(device->isPlaying(quiet)) << "but runs on";
    device->stop(quiet);

    VoiceId laser = device->play(recipe(SynthKind::Laser, 0.3f), {});
    EXPECT_TRUE(device->isPlaying(laser));
    // A short window, because the whole sound lasts 0.3 s and loudness() also waits for extra
    // buffers.
    EXPECT_GT(loudness(0.05), 0.1f);
}

TEST_F(SdlAudioTest, PitchTwoHalvesTheTimeToEndAndAChangeContinuesFromTheCurrentPlace) {
    auto clip = tone(0.5f);
    const double started = now();
    // All four voices start from the same clock value, so their positions can be compared with one
    // elapsed time.
    device->advanceTo(started);
    VoiceId normal = device->play(clip, {});
    VoiceId fast = device->play(clip, {.pitch = 2});
    VoiceId changed = device->play(clip, {});
    VoiceId held = device->play(clip, {.pitch = 0});
    // Noted while the voices run, because the check on the device further down comes after the
    // backend has ended the fast voice.
    const int normalChannel = device->channelOf(normal), fastChannel = device->channelOf(fast);
    EXPECT_EQ(device->channelOf(held), -1) << "a voice at pitch 0 needs no channel";

    waitUntil(started + 0.1);
    EXPECT_NEAR(device->position(fast), 2 * (now() - started), 0.02);
    // The remaining 0.4 s takes 0.2 s at double speed, so this voice ends near 0.3 s. The fast one
    // ends at 0.25 s and the normal one at 0.5 s.
    device->setPitch(changed, 2); // from about 0.1 s in, 0.4 s of clip left at double speed
    const float at = device->position(changed);
    EXPECT_NEAR(at, now() - started, 0.02);

    waitUntil(started + 0.2);
    EXPECT_TRUE(device->isPlaying(fast));
    // At pitch 1 the position equals the elapsed time, so "at" also serves as the moment of the
    // change. At 0.2 s the result is 0.1 + 2 * 0.1 = 0.3. A change that started the clip over
    // would give about 0.2.
    EXPECT_NEAR(device->position(changed), at + 2 * (now() - started - at), 0.03);

    // Lies between 0.3 s, when the changed voice is done, and 0.5 s, when the normal one ends.
    waitUntil(started + 0.35);
    EXPECT_FALSE(device->isPlaying(fast));
    EXPECT_FALSE(device->isPlaying(changed));
    EXPECT_TRUE(device->isPlaying(normal));
    // The device ends the double-speed copy first, however late its thread runs.
    EXPECT_TRUE(eventually([&] { return Mix_Playing(fastChannel) == 0; }))
        << "the device played it at double speed";
    EXPECT_EQ(Mix_Playing(normalChannel), 1);

    EXPECT_TRUE(device->isPlaying(held));
    EXPECT_EQ(device->position(held), 0);
    // Pitch 0 left the voice without a channel, so raising the pitch has to find it one and start
    // the clip from position 0.
    device->setPitch(held, 1);
    EXPECT_GE(device->channelOf(held), 0);
    EXPECT_GT(loudness(0.05), 0.4f);
}

class SdlAudioSourceTest : public test::WorldFixture {
protected:
    void SetUp() override {
        // Set before open(), as in SdlAudioTest, so that no real device is needed.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        auto device = SdlAudioBackend::open(content.path(), error);
        ASSERT_TRUE(device) << error;
        // Replaces the backend before any source exists, so no voice has to move from one backend
        // to another.
        world.ensureService<AudioService>().setBackend(std::move(device));
    }
    test::ContentDir content;
};

// The volume a source is heard at, distance and mute included, reaches the device's channel.
TEST_F(SdlAudioSourceTest, SourcesAreHeardAtTheirListenerVolume) {
    auto& cam = make("Camera");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>();
    auto& s = make("Speaker").addComponent<AudioSource>();
    s.clip = SynthRecipe{SynthKind::Hum, 2, ""};
    s.loop = true;
    s.transform().setPosition({0, 0, 4});
    s.play();
    ASSERT_TRUE(s.isPlaying());
    ASSERT_EQ(Mix_Playing(-1), 1);
    // Exactly one channel is playing, as asserted above, so the first one found belongs to the
    // source. The test has no voice id to ask the backend with.
    const int ch = [] {
        for (int c = 0; c < SdlAudioBackend::kChannels; ++c)
            if (Mix_Playing(c)) return c;
        return -1;
    }();
    // A volume of -1 asks for the current value without changing it. The scale runs to 128, so a
    // quarter is 32.
    EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME / 4) << "four times the minimum distance";
    s.transform().setPosition({0, 0, 2});
    // Moving the source or muting it changes nothing on the channel by itself; the new volume is
    // passed on during the frame.
    step();
    EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME / 2);
    s.mute = true;
    step();
    EXPECT_EQ(Mix_Volume(ch, -1), 0);
    EXPECT_TRUE(s.isPlaying()) << "muted, the voice runs on";
    s.stop();
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST(SdlAudioFallbackTest, WithoutADeviceTheNullBackendPlaysAfterOneLogLine) {
    test::ContentDir content;
    // SDL refuses a driver name it does not know, which stands in for a machine without a device.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Log::clear();
    auto none = makeSoundBackend(content.path());
    EXPECT_EQ(none->name(), "null");
    auto lines = Log::lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Warning);
    // The reason given by the library stands between the brackets, so the text is checked on
    // either side of it.
    EXPECT_THAT(lines[0].text, HasSubstr("audio: no sound device ("));
    EXPECT_THAT(lines[0].text, HasSubstr("); sound is off"));
    // A failed attempt must also shut down the audio subsystem, or it would stay initialised with
    // no one to close it.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    VoiceId v = none->play(recipe(SynthKind::Click, 0.05f), {});
    EXPECT_TRUE(none->isPlaying(v)) << "the null backend still keeps time";

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto sdl = makeSoundBackend(content.path());
    EXPECT_EQ(sdl->name(), "sdl");
    Log::clear();
    // The first backend is still alive here. SDL_mixer's state is global to the process, so a
    // second one would interfere with it and gets the null backend and a log line instead.
    auto second = makeSoundBackend(content.path());
    EXPECT_EQ(second->name(), "null") << "one mixer per process";
    EXPECT_EQ(Log::lines().size(), 1u);
    EXPECT_TRUE(Log::contains("already in use"));

    // Destroying the backend must undo everything it opened; the last check relies on that to open
    // the device again.
    sdl.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closing gives the device back";
    EXPECT_EQ(makeSoundBackend(content.path())->name(), "sdl");
}

// A machine without a sound card: the sound library underneath prints its own complaints on opening
// the device; the player's terminal gets only the game's one line.
TEST(SdlAudioFallbackTest, TheSoundLibrariesOwnComplaintsStayOutOfTheTerminal) {
    test::ContentDir content;
    const std::string errFile = content.path() + "/stderr";
    // Done in a child process, because redirecting descriptor 2 and setting these variables would
    // otherwise affect the rest of the test run.
    pid_t pid = fork();
    if (pid == 0) {
        int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Redirects the descriptor itself, since a C library's messages go past the game's log and
        // past std::cerr.
        dup2(e, 2);
        setenv("SDL_AUDIODRIVER", "alsa", 1);
        setenv("ALSA_CONFIG_PATH", "/nonexistent/alsa.conf", 1); // no card, whatever the machine has
        Log::setPrintLevel(LogLevel::Warning);
        auto backend = makeSoundBackend(content.path());
        // Written after the device was tried, so finding it in the file shows that the child got
        // this far and that its error output works after the attempt.
        std::fprintf(stderr, "backend %s\n", std::string(backend->name()).c_str());
        std::fflush(stderr);
        // Leaves without running the test framework's exit code a second time in the child.
        // _exit() does not flush stdio buffers, hence the explicit flush before it.
        _exit(0);
    }
    int status = 0;
    // Waits for the child to finish, so that the file is complete before it is read.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), ::testing::Not(HasSubstr("ALSA lib")));
    // Accepts either backend name. Without this check an empty file, from a child that wrote
    // nothing, would satisfy the line above.
    EXPECT_THAT(text.str(), HasSubstr("backend "));
}

} // namespace
