#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The small layer between the engine and the operating system: window and GL
// context, input, the millisecond clock, audio output and file notifications.
// Only the files of this folder include SDL, mpg123 or inotify headers.
namespace Platform {

// The keys of the windowed mode's author controls.
enum class Key {
    Space, // pause and resume
    Left,  // back one beat (a bar with Shift)
    Right, // on one beat (a bar with Shift)
    Home,  // back to the start
};

struct KeyPress {
    Key key = Key::Space;
    bool shift = false;
    bool repeat = false; // sent by the system while the key is held down
};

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
    // The control keys PumpOneEvent took since the last call, oldest first.
    // Only the latest MaxKeyPresses are kept, so a mode that never asks
    // holds no more than those.
    static constexpr size_t MaxKeyPresses = 16;
    virtual std::vector<KeyPress> TakeKeyPresses() = 0;
    // UTF-8; full-screen windows show no title.
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SwapBuffers() = 0;
};

// Releases what SDL keeps for the process once every window and the audio
// output are closed. Call it last, on the thread that opened them; a window
// or audio object made afterwards starts SDL again.
void Quit();

// A 32-bit millisecond clock; differences of two readings are wrap-safe when
// taken as unsigned 32-bit values.
uint32_t Milliseconds();

// Opens the music file as the player opens demo.mp3: without waiting (a named
// pipe would wait for a writer forever) and judged on the open descriptor,
// so only a regular file is taken. Returns the descriptor (the caller closes
// it), or -1: silently when the file is missing, after one Error naming the
// file and what it is ("Music file demo.mp3 is a named pipe, not a regular
// file: the music is silent") for anything else.
int OpenMusicFile(const std::string& path);

// Music decoded from an MP3 file to interleaved stereo float samples at
// MusicStream::SampleRate, whatever the file's own rate and channel count.
class MusicStream {
public:
    static constexpr int SampleRate = 44100;

    // Null when there is no music to play: silently when the file is missing
    // (an expected case); after an Error when the path names anything but a
    // regular file (a named pipe, a folder, a device: never waited on) or
    // the file changes its sample rate partway; after a Warning when it holds
    // no decodable audio. An ID3v2 tag is skipped, never read.
    static std::unique_ptr<MusicStream> Open(const std::string& path);
    virtual ~MusicStream() = default;

    // Writes up to frameCount stereo frames (2 floats each) to out and returns
    // how many were written; fewer only at the end of the music.
    virtual size_t Read(float* out, size_t frameCount) = 0;
    // Goes back to the first sample.
    virtual bool Rewind() = 0;
    // The music's length in seconds, exact: the first call (or the first
    // seek) parses every frame header of the file once; nothing is decoded.
    virtual double Length() = 0;
    // Goes to the sample at seconds from the start (a negative or NaN time
    // means the start). False, with nothing left to read, when that is at or
    // past the end of the music or the decoder cannot get there.
    virtual bool Seek(double seconds) = 0;
};

// Audio output, standing in for a BASS-like library: device list, one output
// opened at 44100 Hz, and a music stream that plays from its beginning.
struct AudioDevice {
    std::string name;
    bool enabled = false;
};

class Audio {
public:
    // Always succeeds; without an audio system the device list is empty and
    // Init fails.
    static std::unique_ptr<Audio> Create();
    virtual ~Audio() = default;

    // The output devices in the system's order.
    virtual std::vector<AudioDevice> Devices() = 0;
    // Opens the default output device for 44100 Hz stereo float. False when
    // there is no device. Calling it again after success does nothing.
    virtual bool Init() = 0;
    // Opens the music; false (and no stream) when it cannot be opened or
    // decoded. Works without a device, but then nothing is heard.
    virtual bool OpenStream(const std::string& path) = 0;
    // Starts the stream from its beginning at this moment; does nothing
    // without a stream or device.
    virtual void Play() = 0;
    // True from Play until the stream has been played to its end, also
    // while paused.
    virtual bool IsPlaying() = 0;
    // Holds the output where it is; Resume goes on from there. Both do
    // nothing before Play or without a device.
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Moves the music to seconds from its start, paused or not. After Play,
    // a position past the end of the music plays silence and IsPlaying is
    // false until a seek back. Does nothing without a stream or device.
    virtual void Seek(double seconds) = 0;
    // Closes the device and the stream; the object may be destroyed afterwards.
    virtual void Shutdown() = 0;
};

// Changes to the files in a folder and in chosen folder trees below it, from
// the system's file notifications (inotify on Linux): nothing is polled, so a
// quiet folder costs nothing.
class FileWatcher {
public:
    // Folders watched at most, the folder itself and those on the way to the
    // trees included. Past it one Warning, and the folders found later are
    // not watched: it bounds the walk, and its time, whatever links a tree
    // holds.
    static constexpr size_t MaxFolders = 1024;

    // Watches the files in folder itself (not its subfolders) and every tree
    // (a path below folder, '/' between names): the tree's folder and every
    // folder below it, following links, each folder (device and inode) once,
    // also folders made there later. A tree, or the way to it, made later is
    // watched once it is made. Null, after logging why, when folder cannot
    // be watched.
    static std::unique_ptr<FileWatcher> Create(const std::string& folder,
                                               const std::vector<std::string>& trees);
    virtual ~FileWatcher() = default;

    // The files in the folder and in the trees that were written and
    // closed, or moved there, since the last call (and the files of folders
    // made in the trees):
    // paths relative to the folder with '/' between names, each once, in the
    // order first seen. Never blocks.
    virtual std::vector<std::string> TakeChanges() = 0;
};

} // namespace Platform
