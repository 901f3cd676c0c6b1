// Audio sources on the null backend: honest playing state against clip length in unscaled time,
// overlapping one-shots, loops, stop and stop-all, liveness, and the volume heard at the listener.
#include "support/WorldFixture.h"

#include "app/Report.h"
#include "engine/audio/AudioService.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

#include <gmock/gmock.h>

using namespace ip;
using ::testing::HasSubstr;

namespace {

// 1/64 s is exact in binary, so the frame on which a clip's end falls is known exactly.
constexpr float kTick = 1.0f / 64;

// Synthesised clips need no content folder, and their length is exactly the number passed in,
// which keeps the tick counts below exact.
AudioClipRef synth(float length, SynthKind kind = SynthKind::Laser) {
    return SynthRecipe{kind, length, ""};
}

// The level timer sets its ticking sound to loop before its first frame.
class Timer : public Behaviour {
    IP_COMPONENT(Timer)
public:
    // Needs an AudioSource on the same object; the result is used without a check.
    void onStart() override { getComponent<AudioSource>()->loop = true; }
};
// No fields to read from level data, but the component macro declares this function, so it has to
// be defined.
void Timer::describe(Fields<Timer>&) {}

class AudioSourceTest : public test::WorldFixture {
protected:
    AudioService& audio() { return world.ensureService<AudioService>(); }
    // The cast throws std::bad_cast if the world runs on another backend, so a wrong setup fails
    // here and not in a later comparison.
    const NullAudioBackend& device() { return dynamic_cast<NullAudioBackend&>(audio().backend()); }
    void tick(int n = 1) { step(n, kTick); }

