// The soldier's interface pictures (inventory slot frames, item and weapon icons, the health ring,
// the bullet-stock pictures), drawn in code: each is a few shapes filled with 4 x 4 samples a pixel,
// so the edges come out smooth and the same on every run. draw-icons writes them as the PNG files
// of content/textures/soldier, and the tests check the shipped files against them.
#pragma once

#include <string>
#include <vector>

namespace icons {

struct Icon {
    std::string name; // the file's name without ".png"
    int width = 0, height = 0;
    std::vector<unsigned char> rgba; // rows from the top
};

std::vector<Icon> drawAll();

} // namespace icons
