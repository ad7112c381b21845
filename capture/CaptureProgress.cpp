/*
 * Formats and throttles the capture's progress report. Update checks whether enough time has
 * passed since the last report, builds the text with Line, then either rewrites the terminal line
 * in place or appends a log line. Finish ends that line and prints the totals. Update and Finish
 * share reported, lastReport and lastLength, and Update expects seconds to grow from the capture's
 * start.
 */
#include "capture/CaptureProgress.h"

#include "timeline/BeatTime.h"

#include <cmath>

CaptureProgress::CaptureProgress(std::FILE* out, bool terminal, uint32_t totalFrames, float playLength)
    : out(out), terminal(terminal), totalFrames(totalFrames), playLength(playLength) {}

namespace {
std::string Duration(double seconds) {
    // The negated test also turns away NaN; 359999 s is 99:59:59, the largest time shown.
    if (!(seconds >= 0.0) || seconds > 359999.0) {
        return "--:--";
    }
    // Rounds to the nearest second: 3724.6 gives 3725, printed 1:02:05, and under an hour 59.6
    // gives 1:00.
    long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}
} // namespace

std::string CaptureProgress::Line(uint32_t framesDone, float beat, double seconds) const {
    double fps = seconds > 0.0 ? static_cast<double>(framesDone) / seconds : 0.0;
    std::string left = "--:--";
    if (totalFrames > 0 && fps > 0.0) {
        // Clamped at 0 when more frames are done than expected. For example, 120 of 600 frames in
        // 4 s is 30 fps, so 480 frames are left, which is 16 s, shown as 0:16.
        uint32_t remaining = framesDone < totalFrames ? totalFrames - framesDone : 0;
        left = Duration(static_cast<double>(remaining) / fps);
    }
    char text[160];
    if (totalFrames > 0) {
        std::snprintf(text, sizeof text, "frame %u/%u  beat %.2f/%.2f  %.1f fps  %s left", framesDone,
                      totalFrames, static_cast<double>(beat), static_cast<double>(playLength), fps,
                      left.c_str());
    } else {
        std::snprintf(text, sizeof text, "frame %u  beat %.2f/%.2f  %.1f fps", framesDone,
                      static_cast<double>(beat), static_cast<double>(playLength), fps);
    }
    return text;
}

void CaptureProgress::Update(uint32_t frame, float beat, double seconds) {
    const double interval = terminal ? TerminalInterval : LogInterval;
    // The first call always writes, since reported starts false.
    if (reported && seconds - lastReport < interval) {
        return;
    }
    reported = true;
    lastReport = seconds;
    // frame counts from 0, so frame + 1 is the number of frames done.
    std::string line = Line(frame + 1, beat, seconds);
    if (terminal) {
        // Spaces cover what a longer previous line left behind.
        size_t pad = lastLength > line.size() ? lastLength - line.size() : 0;
        std::fprintf(out, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
        lastLength = line.size();
    } else {
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fflush(out);
}

void CaptureProgress::Finish(uint32_t framesWritten, double seconds) {
    // The newline ends an in-place line only when one was written.
    if (terminal && reported) {
        std::fputc('\n', out);
    }
    double fps = seconds > 0.0 ? static_cast<double>(framesWritten) / seconds : 0.0;
    std::fprintf(out, "Captured %u frames in %s (%.1f fps)\n", framesWritten, Duration(seconds).c_str(), fps);
    std::fflush(out);
}
