/*
 * Drives VirtualInput without a window and checks what a game would read from it each frame.
 * Feeds, whether made directly, by a ScriptedSource or by a TimelineSource, wait until beginFrame,
 * which polls the sources and settles the state for that frame; the getters are read after that.
 * The tests cover key names, press edges, axes, bindings and reset, then the text form of
 * timelines and its errors. The last one joins these parts: it records a run, saves it, loads it
 * as a timeline and expects the same state on each frame.
 */
#include "engine/core/Log.h"
#include "engine/input/Timeline.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace ip {
namespace {

using nlohmann::json;

// Calls a function each poll, standing in for a window or gamepad source.
class ScriptedSource : public InputSource {
public:
    // The script receives the input it is to feed and the frame number, so one function can act on
    // chosen frames, as the recording test does with frames 4 and 11.
    explicit ScriptedSource(std::function<void(VirtualInput&, std::uint64_t)> script)
        : script_(std::move(script)) {}
    void poll(VirtualInput& input, std::uint64_t frame) override { script_(input, frame); }

private:
    std::function<void(VirtualInput&, std::uint64_t)> script_;
};

// Counts over the lines the log holds now, which other tests may have added to. A caller that
// wants an exact count clears the log first.
std::size_t logLinesContaining(std::string_view text) {
    auto lines = Log::lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
        return l.text.find(text) != std::string::npos;
    }));
}

TEST(InputKeys, NamesAreTheEnumeratorsAndRoundTrip) {
    // The cast is only valid while the enumerators run from 0 to kKeyCount - 1 without gaps.
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        auto key = static_cast<Key>(i);
        EXPECT_EQ(keyFromName(keyName(key)), key) << keyName(key);
    }
    const std::pair<const char*, Key> named[] = {
        {"W", Key::W},     {"Space", Key::Space},     {"Escape", Key::Escape},      {"Alpha1", Key::Alpha1},
        {"F11", Key::F11}, {"Keypad0", Key::Keypad0}, {"BackQuote", Key::BackQuote}};
    for (auto [name, key] : named)
        EXPECT_EQ(keyFromName(name), key) << name;
    // Near misses show that the look-up is exact: case counts, a trailing space is not trimmed,
    // and a number past the end of a family, such as F13, gives nothing rather than the closest
    // key.
    for (const char* unknown : {"w", "", "Alpha10", "F13", "Enter", "Space ", "IP_KEY_NAME"})
        EXPECT_EQ(keyFromName(unknown), std::nullopt) << unknown;
}

// A macro leaking into the key list renames a key without any compile error; every name in the table
// must be a plain key name that settings and timelines can spell.
TEST(InputKeys, EveryNameInTheTableIsAPlainUniqueKeyName) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const std::string name = keyName(static_cast<Key>(i));
        // insert reports false in its second member when the name is already there, which is how a
        // duplicate shows.
        EXPECT_TRUE(seen.insert(name).second) << "two keys are named " << name;
        // The character functions are undefined for negative values, so each char goes through
        // unsigned char first.
        EXPECT_TRUE(!name.empty() && name.size() <= 12 && std::isupper(static_cast<unsigned char>(name[0])) &&
                    std::all_of(name.begin(), name.end(),
                                [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            << "key " << i << " is named \"" << name << "\"";
    }
    // The letters must be the first 26 enumerators in alphabetical order: "A" is 0 and "X" is 23.
    // Putting another key before them or between them breaks this.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string name(1, letter);
        auto key = keyFromName(name);
        ASSERT_TRUE(key) << name;
        EXPECT_EQ(static_cast<int>(*key), letter - 'A') << name;
    }
    // The soldier takes cover with X: timelines and bindings must both accept it.
    std::string error;
    // The text goes through the same parser as a timeline file; the file name is only there for
    // messages.
    auto timeline = TimelineSource::parse(R"({"frame": 1, "key": "X", "down": true})", "t.jsonl", error);
    ASSERT_TRUE(timeline) << error;
    EXPECT_EQ(timeline->entries().at(0).event.key, Key::X);
    VirtualInput in;
    in.loadBindings(json::parse(R"({"buttons": {"Cover": {"keys": ["X"]}}})"), error);
    EXPECT_EQ(error, "");
}

