// Loops that run on every core: the blocks of a loop are shared out among a
// few threads, the calling thread among them, while everything the user sees
// (progress, yields to the event loop) stays on the calling thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovalis {

// The processors this process may use, counted once (at least 1): those of
// its affinity mask (taskset, a batch scheduler's binding), no more than a
// CPU quota of its cgroup allows; 1 in a build without threads. Counted
// once, so that every loop of a run sizes its stores for the same threads.
int AvailableThreads() noexcept;
// The same, counted now.
int CountAvailableThreads() noexcept;

// The processors of this process's affinity mask; nullopt where it cannot
// be read.
std::optional<int> AffinityProcessors() noexcept;

// The processors a CPU quota allows (the quota over the period, rounded up,
// at least 1), from the text of cgroup v2's cpu.max ("max 100000" or
// "150000 100000"); nullopt without a limit or for text that does not read.
std::optional<int> CpuMaxProcessors(std::string_view cpuMax);
// The same from cgroup v1's cpu.cfs_quota_us (-1: no limit) and
// cpu.cfs_period_us.
std::optional<int> CfsQuotaProcessors(std::string_view quotaUs, std::string_view periodUs);
// The smallest quota of this process's cgroup and the cgroups above it, v2
// or v1, found from root + "/proc/self/cgroup" in the controllers' folders
// under root + "/sys/fs/cgroup" (root: "" for the machine itself, a folder
// of the same layout for a test); nullopt without one.
std::optional<int> CgroupProcessors(const std::string& root);

// `threads` when it is at least 1, else AvailableThreads(); 1 in a build
// without threads.
int ResolveThreads(int threads) noexcept;

// Runs work(b) for every block b = 0..blocks-1 on up to `threads` threads
// (0: one per core), the calling thread among them; blocks are taken in
// order. work(b) may run on any of the threads and must write only what
// belongs to block b.
//
// Only the calling thread calls progress(done), where the blocks 0..done-1
// are complete: after each block it ran itself and at least every 20 ms
// while it waits for the others. That is where the caller shows progress and
// yields; a normal return is preceded by progress(blocks).
//
// Every thread is joined before the call returns, however it ends. An
// exception from work(b) skips the blocks after b not yet started; once the
// blocks before the lowest failing block are complete, progress(that block)
// is called and its exception rethrown: the same failure, after the same
// progress, for any number of threads. An exception from progress (a command
// stopped at its yield) stops the loop and passes on.
void ParallelBlocks(int threads, std::size_t blocks, const std::function<void(std::size_t)>& work,
                    const std::function<void(std::size_t)>& progress);

// The same, where work(b, worker) also learns which thread runs it: 0 is the
// calling thread, the others 1..ResolveThreads(threads) - 1, so a loop can
// keep a store per thread. With a window, a block starts only when it is
// fewer than `window` blocks beyond those the caller has seen complete in
// progress (a call of progress(done) that has returned): the results of the
// blocks a slow caller has not yet taken stay that few. 0: no window.
void ParallelBlocks(int threads, std::size_t blocks, std::size_t window,
                    const std::function<void(std::size_t, int)>& work,
                    const std::function<void(std::size_t)>& progress);

} // namespace ovalis
