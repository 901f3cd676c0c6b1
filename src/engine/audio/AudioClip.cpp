/*
 * Describes sounds without decoding their samples. loadClipFile resolves and opens a content file,
 * and readAudioHeader picks the WAV or Ogg reader by the first four bytes; that reader works out
 * the format, frame count and length. clipFromRecipe takes the length straight from the recipe.
 * The codec at the end converts references between level data and AudioClipRef. Failures come back
 * as error text, and a clip that could not be read keeps length 0.
 */
#include "engine/audio/AudioClip.h"

#include "engine/scene/ContentPath.h"
#include "engine/scene/Fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ip {

namespace fs = std::filesystem;

namespace {
const char* kindName(SynthKind kind) {
    for (auto& [k, n] : EnumNames<SynthKind>::values)
        if (k == kind) return n;
    return "";
}
} // namespace

std::string AudioClipRef::name() const {
    if (synth) return synth->name.empty() ? kindName(synth->kind) : synth->name;
    return fs::path(path).stem().string();
}

namespace {

// The top byte is widened before its shift because 0x80 or more shifted by 24 would not fit a
// signed int. Bytes 44 AC 00 00 (hex) read as 44100.
std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint64_t le64(const unsigned char* p) {
    return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// An earlier short read leaves the stream in a failed state in which seeking does nothing, so the
// flags are cleared first. A read that gets fewer than n bytes counts as a failure.
bool readAt(std::istream& in, std::uint64_t at, unsigned char* buf, std::size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

// Divides in double because a float holds whole numbers exactly only up to 16,777,216, which is
// little over six minutes of frames at 44100.
float seconds(std::uint64_t frames, int frequency) {
    return static_cast<float>(static_cast<double>(frames) / frequency);
}

// RIFF/WAVE: chunks of (id, size, body), bodies padded to even sizes. Only "fmt " and "data"
// matter; anything before or between them is skipped.
bool readWav(std::istream& in, std::uint64_t size, AudioClip& out, std::string& error) {
    unsigned char head[12];
    // The caller has already matched "RIFF". The size field at byte 4 is not used; the real stream
    // size bounds the walk instead.
    if (size < 12 || !readAt(in, 0, head, 12) ||
        std::string_view(reinterpret_cast<char*>(head + 8), 4) != "WAVE")
        return error = "not a RIFF/WAVE file", false;
    bool haveFormat = false;
    int channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    bool isFloat = false;
    for (std::uint64_t at = 12;;) {
        unsigned char chunk[8];
        // Running out of room for another chunk header means no data chunk was found; the message
        // tells whether a format chunk was seen on the way.
        if (at + 8 > size || !readAt(in, at, chunk, 8))
            return error = haveFormat ? "no data chunk" : "no format chunk", false;
        std::string_view id(reinterpret_cast<char*>(chunk), 4);
        const std::uint64_t bytes = le32(chunk + 4);
        const std::uint64_t body = at + 8;
        // The sum is 64-bit and a chunk size at most 32-bit, so a huge declared size is caught
        // here rather than wrapping round.
        if (body + bytes > size)
            return error = "the \"" + std::string(id) + "\" chunk runs past the end of the file", false;
        if (id == "fmt ") {
            unsigned char f[40] = {};
            // 16 bytes are the basic format and 40 the extensible one; anything longer is not
            // read.
            if (bytes < 16 || !readAt(in, body, f, std::min<std::uint64_t>(bytes, 40)))
                return error = "the format chunk is too short", false;
            unsigned tag = le16(f);
            if (tag == 0xFFFE) { // extensible: the real format is the first two bytes of the sub-format
                if (bytes < 40) return error = "the extensible format chunk is too short", false;
                tag = le16(f + 24);
            }
            channels = le16(f + 2);
            rate = le32(f + 4);
            blockAlign = le16(f + 12);
            bits = le16(f + 14);
            isFloat = tag == 3;
            if (tag != 1 && tag != 3)
                return error = "unsupported sample encoding " + std::to_string(tag), false;
            bool bitsOk =
                isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            if (!bitsOk) return error = "unsupported sample size of " + std::to_string(bits) + " bits", false;
            if (channels < 1) return error = "no channels", false;
            if (rate < 1 || rate > 1'000'000) return error = "bad sample rate " + std::to_string(rate), false;
            // 16-bit stereo must have 2 * 16 / 8 = 4 bytes per frame. With the checks above, this
            // also keeps blockAlign above zero for the division in the data branch.
            if (blockAlign != channels * bits / 8)
                return error = "the frame size does not match the format", false;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return error = "the data chunk comes before the format chunk", false;
            out.source = ClipSource::Wav;
            out.channels = channels;
            out.frequency = static_cast<int>(rate);
            // Whole frames only: a partial frame at the end is dropped. 176,400 bytes at 4 per
            // frame are 44,100 frames, one second at 44100.
            out.frames = bytes / static_cast<std::uint64_t>(blockAlign);
            out.length = seconds(out.frames, out.frequency);
            out.bitsPerSample = bits;
            out.floatSamples = isFloat;
            out.dataOffset = body;
            out.dataBytes = bytes;
            return true;
        }
        // An odd body is followed by a pad byte that its size does not count, so a 5-byte chunk
        // advances by 8 + 6. Even an empty chunk moves on by 8, so the loop ends.
        at = body + bytes + (bytes & 1);
    }
}

// Ogg pages: "OggS", version, flags, granule position (int64), serial, sequence, CRC, segment
// count, segment table, body. The first page holds the Vorbis identification packet (rate and
// channels); the granule position of the last page is the stream's length in frames.
constexpr std::size_t kOggHeader = 27;
// 27 header bytes, 255 table entries and 255 segments of 255 bytes: 65,307 in all.
constexpr std::size_t kOggMaxPage = kOggHeader + 255 + 255 * 255;

// Ogg's checksum takes the high bit first, starts at zero and is not inverted at the end, so the
// common reflected CRC-32 gives other values. The table is built once, on the first call.
std::uint32_t oggCrc(const unsigned char* data, std::size_t n) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The checksum field itself counts as zeros.
        unsigned char b = (i >= 22 && i < 26) ? 0 : data[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

// The size of the page starting at `p` (of `n` bytes available), or 0 when it is not a whole,
// intact page.
std::size_t oggPage(const unsigned char* p, std::size_t n) {
    if (n < kOggHeader || std::string_view(reinterpret_cast<const char*>(p), 4) != "OggS" || p[4] != 0)
        return 0;
    std::size_t segments = p[26];
    // The segment table must be fully available before its entries are summed into the page size.
    if (n < kOggHeader + segments) return 0;
    std::size_t total = kOggHeader + segments;
    for (std::size_t i = 0; i < segments; ++i)
        total += p[kOggHeader + i];
    // The size test comes first, since the checksum reads all `total` bytes.
    if (total > n || oggCrc(p, total) != le32(p + 22)) return 0;
    return total;
}

bool readOgg(std::istream& in, std::uint64_t size, AudioClip& out, std::string& error) {
    std::vector<unsigned char> first(static_cast<std::size_t>(std::min<std::uint64_t>(size, kOggMaxPage)));
    if (!readAt(in, 0, first.data(), first.size())) return error = "cannot read the first page", false;
    std::size_t firstSize = oggPage(first.data(), first.size());
    if (!firstSize) return error = "the first Ogg page is damaged", false;
    const std::size_t body = kOggHeader + first[26];
    static constexpr unsigned char kVorbisId[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    // The first page must carry the start-of-stream flag and hold the whole 30-byte identification
    // packet, which makes the fixed offsets read below valid.
    if (!(first[5] & 2) || firstSize - body < 30 ||
        !std::equal(std::begin(kVorbisId), std::end(kVorbisId), &first[body]))
        return error = "not an Ogg Vorbis stream", false;
    const unsigned char* id = &first[body];
    // Identifies this logical stream, so that a final page belonging to another one in the same
    // file is not used for the length.
    const std::uint32_t serial = le32(first.data() + 14);
    const int channels = id[11];
    const std::uint32_t rate = le32(id + 12);
    if (le32(id + 7) != 0 || channels < 1 || rate < 1 || rate > 1'000'000)
        return error = "bad Vorbis identification header", false;

    // The last intact page of this stream that finishes a packet, searched backwards from the end.
    const std::uint64_t tailStart = size > kOggMaxPage ? size - kOggMaxPage : 0;
    // No page is longer than this window, so a page that ends the file lies wholly inside it.
    std::vector<unsigned char> tail(static_cast<std::size_t>(size - tailStart));
    if (!readAt(in, tailStart, tail.data(), tail.size())) return error = "cannot read the last page", false;
    // The test runs before the decrement, so the first position tried is the last where a full
    // header fits: with 100 bytes, i starts at 74 and 73 is tried first. Fewer than 27 bytes give
    // no tries.
    for (std::size_t i = tail.size() >= kOggHeader ? tail.size() - kOggHeader + 1 : 0; i-- > 0;) {
        // The single-byte test keeps the costly page check to likely places, and the checksum
        // rejects an "OggS" that merely occurs within packet data. A valid page also guarantees
        // that the serial and granule bytes can be read.
        if (tail[i] != 'O' || !oggPage(&tail[i], tail.size() - i) || le32(&tail[i + 14]) != serial) continue;
        auto granule = static_cast<std::int64_t>(le64(&tail[i + 6]));
        if (granule < 0) continue; // no packet ends on this page
        out.source = ClipSource::Ogg;
        out.channels = channels;
        out.frequency = static_cast<int>(rate);
        out.frames = static_cast<std::uint64_t>(granule);
        out.length = seconds(out.frames, out.frequency);
        return true;
    }
    return error = "no intact last page", false;
}

} // namespace

bool readAudioHeader(std::istream& in, std::uint64_t size, AudioClip& out, std::string& error) {
    unsigned char magic[4];
    if (size < 4 || !readAt(in, 0, magic, 4)) return error = "not a WAV or Ogg Vorbis file", false;
    std::string_view m(reinterpret_cast<char*>(magic), 4);
    // The readers fill a copy, which replaces `out` only on success. Starting from `out` keeps the
    // name and path the caller has set.
    AudioClip clip = out;
    bool ok = m == "RIFF"   ? readWav(in, size, clip, error)
              : m == "OggS" ? readOgg(in, size, clip, error)
                            : (error = "not a WAV or Ogg Vorbis file", false);
    if (ok) out = std::move(clip);
    return ok;
}

AudioClip loadClipFile(const std::string& contentDir, const std::string& path, std::string& error) {
    AudioClip clip;
    clip.path = path;
    // Set before anything can fail, so a clip that cannot be loaded still has its name and path.
    clip.name = AudioClipRef(path).name();
    const auto resolved = resolveContentFile(contentDir, path, error);
    if (!resolved) return clip;
    const fs::path& file = *resolved;
    std::error_code ec;
    std::ifstream in(file, std::ios::binary);
    // The error_code form reports failure through ec instead of throwing; it is checked together
    // with the stream below.
    const auto size = fs::file_size(file, ec);
    if (!in || ec) {
        error = "cannot open the file";
        return clip;
    }
    // The result needs no test: on failure the clip stays as it was, with length 0, and error
    // holds the reason.
    readAudioHeader(in, size, clip, error);
    return clip;
}

// Channels, frequency and frames stay 0, since a recipe has no stored samples; code that needs a
// duration must use length.
AudioClip clipFromRecipe(const SynthRecipe& recipe) {
    AudioClip clip;
    clip.name = AudioClipRef(recipe).name();
    clip.source = ClipSource::Synth;
    clip.recipe = recipe;
    clip.length = recipe.length;
    return clip;
}

// Accepts null, a path string or a recipe object; null and "" both clear the reference. `out` is
// assigned only once the value has passed its checks, so a failed read leaves it unchanged.
bool Codec<AudioClipRef>::read(const Json& j, AudioClipRef& out, FieldReader& r) {
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (j.is_string()) {
        std::string path = j.get<std::string>(), why;
        if (path.empty()) {
            out = {};
            return true;
        }
        if (!isContentRelative(path, why)) return r.fail("clip \"" + path + "\": " + why), false;
        out = AudioClipRef(std::move(path));
        return true;
    }
    if (!j.is_object())
        return r.fail("expected a sound file such as \"sounds/laser.wav\" or a recipe such as "
                      "{\"synth\": \"laser\", \"length\": 0.25}"),
               false;
    SynthRecipe recipe;
    auto kind = j.find("synth");
    auto length = j.find("length");
    if (kind == j.end() || length == j.end())
        return r.fail("a sound recipe needs \"synth\" and \"length\""), false;
    if (!Codec<SynthKind>::read(*kind, recipe.kind, r)) return false;
    if (!Codec<float>::read(*length, recipe.length, r)) return false;
    // Written as a negation so that NaN is refused too.
    if (!(recipe.length > 0)) return r.fail("a sound recipe's \"length\" must be above 0 seconds"), false;
    // Any key other than the three known ones is an error, so a misspelled "name" is reported
    // instead of being silently dropped.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "synth" || it.key() == "length") continue;
        if (it.key() != "name") return r.fail("unknown key \"" + it.key() + "\" in a sound recipe"), false;
        if (!Codec<std::string>::read(it.value(), recipe.name, r)) return false;
    }
    out = AudioClipRef(std::move(recipe));
    return true;
}

// A recipe takes precedence over a path. Its name is written only when set, and an empty reference
// becomes null, so both read back as they were.
Json Codec<AudioClipRef>::write(const AudioClipRef& ref, const FieldWriter& w) {
    if (ref.synth) {
        Json o = {{"synth", Codec<SynthKind>::write(ref.synth->kind, w)},
                  {"length", Codec<float>::write(ref.synth->length, w)}};
        if (!ref.synth->name.empty()) o["name"] = ref.synth->name;
        return o;
    }
    return ref.path.empty() ? Json(nullptr) : Json(ref.path);
}

} // namespace ip
