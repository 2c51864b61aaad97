// The whole compute command on generated samples, phase by phase, against a
// minimal baseline that computes the same pairwise rho values with tight
// loops over contiguous arrays of doubles (2D closed form; 3D with the same
// stack 3 x 3 decomposition, so the ratio shows what the pair loop adds).
// Prints the times, the ratios and the heap the workspace keeps.
//
//   cmake -S . -B build -G Ninja -DOVALIS_BUILD_GUI=OFF -DOVALIS_BUILD_BENCH=ON
//   cmake --build build -j2 --target analysis_bench && build/bench/analysis/analysis_bench

#include "analysis/DistanceComparison.h"
#include "analysis/LinearAlgebra.h"
#include "base/FloatMath.h"
#include "workspace/Workspace.h"

#include "Shapes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <malloc.h>

using namespace ovalis;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Heap bytes in use (glibc), in MiB.
double HeapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Times the status texts of the compute command: each marks a phase.
class TimingDisplay : public StatusDisplay {
public:
    std::vector<std::pair<std::string, Clock::time_point>> marks;
    void SetStatusText(const std::string& text) override { marks.emplace_back(text, Clock::now()); }
    double Between(const std::string& a, const std::string& b) const
    {
        Clock::time_point ta{}, tb{};
        for (const auto& [text, t] : marks) {
            if (text == a)
                ta = t;
            if (text == b)
                tb = t;
        }
        return Seconds(ta, tb);
    }
};

// The baseline: normalised coordinates copied into one contiguous array,
// rho of every pair into a plain half store.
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
        ++k; // (r, r) of the previous row's diagonal is skipped below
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
                        const double d = b[3 * l + i]
                                       - (a[3 * l] * h[0][i] + a[3 * l + 1] * h[1][i] + a[3 * l + 2] * h[2][i]);
                        ss += d * d;
                    }
                rho = 2.0 * std::asin(std::sqrt(ss) / 2.0);
            }
            half[k++] = rho;
        }
    }
    return Seconds(start, Clock::now());
}

struct Case {
    int n, p, dims;
};

void Run(const Case& cs)
{
    test::Random rnd(static_cast<std::uint64_t>(cs.n * 31 + cs.dims));
    const test::Shape mean = test::RandomShape(rnd, cs.p, cs.dims);
    const auto sample = test::MakeSample(mean, cs.n, 0.05, rnd);

    // The whole command, best of three runs.
    double best = 1e300, gls = 0, matrices = 0, statistics = 0, retained = 0;
    for (int run = 0; run < 3; ++run) {
        TimingDisplay display;
        const double before = HeapMiB();
        {
            Workspace ws(display, AddProc());
            sample->CopyTo(ws.DataSet);
            ws.SpecimenCount = cs.n;
            ws.LandmarkCount = cs.p;
            ws.DimensionCount = cs.dims;
            const auto t0 = Clock::now();
            ws.ComputeBtnClick();
            const double total = Seconds(t0, Clock::now());
            if (total < best) {
                best = total;
                gls = display.Between("Performing GLS", "Computing distances");
                matrices = display.Between("Computing distances", "Computing statistics");
                statistics = display.Between("Computing statistics", "Results exist");
                retained = HeapMiB() - before;
            }
        }
    }

    // The two pair loops on their own, on the data a compute left behind.
    StatusDisplay quiet;
    Workspace ws(quiet, AddProc());
    sample->CopyTo(ws.DataSet);
    ws.SpecimenCount = cs.n;
    ws.LandmarkCount = cs.p;
    ws.DimensionCount = cs.dims;
    ws.ComputeBtnClick();
    double procrustes = 1e300, tangent = 1e300, baseline = 1e300;
    std::vector<double> half;
    for (int run = 0; run < 3; ++run) {
        Tmatrix P("P", Tkind::HalfdSymmetric, static_cast<std::uint32_t>(cs.n), static_cast<std::uint32_t>(cs.n));
        Tmatrix T("T", Tkind::HalfdSymmetric, static_cast<std::uint32_t>(cs.n), static_cast<std::uint32_t>(cs.n));
        auto t0 = Clock::now();
        PairwiseProcrustesDistances(*ws.DataSet, cs.n, cs.dims, P, quiet, 1);
        procrustes = std::min(procrustes, Seconds(t0, Clock::now()));
        t0 = Clock::now();
        PairwiseTangentDistances(*ws.AlignedSet, cs.n, cs.p, T, quiet, 1);
        tangent = std::min(tangent, Seconds(t0, Clock::now()));
        baseline = std::min(baseline, Baseline(*ws.DataSet, cs.n, cs.p, cs.dims, half));
    }
    double differ = 0.0;
    for (int r = 2; r <= cs.n; ++r)
        for (int c = 1; c < r; ++c)
            differ = std::max(differ, std::fabs(ws.ProcrustesD->Getij(r, c) - half[Tmatrix::HalfIndex(r, c) - 1]));

    const double pairs = 0.5 * cs.n * (cs.n - 1);
    const double halfMiB = 2.0 * 8.0 * (0.5 * cs.n * (cs.n + 1)) / (1024.0 * 1024.0);
    std::printf("n = %d, %d landmarks, %dD: %.0f pairs\n", cs.n, cs.p, cs.dims, pairs);
    std::printf("  compute command          %8.3f s\n", best);
    std::printf("    superimposition        %8.3f s  (%4.1f %% of the command)\n", gls, 100.0 * gls / best);
    std::printf("    both distance matrices %8.3f s\n", matrices);
    std::printf("    statistics, reference  %8.3f s\n", statistics);
    std::printf("  Procrustes pair loop     %8.3f s  (%6.1f ns per pair)\n", procrustes, 1e9 * procrustes / pairs);
    std::printf("  tangent pair loop        %8.3f s  (%6.1f ns per pair)\n", tangent, 1e9 * tangent / pairs);
    std::printf("  baseline rho             %8.3f s  (%6.1f ns per pair; largest difference %.1e)\n", baseline,
                1e9 * baseline / pairs, differ);
    std::printf("  ratio Procrustes loop / baseline %5.2f\n", procrustes / baseline);
    std::printf("  ratio both pair loops / baseline %5.2f\n", (procrustes + tangent) / baseline);
    std::printf("  ratio compute command / baseline %5.2f\n", best / baseline);
    std::printf("  heap kept by the workspace   %6.1f MiB (two half matrices %6.1f MiB)\n\n", retained, halfMiB);
}

} // namespace

int main()
{
    for (const Case& cs : {Case{500, 30, 2}, Case{2000, 30, 2}, Case{1000, 20, 3}})
        Run(cs);
    return 0;
}
