// The whole run at scale, as ovalis-cli does it: the compute command phase by
// phase with one thread and with every core (and its longest stretch without
// a yield, where a window would not answer), the plot to an 800 x 600 PNG and
// the save of the Procrustes distance matrix, each with its peak memory; then
// ovalis-cli itself on samples of bench/analysis/make_sample.py, the pairs
// streamed (its default) against both matrices kept, from 2,000 to 100,000
// specimens.
//
// Two yardsticks are measured in the same run:
//  - the reference: the compute with the pair loops as they were before they
//    ran on every core (one thread, one pair at a time, running sums, half
//    stores zero-filled when made): today's figures of the issue;
//  - the arithmetic baseline: the pairwise rho values alone with tight loops
//    over contiguous arrays of doubles (2D closed form; 3D with the same stack
//    3 x 3 decomposition), one thread.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVALIS_BUILD_BENCH=ON
//   cmake --build build-bench --target analysis_bench
//   build-bench/bench/analysis/analysis_bench          every case (minutes; 13 GB for the kept 20,000)
//   build-bench/bench/analysis/analysis_bench 2000     only the compute cases of that many specimens
//   build-bench/bench/analysis/analysis_bench cli      only the runs of ovalis-cli
//
// Peak memory is the resident set's high-water mark (VmHWM), reset before
// each measured step; for ovalis-cli that of the whole process (as
// /usr/bin/time reports it). Memory the process has not touched yet can cost
// more than the arithmetic on a virtual machine: a first compute, shown on its
// own, warms it for the three compared ones (the best of three for the small
// cases), which then each start where the one before freed its matrices.

#include "analysis/DistanceComparison.h"
#include "analysis/Fits.h"
#include "analysis/LinearAlgebra.h"
#include "analysis/Superimposition.h"
#include "base/FloatMath.h"
#include "base/Platform.h"
#include "base/Parallel.h"
#include "plot/PlotOptions.h"
#include "plotfiles/PlotPicture.h"
#include "workspace/PlotInputs.h"
#include "workspace/Workspace.h"

#include "Shapes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

using namespace ovalis;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// ---- memory -------------------------------------------------------------------

// Resets the high-water mark of the resident set (Linux: clear_refs 5).
void ResetPeak()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The high-water mark since the last reset, in MB.
double PeakMB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1000.0;
    return -1.0;
}

// ---- the command's phases -----------------------------------------------------

// Times the status texts of the compute command: each marks a phase.
class TimingDisplay : public StatusDisplay {
public:
    std::vector<std::pair<std::string, Clock::time_point>> marks;
    void SetStatusText(const std::string& text) override { marks.emplace_back(text, Clock::now()); }
    Clock::time_point At(const std::string& text) const
    {
        for (const auto& [t, when] : marks)
            if (t == text)
                return when;
        return {};
    }
};

struct Phases {
    double superimposition = 0, matrices = 0, statistics = 0, total = 0, peakMB = 0;
    double withoutYield = 0;  // the longest stretch without a yield
};

// Notes, on the real clock, the longest stretch of a command without a
// yield: how long the desktop program's window would not answer.
class YieldGaps : public Platform {
public:
    YieldGaps() : previous_(SetPlatform(this)) {}
    ~YieldGaps() override { SetPlatform(previous_); }
    YieldGaps(const YieldGaps&) = delete;
    YieldGaps& operator=(const YieldGaps&) = delete;
    void ProcessPendingEvents() override { Note(); }
    double Longest()
    {
        Note();
        return longest_;
    }

private:
    void Note()
    {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, Seconds(last_, now));
        last_ = now;
    }
    Platform* previous_;
    Clock::time_point last_ = Clock::now();
    double longest_ = 0;
};

Phases Measure(const TimingDisplay& d, Clock::time_point start, Clock::time_point end)
{
    Phases p;
    p.superimposition = Seconds(d.At("Performing GLS"), d.At("Computing distances"));
    p.matrices = Seconds(d.At("Computing distances"), d.At("Computing statistics"));
    p.statistics = Seconds(d.At("Computing statistics"), d.At("Results exist"));
    p.total = Seconds(start, end);
    return p;
}

// ---- the reference: the compute's loops as they were --------------------------

struct Reference {
    std::vector<double> procrustes, tangent;
    Phases phases;
};

