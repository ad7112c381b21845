#pragma once

#include "capture/FrameSink.h"
#include "platform/PlatformProcess.h"
#include "system/ReplacingFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// A finished film made by an ffmpeg process: H.264 (yuv420p) with the
// production's music as AAC, cut or padded to the film's length. The frames
// are piped raw into ffmpeg while they render, and the film is written
// under a temporary name of its own (System::ReplacingFile, made before the
// first frame), renamed over the film's name only once ffmpeg has finished it
// and ffprobe reads it as a whole film of the frames written, so a file of the
// film's name is always a whole film. ffmpeg and ffprobe are found on PATH and
// run with fixed argument vectors, never through a shell, each in a process
// group (on Windows a job object) of its own (platform/PlatformProcess.h);
// they are handed the open temporary and music files, never their names (on
// Windows their names: see Platform::HandedFileName).
class FfmpegFilm final : public FrameSink {
public:
    // path ends in ".mp4" or ".mkv" (any case). music: the production's
    // demo.mp3 as named from the working folder (opened as the player opens
    // it; a missing or refused file makes a silent film), or empty for a
    // silent film. quality 1 to 100 (CrfOf).
    FfmpegFilm(std::string path, std::string music, int width, int height, int fps, int quality);
    // An encoder still running is stopped and the unfinished file removed.
    ~FfmpegFilm() override;
    FfmpegFilm(const FfmpegFilm&) = delete;
    FfmpegFilm& operator=(const FfmpegFilm&) = delete;

    // Checks that the film's name is not a folder, that its folder takes a
    // new file (the temporary is made here), that ffmpeg and ffprobe are on
    // PATH, and opens the music.
    bool Begin() override;
    // The first frame starts ffmpeg, with the music from that frame's time.
    bool Write(const uint8_t* bgraBottomUp, uint32_t frame) override;
    // Ends the film after the frames written, checks it and renames it into
    // place; on any failure the temporary is removed and the film's name is
    // left as it was.
    bool Finish(bool complete) override;

    // H.264's constant rate factor for a quality: 12 + 0.6 x (100 - quality),
    // rounded, at most 51 (100 gives 12, 90 gives 18, 35 and below 51).
    static int CrfOf(int quality);

private:
    bool StartEncoder(uint32_t firstFrame);
    // Waits for ffmpeg; true when it exited with 0.
    bool WaitForEncoder();
    void Abandon();
    // Why the finished temporary is not a whole film of framesWritten
    // frames; empty when it is.
    std::string CheckFilm() const;

    std::string path;
    std::string music;
    int musicFd = -1;
    int width;
    int height;
    int fps;
    int quality;
    System::ReplacingFile film;
    std::unique_ptr<Platform::ChildProcess> encoder;
    std::thread errorReader;
    std::string errorOutput; // what ffmpeg wrote to standard error
    bool failed = false;
    uint32_t framesWritten = 0;
};
