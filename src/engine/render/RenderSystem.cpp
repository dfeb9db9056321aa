/*
 * Draws a world's RenderScene with OpenGL, on a thread that has a current context. install adds
 * the system, and each onRender call refreshes moved instances, reads the light, draws the cameras
 * in order and resolves the multisampled picture. Programs, meshes and textures are built at first
 * use and cached in Impl. The drawing methods share viewProj, the scratch batch and the bound
 * program, so whoever changes the matrix or the lights must clear bound. A warm-up makes small
 * draws ahead of time so that first uses do not stall a frame.
 */
#include "engine/render/RenderSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShake.h"
#include "engine/render/GlShaders.h"
#include "engine/render/GlStrokes.h"
#include "engine/render/ImageFile.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ProceduralArt.h"
#include "engine/render/RenderScene.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StrokeRenderer.h"
#include "engine/render/TrailRenderer.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace eng {
namespace {

#ifdef __EMSCRIPTEN__
// Emscripten builds run on WebGL, so shaders are requested in their OpenGL ES form and install
// asks for a different minimum version.
constexpr bool kGlslEs = true;
#else
constexpr bool kGlslEs = false;
#endif

// CPU time of this thread, milliseconds: the frame's own work, not time spent waiting
// for the rasteriser's threads.
double threadMs() {
    // Thread CPU time stands still while the thread sleeps, so waiting for a buffer swap or for
    // other threads is not counted.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One struct serves all program families. A uniform that a program lacks keeps location -1, which
// glUniform calls ignore, and several callers test for -1 to learn whether the program has that
// feature.
struct Program {
    GLuint id = 0;
    GLint viewProj = -1, texST = -1, color = -1, mainTex = -1, lightDir = -1, lightColor = -1, ambient = -1,
          clipPlane = -1, clipCenter = -1, center = -1, vertical = -1, horizontal = -1, base1 = -1, base2 = -1,
          multiplier = -1, hardEdge = -1, topPlane = -1, edgeColor = -1, edgeWidth = -1, alphaCut = -1;
    mutable int kind = -1; // the kind of drawing its switches were last set for
};

// Gives 0 after logging the driver's message, and the caller must check for it. On success the
// caller owns the shader object.
GLuint compile(GLenum type, const std::string& src, const std::string& name) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::error("render", "shader " + name + " failed: " + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// One mip level: each pixel the rounded mean of a 2x2 box of the level above.
void halve(const uint8_t* from, int w, int h, int channels, std::vector<uint8_t>& to) {
    // Sizes round down but never below 1, so a 5 by 1 level becomes 2 by 1, and the fifth column
    // is left out of the boxes.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    to.assign(static_cast<size_t>(nw) * nh * channels, 0);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // The clamp matters once a side has shrunk to 1: both samples then read the same row
            // or column, and the mean stays correct.
            const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int c = 0; c < channels; ++c) {
                auto at = [&](int px, int py) { return from[(static_cast<size_t>(py) * w + px) * channels + c]; };
                const int sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
                // Adding 2 before dividing by 4 rounds to nearest: 10, 11, 11, 11 sum to 43 and
                // give 11, where plain division would give 10.
                to[(static_cast<size_t>(y) * nw + x) * channels + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
}

// One level of a texture in the driver's format. Coverage is one byte a pixel, read as
// white with that alpha: a swizzle on desktop GL; OpenGL ES has none and takes it as
// luminance and alpha, two bytes.
void uploadLevel(int level, int w, int h, Texture::Format format, const uint8_t* data) {
    if (format == Texture::Format::Rgba) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        return;
    }
    // GL expects rows padded to four bytes by default. One-byte pixels are packed tightly here, so
    // a row of 5 would otherwise be read as 8 and shear the picture. RGBA rows are multiples of
    // four anyway and returned above.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
    // Filled with 255 so the luminance byte is white already; the loop only writes the alpha byte
    // of each pair.
    std::vector<uint8_t> la(static_cast<size_t>(w) * h * 2, 255);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) la[2 * i + 1] = data[i];
    glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, la.data());
#else
    glTexImage2D(GL_TEXTURE_2D, level, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, data);
    // Red, green and blue read as one and alpha reads the stored red channel. The swizzle belongs
    // to the texture object, so the texture must be bound before this call.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The mip chain is filtered here, 2x2 boxes, and sent level by level: a software GL
// builds it with a blit whose shaders it must first compile, a tenth of a second at start.
void uploadWithMipmaps(const Texture& tex) {
    const int channels = tex.channels();
    int w = tex.width(), h = tex.height(), n = 0;
    uploadLevel(0, w, h, tex.format(), tex.pixels().data());
    std::vector<uint8_t> level, next;
    // Runs until both sides are 1: an 8 by 4 texture sends 4 by 2, 2 by 1 and 1 by 1 after level
    // 0, and n ends at 3.
    while (w > 1 || h > 1) {
        // The first pass reads the texture's own pixels because level is still empty. Later passes
        // read the level made before and write into the other vector, since halve cannot work in
        // place.
        halve(n == 0 ? tex.pixels().data() : level.data(), w, h, channels, next);
        level.swap(next);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        uploadLevel(++n, w, h, tex.format(), level.data());
    }
    // Names the last level sent, so the driver treats the chain as complete and does not expect
    // more levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, n);
}

// An empty path means no cache. Being a function's static, it can be set before a RenderSystem
// exists, which is needed for the programs that the constructor builds.
std::filesystem::path& programCacheDir() {
    static std::filesystem::path dir;
    return dir;
}

#ifndef __EMSCRIPTEN__
// Linked programs are kept in the player's cache folder, keyed by their sources and the
// driver, and read back on the next start instead of being compiled again.
bool programBinaries() {
    // The folder is tested on each call, but the driver is asked only once, and not before a
    // folder is set. The question needs a current context.
    if (programCacheDir().empty()) return false;
    static const bool supported = [] {
        if (epoxy_gl_version() < 41 && !epoxy_has_gl_extension("GL_ARB_get_program_binary")) return false;
        GLint formats = 0;
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        // A driver may offer the calls and still list no format, in which case nothing could be
        // saved or loaded.
        return formats > 0;
    }();
    return supported;
}

std::filesystem::path programFile(const gl::ProgramSource& src) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const std::string& text) {
        for (unsigned char c : text) {
            h ^= c;
            h *= 1099511628211ull;
        }
        // A separator closes each text, so "ab" then "c" and "a" then "bc" hash differently. The
        // byte 0xFF does not occur in UTF-8 text.
        h ^= 0xFF;
        h *= 1099511628211ull;
    };
    auto glString = [](GLenum e) {
        const auto* v = reinterpret_cast<const char*>(glGetString(e));
        // glGetString may give null, from which a std::string must not be built.
        return std::string(v ? v : "");
    };
    mix(src.vertex);
    mix(src.fragment);
    // The driver's name and version belong to the key because a binary is only good for the driver
    // that made it. After an update the key changes and the program is compiled anew.
    mix(glString(GL_RENDERER));
    mix(glString(GL_VERSION));
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(h));
    return programCacheDir() / name;
}

GLuint loadProgramBinary(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    uint32_t format = 0;
    // The file starts with four bytes of binary format, followed by the driver's data. A missing
    // or too short file gives 0, and the caller compiles instead.
    if (!in.read(reinterpret_cast<char*>(&format), sizeof format)) return 0;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return 0;
    GLuint id = glCreateProgram();
    glProgramBinary(id, format, bytes.data(), static_cast<GLsizei>(bytes.size()));
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok) return id;
    glDeleteProgram(id); // another driver or a stale file: built again below
    // A refused binary can leave GL errors pending, one per glGetError call. They are drained here
    // because readPixels takes a pending error as its own failure.
    while (glGetError() != GL_NO_ERROR) {
    }
    return 0;
}

