// VESK_KeyConfig: one door key the soldier can hold, a plain record of the key store.
#pragma once

#include "engine/render/Texture.h"

#include <string>

namespace ip {

struct VESK_KeyConfig {
    int KeyId = 0;
    std::string KeyName = "Master Key";
    std::string KeyDescription = "A door key";
    bool HasKey = false;
    int Quantity = 0;
    TextureRef KeyGUI;
    TextureRef KeyTextureToPickup;

    static constexpr bool kLevelRecord = true;
    template <class Self, class V> static void members(Self& s, V&& visit) {
        visit("KeyId", s.KeyId);
        visit("KeyName", s.KeyName);
        visit("KeyDescription", s.KeyDescription);
        visit("HasKey", s.HasKey);
        visit("Quantity", s.Quantity);
        visit("KeyGUI", s.KeyGUI);
        visit("KeyTextureToPickup", s.KeyTextureToPickup);
    }
};

} // namespace ip
