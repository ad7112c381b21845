#pragma once

#include <cstddef>
#include <string>

// MPEG-1 Layer III frames whose side information is all zero decode to
// silence: enough to exercise opening, format conversion and the length.
// Header bytes 2 and 3 choose bitrate, rate and channel mode.
struct SilentMp3Run {
    unsigned char rateByte = 0x90; // 128 kbit/s at 44100 Hz (0x94: 48000 Hz)
    unsigned char modeByte = 0x04; // stereo (0xC4: mono)
    size_t frameBytes = 417;       // 384 at 48000 Hz
    int frames = 40;               // 1152 samples each
};

// The bytes of the run's frames, one after another.
inline std::string SilentMp3(const SilentMp3Run& run) {
    std::string frame(run.frameBytes, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(run.rateByte);
    frame[3] = static_cast<char>(run.modeByte);
    std::string bytes;
    bytes.reserve(run.frameBytes * static_cast<size_t>(run.frames));
    for (int i = 0; i < run.frames; ++i) {
        bytes += frame;
    }
    return bytes;
}
