#pragma once

#include "capture/FrameSink.h"
#include "capture/JpegEncoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// "videodump-%08d.jpeg" for a frame number.
std::string VideoFrameFileName(uint32_t frame);

// The file a video capture leaves beside its frames: which of the folder's
// videodump files make its film (see VideodumpSequence::WriteManifest).
constexpr const char* CaptureManifestName = "videodump.txt";

// The files of lumo-player --video: every frame in a JPEG file of its own,
// named by VideoFrameFileName, and after the last frame the manifest. Two
// ways, giving the same bytes in every file:
// - at once (0 worker threads): Take compresses the frame bottom-up (no
//   flipped copy) and writes its file before it returns;
// - on workers (1 or more): Take queues the frame; a worker compresses it
//   straight from the read-back's buffer, gives the buffer back, and writes
//   the file when the frames before it are written.
// Each worker has its own JPEG encoder and only ever reads the frames'
// pixels; log lines are written on the thread that hands the frames over.
//
// The first frame that cannot be encoded or written stops the sequence, as
// the film can no longer be whole: every frame before it is on disk, whole,
// and no frame after it is written, also none already taken, so the files
// on disk are always exactly the first FramesWritten() frames.
class VideodumpSequence final : public FrameSink {
public:
    static constexpr int Quality = JpegEncoder::Quality;
    static constexpr int MaxThreads = 8;
    // Two workers encode while the next frame renders: on two cores that
    // keeps both busy when rendering is light, and costs little when it is not.
    static constexpr int DefaultThreads = 2;

    // threads: 0 to write each frame at once, else the number of workers
    // (clamped to MaxThreads).
    explicit VideodumpSequence(int threads = ThreadsFromEnvironment());
    // Stops the workers after the frames queued for them are written.
    ~VideodumpSequence() override;
    VideodumpSequence(const VideodumpSequence&) = delete;
    VideodumpSequence& operator=(const VideodumpSequence&) = delete;

    // LUMO_CAPTURE_THREADS, when set to a whole number from 0 to MaxThreads;
    // DefaultThreads when it is not set, and also, after a Warning, when it
    // holds anything else.
    static int ThreadsFromEnvironment();

    // Makes the encoders for frames of this size; the workers start here.
    // Without a JPEG encoder (logged) frames are not written. Frames queued
    // before are written first.
    void Allocate(int width, int height);
    // The folder the files go to ("" for the working folder, the default).
    void SetFolder(const std::string& folder);
    // Off: frames are encoded but no file is written (for measuring the
    // capture without the disk).
    void SetWriteFiles(bool write) { writeFiles = write; }

    // Before frame 0: checks that the folder takes frame 0's file (a
    // temporary beside it is made exclusively and removed again; a folder
    // holding frame 0's name is refused; no existing file is opened) and
    // removes the manifest an earlier capture left there, so that it cannot
    // describe this one. False, after an Error naming the folder and the
    // reason, when the frames cannot go there.
    bool Begin() override;
    // Encodes and writes the frame's file at once, on the calling thread.
    bool Write(const uint8_t* bgraBottomUp, uint32_t frame) override;
    // With workers, queues the frame for them; a failure they met is logged
    // here or at Drain. Without, the same as Write.
    bool Take(CapturedFrame frame) override;
    int FramesKept() const override { return threadCount; }
    void Drain() override;
    bool Failed() const override { return stopped || workerFailed.load(); }
    void ReportUnread(uint32_t frame, const std::string& reason) override;
    // The files written so far (by the workers too, however many frames are
    // still queued); frames 0 to FramesWritten() - 1 when the frames were
    // numbered from 0.
    uint32_t FramesWritten() const override { return framesWritten.load(); }
    // After the last frame, however the capture ended: WriteManifest, then
    // WarnAboutLaterFrames. False when the manifest cannot be written.
    bool Finish(bool complete) override;

    // Replaces the manifest with one for the frames written, in one rename,
    // so it is either whole or absent. Lines of "key=value": "frames" (the
    // count, numbered from 0), "pattern" (videodump-%08d.jpeg), "rate" (60)
    // and "complete" ("yes" when the capture reached its last frame, else
    // "no"). False, after an Error, when it cannot be written.
    bool WriteManifest(bool complete);
    // One Warning naming the videodump files of an earlier capture, numbered
    // past the last frame this one wrote, with their count and the first and
    // last name. They are left where they are.
    void WarnAboutLaterFrames();

    // Compresses width x height BGRA pixels stored bottom row first into
    // the file. False, with the reason in error, when it fails.
    bool WriteJpeg(const uint8_t* bgraBottomUp, const std::string& path, std::string& error);

    // The folder as given to SetFolder, or the working folder's path.
    std::string FolderName() const;
    int Threads() const { return threadCount; }

    // Where the last Write spent its time, in seconds.
    struct StepTimes {
        double encode = 0.0;
        double write = 0.0;
    };
    const StepTimes& LastStepTimes() const { return lastStepTimes; }

private:
    // A frame on its way through the workers.
    struct Job {
        CapturedFrame frame;
        std::string path;
        uint64_t sequence = 0; // its place in the write order
        bool write = true;
    };

    std::string PathOf(uint32_t frame) const;
    // Calling thread only: logs the first failure, once.
    void ReportFailure(const std::string& path, const std::string& reason);
    // Calling thread only: logs a failure a worker met.
    void ReportWorkerFailure();
    void StartWorkers();
    void StopWorkers();
    void WorkerLoop(JpegEncoder& encoder);

    int threadCount = 0;
    std::string folder;
    bool writeFiles = true;
    bool stopped = false; // calling thread: a failure was logged
    StepTimes lastStepTimes;
    std::atomic<uint32_t> framesWritten{0};

    // Writes at once.
    JpegEncoder encoder;

    // Workers: everything below is shared with them under mutex.
    std::vector<std::unique_ptr<JpegEncoder>> workerEncoders;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    uint64_t nextSequence = 0; // given to the next queued frame
    uint64_t nextToWrite = 0;  // the frame whose turn it is to be written
    std::string failedPath;    // the first failure of a worker, not yet reported
    std::string failedReason;
    std::atomic<bool> workerFailed{false}; // set with failedPath; no later frame is written
    bool stopping = false;
};
