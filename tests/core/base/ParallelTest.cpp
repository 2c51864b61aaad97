/*
 * Tests the processor count the program works out and the ParallelBlocks loop. The count is
 * checked from the CPU affinity mask, from cgroup v1 and v2 quota texts, and from a fake cgroup
 * tree built in a scratch folder. The loop is checked for running each block once, for reporting
 * progress in order on the calling thread, and for passing on the lowest failing block's error
 * unchanged after joining every thread. It is also checked with a window that keeps the workers
 * close behind a slow caller.
 */
#include "base/Parallel.h"
#include "base/Errors.h"

#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ovalis;
using namespace std::chrono_literals;

namespace {

// A thrown object that is no std::exception, as a stopped command throws.
struct Stopped {
    // The index of the block that threw it.
    int at;
};

TEST(AvailableThreads, AtLeastOneAndZeroMeansAll)
{
    EXPECT_GE(AvailableThreads(), 1);
    // Zero and negative requests both fall back to every available processor.
    EXPECT_EQ(AvailableThreads(), ResolveThreads(0));
    EXPECT_EQ(AvailableThreads(), ResolveThreads(-3));
    EXPECT_EQ(1, ResolveThreads(1));
    EXPECT_EQ(8, ResolveThreads(8));
}

// A process bound to some processors (taskset -c 0,1) counts those, not the
// machine's.
TEST(AvailableThreads, CountsTheProcessorsOfTheAffinityMask)
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof mine, &mine));
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine))
            allowed.push_back(c);
    ASSERT_FALSE(allowed.empty());
    for (const std::size_t take : {std::size_t{1}, std::min<std::size_t>(2, allowed.size())}) {
        // The affinity is changed in a child process, so the test process keeps its own mask
        // (checked after the loop).
        const test::ChildOutcome child = test::RunInChild([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < take; ++i)
                CPU_SET(allowed[i], &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                throw std::runtime_error("sched_setaffinity failed");
            const std::optional<int> mask = AffinityProcessors();
            const int counted = CountAvailableThreads();
            // The mask must be exactly the processors set, while the count may be lower than the
            // mask allows but never above it or below one.
            if (mask != static_cast<int>(take) || counted > static_cast<int>(take) || counted < 1)
                throw std::runtime_error("mask " + std::to_string(mask.value_or(-1)) + ", counted "
                                         + std::to_string(counted));
        });
        EXPECT_EQ(0, child.exitStatus) << take << " processors: " << child.error;
    }
    EXPECT_EQ(static_cast<int>(allowed.size()), AffinityProcessors());
}

TEST(AvailableThreads, CpuQuotaTexts)
{
    // cpu.max holds a quota and a period, and the quota divided by the period is rounded up:
    // 150000/100000 = 1.5 gives 2, and 1/100000 still gives 1. "max", text that is no number, a
    // zero period and a negative quota give no limit.
    const std::pair<std::string, std::optional<int>> v2[] = {
        {"max 100000\n", std::nullopt},
        {"200000 100000\n", 2},
        {"150000 100000\n", 2},
        {"50000 100000", 1},
        {"1 100000\n", 1},
        {"1500000 100000\n", 15},
        {"", std::nullopt},
        {"max", std::nullopt},
        {"abc 100000\n", std::nullopt},
        {"100000 0\n", std::nullopt},
        {"-1 100000\n", std::nullopt},
    };
    for (const auto& [text, processors] : v2)
        EXPECT_EQ(processors, CpuMaxProcessors(text)) << text;
    // cgroup v1 keeps the quota and the period in separate files, where a quota of -1 means no
    // limit and 250000/100000 = 2.5 rounds up to 3.
    EXPECT_EQ(std::nullopt, CfsQuotaProcessors("-1\n", "100000\n"));
    EXPECT_EQ(3, CfsQuotaProcessors("250000\n", "100000\n"));
    EXPECT_EQ(std::nullopt, CfsQuotaProcessors("", "100000\n"));
    EXPECT_EQ(std::nullopt, CfsQuotaProcessors("100000\n", "x"));
}

