/*
 * Tests the device's GL state cache on a live context. Most setters compare the request with a
 * cached DeviceState and make GL calls only on a change, and CachedCallCount counts the calls that
 * got through. Tests usually start with ResetRenderState so the cache and GL agree, count calls
 * with CallsMadeBy, then read GL back with glGet queries to show GL holds what the cache claims.
 * Others cover startup, names forgotten when objects are deleted, ChangedBehindCache after raw GL
 * calls, texture binding per target, blits, copies and logged refusals.
 */
#include "gfx/OpenGLAPI.h"
#include "gfx/Buffer.h"
#include "gfx/FrameBuffer.h"
#include "gfx/ShaderProgram.h"
#include "gfx/Texture.h"
#include "session/Engine.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"
#include "support/OffscreenTarget.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Reads one integer of live GL state, to compare with what the cache claims.
GLint GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Calls the device and returns how many GL calls its cache let through.
template <typename F> uint64_t CallsMadeBy(F&& action) {
    // The counter's difference across the action; turning culling on from off counts 2, as the
    // next test shows.
    uint64_t before = TheDevice->CachedCallCount();
    action();
    return TheDevice->CachedCallCount() - before;
}

} // namespace

TEST(OpenGLAPI, StartupReportsTheVersionAndAcceptsTheContext) {
    REQUIRE_DEVICE();
    LogCapture capture;
    // Shuts the engine down first so startup runs again under the log capture; the device is null
    // in between.
    EngineShutdown();
    EXPECT_EQ(TheDevice, nullptr);
    EngineStartup();
    ASSERT_NE(TheDevice, nullptr);
    // Startup logs the version it found and none of its refusal messages.
    EXPECT_TRUE(capture.Has(LogLevel::Info, "OpenGL version 4.5 found."));
    EXPECT_FALSE(capture.Contains("Sorry"));
    EXPECT_FALSE(capture.Contains("Cannot initialize OpenGL."));
    // The known initial state.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_TRUE(depthMask);
    // A vertex array object is bound at startup.
    EXPECT_NE(GetInt(GL_VERTEX_ARRAY_BINDING), 0);
}

TEST(OpenGLAPI, FaceModeReachesGLOnlyOnChange) {
    REQUIRE_DEVICE();
    TheDevice->ResetRenderState();
    // Culling is off after a reset, so asking for no culling reaches no GL.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetFaceMode(FaceMode::NoCulling); }), 0u);
    // Turning culling on costs two calls: the enable and the face.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetFaceMode(FaceMode::CullFront); }), 2u);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetFaceMode(FaceMode::CullFront); }), 0u);
    // Switching the face while culling stays on costs two calls as well.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetFaceMode(FaceMode::CullBack); }), 2u);
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_BACK);
    // A value outside the enumeration is remembered but changes nothing.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetFaceMode(static_cast<FaceMode>(7)); }), 0u);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // From the out-of-range value back to no culling costs one call, the disable, since culling
    // was still on in GL.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetFaceMode(FaceMode::NoCulling); }), 1u);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST(OpenGLAPI, BlendEnableIsTrackedApartFromTheMode) {
    REQUIRE_DEVICE();
    TheDevice->ResetRenderState();
    // From no blending, Additive needs the enable and the blend function: two calls.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetBlendMode(BlendMode::Additive); }), 2u);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE);
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetBlendMode(BlendMode::Additive); }), 0u);
    // Only the function changes: no second enable.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetBlendMode(BlendMode::Alpha); }), 1u);
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    // Turning blending off is the one disable; the blend function is left as it was.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetBlendMode(BlendMode::None); }), 1u);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetBlendMode(BlendMode::None); }), 0u);
}

// Colour writes go off and on once each, and a reset turns them on whatever
// GL was left with.
TEST(OpenGLAPI, ColorWritesReachGLOnlyWhenTheyChange) {
    REQUIRE_DEVICE();
    TheDevice->ResetRenderState();
    GLboolean mask[4] = {};
    // Writes are on after a reset, so true reaches no GL; false costs the single mask call.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetColorWrites(true); }), 0u);
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetColorWrites(false); }), 1u);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0] | mask[1] | mask[2] | mask[3], GL_FALSE);
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetColorWrites(false); }), 0u);
    // The reset turns writes back on in GL even though the cache had them off.
    TheDevice->ResetRenderState();
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0] & mask[1] & mask[2] & mask[3], GL_TRUE);
}

