#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The small layer between the engine and the operating system: window and GL
// context, input, the millisecond clock and audio output. Only app/Platform*.cpp
// include SDL or mpg123.
namespace Platform {

enum class WindowMode {
    Windowed,   // a 1280 x 720 titled window
    FullScreen, // a borderless desktop-sized window, cursor hidden
    Hidden,     // an invisible window, for tests and tools that only need a GL context
};

// A window with a current, double-buffered GL context and GLEW entry points.
class Window {
public:
    // Returns null, after logging why, when the window or the context cannot be made.
    static std::unique_ptr<Window> Create(WindowMode mode, int width, int height, const char* title);
    virtual ~Window() = default;

    // The size the window was created with (for full screen, the desktop size).
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Takes at most one waiting window event and handles it. Returns false once
    // the window has been asked to close.
    virtual bool PumpOneEvent() = 0;
    virtual bool CloseRequested() const = 0;
    // True when Escape is held now or was pressed since the last query.
    virtual bool EscapePressed() = 0;
    virtual void SwapBuffers() = 0;
};

// A 32-bit millisecond clock; differences of two readings are wrap-safe when
// taken as unsigned 32-bit values.
uint32_t Milliseconds();

// Audio output, standing in for a BASS-like library: device list, one output
// opened at 44100 Hz, and a music stream that plays from its beginning.
struct AudioDevice {
    std::string name;
    bool enabled = false;
};

class Audio {
public:
    static std::unique_ptr<Audio> Create();
    virtual ~Audio() = default;

    virtual std::vector<AudioDevice> Devices() = 0;
    // Opens the first output device at 44100 Hz. False when there is no device.
    virtual bool Init() = 0;
    // Decodes the file; false (and no stream) when it cannot be opened or decoded.
    virtual bool OpenStream(const std::string& path) = 0;
    // Starts the stream from its beginning; does nothing without a stream or device.
    virtual void Play() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void Shutdown() = 0;
};

} // namespace Platform
