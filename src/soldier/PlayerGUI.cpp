/*
 * Polls for most of what it shows: each frame onFrame reads the weapon in hand and the health
 * through PController and writes them into the interface widgets, so nothing has to announce a
 * change. Pick-up notices are pushed in by ShowPickupObject instead and taken down later by a
 * routine. The counter is settled before the stock picture, because the picture depends on whether
 * the counter is showing.
 */
#include "soldier/PlayerGUI.h"

#include "engine/core/SceneObject.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"
#include "soldier/PlayerController.h"
#include "soldier/Utils.h"
#include "soldier/WeaponController.h"

#include <algorithm>

namespace ip {

Handle<VESK_PlayerGUI> VESK_PlayerGUI::Instance;

namespace {

constexpr float kPickupNoticeSeconds = 2;

} // namespace

void VESK_PlayerGUI::describe(Fields<VESK_PlayerGUI>& f) {
    using T = VESK_PlayerGUI;
    f.field("PController", &T::PController)
        .field("Bullets", &T::Bullets)
        .field("Weapon", &T::Weapon)
        .field("WeaponBullets", &T::WeaponBullets)
        .field("WeaponBulletsSource", &T::WeaponBulletsSource)
        .field("HealthCircle", &T::HealthCircle)
        .field("start", &T::start)
        .field("end", &T::end)
        .field("PickupMessage", &T::PickupMessage)
        .field("PickupMessageTexture", &T::PickupMessageTexture)
        .field("PickupMessageObjectName", &T::PickupMessageObjectName);
    f.classField("Instance", &T::Instance);
    f.classReset([] { Instance = nullptr; });
}

void VESK_PlayerGUI::onCreate() {
    Instance = this;
}

void VESK_PlayerGUI::onStart() {
    // Radial fill lets setFillAmount in onFrame draw health as part of a circle.
    if (Image* ring = HealthCircle.get()) {
        ring->filled = true;
        ring->fillMethod = FillMethod::Radial360;
        ring->fillOrigin = 0;
    }
}

void VESK_PlayerGUI::onFrame() {
    const VESK_PlayerController* pc = PController.get();
    if (!pc) return;
    const VESK_WeaponController* wc = pc->PWController.get();
    const VESK_WeaponConfig* w = wc ? wc->CurrentSelectedWeapon : nullptr;
    Text* bullets = Bullets.get();
    RawImage* icon = Weapon.get();
    if (w) {
        if (bullets) {
            // With 12 loaded and 3 boxes of 30 this reads "12 / 90"; the product is taken in 64
            // bits so that large level values do not overflow int.
            bullets->text = std::to_string(w->BulletsLeft) + " / " +
                            std::to_string(1LL * w->BulletBoxCount * w->MaxBullets);
            VESK_Utils::SetShown(bullets, w->BulletType != VESK_BulletType::Type::None);
        }
        if (!w->WeaponGUI.empty()) {
            if (icon) icon->texture = w->WeaponGUI;
            VESK_Utils::SetShown(icon, true);
        } else {
            // A weapon without an icon loses its counter too, whatever its bullet type decided
            // above.
            VESK_Utils::SetShown(bullets, false);
            VESK_Utils::SetShown(icon, false);
        }
    } else {
        if (icon) icon->texture = {};
        VESK_Utils::SetShown(icon, false);
        VESK_Utils::SetShown(bullets, false);
    }

    if (Image* ring = HealthCircle.get()) {
        // A zero maximum counts as no health instead of being divided by. At 25 of 100 the colour
        // is a quarter of the way from start to end; its share is clamped because a hit can take
        // Health below zero.
        const float a = pc->MaxHealth != 0 ? pc->Health / pc->MaxHealth : 0;
        ring->setFillAmount(a);
        const float t = std::clamp(a, 0.0f, 1.0f);
        ring->color = {math::lerp(start.r, end.r, t), math::lerp(start.g, end.g, t),
                       math::lerp(start.b, end.b, t), math::lerp(start.a, end.a, t)};
    }

    if (bullets && bullets->enabled() && w)
        chooseBulletStock(w->BulletsLeft, w->MaxBullets, w->BulletBoxCount);
    else if (RawImage* stock = WeaponBulletsSource.get(); stock && !WeaponBullets.empty())
        stock->texture = WeaponBullets.front();
}

void VESK_PlayerGUI::chooseBulletStock(int bulletsLeft, int maxBullets, int boxes) {
    RawImage* stock = WeaponBulletsSource.get();
    if (WeaponBullets.empty() || !stock) return;
    // The total number of rounds is the index, held to the list: with 5 pictures, 2 loaded and one
    // box of 30 give 32, so index 4. An empty list must be turned away first, or the upper bound
    // would be -1.
    const long long n = std::clamp<long long>(static_cast<long long>(bulletsLeft) + 1LL * maxBullets * boxes,
                                              0, static_cast<long long>(WeaponBullets.size()) - 1);
    stock->texture = WeaponBullets[static_cast<std::size_t>(n)];
}

void VESK_PlayerGUI::ShowPickupObject(const TextureRef& tex, const std::string& name) {
    if (RawImage* notice = PickupMessage.get()) {
        notice->object().setActive(true);
        notice->setEnabled(true);
    }
    if (RawImage* picture = PickupMessageTexture.get()) picture->texture = tex;
    if (Text* label = PickupMessageObjectName.get()) label->text = name;
    // Each notice runs out on its own: a second pick-up inside the two seconds is hidden with the first.
    startRoutine(showPickupMessage());
}

Routine VESK_PlayerGUI::showPickupMessage() {
    co_await wait(kPickupNoticeSeconds);
    // The handle is looked up again because the notice may have gone during the wait.
    if (RawImage* notice = PickupMessage.get()) {
        notice->setEnabled(false);
        notice->object().setActive(false);
    }
}

} // namespace ip
