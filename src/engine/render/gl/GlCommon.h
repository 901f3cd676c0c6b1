// What the GL drawers share: shader programs built from source, and textures loaded from content
// files once and kept by path. Needs a current GL context; only backends include this.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Texture.h"

#include <epoxy/gl.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace ip::gl {

// Draw calls made through the GL drawers since the program started; a frame's count is the
// difference between two readings.
std::uint64_t drawCalls();
void countDrawCall();

// A linked program, or 0 with `error` holding the compiler's or linker's log.
GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

struct GlTexture {
    GLuint id = 0;
    glm::ivec2 size{0};
};

class TextureCache {
public:
    explicit TextureCache(std::string contentDir);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture for a content file; an empty reference, a path leaving the content folder or a
    // file that cannot be read gives the plain white texture (a missing file is logged once).
    const GlTexture& get(const TextureRef& ref);
    const GlTexture& white();
    // Width over height of the file's picture; 0 when unknown.
    float aspect(const TextureRef& ref);

private:
    std::string contentDir_;
    std::map<std::string, GlTexture> textures_;
    GlTexture white_;
};

// Uploads RGBA8 rows (top row first) as a texture with linear filtering and clamped edges.
GlTexture uploadRgba(const unsigned char* rgba, int width, int height);

} // namespace ip::gl