    // Creates a new object on each call, even for a name already in use. Tests that loop over
    // cases destroy it at the end of each round.
    AudioSource& source(const char* name, AudioClipRef clip = synth(0.5f)) {
        auto& s = make(name).addComponent<AudioSource>();
        s.clip = std::move(clip);
        return s;
    }
};

TEST_F(AudioSourceTest, APlayEndsWhenTheClipLengthHasPassedAtItsPitchInUnscaledTime) {
    struct Case {
        const char* what;
        float pitch;
        float timeScale;
        int silentAfter; // ticks of 1/64 s; 0 = still playing long after
        bool loop = false;
    };
    // The clip lasts 0.5 s, or 32 ticks, divided by the size of the pitch: 16 at pitch 2 and 64 at
    // -0.5, where the sign makes no difference. The time scale changes nothing. Pitch 0 makes no
    // progress, so that voice ends only through stop().
    const Case cases[] = {
        {"plain", 1, 1, 32},
        {"double speed halves the length", 2, 1, 16},
        {"half speed backwards doubles it", -0.5f, 1, 64},
        {"a paused game does not pause sound", 1, 0, 32},
        {"slow motion neither", 1, 0.25f, 32},
        {"a loop plays until stopped", 1, 1, 0, true},
        {"a stalled voice never ends", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.time().setTimeScale(c.timeScale);
        AudioSource& s = source("Speaker");
        s.pitch = c.pitch;
        s.loop = c.loop;
        s.play();
        EXPECT_TRUE(s.isPlaying());
        if (c.silentAfter) {
            // Checks both sides of the end: at 31/64 s the voice still runs, and at exactly 32/64
            // s it is over. Reaching the length counts as having ended.
            tick(c.silentAfter - 1);
            EXPECT_TRUE(s.isPlaying()) << "one tick before the end";
            tick();
            EXPECT_FALSE(s.isPlaying()) << "on the tick the end falls on";
        } else {
            // 500 ticks are about 7.8 s, more than fifteen times the clip's length.
            tick(500);
            EXPECT_TRUE(s.isPlaying());
            s.stop();
            EXPECT_FALSE(s.isPlaying());
        }
        // isPlaying() alone is not enough: the backend must have let go of the voice too, whether
        // it ended by itself or was stopped.
        EXPECT_TRUE(device().voices().empty());
        world.destroyImmediate(s.object());
    }
}

TEST_F(AudioSourceTest, OneShotsOverlapAndEachEndsAtItsOwnLength) {
    AudioSource& s = source("Gun", synth(0.5f));
    s.playOneShot(synth(0.5f));
    tick(16);
    // The second argument scales the volume and has no effect on the length. Started at tick 16,
    // this shot ends at tick 32, together with the first, and the next one ends at tick 48.
    s.playOneShot(synth(0.25f), 0.5f);
    s.playOneShot(synth(0.5f));
    EXPECT_EQ(device().voices().size(), 3u);

    tick(16); // 0.5 s: the first has ended, the short one too
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(device().voices().size(), 1u);
    // Tick 47, one before the last shot's end.
    tick(15);
    EXPECT_TRUE(s.isPlaying());
    tick();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(device().voices().empty());
}

TEST_F(AudioSourceTest, PlayRestartsItsOwnVoiceAndLeavesOneShotsAlone) {
    AudioSource& s = source("Robot", synth(0.5f));
    // Started at tick 0 and 64 ticks long, so it outlasts both runs of the source's own voice
    // below.
    s.playOneShot(synth(1.0f));
    s.play();
    tick(24);
    // time() follows the voice started by play(), 24 ticks in, and not the one-shot.
    EXPECT_FLOAT_EQ(s.time(), 0.375f);
    s.play(); // a footstep pressed again starts from the top
    EXPECT_FLOAT_EQ(s.time(), 0);
    EXPECT_EQ(device().voices().size(), 2u) << "one voice of its own plus the one-shot";
    // Tick 55 overall, 31 after the restart. The next tick completes the 32 of the restarted
    // voice, while the one-shot has 8 left.
    tick(31);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FLOAT_EQ(s.time(), 31 * kTick);
    tick(1);
    EXPECT_FLOAT_EQ(s.time(), 0) << "its own voice ended";
    EXPECT_TRUE(s.isPlaying()) << "the one-shot runs for 1 s";
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(device().voices().empty()) << "stop ends one-shots too";
}

TEST_F(AudioSourceTest, ChangesWhileSoundingReachTheVoice) {
    AudioSource& s = source("Engine", synth(0.5f));
    s.play();
    tick(16);
    // The first 16 ticks were played at pitch 1 and stay counted as 0.25 s. The other 0.25 s takes
    // twice as long, so the end comes 32 ticks from here. Applying the new pitch to the whole
    // elapsed time would shift it.
    s.pitch = 0.5f; // the second half now takes 0.5 s
    EXPECT_TRUE(s.isPlaying());
    tick(31);
    EXPECT_TRUE(s.isPlaying());
    tick();
    EXPECT_FALSE(s.isPlaying());

    s.pitch = 1;
    s.loop = true;
    s.play();
    // 40 ticks are one full round of 32 and 8 into the next.
    tick(40);
    EXPECT_FLOAT_EQ(s.time(), 8 * kTick) << "a loop's time is within the current round";
    s.loop = false; // the current round still finishes
    EXPECT_TRUE(s.isPlaying());
    // 24 ticks of the round remain when the loop is switched off, so 23 still sound and the next
    // ends it.
    tick(23);
    EXPECT_TRUE(s.isPlaying());
    tick();
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioSourceTest, LoopSetBeforeTheFirstFrameKeepsAPlayOnCreateSoundGoing) {
    auto& o = make("Timer");
    // Held inactive while it is put together, so the sound cannot start before the clip and
    // playOnCreate are set. Activating the object is then what starts it.
    o.setActive(false);
    auto& s = o.addComponent<AudioSource>();
    s.clip = synth(0.25f);
    s.playOnCreate = true;
    o.addComponent<Timer>();
    o.setActive(true);
    // Sounding before any frame has run, so Timer's loop flag has to reach a voice that already
    // exists.
    EXPECT_TRUE(s.isPlaying());
    // Four times the clip's 16 ticks; without the loop it would have gone silent after the first
    // 16.
    tick(64);
    EXPECT_TRUE(s.isPlaying());
}

TEST_F(AudioSourceTest, ASourceSoundsOnlyWhileLive) {
    AudioSource& s = source("Panel", synth(2));
    // A looping voice does not end by itself, so each silence below comes from the object or
    // component being switched off.
    s.loop = true;
    s.play();
    s.object().setActive(false);
    EXPECT_FALSE(s.isPlaying()) << "deactivating the object stops it";
    s.play();
    EXPECT_FALSE(s.isPlaying()) << "a source on an inactive object does not start";
    s.object().setActive(true);
    EXPECT_FALSE(s.isPlaying()) << "without playOnCreate it stays silent";

    s.playOnCreate = true;
    // Disabling and enabling the component counts as coming on, just as activating the object
    // does.
    s.setEnabled(false);
    s.setEnabled(true);
    EXPECT_TRUE(s.isPlaying()) << "with playOnCreate it starts each time it comes on";
    s.playOneShot(synth(1));
    s.setEnabled(false);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(device().voices().empty());

    // playOnCreate starts a voice again here, so the destruction that follows has something to
    // clean up.
    s.setEnabled(true);
    world.destroy(s.object());
    // The frame lets the requested destruction take place; after it both the voice and the
    // service's entry for the source must be gone.
    tick();
    EXPECT_TRUE(device().voices().empty()) << "a destroyed source leaves no voice behind";
    EXPECT_TRUE(audio().sources().empty());
}

TEST_F(AudioSourceTest, ASourceWithoutSoundNeverPlays) {
    AudioSource& none = source("None", AudioClipRef());
    none.play();
    // An empty reference is a legal argument that produces no sound.
    none.playOneShot({});
    EXPECT_FALSE(none.isPlaying());
    AudioSource& missing = source("Missing", "sounds/missing.wav");
    // Looping is the risky case: a loop with no end over a clip of length 0 would count as playing
    // forever.
    missing.loop = true;
    missing.play();
    EXPECT_FALSE(missing.isPlaying()) << "a clip of length 0 has nothing to play, looped or not";
    EXPECT_TRUE(Log::contains("audio clip \"sounds/missing.wav\": no such file"));
}

TEST_F(AudioSourceTest, StopAllReachesSourcesFromLevelDataAndFromCode) {
    // Music and Ambience start by themselves. Hidden would too but is inactive, and Quiet is
    // active without playOnCreate.
    load(R"([
        {"name": "Music", "components": [{"type": "AudioSource", "clip": {"synth": "music", "length": 8},
                                          "loop": true, "playOnCreate": true}]},
        {"name": "Ambience", "components": [{"type": "AudioSource", "clip": {"synth": "hum", "length": 2},
                                             "loop": true, "playOnCreate": true}]},
        {"name": "Hidden", "active": false, "components": [{"type": "AudioSource", "playOnCreate": true,
                                                            "clip": {"synth": "click", "length": 0.05}}]},
        {"name": "Quiet", "components": [{"type": "AudioSource", "clip": {"synth": "laser", "length": 0.25}}]}
    ])");
    auto* music = world.find("Music")->getComponent<AudioSource>();
    EXPECT_TRUE(music->isPlaying()) << "playOnCreate starts once the scene is built";
    EXPECT_FALSE(world.find("Quiet")->getComponent<AudioSource>()->isPlaying());

    // Sounds made while playing: a positional one-shot and a missile.
    auto& shot = make("laserSound").addComponent<AudioSource>();
    shot.clip = synth(0.25f);
    shot.play();
    auto& missile = make("Missle").addComponent<AudioSource>();
    missile.clip = synth(3, SynthKind::Hum);
    missile.loop = true;
    missile.play();
    tick();

    // The plain search skips the inactive object, passing true includes it, and the service lists
    // it as well. Of the six sources four sound: Music, Ambience, the laser shot and the missile.
    EXPECT_EQ(world.findObjectsOfType<AudioSource>().size(), 5u);
    EXPECT_EQ(world.findObjectsOfType<AudioSource>(true).size(), 6u);
    EXPECT_EQ(audio().sources().size(), 6u);
    EXPECT_EQ(device().voices().size(), 4u);

    // The game's way: collect every source of the scene and stop each one.
    for (AudioSource* s : world.findObjectsOfType<AudioSource>())
        s->stop();
    EXPECT_TRUE(device().voices().empty());

    // One voice from play() and one from playOneShot(), to show that stopAll() ends both kinds.
    music->play();
    missile.playOneShot(synth(1));
    audio().stopAll();
    EXPECT_TRUE(device().voices().empty());
    for (AudioSource* s : audio().sources())
        EXPECT_FALSE(s->isPlaying()) << s->object().name();
}

TEST_F(AudioSourceTest, TheListenerHearsDistantSourcesQuieter) {
    struct Case {
        const char* what;
        float distance, minDistance, volume, scale;
        bool mute;
        float heard;
    };
    // Up to the minimum distance the volume is unchanged; beyond it, it is multiplied by
    // minDistance / distance. At distance 4 with minimum 1, 0.8 becomes 0.2. A one-shot's scale
    // multiplies in as well: 2 / 4 * 0.5 = 0.25. The result is capped at 1, and mute makes it 0.
    const Case cases[] = {
        {"inside the minimum distance", 0.5f, 1, 0.8f, 1, false, 0.8f},
        {"on it", 2, 2, 1, 1, false, 1},
        {"four times as far", 4, 1, 0.8f, 1, false, 0.2f},
        {"twice as far", 10, 5, 1, 1, false, 0.5f},
        {"scaled one-shot", 4, 2, 1, 0.5f, false, 0.25f},
        {"muted", 0, 1, 1, 1, true, 0},
        {"volume above 1 is full", 0, 1, 3, 1, false, 1},
    };
    auto& cam = make("Camera");
    // Listener and sources are both placed relative to the origin, so a source's z is its distance
    // until the camera moves.
    cam.setTag("MainCamera");
    cam.addComponent<Camera>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioSource& s = source("Speaker");
        s.transform().setPosition({0, 0, c.distance});
        s.minDistance = c.minDistance;
        s.volume = c.volume;
        s.mute = c.mute;
        s.playOneShot(s.clip, c.scale);
        // Asserted because the next line dereferences begin().
        ASSERT_EQ(device().voices().size(), 1u);
        EXPECT_FLOAT_EQ(device().voices().begin()->second.settings.volume, c.heard);
        EXPECT_TRUE(s.isPlaying()) << "muted or not, the voice runs";
        world.destroyImmediate(s.object());
    }

