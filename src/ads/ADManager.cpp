/*
 * Loads and shows banners, interstitials and rewarded videos through the world's AdsService, and
 * adds score for rewarded ones. The ad slots and the flags shown and showv are class-wide, so all
 * managers and the methods taking a World act on the same ads. A request creates an ad and starts
 * its loading; showing it needs a loaded ad and sets a flag, and onFrame asks for a replacement
 * once the used ad no longer reports loaded. One manager is kept across scene loads, while later
 * copies pass their start-up to it and destroy themselves.
 */
#include "ads/ADManager.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/scene/Fields.h"
#include "flow/Keys.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace ip {

// Banners show up in dumps as what was asked for; they are never read from level data.
template <> struct Codec<std::shared_ptr<AdBanner>> {
    static Json write(const std::shared_ptr<AdBanner>& b, const FieldWriter&) {
        if (!b) return nullptr;
        // Both tables are indexed by the enum's numeric value, so their entries must stay in the
        // order of BannerSize and BannerPosition; a new enumerator needs an entry here too, or the
        // index runs past the end.
        static constexpr const char* kSizes[] = {"standard", "mediumRectangle", "fullWidth"};
        static constexpr const char* kPositions[] = {"top", "topLeft", "topRight", "bottomLeft",
                                                     "bottomRight"};
        return Json{{"unit", b->unit()},
                    {"size", kSizes[static_cast<int>(b->size())]},
                    {"position", kPositions[static_cast<int>(b->position())]},
                    {"loaded", b->isLoaded()},
                    {"destroyed", b->isDestroyed()}};
    }
};
template <> struct Codec<std::shared_ptr<AdInterstitial>> {
    // An empty slot is written as null, which tells "never requested or released" apart from an ad
    // that is there but not loaded yet.
    static Json write(const std::shared_ptr<AdInterstitial>& a, const FieldWriter&) {
        if (!a) return nullptr;
        return Json{{"unit", a->unit()}, {"loaded", a->isLoaded()}};
    }
};
template <> struct Codec<std::shared_ptr<AdRewardedVideo>> {
    static Json write(const std::shared_ptr<AdRewardedVideo>& a, const FieldWriter&) {
        if (!a) return nullptr;
        return Json{{"unit", a->unit()}, {"loaded", a->isLoaded()}};
    }
};

namespace {

AdsService& ads(World& world) {
    return world.ensureService<AdsService>();
}

// The sum is made in 64 bits and capped before it is narrowed, so a high score stops at the limit
// instead of wrapping: 2147483600 + 100 gives 2147483700, stored as 2147483647. Only the upper end
// is capped, which suits the callers' positive amounts, 100 and 500.
void addScore(World& world, int amount) {
    auto& store = world.store();
    std::int64_t score = std::int64_t(store.getInt(keys::Score)) + amount;
    store.setInt(keys::Score, static_cast<std::int32_t>(
                                  std::min<std::int64_t>(score, std::numeric_limits<std::int32_t>::max())));
}

// The outcome of a rewarded video of the video-ad service. It pays even when the manager that
// asked is gone by the time the video ends: the player has watched it.
void payOutcome(World& world, VideoOutcome result) {
    // Only a finished video changes the score; a failed or skipped one leaves just a log line.
    switch (result) {
    case VideoOutcome::Failed:
        Log::error("The ad failed to be shown.");
        break;
    case VideoOutcome::Skipped:
        Log::info("The ad was skipped before reaching the end.");
        break;
    case VideoOutcome::Finished:
        addScore(world, 500);
        break;
    }
}

void showBanner(World& world, std::shared_ptr<AdBanner>& slot, const std::string& unit, BannerSize size,
                BannerPosition position) {
    // Assigning the slot drops this class's handle to a banner already in it, which is why
    // resumeStartUp shows the top banner only when its slot is empty.
    slot = ads(world).mobile().createBanner(unit, size, position);
    // With no banner created the slot stays empty, and a later hide finds nothing to do.
    if (slot) slot->load(AdLoadRequest{});
}

void hideBanner(std::shared_ptr<AdBanner>& slot) {
    if (!slot) return;
    // The banner has to be destroyed before the pointer is released, as the slot is the way back
    // to it. Emptying the slot also makes a second hide do nothing and lets resumeStartUp see that
    // the banner is down.
    slot->destroy();
    slot.reset();
}

// The medium rectangles have no unit of their own in this build.
const std::string kLargeUnit;

} // namespace

