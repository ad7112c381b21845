#pragma once

#include "capture/JpegEncoder.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameSink;
class PixelPackBuffer;
class RenderTargets;
class Texture;

// "videodump-%08d.jpeg" for a frame number.
std::string VideoFrameFileName(uint32_t frame);

// The file a video capture leaves beside its frames: which of the folder's
// videodump files make its film (see VideoCapture::WriteManifest).
constexpr const char* CaptureManifestName = "videodump.txt";

// Writes each finished video frame to a numbered JPEG file, in the order the
// frames were captured. Two ways, giving the same bytes in every file:
// - single-threaded (0 worker threads): CaptureFrame reads the output texture
//   back into one buffer, compresses it bottom-up (no flipped copy) and writes
//   the file before it returns;
// - pipelined (1 or more workers): CaptureFrame starts a read-back into a
//   pixel-pack buffer and returns; the buffer is mapped at the next frame's
//   capture, while the GPU has moved on, and the workers compress and write
//   it. At most workers + 2 frames are in flight: when all buffers are busy
//   CaptureFrame waits for one.
// GL calls happen only in the calling thread; each worker has its own JPEG
// encoder and only ever touches mapped bytes.
//
// Instead of videodump files the frames can go to a FrameSink (numbered
// images, a film): see SetSink.
//
// The capture stops at the first frame that cannot be read, encoded or
// written: the film can no longer be whole. Every frame before it is on disk,
// whole, and no frame after it is written, also none already in flight, so
// the files on disk are always exactly the first FramesWritten() frames.
class VideoCapture {
public:
    static constexpr int Quality = JpegEncoder::Quality;
    static constexpr int MaxThreads = 8;
    // Two workers encode while the next frame renders: on two cores that
    // keeps both busy when rendering is light, and costs little when it is not.
    static constexpr int DefaultThreads = 2;

    // threads: 0 for the single-threaded way, else the number of workers
    // (clamped to MaxThreads).
    explicit VideoCapture(int threads = ThreadsFromEnvironment());
    // Stops the workers after the frames queued for them are written; a frame
    // still being read back is dropped, so call Finish first.
    ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // LUMO_CAPTURE_THREADS, when set to a whole number from 0 to MaxThreads;
    // DefaultThreads when it is not set, and also, after a Warning, when it
    // holds anything else.
    static int ThreadsFromEnvironment();

    // Makes the encoders and, single-threaded, the read-back buffer (zero-
    // filled) for frames of this size; the workers start here. Without a JPEG
    // encoder (logged) frames are not written. With a sink, no encoder and no
    // worker is made, and the buffers are reserved, not filled: their pages
    // cost nothing until a frame lands there. False, with nothing logged,
    // when the buffers cannot be allocated (a limited address space).
    bool Allocate(int width, int height);
    // Frames go to sink (nullptr: to videodump files again) instead of
    // files of their own: each frame read back is handed over whole, in
    // frame order, on the calling thread, first filtered down by factor
    // (DownsampleBox) when the captured image is factor times the sink's
    // frame on each axis. Pipelined, a frame is handed over at the next
    // CaptureFrame or at Finish, while the GPU draws the next one. The sink
    // logs its own failures; a frame that cannot be read back is logged as
    // "Frame N cannot be read back". Either stops the capture. Begin,
    // WriteManifest and WarnAboutLaterFrames are the videodump files' and
    // not for a sink. Set before Allocate.
    void SetSink(FrameSink* sink, int factor = 1);
    // The folder the files go to ("" for the working folder, the default).
    void SetFolder(const std::string& folder);
    // Off: frames are read back and encoded but no file is written (for
    // measuring the capture without the disk).
    void SetWriteFiles(bool write) { writeFiles = write; }

    // Before frame 0: checks that the folder takes frame 0's file (a
    // temporary beside it is made exclusively and removed again; a folder
    // holding frame 0's name is refused; no existing file is opened) and
    // removes the manifest (CaptureManifestName) an earlier capture left there, so that it
    // cannot describe this one. False, after an Error naming the folder and
    // the reason, when the frames cannot go there.
    bool Begin();

    // Captures the video output of the set under the frame's name. A failure
    // to read, encode or write is logged once, with the file and the reason
    // (pipelined: at the next CaptureFrame or Finish), and stops the capture:
    // later calls capture nothing. Needs the GL context.
    void CaptureFrame(const RenderTargets& renderTargets, uint32_t frame);
    // The same for any plain texture of the capture size.
    void CaptureTexture(const Texture* output, uint32_t frame);
    // Returns once every frame captured so far is written (or has failed)
    // and reported, and frees the pixel-pack buffers (made again if more
    // frames come). Needs the GL context; call it before the device goes.
    void Finish();