// Every kind of pressable input follows the same edge rules.
TEST(InputEdges, DownHeldUpPerFrameForEveryInputKind) {
    // feed presses or releases one input and read returns what the game sees of it, so a single
    // sequence of steps can serve every kind.
    struct Probe {
        const char* name;
        std::function<void(VirtualInput&, bool)> feed;
        std::function<std::array<bool, 3>(const VirtualInput&)> read; // down, held, up
    };
    // Both Fire1 rows rely on the default bindings, which tie the button to pointer button 0 and
    // to LeftControl. Changing those defaults means changing these rows.
    const Probe probes[] = {
        {"key", [](VirtualInput& in, bool d) { in.feedKey(Key::Space, d); },
         [](const VirtualInput& in) {
             return std::array{in.getKeyDown(Key::Space), in.getKey(Key::Space), in.getKeyUp(Key::Space)};
         }},
        {"pointer button", [](VirtualInput& in, bool d) { in.feedPointerButton(2, d); },
         [](const VirtualInput& in) {
             return std::array{in.getMouseButtonDown(2), in.getMouseButton(2), in.getMouseButtonUp(2)};
         }},
        {"virtual button", [](VirtualInput& in, bool d) { in.feedButton("Jump", d); },
         [](const VirtualInput& in) {
             return std::array{in.getButtonDown("Jump"), in.getButton("Jump"), in.getButtonUp("Jump")};
         }},
        {"Fire1 from pointer", [](VirtualInput& in, bool d) { in.feedPointerButton(0, d); },
         [](const VirtualInput& in) {
             return std::array{in.getButtonDown("Fire1"), in.getButton("Fire1"), in.getButtonUp("Fire1")};
         }},
        {"Fire1 from key", [](VirtualInput& in, bool d) { in.feedKey(Key::LeftControl, d); },
         [](const VirtualInput& in) {
             return std::array{in.getButtonDown("Fire1"), in.getButton("Fire1"), in.getButtonUp("Fire1")};
         }},
    };
    using State = std::array<bool, 3>;
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        // A new input for each probe, so that no press or edge carries over from the one before.
        VirtualInput in;
        // A feed is only queued. If it took effect at once, code reading the input twice within a
        // frame could get two different answers.
        probe.feed(in, true);
        EXPECT_EQ(probe.read(in), (State{false, false, false})) << "applied before the frame";
        in.beginFrame(1);
        EXPECT_EQ(probe.read(in), (State{true, true, false}));
        // Feeding a press again while the input is held, as a repeating keyboard would, must not
        // make a second down edge.
        probe.feed(in, true); // repeat while held
        in.beginFrame(2);
        EXPECT_EQ(probe.read(in), (State{false, true, false}));
        probe.feed(in, false);
        in.beginFrame(3);
        EXPECT_EQ(probe.read(in), (State{false, false, true}));
        // The up edge lasts one frame; with nothing new fed, all three values fall back to false.
        in.beginFrame(4);
        EXPECT_EQ(probe.read(in), (State{false, false, false}));
        // Press and release arrive before the same frame. Held shows the state at the end, so it
        // is false, but both edges are reported; otherwise a quick tap would be lost at a low
        // frame rate.
        probe.feed(in, true);
        probe.feed(in, false);
        in.beginFrame(5);
        EXPECT_EQ(probe.read(in), (State{true, false, true})) << "tap within one frame";
    }
}

// A button counts as held while at least one of its inputs is. Its edges come from that combined
// state and not from the single inputs, so a second input joining or leaving makes no edge.
TEST(InputButtons, OverlappingInputsMakeOnePress) {
    VirtualInput in;
    in.feedKey(Key::LeftControl, true);
    in.beginFrame(1);
    in.feedPointerButton(0, true);
    in.feedButton("Fire1", true);
    in.beginFrame(2);
    EXPECT_TRUE(in.getButton("Fire1"));
    EXPECT_FALSE(in.getButtonDown("Fire1"));
    // Two of the three holders let go here. The press fed directly to the button remains, so there
    // is no up edge until that one goes too.
    in.feedKey(Key::LeftControl, false);
    in.feedPointerButton(0, false);
    in.beginFrame(3);
    EXPECT_TRUE(in.getButton("Fire1")) << "still held by the direct press";
    EXPECT_FALSE(in.getButtonUp("Fire1"));
    in.feedButton("Fire1", false);
    in.beginFrame(4);
    EXPECT_FALSE(in.getButton("Fire1"));
    EXPECT_TRUE(in.getButtonUp("Fire1"));
    // Fire2 was never fed and shows that presses stay with their own button.
    EXPECT_FALSE(in.getButton("Fire2"));
}

