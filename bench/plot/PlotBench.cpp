// The distance plot of n = 2,000 and n = 20,000 specimens (2 M and 200 M
// pairs) on an 800 x 600 picture, against the baseline measured in the same
// run: a loop that draws every pair's ellipse straight with QPainter. Prints
// each time, the ratio, the dots actually drawn, and the sizes of the SVG
// and EMF files; the plot in one colour and in density colours (a count per
// pixel instead of a bit, the dots drawn by colour). Goals: the PNG of n = 20,000 within 2 s; the SVG of
// n = 2,000 under 10 MB.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVALIS_BUILD_BENCH=ON
//   cmake --build build-bench --target plot_bench
//   build-bench/bench/plot/plot_bench           (about 3 minutes, one core)
//   build-bench/bench/plot/plot_bench --quick   (n = 2,000 only)
//
// The distances are made up: each specimen a point of a 6-dimensional
// normal sample, the Procrustes stand-in their Euclidean distance and the
// tangent stand-in the same with one axis shrunk, which spreads the pairs
// over a wedge below Y = X wider than real data do (more distinct pixels,
// so larger files, than a real sample of the same size).
#include "plot/DistancePlot.h"
#include "plotfiles/PainterCanvas.h"
#include "plotfiles/PlotPicture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

using namespace ovalis;

namespace {

constexpr int kWidth = 800, kHeight = 600;

struct Distances {
    std::int32_t n;
    std::unique_ptr<Tmatrix> procrustes, tangent;
    TDistanceExtents extents;

    explicit Distances(std::int32_t specimens)
        : n(specimens),
          procrustes(std::make_unique<Tmatrix>("Procrustes distance (radians)", Tkind::HalfdSymmetric, n, n)),
          tangent(std::make_unique<Tmatrix>("Matrix of tangent distances", Tkind::HalfdSymmetric, n, n))
    {
        constexpr int kDims = 6;
        std::mt19937_64 random(20211);
        std::normal_distribution<double> spread(0.0, 0.05);
        std::vector<double> points(static_cast<std::size_t>(n) * kDims);
        for (double& v : points)
            v = spread(random);
        double* p = procrustes->halfData();
        double* t = tangent->halfData();
        extents = {1e300, 1e300, 0.0, 0.0};
        for (std::int32_t i = 2; i <= n; ++i) {
            const double* a = &points[static_cast<std::size_t>(i - 1) * kDims];
            const std::size_t row = Tmatrix::HalfIndex(static_cast<std::size_t>(i), 1) - 1;
            for (std::int32_t j = 1; j < i; ++j) {
                const double* b = &points[static_cast<std::size_t>(j - 1) * kDims];
                double most = 0.0;
                for (int d = 0; d < kDims - 1; ++d)
                    most += (a[d] - b[d]) * (a[d] - b[d]);
                const double last = (a[kDims - 1] - b[kDims - 1]) * (a[kDims - 1] - b[kDims - 1]);
                const double x = std::sqrt(most + last), y = std::sqrt(most + 0.8 * last);
                p[row + static_cast<std::size_t>(j) - 1] = x;
                t[row + static_cast<std::size_t>(j) - 1] = y;
                extents.MinProcrustesD = std::min(extents.MinProcrustesD, x);
                extents.MinTangentD = std::min(extents.MinTangentD, y);
                extents.MaxProcrustesD = std::max(extents.MaxProcrustesD, x);
                extents.MaxTangentD = std::max(extents.MaxTangentD, y);
            }
        }
    }