void saveProgramBinary(GLuint id, const std::filesystem::path& file) {
    GLint length = 0;
    glGetProgramiv(id, GL_PROGRAM_BINARY_LENGTH, &length);
    // Some linked programs have no binary to give; then nothing is written and the next start
    // compiles again. Failures here do not matter to the running game, whose program is already
    // linked.
    if (length <= 0) return;
    std::vector<char> bytes(static_cast<size_t>(length));
    GLenum format = 0;
    glGetProgramBinary(id, length, nullptr, &format, bytes.data());
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const auto part = file.string() + ".part";
    {
        // The inner scope closes the stream before the rename, so buffered bytes have reached the
        // file by then.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        const uint32_t f = format;
        out.write(reinterpret_cast<const char*>(&f), sizeof f);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return;
    }
    std::filesystem::rename(part, file, ec); // whole or not at all, also with two games starting
}
#else
bool programBinaries() { return false; }
std::filesystem::path programFile(const gl::ProgramSource&) { return {}; }
GLuint loadProgramBinary(const std::filesystem::path&) { return 0; }
void saveProgramBinary(GLuint, const std::filesystem::path&) {}
#endif

// Tries the saved binary first and compiles the sources only when there is none or the driver
// refuses it. Gives 0 when a shader fails to compile, but returns a program that failed to link,
// because link still has to read its log.
GLuint buildProgram(const gl::ProgramSource& src) {
    const bool cached = programBinaries();
    const std::filesystem::path file = cached ? programFile(src) : std::filesystem::path();
    if (cached)
        if (GLuint id = loadProgramBinary(file)) return id;
    GLuint vs = compile(GL_VERTEX_SHADER, src.vertex, src.name), fs = compile(GL_FRAGMENT_SHADER, src.fragment, src.name);
    if (!vs || !fs) return 0;
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
#ifndef __EMSCRIPTEN__
    // The hint must come before glLinkProgram, as it takes effect at linking; without it the
    // driver may not keep a binary to fetch.
    if (cached) glProgramParameteri(id, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#endif
    glLinkProgram(id);
    // The shaders are still attached, so this only marks them: GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok && cached) saveProgramBinary(id, file);
    return id;
}

Program link(const gl::ProgramSource& src) {
    Program p;
    p.id = buildProgram(src);
    // The compile error has been logged already, so the empty Program is returned without a second
    // message.
    if (!p.id) return p;
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        Log::error("render", "program " + src.name + " failed to link: " + log);
        glDeleteProgram(p.id);
        p.id = 0;
        return p;
    }
    // Must follow a successful link, since locations exist only then. Names missing from this
    // program give -1.
    auto u = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.viewProj = u("uViewProj");
    p.texST = u("uTexST");
    p.color = u("uColor");
    p.mainTex = u("uMainTex");
    p.lightDir = u("uLightDir");
    p.lightColor = u("uLightColor");
    p.ambient = u("uAmbient");
    p.clipPlane = u("uClipPlane");
    p.clipCenter = u("uClipCenter");
    p.center = u("uCenter");
    p.vertical = u("uVerticalPlane");
    p.horizontal = u("uHorizontalPlane");
    p.base1 = u("uClipBase1");
    p.base2 = u("uClipBase2");
    p.multiplier = u("uMultiplier");
    p.hardEdge = u("uHardEdge");
    p.topPlane = u("uTopPlane");
    p.alphaCut = u("uAlphaCut");
    p.edgeColor = u("uEdgeColor");
    p.edgeWidth = u("uEdgeWidth");
    return p;
}

// The weak pointer lets the game free a mesh while its GPU copy is cached; purge later sees that
// it has expired and deletes the buffers. count is the number of indices, not triangles.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    std::weak_ptr<Mesh> source;
};

// version is the texture's version at the last upload; a difference makes Impl::texture send the
// pixels again under the same GL name.
struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    std::weak_ptr<Texture> source;
};

// A batch needs its own vertex array because it joins the mesh's buffers with a buffer of
// per-instance data. capacity counts instances, not bytes.
struct GpuBatch {
    GLuint vao = 0, instanceVbo = 0;
    size_t capacity = 0;
    uint64_t meshId = 0;
};

// The multisampled picture, resolved into the platform's framebuffer at the end of a frame.
struct MsaaTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0; // samples: as made, the driver's maximum at most
    // The count that was requested, kept apart from samples. With 8 asked and a maximum of 4,
    // samples is 4; comparing the request with that would rebuild the target every frame.
    int asked = 0;
    bool failed = false; // this driver refused it; draw single-sampled

    void release() {
        // Names are zeroed afterwards, so release can be called again at any time. The failed flag
        // is left alone.
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
        width = height = samples = asked = 0;
    }

    // Ready at this size and sample count; false when it cannot be made.
    bool ensure(int w, int h, int wanted) {
        // One refusal is final for this target, which avoids a new attempt and a new log line each
        // frame.
        if (failed) return false;
        if (fbo && w == width && h == height && wanted == asked) return true;
        release();
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        int n = std::min(wanted, static_cast<int>(most));
        // Fewer than two samples would be no multisampling, so this counts as a refusal rather
        // than making a costly plain target.
        if (n < 2) {
            failed = true;
            return false;
        }
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Leaves the platform's framebuffer bound, so a caller that wants to draw into the target
        // binds it after ensure.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) {
            Log::warning("render", "no multisampled target on this driver; edges stay aliased");
            release();
            failed = true;
            return false;
        }
        width = w;
        height = h;
        samples = n;
        asked = wanted;
        return true;
    }
};

// One transparent thing to draw, sorted back to front.
struct TransparentItem {
    // depth is the distance in front of the camera and order the sorting order, which takes
    // precedence. Exactly one of the two pointers is set and tells how the item is drawn.
    float depth;
    int order;
    Renderer* renderer;
    ParticleSystem* particles;
};

} // namespace

// All GL state behind the public class. The caches live as long as the system, while viewProj, the
// light values, bound and clipOn describe the draw in progress and must match what GL currently
// holds.
struct RenderSystem::Impl {
    bool ok = false;
    std::map<gl::Family, Program> programs;
    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<uint64_t, GpuTexture> textures;
    std::vector<GpuBatch> batches;
    GlStrokes strokes;
    MsaaTarget msaa;
    MsaaTarget warmTarget; // one pixel of the picture's format, for the warm-up draws
    // Samples, linked program, blend, texture.
    std::set<std::tuple<int, int, int, uint64_t>> warmed;
    // A negative value leaves the choice to samplesToDraw; zero or more is an explicit request.
    int wantedSamples = kAutoSamples;
    bool software = false;     // the driver rasterises on the CPU
    bool multisampled = false; // this frame draws into `msaa`
    GLuint quadVao = 0, quadVbo = 0, quadIbo = 0;
    size_t quadIndexCapacity = 0;
    int drawableW = 540, drawableH = 960, vx = 0, vy = 0, vw = 540, vh = 960;
    Stats stats;
    // Shared by all quad drawing to save allocations. Each user clears it first and draws it
    // before another fills it.
    QuadBatch scratch;
    long frames = 0;
    int warmedLoad = 0; // the scene load whose renderers have all been warmed

    // Frame state.
    Mat4 viewProj{1};
    Vec3 lightDir{0.4f, -0.7f, 0.6f};
    Vec3 lightColor{0.8f};
    Vec3 ambient{0.35f, 0.36f, 0.4f};
    // The program in use with its frame uniforms up to date. Null makes the next use call send
    // them all again.
    const Program* bound = nullptr;
    bool clipOn = false;

    // Time spent inside draw, clear and streaming-upload calls: a software GL shades
    // vertices and flushes its queue there, on this thread: the rasteriser's work.
    template <class F>
    void driver(F&& f) {
        // Adds thread time around the callback, so a driver that works on this thread shows up
        // here while one that hands work elsewhere barely does.
        double t0 = threadMs();
        f();
        stats.driverMs += threadMs() - t0;
    }

