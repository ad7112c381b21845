#pragma once

#include "math/Vector.h"

#include <memory>

class Texture;
struct GlobalShaderParameters;

// How many times the blur halves an image of this width so that it ends at
// 256 pixels wide or less: ceil(log2(width / 256)), and 0 for widths of 256
// or less (also for widths below 128, where the formula turns negative).
int BlurHalvings(int width);

// Every offscreen framebuffer the renderer draws into, made once at start-up
// and kept for the whole run (the window never changes size). Framebuffers are
// GL names owned by the set and deleted with it through the device; the set
// must therefore go before the device does.
class RenderTargets {
public:
    // size is the window size. In video mode every render-size target is
    // 1920 x 1080 whatever the window, and the window size is kept as the
    // display size Present scales to. A size of (0, 0) makes nothing; a size
    // outside 1 to MaxSize on either axis is logged and makes nothing either
    // (in video mode it is only the display size that is refused).
    RenderTargets(Vec2 size, bool video);
    ~RenderTargets();
    RenderTargets(const RenderTargets&) = delete;
    RenderTargets& operator=(const RenderTargets&) = delete;

    Vec2 GetSize() const { return renderSize; }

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
    int CurrentPingPongFrameBuffer() const { return pingPongFrameBuffer[pingPongIndex]; }
    int OtherPingPongFrameBuffer() const { return pingPongFrameBuffer[1 - pingPongIndex]; }
    const std::shared_ptr<Texture>& OtherPingPongTexture() const { return pingPongColor[1 - pingPongIndex]; }
    void SwapPingPong() { pingPongIndex = 1 - pingPongIndex; }

    static constexpr int MaxSize = 16384;
    static constexpr int SquareSize = 1024;
    static constexpr int ShadowSize = 2048;
    // Samples per pixel of every multisampled target (the device makes them so).
    static constexpr int SampleCount = 4;

    // Read directly by clips and post-processing; set only by the constructor
    // (and pingPongIndex by SwapPingPong).
    int mainFrameBuffer = 0; // mainDepth + mainColor
    int mainColorFrameBuffer = 0;
    std::shared_ptr<Texture> mainDepth; // multisampled
    std::shared_ptr<Texture> mainColor; // multisampled
    int dofFrameBuffer = 0;
    std::shared_ptr<Texture> dofColor; // multisampled
    int secondaryFrameBuffer = 0;
    std::shared_ptr<Texture> secondaryColor;
    int squareFrameBuffer = 0; // squareDepth + squareColor1 (attachment 0) + squareColor2 (attachment 1)
    std::shared_ptr<Texture> squareDepth;
    std::shared_ptr<Texture> squareColor1;
    std::shared_ptr<Texture> squareColor2;
    int outputFrameBuffer = 0;            // 0, the window, outside video mode
    std::shared_ptr<Texture> outputColor; // video mode only
    int shadowFrameBuffer = 0;
    std::shared_ptr<Texture> shadowDepth;
    Vec2 renderSize;
    Vec2 displaySize; // video mode only
    Vec2 innerSize = Vec2(1920.0f, 1080.0f);
    std::shared_ptr<Texture> pingPongColor[2];
    int pingPongFrameBuffer[2] = {0, 0};
    int pingPongIndex = 0;
    bool video = false;

private:
    void Bind(int frameBuffer, Vec2 size, GlobalShaderParameters& g) const;
    // The main and main-colour binds differ only in framebuffer and depth source.
    void BindSceneTarget(int frameBuffer, const std::shared_ptr<Texture>& depthSource,
                         GlobalShaderParameters& g) const;
};