    std::int64_t pairs() const { return std::int64_t{n} * (n - 1) / 2; }
    PlotInputs inputs()
    {
        return {n, procrustes.get(), tangent.get(), nullptr, nullptr, &extents, 0.97, 0.0, nullptr};
    }
};

// A QPainter canvas that counts the dots it draws.
class CountingCanvas : public PainterCanvas {
public:
    using PainterCanvas::PainterCanvas;
    void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override
    {
        ++dots;
        PainterCanvas::Ellipse(left, top, right, bottom);
    }
    std::int64_t dots = 0;
};

// Wall-clock and processor seconds of one run: on a machine shared with
// other work the second is the steadier.
struct Seconds {
    double wall = 1e300, cpu = 1e300;
};

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The fastest of a few runs.
template <typename Work>
Seconds bestOf(int runs, Work&& work)
{
    Seconds best;
    for (int k = 0; k < runs; ++k) {
        const double cpu = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        work();
        best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        best.cpu = std::min(best.cpu, cpuNow() - cpu);
    }
    return best;
}

// Every pair's ellipse straight on the image, at the pixels of equal scales.
void baselineLoop(Distances& d, QImage& image)
{
    const double top = std::max(d.extents.MaxProcrustesD, d.extents.MaxTangentD);
    const double factX = (kWidth - 50) / top, factY = (kHeight - 50) / top;
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    QPen pen(Qt::black);
    pen.setWidth(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double* p = d.procrustes->halfData();
    const double* t = d.tangent->halfData();
    for (std::int32_t i = 2; i <= d.n; ++i) {
        const std::size_t row = Tmatrix::HalfIndex(static_cast<std::size_t>(i), 1) - 1;
        for (std::int32_t j = 1; j < i; ++j) {
            const int px = 25 + static_cast<int>(std::nearbyint(p[row + j - 1] * factX));
            const int py = 25 + static_cast<int>(std::nearbyint((top - t[row + j - 1]) * factY));
            painter.drawEllipse(QRect(px - 3, py - 3, 5, 5));
        }
    }
}

void measure(std::int32_t n, int runs, int baselineRuns)
{
    std::printf("\nn = %d specimens, %lld pairs, %d x %d pixels\n", n,
                static_cast<long long>(std::int64_t{n} * (n - 1) / 2), kWidth, kHeight);
    std::printf("  %-44s %9s %9s\n", "", "wall s", "cpu s");
    Distances d(n);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    auto line = [](const char* what, const Seconds& s, const std::string& more) {
        std::printf("  %-44s %9.3f %9.3f  %s\n", what, s.wall, s.cpu, more.c_str());
    };
    auto text = [](const char* form, auto... values) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, form, values...);
        return std::string(buffer);
    };

    const Seconds baseline = bestOf(baselineRuns, [&] { baselineLoop(d, image); });
    line("baseline: every ellipse with QPainter", baseline, text("%11lld dots", static_cast<long long>(d.pairs())));
    auto faster = [&](const Seconds& s) { return text("%6.1f x faster (cpu)", baseline.cpu / s.cpu); };

    // A new user's options: numbers and titles, equal aspect, density colours.
    TOptionsOrd options(kPlotSection);
    for (const bool density : {false, true})
        for (const bool fill : {false, true}) {
            options.DensityColors = density;
            options.PointFill = fill;
            std::int64_t dots = 0;
            const Seconds plot = bestOf(runs, [&] {
                QPainter painter(&image);
                CountingCanvas canvas(painter);
                DrawDistancePlot(canvas, kWidth, kHeight, options, d.inputs(), {true, false});
                dots = canvas.dots;
            });
            const char* what = fill ? "  the same, filled dots"
                               : density ? "DrawDistancePlot, density colours"
                                         : "DrawDistancePlot on an image, one colour";
            line(what, plot, text("%11lld dots  ", static_cast<long long>(dots)) + faster(plot));
        }
    options.PointFill = false;

    // As the plot window draws: learning every dot's pixel for the mouse.
    DotIndex index;
    const Seconds indexed = bestOf(runs, [&] {
        QPainter painter(&image);
        PainterCanvas canvas(painter);
        DrawDistancePlot(canvas, kWidth, kHeight, options, d.inputs(), {true, false}, &index);
    });
    line("  the same, with the window's dot index", indexed, text("%11s  ", "") + faster(indexed));

    // As ovalis-cli --plot writes them.
    const std::string png = (std::filesystem::temp_directory_path() / "ovalis-plot-bench.png").string();
    const Seconds pngTime = bestOf(runs, [&] {
        SavePlotPicture(png, kWidth, kHeight, options, d.inputs(), {true, false});
    });
    line("PNG file (SavePlotPicture)", pngTime,
         text("%8.2f MB     ", static_cast<double>(std::filesystem::file_size(png)) / 1e6) + faster(pngTime));
    std::filesystem::remove(png);

    const PlotDrawing draw = [&](PlotCanvas& c, std::int32_t w, std::int32_t h) {
        DrawDistancePlot(c, w, h, options, d.inputs(), {true, false});
    };
    QByteArray svg;
    const Seconds svgTime = bestOf(runs, [&] { svg = DrawToSvg(kWidth, kHeight, draw); });
    line("SVG document", svgTime, text("%8.2f MB", static_cast<double>(svg.size()) / 1e6));
    std::string emf;
    const Seconds emfTime = bestOf(runs, [&] { emf = DrawToEmf(kWidth, kHeight, draw); });
    line("EMF metafile", emfTime, text("%8.2f MB", static_cast<double>(emf.size()) / 1e6));
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen: no display needed.
    int qtArgc = 3;
    char name[] = "plot_bench", platformSwitch[] = "-platform", platform[] = "offscreen";
    char* qtArgv[] = {name, platformSwitch, platform, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;

    std::printf("Distance plot: times are the fastest of the runs, as wall-clock and processor seconds;\n"
                "ratios against the baseline above them.\n");
    measure(2000, 5, 3);
    if (!quick)
        measure(20000, 2, 1);
    return 0;
}