// An axis is 1 when a positive key is held, less 1 when a negative key is held. Two keys on one
// side count once: W with UpArrow gives 1, not 2, and A with LeftArrow against RightArrow gives 0,
// not -1.
TEST(InputAxes, KeyAxesReadMinusOneZeroOrOne) {
    struct Case {
        std::vector<Key> held;
        float vertical;
        float horizontal;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{Key::W}, 1, 0},
        {{Key::S}, -1, 0},
        {{Key::W, Key::S}, 0, 0},
        {{Key::W, Key::UpArrow}, 1, 0},
        {{Key::UpArrow, Key::S}, 0, 0},
        {{Key::DownArrow, Key::D}, -1, 1},
        {{Key::A, Key::LeftArrow, Key::RightArrow}, 0, 0},
    };
    for (const auto& c : cases) {
        VirtualInput in;
        // Collects the held key names only to label a failure, since the rows have no name of
        // their own.
        std::string held;
        for (Key k : c.held) {
            in.feedKey(k, true);
            held += std::string(keyName(k)) + " ";
        }
        in.beginFrame(1);
        EXPECT_EQ(in.getAxis("Vertical"), c.vertical) << held;
        EXPECT_EQ(in.getAxisRaw("Horizontal"), c.horizontal) << held;
    }
}

// A value fed to an axis hides its keys until a null value takes it away. W goes down on frame 1
// and stays down: the axis reads 1, then -0.5 on frames 2 and 3, then 1 again on frame 4 because
// the key is still held.
TEST(InputAxes, DirectValueOverridesUntilCleared) {
    VirtualInput in;
    auto timeline = std::make_unique<TimelineSource>();
    timeline->key(1, Key::W, true).axis(2, "Vertical", -0.5f).axis(4, "Vertical", std::nullopt);
    timeline->axis(2, "Look", 0.75f);
    in.addSource(std::move(timeline));
    Log::clear();
    // Indexed by frame number, and frames start at 1, so the first entry is filler.
    const float expected[] = {0, 1, -0.5f, -0.5f, 1};
    for (std::uint64_t frame = 1; frame <= 4; ++frame) {
        in.beginFrame(frame);
        EXPECT_EQ(in.getAxis("Vertical"), expected[frame]) << "frame " << frame;
    }
    EXPECT_EQ(in.getAxis("Look"), 0.75f) << "a direct axis needs no binding";
    // Clearing the direct value leaves "Look" with no value and no binding. It reads 0 and still
    // logs nothing, because the name has been fed before.
    in.feedAxis("Look", std::nullopt);
    in.beginFrame(5);
    EXPECT_EQ(in.getAxis("Look"), 0);
    EXPECT_FALSE(Log::contains("Look")) << "a name a source feeds is not unknown";
}

// Motion fed between two frames adds up: (3, -2) and (1, 0) make (4, -2). The default sensitivity
// of 0.1 turns that into 0.4 and -0.2.
TEST(InputAxes, MouseAxesFollowThisFramesMotion) {
    VirtualInput in;
    in.feedMouseMotion({3, -2});
    in.feedMouseMotion({1, 0});
    in.beginFrame(1);
    EXPECT_EQ(in.mouseDelta(), glm::vec2(4, -2));
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 0.4f);
    EXPECT_FLOAT_EQ(in.getAxis("Mouse Y"), -0.2f);
    // Motion belongs to one frame only. Without new motion the axis drops to 0 instead of keeping
    // its last value, unlike a held key.
    in.beginFrame(2);
    EXPECT_EQ(in.getAxis("Mouse X"), 0);

    std::string error;
    // "Zoom" gives no sensitivity and so passes the scroll through unchanged: 1 + 0.5 = 1.5.
    // "Mouse X" now multiplies by 2, so a motion of 4 reads 8 where the default would give 0.4.
    in.loadBindings(json::parse(R"({"axes": {"Mouse X": {"mouse": "x", "sensitivity": 2},
                                              "Zoom": {"mouse": "scroll"}}})"),
                    error);
    ASSERT_EQ(error, "");
    in.feedMouseMotion({4, 0});
    in.feedScroll(1);
    in.feedScroll(0.5f);
    in.beginFrame(3);
    EXPECT_EQ(in.getAxis("Mouse X"), 8);
    EXPECT_EQ(in.getAxis("Zoom"), 1.5f);
    EXPECT_EQ(in.scrollDelta(), 1.5f);
    in.beginFrame(4);
    EXPECT_EQ(in.scrollDelta(), 0);
}

