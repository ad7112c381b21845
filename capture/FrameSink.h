#pragma once

#include <cstdint>

// Where lumo-render's finished frames go, one after the other in frame
// order. Every failure is logged by the sink, naming the file and the reason.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Before the first frame. False when the output cannot go where it was
    // asked to go; nothing is rendered then.
    virtual bool Begin() = 0;
    // The pixels of frame number frame (counted in the whole production):
    // width x height BGRA, bottom row first. False stops the rendering.
    virtual bool Write(const uint8_t* bgraBottomUp, uint32_t frame) = 0;
    // After the last frame written, whether the rendering reached the end of
    // its range or was stopped. False when the output could not be finished.
    virtual bool Finish(bool complete) = 0;
};
