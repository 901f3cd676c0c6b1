/*
 * Simulates ad loading and showing on a frame counter. A load creates a shared Fill that the ad
 * object or placement owns, while the simulator keeps a weak reference and settles it in tick once
 * it is due. Showing uses the fill up, and video outcomes are posted to the service's task queue,
 * which is drained at four phases of the frame. The ad objects hold the simulator weakly, so they
 * may outlive it.
 */
#include "engine/platform/Ads.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace ip {

namespace {
// Read in both directions, by name and by policy. A policy without a row here could not be parsed
// and would be named "ready".
constexpr std::pair<AdPolicy, const char*> kPolicyNames[] = {
    {AdPolicy::Ready, "ready"}, {AdPolicy::None, "none"}, {AdPolicy::Skip, "skip"}, {AdPolicy::Fail, "fail"}};
}

// The match is exact and case-sensitive; on failure `out` keeps its earlier value.
bool parseAdPolicy(std::string_view text, AdPolicy& out) {
    for (auto& [policy, name] : kPolicyNames)
        if (text == name) {
            out = policy;
            return true;
        }
    return false;
}

const char* adPolicyName(AdPolicy policy) {
    for (auto& [p, name] : kPolicyNames)
        if (p == policy) return name;
    return "ready";
}

// The simulated ad objects keep their fill, so a new load simply replaces it.
class SimBanner final : public AdBanner {
public:
    SimBanner(std::weak_ptr<SimulatedAds> sim, std::string unit, BannerSize size, BannerPosition position)
        : sim_(std::move(sim)), unit_(std::move(unit)), size_(size), position_(position) {}
    void load(const AdLoadRequest&) override {
        // Replacing the fill drops the banner's hold on the previous one, so a load still pending
        // there is forgotten at the next tick. Once destroyed, a banner takes no further loads.
        if (auto sim = sim_.lock(); sim && !destroyed_) fill_ = sim->startFill(unit_);
    }
    void destroy() override {
        destroyed_ = true;
        fill_.reset();
    }
    bool isLoaded() const override { return fill_ && fill_->state == SimulatedAds::Fill::State::Loaded; }
    bool isDestroyed() const override { return destroyed_; }
    const std::string& unit() const override { return unit_; }
    BannerSize size() const override { return size_; }
    BannerPosition position() const override { return position_; }

private:
    std::weak_ptr<SimulatedAds> sim_;
    std::string unit_;
    BannerSize size_;
    BannerPosition position_;
    std::shared_ptr<SimulatedAds::Fill> fill_;
    bool destroyed_ = false;
};

// What interstitials and rewarded videos share: one fill at a time, used up by showing it.
template <class Interface, AdOverlay::Kind kKind> class SimFullScreenAd : public Interface {
public:
    explicit SimFullScreenAd(std::weak_ptr<SimulatedAds> sim, std::string unit = {})
        : sim_(std::move(sim)), unit_(std::move(unit)) {}
    bool isLoaded() const override { return fill_ && fill_->state == SimulatedAds::Fill::State::Loaded; }
    void show() override {
        if (!isLoaded()) return;
        // Marked as used before anything else, so a second show returns early until a new load has
        // been filled.
        fill_->state = SimulatedAds::Fill::State::Used;
        if (auto sim = sim_.lock()) sim->shownFullScreen(kKind);
    }
    const std::string& unit() const override { return unit_; }

protected:
    void startLoad() {
        if (auto sim = sim_.lock()) fill_ = sim->startFill(unit_);
    }

    std::weak_ptr<SimulatedAds> sim_;
    std::string unit_;
    std::shared_ptr<SimulatedAds::Fill> fill_;
};

class SimInterstitial final : public SimFullScreenAd<AdInterstitial, AdOverlay::Kind::Interstitial> {
public:
    using SimFullScreenAd::SimFullScreenAd;
    void load(const AdLoadRequest&) override { startLoad(); }
};

class SimRewardedVideo final : public SimFullScreenAd<AdRewardedVideo, AdOverlay::Kind::RewardedVideo> {
public:
    using SimFullScreenAd::SimFullScreenAd;
    void load(const AdLoadRequest&, const std::string& unit) override {
        // The unit is set at load time because a rewarded video is created without one; the fill
        // then carries it for the log.
        unit_ = unit;
        startLoad();
    }
};

