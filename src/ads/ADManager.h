// The ad manager: the game's one contact with the two ad services. One object lives for the whole
// run (it survives scene loads; a later copy removes itself), keeps an interstitial and a rewarded
// video loaded, shows the top banner and pays "Score" for rewarded videos. Its ad slots and flags
// are class-wide, so the level manager and the main menu reach them without holding the object.
//
// The class-wide operations take the world their ads belong to; each is also an operation of the
// object without the argument, so buttons and delayed calls can bind to it by name.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/platform/Ads.h"
#include "engine/scene/Describe.h"

#include <memory>

namespace ip {

class World;

class ADManager : public Behaviour {
    IP_COMPONENT(ADManager)
public:
    static inline std::shared_ptr<AdBanner> SmartbannerView;
    static inline std::shared_ptr<AdBanner> Top_LeftbannerView;
    static inline std::shared_ptr<AdBanner> Top_RightbannerView;
    static inline std::shared_ptr<AdBanner> Large_LeftbannerView;
    static inline std::shared_ptr<AdBanner> Large_RightbannerView;
    static inline std::shared_ptr<AdBanner> Bottom_LeftbannerView;
    static inline std::shared_ptr<AdBanner> Bottom_RightbannerView;
    static inline std::shared_ptr<AdInterstitial> interstitial;
    static inline bool shown = false;
    static inline std::shared_ptr<AdRewardedVideo> videoad;
    static inline bool showv = false;

    // The video-ad service's placement for rewarded videos.
    static constexpr const char* kRewardedPlacement = "rewardedVideo";

    // Class-wide.
    static void ShowInterstitial(World& world);
    static void VideoAD(World& world);
    static void RequestVideo(World& world);
    static void RequestInterstitial(World& world);
    static void ShowSmartBanner(World& world);
    static void HideSamrtBanner(World& world);
    static void ShowBannerTop_Left(World& world);
    static void HideBannerTop_Left(World& world);
    static void ShowBannerTop_Right(World& world);
    static void HideBannerTop_Right(World& world);
    static void ShowBannerLarge_Right(World& world);
    static void HideBannerLarge_Right(World& world);
    static void ShowBannerLarge_Left(World& world);
    static void HideBannerLarge_Left(World& world);
    static void ShowBannerBottom_Left(World& world);
    static void HideBannerBottom_Left(World& world);
    static void ShowBannerBottom_Right(World& world);
    static void HideBannerBottom_Right(World& world);

    // The same, on this object's world (bindable by name).
    void ShowInterstitial();
    void VideoAD();
    void RequestVideo();
    void RequestInterstitial();
    void ShowSmartBanner();
    void HideSamrtBanner();
    void ShowBannerTop_Left();
    void HideBannerTop_Left();
    void ShowBannerTop_Right();
    void HideBannerTop_Right();
    void ShowBannerLarge_Right();
    void HideBannerLarge_Right();
    void ShowBannerLarge_Left();
    void HideBannerLarge_Left();
    void ShowBannerBottom_Left();
    void HideBannerBottom_Left();
    void ShowBannerBottom_Right();
    void HideBannerBottom_Right();

    // On the object.
    void ShowRewardedAd();
    void ShowInterstitialOnly();
    void HandleShowResult(VideoOutcome result);

    void onStart() override;
    void onFrame() override;

private:
    // A later copy's start-up, run by the manager that stays: whatever is missing since the game
    // started (the top banner hidden by a level choice, say) is put back, nothing is doubled.
    void resumeStartUp();
};

} // namespace ip
