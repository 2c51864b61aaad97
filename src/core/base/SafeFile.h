// Replacing a file so that a failed or interrupted save never damages what
// was there. The new content goes to a new file in the target's folder
// (unnamed where the file system allows it, so that even a killed program
// leaves nothing behind), which is synced and renamed over the target only
// when complete; the folder is synced after the rename, so that a power cut
// cannot lose the new name.
#pragma once

#include "base/Errors.h"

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

// The new content of one file, written in pieces. A symbolic link is
// followed: its target is replaced. A write-protected target is refused, as
// opening it for writing would be. Every failure raises SaveError and leaves
// the target exactly as it was and no new file.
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

    std::string path_;     // as the caller named it, for messages
    std::string target_;   // the file replaced
    std::string folder_;   // target_'s folder, "." for none
    std::string tempPath_; // the new file's name once it has one
    int fd_ = -1;
    bool exists_ = false;
    mode_t mode_ = 0;
};

// The whole text at once.
void WriteFileReplacing(const std::string& path, std::string_view text);

// Makes a write beyond the file-size limit (ulimit -f) fail with an error,
// which a save reports, instead of ending the program. For main().
void IgnoreFileSizeLimitSignal() noexcept;

} // namespace ovalis
