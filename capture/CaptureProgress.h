#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The one-line progress report of a video capture: frame, beat against the
// play length, frames per second and the time left. On a terminal the line
// is rewritten in place a few times a second; into a file or pipe a new line
// is written every few seconds, so logs stay short.
class CaptureProgress {
public:
    // terminal: rewrite in place. totalFrames: the frames the capture will
    // write (0 when unknown).
    CaptureProgress(std::FILE* out, bool terminal, uint32_t totalFrames, float playLength);

    // After frame number frame (from 0) showing beat, at seconds since the
    // capture started. Writes only when the last report is old enough.
    void Update(uint32_t frame, float beat, double seconds);
    // Ends the report with the totals, on a line of its own.
    void Finish(uint32_t framesWritten, double seconds);

    // The report's text without line control, for frames done so far.
    std::string Line(uint32_t framesDone, float beat, double seconds) const;

    static constexpr double TerminalInterval = 0.25;
    static constexpr double LogInterval = 5.0;

private:
    std::FILE* out;
    bool terminal;
    uint32_t totalFrames;
    float playLength;
    double lastReport = 0.0;
    size_t lastLength = 0;
    bool reported = false;
};
