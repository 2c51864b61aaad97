/*
 * Writes a whole text to a temporary file created beside the target, forces it to disk, then
 * renames it over the target, so a failure at any step leaves the old file untouched.
 * resolvedTarget follows a symbolic link first so the rename lands on the link's target.
 * createTemporary picks an unused name in the same folder, which keeps the rename within one file
 * system. Every failure removes the temporary file and raises FileError through fail with the
 * system's message.
 */
#include "io/SafeFile.h"

#include "base/Errors.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ovalis {

namespace {

[[noreturn]] void fail(const std::string& path, int err)
{
    throw FileError("Cannot write file \"" + path + "\". " + std::strerror(err));
}

// A link is replaced at its target, not turned into a plain file.
std::string resolvedTarget(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (realpath(path.c_str(), buf))
            return buf;
    }
    return path;
}

// Creates a new file beside target with a name no one else uses; the mode
// follows the umask like any newly created file.
int createTemporary(const std::string& target, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    // Up to 100 names are tried; O_EXCL makes open fail with EEXIST when a name is taken, and any
    // other failure is returned at once with errno set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "." + name + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                   std::to_string(seed() % 100000);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void WriteFileReplacing(const std::string& path, std::string_view text)
{
    const std::string target = resolvedTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        fail(path, EISDIR);
    // Replacing would get round a file's own write protection.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        fail(path, errno);

    std::string tempPath;
    const int fd = createTemporary(target, tempPath);
    if (fd < 0)
        fail(path, errno);
    int err = 0;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno != EINTR)
                err = errno;
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The replacement keeps the old file's permission bits; a file that did not exist keeps the
    // mode it was created with.
    if (err == 0 && exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    // Rename is reached only after the write, fsync and close all succeeded, so the target is
    // never replaced by a partly written file.
    if (err == 0 && ::rename(tempPath.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tempPath.c_str());
        fail(path, err);
    }
}

} // namespace ovalis
