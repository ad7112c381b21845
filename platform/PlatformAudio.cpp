#include "platform/Platform.h"
#include "system/FileDescriptor.h"
#include "system/Log.h"

#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace Platform {
namespace {

constexpr int Channels = 2;
constexpr size_t FrameBytes = Channels * sizeof(float);

// Before mpg123 1.27 (API 46) the library had to be initialised once before
// the first handle; later versions made that a no-op.
bool StartMpg123() {
#if MPG123_API_VERSION < 46
    static const bool started = mpg123_init() == MPG123_OK;
    return started;
#else
    return true;
#endif
}

// What a path names that is not a regular file, for the line that refuses it.
const char* KindOfFile(System::FileKind kind) {
    switch (kind) {
    case System::FileKind::Folder:
        return "a folder";
    case System::FileKind::NamedPipe:
        return "a named pipe";
    case System::FileKind::Device:
        return "a device";
    case System::FileKind::Socket:
        return "a socket";
    default:
        return "something other than a file";
    }
}

// The sample rate of the first frame that differs from rate, or 0 when every
// frame is at rate. Only frame headers are parsed, nothing is decoded; the
// decoder is left at the first sample. Channel counts may change freely: the
// decoder makes stereo of every frame.
long FirstOtherRate(mpg123_handle* decoder, long rate) {
    long other = 0;
    for (;;) {
        int result = mpg123_framebyframe_next(decoder);
        // The end, or damage the decoder cannot get past; playing ends
        // there too.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            break;
        }
        mpg123_frameinfo info{};
        if (mpg123_info(decoder, &info) == MPG123_OK && info.rate != rate) {
            other = info.rate;
            break;
        }
    }
    mpg123_seek(decoder, 0, SEEK_SET);
    return other;
}

} // namespace

// The classes below are named outside the anonymous namespace so that log
// lines read "Platform::SdlAudio::Init" rather than naming an anonymous scope.

// Every input file is opened so: a missing file only means silence.
int OpenMusicFile(const std::string& path) {
    System::FileStatus info;
    System::FileDescriptor file(System::OpenForReading(path, info));
    if (file.Get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return -1;
        }
        // A socket cannot be opened at all; say what it is all the same.
        if (System::StatusOf(path, info) && info.kind != System::FileKind::Regular) {
            LOG_ERROR("Music file %s is %s, not a regular file: the music is silent", path.c_str(),
                      KindOfFile(info.kind));
        } else {
            LOG_ERROR("Cannot open music file %s: %s: the music is silent", path.c_str(),
                      std::strerror(error));
        }
        return -1;
    }
    if (info.kind != System::FileKind::Regular) {
        LOG_ERROR("Music file %s is %s, not a regular file: the music is silent", path.c_str(),
                  KindOfFile(info.kind));
        return -1;
    }
    return file.Release();
}

// mpg123 decodes to stereo float at the file's own rate (it converts mono to
// stereo itself); an SDL audio stream resamples to the output rate, which is
// of better quality than mpg123's internal resampler.
class Mp3Stream final : public MusicStream {
public:
    // Takes the file descriptor the decoder reads (mpg123 never closes one it
    // was given).
    Mp3Stream(mpg123_handle* decoder, int file, SDL_AudioStream* resampler, long sourceRate)
        : decoder(decoder), file(file), resampler(resampler), sourceRate(sourceRate) {}

    ~Mp3Stream() override {
        SDL_FreeAudioStream(resampler);
        mpg123_delete(decoder);
        System::CloseFile(file);
    }

    size_t Read(float* out, size_t frameCount) override {
        size_t written = 0;
        while (written < frameCount) {
            if (decoderFinished && outputFrames >= endFrame) {
                break;
            }
            int available = SDL_AudioStreamAvailable(resampler);
            if (available > 0) {
                size_t wanted = std::min(static_cast<size_t>(available) / FrameBytes, frameCount - written);
                if (decoderFinished) {
                    wanted = static_cast<size_t>(std::min<uint64_t>(wanted, endFrame - outputFrames));
                }
                int got = SDL_AudioStreamGet(resampler, out + written * Channels,
                                             static_cast<int>(wanted * FrameBytes));
                if (got <= 0) {
                    break;
                }
                written += static_cast<size_t>(got) / FrameBytes;
                outputFrames += static_cast<size_t>(got) / FrameBytes;
                continue;
            }
            if (decoderFinished) {
                break;
            }
            DecodeMore();
        }
        return written;
    }

    bool Rewind() override { return Seek(0.0); }

