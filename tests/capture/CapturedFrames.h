#pragma once

// What the capture tests share: a folder of their own, and GPU images to
// capture, each frame different.

#include "capture/VideoCapture.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "support/DeviceTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace capture_test {

inline std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How the player reads back for a number of videodump worker threads.
inline VideoCapture::ReadBack ReadBackFor(int threads) {
    return threads == 0 ? VideoCapture::ReadBack::AtOnce : VideoCapture::ReadBack::Pipelined;
}

// An empty folder of the test's own, removed with what it holds.
class VideoCaptureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("lumo-capture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

// Frames of a small output image, each different: noisy ones (slow to
// encode) alternate with flat ones (quick), so a worker that finished early
// would overtake the one before it if the order were not kept.
class CapturedFrames : public VideoCaptureFiles {
protected:
    static constexpr int Width = 96;
    static constexpr int Height = 64;

    void SetUp() override {
        VideoCaptureFiles::SetUp();
        REQUIRE_DEVICE();
    }

    static std::shared_ptr<Texture> Frame(uint32_t frame) {
        std::vector<uint8_t> pixels(static_cast<size_t>(Width) * Height * 4);
        uint32_t state = 0x9E3779B9u * (frame + 1);
        for (size_t i = 0; i < pixels.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            pixels[i] =
                frame % 2 == 0 ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>(frame * 20 + i % 4);
        }
        return TheDevice->CreateTexture(Width, Height, TextureFormat::RGBA8, pixels.data(), false, false,
                                        false);
    }
};

} // namespace capture_test