// The look settings scale every axis on mouse motion and turn over the vertical ones; the scroll
// wheel and values fed straight to an axis (the pilot) keep theirs.
TEST(InputAxes, LookSettingsScaleAndInvertTheMouseAxesOnly) {
    // x and y are what "Mouse X" and "Mouse Y" must read for a motion of (4, -2) under these
    // settings.
    struct Case {
        LookSettings look;
        float x, y;
    };
    // The look sensitivity multiplies the binding's own. With 2.5 the x axis reads 4 * 0.1 * 2.5 =
    // 1; with 0.5 and inversion the y axis reads -2 * 0.1 * 0.5 * -1 = 0.1.
    const Case cases[] = {{{1, false}, 0.4f, -0.2f},
                          {{2.5f, false}, 1.0f, -0.5f},
                          {{1, true}, 0.4f, 0.2f},
                          {{0.5f, true}, 0.2f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "sensitivity " << c.look.sensitivity << " invertY " << c.look.invertY);
        VirtualInput in;
        std::string error;
        // "Pitch" takes the same sensitivity as the default "Mouse Y", so both must give c.y. That
        // shows inversion follows the mouse direction of a binding and not the name of the axis.
        in.loadBindings(json::parse(R"({"axes": {"Pitch": {"mouse": "y", "sensitivity": 0.1},
                                                  "Zoom": {"mouse": "scroll"}}})"),
                        error);
        ASSERT_EQ(error, "");
        in.setLookSettings(c.look);
        in.feedMouseMotion({4, -2});
        in.feedScroll(1);
        in.feedAxis("Horizontal", 0.75f);
        in.beginFrame(1);
        EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), c.x);
        EXPECT_FLOAT_EQ(in.getAxis("Mouse Y"), c.y);
        EXPECT_FLOAT_EQ(in.getAxis("Pitch"), c.y) << "any axis on mouse y";
        EXPECT_EQ(in.getAxis("Zoom"), 1);
        EXPECT_EQ(in.getAxis("Horizontal"), 0.75f);
        EXPECT_EQ(in.mouseDelta(), glm::vec2(4, -2)) << "the raw motion stays raw";
    }
}

// Game code may read a misspelt axis on every frame, so only the first read of a name may log. The
// log is cleared first because the count covers all the lines it holds.
TEST(InputAxes, UnknownNameReadsZeroAndWarnsOnce) {
    VirtualInput in;
    Log::clear();
    in.beginFrame(1);
    EXPECT_EQ(in.getAxis("Vertcal"), 0);
    EXPECT_EQ(in.getAxis("Vertcal"), 0);
    EXPECT_EQ(logLinesContaining("\"Vertcal\""), 1u);
}

TEST(InputBindings, LoadedBindingsReplaceOnlyTheNamedOnes) {
    VirtualInput in;
    // A leftover message checks that a successful load empties the error string, since callers
    // judge success by it.
    std::string error = "stale";
    in.loadBindings(VirtualInput::defaultBindings(), error);
    EXPECT_EQ(error, "");
    // A named binding is replaced as a whole: the W, S and arrow keys that drove "Vertical" by
    // default no longer do, while "Horizontal" is not named and keeps D.
    in.loadBindings(json::parse(R"({"axes": {"Vertical": {"positive": ["I"], "negative": ["K"]}},
                                    "buttons": {"Jump": {"keys": ["Space"]}}})"),
                    error);
    ASSERT_EQ(error, "");
    in.feedKey(Key::W, true);
    in.feedKey(Key::I, true);
    in.feedKey(Key::D, true);
    in.feedKey(Key::Space, true);
    in.beginFrame(1);
    EXPECT_EQ(in.getAxis("Vertical"), 1);
    in.feedKey(Key::I, false);
    in.beginFrame(2);
    EXPECT_EQ(in.getAxis("Vertical"), 0) << "W no longer drives Vertical";
    EXPECT_EQ(in.getAxis("Horizontal"), 1) << "unnamed bindings keep their defaults";
    EXPECT_TRUE(in.getButton("Jump"));
}

