// Clips from content files: WAV and Ogg Vorbis headers read for their length, damaged files giving
// one log line and a silent clip, one read per path, and paths kept inside the content folder.
#include "support/WorldFixture.h"

#include "engine/audio/AudioService.h"
#include "engine/audio/AudioSource.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>

using namespace ip;
using ::testing::HasSubstr;

namespace {

// Puts the low byte first, the order both RIFF and Ogg use. Bits above the sixteenth are dropped,
// so callers must split wider values themselves, as le32 and le64 do.
std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
std::string le64(std::uint64_t v) {
    return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32));
}

// The size field holds the unpadded length, while an odd body is followed by one zero byte. A
// 7-byte body therefore writes size 7 but takes up 8 bytes, and a reader has to skip the extra one
// to find the next chunk.
std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(static_cast<std::uint32_t>(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}
std::string fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits) {
    // Integer division: stereo 16-bit gives 4 bytes, but 12-bit mono gives 1 and 4-bit mono gives
    // 0. The damaged-file cases with such sizes expect the error about encoding or sample size, so
    // that has to be reported ahead of any frame size mismatch.
    unsigned block = channels * bits / 8;
    return chunk("fmt ",
                 le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits));
}
// An extensible format chunk whose sub-format names the real encoding.
std::string fmtExtensible(unsigned tag, unsigned channels, unsigned rate, unsigned bits) {
    unsigned block = channels * bits / 8;
    // The 22 bytes of extension are the valid bits (2), the channel mask (4) and the sub-format
    // (16). The sub-format starts with the real tag, and the literal supplies its other 14 bytes.
    // Its length is passed explicitly because the literal starts with a zero byte, at which the
    // plain constructor would stop.
    return chunk("fmt ", le16(0xFFFE) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) +
                             le16(bits) + le16(22) + le16(bits) + le32(3) + le16(tag) +
                             std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
}
std::string data(std::size_t bytes) {
    return chunk("data", std::string(bytes, '\x01'));
}
// The RIFF size counts the four bytes of "WAVE" and the chunks, but not the eight bytes of "RIFF"
// and the size itself.
std::string wav(const std::string& chunks) {
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// The Ogg variant of CRC-32: highest bit first, starting from 0, with no inversion at the end. The
// common zlib CRC-32 gives other values, so it cannot replace this loop.
std::uint32_t oggCrc(const std::string& page) {
    std::uint32_t crc = 0;
    for (unsigned char b : page) {
        crc ^= static_cast<std::uint32_t>(b) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}
// One Ogg page carrying `body` as a single packet.
std::string oggPage(unsigned flags, std::int64_t granule, std::uint32_t sequence, const std::string& body,
                    std::uint32_t serial = 0x1234) {
    // A packet's length is written as a run of 255s closed by a smaller byte: 300 becomes 255 and
    // 45. An exact multiple of 255 still gets a closing 0. The number of these bytes must fit in
    // one byte itself, so a body has to stay below 65025 bytes.
    std::string lacing(body.size() / 255, '\xFF');
    lacing += static_cast<char>(body.size() % 255);
    // Flag 2 marks the first page of a stream and 4 the last. The checksum field is written as 0
    // here because the checksum is defined over the page with that field zeroed.
    std::string page = "OggS" + std::string(1, '\0') + static_cast<char>(flags) +
                       le64(static_cast<std::uint64_t>(granule)) + le32(serial) + le32(sequence) + le32(0) +
                       static_cast<char>(lacing.size()) + lacing + body;
    // The checksum sits at offset 22, after 4 + 1 + 1 + 8 + 4 + 4 bytes. It is computed before
    // replace() changes the page, so it still sees the zeros.
    return page.replace(22, 4, le32(oggCrc(page)));
}
// Builds the 30-byte identification packet. The channel count is byte 11 and the rate starts at
// byte 12, which the damaged-page case below depends on.
std::string vorbisId(unsigned channels, std::uint32_t rate) {
    return "\x01vorbis" + le32(0) + static_cast<char>(channels) + le32(rate) + le32(0) + le32(128000) +
           le32(0) + "\xB8\x01";
}
// The third page carries half the final granule, so a file that loses its last page still has a
// length, and a different one. The packets after the identification header are filler: enough to
// measure a stream, not to decode it.
std::string ogg(unsigned channels, std::uint32_t rate, std::int64_t lastGranule) {
    return oggPage(2, 0, 0, vorbisId(channels, rate)) + oggPage(0, 0, 1, "\x03vorbis comments") +
           oggPage(0, lastGranule / 2, 2, std::string(300, 'a')) +
           oggPage(4, lastGranule, 3, std::string(40, 'b'));
}

class AudioClipTest : public test::WorldFixture {
protected:
    // Must happen before the first clip is requested, since paths are looked up below this folder.
    AudioClipTest() { world.scenes().templates().setContentDir(content.path()); }

    AudioService& audio() { return world.ensureService<AudioService>(); }
    // Dereferences the result unchecked. A file that cannot be read must therefore still yield a
    // clip object, one of length 0, and the service must hold on to it for the reference to stay
    // valid.
    const AudioClip& clip(const std::string& path) { return *audio().clip(AudioClipRef(path)); }
    // Counts matching lines instead of asking whether there is one, so that a repeated message is
    // noticed.
    int logLinesAbout(const std::string& text) {
        int n = 0;
        for (const auto& l : Log::lines())
            n += l.text.find(text) != std::string::npos;
        return n;
    }

    test::ContentDir content;
};

TEST_F(AudioClipTest, WavLengthIsFramesOverRate) {
    struct Case {
        const char* what;
        std::string file;
        int channels, rate;
        std::uint64_t frames;
        float length;
    };
    // Length is whole frames over rate: 88200 bytes at 4 bytes a frame are 22050 frames, or 0.5 s
    // at 44100. With 403 bytes the last 3 are ignored, leaving 100 frames. In the odd-size case a
    // reader that forgot the pad byte after the 7-byte LIST chunk would start one byte early and
    // miss the format chunk.
    const Case cases[] = {
        {"16-bit stereo", wav(fmt(1, 2, 44100, 16) + data(44100 * 4 / 2)), 2, 44100, 22050, 0.5f},
        {"8-bit mono", wav(fmt(1, 1, 8000, 8) + data(2000)), 1, 8000, 2000, 0.25f},
        {"24-bit, extensible header", wav(fmtExtensible(1, 2, 48000, 24) + data(48000 * 6)), 2, 48000, 48000,
         1},
        {"32-bit float", wav(fmt(3, 1, 22050, 32) + data(22050 * 4 * 2)), 1, 22050, 44100, 2},
        {"chunks before and between, odd sizes padded",
         wav(chunk("LIST", std::string(7, 'x')) + fmt(1, 1, 1000, 16) + chunk("fact", "abc") + data(500)), 1,
         1000, 250, 0.25f},
        {"a partial last frame is not a frame", wav(fmt(1, 2, 1000, 16) + data(403)), 2, 1000, 100, 0.1f},
        {"an empty data chunk is a silent clip", wav(fmt(1, 1, 1000, 16) + data(0)), 1, 1000, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own path, because the service reads a path once and would hand back
        // the previous case's clip. The counter has already moved on when the name is checked,
        // hence n - 1 there.
        std::string path = "sounds/good" + std::to_string(n++) + ".wav";
        content.write(path, c.file);
        const AudioClip& a = clip(path);
        EXPECT_EQ(a.source, ClipSource::Wav);
        EXPECT_EQ(a.channels, c.channels);
        EXPECT_EQ(a.frequency, c.rate);
        EXPECT_EQ(a.frames, c.frames);
        EXPECT_FLOAT_EQ(a.length, c.length);
        EXPECT_EQ(a.name, "good" + std::to_string(n - 1));
    }
    // An empty data chunk and a partial last frame are accepted without a message; they are not
    // treated as damage.
    EXPECT_TRUE(Log::lines().empty());
}

TEST_F(AudioClipTest, DamagedFilesGiveOneLineAndASilentClip) {
    // 244 bytes in all: 12 of RIFF header, 24 of format chunk, 8 of data header and 200 of
    // samples. Cutting off 50 leaves a data chunk that promises 200 bytes and has 150.
    const std::string good = wav(fmt(1, 1, 1000, 16) + data(200));
    struct Case {
        const char* what;
        std::string file;
        const char* error;
    };
    // Each file breaks one thing, so the message shows which check caught it. In the huge chunk
    // the body starts at byte 20, and 20 + 0xFFFFFFF0 wraps to 4 in 32 bits: a bounds check done
    // in that width would let it pass. The frame size case states 3 bytes where two 16-bit
    // channels need 4.
    const Case cases[] = {
        {"empty file", "", "not a WAV or Ogg Vorbis file"},
        {"text", "hello, world", "not a WAV or Ogg Vorbis file"},
        {"RIFF of something else", "RIFF" + le32(4) + "AVI ", "not a RIFF/WAVE file"},
        {"cut inside the header", good.substr(0, 10), "not a RIFF/WAVE file"},
        {"no format", wav(data(100)), "the data chunk comes before the format chunk"},
        {"no data", wav(fmt(1, 1, 1000, 16)), "no data chunk"},
        {"format too short", wav(chunk("fmt ", std::string(10, '\0')) + data(10)),
         "the format chunk is too short"},
        {"data longer than the file", good.substr(0, good.size() - 50), "runs past the end of the file"},
        {"compressed encoding", wav(fmt(2, 1, 1000, 4) + data(10)), "unsupported sample encoding 2"},
        {"odd sample size", wav(fmt(1, 1, 1000, 12) + data(10)), "unsupported sample size of 12 bits"},
        {"no channels", wav(fmt(1, 0, 1000, 16) + data(10)), "no channels"},
        {"rate 0", wav(fmt(1, 1, 0, 16) + data(10)), "bad sample rate 0"},
        {"frame size mismatch",
         wav(chunk("fmt ", le16(1) + le16(2) + le32(1000) + le32(4000) + le16(3) + le16(16)) + data(12)),
         "the frame size does not match"},
        {"huge chunk size",
         wav(chunk("LIST", "").replace(4, 4, le32(0xFFFFFFF0u)) + fmt(1, 1, 1000, 16) + data(4)),
         "runs past the end of the file"},
        {"Ogg with a damaged first page",
         [] {
             auto f = ogg(2, 44100, 22050);
             // Byte 40 is the low byte of the rate: 28 bytes of page header, then 12 into the
             // packet. The flip turns 44100 into 44101, which still looks valid, so the checksum
             // is what gives the damage away.
             f[40] ^= 1;
             return f;
         }(),
         "the first Ogg page is damaged"},
        {"Ogg of another codec",
         oggPage(2, 0, 0, "OpusHead" + std::string(30, '\0')) + oggPage(4, 4800, 1, "x"),
         "not an Ogg Vorbis stream"},
        {"Ogg Vorbis of no channels", oggPage(2, 0, 0, vorbisId(0, 44100)) + oggPage(4, 100, 1, "x"),
         "bad Vorbis identification header"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log::clear();
        // The Ogg cases are saved as .wav too and still expect Ogg messages: the format is
        // recognised by content, not by extension.
        std::string path = "sounds/bad" + std::to_string(n++) + ".wav";
        content.write(path, c.file);
        AudioSource& s = make("S").addComponent<AudioSource>();
        s.clip = path;
        // play(), playOneShot() and the direct lookup below ask for the same broken clip three
        // times, yet one log line may result. A failed read must be remembered just like a good
        // one.
        s.play();
        s.playOneShot(s.clip);
        EXPECT_FALSE(s.isPlaying());
        EXPECT_FLOAT_EQ(clip(path).length, 0);
        // Asserted rather than expected, because back() on an empty log would be undefined.
        ASSERT_EQ(logLinesAbout(path), 1) << "one line, however often it is played";
        EXPECT_THAT(Log::lines().back().text, HasSubstr(c.error));
        EXPECT_EQ(Log::lines().back().level, LogLevel::Error);
        world.destroyImmediate(s.object());
    }
}

TEST_F(AudioClipTest, OggLengthIsTheLastGranuleOverRate) {
    // 66150 samples at 44100 per second are 1.5 s.
    content.write("music/theme.ogg", ogg(2, 44100, 44100 * 3 / 2));
    const AudioClip& a = clip("music/theme.ogg");
    EXPECT_EQ(a.source, ClipSource::Ogg);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.frequency, 44100);
    EXPECT_FLOAT_EQ(a.length, 1.5f);

    // A download cut short: the last intact page counts.
    std::string cut = ogg(1, 48000, 96000);
    // The last page is 68 bytes long, so losing 20 breaks it. The page before it has granule
    // 48000, which at 48000 per second is 1 s.
    content.write("music/cut.ogg", cut.substr(0, cut.size() - 20));
    EXPECT_FLOAT_EQ(clip("music/cut.ogg").length, 1);
    // Another stream's pages at the end do not count.
    content.write("music/chained.ogg", ogg(1, 1000, 500) + oggPage(4, 999999, 0, "zz", 0x9999));
    // Granule 999999 at rate 1000 would give about 1000 s. That page carries another serial
    // number, so the length stays at 500 / 1000.
    EXPECT_FLOAT_EQ(clip("music/chained.ogg").length, 0.5f);
    EXPECT_TRUE(Log::lines().empty());
}

TEST_F(AudioClipTest, EachPathIsReadOnce) {
    content.write("sounds/step.wav", wav(fmt(1, 1, 1000, 16) + data(400)));
    auto first = audio().clip(AudioClipRef("sounds/step.wav"));
    // Rewriting the file makes a second read visible: 400 bytes are 200 frames or 0.2 s, 800 bytes
    // would be 0.4 s.
    content.write("sounds/step.wav", wav(fmt(1, 1, 1000, 16) + data(800)));
    auto& a = make("A").addComponent<AudioSource>();
    a.clip = "sounds/step.wav";
    EXPECT_EQ(audio().clip(a.clip), first);
    EXPECT_FLOAT_EQ(first->length, 0.2f) << "the second read would say 0.4";

    SynthRecipe laser{SynthKind::Laser, 0.25f, ""};
    // Recipes are shared by value: equal ones give the same clip object, and a different length
    // gives another. With an empty name the clip is called after its kind.
    EXPECT_EQ(audio().clip(laser), audio().clip(laser));
    EXPECT_NE(audio().clip(laser), audio().clip(SynthRecipe{SynthKind::Laser, 0.5f, ""}));
    EXPECT_EQ(audio().clip(laser)->source, ClipSource::Synth);
    EXPECT_EQ(audio().clip(laser)->name, "laser");
}

TEST_F(AudioClipTest, APathNeverLeadsOutOfTheContentFolder) {
    test::ContentDir outside;
    // A valid file of 0.2 s, so a length of 0 below shows that it was refused and not that it
    // failed to parse.
    outside.write("secret.wav", wav(fmt(1, 1, 1000, 16) + data(400)));
    std::filesystem::create_directories(std::filesystem::path(content.path()) / "sounds");
    // Neither link has anything suspicious in its path text. They can be refused only by resolving
    // the path on disk and comparing the result with the content folder.
    std::filesystem::create_symlink(std::filesystem::path(outside.path()) / "secret.wav",
                                    std::filesystem::path(content.path()) / "sounds/link.wav");
    std::filesystem::create_directory_symlink(outside.path(),
                                              std::filesystem::path(content.path()) / "elsewhere");

    struct Case {
        std::string path;
        const char* error;
    };
    // The first path is built from the outside folder's own name, so it names the real file if the
    // two folders lie side by side.
    const Case cases[] = {
        {"../" + std::filesystem::path(outside.path()).filename().string() + "/secret.wav",
         "must not climb out"},
        {outside.path() + "/secret.wav", "must be relative to the content folder"},
        {"sounds/link.wav", "outside the content folder"},
        {"elsewhere/secret.wav", "outside the content folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Log::clear();
        EXPECT_FLOAT_EQ(clip(c.path).length, 0);
        ASSERT_EQ(Log::lines().size(), 1u);
        EXPECT_THAT(Log::lines()[0].text, HasSubstr(c.error));
    }
    // The same file, inside, is fine.
    content.write("sounds/inside.wav", wav(fmt(1, 1, 1000, 16) + data(400)));
    // A "." step is harmless and must still be accepted, so the check cannot simply reject dots.
    EXPECT_FLOAT_EQ(clip("sounds/./inside.wav").length, 0.2f);
}

} // namespace
