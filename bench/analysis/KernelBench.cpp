// The pair kernels against this machine's limit, in one run: first the rate
// of vector multiply-adds the cores reach (a separate multiply and add, as
// the kernels have no fused multiply-add, and the fused rate beside it), then
// each kernel's time per pair and the share of that limit its arithmetic
// takes.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVALIS_BUILD_BENCH=ON
//   cmake --build build-bench --target kernel_bench
//   taskset -c 0,1 build-bench/bench/analysis/kernel_bench     on two cores
//   build-bench/bench/analysis/kernel_bench quick              smaller samples
//   build-bench/bench/analysis/kernel_bench 2d                 the smaller 2D sample only
//
// Every kernel runs on the processors this process may use (taskset limits
// them). A kernel's multiply-adds per pair are counted from its loops (a
// subtraction or an addition alone counts as half of one); its share of the
// limit is the time those would take at the measured rate over its measured
// time.

#include "analysis/PairStream.h"
#include "analysis/Superimposition.h"
#include "base/AddProc.h"
#include "base/Parallel.h"
#include "plot/PairMarks.h"

#include "Shapes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace ovalis;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// ---- the machine's rate -------------------------------------------------------------

using V4 = double __attribute__((vector_size(32)));

// Multiply-adds of 4 lanes as the kernels do them, a multiply and an add
// apart: six chains of each, enough to fill the pipes of either kind, each
// in a register of its own.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2")))
#endif
double MultiplyAddsApart(long rounds)
{
    const V4 f = {1.0000001, 0.9999999, 1.0000002, 0.9999998};
    const V4 g = {1e-9, -1e-9, 2e-9, -2e-9};
    V4 m0 = f, m1 = f + 1, m2 = f + 2, m3 = f + 3, m4 = f + 4, m5 = f + 5;
    V4 a0 = g, a1 = g + 1, a2 = g + 2, a3 = g + 3, a4 = g + 4, a5 = g + 5;
    for (long i = 0; i < rounds; ++i) {
        m0 *= f, m1 *= f, m2 *= f, m3 *= f, m4 *= f, m5 *= f;
        a0 += g, a1 += g, a2 += g, a3 += g, a4 += g, a5 += g;
        asm("" : "+x"(m0), "+x"(m1), "+x"(m2), "+x"(m3), "+x"(m4), "+x"(m5));
        asm("" : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5));
    }
    const V4 s = m0 + m1 + m2 + m3 + m4 + m5 + a0 + a1 + a2 + a3 + a4 + a5;
    return s[0] + s[1] + s[2] + s[3];
}

#if defined(__x86_64__) && defined(__GNUC__)
// Fused multiply-adds of 4 lanes: ten chains.
__attribute__((target("avx2,fma"))) double MultiplyAddsFused(long rounds)
{
    const __m256d f = _mm256_set1_pd(0.9999999), g = _mm256_set1_pd(1e-9);
    __m256d a0 = g, a1 = f, a2 = g, a3 = f, a4 = g, a5 = f, a6 = g, a7 = f, a8 = g, a9 = f;
    for (long i = 0; i < rounds; ++i) {
        a0 = _mm256_fmadd_pd(a0, f, g), a1 = _mm256_fmadd_pd(a1, f, g), a2 = _mm256_fmadd_pd(a2, f, g);
        a3 = _mm256_fmadd_pd(a3, f, g), a4 = _mm256_fmadd_pd(a4, f, g), a5 = _mm256_fmadd_pd(a5, f, g);
        a6 = _mm256_fmadd_pd(a6, f, g), a7 = _mm256_fmadd_pd(a7, f, g), a8 = _mm256_fmadd_pd(a8, f, g);
        a9 = _mm256_fmadd_pd(a9, f, g);
        asm("" : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4));
        asm("" : "+x"(a5), "+x"(a6), "+x"(a7), "+x"(a8), "+x"(a9));
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
#endif

// Multiply-adds per second on `threads` threads at once, run(rounds) doing
// `perRound` of them per round: the best of a few tries.
double Rate(int threads, double perRound, double (*run)(long))
{
    constexpr long kRounds = 20'000'000;
    double best = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::atomic<double> sink{0.0};
        std::vector<std::thread> pool;
        const auto start = Clock::now();
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                sink.store(run(kRounds));
            });
        for (std::thread& t : pool)
            t.join();
        const double seconds = Seconds(start, Clock::now());
        best = std::max(best, threads * perRound * kRounds / seconds);
    }
    return best;
}

