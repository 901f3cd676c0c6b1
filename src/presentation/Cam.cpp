#include "presentation/Cam.h"

namespace ip {

void Cam::describe(Fields<Cam>& f) {
    f.classField("gameState", &Cam::gameState);
    f.classReset([] { gameState = "mainMenu"; });
}

} // namespace ip