TEST(OpenGLAPI, RenderStateAppliesDepthFaceAndBlend) {
    REQUIRE_DEVICE();
    TheDevice->ResetRenderState();
    RenderState state{true, FaceMode::CullBack, BlendMode::Alpha};
    // depth enable + func, cull enable + face, blend enable + func
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->ApplyRenderState(state); }), 6u);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // The same state again reaches no GL.
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->ApplyRenderState(state); }), 0u);
    // The default RenderState turns all three off: one disable each and no function calls.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->ApplyRenderState(RenderState{}); }), 3u);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST(OpenGLAPI, ClearColourIsCachedAndClearWithoutFlagsStillSetsIt) {
    REQUIRE_DEVICE();
    TheDevice->ResetRenderState();
    // 0 is the clear colour after a reset, so setting it again is skipped.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetClearColor(0); }), 0u);
    // Clear with neither flag clears nothing but still sets the new colour: one call.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->Clear(false, false, 0x3366ff); }), 1u);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // The colour is 0xRRGGBB, each byte divided by 255: 0x33 red, 0x66 green, 0xff blue giving
    // 1.0; alpha is 1.
    EXPECT_FLOAT_EQ(clear[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(clear[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(clear[2], 1.0f);
    EXPECT_FLOAT_EQ(clear[3], 1.0f);
    // The colour is cached by the clear, so setting the same one afterwards is skipped.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetClearColor(0x3366ff); }), 0u);
}

// A reset binds the window in GL whatever was bound there, so the cache's 0
// is true: binding the window again reaches no GL, any other target does.
TEST(OpenGLAPI, AfterAResetTheWindowIsBoundInGLAsInTheCache) {
    REQUIRE_DEVICE();
    OffscreenTarget target(4, 4);
    // Binds the target with raw GL, behind the cache, so only the reset's own bind can leave 0 in
    // GL.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target.frameBuffer));
    TheDevice->ResetRenderState();
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(CallsMadeBy([] { TheDevice->BindFrameBuffer(0); }), 0u);
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->BindFrameBuffer(target.frameBuffer); }), 1u);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), target.frameBuffer);
    // Going back to the window is a real call once the cache holds the target.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->BindFrameBuffer(0); }), 1u);
}