    AudioSource& s = source("Speaker", synth(5));
    s.transform().setPosition({0, 0, 2});
    s.play();
    cam.transform().setPosition({0, 0, -6}); // the listener moves away: heard at 1/8 after the frame
    // Nothing about the source itself changed. The frame recomputes volumes of sounding voices,
    // here from a distance of 2 + 6 = 8 with the minimum distance left at its default.
    tick();
    EXPECT_FLOAT_EQ(device().voices().begin()->second.settings.volume, 0.125f);
    s.mute = true;
    tick();
    EXPECT_FLOAT_EQ(device().voices().begin()->second.settings.volume, 0);
    EXPECT_FLOAT_EQ(audio().effectiveVolume(s), 0);

    // At distance 8 the result would be 0.125 if the last known listener were still used.
    cam.setActive(false); // no listener: nothing is attenuated
    s.mute = false;
    tick();
    EXPECT_EQ(audio().listener(), nullptr);
    EXPECT_FLOAT_EQ(device().voices().begin()->second.settings.volume, 1);
}

TEST_F(AudioSourceTest, LevelDataNamesClipsByFileOrRecipeAndDumpsShowPlaying) {
    // The file named here is not created: loading a level stores the path, and nothing in this
    // test plays or measures that clip.
    load(R"([{"name": "Jukebox", "components": [
        {"type": "AudioSource", "clip": "sounds/theme.ogg", "volume": 0.5, "pitch": 1.5, "loop": true,
         "mute": true, "playOnCreate": false, "minDistance": 3},
        {"type": "AudioSource", "clip": {"synth": "pickup", "length": 0.4, "name": "chime"},
         "playOnCreate": true}]}])");
    auto sources = world.find("Jukebox")->getComponents<AudioSource>();
    ASSERT_EQ(sources.size(), 2u);
    const AudioSource& file = *sources[0];
    EXPECT_EQ(file.clip.path, "sounds/theme.ogg");
    // A file clip is named after the file without folder or extension. A recipe's own "name" takes
    // the place of its kind.
    EXPECT_EQ(file.clip.name(), "theme");
    EXPECT_FLOAT_EQ(file.volume, 0.5f);
    EXPECT_FLOAT_EQ(file.pitch, 1.5f);
    EXPECT_TRUE(file.loop && file.mute && !file.playOnCreate);
    EXPECT_FLOAT_EQ(file.minDistance, 3);
    ASSERT_TRUE(sources[1]->clip.synth);
    EXPECT_EQ(sources[1]->clip.name(), "chime");
    EXPECT_FLOAT_EQ(audio().clip(sources[1]->clip)->length, 0.4f);

    // The dump writes a clip in the form level data accepts, a plain string for a file and an
    // object for a recipe. The length must compare equal to a parsed 0.4, so rounding noise such
    // as 0.4000000059 would fail.
    auto dump = app::worldDump(world);
    const auto& comps = dump["objects"][0]["components"];
    EXPECT_EQ(comps[0]["fields"]["clip"], "sounds/theme.ogg");
    EXPECT_EQ(comps[0]["fields"]["isPlaying"], false);
    EXPECT_EQ(comps[1]["fields"]["clip"],
              nlohmann::json::parse(R"({"synth": "pickup", "length": 0.4, "name": "chime"})"));
    EXPECT_EQ(comps[1]["fields"]["isPlaying"], true);
}

