// AdOverlay: the full-screen picture the simulated ads put up while an ad "plays" in a window. It
// counts down on real time; a video can be skipped once the skip button shows, and closed when the
// countdown is over, which is what reports its outcome. Headless runs never enable it: there the
// simulated provider completes a show at once.
//
// Under the "skip" policy the overlay skips by itself as soon as it may, so a run with
// `--ads skip` behaves the same with and without a window.
#pragma once

#include "engine/math/Math.h"

#include <functional>
#include <string>

namespace ip {

enum class VideoOutcome; // Ads.h

class AdOverlay {
public:
    enum class Kind { Video, Interstitial, RewardedVideo };

    float length = 5;    // seconds until the close button shows
    float skipAfter = 2; // seconds until a video's skip button shows
    // Closes by itself once the countdown is over, as if watched and closed: for a window whose
    // player is the built-in pilot, which plays through the game's own input only.
    bool closesItself = false;

    bool active() const { return active_; }
    Kind kind() const { return kind_; }
    float elapsed() const { return elapsed_; }

    // Puts the overlay up; `onEnd` (may be empty) gets Finished on close and Skipped on skip. A show
    // that arrives while one is up ends the earlier one as skipped.
    void begin(Kind kind, bool skipsItself, std::function<void(VideoOutcome)> onEnd);
    void update(float realSeconds);
    // A press at a screen point (pixels, y from the bottom). While the overlay is up it takes every
    // press, so nothing under it reacts; false when it is not up.
    bool press(Vec2 point, IVec2 screen);

    struct Layout {
        Rect panel; // the whole screen
        Rect skip;  // empty while hidden
        Rect close; // empty while hidden
        std::string title;
        std::string countdown; // "Reward in 3", "" once over
    };
    Layout layout(IVec2 screen) const;

private:
    void end(VideoOutcome outcome);
    bool skipShown() const;
    bool closeShown() const { return elapsed_ >= length; }

    bool active_ = false;
    bool skipsItself_ = false;
    Kind kind_ = Kind::Video;
    float elapsed_ = 0;
    std::function<void(VideoOutcome)> onEnd_;
};

} // namespace ip
