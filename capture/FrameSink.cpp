/*
 * Gives the default hand-over: each frame is written at once and counted only when Write succeeds,
 * and a frame that cannot be read back is logged.
 */
#include "capture/FrameSink.h"

#include "system/Log.h"

bool FrameSink::Take(CapturedFrame frame) {
    if (!Write(frame.Pixels(), frame.Number())) {
        return false;
    }
    ++framesTaken;
    return true;
}

void FrameSink::ReportUnread(uint32_t frame, const std::string&) {
    LOG_ERROR("Frame %u cannot be read back: the rendering stops", frame);
}