class SimMobileAds final : public MobileAdsService {
public:
    explicit SimMobileAds(SimulatedAds& sim) : sim_(sim) {}
    std::shared_ptr<AdBanner> createBanner(const std::string& unit, BannerSize size,
                                           BannerPosition position) override {
        auto banner = std::make_shared<SimBanner>(sim_.weak_from_this(), unit, size, position);
        // The simulator shares ownership, so a banner stays listed, and on screen, even when the
        // caller drops its pointer. Interstitials and rewarded videos are only counted.
        sim_.banners_.push_back(banner);
        return banner;
    }
    std::shared_ptr<AdInterstitial> createInterstitial(const std::string& unit) override {
        ++sim_.interstitialsCreated_;
        return std::make_shared<SimInterstitial>(sim_.weak_from_this(), unit);
    }
    std::shared_ptr<AdRewardedVideo> createRewardedVideo() override {
        ++sim_.rewardedVideosCreated_;
        return std::make_shared<SimRewardedVideo>(sim_.weak_from_this());
    }

private:
    // A plain reference is enough while the service owns both: it declares the simulator before
    // the providers, so the providers are destroyed first.
    SimulatedAds& sim_;
};

class SimVideoAds final : public VideoAdsService {
public:
    explicit SimVideoAds(SimulatedAds& sim) : sim_(sim) {}
    void initialize(const std::string& gameId) override { sim_.initializeVideo(gameId); }
    bool isInitialized() const override { return sim_.videoInitialized_; }
    bool isReady(const std::string& placement) const override { return sim_.videoReady(placement); }
    void show(const std::string& placement, std::function<void(VideoOutcome)> onEnd) override {
        sim_.showVideo(placement, std::move(onEnd));
    }

private:
    SimulatedAds& sim_;
};

std::vector<std::shared_ptr<AdBanner>> SimulatedAds::bannersShowing() const {
    std::vector<std::shared_ptr<AdBanner>> out;
    for (const auto& b : banners_)
        if (b->isShowing()) out.push_back(b);
    return out;
}

int SimulatedAds::videosShown(const std::string& placement) const {
    const Placement* p = findPlacement(placement);
    return p ? p->shows : 0;
}

// Due is counted from the current tick: asked at tick 10 with 3 load frames, the fill settles in
// the tick that raises the counter to 13. With 0 frames it still waits for the next tick. The
// caller must keep the returned pointer, since the pending list holds only a weak one.
std::shared_ptr<SimulatedAds::Fill> SimulatedAds::startFill(const std::string& unit) {
    auto fill = std::make_shared<Fill>();
    fill->unit = unit;
    fill->due = ticks_ + static_cast<std::uint64_t>(loadFrames_);
    loading_.push_back(fill);
    return fill;
}

void SimulatedAds::shownFullScreen(AdOverlay::Kind kind) {
    ++(kind == AdOverlay::Kind::Interstitial ? interstitialsShown_ : rewardedVideosShown_);
    if (overlayEnabled_) overlay_.begin(kind, policy_ == AdPolicy::Skip, nullptr);
}

void SimulatedAds::tick(float realSeconds) {
    ++ticks_;
    overlay_.update(realSeconds);
    // Drops entries whose owner has let go and those already settled, and keeps those not yet due.
    // The policy is read when a fill falls due, not when it was requested, so a change in between
    // decides the result.
    std::erase_if(loading_, [&](const std::weak_ptr<Fill>& weak) {
        auto fill = weak.lock();
        if (!fill || fill->state != Fill::State::Loading) return true;
        if (fill->due > ticks_) return false;
        bool filled = policy_ != AdPolicy::None;
        fill->state = filled ? Fill::State::Loaded : Fill::State::Refused;
        if (!filled) Log::info("Ad failed to load: no fill for \"" + fill->unit + "\"");
        return true;
    });
}

VideoOutcome SimulatedAds::outcome() const {
    switch (policy_) {
    case AdPolicy::Skip:
        return VideoOutcome::Skipped;
    case AdPolicy::Fail:
    // Reachable under None when a fill was loaded before the policy changed.
    case AdPolicy::None:
        return VideoOutcome::Failed;
    case AdPolicy::Ready:
        break;
    }
    return VideoOutcome::Finished;
}

