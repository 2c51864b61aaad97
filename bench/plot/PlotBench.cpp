// Drawing the distance plot of 2,000 specimens (1,999,000 dots) on a
// 1200 x 900 image, against a loop that draws the same ellipses straight
// with QPainter. Goal: the plot at most 1.5 times the loop.
//
//   cmake -S . -B build -G Ninja -DOVALIS_BUILD_BENCH=ON
//   cmake --build build -j2 --target plot_bench
//   build/bench/plot/plot_bench
#include "plot/DistancePlot.h"
#include "plotfiles/PainterCanvas.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <random>

using namespace ovalis;

namespace {

constexpr std::int32_t kSpecimens = 2000;
constexpr int kWidth = 1200, kHeight = 900;

struct Distances {
    std::unique_ptr<Tmatrix> procrustes, tangent;
    std::unique_ptr<TVect> toRefP, toRefT;
    TDistanceExtents extents;

    Distances()
        : procrustes(std::make_unique<Tmatrix>("Procrustes distance (radians)", Tkind::HalfdSymmetric, kSpecimens, kSpecimens)),
          tangent(std::make_unique<Tmatrix>("Matrix of tangent distances", Tkind::HalfdSymmetric, kSpecimens, kSpecimens)),
          toRefP(std::make_unique<TVect>(kSpecimens)), toRefT(std::make_unique<TVect>(kSpecimens))
    {
        std::mt19937 random(20211);
        std::uniform_real_distribution<double> rho(0.02, 0.3);
        bool first = true;
        for (std::int32_t i = 2; i <= kSpecimens; ++i)
            for (std::int32_t j = 1; j < i; ++j) {
                const double x = rho(random);
                const double y = std::sin(x) * 0.98;
                procrustes->Putij(i, j, x);
                tangent->Putij(i, j, y);
                if (first) {
                    extents = {x, y, x, y};
                    first = false;
                }
                extents.MinProcrustesD = std::min(extents.MinProcrustesD, x);
                extents.MinTangentD = std::min(extents.MinTangentD, y);
                extents.MaxProcrustesD = std::max(extents.MaxProcrustesD, x);
                extents.MaxTangentD = std::max(extents.MaxTangentD, y);
            }
    }

    PlotInputs inputs() { return {kSpecimens, procrustes.get(), tangent.get(), toRefP.get(), toRefT.get(), &extents, 0.97, 0.0}; }
};

Distances& data()
{
    static Distances d;
    return d;
}

void BM_DrawDistancePlot(benchmark::State& state)
{
    Distances& d = data();
    TOptionsOrd options(kPlotSection);
    options.PointFill = state.range(0) != 0;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        PainterCanvas canvas(painter);
        DrawDistancePlot(canvas, kWidth, kHeight, options, d.inputs(), {true, false});
    }
    state.counters["dots"] = kSpecimens * (kSpecimens - 1) / 2;
}

// The same dots (positions as DataToPixel gives them for equal scales),
// drawn straight.
void BM_QPainterEllipseLoop(benchmark::State& state)
{
    Distances& d = data();
    const bool fill = state.range(0) != 0;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const double top = std::max(d.extents.MaxProcrustesD, d.extents.MaxTangentD);
    const double factX = (kWidth - 50) / top, factY = (kHeight - 50) / top;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        QPen pen(Qt::black);
        pen.setWidth(0);
        painter.setPen(pen);
        painter.setBrush(fill ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
        const double* p = d.procrustes->halfData();
        const double* t = d.tangent->halfData();
        for (std::int32_t i = 2; i <= kSpecimens; ++i) {
            const std::size_t row = Tmatrix::HalfIndex(static_cast<std::size_t>(i), 1) - 1;
            for (std::int32_t j = 1; j < i; ++j) {
                const int px = 25 + static_cast<int>(std::nearbyint(p[row + j - 1] * factX));
                const int py = 25 + static_cast<int>(std::nearbyint((top - t[row + j - 1]) * factY));
                painter.drawEllipse(QRect(px - 3, py - 3, 5, 5));
            }
        }
    }
    state.counters["dots"] = kSpecimens * (kSpecimens - 1) / 2;
}

} // namespace

BENCHMARK(BM_DrawDistancePlot)->Arg(0)->Arg(1)->ArgName("fill")->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_QPainterEllipseLoop)->Arg(0)->Arg(1)->ArgName("fill")->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv)
{
    // Offscreen: no display needed.
    int qtArgc = 3;
    char name[] = "plot_bench", platformSwitch[] = "-platform", platform[] = "offscreen";
    char* qtArgv[] = {name, platformSwitch, platform, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