// A folder laid out as the machine's: /proc/self/cgroup and the cgroups'
// control files.
class CgroupTree {
public:
    void write(const std::string& file, const std::string& text)
    {
        // Missing folders are created, so any nested control file can be written in one call.
        const std::filesystem::path p = std::filesystem::path(dir_.file("")) / file;
        std::filesystem::create_directories(p.parent_path());
        test::WriteBytes(p.string(), text);
    }
    std::string root() const { return dir_.file("").substr(0, dir_.file("").size() - 1); }

private:
    test::ScratchDir dir_;
};

TEST(AvailableThreads, CgroupQuotaOfTheProcessAndTheGroupsAboveIt)
{
    {
        CgroupTree t; // v2, the limit on a parent
        // The process's own group has no limit ("max"), so its parent's 300000/100000 gives 3.
        t.write("proc/self/cgroup", "0::/batch.slice/job42.scope\n");
        t.write("sys/fs/cgroup/batch.slice/cpu.max", "300000 100000\n");
        t.write("sys/fs/cgroup/batch.slice/job42.scope/cpu.max", "max 100000\n");
        EXPECT_EQ(3, CgroupProcessors(t.root()));
    }
    {
        CgroupTree t; // v2, the smaller of two limits
        t.write("proc/self/cgroup", "0::/a/b\n");
        t.write("sys/fs/cgroup/a/cpu.max", "400000 100000\n");
        t.write("sys/fs/cgroup/a/b/cpu.max", "120000 100000\n");
        // The inner limit of 1.2 rounds up to 2, which is below the parent's 4, so the smaller one
        // wins.
        EXPECT_EQ(2, CgroupProcessors(t.root()));
    }
    {
        CgroupTree t; // v2 without a limit
        t.write("proc/self/cgroup", "0::/user.slice\n");
        t.write("sys/fs/cgroup/user.slice/cpu.max", "max 100000\n");
        EXPECT_EQ(std::nullopt, CgroupProcessors(t.root()));
    }
    {
        CgroupTree t; // v2 in a container: its own group is the root
        // The path "/" maps to sys/fs/cgroup itself.
        t.write("proc/self/cgroup", "0::/\n");
        t.write("sys/fs/cgroup/cpu.max", "200000 100000\n");
        EXPECT_EQ(2, CgroupProcessors(t.root()));
    }
    {
        CgroupTree t; // v1, the controllers' folder named after them
        // Only the line listing cpu among its controllers counts, so the quota under the memory
        // folder is ignored and 400000/100000 gives 4.
        t.write("proc/self/cgroup", "12:memory:/slurm/job7\n4:cpu,cpuacct:/slurm/job7\n1:name=systemd:/x\n");
        t.write("sys/fs/cgroup/cpu,cpuacct/slurm/job7/cpu.cfs_quota_us", "400000\n");
        t.write("sys/fs/cgroup/cpu,cpuacct/slurm/job7/cpu.cfs_period_us", "100000\n");
        t.write("sys/fs/cgroup/memory/slurm/job7/cpu.cfs_quota_us", "100000\n");
        EXPECT_EQ(4, CgroupProcessors(t.root()));
    }
    {
        CgroupTree t; // v1 without a limit, through the "cpu" link
        // The controllers are listed in the other order, and the files are found under the folder
        // named "cpu".
        t.write("proc/self/cgroup", "4:cpuacct,cpu:/u\n");
        t.write("sys/fs/cgroup/cpu/u/cpu.cfs_quota_us", "-1\n");
        t.write("sys/fs/cgroup/cpu/u/cpu.cfs_period_us", "100000\n");
        EXPECT_EQ(std::nullopt, CgroupProcessors(t.root()));
    }
    {
        CgroupTree t; // nothing to read
        EXPECT_EQ(std::nullopt, CgroupProcessors(t.root()));
        // A file with no well-formed line gives no limit, just as a missing file does.
        t.write("proc/self/cgroup", "garbage\n\n::\n");
        EXPECT_EQ(std::nullopt, CgroupProcessors(t.root()));
    }
}

