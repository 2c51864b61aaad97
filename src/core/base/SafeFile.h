// Replacing a file so that a failed or interrupted save never damages what
// was there. The new content goes to a new file in the target's folder
// (unnamed where the file system allows it, so that even a killed program
// leaves nothing behind), which is synced and renamed over the target only
// when complete; the folder is synced after the rename, so that a power cut
// cannot lose the new name.
//
// A target that is not a regular file (a terminal, a pipe, a FIFO, a
// device) cannot be replaced: it is written in place, as it is streamed.
// So is one of the program's own open files named as /dev/stdout,
// /dev/fd/N or /proc/self/fd/N, and "-", standard output: the content goes
// where that file already writes (appended, for a shell's >>).
#pragma once

#include "base/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ovalis {

// A save that failed: "Cannot write file "<path>". <the system's reason>".
class SaveError : public FileError {
public:
    SaveError(const std::string& path, int code);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A save that replaced its target, but whose folder could not be synced
// afterwards: a power cut may still undo it.
class FolderSyncError : public FileError {
public:
    FolderSyncError(const std::string& path, int code);
};

// A save refused before the disk was touched because the file would not fit:
// "Cannot write file "<path>". It would take <size>, but the disk has only
// <free> free."
class NoRoomError : public FileError {
public:
    NoRoomError(const std::string& path, std::uint64_t needed, std::uint64_t free);
    std::uint64_t needed() const noexcept { return needed_; }
    std::uint64_t free() const noexcept { return free_; }

private:
    std::uint64_t needed_;
    std::uint64_t free_;
};

// A size for people: "850 bytes", "12.3 MB", "49.7 GB" (powers of 1000,
// the program's decimal character).
std::string SizeText(std::uint64_t bytes);

// The bytes a new file may still take in the folder a save to path writes
// into (links followed): statvfs's blocks available to an unprivileged
// writer. Nothing for a target written in place or a folder the system
// cannot tell about.
std::optional<std::uint64_t> FreeSpaceFor(const std::string& path);

// What FreeSpaceFor asks for a folder (ending in "/"); tests put their own
// in place of statvfs. nullptr puts statvfs back. Returns the one before.
using FreeSpaceSource = std::optional<std::uint64_t> (*)(const std::string& folder);
FreeSpaceSource SetFreeSpaceSource(FreeSpaceSource source) noexcept;

// Raises NoRoomError when a file of `bytes` would not fit where a save to
// path writes it; says nothing when the free space is not known.
void CheckRoomFor(const std::string& path, std::uint64_t bytes);

// Whether a save to path is written in place, as a stream: "-", one of the
// program's own open files, or a target that is not a regular file. Its name
// was not chosen for a format: a writer takes its default form for it when
// the name has no extension.
bool WritesInPlace(const std::string& path);

// Whether a save to `output` would replace the file that `other` names (an
// input, or another save's target): links are followed as a save follows
// them, and a file reached through a hard link or another path is the same.
// Files that exist are compared by device and inode, others by the real
// path of their folder and their name. A save written in place (a stream)
// replaces nothing: false.
bool SavesOver(const std::string& output, const std::string& other);

// The new content of one file, written in pieces. A symbolic link is
// followed, also one whose target does not exist yet: its target is
// replaced (or created). A write-protected target is refused, as opening it
// for writing would be. Every failure raises SaveError and leaves a regular
// target exactly as it was and no new file; a streamed target keeps what
// was written to it. The new file never takes the set-user-ID and
// set-group-ID bits of the old one. A save ended by SIGTERM, SIGINT or
// SIGHUP removes its named temporary file (SIGKILL leaves no chance to).
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    // Discards what was written unless Commit() succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void Write(std::string_view bytes);
    // Puts the content in the target's place, with the target's mode.
    void Commit();

private:
    [[noreturn]] void fail(int code);
    void discard() noexcept;
    // Creates or names the new file under a temporary name in the folder.
    void nameTemporary(int fromFd);

    std::string path_;     // as the caller named it, for messages
    std::string target_;   // the file replaced
    std::string folder_;   // target_'s folder, with its final "/"
    std::string tempPath_; // the new file's name once it has one
    int tempSlot_ = -1;    // its place among the names a signal removes
    int fd_ = -1;
    bool exists_ = false;
    bool streamed_ = false; // written in place, nothing to replace
    mode_t mode_ = 0;
};

// The whole text at once.
void WriteFileReplacing(const std::string& path, std::string_view text);

// Makes a write beyond the file-size limit (ulimit -f) fail with an error,
// which a save reports, instead of ending the program. For main().
void IgnoreFileSizeLimitSignal() noexcept;

} // namespace ovalis
