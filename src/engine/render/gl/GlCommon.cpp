/*
 * Builds shader programs, uploads images, caches them by path and counts draw calls for the GL
 * drawers. The cache answers a request with the picture or, when there is none, one shared white
 * pixel, which leaves a colour unchanged when a shader multiplies by it. The functions that touch
 * GL need a current context, and so does the cache's destructor once it holds textures.
 */
#include "engine/render/gl/GlCommon.h"

#include "engine/core/Log.h"
#include "engine/scene/ContentPath.h"

#include <stb_image.h>

namespace ip::gl {

namespace {
std::uint64_t drawCallCount = 0;
} // namespace

std::uint64_t drawCalls() {
    return drawCallCount;
}

void countDrawCall() {
    ++drawCallCount;
}

namespace {

// Returns 0 with `error` filled when the source does not compile; the failed shader is already
// deleted then, and a log longer than 2047 characters is cut.
GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked by this; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("shader program: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

GlTexture uploadRgba(const unsigned char* rgba, int width, int height) {
    GlTexture t;
    t.size = {width, height};
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // No mipmaps are uploaded, and GL's default minifying filter needs them, so the texture would
    // be incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

TextureCache::TextureCache(std::string contentDir) : contentDir_(std::move(contentDir)) {}

TextureCache::~TextureCache() {
    for (auto& [path, t] : textures_)
        if (t.id && t.id != white_.id) glDeleteTextures(1, &t.id);
    if (white_.id) glDeleteTextures(1, &white_.id);
}

// Made on first use, so constructing the cache needs no GL context.
const GlTexture& TextureCache::white() {
    if (!white_.id) {
        const unsigned char pixel[4] = {255, 255, 255, 255};
        white_ = uploadRgba(pixel, 1, 1);
    }
    return white_;
}

const GlTexture& TextureCache::get(const TextureRef& ref) {
    if (ref.empty()) return white();
    auto found = textures_.find(ref.path);
    // An id of 0 remembers a failed load, so the file is neither tried nor logged again.
    if (found != textures_.end()) return found->second.id ? found->second : white();

    GlTexture texture;
    std::string why;
    if (auto file = resolveContentFile(contentDir_, ref.path, why)) {
        int w = 0, h = 0, channels = 0;
        // Asking for 4 channels makes stb_image expand each picture to RGBA, the layout uploadRgba
        // expects.
        unsigned char* pixels = stbi_load(file->string().c_str(), &w, &h, &channels, 4);
        if (pixels) {
            texture = uploadRgba(pixels, w, h);
            stbi_image_free(pixels);
        } else {
            Log::warning("texture " + ref.path + ": " + stbi_failure_reason() + "; drawn plain");
        }
    } else {
        Log::warning("texture " + ref.path + ": " + why + "; drawn plain");
    }
    // Failures are stored too. The reference stays valid while more textures are added, because
    // std::map does not move its elements.
    auto& kept = textures_[ref.path] = texture;
    return kept.id ? kept : white();
}

// A 200 by 100 picture gives 2. The white texture is told by its address, so a failed load gives 0
// and not the 1 of its single pixel.
float TextureCache::aspect(const TextureRef& ref) {
    if (ref.empty()) return 0;
    const GlTexture& t = get(ref);
    if (&t == &white_ || t.size.y == 0) return 0;
    return float(t.size.x) / float(t.size.y);
}

} // namespace ip::gl
