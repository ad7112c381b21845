#pragma once

#include "gfx/ValueType.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Buffer;
class FrameBuffer;
class ShaderProgram;
class Texture;
enum class TextureFormat : int;

// The numbers of these enumerations are stored in documents and pass nodes.
enum class FaceMode : int { CullFront = 0, CullBack = 1, NoCulling = 2 };
enum class BlendMode : int { None = 0, Additive = 1, Alpha = 2 };
// Any value outside the three draws points.
enum class PrimitiveType : int { Triangles = 0, Lines = 1, LineStrip = 2 };

// The part of the GL state a pass owns.
struct RenderState {
    bool depthTest = false;
    FaceMode faceMode = FaceMode::NoCulling;
    BlendMode blendMode = BlendMode::None;
};

// What the driver allows for the targets the engine draws into, read once
// when the device is made. 0 where the context could not be asked (no 4.5
// entry points).
struct DeviceLimits {
    int maxTextureSize = 0;         // GL_MAX_TEXTURE_SIZE, either side of a 2D texture
    int maxRenderbufferSize = 0;    // GL_MAX_RENDERBUFFER_SIZE
    int maxFramebufferWidth = 0;    // GL_MAX_FRAMEBUFFER_WIDTH
    int maxFramebufferHeight = 0;   // GL_MAX_FRAMEBUFFER_HEIGHT
    int maxSamples = 0;             // GL_MAX_SAMPLES
    int maxColorTextureSamples = 0; // GL_MAX_COLOR_TEXTURE_SAMPLES
    int maxDepthTextureSamples = 0; // GL_MAX_DEPTH_TEXTURE_SAMPLES

    // The largest width x height a colour or depth texture attached to a
    // framebuffer can have: the smaller of the texture and framebuffer limits.
    int MaxTargetWidth() const;
    int MaxTargetHeight() const;
    // The most samples a multisampled colour and depth texture can both have.
    int MaxTargetSamples() const;
    // For messages: "textures up to 16384 x 16384 pixels (GL_MAX_TEXTURE_SIZE),
    // framebuffers up to 16384 x 16384, renderbuffers up to 16384
    // (GL_MAX_RENDERBUFFER_SIZE), 4 samples (GL_MAX_SAMPLES 4)".
    std::string Describe() const;
};

// The bindings the device caches, by kind (see OpenGLAPI::ChangedBehindCache).
enum class CachedBinding : int {
    FrameBuffer,  // the framebuffer bound for drawing and reading
    VertexArrays, // the array and element buffers and the attribute arrays
    Textures,     // the active unit and the 2D and multisampled textures of every unit
};

// What the device believes OpenGL's state to be. Every field starts at the
// value a fresh GL context holds, so a default-made DeviceState describes GL
// right after a reset has issued it; the one exception is the clear colour,
// which GL starts at transparent black and the engine only ever sets opaque.
// Unknown in a name, a unit or a flag that can hold it means "not known": the
// next request for it reaches GL whatever it asks for.
struct DeviceState {
    static constexpr int Unknown = -1;
    static constexpr int TextureUnitCount = 48;
    static constexpr int AttributeCount = 16;

    // Where an attribute array points: the array buffer bound when it was set,
    // its components, offset and stride.
    struct AttributePointer {
        int buffer = 0;
        int components = 4;
        int offset = 0;
        int stride = 0;
        bool operator==(const AttributePointer&) const = default;
    };
    struct AttributeArray {
        int enabled = 0; // 1, 0 or Unknown
        AttributePointer pointer;
        bool operator==(const AttributeArray&) const = default;
    };

    bool depthTest = false;
    FaceMode faceMode = FaceMode::NoCulling;
    // The mode the last pass asked for, and whether GL_BLEND is on: None
    // turns blending off and leaves the function, so the two differ.
    BlendMode blendMode = BlendMode::None;
    bool blendEnabled = false;
    bool colorWrites = true;
    int clearColor = 0x000000; // 0xRRGGBB, alpha 1

    int frameBuffer = 0;
    int vertexBuffer = 0;
    int indexBuffer = 0;
    int activeTextureUnit = 0;
    int textures[TextureUnitCount] = {};
    int multisampleTextures[TextureUnitCount] = {};
    AttributeArray attributes[AttributeCount] = {};
};

// The one object through which the engine changes OpenGL state. It mirrors
// the drawing state it last set (DeviceState) and skips calls that would
// change nothing, so nothing else may bind framebuffers, array or element
// buffers or textures, or touch culling, blending or the depth test; code
// that had to (a library, a raw GL call) says so with ChangedBehindCache.
class OpenGLAPI {
public:
    static constexpr int TextureUnitCount = DeviceState::TextureUnitCount;

    // Needs a current GL context. Reports the GL version and warns below 4.5;
    // it is built in every case.
    OpenGLAPI();
    ~OpenGLAPI();
    OpenGLAPI(const OpenGLAPI&) = delete;
    OpenGLAPI& operator=(const OpenGLAPI&) = delete;

    // Brings GL and the cache to DeviceState's starting values, whatever GL
    // held before: culling, blending and the depth test off, the clear colour
    // black, depth and colour writes on, the window's framebuffer, no buffers
    // or textures bound, unit 0 active, every attribute array off.
    void ResetRenderState();
    // Something changed bindings of this kind without the device: the cache
    // forgets them, so the next bind of each reaches GL.
    void ChangedBehindCache(CachedBinding binding);