// Everything the cache mirrors is changed behind the device's back; after a
// reset GL holds exactly what the cache claims, read back field by field.
TEST(OpenGLAPI, ResetLeavesGLHoldingWhatTheCacheClaims) {
    REQUIRE_DEVICE();
    OffscreenTarget target(4, 4);
    // A multisampled texture, to fill the multisample target of the units below.
    auto multisampled = TheDevice->CreateTexture(2, 2, TextureFormat::RGBA8, nullptr, true, false, false);
    auto buffer = std::make_shared<Buffer>(64);
    const GLuint name = buffer->Handle();
    TheDevice->ApplyRenderState(RenderState{true, FaceMode::CullFront, BlendMode::Alpha});
    TheDevice->SetColorWrites(false);
    TheDevice->SetClearColor(0x123456);
    // Raw GL from here on, so the cache sees none of these changes.
    glDepthMask(GL_FALSE);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target.frameBuffer));
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    // The first, a middle and the last unit each get a 2D and a multisample texture.
    for (int unit : {0, 9, OpenGLAPI::TextureUnitCount - 1}) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, target.color->handle);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, multisampled->handle);
    }
    glEnableVertexAttribArray(2);
    // Enables attribute 2 as three floats with stride 12 at byte offset 4 into the bound buffer.
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(std::uintptr_t{4}));
    // Drains the errors of the raw calls so the final check sees only the reset's.
    while (glGetError() != GL_NO_ERROR) {
    }

    TheDevice->ResetRenderState();
    const DeviceState& cached = TheDevice->CachedState();
    const DeviceState fresh;
    EXPECT_EQ(cached.frameBuffer, fresh.frameBuffer) << "a reset is the starting state";
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, cached.depthTest);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, cached.faceMode != FaceMode::NoCulling);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, cached.blendEnabled);
    EXPECT_EQ(cached.blendMode, BlendMode::None);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean channel : mask) {
        EXPECT_EQ(channel == GL_TRUE, cached.colorWrites);
    }
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_TRUE(depthMask);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // The cached clear colour, split into bytes as in the clear test, must be what GL holds.
    EXPECT_EQ(clear[0], static_cast<float>((cached.clearColor >> 16) & 0xff) / 255.0f);
    EXPECT_EQ(clear[1], static_cast<float>((cached.clearColor >> 8) & 0xff) / 255.0f);
    EXPECT_EQ(clear[2], static_cast<float>(cached.clearColor & 0xff) / 255.0f);
    EXPECT_EQ(clear[3], 1.0f);

    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), cached.frameBuffer);
    EXPECT_EQ(GetInt(GL_READ_FRAMEBUFFER_BINDING), cached.frameBuffer);
    EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), cached.vertexBuffer);
    EXPECT_EQ(GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), cached.indexBuffer);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0) + cached.activeTextureUnit);
    // Every unit is checked, not only those bound above, by switching the active unit behind the
    // cache.
    for (int unit = 0; unit < OpenGLAPI::TextureUnitCount; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), cached.textures[unit]) << "unit " << unit;
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D_MULTISAMPLE), cached.multisampleTextures[unit])
            << "unit " << unit;
    }
    // Restores the active unit the cache claims, which the loop above changed.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(cached.activeTextureUnit));
    // Each attribute location's enable flag, buffer, size, stride and offset must match the cache.
    for (int location = 0; location < DeviceState::AttributeCount; ++location) {
        SCOPED_TRACE(location);
        const DeviceState::AttributeArray& array = cached.attributes[location];
        GLint value = -1;
        glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        EXPECT_EQ(value, array.enabled);
        glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(value, array.pointer.buffer);
        glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
        EXPECT_EQ(value, array.pointer.components);
        glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
        EXPECT_EQ(value, array.pointer.stride);
        void* pointer = nullptr;
        glGetVertexAttribPointerv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(pointer, reinterpret_cast<void*>(static_cast<std::uintptr_t>(array.pointer.offset)));
    }
    // The reset itself raised no GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // What the reset set reaches no GL; anything else does.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->ApplyRenderState(RenderState{}); }), 0u);
    EXPECT_EQ(CallsMadeBy([] { TheDevice->SetColorWrites(true); }), 0u);
    EXPECT_EQ(CallsMadeBy([] { TheDevice->BindVertexBuffer(nullptr); }), 0u);
    // Binding an actual buffer where the reset left none is one call.
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->BindVertexBuffer(buffer); }), 1u);
    // Unit 9 was reset to no texture, so binding one takes two calls: moving the active unit and
    // the bind.
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->BindTexture(-1, target.color, 9); }), 2u);
    // Attribute 2 was disabled by the reset, so disabling it again is skipped.
    EXPECT_EQ(CallsMadeBy([] { TheDevice->DisableVertexAttribute(2); }), 0u);
    // Resets again so later tests start from the known state.
    TheDevice->ResetRenderState();
}

