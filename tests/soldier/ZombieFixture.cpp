/*
 * Routes each "ReceiveDamage" message to the probe, which records it.
 */
#include "soldier/ZombieFixture.h"

#include "engine/scene/Fields.h"

namespace ip::test {

void StrikeProbe::describe(Fields<StrikeProbe>& f) {
    f.message("ReceiveDamage", &StrikeProbe::take);
}

} // namespace ip::test
