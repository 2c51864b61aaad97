#include "base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ovalis {

namespace {

// A WebAssembly build without threads (a page on any static host, which
// cannot be relied on to allow shared memory): every loop runs on the
// calling thread, and no thread is ever started.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreadsAvailable = false;
#else
constexpr bool kThreadsAvailable = true;
#endif

} // namespace

int HardwareThreads() noexcept
{
    if (!kThreadsAvailable)
        return 1;
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min<unsigned>(n, INT_MAX));
}

int ResolveThreads(int threads) noexcept
{
    if (!kThreadsAvailable)
        return 1;
    return threads >= 1 ? threads : HardwareThreads();
}

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(20);
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// What the threads of one loop share.
class BlockLoop {
public:
    BlockLoop(std::size_t blocks, std::size_t window, const std::function<void(std::size_t, int)>& work)
        : blocks_(blocks), window_(window == 0 ? kNone : window), work_(work), complete_(blocks, 0)
    {
    }

    // Takes the next block and runs it on `worker`; false when there is
    // nothing more to run (every block taken, a failure before it, or the
    // loop stopped). A block beyond the window waits for the caller to take
    // the blocks before it: on a helper thread here, on the calling thread
    // in waitForRoom.
    template <class WaitForRoom>
    bool RunNext(int worker, WaitForRoom waitForRoom)
    {
        if (stopped_.load(std::memory_order_relaxed))
            return false;
        const std::size_t b = next_.fetch_add(1, std::memory_order_relaxed);
        if (b >= blocks_ || b > failed_.load(std::memory_order_relaxed))
            return false;
        if (!waitForRoom(b))
            return false;
        try {
            work_(b, worker);
        } catch (...) {
            {
                const std::lock_guard lock(m_);
                if (b < failed_.load(std::memory_order_relaxed)) {
                    failed_.store(b, std::memory_order_relaxed);
                    error_ = std::current_exception();
                }
            }
            changed_.notify_all();
            return true;
        }
        {
            const std::lock_guard lock(m_);
            complete_[b] = 1;
            while (prefix_ < blocks_ && complete_[prefix_])
                ++prefix_;
        }
        changed_.notify_all();
        return true;
    }

    void RunAll(int worker)
    {
        while (RunNext(worker, [&](std::size_t b) { return WaitForRoom(b); })) { }
    }

    void Stop() noexcept
    {
        {
            const std::lock_guard lock(m_);
            stopped_.store(true, std::memory_order_relaxed);
        }
        changed_.notify_all();
    }

    // Whether block b may start now.
    bool HasRoomLocked(std::size_t b) const { return window_ == kNone || b < taken_ + window_; }
    bool HasRoom(std::size_t b)
    {
        const std::lock_guard lock(m_);
        return HasRoomLocked(b);
    }

    // On a helper: until block b may start; false when the loop stopped.
    bool WaitForRoom(std::size_t b)
    {
        std::unique_lock lock(m_);
        changed_.wait(lock, [&] { return HasRoomLocked(b) || AbandonedLocked(b); });
        return !AbandonedLocked(b);
    }

    // Block b will not run: the loop stopped, or a block before it failed.
    bool AbandonedLocked(std::size_t b) const
    {
        return stopped_.load(std::memory_order_relaxed) || b > failed_.load(std::memory_order_relaxed);
    }
    bool Abandoned(std::size_t b)
    {
        const std::lock_guard lock(m_);
        return AbandonedLocked(b);
    }

    // The caller has taken the blocks before `done`.
    void Taken(std::size_t done)
    {
        {
            const std::lock_guard lock(m_);
            if (done <= taken_)
                return;
            taken_ = done;
        }
        changed_.notify_all();
    }

    std::size_t Prefix()
    {
        const std::lock_guard lock(m_);
        return prefix_;
    }

    // Every block before the lowest failing one (all blocks when none
    // failed) is complete: nothing can change the outcome any more.
    bool SettledLocked() const { return prefix_ >= std::min(blocks_, failed_.load(std::memory_order_relaxed)); }

    // Waits until the leading complete blocks are more than `seen`, the loop
    // is settled, or the interval has passed; returns the leading blocks.
    std::size_t WaitBeyond(std::size_t seen)
    {
        std::unique_lock lock(m_);
        changed_.wait_for(lock, kProgressInterval, [&] { return prefix_ != seen || SettledLocked(); });
        return prefix_;
    }

    bool Settled()
    {
        const std::lock_guard lock(m_);
        return SettledLocked();
    }

    // The lowest failing block and its exception, once settled.
    std::pair<std::size_t, std::exception_ptr> Failure()
    {
        const std::lock_guard lock(m_);
        return {failed_.load(std::memory_order_relaxed), error_};
    }

private:
    const std::size_t blocks_;
    const std::size_t window_;
    const std::function<void(std::size_t, int)>& work_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> failed_{kNone};
    std::atomic<bool> stopped_{false};
    std::mutex m_;
    std::condition_variable changed_;
    std::vector<unsigned char> complete_;
    std::size_t prefix_ = 0;
    std::size_t taken_ = 0;
    std::exception_ptr error_;
};

} // namespace

void ParallelBlocks(int threads, std::size_t blocks, const std::function<void(std::size_t)>& work,
                    const std::function<void(std::size_t)>& progress)
{
    ParallelBlocks(threads, blocks, 0, [&work](std::size_t b, int) { work(b); }, progress);
}

void ParallelBlocks(int threads, std::size_t blocks, std::size_t window,
                    const std::function<void(std::size_t, int)>& work,
                    const std::function<void(std::size_t)>& progress)
{
    BlockLoop loop(blocks, window, work);
    std::vector<std::thread> helpers;
    // Stops and joins the helpers on every way out, also when progress throws.
    struct Joiner {
        BlockLoop& loop;
        std::vector<std::thread>& helpers;
        ~Joiner()
        {
            loop.Stop();
            for (std::thread& t : helpers)
                t.join();
        }
    } joiner{loop, helpers};

    const std::size_t wanted
        = std::min(static_cast<std::size_t>(ResolveThreads(threads)), std::max<std::size_t>(blocks, 1));
    try {
        helpers.reserve(wanted - 1);
        for (std::size_t i = 1; i < wanted; ++i)
            helpers.emplace_back([&loop, i] { loop.RunAll(static_cast<int>(i)); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the loop runs on those there are.
    }

    // The caller shows progress and takes what the blocks before `done` made.
    std::size_t seen = 0;
    auto report = [&](std::size_t done) {
        progress(done);
        loop.Taken(done);
    };
    // A block beyond the window waits here for the blocks before it, which
    // the caller takes as they complete.
    auto waitForRoom = [&](std::size_t b) {
        while (!loop.HasRoom(b)) {
            if (loop.Abandoned(b))
                return false;
            report(seen);
            seen = loop.WaitBeyond(seen);
        }
        return true;
    };
    while (loop.RunNext(0, waitForRoom)) {
        seen = loop.Prefix();
        report(seen);
    }
    seen = loop.Prefix();
    while (!loop.Settled()) {
        report(seen);
        seen = loop.WaitBeyond(seen);
    }

    const auto [failed, error] = loop.Failure();
    if (failed != kNone) {
        progress(failed);
        loop.Stop();
        for (std::thread& t : helpers)
            t.join();
        helpers.clear();
        std::rethrow_exception(error);
    }
    progress(blocks);
}

} // namespace ovalis