// After raw GL calls the cache is wrong and would skip a bind that matters;
// once told, the next bind of that kind reaches GL and GL holds it again.
TEST(OpenGLAPI, ChangedBehindCacheMakesTheNextBindReachGL) {
    REQUIRE_DEVICE();
    OffscreenTarget target(4, 4);
    auto buffer = std::make_shared<Buffer>(64);
    // Each case binds through the device, undoes that bind with raw GL, and checks GL; binding
    // names the part of the cache to forget.
    struct Case {
        const char* name;
        CachedBinding binding;
        std::function<void()> bind;
        std::function<void()> undoBehindTheCache;
        uint64_t calls; // the bind, once told
        std::function<bool()> bound;
    };
    const Case cases[] = {
        {"framebuffer", CachedBinding::FrameBuffer, [&] { TheDevice->BindFrameBuffer(target.frameBuffer); },
         [] { glBindFramebuffer(GL_FRAMEBUFFER, 0); }, 1,
         [&] {
             return GetInt(GL_FRAMEBUFFER_BINDING) == target.frameBuffer;
         }},
        {"vertex arrays", CachedBinding::VertexArrays,
         [&] {
             TheDevice->BindVertexBuffer(buffer);
             // Vec2 at offset 8 with stride 16; with the buffer bind this case costs three calls
             // once told.
             TheDevice->EnableVertexAttribute(3, ValueType::Vec2, 8, 16);
         },
         [] {
             glBindBuffer(GL_ARRAY_BUFFER, 0);
             glDisableVertexAttribArray(3);
         },
         3,
         [&] {
             GLint enabled = 0;
             glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
             return enabled == 1 && GetInt(GL_ARRAY_BUFFER_BINDING) == static_cast<GLint>(buffer->Handle());
         }},
        {"textures", CachedBinding::Textures, [&] { TheDevice->BindTexture(-1, target.color, 6); },
         [] {
             glActiveTexture(GL_TEXTURE0 + 6);
             glBindTexture(GL_TEXTURE_2D, 0);
             // Leaves another unit active, so the cache's active unit is wrong as well.
             glActiveTexture(GL_TEXTURE0 + 2);
         },
         2,
         [&] {
             return GetInt(GL_ACTIVE_TEXTURE) == GL_TEXTURE0 + 6 &&
                    GetInt(GL_TEXTURE_BINDING_2D) == static_cast<GLint>(target.color->handle);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheDevice->ResetRenderState();
        c.bind();
        c.undoBehindTheCache();
        EXPECT_EQ(CallsMadeBy(c.bind), 0u) << "the cache still claims the binding";
        // GL no longer holds the binding while the cache still claims it.
        EXPECT_FALSE(c.bound());
        // Tells the device which part of its cache no longer matches GL.
        TheDevice->ChangedBehindCache(c.binding);
        // Now the bind reaches GL with the count the case expects, and a repeat is skipped again.
        EXPECT_EQ(CallsMadeBy(c.bind), c.calls);
        EXPECT_TRUE(c.bound());
        EXPECT_EQ(CallsMadeBy(c.bind), 0u);
    }
    // The vertex arrays case left attribute 3 enabled; it is switched off before the final reset.
    TheDevice->DisableVertexAttribute(3);
    TheDevice->ResetRenderState();
}

TEST(OpenGLAPI, DeletedNamesAreForgottenSoRecycledNamesBindAgain) {
    REQUIRE_DEVICE();
    TheDevice->ResetRenderState();
    const int unit = 5;

    auto first = TheDevice->CreateTexture(2, 2, TextureFormat::RGBA8, nullptr, false, false, false);
    TheDevice->BindTexture(-1, first, unit);
    // Dropping the last reference deletes the texture, and the device forgets its name so a name
    // handed out again is not taken for it.
    first.reset();
    auto second = TheDevice->CreateTexture(2, 2, TextureFormat::RGBA8, nullptr, false, false, false);
    // glActiveTexture back to the unit, then the bind itself.
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->BindTexture(-1, second, unit); }), 2u);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(second->handle));

    // A framebuffer deletes its name through the device as it goes.
    std::shared_ptr<FrameBuffer> frameBuffer = TheDevice->CreateFrameBuffer(nullptr, second, nullptr);
    TheDevice->BindFrameBuffer(FrameBufferName(frameBuffer));
    frameBuffer.reset();
    // Deleting the bound framebuffer leaves the window bound in GL.
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    std::shared_ptr<FrameBuffer> recycledObject = TheDevice->CreateFrameBuffer(nullptr, second, nullptr);
    const int recycled = FrameBufferName(recycledObject);
    // The new framebuffer may reuse the old name; the bind still reaches GL because the cache
    // forgot it.
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->BindFrameBuffer(recycled); }), 1u);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), recycled);
    TheDevice->BindFrameBuffer(0);

    auto buffer = std::make_shared<Buffer>(16);
    TheDevice->BindVertexBuffer(buffer);
    buffer.reset();
    auto newBuffer = std::make_shared<Buffer>(16);
    // The same holds for a vertex buffer: the cache no longer claims a deleted buffer's name.
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->BindVertexBuffer(newBuffer); }), 1u);
    EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(newBuffer->Handle()));
}

