/*
 * Records picked-up keys in the list's existing entries without ever adding one, and hands back a
 * copy, so changing the result leaves the stored record alone.
 */
#include "soldier/PlayerKeysController.h"

#include "engine/scene/Fields.h"
#include "soldier/Record.h"

namespace ip {

void VESK_PlayerKeysController::describe(Fields<VESK_PlayerKeysController>& f) {
    f.field("Keys", &VESK_PlayerKeysController::Keys);
}

VESK_KeyConfig VESK_PlayerKeysController::PickupKey(int qtd, int id) {
    for (VESK_KeyConfig& key : Keys)
        if (key.KeyId == id) {
            key.HasKey = true;
            key.Quantity += qtd;
            return key;
        }
    return VESK_KeyConfig{};
}

} // namespace ip