    // mpg123 seeks to the exact sample (it scans the file once for its frame
    // offsets); what the resampler still held from before is dropped, and
    // the counts start where the music now is, so the end is cut as exactly
    // as after a start from the beginning.
    bool Seek(double seconds) override {
        SDL_AudioStreamClear(resampler);
        decoderFinished = false;
        emptyReads = 0;
        endFrame = 0;
        const double from = seconds > 0.0 ? seconds : 0.0; // NaN: the start
        if (from > 0.0) {
            // So that a seek near the end knows whether it is past it.
            ScanOnce();
        }
        const off_t length = mpg123_length(decoder);
        const double wanted = std::floor(from * static_cast<double>(sourceRate));
        off_t landed = -1;
        if (length < 0 || wanted < static_cast<double>(length)) {
            landed = mpg123_seek(decoder, static_cast<off_t>(wanted), SEEK_SET);
        }
        if (landed < 0) {
            // Nothing left to read until the next seek.
            inputFrames = 0;
            outputFrames = 0;
            decoderFinished = true;
            return false;
        }
        inputFrames = static_cast<uint64_t>(landed);
        outputFrames =
            inputFrames * static_cast<uint64_t>(MusicStream::SampleRate) / static_cast<uint64_t>(sourceRate);
        return true;
    }

    double Length() override {
        ScanOnce();
        const off_t length = mpg123_length(decoder);
        return length > 0 ? static_cast<double>(length) / static_cast<double>(sourceRate) : 0.0;
    }

private:
    // Once: makes the length exact rather than estimated from the file size
    // (the decoder parses every frame header; it seeks back to where it was).
    void ScanOnce() {
        if (!scanned) {
            mpg123_scan(decoder);
            scanned = true;
        }
    }

    void DecodeMore() {
        size_t done = 0;
        int result = mpg123_read(decoder, decodeBuffer, sizeof(decodeBuffer), &done);
        if (done > 0) {
            inputFrames += done / FrameBytes;
            if (SDL_AudioStreamPut(resampler, decodeBuffer, static_cast<int>(done)) != 0) {
                result = MPG123_ERR;
            }
        }
        // A damaged stretch in the middle is resynchronised by mpg123 itself;
        // anything it reports as an error ends the music, and so does a
        // decoder that keeps returning nothing. So does a change of sample
        // rate, which Open refuses after scanning the file; should the
        // decoder still meet one, the rest would play at the wrong speed.
        // (This runs on the audio thread, which does not log.)
        emptyReads = done > 0 ? 0 : emptyReads + 1;
        if ((result != MPG123_OK && result != MPG123_NEW_FORMAT) || emptyReads > MaxEmptyReads ||
            (result == MPG123_NEW_FORMAT && !SameRateAsBefore())) {
            FinishResampling();
        }
    }

    bool SameRateAsBefore() {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        return mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK && rate == sourceRate &&
               channels == Channels && encoding == MPG123_ENC_FLOAT_32;
    }

    // SDL 2's resampler keeps the last few hundred frames back even when
    // flushed. Silence behind the music pushes them out; the output is then
    // cut at the exact converted length.
    void FinishResampling() {
        std::memset(decodeBuffer, 0, sizeof(decodeBuffer));
        for (int i = 0; i < 2; ++i) {
            SDL_AudioStreamPut(resampler, decodeBuffer, static_cast<int>(sizeof(decodeBuffer)));
        }
        SDL_AudioStreamFlush(resampler);
        endFrame =
            inputFrames * static_cast<uint64_t>(MusicStream::SampleRate) / static_cast<uint64_t>(sourceRate);
        decoderFinished = true;
    }

    mpg123_handle* decoder;
    int file;
    SDL_AudioStream* resampler;
    long sourceRate;
    static constexpr int MaxEmptyReads = 64;

    bool decoderFinished = false;
    bool scanned = false;
    int emptyReads = 0;
    uint64_t inputFrames = 0;  // at the source rate
    uint64_t outputFrames = 0; // at the output rate, since the start
    uint64_t endFrame = 0;     // the converted length, known once decoding has finished
    unsigned char decodeBuffer[16384];
};

