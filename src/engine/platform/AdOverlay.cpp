/*
 * Runs one ad show at a time as a clock: begin resets it, update advances it, and either update or
 * a press on a button ends it. Button visibility, hit testing and the countdown are all worked out
 * from the elapsed time, so layout and press agree. Each ending goes through end, which hands the
 * outcome to the handler.
 */
#include "engine/platform/AdOverlay.h"

#include "engine/math/Math.h"
#include "engine/platform/Ads.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace ip {

void AdOverlay::begin(Kind kind, bool skipsItself, std::function<void(VideoOutcome)> onEnd) {
    if (active_) end(VideoOutcome::Skipped);
    active_ = true;
    kind_ = kind;
    skipsItself_ = skipsItself;
    elapsed_ = 0;
    onEnd_ = std::move(onEnd);
}

// The overlay is marked inactive and the handler moved out before the call, so a handler may begin
// another show without having it wiped afterwards.
void AdOverlay::end(VideoOutcome outcome) {
    active_ = false;
    auto onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    if (onEnd) onEnd(outcome);
}

bool AdOverlay::skipShown() const {
    return kind_ != Kind::RewardedVideo && elapsed_ >= skipAfter && !closeShown();
}

void AdOverlay::update(float realSeconds) {
    if (!active_) return;
    elapsed_ += std::max(0.0f, realSeconds);
    if (skipsItself_ && elapsed_ >= skipAfter)
        end(VideoOutcome::Skipped);
    else if (closesItself && elapsed_ >= length)
        end(VideoOutcome::Finished);
}

bool AdOverlay::press(Vec2 point, IVec2 screen) {
    if (!active_) return false;
    Layout l = layout(screen);
    if (l.close.width > 0 && l.close.contains(point))
        end(VideoOutcome::Finished);
    else if (l.skip.width > 0 && l.skip.contains(point))
        end(VideoOutcome::Skipped);
    return true;
}

AdOverlay::Layout AdOverlay::layout(IVec2 screen) const {
    Layout l;
    const float w = float(screen.x), h = float(screen.y);
    l.panel = {0, 0, w, h};
    const float unit = std::max(8.0f, std::min(w, h) / 12);
    const Rect corner{w - unit * 3.5f, h - unit * 1.5f, unit * 3, unit};
    if (closeShown()) l.close = corner;
    if (skipShown()) l.skip = corner;
    l.title = kind_ == Kind::Video          ? "Video ad"
              : kind_ == Kind::Interstitial ? "Advertisement"
                                            : "Rewarded video";
    if (!closeShown()) {
        // Rounded up: with length 5 and 2.3 seconds gone, 2.7 remain and the text reads 3. It
        // cannot read 0 here.
        const int left = int(std::ceil(length - elapsed_));
        l.countdown = (kind_ == Kind::Interstitial ? "Closes in " : "Reward in ") + std::to_string(left);
    }
    return l;
}

} // namespace ip