    // An explicit setting wins, 0 included. Otherwise a CPU rasteriser gets no multisampling,
    // since each sample would cost it processor time, and other drivers get 4.
    int samplesToDraw() const { return wantedSamples >= 0 ? wantedSamples : software ? 0 : 4; }

    const Program& program(gl::Family f) {
        auto it = programs.find(f);
        if (it != programs.end()) return it->second;
        // A failed build is stored too, with id 0, so it is not retried on every draw. References
        // into a std::map survive later inserts, which lets bound keep pointing at an entry.
        return programs[f] = link(gl::programSource(f, kGlslEs));
    }

    // Gives the GL name, uploading at first sight or after a version change; a null texture stands
    // for plain white. It binds the texture only while uploading, so callers bind the result
    // themselves.
    GLuint texture(const std::shared_ptr<Texture>& t) {
        const auto& tex = t ? t : Texture::white();
        GpuTexture& g = textures[tex->id()];
        if (g.id && g.version == tex->version()) return g.id;
        if (!g.id) glGenTextures(1, &g.id);
        g.source = tex;
        g.version = tex->version();
        glBindTexture(GL_TEXTURE_2D, g.id);
        uploadWithMipmaps(*tex);
        // Only after the upload, which reads these pixels for the whole mip chain.
        tex->releasePixels(); // painted art comes back from its painter if ever wanted
        GLint wrap = tex->wrap == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        // Smooth textures blend between mip levels; the others take the nearest pixel of the full
        // size level and ignore the chain.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, tex->filterLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, tex->filterLinear ? GL_LINEAR : GL_NEAREST);
        return g.id;
    }

