/*
 * Implements the scoped file-size limit and the forked runner. FileSizeLimit ignores SIGXFSZ and
 * lowers the soft RLIMIT_FSIZE, keeping both old settings to put back when it is destroyed.
 * RunInChild forks, runs the function in the child, and reports how it ended through a pipe and
 * the exit status.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <exception>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace ovalis::test {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGXFSZ, &ignore, &handler_) != 0 || ::getrlimit(RLIMIT_FSIZE, &before_) != 0)
        throw std::runtime_error("cannot set up a file-size limit");
    // Only the soft limit is lowered and the hard limit stays, so the destructor may raise the
    // limit back.
    struct rlimit lowered = before_;
    lowered.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0)
        throw std::runtime_error("cannot lower the file-size limit");
}

// The old limit is restored before the old SIGXFSZ handler, so no write under the lowered limit
// meets the restored handler.
FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::sigaction(SIGXFSZ, &handler_, nullptr);
}

ChildOutcome RunInChild(const std::function<void()>& fn)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("cannot make a pipe");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        ::close(channel[0]);
        int status = 0;
        try {
            fn();
        } catch (const std::exception& e) {
            const std::string what = e.what();
            [[maybe_unused]] const ssize_t n = ::write(channel[1], what.data(), what.size());
            status = 1;
        }
        // Neither the test framework's exit handlers nor buffered output of
        // the parent run twice.
        ::_exit(status);
    }
    ::close(channel[1]);
    // The read below reaches end of file only when every write end is closed, which is why the
    // parent closes its own copy first; the child's copy closes when it exits.
    ChildOutcome outcome;
    char buf[4096];
    ssize_t got;
    while ((got = ::read(channel[0], buf, sizeof buf)) > 0)
        outcome.error.append(buf, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    // Retries the wait when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        outcome.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}

} // namespace ovalis::test
