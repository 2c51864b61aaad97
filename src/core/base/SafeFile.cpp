#include "base/SafeFile.h"

#include "base/Format.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ovalis {

namespace {

// Links followed at most, as the system itself does.
constexpr int kMostLinks = 40;

// The signals that end a program politely; their default action is death.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// One temporary file's name, kept where a signal handler may read it.
enum SlotState : int { kFree, kFilling, kArmed };
struct TemporarySlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);

// Temporary files that have a name, removed by the handler of an ending
// signal. Fixed storage, so that the handler only reads and unlinks.
class NamedTemporaries {
public:
    // A slot for path, or -1 when all are taken (the save goes on without).
    static int Add(const std::string& path) noexcept
    {
        if (path.size() >= sizeof(TemporarySlot::path))
            return -1;
        InstallHandlers();
        for (int i = 0; i < kSlots; ++i) {
            int free = kFree;
            if (slots_[i].state.compare_exchange_strong(free, kFilling)) {
                std::memcpy(slots_[i].path, path.c_str(), path.size() + 1);
                slots_[i].state.store(kArmed);
                return i;
            }
        }
        return -1;
    }
    static void Remove(int slot) noexcept
    {
        if (slot >= 0)
            slots_[slot].state.store(kFree);
    }

private:
    static constexpr int kSlots = 16;

    // Only where the signal still has its default action: a program that
    // ignores or handles it itself keeps running, and its saves with it.
    static void InstallHandlers() noexcept
    {
        static std::once_flag once;
        std::call_once(once, [] {
            for (const int sig : kEndingSignals) {
                struct sigaction before {};
                if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler != SIG_DFL ||
                    (before.sa_flags & SA_SIGINFO) != 0)
                    continue;
                struct sigaction act {};
                act.sa_handler = OnEndingSignal;
                sigemptyset(&act.sa_mask);
                ::sigaction(sig, &act, nullptr);
            }
        });
    }

    static void OnEndingSignal(int sig) noexcept
    {
        const int saved = errno;
        for (TemporarySlot& s : slots_)
            if (s.state.load() == kArmed)
                ::unlink(s.path);
        // Then the default action: the program ends by this signal.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(sig, &dfl, nullptr);
        ::raise(sig);
        errno = saved;
    }

    static inline TemporarySlot slots_[kSlots];
};

// The ending signals held back while a temporary name comes into being and
// is recorded, so that no signal falls between the two.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() noexcept
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : kEndingSignals)
            sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_;
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool allDigits(std::string_view s)
{
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// N when path is entry N of this process's folder of open files (reached as
// /proc/self/fd, /dev/fd, /proc/<pid>/fd or a thread's own).
std::optional<int> ownDescriptor(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || !allDigits(std::string_view(path).substr(slash + 1)))
        return std::nullopt;
    char real[PATH_MAX];
    if (!::realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), real))
        return std::nullopt;
    const std::string proc = "/proc/" + std::to_string(::getpid()) + "/";
    std::string_view folder(real);
    if (folder.substr(0, proc.size()) != proc)
        return std::nullopt;
    folder.remove_prefix(proc.size());
    if (folder.substr(0, 5) == "task/") {
        folder.remove_prefix(5);
        const std::size_t end = folder.find('/');
        if (end == std::string_view::npos || !allDigits(folder.substr(0, end)))
            return std::nullopt;
        folder.remove_prefix(end + 1);
    }
    if (folder != "fd")
        return std::nullopt;
    return std::atoi(path.c_str() + slash + 1);
}

// Where a save to path goes: one of the program's open files, or the file
// the chain of links from path ends at (which need not exist yet).
struct Destination {
    std::string path;
    int descriptor = -1;
};

Destination destinationOf(const std::string& path, int& err)
{
    err = 0;
    if (path == "-")
        return {path, STDOUT_FILENO};
    std::string p = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        if (const std::optional<int> fd = ownDescriptor(p))
            return {p, *fd};
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return {p, -1};
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf)
            return {p, -1};
        const std::string to(buf, static_cast<std::size_t>(n));
        p = !to.empty() && to.front() == '/' ? to : folderOf(p) + to;
    }
    err = ELOOP;
    return {path, -1};
}