    // After the last frame and Finish, however the capture ended: replaces the
    // manifest with one for the frames written, in one rename, so it is
    // either whole or absent. Lines of "key=value": "frames" (the count,
    // numbered from 0), "pattern" (videodump-%08d.jpeg), "rate" (60) and
    // "complete" ("yes" when the capture reached its last frame, else "no").
    // False, after an Error, when it cannot be written.
    bool WriteManifest(bool complete);
    // After the last frame: one Warning naming the videodump files of an
    // earlier capture, numbered past the last frame this one wrote, with
    // their count and the first and last name. They are left where they are.
    void WarnAboutLaterFrames();

    // Compresses width x height BGRA pixels stored bottom row first into
    // the file. False, with the reason in error, when it fails.
    bool WriteJpeg(const uint8_t* bgraBottomUp, const std::string& path, std::string& error);

    // A frame could not be captured, so the capture has stopped. Pipelined, a
    // worker's failure shows here as soon as it happens, before it is logged.
    bool Stopped() const { return stopped || workerFailed.load(); }
    // The files written so far (pipelined: written by the workers, however
    // many frames are still in flight); frames 0 to FramesWritten() - 1 when
    // the frames were numbered from 0.
    uint32_t FramesWritten();
    // The folder as given to SetFolder, or the working folder's path.
    std::string FolderName() const;

    int Width() const { return width; }
    int Height() const { return height; }
    int Threads() const { return threadCount; }

    // Where the last single-threaded CaptureFrame spent its time, in seconds;
    // pipelined, readBack is everything CaptureFrame did on the calling
    // thread (start the read-back, map the previous frame, wait for a buffer)
    // and the other two are 0.
    struct StepTimes {
        double readBack = 0.0;
        double encode = 0.0;
        double write = 0.0;
    };
    const StepTimes& LastStepTimes() const { return lastStepTimes; }

private:
    // One frame's way through the pipeline.
    struct Slot {
        std::unique_ptr<PixelPackBuffer> pixels;
        const uint8_t* mapped = nullptr;
        std::string path;
        uint32_t frame = 0;
        bool write = true;
        uint64_t sequence = 0; // its place in the write order
        bool busy = false;     // read, mapped or with a worker
    };

    std::string PathOf(uint32_t frame) const;
    void ReportFailure(uint32_t frame, const std::string& path, const std::string& reason);
    // Calling thread only: filters the frame down and hands it to the sink.
    void HandToSink(const uint8_t* bgraBottomUp, uint32_t frame);
    void CaptureNow(const Texture& output, uint32_t frame);
    void CapturePipelined(const Texture& output, uint32_t frame);
    void StartWorkers();
    void StopWorkers();
    void WorkerLoop(JpegEncoder& encoder);
    // Calling thread only: maps the frame read last time and queues it.
    void QueuePendingRead();
    // Calling thread only: unmaps the buffers the workers are done with and
    // logs a failure they met.
    void CollectFinished();

    int threadCount = 0;
    int width = 0;
    int height = 0;
    std::string folder;
    bool writeFiles = true;
    FrameSink* sink = nullptr;
    int sinkFactor = 1;
    std::vector<uint8_t> filtered; // a sink's frame when sinkFactor > 1
    bool stopped = false;          // calling thread: a failure was logged
    StepTimes lastStepTimes;

    // Single-threaded.
    std::vector<uint8_t> image; // width x height x 4, bottom row first
    JpegEncoder encoder;

    // Pipelined. slots and pendingRead belong to the calling thread; the rest
    // is shared with the workers under mutex.
    std::vector<Slot> slots;
    int pendingRead = -1; // the slot read back last, not yet mapped
    std::vector<std::unique_ptr<JpegEncoder>> workerEncoders;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<int> queue;     // mapped slots in write order
    std::vector<int> released; // slots whose pixels the workers no longer read
    uint64_t nextSequence = 0; // given to the next queued frame
    uint64_t nextToWrite = 0;  // the frame whose turn it is to be written
    std::string failedPath;    // the first failure of a worker, not yet reported
    uint32_t failedFrame = 0;
    std::string failedReason;
    std::atomic<bool> workerFailed{false}; // set with failedPath; no later frame is written
    uint32_t framesWritten = 0;            // files written, by either way
    bool stopping = false;
};