struct MachineRate {
    double apart = 0.0, fused = 0.0; // multiply-adds per second, all threads
};

MachineRate MeasureRate(int threads)
{
    MachineRate r;
    // Six multiplies and six adds of four lanes: 24 multiply-adds a round.
    r.apart = Rate(threads, 24.0, MultiplyAddsApart);
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        r.fused = Rate(threads, 40.0, MultiplyAddsFused);
#endif
    return r;
}

// ---- the kernels -------------------------------------------------------------------

struct Sample {
    int n, p, dims;
    std::unique_ptr<TdataList> data, aligned;
};

Sample MakeAligned(int n, int p, int dims)
{
    Sample s{n, p, dims, nullptr, nullptr};
    test::Random rnd(static_cast<std::uint64_t>(n * 31 + dims + p));
    const test::Shape mean = test::RandomShape(rnd, p, dims);
    s.data = test::MakeSample(mean, n, 0.05, rnd);
    std::unique_ptr<TSpecimen> consensus;
    std::unique_ptr<Tmatrix> axes;
    GaugeDisplay quiet;
    GeneralizedAlignment({*s.data, consensus, s.aligned, ScalingMethod::UnitCentroidSize, ProjectionMethod::Orthogonal},
                         axes, AddProc(), quiet);
    return s;
}

// Counts the pairs a pass hands on, so that nothing is optimised away.
class Sink final : public PairConsumer {
public:
    void Block(const PairBlock& block) override
    {
        for (std::int32_t r = std::max(block.First, 2); r < block.End; ++r) {
            const double* p = block.Procrustes(r);
            const double* t = block.Tangent(r);
            seen.fetch_add((p ? p[0] : 0.0) + (t ? t[0] : 0.0) >= 0.0 ? r - 1 : 0);
        }
    }
    std::atomic<long long> seen{0};
};

// An 800 x 600 picture's grid over the sample's extents.
PixelMap GridFor(const TDistanceRun& x, const TDistanceRun& y)
{
    PixelMap m;
    m.minX = x.Min;
    m.maxY = y.Max;
    m.factX = 720.0 / std::max(x.Max - x.Min, 1e-300);
    m.factY = 520.0 / std::max(y.Max - y.Min, 1e-300);
    m.shiftX = 40;
    m.shiftY = 40;
    m.width = 800;
    m.height = 600;
    return m;
}

struct Timed {
    std::string what;
    double pairs = 0, seconds = 0, multiplyAdds = 0; // per pair
    double cpu = 0;                                   // seconds of every thread
};

// The processor time of the whole process.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The best of `repeats` runs of a pass: its wall time, and the processor
// time of that run in cpu (steadier on a shared machine).
double Best(int repeats, const std::function<void()>& pass, double* cpu = nullptr)
{
    double best = 1e300;
    for (int k = 0; k < repeats; ++k) {
        const auto t = Clock::now();
        const double c = CpuSeconds();
        pass();
        const double wall = Seconds(t, Clock::now());
        if (wall < best && cpu)
            *cpu = CpuSeconds() - c;
        best = std::min(best, wall);
    }
    return best;
}

// Multiply-adds of one pair, counted from the kernels' loops.
double ProcrustesCount(int p, int dims)
{
    // 2D: four products and four sums of the two cross terms per landmark,
    // then the closed form's root, division and arc cosine (about 40).
    if (dims == 2)
        return 4.0 * p + 40.0;
    // 3D: nine products and sums of the cross products per landmark, the
    // rotation (about 600 for its decomposition), the rotated difference
    // (twelve products and sums per landmark).
    return 9.0 * p + 600.0 + 12.0 * p;
}
double TangentCount(int p, int dims) { return 1.5 * p * dims + 5.0; }