void ADManager::describe(Fields<ADManager>& f) {
    f.classField("SmartbannerView", &SmartbannerView)
        .classField("Top_LeftbannerView", &Top_LeftbannerView)
        .classField("Top_RightbannerView", &Top_RightbannerView)
        .classField("Large_LeftbannerView", &Large_LeftbannerView)
        .classField("Large_RightbannerView", &Large_RightbannerView)
        .classField("Bottom_LeftbannerView", &Bottom_LeftbannerView)
        .classField("Bottom_RightbannerView", &Bottom_RightbannerView)
        .classField("interstitial", &interstitial)
        .classField("shown", &shown)
        .classField("videoad", &videoad)
        .classField("showv", &showv);
    // Class-wide values outlive any single World, so without this reset the next world would start
    // with the ads and flags of the last one. Both flags go back to false together with their ads,
    // so onFrame does not request a replacement for an ad shown in an earlier world.
    f.classReset([] {
        for (auto* slot : {&SmartbannerView, &Top_LeftbannerView, &Top_RightbannerView, &Large_LeftbannerView,
                           &Large_RightbannerView, &Bottom_LeftbannerView, &Bottom_RightbannerView})
            slot->reset();
        interstitial.reset();
        videoad.reset();
        shown = false;
        showv = false;
    });
    // Most of these names have two overloads, one taking a World and one without arguments; the
    // parameter type of operation() decides which one is registered, so a change to either
    // signature can change or break the choice.
    f.operation("ShowInterstitial", &ADManager::ShowInterstitial)
        .operation("VideoAD", &ADManager::VideoAD)
        .operation("RequestVideo", &ADManager::RequestVideo)
        .operation("RequestInterstitial", &ADManager::RequestInterstitial)
        .operation("ShowSmartBanner", &ADManager::ShowSmartBanner)
        .operation("HideSamrtBanner", &ADManager::HideSamrtBanner)
        .operation("ShowBannerTop_Left", &ADManager::ShowBannerTop_Left)
        .operation("HideBannerTop_Left", &ADManager::HideBannerTop_Left)
        .operation("ShowBannerTop_Right", &ADManager::ShowBannerTop_Right)
        .operation("HideBannerTop_Right", &ADManager::HideBannerTop_Right)
        .operation("ShowBannerLarge_Right", &ADManager::ShowBannerLarge_Right)
        .operation("HideBannerLarge_Right", &ADManager::HideBannerLarge_Right)
        .operation("ShowBannerLarge_Left", &ADManager::ShowBannerLarge_Left)
        .operation("HideBannerLarge_Left", &ADManager::HideBannerLarge_Left)
        .operation("ShowBannerBottom_Left", &ADManager::ShowBannerBottom_Left)
        .operation("HideBannerBottom_Left", &ADManager::HideBannerBottom_Left)
        .operation("ShowBannerBottom_Right", &ADManager::ShowBannerBottom_Right)
        .operation("HideBannerBottom_Right", &ADManager::HideBannerBottom_Right)
        .operation("ShowRewardedAd", &ADManager::ShowRewardedAd)
        .operation("ShowInterstitialOnly", &ADManager::ShowInterstitialOnly);
}

void ADManager::onStart() {
    // A copy that arrives with a later scene removes itself in its first frame. Running its own
    // start-up would put up a second top banner that nothing could take down again, so it hands the
    // start-up to the manager that stays: back in the menu after a level, the banner is up again.
    auto managers = world().findObjectsOfType<ADManager>();
    // The first manager found is the one that stays. onFrame applies the same test, and the two
    // must agree, or a copy could hand over its start-up and yet remain.
    if (!managers.empty() && managers.front() != this) {
        managers.front()->resumeStartUp();
        return;
    }

    World& w = world();
    w.device().setKeepAwake(true);
    // Keeping the object across loads is what lets this manager serve later scenes and take over
    // the start-up of their copies.
    w.keepAcrossLoads(object());
    AdsService& service = ads(w);
    // resumeStartUp repeats the other steps of this start-up but leaves out this initialization
    // and keepAcrossLoads.
    service.video().initialize(service.settings().videoGameId);
    RequestVideo(w);
    RequestInterstitial(w);
    ShowSmartBanner(w);
}

