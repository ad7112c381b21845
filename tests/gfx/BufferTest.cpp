/*
 * Tests of Buffer on a live device: each test makes buffers, then reads their storage size and
 * contents straight from GL through the helpers below. The checks therefore see what the driver
 * holds, not only what Buffer reports. Size() is compared with GL_BUFFER_SIZE after construction,
 * uploads and resizes, and a log capture counts the refusals of negative sizes.
 */
#include "gfx/Buffer.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Queries GL_BUFFER_SIZE by the buffer's name, starting from -1 so a query that writes nothing
// does not pass as an empty buffer.
GLint64 StorageSize(const Buffer& buffer) {
    GLint64 size = -1;
    glGetNamedBufferParameteri64v(buffer.Handle(), GL_BUFFER_SIZE, &size);
    return size;
}

// Downloads the first bytes of the buffer; bytes must not exceed the buffer's storage size.
std::vector<uint8_t> Contents(const Buffer& buffer, int bytes) {
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    glGetNamedBufferSubData(buffer.Handle(), 0, bytes, data.data());
    return data;
}

// Byte i is seed + i modulo 256, so patterns with different seeds differ at every byte; seed 7
// gives 7, 8, 9 and so on.
std::vector<uint8_t> Pattern(int bytes, uint8_t seed) {
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(seed + i);
    }
    return data;
}

} // namespace

TEST(Buffer, ConstructionMakesStorageOnlyForNonNegativeSizes) {
    REQUIRE_DEVICE();
    Buffer none;
    EXPECT_EQ(none.Handle(), 0u);
    // A default buffer has no GL name and reports -1, which IsEmpty counts as empty.
    EXPECT_EQ(none.Size(), -1);
    EXPECT_TRUE(none.IsEmpty());

    Buffer sized(256);
    EXPECT_NE(sized.Handle(), 0u);
    EXPECT_EQ(sized.Size(), 256);
    EXPECT_EQ(StorageSize(sized), 256);
    EXPECT_FALSE(sized.IsEmpty());

    // Size 0 still makes a GL object, yet it reads as empty.
    Buffer zero(0);
    EXPECT_NE(zero.Handle(), 0u);
    EXPECT_TRUE(zero.IsEmpty());
}

TEST(Buffer, SetDataReusesStorageAndOnlyGrows) {
    REQUIRE_DEVICE();
    Buffer buffer(256);
    auto small = Pattern(100, 1);
    // 100 bytes fit in the 256 already allocated, so the storage is reused and Size stays 256.
    buffer.SetData(small.data(), 100);
    EXPECT_EQ(buffer.Size(), 256);
    EXPECT_EQ(StorageSize(buffer), 256);
    EXPECT_EQ(Contents(buffer, 100), small);

    auto large = Pattern(300, 7);
    // 300 bytes exceed the storage, so it is remade at exactly 300.
    buffer.SetData(large.data(), 300);
    EXPECT_EQ(buffer.Size(), 300);
    EXPECT_EQ(StorageSize(buffer), 300);
    EXPECT_EQ(Contents(buffer, 300), large);

    // A buffer made lazily by its first upload.
    Buffer lazy;
    lazy.SetData(small.data(), 100);
    EXPECT_NE(lazy.Handle(), 0u);
    EXPECT_EQ(lazy.Size(), 100);
    EXPECT_EQ(Contents(lazy, 100), small);
}

TEST(Buffer, ResizeReallocatesOnlyOnAChangeAndRefusesNegativeSizes) {
    REQUIRE_DEVICE();
    Buffer buffer;
    buffer.Resize(64);
    EXPECT_NE(buffer.Handle(), 0u);
    EXPECT_EQ(StorageSize(buffer), 64);
    auto data = Pattern(64, 3);
    buffer.SetData(data.data(), 64);
    buffer.Resize(64); // unchanged: the contents survive
    EXPECT_EQ(Contents(buffer, 64), data);
    // Shrinking reallocates as well: the storage becomes exactly 16 bytes.
    buffer.Resize(16);
    EXPECT_EQ(buffer.Size(), 16);
    EXPECT_EQ(StorageSize(buffer), 16);
    buffer.Resize(0);
    EXPECT_TRUE(buffer.IsEmpty());

    LogCapture capture;
    // Both calls with -4 are refused and logged, and the size stays at the 0 set just before.
    buffer.Resize(-4);
    buffer.SetData(data.data(), -4);
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(capture.Count("Refusing a negative"), 2u);
}
