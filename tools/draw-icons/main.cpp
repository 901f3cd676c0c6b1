// draw-icons DIR: writes the soldier's interface pictures as PNG files into DIR
// (content/textures/soldier).
#include "Icons.h"

#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-icons DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The error code keeps this from throwing; a directory that could not be made shows up when
    // the first picture fails to write.
    std::filesystem::create_directories(dir, ec);
    for (const icons::Icon& icon : icons::drawAll()) {
        const std::filesystem::path file = dir / (icon.name + ".png");
        // Four channels a pixel and a row stride of width * 4 match the unpadded rows in rgba. A
        // zero result means failure.
        if (!stbi_write_png(file.string().c_str(), icon.width, icon.height, 4, icon.rgba.data(),
                            icon.width * 4)) {
            std::fprintf(stderr, "draw-icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
