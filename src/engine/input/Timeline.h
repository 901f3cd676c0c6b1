// Timeline: scripted input for tests, replays and the built-in pilot, as JSON lines, one event a line:
//   {"frame": 120, "key": "F", "down": true}
//   {"frame": 10, "axis": "Vertical", "value": 1}          (null clears the axis)
//   {"frame": 5, "button": 0, "down": true}                (pointer button)
//   {"frame": 5, "pointer": [640, 360]}                    (screen pixels, origin bottom-left)
//   {"frame": 7, "mouse": [3, -2]}                         (motion)
//   {"frame": 8, "virtualButton": "Fire1", "down": true}
//   {"frame": 9, "scroll": -1}
// Blank lines and lines starting with // are skipped. Events are ordered by frame, keeping file order
// within a frame, so hand-written files need not be sorted.
#pragma once

#include "engine/input/InputEvent.h"
#include "engine/input/InputSource.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

class TimelineSource : public InputSource {
public:
    struct Entry {
        std::uint64_t frame = 0;
        InputEvent event;
    };

    // Errors read "<file>:<line>: <what is wrong>".
    static std::optional<TimelineSource> parse(std::string_view text, std::string_view fileName,
                                               std::string& error);
    static std::optional<TimelineSource> load(const std::filesystem::path& path, std::string& error);

    TimelineSource& key(std::uint64_t frame, Key key, bool down);
    TimelineSource& pointerButton(std::uint64_t frame, int button, bool down);
    TimelineSource& pointer(std::uint64_t frame, glm::vec2 screenPixels);
    TimelineSource& mouse(std::uint64_t frame, glm::vec2 delta);
    TimelineSource& axis(std::uint64_t frame, std::string name, std::optional<float> value);
    TimelineSource& virtualButton(std::uint64_t frame, std::string name, bool down);
    TimelineSource& scroll(std::uint64_t frame, float amount);
    // An event added for a frame already polled is fed at the next poll.
    TimelineSource& add(std::uint64_t frame, InputEvent event);

    // Feeds every event not yet fed whose frame is at or before `frame`, so skipped frames lose nothing.
    void poll(VirtualInput& input, std::uint64_t frame) override;

    const std::vector<Entry>& entries() const { return entries_; }
    bool finished() const { return next_ == entries_.size(); }
    std::string text() const;

private:
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};

// Writes every feed it is shown as a timeline line, so a recorded run replays as a timeline.
class InputRecorder {
public:
    void record(std::uint64_t frame, const InputEvent& event);
    const std::string& text() const { return text_; }
    bool save(const std::filesystem::path& path, std::string& error) const;
    void clear() { text_.clear(); }

private:
    std::string text_;
};

} // namespace ip