// A short name in folder that no one else uses yet: a target's name of any
// legal length can be saved, and a file left by a killed program says whose
// it is.
std::string temporaryName(const std::string& folder)
{
    static std::atomic<unsigned> counter{0};
    static std::random_device seed;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = folder + ".ovalis-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-";
    unsigned r = seed();
    for (int i = 0; i < 6; ++i, r /= 36)
        name += digits[r % 36];
    return name;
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

// What a path names for SavesOver: a file that exists, or where a new one
// would be made.
struct FileIdentity {
    bool streamed = false;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string place; // the real folder and the name, for a file not there
};

FileIdentity identityOf(const std::string& path)
{
    FileIdentity id;
    int err = 0;
    const Destination to = destinationOf(path, err);
    struct stat st { };
    if (to.descriptor >= 0) {
        id.streamed = true;
        if (::fstat(to.descriptor, &st) == 0 && S_ISREG(st.st_mode)) {
            id.exists = true;
            id.device = st.st_dev;
            id.inode = st.st_ino;
        }
        return id;
    }
    const std::string& target = err == 0 ? to.path : path;
    if (::stat(target.c_str(), &st) == 0) {
        id.exists = true;
        id.streamed = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    std::string folder = folderOf(target);
    const std::string name = target.substr(folder.size());
    if (folder.empty())
        folder = ".";
    char real[PATH_MAX];
    if (::realpath(folder.c_str(), real))
        id.place = std::string(real) + "/" + name;
    else
        id.place = target;
    return id;
}

} // namespace

bool SavesOver(const std::string& output, const std::string& other)
{
    const FileIdentity out = identityOf(output);
    if (out.streamed)
        return false;
    const FileIdentity in = identityOf(other);
    if (out.exists || in.exists)
        return out.exists && in.exists && out.device == in.device && out.inode == in.inode;
    return out.place == in.place;
}

bool WritesInPlace(const std::string& path)
{
    int err = 0;
    const Destination to = destinationOf(path, err);
    struct stat st {};
    return to.descriptor >= 0 ||
           (err == 0 && ::stat(to.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

SaveError::SaveError(const std::string& path, int code)
    : FileError("Cannot write file \"" + path + "\". " + std::strerror(code)), code_(code)
{
}

FolderSyncError::FolderSyncError(const std::string& path, int code)
    : FileError("File \"" + path + "\" was saved, but its folder could not be synced. " + std::strerror(code) +
                ". A power cut may still undo the save.")
{
}

namespace {

std::optional<std::uint64_t> systemFreeSpace(const std::string& folder)
{
    struct statvfs fs { };
    if (::statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    return std::uint64_t{fs.f_bavail} * std::uint64_t{fs.f_frsize};
}

std::atomic<FreeSpaceSource> gFreeSpace{systemFreeSpace};

} // namespace

NoRoomError::NoRoomError(const std::string& path, std::uint64_t needed, std::uint64_t free)
    : FileError("Cannot write file \"" + path + "\". It would take " + SizeText(needed) + ", but the disk has only "
                + SizeText(free) + " free."),
      needed_(needed),
      free_(free)
{
}

std::string SizeText(std::uint64_t bytes)
{
    if (bytes < 1000)
        return Format("%d bytes", {static_cast<std::int64_t>(bytes)});
    const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double size = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // 999.96 kB would read as "1000.0 kB".
    while (size >= 999.95 && unit + 1 < std::size(units)) {
        size /= 1000;
        ++unit;
    }
    return Format("%.1f ", {size}) + units[unit];
}

FreeSpaceSource SetFreeSpaceSource(FreeSpaceSource source) noexcept
{
    return gFreeSpace.exchange(source ? source : systemFreeSpace);
}

std::optional<std::uint64_t> FreeSpaceFor(const std::string& path)
{
    int err = 0;
    const Destination to = destinationOf(path, err);
    if (err != 0 || to.descriptor >= 0)
        return std::nullopt;
    struct stat existing { };
    if (::stat(to.path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return std::nullopt; // a device or a pipe: nothing is stored
    std::string folder = folderOf(to.path);
    if (folder.empty())
        folder = "./";
    return gFreeSpace.load()(folder);
}

void CheckRoomFor(const std::string& path, std::uint64_t bytes)
{
    // The old file stays until the new one is complete: the new one needs
    // its whole size.
    if (const std::optional<std::uint64_t> free = FreeSpaceFor(path); free && bytes > *free)
        throw NoRoomError(path, bytes, *free);
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path)
{
    int err = 0;
    const Destination to = destinationOf(path, err);
    if (err != 0)
        fail(err);
    if (to.descriptor >= 0) {
        // A copy of the program's own file: its position and its appending
        // stay shared with whatever else writes there.
        streamed_ = true;
        fd_ = ::fcntl(to.descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0)
            fail(errno);
        return;
    }
    target_ = to.path;
    folder_ = folderOf(target_);
    if (folder_.empty())
        folder_ = "./";
    struct stat existing {};
    exists_ = ::stat(target_.c_str(), &existing) == 0;
    if (exists_ && S_ISDIR(existing.st_mode))
        fail(EISDIR);
    if (exists_ && !S_ISREG(existing.st_mode)) {
        // Nothing to put in its place: written where it is.
        streamed_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            fail(errno);
        return;
    }
    mode_ = existing.st_mode & 07777 & ~(S_ISUID | S_ISGID);
    // Replacing would get round a file's own write protection.
    if (exists_ && ::access(target_.c_str(), W_OK) != 0)
        fail(errno);

    fd_ = createUnnamed(folder_, err);
    if (err != 0)
        fail(err);
    if (fd_ < 0)
        nameTemporary(-1);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::nameTemporary(int fromFd)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fromFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(folder_);
        const EndingSignalsHeld held;
        if (fromFd < 0) {
            fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                tempPath_ = std::move(name);
                tempSlot_ = NamedTemporaries::Add(tempPath_);
                return;
            }
        } else if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempPath_ = std::move(name);
            tempSlot_ = NamedTemporaries::Add(tempPath_);
            return;
        }
        if (errno != EEXIST)
            fail(errno);
    }
    fail(EEXIST);
}

void ReplacingFile::discard() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    NamedTemporaries::Remove(tempSlot_);
    tempSlot_ = -1;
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
    if (streamed_) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(errno);
        return;
    }
    if (exists_ && ::fchmod(fd_, mode_) != 0)
        fail(errno);
    // The content reaches the disk before its name does.
    if (::fsync(fd_) != 0)
        fail(errno);
    if (tempPath_.empty())
        nameTemporary(fd_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0)
        fail(errno);
    tempPath_.clear();
    NamedTemporaries::Remove(tempSlot_);
    tempSlot_ = -1;
    // The old file is gone now: a folder that cannot be synced is reported
    // as what it is, as the new name may not survive a power cut.
    if (const int err = syncFolder(folder_); err != 0)
        throw FolderSyncError(path_, err);
}

void WriteFileReplacing(const std::string& path, std::string_view text)
{
    ReplacingFile file(path);
    file.Write(text);
    file.Commit();
}

void IgnoreFileSizeLimitSignal() noexcept { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace ovalis
