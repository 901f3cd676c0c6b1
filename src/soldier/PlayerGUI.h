// VESK_PlayerGUI: the soldier's heads-up display: a radial health ring that runs from one colour at
// no health to another at full health, the icon of the weapon in hand, its bullet counter
// ("left / in the boxes") with a picture of the stock, and a notice of the last pick-up that shows
// for two seconds. The scene's display registers itself in `Instance` when it is created.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"

#include <string>
#include <vector>

namespace ip {

class Image;
class RawImage;
class Text;
class VESK_PlayerController;

class VESK_PlayerGUI final : public Behaviour {
    IP_COMPONENT(VESK_PlayerGUI)
public:
    static Handle<VESK_PlayerGUI> Instance;

    Handle<VESK_PlayerController> PController;
    Handle<Text> Bullets;
    Handle<RawImage> Weapon;
    std::vector<TextureRef> WeaponBullets;
    Handle<RawImage> WeaponBulletsSource;
    Handle<RawImage> PickupMessage;
    Handle<RawImage> PickupMessageTexture;
    Handle<Text> PickupMessageObjectName;

    void ShowPickupObject(const TextureRef& tex, const std::string& name);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;

    // Set in the level.
    Handle<Image> HealthCircle;
    Color start = Color::black();
    Color end = Color::white();

private:
    Routine showPickupMessage();
    void chooseBulletStock(int bulletsLeft, int maxBullets, int boxes);
};

} // namespace ip