std::vector<Timed> TimeKernels(const Sample& s, int repeats, bool streamed)
{
    std::vector<Timed> out;
    const double pairs = 0.5 * s.n * (s.n - 1.0);
    PairStream stream(*s.data, *s.aligned, s.n, s.dims, s.p);
    const auto label = [&](const char* what) {
        char text[96];
        std::snprintf(text, sizeof text, "%dD n=%d p=%d: %s", s.dims, s.n, s.p, what);
        return std::string(text);
    };
    {
        Sink sink;
        double cpu = 0;
        const double t = Best(repeats, [&] { stream.Run({true, false, false}, {&sink}, 0, {}); }, &cpu);
        out.push_back({label("Procrustes"), pairs, t, ProcrustesCount(s.p, s.dims), cpu});
    }
    if (!streamed)
        return out;
    {
        Sink sink;
        double cpu = 0;
        const double t = Best(repeats, [&] { stream.Run({false, true, false}, {&sink}, 0, {}); }, &cpu);
        out.push_back({label("tangent"), pairs, t, TangentCount(s.p, s.dims), cpu});
    }
    std::optional<StreamedStatistics> statistics;
    const double both = ProcrustesCount(s.p, s.dims) + TangentCount(s.p, s.dims);
    {
        double cpu = 0;
        const double t = Best(
            repeats,
            [&] {
                statistics.emplace(s.n, stream.ProcrustesDistance(2, 1), stream.TangentDistance(2, 1));
                stream.Run({true, true, false}, {&*statistics}, 0, {});
            },
            &cpu);
        // The statistics: eleven sums and four extremes per pair.
        out.push_back({label("both + statistics"), pairs, t, both + 8.0, cpu});
    }
    {
        const PixelMap grid = GridFor(statistics->Procrustes(), statistics->Tangent());
        double cpu = 0;
        const double t = Best(
            repeats,
            [&] {
                StreamedStatistics again(s.n, stream.ProcrustesDistance(2, 1), stream.TangentDistance(2, 1));
                PairMarker marker(grid, PairMarking::Bits, 0);
                stream.Run({true, true, false}, {&again, &marker}, 0, {});
                marker.Take();
            },
            &cpu);
        out.push_back({label("both + statistics + plot marks"), pairs, t, both + 8.0 + 2.0, cpu});
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const bool only2D = argc > 1 && std::strcmp(argv[1], "2d") == 0;
    const bool quick = only2D || (argc > 1 && std::strcmp(argv[1], "quick") == 0);
    const int threads = AvailableThreads();
    std::fprintf(stderr, "measuring the machine's rate on %d threads\n", threads);
    const MachineRate one = MeasureRate(1);
    const MachineRate all = MeasureRate(threads);

    std::printf("vector multiply-adds (doubles), best of three\n");
    std::printf("  %-44s %10.2f G/s per core %10.2f G/s on %d threads\n", "multiply and add apart (the kernels' kind)",
                one.apart / 1e9, all.apart / 1e9, threads);
    if (all.fused > 0)
        std::printf("  %-44s %10.2f G/s per core %10.2f G/s on %d threads\n", "fused (for comparison only)",
                    one.fused / 1e9, all.fused / 1e9, threads);

    // The cases; the 3D cases of many landmarks are long, so their
    // samples are smaller in a quick run.
    struct Case {
        int n, p, dims, repeats;
        bool streamed;
    };
    const std::vector<Case> cases = quick ? std::vector<Case>{{5000, 30, 2, 2, true}, {1000, 20, 3, 2, false},
                                                              {300, 1000, 3, 1, false}}
                                          : std::vector<Case>{{20000, 30, 2, 2, true}, {2000, 20, 3, 2, false},
                                                              {2000, 1000, 3, 1, false}};
    std::printf("\n%-52s %10s %10s %12s %10s %14s\n", "kernel (all threads)", "seconds", "ns/pair", "madds/pair",
                "of limit", "cpu ns/pair");
    for (const Case& c : cases) {
        if (only2D && c.dims != 2)
            continue;
        std::fprintf(stderr, "%dD n=%d p=%d: superimposition\n", c.dims, c.n, c.p);
        const Sample s = MakeAligned(c.n, c.p, c.dims);
        std::fprintf(stderr, "%dD n=%d p=%d: kernels\n", c.dims, c.n, c.p);
        for (const Timed& t : TimeKernels(s, c.repeats, c.streamed)) {
            const double perPair = t.seconds / t.pairs;
            const double limit = t.multiplyAdds / all.apart;
            std::printf("%-52s %10.3f %10.2f %12.0f %9.1f%% %14.2f\n", t.what.c_str(), t.seconds, 1e9 * perPair,
                        t.multiplyAdds, 100.0 * limit / perPair, 1e9 * t.cpu / t.pairs);
        }
    }
    return 0;
}