    GpuMesh& mesh(const std::shared_ptr<Mesh>& m) {
        GpuMesh& g = meshes[m->id];
        // Uploaded once per mesh id, with no version to compare: editing the arrays of a mesh that
        // was drawn already does not reach the GPU under the same id.
        if (g.vao) return g;
        g.source = m;
        size_t n = m->positions.size();
        std::vector<float> data;
        data.reserve(n * 8);
        for (size_t i = 0; i < n; ++i) {
            // Normals and texture coordinates may be missing or shorter than the positions. The
            // gaps are filled so that each vertex still has its eight floats.
            Vec3 nn = i < m->normals.size() ? m->normals[i] : Vec3(0, 0, -1);
            Vec2 uv = i < m->uvs.size() ? m->uvs[i] : Vec2(0);
            data.insert(data.end(), {m->positions[i].x, m->positions[i].y, m->positions[i].z, nn.x, nn.y, nn.z, uv.x, uv.y});
        }
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        bindMeshAttributes();
        glGenBuffers(1, &g.ibo);
        // The index buffer binding is part of the vertex array, so it is made while that is bound.
        // Unbinding the vertex array at the end keeps later buffer calls from changing it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->indices.size() * sizeof(uint32_t)),
                     m->indices.data(), GL_STATIC_DRAW);
        g.count = static_cast<GLsizei>(m->indices.size());
        glBindVertexArray(0);
        return g;
    }

    static void bindMeshAttributes() {
        // Eight floats make 32 bytes: position at 0, normal at 12, texture coordinates at 24. This
        // must match the order in which mesh fills its data, and the wanted vertex buffer must be
        // bound, since each pointer call captures it.
        const GLsizei stride = 8 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    }

    void purge() {
        // Drop GPU copies of meshes and textures nobody holds any more.
        for (auto it = meshes.begin(); it != meshes.end();) {
            // Erasing hands back the next iterator, so the loop advances by itself only when the
            // entry stays.
            if (it->second.source.expired()) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ibo);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.source.expired()) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    const Program& use(Shader::Program p) {
        const Program& prog = program(gl::family(p, kGlslEs));
        // Matrix and light uniforms are stored per program and are sent only when the program
        // changes. Altering those values without clearing bound would leave the old ones in the
        // program already in use.
        if (bound != &prog) {
            glUseProgram(prog.id);
            glUniformMatrix4fv(prog.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
            glUniform3fv(prog.lightDir, 1, glm::value_ptr(lightDir));
            glUniform3fv(prog.lightColor, 1, glm::value_ptr(lightColor));
            glUniform3fv(prog.ambient, 1, glm::value_ptr(ambient));
            glUniform1i(prog.mainTex, 0);
            bound = &prog;
        }
        return prog;
    }

    // Sets depth writing along with blending: opaque draws write depth, see-through ones are
    // tested against it but leave it alone, so they do not hide each other. The depth mask also
    // governs glClear.
    static void blend(Shader::Blend b) {
        if (b == Shader::Blend::Opaque) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
            return;
        }
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        // Colour and alpha have separate factors. Additive light leaves the picture's alpha as it
        // was, while normal blending accumulates it: 0.5 over 0.5 gives 0.75 rather than 0.5.
        if (b == Shader::Blend::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    // The flat program's switches for one of its kinds; a glow's multiplier comes from its material.
    static void setKind(const Program& prog, Shader::Program p) {
        // A program without an alpha cut has no such switches. The rest is skipped when the
        // program was last set for the same kind, because uniforms keep their values between uses.
        if (prog.alphaCut < 0 || prog.kind == static_cast<int>(p)) return;
        prog.kind = static_cast<int>(p);
        // Sprites get a tiny positive threshold; the other kinds get -1, which no alpha value lies
        // below.
        glUniform1f(prog.alphaCut, p == Shader::Program::Sprite ? 0.002f : -1.0f);
        // Back to 1 on each change of kind, so a glow's multiplier does not leak into the next
        // sprite or plain draw of the same program.
        glUniform1f(prog.multiplier, 1.0f);
    }

    // Desktop GL cuts clipped draws by the vertex stage's clip distance; OpenGL ES has none
    // and its clip program discards.
    void clipping(bool on) {
#ifndef __EMSCRIPTEN__
        // Tracks the GL switch to skip repeated calls, so nothing else may toggle the clip
        // distance behind its back.
        if (on == clipOn) return;
        clipOn = on;
        if (on) glEnable(GL_CLIP_DISTANCE0);
        else glDisable(GL_CLIP_DISTANCE0);
#else
        (void)on;
#endif
    }

    // A plain draw's model matrix and tint, as the constant values of the instance attributes.
    static void setInstance(const Mat4& model, const Vec4& tint) {
        // Locations 4 to 7 hold the matrix columns and 8 the tint. Ordinary meshes and quads
        // enable no arrays there, so the shader reads these constants; a batch feeds the same
        // locations from its instance buffer.
        for (int i = 0; i < 4; ++i) glVertexAttrib4fv(4 + i, glm::value_ptr(model[i]));
        glVertexAttrib4fv(8, glm::value_ptr(tint));
    }

    // Uniforms a material sets; returns the program in use.
    const Program& applyMaterial(const Material& m, const Color& tint) {
        // A material without a shader is drawn as lit.
        Shader::Program p = m.shader() ? m.shader()->program() : Shader::Program::Lit;
        const Program& prog = use(p);
        setKind(prog, p);
        Color c = m.color();
        // The renderer's tint is multiplied into the material's colour here. Single meshes pass
        // their colour this way, while batches pass white and carry colours per instance.
        glUniform4f(prog.color, c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a);
        Vec2 s = m.getTextureScale("_MainTex"), o = m.getTextureOffset("_MainTex");
        glUniform4f(prog.texST, s.x, s.y, o.x, o.y);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture(m.mainTexture()));
        auto vec = [&](GLint loc, const char* name) {
            if (loc >= 0) glUniform4fv(loc, 1, glm::value_ptr(m.getVector(name)));
        };
        vec(prog.clipPlane, "_ClipPlane");
        vec(prog.clipCenter, "_ClipCenter");
        vec(prog.center, "_Center");
        vec(prog.vertical, "_VerticalPlane");
        vec(prog.horizontal, "_HorizontalPlane");
        vec(prog.base1, "_ClipBase1");
        vec(prog.base2, "_ClipBase2");
        // Set for each glow material, since two glows can share the program and kind yet differ in
        // strength, and setKind would see no change.
        if (p == Shader::Program::Glow)
            glUniform1f(prog.multiplier, m.hasProperty("_Multiplier") ? m.getFloat("_Multiplier") : 1.0f);
        if (p == Shader::Program::Clip) {
            const Vec4 plane = m.getVector("_ClipPlane");
            // A plane of zero length cuts nothing, so a clip material without a plane is drawn
            // whole. The plane need not have unit length for this test.
            clipping(glm::dot(Vec3(plane), Vec3(plane)) > 0);
        } else {
            clipping(false);
        }
        // Only programs with an edge uniform come in here. A material that names no edge colour
        // uses its own colour without the renderer's tint.
        if (prog.edgeColor >= 0) {
            Color e = m.hasProperty("_EdgeColor") ? m.getColor("_EdgeColor") : c;
            glUniform4f(prog.edgeColor, e.r, e.g, e.b, e.a);
            glUniform1f(prog.edgeWidth, m.hasProperty("_EdgeWidth") ? m.getFloat("_EdgeWidth") : 0.18f);
        }
        return prog;
    }

    // Wholly on the side its clip plane cuts away: every pixel would be discarded. A bike in
    // a portal is drawn twice, each copy mostly cut away, and a software GL shades every
    // vertex on the calling thread.
    static bool clippedAway(MeshRenderer& r, const Material& m, const Mesh& data) {
        // Answers true only when certain; any doubt gives false and the mesh is drawn as usual.
        if (!m.shader() || m.shader()->program() != Shader::Program::Clip) return false;
        const Vec3 plane(m.getVector("_ClipPlane"));
        // Without a plane nothing is cut, and bounds of no size say nothing about where the mesh
        // is.
        if (glm::dot(plane, plane) <= 0 || data.boundsMin == data.boundsMax) return false;
        const Vec3 center(m.getVector("_ClipCenter"));
        const Mat4 toWorld = r.transform().localToWorldMatrix();
        for (int i = 0; i < 8; ++i) {
            // The three bits of i pick the maximum or minimum per axis: i = 5 takes the largest x,
            // the smallest y and the largest z.
            const Vec3 corner(i & 1 ? data.boundsMax.x : data.boundsMin.x, i & 2 ? data.boundsMax.y : data.boundsMin.y,
                              i & 4 ? data.boundsMax.z : data.boundsMin.z);
            // The positive side of the plane is cut away. One corner on or behind it keeps the
            // mesh; if all eight lie beyond, so does the whole box. With normal (0, 0, 1) through
            // z = 2, a box from z = 3 to 4 is skipped.
            if (glm::dot(Vec3(toWorld * Vec4(corner, 1)) - center, plane) <= 1e-4f) return false;
        }
        return true;
    }

    void drawMesh(MeshRenderer& r, const Material& m, bool cull = true) {
        const auto& data = r.meshData();
        if (!data || data->indices.empty()) return;
        // The warm-up passes cull as false, because there the draw itself is wanted even when
        // nothing of it would show.
        if (cull && clippedAway(r, m, *data)) return;
        GpuMesh& g = mesh(data);
        const Program& prog = applyMaterial(m, r.color);
        const Mat4 model = r.transform().localToWorldMatrix();
        // The tint is white because applyMaterial has already put the renderer's colour into the
        // material's uniform.
        setInstance(model, Vec4(1));
        if (prog.topPlane >= 0) {
            // The depth below the top of the mesh's bounds, in world units, as a plane in world space.
            const Vec4 row = glm::row(glm::inverse(model), 1);
            // The length of the matrix's second column is how far one local unit of height reaches
            // in the world.
            const float scale = glm::length(Vec3(model[1]));
            // The inverse's second row turns a world point into its local height, and the plane
            // computes scale times (top - height). With scale 2, no offset and a top of 1, it is
            // (0, -1, 0, 2): a point at world height 1 lies 1 below the top.
            glUniform4f(prog.topPlane, -scale * row.x, -scale * row.y, -scale * row.z, scale * (data->boundsMax.y - row.w));
        }
        glBindVertexArray(g.vao);
        driver([&] { glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr); });
        ++stats.drawCalls;
        stats.triangles += g.count / 3;
    }

    void drawBatch(size_t index, RenderScene::InstanceBatch& b) {
        // GPU batches use the same index as the scene's list, so the two correspond only while the
        // scene keeps its batches in place.
        if (batches.size() <= index) batches.resize(index + 1);
        GpuBatch& g = batches[index];
        if (b.matrices.empty() || !b.mesh || b.mesh->indices.empty()) return;
        GpuMesh& gm = mesh(b.mesh);
        const size_t stride = sizeof(Mat4) + sizeof(Vec4);
        // Needed on first use and when the slot holds another mesh, because the vertex array
        // remembers which mesh buffers its attributes read.
        if (!g.vao || g.meshId != b.mesh->id) {
            if (!g.vao) {
                glGenVertexArrays(1, &g.vao);
                glGenBuffers(1, &g.instanceVbo);
            }
            g.meshId = b.mesh->id;
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, gm.vbo);
            bindMeshAttributes();
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gm.ibo);
            glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
            // One instance is five groups of four floats, 80 bytes: the matrix columns at 0, 16,
            // 32 and 48 and the colour at 64, for locations 4 to 8.
            for (int i = 0; i < 5; ++i) {
                glEnableVertexAttribArray(4 + i);
                glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<void*>(i * sizeof(Vec4)));
                // A divisor of 1 advances these attributes once per instance instead of once per
                // vertex.
                glVertexAttribDivisor(4 + i, 1);
            }
            // The instance buffer may have no storage yet, so the branch below must allocate and
            // fill it whatever the dirty range says.
            b.resized = true;
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
        auto pack = [&](size_t from, size_t to) {
            std::vector<float> data;
            data.reserve((to - from) * 20);
            for (size_t i = from; i < to; ++i) {
                const float* mp = glm::value_ptr(b.matrices[i]);
                data.insert(data.end(), mp, mp + 16);
                data.insert(data.end(), {b.colors[i].x, b.colors[i].y, b.colors[i].z, b.colors[i].w});
            }
            return data;
        };
        if (b.resized || g.capacity < b.matrices.size()) {
            // Follows the vector's reserved size rather than its length, so the buffer is remade
            // about as rarely as the vector grows. With 65 copies and room for 128, it takes 128
            // times 80, or 10240 bytes.
            g.capacity = std::max<size_t>(64, b.matrices.capacity());
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.capacity * stride), nullptr, GL_DYNAMIC_DRAW);
            auto data = pack(0, b.matrices.size());
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
            b.resized = false;
        } else if (b.dirtyBegin < b.dirtyEnd) {
            // Removals can leave the range reaching past the end. If slots 8 and 9 were marked and
            // only 8 copies remain, the range shrinks to nothing and no upload is made.
            size_t end = std::min(b.dirtyEnd, b.matrices.size());
            if (b.dirtyBegin < end) {
                auto data = pack(b.dirtyBegin, end);
                glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(b.dirtyBegin * stride),
                                static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data());
            }
        }
        // Cleared after the upload, so a second camera drawing the batch sends nothing again. A
        // batch that no camera draws never gets here and keeps its changes noted.
        b.dirtyBegin = b.dirtyEnd = 0;
        applyMaterial(*b.material, Color(1, 1, 1, 1));
        driver([&] {
            glDrawElementsInstanced(GL_TRIANGLES, gm.count, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b.matrices.size()));
        });
        ++stats.drawCalls;
        stats.instances += static_cast<int>(b.matrices.size());
        stats.triangles += gm.count / 3 * static_cast<int>(b.matrices.size());
    }

    // Draws a batch of quads with the sprite program and the given matrix, one call per run. It
    // leaves the last run's blending in force, so callers that go on with opaque work must set
    // that again.
    void drawQuads(const QuadBatch& q, const Mat4& vp) {
        if (q.empty()) return;
        if (!quadVao) {
            glGenVertexArrays(1, &quadVao);
            glGenBuffers(1, &quadVbo);
            glGenBuffers(1, &quadIbo);
            glBindVertexArray(quadVao);
            glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
            const GLsizei stride = sizeof(QuadVertex);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(QuadVertex, position)));
            // Quads carry no normals; with the array off the shader reads the constant that is set
            // next.
            glDisableVertexAttribArray(1);
            glVertexAttrib3f(1, 0, 0, -1);
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(QuadVertex, color)));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
        }
        glBindVertexArray(quadVao);
        size_t quads = q.quadCount();
        // Index data depends only on the number of quads, so it is rebuilt only to grow, to twice
        // the need and at least 1024 quads. Going to 1025 quads needs 6150 indices and makes room
        // for 12300.
        if (quads * 6 > quadIndexCapacity) {
            quadIndexCapacity = std::max<size_t>(quads * 6 * 2, 6 * 1024);
            std::vector<uint32_t> idx(quadIndexCapacity);
            for (size_t i = 0; i < quadIndexCapacity / 6; ++i) {
                uint32_t b = static_cast<uint32_t>(i * 4);
                // Two triangles share the diagonal from the first to the third corner: quad 1
                // gives 4, 5, 6 and 4, 6, 7.
                uint32_t k[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
                std::copy(k, k + 6, idx.begin() + static_cast<long>(i * 6));
            }
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        driver([&] {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(q.vertices().size() * sizeof(QuadVertex)),
                         q.vertices().data(), GL_STREAM_DRAW);
        });
        Mat4 saved = viewProj;
        viewProj = vp;
        // The sprite program may be bound already with the old matrix; clearing bound makes use
        // send the new one. The same is done at the end so the restored matrix reaches whatever is
        // drawn next.
        bound = nullptr;
        const Program& prog = use(Shader::Program::Sprite);
        setKind(prog, Shader::Program::Sprite);
        clipping(false);
        // The vertices are already in their final space, so the model matrix is the identity.
        setInstance(Mat4(1), Vec4(1));
        glUniform4f(prog.color, 1, 1, 1, 1);
        glUniform4f(prog.texST, 1, 1, 0, 0);
        glActiveTexture(GL_TEXTURE0);
        for (const auto& run : q.runs()) {
            blend(run.additive ? Shader::Blend::Additive : Shader::Blend::Alpha);
            glBindTexture(GL_TEXTURE_2D, texture(run.texture));
            // The last argument is a byte offset into the index buffer: a run starting at quad 10
            // begins at 10 * 6 * 4 = 240.
            driver([&] {
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quadCount * 6), GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<size_t>(run.firstQuad) * 6 * sizeof(uint32_t)));
            });
            ++stats.drawCalls;
            stats.triangles += static_cast<int>(run.quadCount * 2);
        }
        viewProj = saved;
        bound = nullptr;
        // Mesh vertices have no colour at location 3 and read this constant, so it is put back to
        // white after the quads used an array there.
        glVertexAttrib4f(3, 1, 1, 1, 1);
    }

    void clear(const Camera& cam) {
        // With "none" the camera draws over the colours and depth of those before it; with "depth"
        // it keeps the colours but is not hidden by earlier cameras.
        if (cam.clear == "none") return;
        if (cam.clear == "depth") {
            glClear(GL_DEPTH_BUFFER_BIT);
            return;
        }
        const Color& c = cam.backgroundColor;
        glClearColor(c.r, c.g, c.b, 1);
        driver([&] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); });
        if (cam.clear != "sky") return;
        // A soft gradient: the background colour at the top, paler toward the bottom.
        scratch.clear();
        // Corners already in clip space, drawn with an identity matrix, so they fill the view
        // whatever the camera does. The depth of 0.999 sits just inside the far end.
        Vec3 corners[4] = {{-1, -1, 0.999f}, {1, -1, 0.999f}, {1, 1, 0.999f}, {-1, 1, 0.999f}};
        scratch.add(art::texture("sky"), corners, Vec2(0), Vec2(1), c.toVec4());
        // Over the depth just cleared the test always passes; drawn with the settings of a
        // world sprite, a software GL builds no code of its own for it.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        drawQuads(scratch, Mat4(1));
        glDepthMask(GL_TRUE);
    }

    void drawSprite(SpriteRenderer& s, const Camera&) {
        if (!s.sprite) return;
        scratch.clear();
        // The rectangle runs from -half to half, so a sprite is centred on its transform.
        Vec2 half = s.drawSize() * 0.5f;
        // A flip swaps the texture coordinates and leaves the corners alone, so the winding of the
        // quad does not change.
        Vec2 uv0(s.flipX ? 1 : 0, s.flipY ? 1 : 0), uv1(s.flipX ? 0 : 1, s.flipY ? 0 : 1);
        Color c = s.color;
        if (!s.sharedMaterials.empty() && s.sharedMaterials[0]) {
            Color m = s.sharedMaterials[0]->color();
            c = Color(c.r * m.r, c.g * m.g, c.b * m.b, c.a * m.a);
        }
        scratch.addRect(s.sprite->texture, s.transform().localToWorldMatrix(), -half, half, uv0, uv1, c.toVec4());
        drawQuads(scratch, viewProj);
    }

    void drawTrail(TrailRenderer& t, const Camera& cam) {
        const auto& pts = t.points();
        // One point has no direction and no length to draw.
        if (pts.size() < 2) return;
        std::vector<Vec3> left, right;
        std::vector<Vec4> colors;
        double now = t.now();
        Vec3 view = cam.transform().forward();
        for (size_t i = 0; i < pts.size(); ++i) {
            // The direction spans both neighbours, which smooths the bends; the ends have only
            // one. Of four points, the first uses 1 - 0, the second 2 - 0 and the last 3 - 2.
            Vec3 dir = pts[std::min(i + 1, pts.size() - 1)].position - pts[i > 0 ? i - 1 : 0].position;
            // At right angles to both the path and the view, so the ribbon turns its width toward
            // the camera.
            Vec3 side = math::normalized(glm::cross(dir, view));
            // Age runs from 0 at birth to 1 at the end of the trail's time: with a time of 2, a
            // point born half a second ago has 0.25. A time of zero or less counts as fully aged,
            // avoiding the division.
            float age = t.time > 0 ? math::clamp01(static_cast<float>((now - pts[i].born) / t.time)) : 1;
            // Halved because the width is laid out to both sides of the point.
            float w = math::lerp(t.startWidth, t.endWidth, age) * 0.5f;
            left.push_back(pts[i].position - side * w);
            right.push_back(pts[i].position + side * w);
            Color a = t.startColor, b = t.endColor;
            Color m = t.drawMaterial(0)->color();
            colors.emplace_back(math::lerp(a.r, b.r, age) * m.r, math::lerp(a.g, b.g, age) * m.g,
                                math::lerp(a.b, b.b, age) * m.b, math::lerp(a.a, b.a, age) * m.a);
        }
        scratch.clear();
        scratch.addStrip(t.drawMaterial(0)->mainTexture(), left, right, colors);
        drawQuads(scratch, viewProj);
    }

    void drawParticles(ParticleSystem& p, const Camera& cam) {
        if (p.particles().empty()) return;
        scratch.clear();
        Quat r = cam.transform().rotation();
        // The camera's own right and up axes span each quad, so particles face the camera from any
        // angle.
        Vec3 right = r * Vec3(1, 0, 0), up = r * Vec3(0, 1, 0);
        auto tex = p.sprite ? p.sprite->texture : art::texture("particle");
        for (const Particle& q : p.particles()) {
            Vec3 h = right * (q.size * 0.5f), v = up * (q.size * 0.5f);
            if (q.rotation != 0) {
                const float a = q.rotation * math::kDeg2Rad, c = std::cos(a), s = std::sin(a);
                // Both axes are turned from their old values, so the first is kept before it is
                // overwritten.
                const Vec3 h0 = h;
                h = h0 * c + v * s;
                v = v * c - h0 * s;
            }
            Vec3 c[4] = {q.position - h - v, q.position + h - v, q.position + h + v, q.position - h + v};
            scratch.add(tex, c, Vec2(0), Vec2(1), q.color.toVec4(), p.additive);
        }
        drawQuads(scratch, viewProj);
    }

    void drawStrokes(const std::vector<StrokeRenderer*>& list) {
        if (list.empty()) return;
        const Program& prog = use(Shader::Program::Stroke);
        // Without multisampling there is no coverage to soften the rim with, so the shader is told
        // to use a hard edge.
        glUniform1f(prog.hardEdge, multisampled ? 0.0f : 1.0f);
        clipping(false);
        glDisable(GL_CULL_FACE);
        // Turns the fragment's alpha into a share of covered samples, which smooths edges without
        // blending or sorting. It is switched off after the loop so that other draws keep their
        // alpha.
        if (multisampled) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        for (StrokeRenderer* s : list) {
            if (s->pieces().empty()) continue;
            Color c = s->drawMaterial(0)->color();
            glUniform4f(prog.color, c.r * s->color.r, c.g * s->color.g, c.b * s->color.b, 1);
            // sync must come before draw, as it brings the stroke's GPU copy up to date. The frame
            // number goes along with it, and onRender later purges strokes by frame.
            stats.strokePiecesUploaded += static_cast<int>(strokes.sync(*s, frames));
            int triangles = 0;
            driver([&] { triangles = strokes.draw(*s); });
            ++stats.drawCalls;
            stats.triangles += triangles;
        }
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glEnable(GL_CULL_FACE);
    }

    // Draws one camera's view in a fixed order: opaque meshes, instance batches, strokes, then
    // everything see-through sorted by order and depth, and finally the overlays that belong to
    // this camera. See-through things come late because they are tested against the depth that the
    // opaque ones wrote.
    void drawCamera(RenderScene& scene, const Camera& cam) {
        viewProj = cam.viewProjection();
        if (cam.gameObject().tag() == "MainCamera") {
            const Vec2 shake = CameraShake::offset(*cam.world());
            const Vec3 by = cam.transform().right() * shake.x + cam.transform().up() * shake.y;
            // Moving the world by the opposite of the shake looks the same as moving the camera,
            // and leaves its transform untouched. Only the camera tagged MainCamera shakes.
            if (shake != Vec2(0)) viewProj = cam.projectionMatrix() * cam.viewMatrix() * glm::translate(Mat4(1), -by);
        }
        bound = nullptr;
        clear(cam);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glVertexAttrib4f(3, 1, 1, 1, 1);
        blend(Shader::Blend::Opaque);
        Mat4 view = cam.viewMatrix();
        std::vector<TransparentItem> transparent;
        // The camera looks along negative z in view space, so the sign is turned to make greater
        // values farther away.
        auto eyeDepth = [&](const Transform& t) { return -(view * Vec4(t.position(), 1)).z; };
        std::vector<MeshRenderer*> toBatch;
        std::vector<StrokeRenderer*> strokeList;
        for (Renderer* r : scene.renderers()) {
            if (!cam.drawsLayer(r->gameObject().layer())) continue;
            if (auto* sr = dynamic_cast<StrokeRenderer*>(r)) {
                strokeList.push_back(sr);
                continue;
            }
            if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
                if (mr->instanced) {
                    // Switched to instancing after it was enabled: drawn from its batch from now on.
                    toBatch.push_back(mr);
                    continue;
                }
                // A renderer with no materials still gets one pass, with whatever drawMaterial(0)
                // provides.
                size_t n = std::max<size_t>(1, mr->materialCount());
                bool anyTransparent = false;
                for (size_t i = 0; i < n; ++i) {
                    const Material& m = *mr->drawMaterial(i);
                    // Decided per material: a mesh with one opaque and one see-through material
                    // draws the first now and the second in the sorted pass. A renderer alpha
                    // below 1 sends all of its materials there.
                    if (m.shader()->transparent() || mr->color.a < 1) {
                        anyTransparent = true;
                        continue;
                    }
                    drawMesh(*mr, m);
                }
                if (anyTransparent) transparent.push_back({eyeDepth(r->transform()), r->sortingOrder, r, nullptr});
            } else {
                transparent.push_back({eyeDepth(r->transform()), r->sortingOrder, r, nullptr});
            }
        }
        // Done after the walk over the renderers and before the batches are drawn, so whatever
        // changes in the batches shows in this same frame.
        for (MeshRenderer* mr : toBatch) mr->refreshInstance();
        auto& batchesData = scene.batches();
        for (size_t i = 0; i < batchesData.size(); ++i) {
            auto& b = batchesData[i];
            if (!cam.drawsLayer(b.layer) || !b.material) continue;
            // See-through batches are blended but not sorted: they are drawn here, in list order,
            // ahead of strokes and the sorted items.
            if (b.material->shader()->transparent()) blend(b.material->shader()->blend());
            drawBatch(i, b);
            blend(Shader::Blend::Opaque);
        }
        drawStrokes(strokeList);
        for (ParticleSystem* p : scene.particleSystems()) {
            // Zero or more replaces the object's own layer. Particles drawn by the interface are
            // left out here so that they do not appear twice.
            int layer = p->layerOverride >= 0 ? p->layerOverride : p->gameObject().layer();
            if (cam.drawsLayer(layer) && !p->particles().empty() && !p->drawnByInterface)
                transparent.push_back({eyeDepth(p->transform()), 0, nullptr, p});
        }
        std::stable_sort(transparent.begin(), transparent.end(), [](const TransparentItem& a, const TransparentItem& b) {
            // The sorting order wins over distance: order 0 at depth 2 is drawn before order 1 at
            // depth 9. Within one order the farthest comes first, and the stable sort keeps equal
            // items in list order, which avoids flicker.
            if (a.order != b.order) return a.order < b.order;
            return a.depth > b.depth;
        });
        // Sprites, trails and particles are flat and may show either side, so culling is off
        // except for meshes.
        glDisable(GL_CULL_FACE);
        for (auto& item : transparent) {
            if (item.particles) {
                drawParticles(*item.particles, cam);
            } else if (auto* mr = dynamic_cast<MeshRenderer*>(item.renderer)) {
                glEnable(GL_CULL_FACE); // without it a see-through box adds its back faces too
                for (size_t i = 0; i < std::max<size_t>(1, mr->materialCount()); ++i) {
                    const Material& m = *mr->drawMaterial(i);
                    // Opaque materials of this mesh were drawn in the first pass.
                    if (!m.shader()->transparent() && mr->color.a >= 1) continue;
                    // An opaque shader lands here only through the renderer's alpha, and its own
                    // blend mode would ignore that alpha.
                    blend(m.shader()->transparent() ? m.shader()->blend() : Shader::Blend::Alpha);
                    drawMesh(*mr, m);
                }
                glDisable(GL_CULL_FACE);
            } else if (auto* sr = dynamic_cast<SpriteRenderer*>(item.renderer)) {
                drawSprite(*sr, cam);
            } else if (auto* tr = dynamic_cast<TrailRenderer*>(item.renderer)) {
                drawTrail(*tr, cam);
            }
        }
        // Also turns depth writing back on. glClear obeys the depth mask, so the next camera could
        // not clear its depth otherwise.
        blend(Shader::Blend::Opaque);
        drawOverlays(scene, &cam);
    }

    void drawOverlays(RenderScene& scene, const Camera* cam) {
        scratch.clear();
        Vec2 screen(vw, vh);
        // All sources add to one batch in list order, so later ones cover earlier ones and
        // neighbours with the same texture can share a draw call.
        for (OverlaySource* o : scene.overlays()) o->buildOverlay(cam, screen, scratch);
        if (scratch.empty()) return;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // Maps pixels straight to the viewport, with the origin at the bottom left. Depth testing
        // is off because the order of the quads alone decides what covers what.
        drawQuads(scratch, glm::ortho(0.0f, screen.x, 0.0f, screen.y, -1.0f, 1.0f));
        glEnable(GL_DEPTH_TEST);
        blend(Shader::Blend::Opaque);
    }
};

