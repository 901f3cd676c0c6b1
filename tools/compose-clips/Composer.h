// Composer: builds the humanoid clips of content/clips/ from key poses and gait parameters, so ~40
// clips stay consistent (same rig, same conventions) and a gait change is one number. Each clip comes
// out as the text of its file; the tests check that the shipped files are exactly that.
#pragma once

#include <string>
#include <vector>

namespace composer {

struct ClipFile {
    std::string name; // file name under content/clips, without ".json"
    std::string text;
};

std::vector<ClipFile> composeAll();

} // namespace composer
