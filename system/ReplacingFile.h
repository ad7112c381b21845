#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace System {

// A file written under a temporary name of its own beside its final name and
// renamed over that name only once whole, so that a file of the final name
// is always whole: the old one until the rename, the new one after.
//
// The temporary's name is the final name with ".PID-N.part" added (this
// process's id and a count), so that two runs writing one output never touch
// each other's files; it is created exclusively and never through a link
// (System::CreateExclusive): nothing planted under that name is opened,
// truncated or waited on. While it exists it is registered with the stop
// watchdog (system/Interruption.h), which removes it when it ends a run.
class ReplacingFile {
public:
    ReplacingFile() = default;
    // Removes a temporary that was not committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary for path, opened for reading and writing. False,
    // with the reason in error, when the folder takes no new file.
    bool Create(const std::string& path, std::string& error);
    // The open temporary; -1 before Create and after Commit or Discard.
    int Descriptor() const { return fd; }
    const std::string& TemporaryPath() const { return temporary; }
    const std::string& FinalPath() const { return path; }

    // Writes all of data at the temporary's current end. False, with the
    // reason in error (a full disk, a file size limit), when it cannot.
    bool Write(const uint8_t* data, size_t size, std::string& error);
    // Closes the temporary and renames it over the final name (a link there
    // is replaced, never written through). False, with the reason in error
    // and the temporary removed, when either fails; the file of the final
    // name is then as it was.
    bool Commit(std::string& error);
    // Closes and removes the temporary; the final name is left as it was.
    void Discard();

private:
    std::string path;
    std::string temporary;
    int fd = -1;
    int registration = -1;
};

// Writes size bytes as the whole new contents of path through a
// ReplacingFile. False, with the reason in error, when it cannot; the file
// of that name is then as it was and no temporary is left.
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& error);

// Whether a file of this name can be written before anything is made for
// it: path is not a folder (a rename could never replace one) and its
// folder takes a new file, shown by a temporary made as ReplacingFile makes
// one and removed again. Nothing that already holds the name, nor a link
// planted there, is opened. False, with the reason in error, when not.
bool FolderTakesFile(const std::string& path, std::string& error);

} // namespace System