// Runs on the manager that stays, called by a later copy's onStart. It fills only empty slots: an
// ad that is still loading is left alone, and a top banner still up is not doubled, while one
// hidden during a level comes back.
void ADManager::resumeStartUp() {
    World& w = world();
    w.device().setKeepAwake(true);
    if (!videoad) RequestVideo(w);
    if (!interstitial) RequestInterstitial(w);
    if (!SmartbannerView) ShowSmartBanner(w);
}

void ADManager::onFrame() {
    auto managers = world().findObjectsOfType<ADManager>();
    // A copy returns right after asking for its own removal, so the flags below are handled by the
    // staying manager alone.
    if (managers.size() > 1 && managers.front() != this) {
        world().destroy(object());
        return;
    }
    // A shown ad is replaced only when it stops reporting loaded, so the one on screen is not
    // dropped while it still does. Clearing the flag limits this to one request per showing;
    // otherwise each frame would start a new one while the replacement is loading.
    if (shown && !(interstitial && interstitial->isLoaded())) {
        RequestInterstitial(world());
        shown = false;
    }
    // The same wait for the rewarded video, with its own flag so that the two kinds of ad are
    // replaced independently.
    if (showv && !(videoad && videoad->isLoaded())) {
        RequestVideo(world());
        showv = false;
    }
}

void ADManager::RequestVideo(World& world) {
    AdsService& service = ads(world);
    videoad = service.mobile().createRewardedVideo();
    // A rewarded video gets its unit when it loads, whereas an interstitial gets it when it is
    // created.
    if (videoad) videoad->load(AdLoadRequest{}, service.settings().rewardedVideoUnit);
}

void ADManager::RequestInterstitial(World& world) {
    AdsService& service = ads(world);
    interstitial = service.mobile().createInterstitial(service.settings().interstitialUnit);
    if (interstitial) interstitial->load(AdLoadRequest{});
}

// Falls back to a video of the video-ad service when no interstitial is loaded;
// ShowInterstitialOnly has no such fallback.
void ADManager::ShowInterstitial(World& world) {
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        shown = true;
        return;
    }
    VideoAD(world);
}

// Plays without an outcome callback, so this video pays no score however it ends. When none is
// ready, nothing happens.
void ADManager::VideoAD(World& world) {
    VideoAdsService& video = ads(world).video();
    if (video.isReady(VideoAdsService::kDefaultPlacement)) video.show(VideoAdsService::kDefaultPlacement);
}

// Tries two sources in turn. A loaded rewarded video pays 100 as soon as it is shown; otherwise
// the video-ad service is asked, which pays 500 and only when the video finishes. With neither
// ready, nothing is shown or paid.
void ADManager::ShowRewardedAd() {
    World& w = world();
    if (videoad && videoad->isLoaded()) {
        videoad->show();
        showv = true;
        addScore(w, 100);
        return;
    }
    VideoAdsService& video = ads(w).video();
    if (!video.isReady(kRewardedPlacement)) return;
    // The outcome arrives later, when this manager may be destroyed, so the callback holds a
    // Handle and checks it instead of capturing this. The World is captured by reference and must
    // still exist when the callback runs.
    Handle<ADManager> self(this);
    video.show(kRewardedPlacement, [self, &w](VideoOutcome result) {
        if (ADManager* m = self.get())
            m->HandleShowResult(result);
        else
            payOutcome(w, result);
    });
}

void ADManager::HandleShowResult(VideoOutcome result) {
    payOutcome(world(), result);
}

void ADManager::ShowInterstitialOnly() {
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        shown = true;
    } else {
        Log::info("Ad is not ready to show yet.");
    }
}

