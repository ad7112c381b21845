#pragma once

#include "capture/CapturedFrame.h"

#include <cstdint>
#include <string>

// Where finished frames go, one after the other in frame order: the
// videodump files of lumo-player --video (VideodumpSequence), numbered images
// (ImageSequence), a film (FfmpegFilm). VideoCapture reads the frames back
// and hands them over, always on the thread that captures. Every failure is
// logged by the sink, on that thread, naming the file and the reason; the
// first one stops the output, so that what it wrote is always the first
// frames, whole.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Before the first frame. False when the output cannot go where it was
    // asked to go; nothing is rendered then.
    virtual bool Begin() = 0;
    // The pixels of frame number frame (counted in the whole production):
    // width x height BGRA, bottom row first, written before it returns.
    // False stops the rendering.
    virtual bool Write(const uint8_t* bgraBottomUp, uint32_t frame) = 0;
    // After the last frame written, whether the rendering reached the end of
    // its range or was stopped. False when the output could not be finished.
    virtual bool Finish(bool complete) = 0;

    // Hands a frame over. The default writes it at once (Write) and gives its
    // buffer back; a sink that encodes on workers keeps it, and releases it
    // once its pixels are encoded. False stops the capture: this frame, or
    // one taken before it, cannot be written.
    virtual bool Take(CapturedFrame frame);
    // How many frames the sink may still hold when Take returns: the
    // read-back keeps that many buffers more, so that a frame never waits
    // for one while the workers are busy. 0 when Take is done with each.
    virtual int FramesKept() const { return 0; }
    // Returns once every frame taken is written or has failed, a failure
    // logged. Nothing to wait for in a sink done with each frame at once.
    virtual void Drain() {}
    // A frame could not be written, so no later one will be. A sink with
    // workers says so as soon as one fails, before the failure is logged.
    virtual bool Failed() const { return false; }
    // Logs that frame could not be read back, for reason, and so never
    // reached the sink; the output stops there.
    virtual void ReportUnread(uint32_t frame, const std::string& reason);
    // The frames written so far; by default those Write took through Take.
    virtual uint32_t FramesWritten() const { return framesTaken; }

private:
    uint32_t framesTaken = 0;
};