// Needs a current GL context. The lit and flat programs are built at once, so a driver that cannot
// build them is known through ok; the other families are linked when first used.
RenderSystem::RenderSystem() : mImpl(std::make_unique<Impl>()) {
    mImpl->ok = true;
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    mImpl->software = isSoftwareRenderer(name ? name : "");
    for (auto f : {gl::Family::Lit, gl::Family::Flat})
        if (!mImpl->program(f).id) mImpl->ok = false;
}

RenderSystem::~RenderSystem() {
    // The context may already be gone at exit; GL objects die with it.
}

bool RenderSystem::ok() const { return mImpl->ok; }

// Zero and one both mean no multisampling, because onRender asks for a target only from two
// samples up.
void RenderSystem::setSamples(int samples) { mImpl->wantedSamples = samples < 0 ? kAutoSamples : samples; }

bool RenderSystem::softwareRenderer() const { return mImpl->software; }

bool RenderSystem::isSoftwareRenderer(const std::string& glRenderer) {
    std::string name = glRenderer;
    // Lowered first so the search below ignores case. The cast to unsigned char matters, as
    // tolower is undefined for negative values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "swiftshader", "basic render driver"})
        if (name.find(cpu) != std::string::npos) return true;
    return false;
}

// Reports the count the driver granted in the last frame, which can be lower than the one
// requested.
int RenderSystem::samples() const { return mImpl->multisampled ? mImpl->msaa.samples : 0; }