TEST(ParallelBlocks, RunsEveryBlockOnceAndReportsProgressInOrderOnTheCallingThread)
{
    // Thread count 0 means all processors, and zero blocks still get one progress call, which
    // reports 0.
    for (const int threads : {0, 1, 2, 3, 8})
        for (const std::size_t blocks : {0u, 1u, 5u, 100u}) {
            std::vector<std::atomic<int>> runs(blocks);
            std::vector<std::size_t> progress;
            std::set<std::thread::id> progressThreads;
            ParallelBlocks(
                threads, blocks, [&](std::size_t b) { ++runs[b]; },
                [&](std::size_t done) {
                    progress.push_back(done);
                    progressThreads.insert(std::this_thread::get_id());
                });
            const std::string what = std::to_string(threads) + " threads, " + std::to_string(blocks) + " blocks";
            for (std::size_t b = 0; b < blocks; ++b)
                EXPECT_EQ(1, runs[b].load()) << what << ", block " << b;
            ASSERT_FALSE(progress.empty()) << what;
            // The last progress report equals the number of blocks, and the reports never go down.
            EXPECT_EQ(blocks, progress.back()) << what;
            for (std::size_t i = 1; i < progress.size(); ++i)
                EXPECT_LE(progress[i - 1], progress[i]) << what;
            EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, progressThreads) << what;
        }
}

TEST(ParallelBlocks, SharesTheBlocksAmongTheThreads)
{
    // Blocks 0 and 1 each wait until both have started: only two threads
    // running at once get past them (the wait gives up after 10 s).
    std::atomic<int> started{0};
    std::atomic<bool> together{true};
    std::mutex m;
    std::set<std::thread::id> workers;
    ParallelBlocks(
        2, 2,
        [&](std::size_t) {
            {
                // Thread ids are gathered under a lock because both blocks may insert at once.
                const std::lock_guard lock(m);
                workers.insert(std::this_thread::get_id());
            }
            ++started;
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (started.load() < 2)
                if (std::chrono::steady_clock::now() > giveUp) {
                    together = false;
                    return;
                }
        },
        [](std::size_t) {});
    EXPECT_TRUE(together.load());
    // Two distinct thread ids prove the two blocks ran on different threads.
    EXPECT_EQ(2u, workers.size());
}

TEST(ParallelBlocks, TheLowestFailingBlockWinsWhateverTheTiming)
{
    // Block 7 fails at once, block 3 only after a while: block 3's error
    // arrives, after the progress of the blocks before it, every time.
    for (const int threads : {1, 2, 8}) {
        std::atomic<int> running{0};
        std::vector<std::size_t> progress;
        try {
            ParallelBlocks(
                threads, 40,
                [&](std::size_t b) {
                    ++running;
                    // The destructor lowers the count on the way out, even when the block throws.
                    struct Leave {
                        std::atomic<int>& r;
                        ~Leave() { --r; }
                    } leave{running};
                    if (b == 7)
                        throw ElmkException("block 7");
                    if (b == 3) {
                        std::this_thread::sleep_for(30ms);
                        throw ElmkException("block 3");
                    }
                    std::this_thread::sleep_for(1ms);
                },
                [&](std::size_t done) { progress.push_back(done); });
            ADD_FAILURE() << "no error with " << threads << " threads";
        } catch (const ElmkException& e) {
            // Block 7 throws long before block 3, yet the error of the lower block is the one
            // passed on.
            EXPECT_STREQ("block 3", e.what()) << threads << " threads";
            // Every thread is joined: no block is running any more.
            EXPECT_EQ(0, running.load()) << threads << " threads";
        }
        ASSERT_FALSE(progress.empty());
        // Progress reaches 3 (blocks 0 to 2 done) and never counts past the failing block.
        EXPECT_EQ(3u, progress.back()) << threads << " threads";
        for (const std::size_t done : progress)
            EXPECT_LE(done, 3u);
    }
}