TEST(InputBindings, BadBindingsNameTheFaultAndChangeNothing) {
    // Each of the mentions must occur somewhere in the error, in any order, which leaves the
    // wording around them free.
    struct Case {
        const char* input;
        std::vector<std::string> mentions;
    };
    // Most rows name both the binding and its fault. The row with a good "Vertical" and a bad
    // "Horizontal" matters for the order of work: everything has to be checked before anything is
    // applied, or W would stop working although the load failed.
    const Case cases[] = {
        {R"({"axes": {"Vertical": {"positive": ["Wx"], "negative": ["S"]}}})", {"\"Vertical\"", "\"Wx\""}},
        {R"({"axes": {"Vertical": {"postive": ["W"]}}})", {"\"Vertical\"", "unknown field \"postive\""}},
        {R"({"axes": {"Vertical": {"positive": ["I"]}, "Horizontal": {"positive": ["Nope"]}}})",
         {"\"Horizontal\"", "\"Nope\""}},
        {R"({"axes": {"Mouse X": {"mouse": "z"}}})", {"\"Mouse X\"", "\"mouse\""}},
        {R"({"axes": {"Mouse X": {"mouse": "x", "positive": ["W"]}}})", {"\"Mouse X\"", "not both"}},
        {R"({"axes": {"Vertical": {"positive": ["W"], "sensitivity": 2}}})", {"\"Vertical\"", "sensitivity"}},
        {R"({"axes": {"Turn": {}}})", {"\"Turn\"", "needs"}},
        {R"({"buttons": {"Fire1": {"pointer": [7]}}})", {"\"Fire1\"", "pointer"}},
        {R"({"buttons": {"Fire1": {"pointer": [-1]}}})", {"\"Fire1\"", "pointer"}},
        {R"({"buttons": {"Fire1": {"keys": "LeftControl"}}})", {"\"Fire1\"", "list of key names"}},
        {R"({"buttons": {"Fire1": 3}})", {"\"Fire1\"", "object"}},
        {R"({"axis": {}})", {"unknown section \"axis\""}},
        {R"({"axes": []})", {"\"axes\""}},
        {R"([1, 2])", {"expected an object"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        VirtualInput in;
        std::string error;
        in.loadBindings(json::parse(c.input), error);
        for (const auto& mention : c.mentions)
            EXPECT_NE(error.find(mention), std::string::npos) << error;
        // The defaults must still be in force after the failed load: W drives "Vertical", a motion
        // of 10 gives 10 * 0.1 = 1, and LeftControl fires.
        in.feedKey(Key::W, true);
        in.feedKey(Key::LeftControl, true);
        in.feedMouseMotion({10, 0});
        in.beginFrame(1);
        EXPECT_EQ(in.getAxis("Vertical"), 1);
        EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 1);
        EXPECT_TRUE(in.getButton("Fire1"));
    }

    VirtualInput in;
    std::string error;
    in.loadBindings(json::parse(R"({"axes": {"Vertical": {"positive": ["I"], "negative": ["K"]}}})"), error);
    ASSERT_EQ(error, "");
    in.loadBindings(json::parse(R"({"axes": {"Vertical": {"positive": ["??"]}}})"), error);
    EXPECT_NE(error, "");
    in.feedKey(Key::I, true);
    in.beginFrame(1);
    EXPECT_EQ(in.getAxis("Vertical"), 1) << "a bad reload keeps the bindings in force";
}

// Holds something of each kind before the reset, so that any state left behind shows in one of the
// checks after it.
TEST(InputState, PointerAndResetLeaveNothingHeld) {
    VirtualInput in;
    in.feedPointerPosition({640, 360});
    in.feedKey(Key::W, true);
    in.feedPointerButton(0, true);
    in.feedButton("Jump", true);
    in.feedAxis("Vertical", 0.5f);
    in.beginFrame(1);
    EXPECT_EQ(in.pointerPosition(), glm::vec2(640, 360));
    ASSERT_TRUE(in.getButton("Fire1"));

    // This press is fed but not yet applied, so the reset has to empty the queue as well as the
    // current state. Otherwise S would go down on frame 2.
    in.feedKey(Key::S, true);
    in.reset();
    in.beginFrame(2);
    EXPECT_FALSE(in.getKey(Key::W));
    EXPECT_FALSE(in.getKey(Key::S)) << "feeds pending at the reset are dropped";
    EXPECT_FALSE(in.getMouseButton(0));
    EXPECT_FALSE(in.getButton("Fire1"));
    EXPECT_FALSE(in.getButton("Jump"));
    EXPECT_EQ(in.getAxis("Vertical"), 0);
    EXPECT_EQ(in.pointerPosition(), glm::vec2(0));

    // The cursor mode is a request from the game rather than input received, so a reset must leave
    // it alone.
    in.setCursorLock(CursorLock::Locked);
    in.setCursorVisible(false);
    in.reset();
    EXPECT_EQ(in.cursorLock(), CursorLock::Locked);
    EXPECT_FALSE(in.cursorVisible());
}

// The text mixes in what a hand-edited file may hold: a comment, a blank line, leading spaces, a
// carriage return, frames out of order and no newline at the end. Its 11 lines hold 9 events.
TEST(TimelineParse, ReadsEveryEventKindInFrameThenFileOrder) {
    const std::string text = "// walk, look, fire\n"
                             "{\"frame\": 5, \"key\": \"W\", \"down\": true}\n"
                             "\n"
                             "  {\"frame\": 2, \"pointer\": [640, 360.5]}\r\n"
                             "{\"frame\": 5, \"key\": \"W\", \"down\": false}\n"
                             "{\"frame\": 3, \"axis\": \"Vertical\", \"value\": 0.25}\n"
                             "{\"frame\": 3, \"button\": 0, \"down\": true}\n"
                             "{\"frame\": 3, \"mouse\": [3, -2]}\n"
                             "{\"frame\": 3, \"virtualButton\": \"Jump\", \"down\": true}\n"
                             "{\"frame\": 3, \"scroll\": -1}\n"
                             "{\"frame\": 4, \"axis\": \"Vertical\", \"value\": null}";
    std::string error;
    auto timeline = TimelineSource::parse(text, "pilot.jsonl", error);
    ASSERT_TRUE(timeline) << error;
    ASSERT_EQ(timeline->entries().size(), 9u);

    VirtualInput in;
    // The parsed timeline is moved into the input, which then owns it; the local one must not be
    // used from here on.
    in.addSource(std::make_unique<TimelineSource>(std::move(*timeline)));
    in.beginFrame(2);
    EXPECT_EQ(in.pointerPosition(), glm::vec2(640, 360.5f));
    in.beginFrame(3);
    EXPECT_EQ(in.getAxis("Vertical"), 0.25f);
    EXPECT_TRUE(in.getButtonDown("Fire1"));
    EXPECT_EQ(in.mouseDelta(), glm::vec2(3, -2));
    EXPECT_TRUE(in.getButton("Jump"));
    EXPECT_EQ(in.scrollDelta(), -1);
    // The null value takes the direct axis value away, and with no key held "Vertical" reads 0.
    // Pointer button 0 got no release, so it stays down.
    in.beginFrame(4);
    EXPECT_EQ(in.getAxis("Vertical"), 0);
    EXPECT_TRUE(in.getMouseButton(0));
    // Both W events fall on frame 5 and keep their order in the file. Sorting that swapped them
    // would leave W held after the frame.
    in.beginFrame(5);
    EXPECT_TRUE(in.getKeyDown(Key::W)) << "file order within a frame: down, then up";
    EXPECT_TRUE(in.getKeyUp(Key::W));
    EXPECT_FALSE(in.getKey(Key::W));
}

// expected is the start of the message, so a case fixes the file, the line and the fault but not
// what follows.
TEST(TimelineParse, ErrorsNameFileLineAndFault) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string good = "{\"frame\": 1, \"key\": \"W\", \"down\": true}\n";
    // Some rows guard the message itself: a newline or an escape character inside a name must come
    // out escaped, or it would break the line or reach the terminal. 1e300 is a valid JSON number
    // but does not fit a float, and the byte \xff is not valid UTF-8, so that text fails as JSON.
    const Case cases[] = {
        {good + "// note\n\n{\"frame\": 2, \"key\": \"Wx\", \"down\": true}",
         "pilot.jsonl:4: unknown key name \"Wx\""},
        {good + "{\"frame\": 1, \"key\": \"W\"", "pilot.jsonl:2: bad JSON"},
        {R"({"key": "W", "down": true})", "pilot.jsonl:1: missing \"frame\""},
        {R"({"frame": 1, "key": "W", "do\nwn": true})", "pilot.jsonl:1: unknown field \"do\\nwn\""},
        {R"({"frame": 1, "key": "W\u001b[2J", "down": true})",
         "pilot.jsonl:1: unknown key name \"W\\u001b[2J\""},
        {R"({"frame": -1, "key": "W", "down": true})", "pilot.jsonl:1: \"frame\" must be a whole number"},
        {R"({"frame": 1.5, "key": "W", "down": true})", "pilot.jsonl:1: \"frame\" must be a whole number"},
        {R"({"frame": 1, "key": "W"})", "pilot.jsonl:1: a \"key\" event needs \"down\""},
        {R"({"frame": 1, "key": "W", "down": 1})", "pilot.jsonl:1: a \"key\" event needs \"down\""},
        {R"({"frame": 1, "key": "W", "axis": "V", "down": true})", "pilot.jsonl:1: more than one event"},
        {R"({"frame": 1})", "pilot.jsonl:1: no event"},
        {R"({"frame": 1, "key": "W", "down": true, "dwon": false})", "pilot.jsonl:1: unknown field \"dwon\""},
        {R"({"frame": 1, "button": 9, "down": true})", "pilot.jsonl:1: \"button\" must be a pointer button"},
        {R"({"frame": 1, "pointer": [1]})", "pilot.jsonl:1: \"pointer\" must be [x, y]"},
        {R"({"frame": 1, "mouse": [1, "2"]})", "pilot.jsonl:1: \"mouse\" must be [x, y]"},
        {R"({"frame": 1, "axis": "Vertical"})", "pilot.jsonl:1: an \"axis\" event needs \"value\""},
        {R"({"frame": 1, "axis": "Vertical", "value": "1"})",
         "pilot.jsonl:1: an \"axis\" event needs \"value\""},
        {R"({"frame": 1, "virtualButton": "", "down": true})", "pilot.jsonl:1: \"virtualButton\" must be"},
        {R"({"frame": 1, "scroll": 1e300})", "pilot.jsonl:1: \"scroll\" must be a number"},
        {"[1, 2]", "pilot.jsonl:1: expected a JSON object"},
        {"{\"frame\": 1, \"key\": \"\xff\", \"down\": true}", "pilot.jsonl:1: bad JSON"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so an error left by the one before cannot pass for this
        // one.
        std::string error;
        EXPECT_FALSE(TimelineSource::parse(c.text, "pilot.jsonl", error)) << c.text;
        EXPECT_TRUE(error.starts_with(c.expected)) << "got: " << error << "\nwanted: " << c.expected;
    }
}

TEST(TimelineLoad, MissingFileNamesThePath) {
    std::string error;
    EXPECT_FALSE(TimelineSource::load("/nonexistent/dir/run.jsonl", error));
    EXPECT_NE(error.find("/nonexistent/dir/run.jsonl: cannot be read"), std::string::npos) << error;
}

// A poll hands over every event due up to its frame, not just those of that exact frame. Frame 3
// is skipped here, so its event arrives with frame 5.
TEST(TimelineFeed, SkippedFramesAndLateEventsLoseNothing) {
    VirtualInput in;
    auto owned = std::make_unique<TimelineSource>();
    // The input takes over the source, but the object stays where it is on the heap, so this
    // pointer can still add events while the input lives.
    TimelineSource* timeline = owned.get();
    timeline->key(3, Key::A, true).key(9, Key::B, true);
    in.addSource(std::move(owned));
    in.beginFrame(1);
    in.beginFrame(5);
    EXPECT_TRUE(in.getKeyDown(Key::A)) << "frame 3 was never polled";
    // Frame 2 has already passed when this event is added. The next poll, on frame 6, has to
    // deliver it rather than drop it or lose its place.
    timeline->key(2, Key::A, false);
    in.beginFrame(6);
    EXPECT_TRUE(in.getKeyUp(Key::A));
    // The press of B on frame 9 is still to come; finished turns true only once the last event has
    // been handed over.
    EXPECT_FALSE(timeline->finished());
    in.beginFrame(9);
    EXPECT_TRUE(in.getKey(Key::B));
    EXPECT_TRUE(timeline->finished());
}

// Two states are equal only if each position matches, so both must come from capture, which pushes
// its values in a fixed order. Floats are compared exactly, as a replay must not drift.
struct FrameState {
    std::vector<bool> flags;
    std::vector<float> values;
    friend bool operator==(const FrameState&, const FrameState&) = default;
};

// Covers the inputs the recording test feeds, and others such as "Fire2" that should stay quiet.
// An input added to that test has to be listed here too, or a difference in it goes unseen.
FrameState capture(const VirtualInput& in) {
    FrameState s;
    for (Key k : {Key::W, Key::S, Key::Space, Key::F, Key::LeftControl})
        s.flags.insert(s.flags.end(), {in.getKeyDown(k), in.getKey(k), in.getKeyUp(k)});
    for (int b = 0; b < VirtualInput::kPointerButtons; ++b)
        s.flags.insert(s.flags.end(),
                       {in.getMouseButtonDown(b), in.getMouseButton(b), in.getMouseButtonUp(b)});
    for (const char* name : {"Fire1", "Fire2", "Jump"})
        s.flags.insert(s.flags.end(), {in.getButtonDown(name), in.getButton(name), in.getButtonUp(name)});
    for (const char* name : {"Vertical", "Horizontal", "Mouse X", "Mouse Y", "Look"})
        s.values.push_back(in.getAxis(name));
    s.values.insert(s.values.end(), {in.pointerPosition().x, in.pointerPosition().y, in.mouseDelta().x,
                                     in.mouseDelta().y, in.scrollDelta()});
    return s;
}

TEST(InputRecord, RecordedRunReplaysFrameForFrame) {
    constexpr std::uint64_t kFrames = 12;
    // The events cover every kind a timeline has, including a tap within frame 2 and two motions
    // within frame 3. Values such as 0.37 and 719.9 have no exact binary form, so the saved text
    // needs enough digits to give back the same float. The result is an object of its own, so it
    // outlives the temporary the chain starts from.
    auto scripted = TimelineSource{}
                        .key(1, Key::W, true)
                        .key(2, Key::Space, true)
                        .key(2, Key::Space, false)
                        .pointer(2, {100.3f, 719.9f})
                        .pointerButton(3, 0, true)
                        .mouse(3, {0.37f, -1.1f})
                        .mouse(3, {2, 0})
                        .axis(4, "Look", 0.125f)
                        .axis(6, "Look", std::nullopt)
                        .virtualButton(5, "Jump", true)
                        .key(5, Key::S, true)
                        .pointerButton(7, 0, false)
                        .virtualButton(8, "Jump", false)
                        .scroll(9, -0.3f)
                        .key(10, Key::W, false);

    VirtualInput original;
    InputRecorder recorder;
    // Attached before the first frame, so nothing is missed. The input is given only an address,
    // so the recorder has to stay alive while frames run.
    original.setRecorder(&recorder);
    original.addSource(std::make_unique<TimelineSource>(scripted));
    // F comes from a second source, so the recording has to gather what all sources feed and not
    // just copy the timeline.
    original.addSource(std::make_unique<ScriptedSource>([](VirtualInput& in, std::uint64_t frame) {
        if (frame == 4) in.feedKey(Key::F, true);
        if (frame == 11) in.feedKey(Key::F, false);
    }));
    std::vector<FrameState> recorded;
    for (std::uint64_t frame = 1; frame <= kFrames; ++frame) {
        // This press waits in the queue and is applied by frame 6, the frame the replay has to
        // show it on as well.
        if (frame == 6) original.feedPointerButton(1, true); // fed between frames, as a window would
        original.beginFrame(frame);
        recorded.push_back(capture(original));
    }

    auto path = std::filesystem::path(::testing::TempDir()) /
                ("ironpulse-record-" + std::to_string(::getpid()) + ".jsonl");
    std::string error;
    ASSERT_TRUE(recorder.save(path, error)) << error;
    auto replay = TimelineSource::load(path, error);
    // Removed before the check, so that a failed load does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(replay) << error;

    // The replay has the loaded timeline as its only source. F and pointer button 1, which no
    // event in the scripted timeline mentions, can only come from the recording.
    VirtualInput replayed;
    replayed.addSource(std::make_unique<TimelineSource>(std::move(*replay)));
    for (std::uint64_t frame = 1; frame <= kFrames; ++frame) {
        replayed.beginFrame(frame);
        // Frames start at 1 and the vector at 0, hence the offset.
        EXPECT_EQ(capture(replayed), recorded[frame - 1]) << "frame " << frame;
    }
}

} // namespace
} // namespace ip