void RenderSystem::setProgramCache(const std::filesystem::path& dir) { programCacheDir() = dir; }

void RenderSystem::setViewport(int dw, int dh, int x, int y, int w, int h) {
    mImpl->drawableW = dw;
    mImpl->drawableH = dh;
    mImpl->vx = x;
    mImpl->vy = y;
    // At least one pixel, so a minimised window does not lead to a zero size in the screen size or
    // the read-back.
    mImpl->vw = std::max(1, w);
    mImpl->vh = std::max(1, h);
}

void RenderSystem::onRender() {
    Impl& d = *mImpl;
    d.stats = Stats{};
    World& w = *world();
    // A scene that started without the warm-up (the first one, loaded before its first
    // frame) has it after its first picture, a little each frame, so none stalls.
    if (d.warmedLoad != w.sceneLoadCount() && d.frames > 0 && warm(kWarmPerFrame, false))
        d.warmedLoad = w.sceneLoadCount();
    // Resets what the warm-up above has counted, while the number of warmed settings remains
    // readable. The submit timer starts after it for the same reason.
    d.stats.drawCalls = d.stats.triangles = d.stats.instances = 0; // the frame's own
    double t0 = threadMs();
    RenderScene& scene = RenderScene::of(w);
    // Before the cameras, so they all see the same positions and each moved matrix is recomputed
    // only once.
    scene.syncMovedInstances();
    w.input().screenSize = Vec2(d.vw, d.vh);
    if (Light* l = scene.light()) {
        d.lightDir = math::normalized(l->direction());
        d.lightColor = Vec3(l->color.r, l->color.g, l->color.b) * l->intensity;
        // The ambient colour is taken as it is; intensity scales only the direct light.
        d.ambient = Vec3(l->ambient.r, l->ambient.g, l->ambient.b);
    } else {
        // Written again each frame without a light, or the values of a light that has since gone
        // would remain.
        d.lightDir = math::normalized(Vec3(0.4f, -0.7f, 0.6f));
        d.lightColor = Vec3(0.8f);
        d.ambient = Vec3(0.35f, 0.36f, 0.4f);
    }
    // Letterbox bars, then the game's area: drawn multisampled when the driver allows,
    // resolved into the platform's framebuffer at the end.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glClear is confined by the scissor, so it must be off for the bars around the picture to be
    // cleared.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, d.drawableW, d.drawableH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The target covers the whole drawable and the picture keeps its place in it:
    // OpenGL ES (WebGL 2) resolves a multisampled target only into the same rectangle.
    const int samples = d.samplesToDraw();
    // The flag holds for the whole frame, and strokes and the resolve go by it. A refusal by the
    // driver falls back to drawing straight into the platform's framebuffer.
    d.multisampled = samples >= 2 && d.msaa.ensure(d.drawableW, d.drawableH, samples);
    if (!d.multisampled && d.msaa.fbo) d.msaa.release(); // switched off: its memory goes too
    if (d.multisampled) glBindFramebuffer(GL_FRAMEBUFFER, d.msaa.fbo);
    glViewport(d.vx, d.vy, d.vw, d.vh);
    // Keeps each camera's clear inside the game's area; the viewport alone does not limit glClear.
    glEnable(GL_SCISSOR_TEST);
    glScissor(d.vx, d.vy, d.vw, d.vh);
    for (Camera* cam : scene.cameras()) d.drawCamera(scene, *cam);
    // A null camera asks for the canvases that lie over everything, so this comes after the last
    // camera.
    d.drawOverlays(scene, nullptr);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    if (d.multisampled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaa.fbo);
        // Source and destination rectangles are identical, as a multisample resolve requires.
        // Depth is not copied because nothing reads it afterwards.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        d.driver([&] {
            glBlitFramebuffer(d.vx, d.vy, d.vx + d.vw, d.vy + d.vh, d.vx, d.vy, d.vx + d.vw, d.vy + d.vh,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        });
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // A purge walks the whole cache, so it runs only every 600 frames. Strokes are given the frame
    // number 600 back as their limit.
    if (++d.frames % 600 == 0) {
        d.purge();
        d.strokes.purge(d.frames - 600);
    }
    d.stats.submitMs = threadMs() - t0;
}

