// Ads: the two advertising services the game talks to, as interfaces, and a simulated provider of
// both. The mobile ads service serves banners at a size and a screen position, interstitials and
// rewarded videos, each filled by a load with a request. The video-ad service serves full-screen
// videos by placement name and reports how each one ended. Everything happens on the main thread:
// loads finish and outcomes arrive inside a frame, never from inside the call that asked.
//
// `AdsService` is the world service the game reaches them through; it also holds the build's ad
// settings and store page addresses, which come from settings.json.
#pragma once

#include "engine/core/World.h"
#include "engine/platform/AdOverlay.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

// What a load asks for. The default request carries no targeting.
struct AdLoadRequest {
    std::vector<std::string> keywords;
};

enum class BannerSize { Standard, MediumRectangle, FullWidth };
enum class BannerPosition { Top, TopLeft, TopRight, BottomLeft, BottomRight };

// How a video of the video-ad service ended; the values are the ones handlers are given.
enum class VideoOutcome { Failed = 0, Skipped = 1, Finished = 2 };

// The simulated provider's behaviour (`--ads`): Ready fills everything and videos finish, None
// fills nothing, Skip and Fail fill everything and videos end that way.
enum class AdPolicy { Ready, None, Skip, Fail };
bool parseAdPolicy(std::string_view text, AdPolicy& out);
const char* adPolicyName(AdPolicy policy);

class AdBanner {
public:
    virtual ~AdBanner() = default;
    virtual void load(const AdLoadRequest& request) = 0;
    // Takes the banner off the screen for good.
    virtual void destroy() = 0;
    virtual bool isLoaded() const = 0;
    virtual bool isDestroyed() const = 0;
    // On screen: loaded and not destroyed.
    bool isShowing() const { return isLoaded() && !isDestroyed(); }

    virtual const std::string& unit() const = 0;
    virtual BannerSize size() const = 0;
    virtual BannerPosition position() const = 0;
};

class AdInterstitial {
public:
    virtual ~AdInterstitial() = default;
    virtual void load(const AdLoadRequest& request) = 0;
    // Reports a filled ad that has not been shown yet.
    virtual bool isLoaded() const = 0;
    // Does nothing unless loaded; afterwards the ad is used up.
    virtual void show() = 0;
    virtual const std::string& unit() const = 0;
};

class AdRewardedVideo {
public:
    virtual ~AdRewardedVideo() = default;
    virtual void load(const AdLoadRequest& request, const std::string& unit) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
    virtual const std::string& unit() const = 0;
};

class MobileAdsService {
public:
    virtual ~MobileAdsService() = default;
    virtual std::shared_ptr<AdBanner> createBanner(const std::string& unit, BannerSize size,
                                                   BannerPosition position) = 0;
    virtual std::shared_ptr<AdInterstitial> createInterstitial(const std::string& unit) = 0;
    virtual std::shared_ptr<AdRewardedVideo> createRewardedVideo() = 0;
};

class VideoAdsService {
public:
    // The placement used when a show names none.
    static constexpr const char* kDefaultPlacement = "";

    virtual ~VideoAdsService() = default;
    virtual void initialize(const std::string& gameId) = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isReady(const std::string& placement = kDefaultPlacement) const = 0;
    // Shows a ready video; `onEnd` (may be empty) receives the outcome later in a frame, on the main
    // thread. A placement that is not ready ends at once as Failed.
    virtual void show(const std::string& placement = kDefaultPlacement,
                      std::function<void(VideoOutcome)> onEnd = {}) = 0;
};

// Build settings of the ad services and the store pages (settings.json "ads" and "storePages").
struct AdSettings {
    std::string rewardedVideoUnit;
    std::string interstitialUnit;
    std::string smartBannerUnit;
    std::string topLeftUnit;
    std::string topRightUnit;
    std::string bottomUnit;
    std::string videoGameId;
};

struct StorePages {
    std::string game;
    std::string promotedGame;
};

class SimulatedAds;

class AdsService : public WorldService {
public:
    explicit AdsService(World& world);
    ~AdsService() override;

    MobileAdsService& mobile() { return *mobile_; }
    VideoAdsService& video() { return *video_; }
    // A different provider of both services (a real one, or a test double); null is ignored.
    void setProviders(std::unique_ptr<MobileAdsService> mobile, std::unique_ptr<VideoAdsService> video);
    // The simulated provider, while it is the one in use.
    SimulatedAds* simulated() { return simulated_; }

    const AdSettings& settings() const { return settings_; }
    void setSettings(AdSettings settings) { settings_ = std::move(settings); }
    const StorePages& storePages() const { return storePages_; }
    void setStorePages(StorePages pages) { storePages_ = std::move(pages); }

