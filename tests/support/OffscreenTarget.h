#pragma once

#include "gfx/FrameBuffer.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <vector>

// A small RGBA8 colour target for drawing tests: bind it, draw, read the
// pixels back (row 0 is the bottom row, y = 0). Needs the device.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height) : width(width), height(height) {
        color = TheDevice->CreateTexture(width, height, TextureFormat::RGBA8, nullptr, false, false, false);
        target = TheDevice->CreateFrameBuffer(nullptr, color, nullptr);
        frameBuffer = FrameBufferName(target);
    }

    // Binds the target, sets the viewport to it and clears it to rgb.
    void Begin(int rgb) {
        TheDevice->BindFrameBuffer(frameBuffer);
        TheDevice->SetViewport(0, 0, width, height, 0.0f, 1.0f);
        TheDevice->Clear(true, false, rgb);
    }

    // One 0xAARRGGBB value per pixel, rows from y = 0 up.
    std::vector<uint32_t> Read() const {
        std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
        glFinish();
        glGetTextureImage(color->handle, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                          static_cast<GLsizei>(pixels.size() * 4), pixels.data());
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
        return pixels[static_cast<size_t>(y * width + x)];
    }

    const int width;
    const int height;
    std::shared_ptr<Texture> color;
    std::shared_ptr<FrameBuffer> target;
    int frameBuffer = 0; // target's name
};