// Finds or adds a placement. The returned reference lasts only until another new name is added,
// because the vector may then reallocate.
SimulatedAds::Placement& SimulatedAds::placement(const std::string& name) {
    for (auto& p : placements_)
        if (p.name == name) return p;
    placements_.push_back({name, nullptr, 0});
    return placements_.back();
}

const SimulatedAds::Placement* SimulatedAds::findPlacement(const std::string& name) const {
    for (const auto& p : placements_)
        if (p.name == name) return &p;
    return nullptr;
}

void SimulatedAds::initializeVideo(const std::string& gameId) {
    // Only the first call counts; a later one with a different id changes nothing.
    if (videoInitialized_) return;
    videoInitialized_ = true;
    gameId_ = gameId;
    // Placements start filling now; one named for the first time later reads as filled from the
    // same moment.
    initFill_ = startFill(gameId_);
}

// A placement that has not been shown has no fill of its own and follows the initial one. After
// its first show it follows its own refill, so showing one placement leaves the others ready.
bool SimulatedAds::videoReady(const std::string& placement) const {
    if (!videoInitialized_) return false;
    const Placement* p = findPlacement(placement);
    const Fill* fill = p && p->fill ? p->fill.get() : initFill_.get();
    return fill && fill->state == Fill::State::Loaded;
}

// A ready placement is counted and starts refilling whatever the policy, so under Fail the show
// still counts although it ends as Failed. Failed results skip the overlay and go straight to the
// queue.
void SimulatedAds::showVideo(const std::string& name, std::function<void(VideoOutcome)> onEnd) {
    VideoOutcome result = VideoOutcome::Failed;
    if (videoReady(name)) {
        Placement& p = placement(name);
        ++p.shows;
        result = outcome();
        p.fill = startFill(gameId_);
    }
    if (overlayEnabled_ && result != VideoOutcome::Failed) {
        // The player's close or skip decides; the handler still runs from the task queue.
        overlay_.begin(AdOverlay::Kind::Video, result == VideoOutcome::Skipped,
                       [this, onEnd = std::move(onEnd)](VideoOutcome picked) {
                           if (onEnd) service_.post([onEnd, picked] { onEnd(picked); });
                       });
        return;
    }
    if (onEnd) service_.post([onEnd = std::move(onEnd), result] { onEnd(result); });
}

std::unique_ptr<MobileAdsService> SimulatedAds::makeMobile() {
    return std::make_unique<SimMobileAds>(*this);
}

std::unique_ptr<VideoAdsService> SimulatedAds::makeVideo() {
    return std::make_unique<SimVideoAds>(*this);
}

// The simulator has to be owned by a shared_ptr, since the providers hand weak references to it to
// each ad they create.
AdsService::AdsService(World&) : simulator_(std::make_shared<SimulatedAds>(*this)) {
    mobile_ = simulator_->makeMobile();
    video_ = simulator_->makeVideo();
    simulated_ = simulator_.get();
}

AdsService::~AdsService() = default;

void AdsService::setProviders(std::unique_ptr<MobileAdsService> mobile,
                              std::unique_ptr<VideoAdsService> video) {
    // Both providers must be given; if either is null the current pair stays.
    if (!mobile || !video) return;
    mobile_ = std::move(mobile);
    video_ = std::move(video);
    // Stops the ticking, so loads still pending in the simulator no longer finish. The simulator
    // itself stays alive for ads already made.
    simulated_ = nullptr;
}

void AdsService::post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
}

void AdsService::runTasks() {
    // A handler may post again; those run at the next phase.
    auto batch = std::move(tasks_);
    // Leaves the queue in a known empty state after the move, ready for tasks posted by the batch.
    tasks_.clear();
    for (auto& task : batch)
        task();
}

void AdsService::frameBegin(World& world) {
    // Ticks before draining, so an outcome the overlay reports in this tick reaches its handler in
    // the same phase. Real time is used, so the countdown ignores time scaling.
    if (simulated_) simulated_->tick(world.time().unscaledDeltaTime());
    runTasks();
}

void AdsService::animate(World&, float) {
    runTasks();
}

void AdsService::render(World&) {
    runTasks();
}

void AdsService::frameEnd(World&) {
    runTasks();
}

} // namespace ip
