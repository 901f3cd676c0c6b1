// VESK_PlayerKeysController: the soldier's store of door keys, as level data lists them.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"
#include "soldier/KeyConfig.h"

#include <vector>

namespace ip {

class VESK_PlayerKeysController final : public Behaviour {
    IP_COMPONENT(VESK_PlayerKeysController)
public:
    std::vector<VESK_KeyConfig> Keys;

    // Marks the first key with that id as held and adds to its count, and returns it; an unknown id
    // gives a fresh key record and stores nothing.
    VESK_KeyConfig PickupKey(int qtd, int id);
};

} // namespace ip