TEST(ParallelBlocks, AnErrorOfAnyTypePassesUnchanged)
{
    // With one thread and with four, the object thrown arrives as the same type with its field
    // intact, though it is no std::exception.
    for (const int threads : {1, 4}) {
        try {
            ParallelBlocks(
                threads, 10,
                [](std::size_t b) {
                    if (b == 5)
                        throw Stopped{5};
                },
                [](std::size_t) {});
            ADD_FAILURE() << "no error";
        } catch (const Stopped& s) {
            EXPECT_EQ(5, s.at);
        }
    }
}

TEST(ParallelBlocks, AnErrorFromProgressStopsTheLoopAndJoinsEveryThread)
{
    for (const int threads : {1, 2, 8}) {
        std::atomic<int> running{0};
        std::atomic<int> ran{0};
        try {
            ParallelBlocks(
                threads, 1000,
                [&](std::size_t) {
                    ++running;
                    std::this_thread::sleep_for(1ms);
                    ++ran;
                    --running;
                },
                [&](std::size_t done) {
                    // Throws at the first report of a finished block, long before the 1000 are
                    // done.
                    if (done >= 1)
                        throw Stopped{static_cast<int>(done)};
                });
            ADD_FAILURE() << "not stopped with " << threads << " threads";
        } catch (const Stopped&) {
            // By the time the error arrives, no block is running, no block starts in the next 20
            // ms, and not every block has run.
            EXPECT_EQ(0, running.load()) << threads << " threads";
            const int after = ran.load();
            std::this_thread::sleep_for(20ms);
            EXPECT_EQ(after, ran.load()) << "a block ran after the stop, " << threads << " threads";
            EXPECT_LT(after, 1000) << threads << " threads";
        }
    }
}

TEST(ParallelBlocks, AWindowKeepsTheBlocksAheadOfASlowCallerFewAndNamesTheWorkers)
{
    // The caller takes each block late: without the window the other threads
    // would run far ahead of it.
    for (const int threads : {1, 2, 8})
        for (const std::size_t window : {1u, 3u}) {
            std::mutex m;
            std::size_t taken = 0, most = 0;
            std::set<int> workers;
            std::vector<std::atomic<int>> runs(60);
            // This overload takes a window and passes each block its worker's index.
            ParallelBlocks(
                threads, runs.size(), window,
                [&](std::size_t b, int worker) {
                    {
                        const std::lock_guard lock(m);
                        // b + 1 - taken is how far ahead of the caller's progress a block starts:
                        // with 4 blocks taken and a window of 3, blocks up to 6 may run.
                        most = std::max(most, b + 1 - taken);
                        workers.insert(worker);
                    }
                    ++runs[b];
                },
                [&](std::size_t done) {
                    std::this_thread::sleep_for(1ms);
                    const std::lock_guard lock(m);
                    taken = std::max(taken, done);
                });
            const std::string what = std::to_string(threads) + " threads, window " + std::to_string(window);
            EXPECT_LE(most, window) << what;
            for (const std::atomic<int>& r : runs)
                EXPECT_EQ(1, r.load()) << what;
            ASSERT_FALSE(workers.empty());
            // Workers are numbered from 0 and stay below the thread count, so one thread has only
            // worker 0.
            EXPECT_EQ(0, *workers.begin()) << what;
            EXPECT_LT(*workers.rbegin(), threads) << what;
        }
}

TEST(ParallelBlocks, AFailureBeyondAWindowEndsTheLoop)
{
    // Block 2 fails while the caller waits for room for a later block.
    for (const int threads : {1, 2, 4}) {
        try {
            // With a window of 2 the caller has to wait for room before later blocks start, and
            // block 2's failure must end that wait instead of leaving the caller stuck.
            ParallelBlocks(
                threads, 50, 2,
                [](std::size_t b, int) {
                    if (b == 2)
                        throw ElmkException("block 2");
                    std::this_thread::sleep_for(1ms);
                },
                [](std::size_t) {});
            ADD_FAILURE() << "no error with " << threads << " threads";
        } catch (const ElmkException& e) {
            EXPECT_STREQ("block 2", e.what()) << threads << " threads";
        }
    }
}

} // namespace