void ADManager::ShowSmartBanner(World& world) {
    showBanner(world, SmartbannerView, ads(world).settings().smartBannerUnit, BannerSize::FullWidth,
               BannerPosition::Top);
}
// The World goes unused, since the slot alone leads to the banner; the parameter keeps the hide
// methods in the same form as the show methods.
void ADManager::HideSamrtBanner(World&) {
    hideBanner(SmartbannerView);
}
void ADManager::ShowBannerTop_Left(World& world) {
    showBanner(world, Top_LeftbannerView, ads(world).settings().topLeftUnit, BannerSize::Standard,
               BannerPosition::TopLeft);
}
void ADManager::HideBannerTop_Left(World&) {
    hideBanner(Top_LeftbannerView);
}
void ADManager::ShowBannerTop_Right(World& world) {
    showBanner(world, Top_RightbannerView, ads(world).settings().topRightUnit, BannerSize::Standard,
               BannerPosition::TopRight);
}
void ADManager::HideBannerTop_Right(World&) {
    hideBanner(Top_RightbannerView);
}
// The large banners take the same two bottom corners as the standard bottom ones but have slots of
// their own, so hiding one kind leaves the other up.
void ADManager::ShowBannerLarge_Right(World& world) {
    showBanner(world, Large_RightbannerView, kLargeUnit, BannerSize::MediumRectangle,
               BannerPosition::BottomRight);
}
void ADManager::HideBannerLarge_Right(World&) {
    hideBanner(Large_RightbannerView);
}
void ADManager::ShowBannerLarge_Left(World& world) {
    showBanner(world, Large_LeftbannerView, kLargeUnit, BannerSize::MediumRectangle,
               BannerPosition::BottomLeft);
}
void ADManager::HideBannerLarge_Left(World&) {
    hideBanner(Large_LeftbannerView);
}
// Both bottom banners use the same unit and differ only in slot and corner.
void ADManager::ShowBannerBottom_Left(World& world) {
    showBanner(world, Bottom_LeftbannerView, ads(world).settings().bottomUnit, BannerSize::Standard,
               BannerPosition::BottomLeft);
}
void ADManager::HideBannerBottom_Left(World&) {
    hideBanner(Bottom_LeftbannerView);
}
void ADManager::ShowBannerBottom_Right(World& world) {
    showBanner(world, Bottom_RightbannerView, ads(world).settings().bottomUnit, BannerSize::Standard,
               BannerPosition::BottomRight);
}
void ADManager::HideBannerBottom_Right(World&) {
    hideBanner(Bottom_RightbannerView);
}

// From here on, the forms without arguments only supply this manager's own world; behaviour
// belongs in the overloads above, so that both ways of calling stay alike.
void ADManager::ShowInterstitial() {
    ShowInterstitial(world());
}
void ADManager::VideoAD() {
    VideoAD(world());
}
// Requests anew even when the slot already holds a video, which is then replaced; resumeStartUp
// checks the slot first.
void ADManager::RequestVideo() {
    RequestVideo(world());
}
void ADManager::RequestInterstitial() {
    RequestInterstitial(world());
}
void ADManager::ShowSmartBanner() {
    ShowSmartBanner(world());
}
void ADManager::HideSamrtBanner() {
    HideSamrtBanner(world());
}
void ADManager::ShowBannerTop_Left() {
    ShowBannerTop_Left(world());
}
void ADManager::HideBannerTop_Left() {
    HideBannerTop_Left(world());
}
void ADManager::ShowBannerTop_Right() {
    ShowBannerTop_Right(world());
}
void ADManager::HideBannerTop_Right() {
    HideBannerTop_Right(world());
}
void ADManager::ShowBannerLarge_Right() {
    ShowBannerLarge_Right(world());
}
void ADManager::HideBannerLarge_Right() {
    HideBannerLarge_Right(world());
}
void ADManager::ShowBannerLarge_Left() {
    ShowBannerLarge_Left(world());
}
void ADManager::HideBannerLarge_Left() {
    HideBannerLarge_Left(world());
}
void ADManager::ShowBannerBottom_Left() {
    ShowBannerBottom_Left(world());
}
void ADManager::HideBannerBottom_Left() {
    HideBannerBottom_Left(world());
}
void ADManager::ShowBannerBottom_Right() {
    ShowBannerBottom_Right(world());
}
void ADManager::HideBannerBottom_Right() {
    HideBannerBottom_Right(world());
}

} // namespace ip