TEST_F(AudioSourceTest, BadClipsInLevelDataStopTheLoadWithOneLine) {
    struct Case {
        const char* clip;
        const char* error;
    };
    // Each clip is raw JSON pasted into the level, which is why the paths carry their own quotes.
    // The second path starts inside a folder and still climbs out, so looking for ".." at the
    // front is not enough.
    const Case cases[] = {
        {R"("../outside.wav")", "must not climb out of the content folder"},
        {R"("sounds/../../outside.wav")", "must not climb out of the content folder"},
        {R"("/etc/hostname")", "must be relative to the content folder"},
        {R"({"synth": "laser"})", "needs \"synth\" and \"length\""},
        {R"({"synth": "trumpet", "length": 1})", "expected one of \"laser\", \"explosion\""},
        {R"({"synth": "laser", "length": 0})", "\"length\" must be above 0"},
        {R"({"synth": "laser", "length": 1, "volume": 2})", "unknown key \"volume\""},
        {"12", "expected a sound file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        std::string error =
            loadError(std::string(R"([{"name": "S", "components": [{"type": "AudioSource", "clip": )") +
                      c.clip + "}]}]");
        EXPECT_THAT(error, HasSubstr(c.error));
        // The message must point to its place in the level text, which is a single line here.
        EXPECT_THAT(error, HasSubstr("test.json:1:"));
        // A failed load leaves no half-built object behind, so the next case starts from the same
        // world.
        EXPECT_EQ(world.find("S"), nullptr);
    }
    // isPlaying appears in dumps but cannot be set, so a dump pasted into a level is refused at
    // this field.
    EXPECT_THAT(loadError(R"([{"name": "S", "components": [{"type": "AudioSource", "isPlaying": true}]}])"),
                HasSubstr("\"isPlaying\" is read-only"));
}

} // namespace