TEST(OpenGLAPI, BindTextureUsesTheRightTargetAndSetsTheSampler) {
    REQUIRE_DEVICE();
    TheDevice->ResetRenderState();
    // A minimal program with a 2D and a multisample sampler, so the sampler values BindTexture
    // sets can be read back.
    const char* vertex = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragment =
        "#version 450\nuniform sampler2D plain;\nuniform sampler2DMS multi;\n"
        "out vec4 color;\n"
        "void main() { color = texture(plain, vec2(0.5)) + texelFetch(multi, ivec2(0), 0); }\n";
    auto program = TheDevice->CreateShaderFromSource(vertex, fragment);
    ASSERT_NE(program, nullptr);
    TheDevice->UseProgram(program, nullptr);
    GLint plain = glGetUniformLocation(program->program, "plain");
    GLint multi = glGetUniformLocation(program->program, "multi");

    auto texture = TheDevice->CreateTexture(2, 2, TextureFormat::RGBA8, nullptr, false, false, false);
    auto multisampled = TheDevice->CreateTexture(2, 2, TextureFormat::RGBA8, nullptr, true, false, false);
    // Both go to unit 3: the 2D and the multisample texture occupy separate targets of one unit,
    // so neither bind removes the other.
    TheDevice->BindTexture(plain, texture, 3);
    TheDevice->BindTexture(multi, multisampled, 3);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture->handle));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D_MULTISAMPLE), static_cast<GLint>(multisampled->handle));
    GLint value = -1;
    glGetUniformiv(program->program, multi, &value);
    // The sampler uniform holds the unit number it was bound to.
    EXPECT_EQ(value, 3);

    // A null texture unbinds only the 2D target; the second time nothing is
    // bound, yet the sampler still moves to the unit.
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->BindTexture(plain, nullptr, 3); }), 1u);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D_MULTISAMPLE), static_cast<GLint>(multisampled->handle));
    // Moves plain to unit 4 and multi back to 3, so the next bind of plain at 4 has no texture to
    // bind.
    TheDevice->BindTexture(plain, nullptr, 4);
    TheDevice->BindTexture(multi, nullptr, 3);
    EXPECT_EQ(CallsMadeBy([&] { TheDevice->BindTexture(plain, nullptr, 4); }), 1u); // the unit only
    glGetUniformiv(program->program, plain, &value);
    // The sampler moved to unit 4 even though nothing was bound there.
    EXPECT_EQ(value, 4);

    LogCapture capture;
    // TextureUnitCount is one past the last unit, so it is refused and logged with its number, 48.
    TheDevice->BindTexture(plain, texture, OpenGLAPI::TextureUnitCount);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Texture unit 48 out of range"));
    // Leaves no program in use for later tests.
    TheDevice->UseProgram(nullptr, nullptr);
}

TEST(OpenGLAPI, BlitCopiesColourBetweenFrameBuffers) {
    REQUIRE_DEVICE();
    OffscreenTarget source(4, 4);
    OffscreenTarget destination(4, 4);
    // Clears the source to 0x20c040 and the destination to black.
    source.Begin(0x20c040);
    destination.Begin(0x000000);
    TheDevice->BlitFrameBuffer(source.frameBuffer, destination.frameBuffer, 0, 0, 2, 2, 0, 0, 2, 2);
    auto pixels = destination.Read();
    // At gives alpha in the top byte: inside the 2x2 rectangle the source colour arrived with full
    // alpha, outside it the destination stayed black.
    EXPECT_EQ(destination.At(pixels, 1, 1), 0xff20c040u);
    EXPECT_EQ(destination.At(pixels, 3, 3), 0xff000000u);
}

