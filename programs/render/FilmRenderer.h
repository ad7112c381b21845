#pragma once

#include "programs/render/RenderOptions.h"
#include "session/EngineSession.h"

#include <cstdint>
#include <memory>
#include <vector>

class FrameSink;
class VideoCapture;

// The entry of lumo-render: reads the command line, then runs a FilmRenderer.
// Exit codes: 0 when every frame of the range was written; 2 for a bad
// command line or a range outside the film; 1 when the production cannot
// start or the output cannot be written; 128 + the signal's number (130,
// 143) when SIGINT or SIGTERM stopped it after a whole frame.
int RunRender(int argc, char** argv);

// Renders a production's frames offscreen, without a window or a display:
// the player's video-mode start-up (the loading screen drawn but not shown), then frame n at
// beat n x BPM / (60 x fps) for every frame of the range, each drawn with
// DrawMovieFrame as the player's frame loop draws it, read back and handed
// to the output. At 1920 x 1080 and 60 fps the pixels are those of the
// player's --video frames.
class FilmRenderer {
public:
    explicit FilmRenderer(RenderOptions options);
    ~FilmRenderer();
    FilmRenderer(const FilmRenderer&) = delete;
    FilmRenderer& operator=(const FilmRenderer&) = delete;

    // The exit code, as RunRender's.
    int Run();

private:
    // The frames from first to last (whole-film numbers); false, with
    // exit code 2 after an Error, when the options' range holds none.
    bool ChooseRange();
    bool StartUp();
    // Every frame up to the range's last, each in the range handed to sink;
    // sets exitCode.
    void RenderRange(FrameSink& sink);
    // Draws frame's beat; read: into pixels at the output size.
    bool DrawFrame(uint32_t frame, bool read);
    std::unique_ptr<FrameSink> MakeSink() const;

    RenderOptions options;
    // Where lumo-render was started: --out is named from there.
    std::string startFolder;
    OutputKind outKind = OutputKind::Film;
    EngineSession session;
    uint32_t filmFrames = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    int exitCode = 0;
    // Reads the frames back and hands them to the output.
    std::unique_ptr<VideoCapture> writer;
};
