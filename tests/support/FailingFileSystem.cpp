// The library's own wrappers would clash with the replacements below.
#undef _FORTIFY_SOURCE

#include "FailingFileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ovalis::test {

namespace {

// While true, opening an unnamed temporary file (O_TMPFILE) fails with EOPNOTSUPP.
std::atomic<bool> gNoUnnamedFiles{false};
// When not zero, the errno with which fsync of a directory fails.
std::atomic<int> gFolderSyncError{0};

int openFile(const char* path, int flags, va_list more)
{
    // The mode argument is passed only with O_CREAT or O_TMPFILE, and reading it otherwise would
    // take a value the caller never gave. O_TMPFILE shares bits with O_DIRECTORY, so all of its
    // bits are compared.
    const int mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(more, int) : 0;
    if ((flags & O_TMPFILE) == O_TMPFILE && gNoUnnamedFiles.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // Calls the openat system call directly, since the library's open would land back in this
    // replacement.
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

} // namespace

WithoutUnnamedFiles::WithoutUnnamedFiles() { gNoUnnamedFiles = true; }
WithoutUnnamedFiles::~WithoutUnnamedFiles() { gNoUnnamedFiles = false; }

FolderSyncFails::FolderSyncFails(int code) { gFolderSyncError = code; }
FolderSyncFails::~FolderSyncFails() { gFolderSyncError = 0; }

} // namespace ovalis::test

// The test program's open() and fsync(), so that a test can make them fail.
extern "C" int open(const char* path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    const int fd = ovalis::test::openFile(path, flags, more);
    va_end(more);
    return fd;
}

// Callers of open64 take the same path.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

extern "C" int fsync(int fd)
{
    const int code = ovalis::test::gFolderSyncError.load();
    struct stat st {};
    // Only directories fail; syncs of ordinary files go through.
    if (code != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = code;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