TEST(OpenGLAPI, UnhandledVertexAttributeTypeIsLoggedAndLeftOff) {
    REQUIRE_DEVICE();
    LogCapture capture;
    // Mat4 is not an attribute type the device handles: it logs an error and leaves location 6
    // disabled.
    TheDevice->EnableVertexAttribute(6, ValueType::Mat4, 0, 64);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Unhandled vertex attribute type"));
    GLint enabled = 1;
    glGetVertexAttribiv(6, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
}

// Drawing one mesh again sets its attribute arrays once; another buffer, other
// offsets or a deleted buffer whose name came back set them again.
TEST(OpenGLAPI, AttributeArraysReachGLOnlyWhenTheyPointElsewhere) {
    REQUIRE_DEVICE();
    TheDevice->ResetRenderState();
    const int location = 3;
    // True when the location's array reads this buffer at this byte offset.
    auto pointsAt = [&](const std::shared_ptr<Buffer>& buffer, int offset) {
        GLint bound = 0;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
        void* pointer = nullptr;
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        return bound == static_cast<GLint>(buffer->Handle()) &&
               pointer == reinterpret_cast<void*>(static_cast<std::uintptr_t>(offset));
    };
    // A Vec3 array with stride 32 at the given offset; returns the GL calls it took.
    auto enable = [&](int offset) {
        return CallsMadeBy([&] { TheDevice->EnableVertexAttribute(location, ValueType::Vec3, offset, 32); });
    };

    auto first = std::make_shared<Buffer>(64);
    // The array takes the vertex buffer bound at the time it is enabled, so the buffer is bound
    // first.
    TheDevice->BindVertexBuffer(first);
    EXPECT_EQ(enable(12), 2u);
    EXPECT_EQ(enable(12), 0u) << "the same array again";
    EXPECT_TRUE(pointsAt(first, 12));
    EXPECT_EQ(enable(0), 2u) << "another offset";
    EXPECT_TRUE(pointsAt(first, 0));

    auto second = std::make_shared<Buffer>(64);
    TheDevice->BindVertexBuffer(second);
    EXPECT_EQ(enable(0), 2u) << "another buffer";
    EXPECT_TRUE(pointsAt(second, 0));

    TheDevice->DisableVertexAttribute(location);
    // Disabling in between means the same values are set again: two calls.
    EXPECT_EQ(enable(0), 2u) << "switched off in between";

    // Deleting the buffer detaches it from the array; a buffer given the
    // same name is not the array's buffer.
    second.reset();
    // The new buffer may get the deleted buffer's name; the array still counts as pointing
    // elsewhere.
    auto recycled = std::make_shared<Buffer>(64);
    TheDevice->BindVertexBuffer(recycled);
    EXPECT_EQ(enable(0), 2u) << "a recycled name";
    EXPECT_TRUE(pointsAt(recycled, 0));
    TheDevice->DisableVertexAttribute(location);
}

// A texture copy moves the lower-left rectangle bit for bit (half floats out
// of an 8-bit range, negative ones) and leaves the rest of the destination.
TEST(OpenGLAPI, CopyTextureMovesTheRectangleExactly) {
    REQUIRE_DEVICE();
    constexpr int Size = 8;
    constexpr int Part = 5;
    auto source = TheDevice->CreateTexture(Size, Size, TextureFormat::RGBA16F, nullptr, false, false, false);
    auto destination =
        TheDevice->CreateTexture(Size, Size, TextureFormat::RGBA16F, nullptr, false, false, false);
    std::vector<float> texels(Size * Size * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        // Values run from -900 at i = 0 to 8598.75 at i = 255, beyond 8-bit range and partly
        // negative; half floats round some of them.
        texels[i] = static_cast<float>(i) * 37.25f - 900.0f;
    }
    glTextureSubImage2D(source->handle, 0, 0, 0, Size, Size, GL_RGBA, GL_FLOAT, texels.data());
    // The destination starts at 0.5 everywhere, so texels the copy leaves are recognisable.
    std::vector<float> before(texels.size(), 0.5f);
    glTextureSubImage2D(destination->handle, 0, 0, 0, Size, Size, GL_RGBA, GL_FLOAT, before.data());

    // Copies the Part by Part rectangle at the origin, here 5 by 5.
    TheDevice->CopyTexture(*source, *destination, Part, Part);
    std::vector<float> copied(texels.size());
    glGetTextureImage(destination->handle, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(copied.size() * 4),
                      copied.data());
    // The source read back as floats gives the half-float values the copy must reproduce exactly,
    // not the floats uploaded.
    std::vector<float> halves(texels.size());
    glGetTextureImage(source->handle, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(halves.size() * 4),
                      halves.data());
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            for (int c = 0; c < 4; ++c) {
                const size_t i = static_cast<size_t>((y * Size + x) * 4 + c);
                // Inside the 5 by 5 rectangle the source value, elsewhere the 0.5 from before;
                // texel (4,4) is copied and (5,0) is not.
                const float expected = x < Part && y < Part ? halves[i] : 0.5f;
                EXPECT_EQ(copied[i], expected) << x << "," << y << "," << c;
            }
        }
    }
    // The copy raised no GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
