/*
 * Drives the menu from the saved store. `UI_Manager` restores the saved robot, and paging moves
 * `CurrentActiveCarIndex`, after which `CarsLocker` rewrites price, lock and button label and a
 * second pass switches the models. The confirm button acts on the label `CarsLocker` wrote, so
 * index and label have to change together. An open robot leads on to the level selection, and a
 * chosen level to a timed load of the level scene. `HoldToStart` works apart from this, draining a
 * gauge before it shows its loading screen, and shares only the store.
 */
#include "flow/MainMenu.h"

#include "ads/ADManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/scene/Fields.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiService.h"
#include "flow/Keys.h"

#include <algorithm>
#include <optional>
#include <string>

namespace ip {

namespace {

// A handle that yields no object is skipped, so callers can pass scene fields without checking
// them first.
void setActive(const Handle<SceneObject>& o, bool on) {
    if (SceneObject* p = o.get()) p->setActive(on);
}

} // namespace

void UI_Manager::describe(Fields<UI_Manager>& f) {
    f.field("CarsSelection", &UI_Manager::CarsSelection)
        .field("LevelSelection", &UI_Manager::LevelSelection)
        .field("CurrentActiveCarIndex", &UI_Manager::CurrentActiveCarIndex)
        .field("LockIcon", &UI_Manager::LockIcon)
        .field("SelectButton", &UI_Manager::SelectButton)
        .field("Cars", &UI_Manager::Cars)
        .field("Levels", &UI_Manager::Levels)
        .field("LockedLevels", &UI_Manager::LockedLevels)
        .field("LoadingScreen", &UI_Manager::LoadingScreen)
        .field("Selectb", &UI_Manager::Selectb)
        .field("wachadd", &UI_Manager::wachadd)
        .field("watchAdPanel", &UI_Manager::watchAdPanel)
        .field("scoreText", &UI_Manager::scoreText)
        .field("priceText", &UI_Manager::priceText)
        .field("Price", &UI_Manager::Price);
    f.operation("Next", &UI_Manager::Next)
        .operation("Previous", &UI_Manager::Previous)
        .operation("SaveSelectedVehicleAndAds", &UI_Manager::SaveSelectedVehicleAndAds)
        .operation("SaveSelectedLevel", &UI_Manager::SaveSelectedLevel)
        .operation("Watchad", &UI_Manager::Watchad)
        .operation("Easy", &UI_Manager::Easy)
        .operation("Hard", &UI_Manager::Hard)
        .operation("RateUs", &UI_Manager::RateUs)
        .operation("ad1", &UI_Manager::ad1)
        .operation("Exit", &UI_Manager::Exit)
        .operation("Backad", &UI_Manager::Backad)
        .operation("More", &UI_Manager::More)
        .operation("Quitad", &UI_Manager::Quitad)
        .operation("no", &UI_Manager::no)
        .operation("ad3", &UI_Manager::ad3)
        .operation("ad4", &UI_Manager::ad4)
        .operation("Locker", &UI_Manager::Locker)
        .operation("CarsLocker", &UI_Manager::CarsLocker)
        .operation("HideInactiveCarsAndShowActiveOnly", &UI_Manager::HideInactiveCarsAndShowActiveOnly);
}

void UI_Manager::onStart() {
    World& w = world();
    KeyValueStore& store = w.store();
    w.device().setKeepAwake(true);
    if (Text* t = scoreText.get()) t->text = std::to_string(store.getInt(keys::Score));
    showPrice(store.getInt(keys::SelectedVehicle));

    // An empty "Start" marks a store the menu has not set up yet. The defaults have to be written
    // before "Audio" is read below, or the first run would find no "On" there and mute the music.
    if (store.getString(keys::Start).empty()) {
        store.setString(keys::Audio, keys::On);
        store.setString(keys::Start, keys::On);
        store.setString(keys::DifficultyLevel, keys::Low);
    }
    if (store.getString(keys::Audio) != keys::On)
        if (auto* music = getComponent<AudioSource>()) music->mute = true;
    // Winning a level sets the time scale to 0, so the menu sets normal speed itself instead of
    // relying on what it inherits.
    w.time().setTimeScale(1);

    // The game only saves indices inside the showroom; a store edited by hand may hold another,
    // which would leave the showroom on no model and let the confirm step save it back.
    const std::int32_t saved = store.getInt(keys::SelectedVehicle);
    if (saved >= 0 && saved < carCount()) {
        CurrentActiveCarIndex = saved;
    } else {
        // A saved 0 fails the range check only when `Cars` is empty. That is no bad save, so it is
        // not logged, and the bounds test further down then leaves the models alone.
        if (saved != 0)
            Log::warning("UI_Manager: saved robot " + std::to_string(saved) +
                         " is not in the showroom; showing robot 0");
        CurrentActiveCarIndex = 0;
    }
    if (CurrentActiveCarIndex < carCount())
        setActive(Cars[static_cast<std::size_t>(CurrentActiveCarIndex)], true);

    Locker();
    CarsLocker();
}

void UI_Manager::onFrame() {
    SceneObject* panel = CarsSelection.get();
    if (!panel || !panel->activeInHierarchy()) return;
    // A rewarded video pays into the store when it ends; the label shows what the store holds.
    if (Text* t = scoreText.get()) t->text = std::to_string(world().store().getInt(keys::Score));
    const int c = CurrentActiveCarIndex;
    // Paging stops at both ends: with five robots "Next" is hidden at index 4 and "Previous" at
    // index 0.
    if (Transform* next = panel->transform().find("Next")) next->object().setActive(c < carCount() - 1);
    if (Transform* previous = panel->transform().find("Previous")) previous->object().setActive(c > 0);
}

void UI_Manager::Locker() {
    KeyValueStore& store = world().store();
    // The two lists may differ in length, so the loop runs to the longer one and each access is
    // checked against its own list.
    const std::size_t count = std::max(Levels.size(), LockedLevels.size());
    for (std::size_t k = 0; k < count; ++k) {
        // Element 0 stands for level 2 and reads "Level2", since level 1 has no key. Any non-empty
        // text counts as open.
        const bool open = !store.getString(keys::levelKey(static_cast<int>(k) + 2)).empty();
        if (k < LockedLevels.size()) setActive(LockedLevels[k], !open);
        if (k < Levels.size()) setActive(Levels[k], open);
    }
}

void UI_Manager::CarsLocker() {
    KeyValueStore& store = world().store();
    const std::int32_t c = CurrentActiveCarIndex;
    if (Text* t = scoreText.get()) t->text = std::to_string(store.getInt(keys::Score));
    showPrice(c);
    // Robot 0 needs no key. For the others any non-empty text under "Vehicle" plus the index means
    // bought, so index 2 looks at "Vehicle2".
    const bool open = c == 0 || !store.getString(keys::vehicleKey(c)).empty();
    // This text is more than display: `SaveSelectedVehicleAndAds` compares it with `kSelect` to
    // tell choosing from buying. Changing the wording anywhere but in the constant would turn a
    // choice into a purchase.
    if (Text* t = label()) t->text = open ? kSelect : kWatchAdToUnlock;
    if (SceneObject* button = SelectButton.get())
        if (auto* look = button->getComponent<Image>()) look->sprite = open ? Selectb : wachadd;
    setActive(LockIcon, !open);
}

void UI_Manager::HideInactiveCarsAndShowActiveOnly() {
    for (std::size_t k = 0; k < Cars.size(); ++k)
        if (static_cast<std::int32_t>(k) != CurrentActiveCarIndex) setActive(Cars[k], false);
    if (CurrentActiveCarIndex >= 0 && CurrentActiveCarIndex < carCount())
        setActive(Cars[static_cast<std::size_t>(CurrentActiveCarIndex)], true);
}

// Both refreshes must follow the index change. Without `CarsLocker` the button would keep the
// previous robot's label while a press already acted on the new index.
void UI_Manager::Next() {
    if (CurrentActiveCarIndex < carCount() - 1) ++CurrentActiveCarIndex;
    CarsLocker();
    HideInactiveCarsAndShowActiveOnly();
}

void UI_Manager::Previous() {
    if (CurrentActiveCarIndex > 0) --CurrentActiveCarIndex;
    CarsLocker();
    HideInactiveCarsAndShowActiveOnly();
}

// One button serves two purposes. With the label at `kSelect` the robot is saved and the level
// selection opens; with any other label the press tries to buy the robot with score.
void UI_Manager::SaveSelectedVehicleAndAds() {
    Text* t = label();
    if (!t) return;
    KeyValueStore& store = world().store();
    const std::int32_t c = CurrentActiveCarIndex;
    if (t->text == kSelect) {
        store.setInt(keys::SelectedVehicle, c);
        setActive(CarsSelection, false);
        setActive(LevelSelection, true);
        return;
    }
    const auto price = priceOf(c);
    // `Price` can be shorter than `Cars`. A robot without an entry is refused here, so a missing
    // price never turns into a free robot.
    if (!price) {
        Log::error("UI_Manager: robot " + std::to_string(c) + " has no price; it cannot be bought");
        return;
    }
    const std::int32_t score = store.getInt(keys::Score);
    // With a price of 500, a score of 700 drops to 200 and a score of exactly 500 drops to 0. A
    // score of 400 changes nothing in the store and opens the ad panel. Buying does not select the
    // robot: `CarsLocker` turns the label to `kSelect`, and a second press confirms.
    if (*price <= score) {
        store.setInt(keys::Score, score - *price);
        store.setString(keys::vehicleKey(c), keys::Unlocked);
        CarsLocker();
    } else {
        setActive(watchAdPanel, true);
    }
}

void UI_Manager::SaveSelectedLevel() {
    World& w = world();
    // The pressed button's object name is the level number, so a button named "3" saves "3".
    // Renaming these objects breaks the choice, because the text is later parsed as an integer.
    // With nothing selected the earlier level stays saved and is the one loaded.
    if (SceneObject* pressed = w.ensureService<UiService>().selected())
        w.store().setString(keys::Level, pressed->name());
    setActive(LevelSelection, false);
    setActive(LoadingScreen, true);
    ADManager::HideSamrtBanner(w);
    ADManager::ShowInterstitial(w);
    startRoutine(loadwait());
}

Routine UI_Manager::loadwait() {
    // The 6 seconds here and the scene index 6 below are separate constants that happen to be
    // equal; changing one must not change the other.
    co_await wait(kLoadingSeconds);
    world().scenes().loadScene(kLevelScene);
}

void UI_Manager::Watchad() {
    if (auto* ads = world().findObjectOfType<ADManager>()) ads->ShowRewardedAd();
}

void UI_Manager::Easy() {
    world().store().setString(keys::DifficultyLevel, keys::Low);
}

void UI_Manager::Hard() {
    world().store().setString(keys::DifficultyLevel, keys::High);
}

void UI_Manager::RateUs() {
    openStorePage(world().ensureService<AdsService>().storePages().game, "the game's own store page");
}

void UI_Manager::ad1() {
    openStorePage(world().ensureService<AdsService>().storePages().promotedGame,
                  "the promoted game's store page");
}

void UI_Manager::Exit() {
    world().device().requestQuit();
}

void UI_Manager::openStorePage(const std::string& address, const char* which) {
    if (address.empty()) {
        Log::warning(std::string("UI_Manager: this build sets no address for ") + which);
        return;
    }
    // The device opens only web and store addresses, so a bad setting is refused there.
    world().device().openAddress(address);
}

// The bound is the length of `Price`, not of `Cars`, so an index valid in the showroom can still
// give no price.
std::optional<std::int32_t> UI_Manager::priceOf(std::int32_t car) const {
    if (car < 0 || car >= static_cast<std::int32_t>(Price.size())) return std::nullopt;
    return Price[static_cast<std::size_t>(car)];
}

// For a robot without a price the text is left untouched and keeps showing the previous amount.
void UI_Manager::showPrice(std::int32_t car) {
    if (Text* t = priceText.get())
        if (auto price = priceOf(car)) t->text = std::to_string(*price);
}

// The label is found by its child name "Text". If that child is renamed, this returns null and a
// press on the confirm button does nothing.
Text* UI_Manager::label() const {
    SceneObject* button = SelectButton.get();
    if (!button) return nullptr;
    Transform* text = button->transform().find("Text");
    return text ? text->object().getComponent<Text>() : nullptr;
}

void HoldToStart::describe(Fields<HoldToStart>& f) {
    f.field("img", &HoldToStart::img)
        .field("i", &HoldToStart::i)
        .field("start", &HoldToStart::start)
        .field("LoadingScreen", &HoldToStart::LoadingScreen)
        .field("tap", &HoldToStart::tap);
    f.operation("Down", &HoldToStart::Down).operation("UP", &HoldToStart::UP);
}

void HoldToStart::onStart() {
    startRoutine(blink());
    KeyValueStore& store = world().store();
    // A requested reset sets "Hold" to "Yes" before "Hold" is tested below, so a start that resets
    // the robot choice always keeps the hold step.
    if (store.getString(keys::Loader) == keys::no) {
        store.setString(keys::Hold, keys::Yes);
        store.setString(keys::Loader, keys::Yes);
        store.setInt(keys::SelectedVehicle, 0);
    }
    if (store.getString(keys::Hold) == keys::no) {
        // Back from a level through its main-menu button: straight to the menu, once.
        setActive(LoadingScreen, true);
        store.setString(keys::Hold, keys::Yes);
        object().setActive(false);
    }
    i = 1;
}

void HoldToStart::Down() {
    startRoutine(fillip());
}

// The prompt shows for 1 second and hides for 0.5, a cycle of 1.5 seconds. The loop has no exit of
// its own.
Routine HoldToStart::blink() {
    for (;;) {
        setActive(tap, true);
        co_await wait(1);
        setActive(tap, false);
        co_await wait(0.5);
    }
}

// Each pass takes `kStep` off `i` and copies the result to the group's alpha and the gauge. From
// 1, steps of 0.02 need about 50 passes, which at 0.01 seconds apart comes to roughly half a
// second or more.
Routine HoldToStart::fillip() {
    for (;;) {
        // Without a gauge image the drain runs on the value alone.
        const float left = img ? img->fillAmount() : std::clamp(i, 0.0f, 1.0f);
        if (!(left > 0)) break;
        i -= kStep;
        if (CanvasGroup* group = start.get()) group->alpha = i;
        if (Image* gauge = img.get()) gauge->setFillAmount(i);
        co_await wait(0.01);
    }
    setActive(LoadingScreen, true);
    object().setActive(false);
}

} // namespace ip
