#pragma once

#include "render-program/FrameSink.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

// A finished film made by an ffmpeg process: H.264 (yuv420p) with the
// production's music as AAC, cut or padded to the film's length. The frames
// are piped raw into ffmpeg while they render, and the film is written
// under its name with ".part" added, renamed only once ffmpeg has finished
// it, so a file of the film's name is always a whole film. ffmpeg is found
// on PATH and run with a fixed argument vector, never through a shell.
class FfmpegFilm final : public FrameSink {
public:
    // path ends in ".mp4" or ".mkv" (any case). music: the production's
    // demo.mp3, or empty for a silent film. quality 1 to 100 (CrfOf).
    FfmpegFilm(std::string path, std::string music, int width, int height, int fps, int quality);
    // An encoder still running is stopped and the unfinished file removed.
    ~FfmpegFilm() override;
    FfmpegFilm(const FfmpegFilm&) = delete;
    FfmpegFilm& operator=(const FfmpegFilm&) = delete;

    // Checks that the film's folder takes files and that ffmpeg is on PATH.
    bool Begin() override;
    // The first frame starts ffmpeg, with the music from that frame's time.
    bool Write(const uint8_t* bgraBottomUp, uint32_t frame) override;
    // Ends the film after the frames written and renames it into place.
    bool Finish(bool complete) override;

    // H.264's constant rate factor for a quality: 12 + 0.6 x (100 - quality),
    // rounded, at most 51 (100 gives 12, 90 gives 18, 35 and below 51).
    static int CrfOf(int quality);

private:
    bool StartEncoder(uint32_t firstFrame);
    // Waits for ffmpeg; true when it exited with 0.
    bool WaitForEncoder();
    void Abandon();

    std::string path;
    std::string partPath;
    std::string music;
    int width;
    int height;
    int fps;
    int quality;
    pid_t encoder = -1;
    int pipeFd = -1; // the encoder's standard input
    bool failed = false;
    uint32_t framesWritten = 0;
};