    // Work that must run on the main thread inside a frame, such as a video's outcome handler.
    // Runs at the next phase this service joins: frame begin, animation, rendering or frame end.
    void post(std::function<void()> task);
    std::size_t pendingTasks() const { return tasks_.size(); }

    void frameBegin(World&) override;
    void animate(World&, float) override;
    void render(World&) override;
    void frameEnd(World&) override;

private:
    void runTasks();

    // Shared so that ads still held after the world has gone read as never loaded.
    std::shared_ptr<SimulatedAds> simulator_;
    std::unique_ptr<MobileAdsService> mobile_;
    std::unique_ptr<VideoAdsService> video_;
    SimulatedAds* simulated_ = nullptr;
    AdSettings settings_;
    StorePages storePages_;
    std::vector<std::function<void()>> tasks_;
};

// The simulated provider of both services. A load is filled (or refused, under None) a given
// number of frames after the request, whatever the unit; a show completes at once with the
// policy's outcome, handed to the video's handler through the service's task queue. The video-ad
// service fills every placement a few frames after it is initialised and refills one a few frames
// after it is shown. With the overlay enabled (a window exists) a show puts up the full-screen
// AdOverlay instead, and the outcome arrives when the player closes or skips it.
class SimulatedAds : public std::enable_shared_from_this<SimulatedAds> {
public:
    explicit SimulatedAds(AdsService& service) : service_(service) {}

    AdPolicy policy() const { return policy_; }
    void setPolicy(AdPolicy policy) { policy_ = policy; }
    // Frames between a request and its fill.
    int loadFrames() const { return loadFrames_; }
    void setLoadFrames(int frames) { loadFrames_ = frames < 0 ? 0 : frames; }

    // Every banner made so far, in order, and those on screen now.
    const std::vector<std::shared_ptr<AdBanner>>& banners() const { return banners_; }
    std::vector<std::shared_ptr<AdBanner>> bannersShowing() const;
    int interstitialsCreated() const { return interstitialsCreated_; }
    int rewardedVideosCreated() const { return rewardedVideosCreated_; }
    int interstitialsShown() const { return interstitialsShown_; }
    int rewardedVideosShown() const { return rewardedVideosShown_; }
    // Shows of the video-ad service, per placement ("" is the default one).
    int videosShown(const std::string& placement) const;
    const std::string& gameId() const { return gameId_; }

    // Once per frame: advances pending loads and the overlay (seconds of real time).
    void tick(float realSeconds = 0);

    AdOverlay& overlay() { return overlay_; }
    bool overlayEnabled() const { return overlayEnabled_; }
    void setOverlayEnabled(bool on) { overlayEnabled_ = on; }

    std::unique_ptr<MobileAdsService> makeMobile();
    std::unique_ptr<VideoAdsService> makeVideo();

    // One load of one ad (or one placement of the video-ad service).
    struct Fill {
        enum class State { Loading, Loaded, Refused, Used };
        std::string unit;
        std::uint64_t due = 0;
        State state = State::Loading;
    };

private:
    friend class SimMobileAds;
    friend class SimVideoAds;
    friend class SimBanner;
    template <class, AdOverlay::Kind> friend class SimFullScreenAd;

    std::shared_ptr<Fill> startFill(const std::string& unit);
    VideoOutcome outcome() const;
    void initializeVideo(const std::string& gameId);
    bool videoReady(const std::string& placement) const;
    void showVideo(const std::string& placement, std::function<void(VideoOutcome)> onEnd);
    // An interstitial or a mobile rewarded video was shown: counted, and the overlay put up when
    // enabled, with no outcome to report.
    void shownFullScreen(AdOverlay::Kind kind);
    struct Placement {
        std::string name;
        std::shared_ptr<Fill> fill;
        int shows = 0;
    };
    Placement& placement(const std::string& name);
    const Placement* findPlacement(const std::string& name) const;

    AdsService& service_;
    AdPolicy policy_ = AdPolicy::Ready;
    int loadFrames_ = 3;
    std::uint64_t ticks_ = 0;
    std::vector<std::weak_ptr<Fill>> loading_;
    std::vector<std::shared_ptr<AdBanner>> banners_;
    std::vector<Placement> placements_;
    bool videoInitialized_ = false;
    std::string gameId_;
    std::shared_ptr<Fill> initFill_; // every placement's first fill
    int interstitialsCreated_ = 0;
    int rewardedVideosCreated_ = 0;
    int interstitialsShown_ = 0;
    int rewardedVideosShown_ = 0;
    AdOverlay overlay_;
    bool overlayEnabled_ = false;
};

} // namespace ip