// A software GL builds the code for each program, blend and texture setting at the first
// draw that uses it, for the format it draws into. Every renderer of the scene, active
// or not, draws once here into one pixel of that format, so a coin burst, an explosion
// or the goal's confetti costs nothing more on the frame it first appears: a one-pixel
// multisampled target, or the window's picture under an empty scissor. The driver builds
// the code when the draw is made, so no pixel is touched and nothing waits for the
// picture the frame has just drawn.
void RenderSystem::onSceneStarted() {
    // An unlimited budget covers the whole scene in one go, interface included, since a pause is
    // less noticeable at the start of a scene than during play.
    warm(std::numeric_limits<int>::max(), true);
    mImpl->warmedLoad = world()->sceneLoadCount();
}

// Returns true when nothing is left to do, or when it cannot be done, so onRender stops asking.
// False means it should be called again, because the budget ran out or no frame has been drawn
// yet.
bool RenderSystem::warm(int budget, bool withInterface) {
    Impl& d = *mImpl;
    if (d.multisampled) {
        // Uses the picture's actual sample count, since the built code depends on it. When even
        // one pixel cannot be made, trying again would not help.
        if (!d.warmTarget.ensure(1, 1, d.msaa.samples)) return true;
        glBindFramebuffer(GL_FRAMEBUFFER, d.warmTarget.fbo);
        glViewport(0, 0, 1, 1);
        glDisable(GL_SCISSOR_TEST);
    } else {
        if (d.frames == 0) return false; // no picture yet, nor its format
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(d.vx, d.vy, 1, 1);
        glEnable(GL_SCISSOR_TEST);
        // An empty scissor rectangle lets the draws go through the driver while the visible
        // picture stays as it is.
        glScissor(d.vx, d.vy, 0, 0);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glVertexAttrib4f(3, 1, 1, 1, 1);
    const Mat4 saved = d.viewProj;
    d.viewProj = Mat4(1);
    d.bound = nullptr;
    // Covers all of clip space with the identity matrix, so the quad fills the one-pixel viewport.
    const Vec3 pixel[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // What the built code depends on; each such setting is drawn once in the system's life.
    const int samples = d.multisampled ? d.msaa.samples : 0;
    auto fresh = [&](Shader::Program p, Shader::Blend b, const std::shared_ptr<Texture>& t) {
        const Texture& tex = t ? *t : *Texture::white();
        // Tested before the insert: a setting recorded without being drawn would be skipped for
        // good.
        if (budget <= 0) return false;
        // Per texture, not per wrap and filter: a software GL's sampling code also follows
        // its size and levels. A draw whose code exists already costs only the draw.
        const bool is =
            d.warmed.insert({samples, static_cast<int>(gl::family(p, kGlslEs)), static_cast<int>(b), tex.id()}).second;
        // Only a newly inserted setting uses up budget. Ones that are already known cost a lookup,
        // so later passes move quickly over what earlier ones did.
        if (is) {
            --budget;
            ++d.stats.warmed;
        }
        return is;
    };
    auto pixelQuad = [&](const std::shared_ptr<Texture>& tex, bool additive) {
        d.scratch.clear();
        d.scratch.add(tex, pixel, Vec2(0), Vec2(1), Vec4(1), additive);
        d.drawQuads(d.scratch, Mat4(1));
    };
    auto quad = [&](const std::shared_ptr<Texture>& tex, bool additive) {
        if (fresh(Shader::Program::Sprite, additive ? Shader::Blend::Additive : Shader::Blend::Alpha, tex))
            pixelQuad(tex, additive);
    };
    for (const auto& root : world()->roots())
        root->visit(true, [&](GameObject& g) {
            for (const auto& comp : g.components()) {
                if (auto* mr = dynamic_cast<MeshRenderer*>(comp.get())) {
                    for (size_t i = 0; i < std::max<size_t>(1, mr->materialCount()); ++i) {
                        const Material& mat = *mr->drawMaterial(i);
                        // Guards against a null shader, which applyMaterial draws as lit and which
                        // therefore counts as opaque here.
                        const bool see = mat.shader() && mat.shader()->transparent();
                        if (!fresh(mat.shader() ? mat.shader()->program() : Shader::Program::Lit,
                                   see ? mat.shader()->blend() : Shader::Blend::Opaque, mat.mainTexture()))
                            continue;
                        glEnable(GL_CULL_FACE);
                        Impl::blend(see ? mat.shader()->blend() : Shader::Blend::Opaque);
                        // An instanced copy too: its batch's program and pixel code are the same.
                        d.drawMesh(*mr, mat, false);
                    }
                } else if (auto* sr = dynamic_cast<SpriteRenderer*>(comp.get())) {
                    glDisable(GL_CULL_FACE);
                    if (sr->sprite) quad(sr->sprite->texture, false);
                } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp.get())) {
                    glDisable(GL_CULL_FACE);
                    quad(ps->sprite ? ps->sprite->texture : art::texture("particle"), ps->additive);
                } else if (auto* tr = dynamic_cast<TrailRenderer*>(comp.get())) {
                    glDisable(GL_CULL_FACE);
                    quad(tr->drawMaterial(0)->mainTexture(), false);
                } else if (dynamic_cast<StrokeRenderer*>(comp.get())) {
                    if (!fresh(Shader::Program::Stroke, Shader::Blend::Opaque, nullptr)) continue;
                    pixelQuad(nullptr, false); // leaves the pixel's quad in the quad buffer
                    // Drawing the quad left blending on and cleared bound, so the opaque state is
                    // set again and use sends the identity matrix to the stroke program.
                    Impl::blend(Shader::Blend::Opaque);
                    const Program& prog = d.use(Shader::Program::Stroke);
                    d.clipping(false);
                    glUniform1f(prog.hardEdge, d.multisampled ? 0.0f : 1.0f);
                    glDisable(GL_CULL_FACE);
                    if (d.multisampled) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
                    glBindVertexArray(d.quadVao);
                    // Draws the first quad of the buffer with the stroke program and the same
                    // switches as drawStrokes, so the driver meets that combination without
                    // needing any real stroke.
                    d.driver([&] { glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr); });
                    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
                }
            }
            // Ends the walk once the budget is spent.
            return budget > 0;
        });
    // A pass that used its last unit says false even if nothing was left. The next one then finds
    // every setting known, spends nothing and says true.
    const bool done = budget > 0;
    // The interface as it stands, drawn the way frames draw it.
    if (withInterface) {
        RenderScene& scene = RenderScene::of(*world());
        for (Camera* cam : scene.cameras()) d.drawOverlays(scene, cam);
        d.drawOverlays(scene, nullptr);
    }
    // Multisampled warm-ups switched the scissor off at the start, so only the other path has to
    // do it here.
    if (!d.multisampled) glDisable(GL_SCISSOR_TEST);
    // The warm-up can run between frames or just before one, so the matrix is put back and bound
    // cleared to keep its identity matrix out of later draws.
    d.viewProj = saved;
    d.bound = nullptr;
    Impl::blend(Shader::Blend::Opaque);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return done;
}

