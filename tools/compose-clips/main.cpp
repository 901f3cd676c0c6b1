// compose-clips DIR: writes every clip the motion composer makes into DIR (content/clips).
#include "Composer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose-clips DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto& clip : composer::composeAll()) {
        // Binary mode keeps the line ends exactly as composed on every platform, and truncation
        // drops what a longer older file would leave behind.
        std::ofstream out(dir / (clip.name + ".json"), std::ios::binary | std::ios::trunc);
        out << clip.text;
        // A failed open leaves the stream in a failed state too, so this check covers both.
        if (!out.flush()) {
            std::fprintf(stderr, "compose-clips: cannot write %s\n", (dir / (clip.name + ".json")).c_str());
            return 1;
        }
    }
    return 0;
}