class SdlAudio final : public Audio {
public:
    SdlAudio() {
#ifdef _WIN32
        // As in Window::Create: Ctrl+C stays the stop handlers'.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#endif
        subsystemStarted = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!subsystemStarted) {
            LOG_INFO("No audio system: %s", SDL_GetError());
        }
    }

    ~SdlAudio() override { Shutdown(); }

    std::vector<AudioDevice> Devices() override {
        std::vector<AudioDevice> devices;
        if (!subsystemStarted) {
            return devices;
        }
        int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            // SDL lists only devices that can be opened.
            devices.push_back(AudioDevice{name ? name : "", true});
        }
        return devices;
    }

    bool Init() override {
        if (device != 0) {
            return true;
        }
        if (!subsystemStarted) {
            return false;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = MusicStream::SampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = Channels;
        wanted.samples = 1024;
        wanted.callback = &SdlAudio::Fill;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to whatever the hardware takes, so
        // the callback always fills 44100 Hz stereo float.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device == 0) {
            LOG_INFO("No audio output: %s", SDL_GetError());
            return false;
        }
        return true;
    }

    bool OpenStream(const std::string& path) override {
        std::unique_ptr<MusicStream> opened = MusicStream::Open(path);
        bool ok = opened != nullptr;
        std::unique_ptr<MusicStream> previous;
        Lock();
        previous = std::move(stream);
        stream = std::move(opened);
        playing = false;
        started = false;
        Unlock();
        return ok;
    }

    void Play() override {
        if (device == 0 || !stream) {
            return;
        }
        Lock();
        playing = stream->Rewind();
        started = true;
        Unlock();
        SDL_PauseAudioDevice(device, 0);
    }

    void Pause() override {
        if (device != 0 && started) {
            SDL_PauseAudioDevice(device, 1);
        }
    }

    void Resume() override {
        if (device != 0 && started) {
            SDL_PauseAudioDevice(device, 0);
        }
    }

    void Seek(double seconds) override {
        if (device == 0 || !stream) {
            return;
        }
        Lock();
        bool inside = stream->Seek(seconds);
        if (started) {
            playing = inside;
        }
        Unlock();
    }

    bool IsPlaying() override {
        Lock();
        bool result = playing;
        Unlock();
        return result;
    }

    void Shutdown() override {
        if (device != 0) {
            // Waits for a running callback to return.
            SDL_CloseAudioDevice(device);
            device = 0;
        }
        stream.reset();
        playing = false;
        started = false;
        if (subsystemStarted) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystemStarted = false;
        }
    }

private:
    // The callback runs on SDL's audio thread with the device locked; every
    // access to stream and playing from the main thread takes the same lock.
    void Lock() {
        if (device != 0) {
            SDL_LockAudioDevice(device);
        }
    }
    void Unlock() {
        if (device != 0) {
            SDL_UnlockAudioDevice(device);
        }
    }

    static void Fill(void* userdata, Uint8* bytes, int length) {
        auto* self = static_cast<SdlAudio*>(userdata);
        size_t frames = static_cast<size_t>(length) / FrameBytes;
        size_t written = 0;
        if (self->playing && self->stream) {
            written = self->stream->Read(reinterpret_cast<float*>(bytes), frames);
            if (written < frames) {
                self->playing = false;
            }
        }
        std::memset(bytes + written * FrameBytes, 0, static_cast<size_t>(length) - written * FrameBytes);
    }

    bool subsystemStarted = false;
    SDL_AudioDeviceID device = 0;
    std::unique_ptr<MusicStream> stream;
    bool playing = false;
    bool started = false; // Play was called on the current stream
};

std::unique_ptr<MusicStream> MusicStream::Open(const std::string& path) {
    // Both are released on every way out but the last.
    System::FileDescriptor file(OpenMusicFile(path));
    if (file.Get() < 0) {
        return nullptr;
    }
    if (!StartMpg123()) {
        LOG_WARNING("Cannot start the MP3 decoder for %s", path.c_str());
        return nullptr;
    }
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> decoder(mpg123_new(nullptr, &error),
                                                                     &mpg123_delete);
    if (!decoder) {
        LOG_WARNING("Cannot start the MP3 decoder for %s: %s", path.c_str(), mpg123_plain_strerror(error));
        return nullptr;
    }
    // An ID3v2 tag (which may hold hundreds of megabytes of pictures) is
    // skipped over, never read or kept.
    mpg123_param(decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    // Stereo float at any of the rates MPEG audio has; mono is duplicated.
    mpg123_format_none(decoder.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        mpg123_format(decoder.get(), rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open_fd(decoder.get(), file.Get()) != MPG123_OK ||
        mpg123_getformat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK || channels != Channels ||
        encoding != MPG123_ENC_FLOAT_32 || rate <= 0) {
        LOG_WARNING("Cannot decode music file: %s", path.c_str());
        return nullptr;
    }
    // One resampler converts one rate: pieces at other rates (MP3 files
    // joined end to end) would play at the wrong speed.
    if (const long other = FirstOtherRate(decoder.get(), rate); other != 0) {
        LOG_ERROR("Music file %s changes its sample rate partway (from %ld Hz to %ld Hz), which is not "
                  "supported: the music is silent",
                  path.c_str(), rate, other);
        return nullptr;
    }
    SDL_AudioStream* resampler = SDL_NewAudioStream(AUDIO_F32SYS, Channels, static_cast<int>(rate),
                                                    AUDIO_F32SYS, Channels, MusicStream::SampleRate);
    if (!resampler) {
        LOG_WARNING("Cannot convert music file %s from %ld Hz: %s", path.c_str(), rate, SDL_GetError());
        return nullptr;
    }
    return std::make_unique<Mp3Stream>(decoder.release(), file.Release(), resampler, rate);
}

std::unique_ptr<Audio> Audio::Create() {
    return std::make_unique<SdlAudio>();
}

} // namespace Platform