// Each pair in row order with the running sums, the extremes and a second
// pass for the regression, into half stores made as the matrix made them.
Reference ReferenceCompute(const TdataList& sample, int n, int p, int dims)
{
    Reference ref;
    TimingDisplay quiet;
    auto data = std::make_unique<TdataList>();
    sample.CopyTo(data);
    std::unique_ptr<TSpecimen> consensus;
    std::unique_ptr<TdataList> aligned;
    std::unique_ptr<Tmatrix> axes;

    ResetPeak();
    const auto t0 = Clock::now();
    GeneralizedAlignment({*data, consensus, aligned, ScalingMethod::UnitCentroidSize, ProjectionMethod::Orthogonal},
                         axes, AddProc(), quiet);
    const auto t1 = Clock::now();

    const std::size_t cells = static_cast<std::size_t>(n) * (n + 1) / 2;
    ref.procrustes.assign(cells, 0.0);
    double sumP = 0, minP = 0, maxP = 0;
    for (int r = 2; r <= n; ++r) {
        TSpecimen& a = data->Items(r - 1);
        double* row = &ref.procrustes[Tmatrix::HalfIndex(r, 1) - 1];
        for (int c = 1; c < r; ++c) {
            TSpecimen& b = data->Items(c - 1);
            if (a.csize() != 1.0)
                a.Normalize();
            if (b.csize() != 1.0)
                b.Normalize();
            const double d = dims == 2 ? ProcrustesRho2D(p, a.xy()->data(), a.Centroid(), a.csize(), b.xy()->data(),
                                                         b.Centroid(), b.csize())
                                       : ProcrustesRho3D(p, a.xyz()->data(), b.xyz()->data());
            row[c - 1] = d;
            sumP += d;
            minP = (r == 2 || d < minP) ? d : minP;
            maxP = (r == 2 || d > maxP) ? d : maxP;
        }
    }
    ref.tangent.assign(cells, 0.0);
    double sumT = 0, minT = 0, maxT = 0;
    for (int r = 2; r <= n; ++r) {
        const TSpecimen& a = aligned->Items(r - 1);
        double* row = &ref.tangent[Tmatrix::HalfIndex(r, 1) - 1];
        for (int c = 1; c < r; ++c) {
            const TSpecimen& b = aligned->Items(c - 1);
            double ss = 0.0;
            if (dims == 2)
                for (int l = 0; l < p; ++l) {
                    const double dx = a.xy()->data()[l].x - b.xy()->data()[l].x;
                    ss += dx * dx;
                    const double dy = a.xy()->data()[l].y - b.xy()->data()[l].y;
                    ss += dy * dy;
                }
            else
                for (int l = 0; l < p; ++l) {
                    const Tcoords3 u = a.xyz()->data()[l], v = b.xyz()->data()[l];
                    ss += (u.x - v.x) * (u.x - v.x);
                    ss += (u.y - v.y) * (u.y - v.y);
                    ss += (u.z - v.z) * (u.z - v.z);
                }
            const double d = fp::sqrt(ss);
            row[c - 1] = d;
            sumT += d;
            minT = (r == 2 || d < minT) ? d : minT;
            maxT = (r == 2 || d > maxT) ? d : maxT;
        }
    }
    const auto t2 = Clock::now();

    double sxx = 0, syy = 0, sxy = 0, see = 0;
    for (int r = 2; r <= n; ++r)
        for (int c = 1; c < r; ++c) {
            const double x = ref.procrustes[Tmatrix::HalfIndex(r, c) - 1];
            const double y = ref.tangent[Tmatrix::HalfIndex(r, c) - 1];
            sxx += x * x, syy += y * y, sxy += x * y, see += (x - y) * (x - y);
        }
    double sums = sxy / sxx + see;
    for (int i = 1; i <= n; ++i) {
        const TSpecimen& x = data->Items(i - 1);
        sums += dims == 2 ? ProcrustesDistance2D(x, *consensus).rho
                          : ProcrustesDistance3D(p, *x.xyz(), *consensus->xyz()).rho;
        double ss = 0.0;
        for (int l = 1; l <= p; ++l)
            for (int c = 1; c <= dims; ++c) {
                const double d = aligned->Items(i - 1).getXY3(l, c) - consensus->getXY3(l, c);
                ss += d * d;
            }
        sums += fp::sqrt(ss);
    }
    const auto t3 = Clock::now();
    ref.phases = {Seconds(t0, t1), Seconds(t1, t2), Seconds(t2, t3), Seconds(t0, t3), PeakMB()};
    // Keeps the sums from being optimised away.
    if (!(sums + sumP + sumT + minP + maxP + minT + maxT >= 0.0))
        std::fprintf(stderr, "odd sums\n");
    return ref;
}

