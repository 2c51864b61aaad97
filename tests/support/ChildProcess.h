// Saves on a hostile machine: a file-size limit (ulimit -f) for a scope,
// and a function run in a child process, so that a limit or a crash there
// cannot touch the test program itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <signal.h>
#include <sys/resource.h>

namespace ovalis::test {

// Lowers the file-size limit to `bytes` and ignores SIGXFSZ (as both
// programs do at start-up) for the object's life: a write beyond the limit
// then fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit before_ {};
    struct sigaction handler_ {};
};

// How a function run by RunInChild ended.
struct ChildOutcome {
    int exitStatus = -1; // 0: returned, 1: threw; -1 when killed
    int signal = 0;      // the signal that killed the child, else 0
    std::string error;   // what() of the exception it threw
};

// Runs fn in a forked child process and waits for it.
ChildOutcome RunInChild(const std::function<void()>& fn);

} // namespace ovalis::test