    void SetFaceMode(FaceMode mode);
    void SetBlendMode(BlendMode mode);
    void ApplyRenderState(const RenderState& state);
    // Off, draws and clears leave every colour channel of the bound target
    // as it was and write depth alone.
    void SetColorWrites(bool on);
    // rgb packed as 0xRRGGBB; alpha is always 1.
    void SetClearColor(int rgb);
    // 0 is the window.
    void BindFrameBuffer(int frameBuffer);
    void BindVertexBuffer(const std::shared_ptr<Buffer>& buffer);
    // Binds the texture (null unbinds the unit's 2D target) and points the
    // sampler uniform of the program in use at the unit. Units 0 to 47.
    void BindTexture(int samplerLocation, const std::shared_ptr<Texture>& texture, int unit);

    void Clear(bool color, bool depth, int rgb);
    void SetViewport(int x, int y, int width, int height, float nearZ, float farZ);
    // The lower-left width x height texels of level 0 of one plain texture
    // into another of the same format, bit for bit: a copy that needs no
    // framebuffer and no filtering, where a blit of equal rectangles would
    // give the same bytes at the cost of a draw.
    void CopyTexture(const Texture& source, const Texture& destination, int width, int height);
    // Colour only, linear filtering; 0 names the window.
    void BlitFrameBuffer(int source, int destination, int srcX0, int srcY0, int srcX1, int srcY1, int dstX0,
                         int dstY0, int dstX1, int dstY1);
    // Instanced draw: indexed with 32-bit indices when the index buffer exists
    // on the GPU, else count vertices from 0.
    void Draw(const std::shared_ptr<Buffer>& indexBuffer, int count, PrimitiveType primitive, int instances);
    // The uniform buffer goes to binding point 0, where every engine program
    // reads its "Uniforms" block.
    void UseProgram(const std::shared_ptr<ShaderProgram>& program,
                    const std::shared_ptr<Buffer>& uniformBuffer);
    // A null buffer leaves the binding alone.
    void BindStorageBuffer(int bindingIndex, const std::shared_ptr<Buffer>& buffer);
    // Float attribute of 1 to 4 components from the bound vertex buffer.
    void EnableVertexAttribute(int location, ValueType type, int offset, int stride);
    // Turns off an attribute array a mesh does not supply, so that it can not
    // read through the pointer a previous mesh left (its buffer may be gone).
    void DisableVertexAttribute(int location);

    // Null, after logging the driver's messages, when a stage does not
    // compile or the program does not link.
    std::shared_ptr<ShaderProgram> CreateShaderFromSource(const char* vertexText, const char* fragmentText);

    // pixels holds width x height pixels in blue-green-red-alpha order, first
    // row at t = 0, TextureBytesPerPixel(format) bytes each; it may be null
    // and is ignored for multisampled textures. The new texture stays bound
    // on unit 0.
    std::shared_ptr<Texture> CreateTexture(int width, int height, TextureFormat format, const void* pixels,
                                           bool multisample, bool repeat, bool mipmap);
    // Deletes the name and forgets every cache entry that holds it.
    void DeleteTexture(unsigned int handle);
    // Reads level 0 of a plain texture as 8-bit blue, green, red, alpha, rows
    // from the bottom of the image up: width x height x 4 bytes into data.
    // False (logged) for a multisampled texture or a buffer too small.
    bool ReadTextureBGRA(const Texture& texture, void* data, size_t size);
    // Returns when every command issued so far has been carried out.
    void Finish();

    // Any of the three may be null; an incomplete framebuffer is logged and
    // still returned.
    std::shared_ptr<FrameBuffer> CreateFrameBuffer(const std::shared_ptr<Texture>& depth,
                                                   const std::shared_ptr<Texture>& color0,
                                                   const std::shared_ptr<Texture>& color1);
    // Deletes the name (the FrameBuffer that owns it does this as it goes)
    // and forgets the binding that holds it.
    void DeleteFrameBuffer(int frameBuffer);
    // Deletes a buffer name and forgets the array and element bindings that
    // hold it, so that a recycled name is bound again.
    void DeleteBuffer(unsigned int handle);

    const DeviceLimits& Limits() const { return limits; }

    // How many GL calls the cached setters have issued since construction;
    // lets tests see that an unchanged state reaches no GL.
    uint64_t CachedCallCount() const { return cachedCallCount; }
    // What the device believes GL holds; for tests that compare it with GL.
    const DeviceState& CachedState() const { return state; }

private:
    // The one compare-then-set step of every cached setter: when value
    // differs from entry, entry takes it and issue makes the GL calls and
    // returns how many it made; an equal value reaches no GL. force issues
    // whatever entry holds, for a value the cache cannot vouch for.
    template <typename T, typename Issue>
    void Update(T& entry, const T& value, Issue&& issue, bool force = false) {
        if (entry == value && !force) {
            return;
        }
        entry = value;
        cachedCallCount += static_cast<uint64_t>(issue());
    }
    void MakeTextureUnitActive(int unit);
    void SetBlendEnabled(bool on);

    DeviceState state;
    // A core profile has no default vertex array state; one object bound for
    // the whole run stands in for it, made again at every reset.
    unsigned int vertexArray = 0;
    uint64_t cachedCallCount = 0;
    DeviceLimits limits;
};

// The process-wide device: made by EngineStartup, destroyed by
// EngineShutdown, null outside that span.
extern std::unique_ptr<OpenGLAPI> TheDevice;