// ---- the arithmetic baseline ----------------------------------------------------

// Normalised coordinates copied into one contiguous array, rho of every pair
// into a plain half store; returns the seconds of the pair loop.
double Baseline(const TdataList& data, int n, int p, int dims, std::vector<double>& half)
{
    std::vector<double> x(static_cast<std::size_t>(n) * p * dims);
    for (int i = 0; i < n; ++i)
        for (int l = 0; l < p; ++l)
            for (int c = 0; c < dims; ++c)
                x[(static_cast<std::size_t>(i) * p + l) * dims + c] = data.Items(i).getXY3(l + 1, c + 1);
    half.assign(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);

    const auto start = Clock::now();
    std::size_t k = 0;
    for (int r = 1; r < n; ++r) {
        const double* a = &x[static_cast<std::size_t>(r) * p * dims];
        ++k; // the diagonal cell ending the row before
        for (int c = 0; c < r; ++c) {
            const double* b = &x[static_cast<std::size_t>(c) * p * dims];
            double rho;
            if (dims == 2) {
                double s1 = 0.0, s2 = 0.0;
                for (int l = 0; l < p; ++l) {
                    s1 += a[2 * l] * b[2 * l] + a[2 * l + 1] * b[2 * l + 1];
                    s2 += b[2 * l] * a[2 * l + 1] - a[2 * l] * b[2 * l + 1];
                }
                const double q = std::sqrt(s1 * s1 + s2 * s2);
                rho = q >= 1.0 ? 0.0 : std::acos(q);
            } else {
                Matrix3x3 m;
                for (int l = 0; l < p; ++l)
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j)
                            m.a[i][j] += b[3 * l + i] * a[3 * l + j];
                Matrix3x3 v;
                Vector3 w;
                SingularValueDecomposition(m, v, w);
                if (Determinant3(m) < 0.0)
                    NegateColumn3(m);
                if (Determinant3(v) < 0.0)
                    NegateColumn3(v);
                double h[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        h[i][j] = v.a[i][0] * m.a[j][0] + v.a[i][1] * m.a[j][1] + v.a[i][2] * m.a[j][2];
                double ss = 0.0;
                for (int l = 0; l < p; ++l)
                    for (int i = 0; i < 3; ++i) {
                        const double d =
                            b[3 * l + i] - (a[3 * l] * h[0][i] + a[3 * l + 1] * h[1][i] + a[3 * l + 2] * h[2][i]);
                        ss += d * d;
                    }
                rho = 2.0 * std::asin(std::sqrt(ss) / 2.0);
            }
            half[k++] = rho;
        }
    }
    return Seconds(start, Clock::now());
}

// ---- one case -------------------------------------------------------------------

struct Case {
    int n, p, dims;
};

struct Result {
    Case cs;
    Phases first, all, one, reference;
    double procrustesAll = 0, procrustesOne = 0, baseline = 0;
    double plot = 0, plotPeakMB = 0;
    double save = 0, saveMB = 0, savePeakMB = 0;
    bool sameAsReferenceOne = false, sameAsReferenceAll = false;
};

