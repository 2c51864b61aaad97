#include "base/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ovalis {

namespace {

// A link is replaced at its target, not turned into a plain file.
std::string resolvedTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (::realpath(path.c_str(), buf))
            return buf;
    }
    return path;
}

// A name beside target that no one else uses yet.
std::string temporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    static std::random_device seed;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(seed() % 100000);
}

// An unnamed file in folder, or -1 when the file system has none (the
// caller then names its file from the start). Naming it later goes through
// /proc, which must be there.
int createUnnamed(const std::string& folder, int& err)
{
    err = 0;
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            err = errno;
        return -1;
    }
    if (::access("/proc/self/fd", X_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Syncing a folder is refused by some file systems (EINVAL), which then
// keep names safe by themselves; a folder one may write to but not read
// cannot be opened for it, and the save has succeeded all the same.
int syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return err;
}

} // namespace

SaveError::SaveError(const std::string& path, int code)
    : FileError("Cannot write file \"" + path + "\". " + std::strerror(code)), code_(code)
{
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path), target_(resolvedTarget(path))
{
    const std::size_t slash = target_.rfind('/');
    folder_ = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    struct stat existing {};
    exists_ = ::stat(target_.c_str(), &existing) == 0;
    mode_ = existing.st_mode & 07777;
    if (exists_ && S_ISDIR(existing.st_mode))
        fail(EISDIR);
    // Replacing would get round a file's own write protection.
    if (exists_ && ::access(target_.c_str(), W_OK) != 0)
        fail(errno);

    int err = 0;
    fd_ = createUnnamed(folder_, err);
    if (err != 0)
        fail(err);
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        tempPath_ = temporaryName(target_);
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            tempPath_.clear();
            fail(errno);
        }
    }
    if (fd_ < 0) {
        tempPath_.clear();
        fail(EEXIST);
    }
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

void ReplacingFile::fail(int code)
{
    discard();
    throw SaveError(path_, code);
}

void ReplacingFile::Write(std::string_view bytes)
{
    if (fd_ < 0)
        fail(EBADF);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void ReplacingFile::Commit()
{
    if (fd_ < 0)
        fail(EBADF);
    if (exists_ && ::fchmod(fd_, mode_) != 0)
        fail(errno);
    // The content reaches the disk before its name does.
    if (::fsync(fd_) != 0)
        fail(errno);
    if (tempPath_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; tempPath_.empty() && attempt < 100; ++attempt) {
            std::string name = temporaryName(target_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                tempPath_ = std::move(name);
            else if (errno != EEXIST)
                fail(errno);
        }
        if (tempPath_.empty())
            fail(EEXIST);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        fail(errno);
    tempPath_.clear();
    // The old file is gone now; a folder that cannot be synced is still
    // reported, as the new name may not survive a power cut.
    if (const int err = syncFolder(folder_); err != 0)
        throw SaveError(path_, err);
}

void WriteFileReplacing(const std::string& path, std::string_view text)
{
    ReplacingFile file(path);
    file.Write(text);
    file.Commit();
}

void IgnoreFileSizeLimitSignal() noexcept { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace ovalis