const RenderSystem::Stats& RenderSystem::stats() const { return mImpl->stats; }

// Reads the game's area from the framebuffer that is bound, which after onRender is the platform's
// own. Call it before the buffers are swapped, as their content is undefined afterwards. GL
// delivers the bottom row first.
bool RenderSystem::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) const {
    width = mImpl->vw;
    height = mImpl->vh;
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(mImpl->vx, mImpl->vy, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return glGetError() == GL_NO_ERROR;
}

bool RenderSystem::writeScreenshot(const std::string& path) const {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!readPixels(px, w, h)) {
        Log::error("render", "cannot read the frame for \"" + path + "\"");
        return false;
    }
    return writePng(path, w, h, px);
}

// Blocks until the driver has finished all the drawing sent so far, for callers that measure or
// read the result.
void RenderSystem::finish() const { glFinish(); }

// Gives the world's existing system when there is one, so calling it twice is harmless. Without a
// usable context it gives null and adds nothing, and the world runs on without a picture.
RenderSystem* RenderSystem::install(World& world) {
    if (auto* s = world.system<RenderSystem>()) return s;
    // epoxy reports the version of the current context; 0 without one.
    int version = 0;
    try {
        version = epoxy_gl_version();
    } catch (...) {
        version = 0;
    }
    // epoxy reports ten times the major version plus the minor, so 3.3 is 33. The 0 left by a
    // missing context fails this test as well.
    if (version < (kGlslEs ? 30 : 33)) { // OpenGL ES 3.0 (WebGL 2) or OpenGL 3.3
        Log::warning("render", std::string("no ") + (kGlslEs ? "WebGL 2" : "OpenGL 3.3") + " context; drawing nothing");
        return nullptr;
    }
    auto& s = world.addSystem<RenderSystem>();
    // The system is still added and returned in that case, so callers who care must ask ok
    // themselves.
    if (!s.ok()) Log::error("render", "shaders failed to build; the picture will be missing");
    return &s;
}

} // namespace eng