// An FNV-1a-like fingerprint of both distance matrices, a cell at a time.
std::uint64_t Fingerprint(const double* procrustes, const double* tangent, std::size_t cells)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const double* store : {procrustes, tangent})
        for (std::size_t k = 0; k < cells; ++k) {
            std::uint64_t bits;
            std::memcpy(&bits, store + k, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
    return h;
}

// The compute command of ovalis-cli on the sample, on `threads` threads.
std::unique_ptr<Workspace> Compute(const TdataList& sample, const Case& cs, int threads, Phases& phases,
                                   TimingDisplay& display)
{
    auto ws = std::make_unique<Workspace>(display, AddProc());
    sample.CopyTo(ws->DataSet);
    ws->SpecimenCount = cs.n;
    ws->LandmarkCount = cs.p;
    ws->DimensionCount = cs.dims;
    ws->ThreadCount = threads;
    ResetPeak();
    YieldGaps gaps;
    const auto start = Clock::now();
    ws->ComputeBtnClick();
    phases = Measure(display, start, Clock::now());
    phases.peakMB = PeakMB();
    phases.withoutYield = gaps.Longest();
    return ws;
}

Phases Best(const Phases& a, const Phases& b) { return b.total < a.total ? b : a; }

Result Run(const Case& cs, const std::string& folder)
{
    Result res{cs, {}, {}, {}, {}};
    res.procrustesAll = res.procrustesOne = res.baseline = 1e300;
    test::Random rnd(static_cast<std::uint64_t>(cs.n * 31 + cs.dims));
    const test::Shape mean = test::RandomShape(rnd, cs.p, cs.dims);
    const auto sample = test::MakeSample(mean, cs.n, 0.05, rnd);
    auto say = [&](const char* what) { std::fprintf(stderr, "n = %d, %dD: %s\n", cs.n, cs.dims, what); };
    const int repeats = cs.n > 5000 ? 1 : 3;

    {
        say("first compute, plot, save, Procrustes loop alone, baseline");
        TimingDisplay display;
        auto ws = Compute(*sample, cs, 0, res.first, display);
        TOptionsOrd options{std::string()};
        ResetPeak();
        auto t = Clock::now();
        SavePlotPicture(folder + "/plot.png", 800, 600, options, PlotInputsOf(*ws), PlotMode{});
        res.plot = Seconds(t, Clock::now());
        res.plotPeakMB = PeakMB();

        ResetPeak();
        t = Clock::now();
        ws->SaveProcrustesDistances(folder + "/procrustes.kmx");
        res.save = Seconds(t, Clock::now());
        res.savePeakMB = PeakMB();
        res.saveMB = static_cast<double>(std::filesystem::file_size(folder + "/procrustes.kmx")) / 1e6;
        std::filesystem::remove(folder + "/procrustes.kmx");

        // The Procrustes pair loop alone, on the data the compute left.
        Tmatrix P("P", Tkind::HalfdSymmetric, static_cast<std::uint32_t>(cs.n), static_cast<std::uint32_t>(cs.n));
        GaugeDisplay gauge;
        for (int k = 0; k < repeats; ++k) {
            t = Clock::now();
            PairwiseProcrustesDistances(*ws->DataSet, cs.n, cs.dims, P, gauge, 0);
            res.procrustesAll = std::min(res.procrustesAll, Seconds(t, Clock::now()));
            t = Clock::now();
            PairwiseProcrustesDistances(*ws->DataSet, cs.n, cs.dims, P, gauge, 1);
            res.procrustesOne = std::min(res.procrustesOne, Seconds(t, Clock::now()));
        }
        std::vector<double> half;
        for (int k = 0; k < repeats; ++k)
            res.baseline = std::min(res.baseline, Baseline(*ws->DataSet, cs.n, cs.p, cs.dims, half));
    }

    // Each of the three starts where the one before freed its matrices.
    const std::size_t cells = static_cast<std::size_t>(cs.n) * (cs.n + 1) / 2;
    say("reference compute");
    std::uint64_t reference = 0;
    for (int k = 0; k < repeats; ++k) {
        const Reference ref = ReferenceCompute(*sample, cs.n, cs.p, cs.dims);
        res.reference = k == 0 ? ref.phases : Best(res.reference, ref.phases);
        reference = Fingerprint(ref.procrustes.data(), ref.tangent.data(), cells);
    }
    const struct {
        const char* what;
        int threads;
        Phases& best;
        bool& same;
    } runs[] = {{"compute on one thread", 1, res.one, res.sameAsReferenceOne},
                {"compute on every core", 0, res.all, res.sameAsReferenceAll}};
    for (const auto& run : runs) {
        say(run.what);
        for (int k = 0; k < repeats; ++k) {
            TimingDisplay display;
            Phases phases;
            const auto ws = Compute(*sample, cs, run.threads, phases, display);
            run.best = k == 0 ? phases : Best(run.best, phases);
            run.same = Fingerprint(ws->ProcrustesD->halfData(), ws->TangentD->halfData(), cells) == reference;
        }
    }
    return res;
}

// ---- the table ----------------------------------------------------------------------

void Row(const std::vector<Result>& rs, const char* label, const char* unit,
         const std::function<double(const Result&)>& value, const char* format = "%12.3f")
{
    std::printf("%-46s", label);
    for (const Result& r : rs) {
        char cell[32];
        std::snprintf(cell, sizeof cell, format, value(r));
        std::printf(" %12s", cell);
    }
    std::printf("  %s\n", unit);
}

void Print(const std::vector<Result>& rs)
{
    std::printf("\n%-46s", "");
    for (const Result& r : rs) {
        char head[32];
        std::snprintf(head, sizeof head, "n=%d %dD", r.cs.n, r.cs.dims);
        std::printf(" %12s", head);
    }
    std::printf("\n%-46s", "");
    for (const Result& r : rs) {
        char head[32];
        std::snprintf(head, sizeof head, "%d landmarks", r.cs.p);
        std::printf(" %12s", head);
    }
    std::printf("\n");
    Row(rs, "pairs", "M", [](const Result& r) { return 0.5 * r.cs.n * (r.cs.n - 1) / 1e6; }, "%12.1f");
    std::printf("compute command (threads: 1, or all %d processors this process may use)\n", AvailableThreads());
    Row(rs, "  reference: 1 thread, pair by pair", "s", [](const Result& r) { return r.reference.total; });
    Row(rs, "  1 thread", "s", [](const Result& r) { return r.one.total; });
    Row(rs, "  all cores", "s", [](const Result& r) { return r.all.total; });
    Row(rs, "  speed-up all cores / 1 thread", "x", [](const Result& r) { return r.one.total / r.all.total; },
        "%12.2f");
    Row(rs, "  all cores / reference (goal: 2D <= 0.125, 3D <= 0.2)", "",
        [](const Result& r) { return r.all.total / r.reference.total; }, "%12.3f");
    Row(rs, "  all cores, first compute of the process", "s", [](const Result& r) { return r.first.total; });
    Row(rs, "  longest without a yield, all cores (goal < 0.1)", "s",
        [](const Result& r) { return r.all.withoutYield; }, "%12.3f");
    const struct {
        const char* name;
        double Phases::*field;
    } phases[] = {{"superimposition", &Phases::superimposition},
                  {"both distance matrices", &Phases::matrices},
                  {"statistics, distances to reference", &Phases::statistics}};
    for (const auto& ph : phases) {
        std::printf("  %s\n", ph.name);
        Row(rs, "    reference", "s", [&](const Result& r) { return r.reference.*ph.field; });
        Row(rs, "    1 thread", "s", [&](const Result& r) { return r.one.*ph.field; });
        Row(rs, "    all cores", "s", [&](const Result& r) { return r.all.*ph.field; });
        Row(rs, "    speed-up all cores / 1 thread", "x",
            [&](const Result& r) { return r.one.*ph.field / r.all.*ph.field; }, "%12.2f");
    }
    std::printf("Procrustes pair loop alone\n");
    Row(rs, "  arithmetic baseline (1 thread)", "s", [](const Result& r) { return r.baseline; });
    Row(rs, "  1 thread / baseline", "", [](const Result& r) { return r.procrustesOne / r.baseline; }, "%12.2f");
    Row(rs, "  all cores / baseline", "", [](const Result& r) { return r.procrustesAll / r.baseline; }, "%12.2f");
    Row(rs, "  ns per pair, all cores", "ns",
        [](const Result& r) { return 1e9 * r.procrustesAll / (0.5 * r.cs.n * (r.cs.n - 1)); }, "%12.2f");
    std::printf("peak memory (resident)\n");
    Row(rs, "  two half matrices", "MB",
        [](const Result& r) { return 2.0 * 8.0 * (0.5 * r.cs.n * (r.cs.n + 1.0)) / 1e6; }, "%12.0f");
    Row(rs, "  compute, reference", "MB", [](const Result& r) { return r.reference.peakMB; }, "%12.0f");
    Row(rs, "  compute, 1 thread", "MB", [](const Result& r) { return r.one.peakMB; }, "%12.0f");
    Row(rs, "  compute, all cores", "MB", [](const Result& r) { return r.all.peakMB; }, "%12.0f");
    Row(rs, "  compute, all cores, first", "MB", [](const Result& r) { return r.first.peakMB; }, "%12.0f");
    std::printf("plot, 800 x 600 PNG (SavePlotPicture)\n");
    Row(rs, "  time", "s", [](const Result& r) { return r.plot; });
    Row(rs, "  peak memory", "MB", [](const Result& r) { return r.plotPeakMB; }, "%12.0f");
    std::printf("save of the Procrustes distances, .kmx (SaveProcrustesDistances)\n");
    Row(rs, "  time", "s", [](const Result& r) { return r.save; });
    Row(rs, "  file", "MB", [](const Result& r) { return r.saveMB; }, "%12.1f");
    Row(rs, "  speed", "MB/s", [](const Result& r) { return r.saveMB / r.save; }, "%12.1f");
    Row(rs, "  peak memory", "MB", [](const Result& r) { return r.savePeakMB; }, "%12.0f");
    std::printf("both distance matrices byte for byte as the reference's (1: yes)\n");
    Row(rs, "  1 thread", "", [](const Result& r) { return r.sameAsReferenceOne ? 1.0 : 0.0; }, "%12.0f");
    Row(rs, "  all cores", "", [](const Result& r) { return r.sameAsReferenceAll ? 1.0 : 0.0; }, "%12.0f");
}

// ---- ovalis-cli as a user runs it -----------------------------------------------------

struct ChildRun {
    double seconds = 0, peakMB = 0;
    bool ok = false;
};

// Runs a program to its end, its output thrown away: the wall time and the
// peak resident memory of its process.
ChildRun RunChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peakMB = static_cast<double>(usage.ru_maxrss) / 1000.0;
        }
    }
    run.seconds = Seconds(start, Clock::now());
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The sample of make_sample.py with n specimens of 30 2D landmarks, made once.
std::string SampleFile(const std::string& folder, int n)
{
    const std::string path = folder + "/s" + std::to_string(n) + ".lmk";
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "making %s\n", path.c_str());
        RunChild({"/usr/bin/python3", OVALIS_BENCH_DIR "/analysis/make_sample.py", std::to_string(n), path});
    }
    return path;
}

