#pragma once

#include "gfx/FrameBuffer.h"
#include "math/Vector.h"

#include <memory>

class Texture;
struct GlobalShaderParameters;

// How many times the blur halves an image of this width so that it ends at
// 256 pixels wide or less: ceil(log2(width / 256)), and 0 for widths of 256
// or less (also for widths below 128, where the formula turns negative).
int BlurHalvings(int width);

// Every offscreen framebuffer the renderer draws into, made once at start-up
// and kept for the whole run (the window never changes size). The set owns
// its framebuffers and textures; the framebuffers delete their GL names
// through the device as the set goes, so the set must go before the device
// does. Others read the targets through the const accessors below and change
// what the set holds only through its own operations (the ping-pong swap).
class RenderTargets {
public:
    // size is the window size. In video mode every render-size target is
    // videoSize (1920 x 1080 unless a film renderer asks for another)
    // whatever the window, and the window size is kept as the display size
    // Present scales to. A size of (0, 0) makes nothing; a size outside 1 to
    // MaxSize on either axis is logged and makes nothing either (in video
    // mode the display size is refused alone, the video size with the rest).
    // So is a size over what the driver allows (DeviceLimits), and a set the
    // driver could not make whole (a framebuffer left incomplete: a texture
    // too large for it, or no memory for one) is logged naming the driver's
    // limits and let go again: a set is either whole (Made) or empty.
    static constexpr Vec2 VideoSize = Vec2(1920.0f, 1080.0f);
    RenderTargets(Vec2 size, bool video, Vec2 videoSize = VideoSize);
    ~RenderTargets();
    RenderTargets(const RenderTargets&) = delete;
    RenderTargets& operator=(const RenderTargets&) = delete;

    Vec2 GetSize() const { return renderSize; }
    // Every target was made and is complete. Whoever asked for a size must
    // refuse to run without it: drawing into nothing gives black frames.
    bool Made() const { return made; }

    // Video mode: copies the output target, scaled with linear filtering, into
    // the window. Otherwise the frame was drawn into the window already.
    void Present();

    // Each binds its framebuffer, sets the viewport to the whole target and
    // describes the target in g; fields a target has nothing to say about are
    // left as the previous bind set them.
    void BindOutputTarget(GlobalShaderParameters& g);
    void BindMainTarget(GlobalShaderParameters& g);
    void BindMainColorTarget(GlobalShaderParameters& g);
    void BindShadowTarget(GlobalShaderParameters& g);
    void BindSquareTarget(GlobalShaderParameters& g);

    // Draw into the current target, then swap: the image just drawn is then
    // the other texture.
    int CurrentPingPongFrameBuffer() const { return PingPongFrameBuffer(pingPongIndex); }
    int OtherPingPongFrameBuffer() const { return PingPongFrameBuffer(1 - pingPongIndex); }
    const std::shared_ptr<Texture>& OtherPingPongTexture() const { return pingPongColor[1 - pingPongIndex]; }
    void SwapPingPong() { pingPongIndex = 1 - pingPongIndex; }

    static constexpr int MaxSize = 16384;
    static constexpr int SquareSize = 1024;
    static constexpr int ShadowSize = 2048;
    // Samples per pixel of every multisampled target (the device makes them so).
    static constexpr int SampleCount = 4;

    // The framebuffers as the names the device binds and blits; 0 for one
    // that was not made (and for the output outside video mode: the window).
    int MainFrameBuffer() const { return FrameBufferName(mainFrameBuffer); } // mainDepth + mainColor
    int MainColorFrameBuffer() const { return FrameBufferName(mainColorFrameBuffer); }
    int DofFrameBuffer() const { return FrameBufferName(dofFrameBuffer); }
    int SecondaryFrameBuffer() const { return FrameBufferName(secondaryFrameBuffer); }
    // squareDepth + squareColor1 (attachment 0) + squareColor2 (attachment 1)
    int SquareFrameBuffer() const { return FrameBufferName(squareFrameBuffer); }
    int OutputFrameBuffer() const { return FrameBufferName(outputFrameBuffer); }
    int ShadowFrameBuffer() const { return FrameBufferName(shadowFrameBuffer); }
    // k is 0 or 1.
    int PingPongFrameBuffer(int k) const { return FrameBufferName(pingPongFrameBuffer[k]); }

    // The textures; null when not made.
    const std::shared_ptr<Texture>& MainDepth() const { return mainDepth; } // multisampled
    const std::shared_ptr<Texture>& MainColor() const { return mainColor; } // multisampled
    const std::shared_ptr<Texture>& DofColor() const { return dofColor; }   // multisampled
    const std::shared_ptr<Texture>& SecondaryColor() const { return secondaryColor; }
    const std::shared_ptr<Texture>& SquareDepth() const { return squareDepth; }
    const std::shared_ptr<Texture>& SquareColor1() const { return squareColor1; }
    const std::shared_ptr<Texture>& SquareColor2() const { return squareColor2; }
    const std::shared_ptr<Texture>& OutputColor() const { return outputColor; } // video mode only
    const std::shared_ptr<Texture>& ShadowDepth() const { return shadowDepth; }
    // k is 0 or 1.
    const std::shared_ptr<Texture>& PingPongColor(int k) const { return pingPongColor[k]; }

    Vec2 DisplaySize() const { return displaySize; } // video mode only
    Vec2 InnerSize() const { return innerSize; }
    int PingPongIndex() const { return pingPongIndex; }
    bool IsVideo() const { return video; }

private:
    void Bind(int frameBuffer, Vec2 size, GlobalShaderParameters& g) const;
    // The main and main-colour binds differ only in framebuffer and depth source.
    void BindSceneTarget(int frameBuffer, const std::shared_ptr<Texture>& depthSource,
                         GlobalShaderParameters& g) const;
    // The driver's limits allow a render size of width x height.
    static bool WithinDeviceLimits(int width, int height);
    void Make(int width, int height);
    // The first framebuffer made that is not complete; null when all are.
    const char* IncompleteTarget() const;
    void Release();

    std::shared_ptr<Texture> mainDepth;
    std::shared_ptr<Texture> mainColor;
    std::shared_ptr<Texture> dofColor;
    std::shared_ptr<Texture> secondaryColor;
    std::shared_ptr<Texture> squareDepth;
    std::shared_ptr<Texture> squareColor1;
    std::shared_ptr<Texture> squareColor2;
    std::shared_ptr<Texture> outputColor;
    std::shared_ptr<Texture> shadowDepth;
    std::shared_ptr<Texture> pingPongColor[2];
    Vec2 renderSize;
    Vec2 displaySize;
    Vec2 innerSize = VideoSize;
    int pingPongIndex = 0;
    bool video = false;
    bool made = false;
    // After the textures, so that the framebuffers go first and never hold a
    // deleted texture.
    std::shared_ptr<FrameBuffer> mainFrameBuffer;
    std::shared_ptr<FrameBuffer> mainColorFrameBuffer;
    std::shared_ptr<FrameBuffer> dofFrameBuffer;
    std::shared_ptr<FrameBuffer> secondaryFrameBuffer;
    std::shared_ptr<FrameBuffer> squareFrameBuffer;
    std::shared_ptr<FrameBuffer> outputFrameBuffer; // null, the window, outside video mode
    std::shared_ptr<FrameBuffer> shadowFrameBuffer;
    std::shared_ptr<FrameBuffer> pingPongFrameBuffer[2];
};
