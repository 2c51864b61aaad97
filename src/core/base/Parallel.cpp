#include "base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#define OVALIS_LINUX_PROCESSORS 1
#endif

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

namespace {

// A whole number of at most 18 digits, alone but for blanks around it.
std::optional<long long> wholeNumber(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

std::optional<int> quotaProcessors(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return std::nullopt;
    const long long n = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<int>(std::clamp<long long>(n, 1, INT_MAX));
}

// At most `limit` bytes of a file: a control file is short, and a stray
// large file must not be read whole.
std::optional<std::string> fileText(const std::string& path, std::size_t limit = 256)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::optional<int> smaller(std::optional<int> a, std::optional<int> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// The smallest quota of the cgroup at `path` (below the controller's folder
// `mount`) and of those above it, read by `quotaAt` from a folder.
template <class QuotaAt>
std::optional<int> smallestQuotaUp(const std::string& mount, std::string path, QuotaAt quotaAt)
{
    std::optional<int> least;
    while (true) {
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        least = smaller(least, quotaAt(mount + path));
        if (path.empty())
            return least;
        path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    }
}

} // namespace

std::optional<int> CpuMaxProcessors(std::string_view cpuMax)
{
    const std::size_t line = cpuMax.find('\n');
    if (line != std::string_view::npos)
        cpuMax = cpuMax.substr(0, line);
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::optional<long long> quota = wholeNumber(cpuMax.substr(0, space));
    const std::optional<long long> period = wholeNumber(cpuMax.substr(space + 1));
    if (!quota || !period)
        return std::nullopt;
    return quotaProcessors(*quota, *period);
}

std::optional<int> CfsQuotaProcessors(std::string_view quotaUs, std::string_view periodUs)
{
    const std::optional<long long> quota = wholeNumber(quotaUs);
    const std::optional<long long> period = wholeNumber(periodUs);
    if (!quota || !period)
        return std::nullopt;
    return quotaProcessors(*quota, *period);
}

std::optional<int> CgroupProcessors(const std::string& root)
{
    const std::optional<std::string> membership = fileText(root + "/proc/self/cgroup", 1 << 16);
    if (!membership)
        return std::nullopt;
    const std::string cgroups = root + "/sys/fs/cgroup";
    std::optional<int> least;
    std::size_t from = 0;
    while (from < membership->size()) {
        std::size_t end = membership->find('\n', from);
        if (end == std::string::npos)
            end = membership->size();
        const std::string_view line(membership->data() + from, end - from);
        from = end + 1;
        // "ID:CONTROLLERS:PATH"; v2 has ID 0 and no controllers.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (path.empty() || path.front() != '/')
            continue;
        if (controllers.empty()) {
            least = smaller(least, smallestQuotaUp(cgroups, path, [](const std::string& folder) {
                                const std::optional<std::string> max = fileText(folder + "/cpu.max");
                                return max ? CpuMaxProcessors(*max) : std::nullopt;
                            }));
            continue;
        }
        bool cpu = false;
        for (std::size_t c = 0; c <= controllers.size();) {
            std::size_t comma = controllers.find(',', c);
            if (comma == std::string_view::npos)
                comma = controllers.size();
            cpu = cpu || controllers.substr(c, comma - c) == "cpu";
            c = comma + 1;
        }
        if (!cpu)
            continue;
        const auto v1 = [](const std::string& folder) -> std::optional<int> {
            const std::optional<std::string> quota = fileText(folder + "/cpu.cfs_quota_us");
            const std::optional<std::string> period = fileText(folder + "/cpu.cfs_period_us");
            return quota && period ? CfsQuotaProcessors(*quota, *period) : std::nullopt;
        };
        // The folder is named after its controllers, and often linked as "cpu".
        for (const std::string& mount :
             {std::string("/cpu"), "/" + std::string(controllers), std::string("/cpuacct,cpu")})
            if (const std::optional<int> n = smallestQuotaUp(cgroups + mount, path, v1)) {
                least = smaller(least, n);
                break;
            }
    }
    return least;
}

std::optional<int> AffinityProcessors() noexcept
{
#ifdef OVALIS_LINUX_PROCESSORS
    // A mask as large as the kernel's, however many processors it counts.
    for (int processors = 1024; processors <= (1 << 22); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (!set)
            return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        if (::sched_getaffinity(0, size, set) == 0) {
            const int n = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return n >= 1 ? std::optional<int>(n) : std::nullopt;
        }
        const int err = errno;
        CPU_FREE(set);
        if (err != EINVAL)
            return std::nullopt;
    }
#endif
    return std::nullopt;
}

int CountAvailableThreads() noexcept
{
    if (!kThreadsAvailable)
        return 1;
    const unsigned hardware = std::thread::hardware_concurrency();
    int n = hardware == 0 ? 1 : static_cast<int>(std::min<unsigned>(hardware, INT_MAX));
#ifdef OVALIS_LINUX_PROCESSORS
    if (const std::optional<int> mask = AffinityProcessors())
        n = *mask;
    try {
        if (const std::optional<int> quota = CgroupProcessors(""))
            n = std::min(n, *quota);
    } catch (...) {
        // Memory for a few short texts refused: the mask alone.
    }
#endif
    return std::max(n, 1);
}

int AvailableThreads() noexcept
{
    static const int n = CountAvailableThreads();
    return n;
}

int ResolveThreads(int threads) noexcept
{
    if (!kThreadsAvailable)
        return 1;
    return threads >= 1 ? threads : AvailableThreads();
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
