#include "app/Platform.h"
#include "system/Log.h"

#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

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

} // namespace

// The classes below are named outside the anonymous namespace so that log
// lines read "Platform::SdlAudio::Init" rather than naming an anonymous scope.

// mpg123 decodes to stereo float at the file's own rate (it converts mono to
// stereo itself); an SDL audio stream resamples to the output rate, which is
// of better quality than mpg123's internal resampler.
class Mp3Stream final : public MusicStream {
public:
    Mp3Stream(mpg123_handle* decoder, SDL_AudioStream* resampler, long sourceRate)
        : decoder(decoder), resampler(resampler), sourceRate(sourceRate) {}

    ~Mp3Stream() override {
        SDL_FreeAudioStream(resampler);
        mpg123_delete(decoder);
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
        if (!scanned && from > 0.0) {
            // Once: makes the length exact rather than estimated from the
            // file size, so a seek near the end knows whether it is past it.
            mpg123_scan(decoder);
            scanned = true;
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

private:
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
        // decoder that keeps returning nothing.
        emptyReads = done > 0 ? 0 : emptyReads + 1;
        if ((result != MPG123_OK && result != MPG123_NEW_FORMAT) || emptyReads > MaxEmptyReads) {
            FinishResampling();
        }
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
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return nullptr;
    }
    if (!StartMpg123()) {
        LOG_WARNING("Cannot start the MP3 decoder for %s", path.c_str());
        return nullptr;
    }
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) {
        LOG_WARNING("Cannot start the MP3 decoder for %s: %s", path.c_str(), mpg123_plain_strerror(error));
        return nullptr;
    }
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Stereo float at any of the rates MPEG audio has; mono is duplicated.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        mpg123_format(decoder, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_open(decoder, path.c_str()) != MPG123_OK ||
        mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || channels != Channels ||
        encoding != MPG123_ENC_FLOAT_32 || rate <= 0) {
        LOG_WARNING("Cannot decode music file: %s", path.c_str());
        mpg123_delete(decoder);
        return nullptr;
    }
    SDL_AudioStream* resampler = SDL_NewAudioStream(AUDIO_F32SYS, Channels, static_cast<int>(rate),
                                                    AUDIO_F32SYS, Channels, MusicStream::SampleRate);
    if (!resampler) {
        LOG_WARNING("Cannot convert music file %s from %ld Hz: %s", path.c_str(), rate, SDL_GetError());
        mpg123_delete(decoder);
        return nullptr;
    }
    return std::make_unique<Mp3Stream>(decoder, resampler, rate);
}

std::unique_ptr<Audio> Audio::Create() {
    return std::make_unique<SdlAudio>();
}

} // namespace Platform