// ovalis-cli --quiet --plot x.png on a sample, with more arguments.
ChildRun Cli(const std::string& folder, int n, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {OVALIS_CLI, "--quiet", "--plot", folder + "/plot.png"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(SampleFile(folder, n));
    return RunChild(args);
}

void CliRuns(const std::string& folder)
{
    std::printf("\novalis-cli --quiet --plot x.png on make_sample.py samples of 30 2D landmarks\n");
    std::printf("(statistics, regressions and an 800 x 600 PNG; %d processors this process may use)\n",
                AvailableThreads());

    std::fprintf(stderr, "ovalis-cli, n = 20000: streamed and kept\n");
    ChildRun streamed = Cli(folder, 20000), kept = Cli(folder, 20000, {"--keep-matrices"});
    const std::string streamedPlot = folder + "/streamed.png";
    std::filesystem::rename(folder + "/plot.png", streamedPlot);
    // The better of two: the machine is shared.
    const ChildRun again = Cli(folder, 20000);
    if (again.seconds < streamed.seconds)
        streamed = again;
    const bool samePicture = [&] {
        std::ifstream a(streamedPlot, std::ios::binary), b(folder + "/plot.png", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(a), {}) == std::string(std::istreambuf_iterator<char>(b), {});
    }();
    std::printf("%-46s %12s %12s\n", "n = 20,000", "streamed", "kept");
    std::printf("%-46s %12.2f %12.2f  s\n", "  time", streamed.seconds, kept.seconds);
    std::printf("%-46s %12.0f %12.0f  MB\n", "  peak memory", streamed.peakMB, kept.peakMB);
    std::printf("%-46s %12.2f\n", "  streamed / kept time (goal <= 0.6)", streamed.seconds / kept.seconds);
    std::printf("%-46s %12d\n", "  the same picture (1: yes)", samePicture && streamed.ok && kept.ok ? 1 : 0);

    std::printf("\nstreamed, from 2,000 to 100,000 specimens (goal at 100,000: <= 90 s, <= 1000 MB)\n");
    std::printf("%10s %12s %10s %10s %12s %14s\n", "n", "pairs (M)", "time (s)", "peak (MB)", "ns per pair",
                "kB per specimen");
    for (const int n : {2000, 5000, 10000, 20000, 50000, 100000}) {
        std::fprintf(stderr, "ovalis-cli, n = %d, streamed\n", n);
        const ChildRun r = Cli(folder, n);
        const double pairs = 0.5 * n * (n - 1.0);
        std::printf("%10d %12.1f %10.2f %10.0f %12.2f %14.2f%s\n", n, pairs / 1e6, r.seconds, r.peakMB,
                    1e9 * r.seconds / pairs, 1000.0 * r.peakMB / n, r.ok ? "" : "  (failed)");
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    const int only = std::atoi(what.c_str());
    const std::string folder = (std::filesystem::temp_directory_path() / "ovalis-analysis-bench").string();
    std::filesystem::create_directories(folder);
    std::vector<Result> results;
    if (what != "cli")
        for (const Case& cs : {Case{2000, 30, 2}, Case{20000, 30, 2}, Case{2000, 20, 3}})
            if (only == 0 || only == cs.n)
                results.push_back(Run(cs, folder));
    if (!results.empty())
        Print(results);
    if (only == 0)
        CliRuns(folder);
    std::filesystem::remove_all(folder);
    return 0;
}
