/*
 * Reads, replays and writes input events as text with one JSON object per line. TimelineSource
 * gets its entries from parse, load or the chained builder calls, and poll feeds them to a
 * VirtualInput in frame order, with next_ marking the first entry not yet fed. Entries from next_
 * onward must stay sorted by frame, which parse ensures by sorting and add by its choice of
 * insertion point. InputRecorder and TimelineSource::text both write through eventLine, whose
 * field names are the ones parseEntry reads.
 */
#include "engine/input/Timeline.h"

#include "engine/core/TextFile.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace ip {

namespace {

using nlohmann::json;

// The field that is present decides the event's kind, and parseEntry requires exactly one of these
// on a line.
constexpr const char* kEventFields[] = {"key",  "button",        "pointer", "mouse",
                                        "axis", "virtualButton", "scroll"};

std::string eventLine(std::uint64_t frame, const InputEvent& e) {
    // ordered_json keeps insertion order, so "frame" leads each line, as in
    // {"frame":12,"key":"Space","down":true}. The plain json type would sort the fields by name.
    nlohmann::ordered_json j;
    j["frame"] = frame;
    switch (e.kind) {
    case InputEvent::Kind::Key:
        j["key"] = keyName(e.key);
        j["down"] = e.down;
        break;
    case InputEvent::Kind::PointerButton:
        j["button"] = e.pointerButton;
        j["down"] = e.down;
        break;
    case InputEvent::Kind::PointerPosition:
        j["pointer"] = {e.point.x, e.point.y};
        break;
    case InputEvent::Kind::MouseMotion:
        j["mouse"] = {e.point.x, e.point.y};
        break;
    case InputEvent::Kind::Axis:
        j["axis"] = e.name;
        // An empty value is written as null, not left out, because parseEntry treats a missing
        // "value" as an error and null as clearing the axis.
        j["value"] = e.value ? nlohmann::ordered_json(*e.value) : nlohmann::ordered_json(nullptr);
        break;
    case InputEvent::Kind::Button:
        j["virtualButton"] = e.name;
        j["down"] = e.down;
        break;
    case InputEvent::Kind::Scroll:
        j["scroll"] = e.scroll;
        break;
    }
    // An indent of -1 keeps the object on one line, which the line-based format depends on.
    // Invalid UTF-8 in a name is replaced instead of making dump() throw.
    return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool toFloat(const json& value, float& out) {
    if (!value.is_number()) return false;
    out = value.get<float>();
    // The check comes after narrowing because a number can be finite as a double and still exceed
    // the float range, such as 1e39. `out` may have been written even when this returns false.
    return std::isfinite(out);
}

// Empty on success, otherwise what is wrong with the line.
std::string parseEntry(const json& j, TimelineSource::Entry& out) {
    if (!j.is_object()) return "expected a JSON object";
    auto frame = j.find("frame");
    if (frame == j.end()) return "missing \"frame\"";
    // The JSON parser stores non-negative integers as unsigned, so this one test refuses both -1
    // and 1.0.
    if (!frame->is_number_unsigned()) return "\"frame\" must be a whole number, 0 or more";
    out.frame = frame->get<std::uint64_t>();

    std::string kind;
    for (const char* field : kEventFields) {
        if (!j.contains(field)) continue;
        if (!kind.empty()) return "more than one event on a line (\"" + kind + "\" and \"" + field + "\")";
        kind = field;
    }
    if (kind.empty())
        return "no event (expected one of key, button, pointer, mouse, axis, virtualButton, scroll)";

    // The one companion field the kind takes besides "frame"; pointer, mouse and scroll events
    // take none.
    std::string extra = kind == "axis"                                                 ? "value"
                        : kind == "key" || kind == "button" || kind == "virtualButton" ? "down"
                                                                                       : "";
    // Runs before the check for "down", so a misspelt {"frame":1,"key":"W","donw":true} is
    // reported as an unknown field "donw" rather than as a missing "down".
    for (const auto& [field, value] : j.items())
        if (field != "frame" && field != kind && field != extra)
            return "unknown field \"" + field + "\" in a \"" + kind + "\" event";

    bool down = false;
    if (extra == "down") {
        auto d = j.find("down");
        if (d == j.end() || !d->is_boolean()) return "a \"" + kind + "\" event needs \"down\": true or false";
        down = d->get<bool>();
    }

    // `j` is const, and its operator[] requires the key to exist; the loop over kEventFields has
    // established that.
    const json& v = j[kind];
    if (kind == "key" || kind == "axis" || kind == "virtualButton") {
        if (!v.is_string() || v.get_ref<const std::string&>().empty())
            return "\"" + kind + "\" must be a " + (kind == "key" ? "key" : "non-empty") + " name";
    }
    if (kind == "key") {
        auto key = keyFromName(v.get_ref<const std::string&>());
        if (!key) return "unknown key name \"" + v.get<std::string>() + "\"";
        out.event = InputEvent::ofKey(*key, down);
    } else if (kind == "button") {
        // Testing for an unsigned number first rules out negatives and fractions, and comparing at
        // 64 bits means the later narrowing to int cannot wrap.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() >= VirtualInput::kPointerButtons)
            return "\"button\" must be a pointer button 0 to " +
                   std::to_string(VirtualInput::kPointerButtons - 1);
        out.event = InputEvent::ofPointerButton(v.get<int>(), down);
    } else if (kind == "pointer" || kind == "mouse") {
        glm::vec2 p{0};
        if (!v.is_array() || v.size() != 2 || !toFloat(v[0], p.x) || !toFloat(v[1], p.y))
            return "\"" + kind + "\" must be [x, y]";
        out.event = kind == "pointer" ? InputEvent::ofPointerPosition(p) : InputEvent::ofMouseMotion(p);
    } else if (kind == "axis") {
        auto value = j.find("value");
        std::optional<float> axisValue;
        float number = 0;
        // A missing "value" is an error, whereas null is valid and leaves axisValue empty, which
        // clears the axis.
        if (value == j.end() || !(value->is_null() || toFloat(*value, number)))
            return "an \"axis\" event needs \"value\": a number, or null to clear";
        if (!value->is_null()) axisValue = number;
        out.event = InputEvent::ofAxis(v.get<std::string>(), axisValue);
    } else if (kind == "virtualButton") {
        out.event = InputEvent::ofButton(v.get<std::string>(), down);
    } else {
        float amount = 0;
        if (!toFloat(v, amount)) return "\"scroll\" must be a number";
        out.event = InputEvent::ofScroll(amount);
    }
    return {};
}

// The parser's message names its own line 1; keep only the column and the reason.
std::string jsonErrorReason(const json::exception& e) {
    std::string what = e.what();
    if (auto column = what.find("column "); column != std::string::npos) return "at " + what.substr(column);
    if (auto prefix = what.find("] "); prefix != std::string::npos) return what.substr(prefix + 2);
    return what;
}

std::string_view trim(std::string_view s) {
    // Includes the carriage return so that files with Windows line endings parse the same way.
    constexpr std::string_view kSpace = " \t\r";
    auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Reads errno, so call it directly after the failed operation, before another library call can
// change it.
std::string ioError(const std::filesystem::path& path, std::string_view action) {
    return path.string() + ": cannot " + std::string(action) + ": " + std::strerror(errno);
}

} // namespace

// Stops at the first bad line and returns nothing, so a timeline is never partly loaded. Blank and
// comment lines are skipped but still counted, which keeps the reported line numbers in step with
// the file.
std::optional<TimelineSource> TimelineSource::parse(std::string_view text, std::string_view fileName,
                                                    std::string& error) {
    TimelineSource timeline;
    std::size_t lineNumber = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // For a last line without a newline, find gives npos and min turns it into the text's
        // size; pos then becomes size + 1 and the loop ends.
        auto end = std::min(text.find('\n', pos), text.size());
        auto line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        // Comments must have a line to themselves; "//" after an event on the same line is a JSON
        // error.
        if (line.empty() || line.starts_with("//")) continue;

        auto where = printable(fileName) + ":" + std::to_string(lineNumber) + ": ";
        json j;
        try {
            j = json::parse(line);
        } catch (const json::exception& e) {
            error = where + "bad JSON " + printable(jsonErrorReason(e));
            return std::nullopt;
        }
        Entry entry;
        if (auto what = parseEntry(j, entry); !what.empty()) {
            // Field and key names come from the file; escaped, they keep the message on one line.
            error = where + printable(what);
            return std::nullopt;
        }
        timeline.entries_.push_back(std::move(entry));
    }
    // Lines may come in any frame order. The sort is stable so that events of one frame keep their
    // file order, for instance a key going down and then up.
    std::stable_sort(timeline.entries_.begin(), timeline.entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
    return timeline;
}

std::optional<TimelineSource> TimelineSource::load(const std::filesystem::path& path, std::string& error) {
    std::string why;
    auto text = readTextFile(path, why);
    if (!text) {
        error = printable(path.string()) + ": cannot be read: " + why;
        return std::nullopt;
    }
    // The path goes in unescaped because parse applies printable to it when it builds a message.
    return parse(*text, path.string(), error);
}

TimelineSource& TimelineSource::key(std::uint64_t frame, Key key, bool down) {
    return add(frame, InputEvent::ofKey(key, down));
}
TimelineSource& TimelineSource::pointerButton(std::uint64_t frame, int button, bool down) {
    return add(frame, InputEvent::ofPointerButton(button, down));
}
TimelineSource& TimelineSource::pointer(std::uint64_t frame, glm::vec2 screenPixels) {
    return add(frame, InputEvent::ofPointerPosition(screenPixels));
}
TimelineSource& TimelineSource::mouse(std::uint64_t frame, glm::vec2 delta) {
    return add(frame, InputEvent::ofMouseMotion(delta));
}
TimelineSource& TimelineSource::axis(std::uint64_t frame, std::string name, std::optional<float> value) {
    return add(frame, InputEvent::ofAxis(std::move(name), value));
}
TimelineSource& TimelineSource::virtualButton(std::uint64_t frame, std::string name, bool down) {
    return add(frame, InputEvent::ofButton(std::move(name), down));
}
TimelineSource& TimelineSource::scroll(std::uint64_t frame, float amount) {
    return add(frame, InputEvent::ofScroll(amount));
}

// upper_bound places a new event after those already waiting for the same frame, so calls keep
// their order. If frames 0 and 5 are fed and 10 is waiting, adding frame 3 puts it just before 10,
// and the next poll feeds it. The list as a whole then reads 0, 5, 3, 10.
TimelineSource& TimelineSource::add(std::uint64_t frame, InputEvent event) {
    // Searching only the unfed part keeps an event for a past frame ahead of the next poll.
    auto at = std::upper_bound(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end(), frame,
                               [](std::uint64_t f, const Entry& e) { return f < e.frame; });
    entries_.insert(at, Entry{frame, std::move(event)});
    return *this;
}

void TimelineSource::poll(VirtualInput& input, std::uint64_t frame) {
    // Comparing with <= also catches up on events whose frame was skipped or already past. next_
    // moves only forward, so an entry is fed once and calling again for the same frame does not
    // repeat it.
    for (; next_ < entries_.size() && entries_[next_].frame <= frame; ++next_)
        input.feed(entries_[next_].event);
}

// Writes the whole list, fed entries included, and does not move the replay position.
std::string TimelineSource::text() const {
    std::string out;
    for (const auto& entry : entries_)
        out += eventLine(entry.frame, entry.event);
    return out;
}

// Lines gather in memory in call order; nothing reaches the disk until save.
void InputRecorder::record(std::uint64_t frame, const InputEvent& event) {
    text_ += eventLine(frame, event);
}

bool InputRecorder::save(const std::filesystem::path& path, std::string& error) const {
    // Binary mode keeps line endings as a plain newline on every platform, and trunc replaces an
    // existing file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = ioError(path, "open for writing");
        return false;
    }
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    // Closing flushes the buffered data, so checking the stream afterwards also catches errors
    // that appear only then, such as a full disk.
    out.close();
    if (!out) {
        error = ioError(path, "write");
        return false;
    }
    return true;
}

} // namespace ip
