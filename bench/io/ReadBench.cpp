// Reading speed and memory of the data-file readers on a large data set:
// 20,000 specimens of 50 2D landmarks (1,000,000 coordinate lines) as a
// landmark file and as a matrix file of the same numbers, each read into a
// data set through ReadDataFile, against a plain pass over the same bytes
// that only counts lines. Prints MB/s, the ratios reader / line count and
// the peak heap of each reading against the coordinates as doubles.
#include "io/DataFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <new>
#include <string>
#include <unistd.h>

// ---- heap accounting: every operator new of the program is counted --------

namespace {
std::size_t gLive = 0;
std::size_t gPeak = 0;
} // namespace

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    gLive += malloc_usable_size(p);
    gPeak = std::max(gPeak, gLive);
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept
{
    if (p) {
        gLive -= malloc_usable_size(p);
        std::free(p);
    }
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr int kSpecimens = 20000;
constexpr int kLandmarks = 50;
constexpr double kCoordinateBytes = double(kSpecimens) * kLandmarks * 2 * sizeof(double);

struct Files {
    std::string lmk;
    std::string kmx;
    std::size_t lmkBytes = 0;
    std::size_t kmxBytes = 0;
};
Files gFiles;

// The same coordinates in both forms, as a digitising program writes them.
void generate(const std::string& folder)
{
    gFiles.lmk = folder + "/bench.lmk";
    gFiles.kmx = folder + "/bench.kmx";
    std::FILE* l = std::fopen(gFiles.lmk.c_str(), "wb");
    std::FILE* k = std::fopen(gFiles.kmx.c_str(), "wb");
    std::fprintf(k, "\"Benchmark data\r\n1 %dB %d 0\r\n", kSpecimens, 2 * kLandmarks);
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % 1000000;
    };
    for (int s = 1; s <= kSpecimens; ++s) {
        std::fprintf(l, "LM=%d\r\n", kLandmarks);
        std::fprintf(k, "spec%d", s);
        for (int i = 0; i < kLandmarks; ++i) {
            const double x = 100.0 + i * 7.0 + next() / 1e6;
            const double y = -50.0 + i * 3.0 + next() / 1e6;
            std::fprintf(l, "%.6f %.6f\r\n", x, y);
            std::fprintf(k, " %.6f %.6f", x, y);
        }
        std::fprintf(l, "ID=spec%d\r\n", s);
        std::fprintf(k, "\r\n");
    }
    std::fclose(l);
    std::fclose(k);
    gFiles.lmkBytes = std::filesystem::file_size(gFiles.lmk);
    gFiles.kmxBytes = std::filesystem::file_size(gFiles.kmx);
}

// The baseline: read the bytes in chunks and count line feeds.
std::size_t countLines(const std::string& path)
{
    static char buffer[1 << 16];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::size_t lines = 0, got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        lines += static_cast<std::size_t>(std::count(buffer, buffer + got, '\n'));
    std::fclose(f);
    return lines;
}

void BM_CountLines(benchmark::State& state, const std::string* path, const std::size_t* bytes)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(countLines(*path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * *bytes));
}

void BM_ReadDataFile(benchmark::State& state, const std::string* path, const std::size_t* bytes)
{
    double peakRatio = 0.0;
    for (auto _ : state) {
        std::unique_ptr<ovalis::TdataList> data;
        std::unique_ptr<ovalis::Tmatrix> sizes;
        std::int32_t landmarks = 0, dims = 0, count = 0;
        const std::size_t before = gLive;
        gPeak = gLive;
        ovalis::ReadDataFile(*path, data, landmarks, dims, count, sizes);
        peakRatio = double(gPeak - before) / kCoordinateBytes;
        if (count != kSpecimens || landmarks != kLandmarks)
            state.SkipWithError("wrong data set");
        state.PauseTiming();
        data.reset(); // freeing is not part of reading
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * *bytes));
    state.counters["peak_heap/coords"] = peakRatio;
}

// Keeps the mean real time per iteration of every run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // One run, or the mean of repetitions.
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
            if ((single || mean) && r.iterations > 0)
                seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = (std::filesystem::temp_directory_path() / ("ovalis-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    generate(folder);
    std::printf("landmark file %.1f MB, matrix file %.1f MB, coordinates %.1f MB as doubles\n", gFiles.lmkBytes / 1e6,
                gFiles.kmxBytes / 1e6, kCoordinateBytes / 1e6);

    benchmark::RegisterBenchmark("CountLines/lmk", BM_CountLines, &gFiles.lmk, &gFiles.lmkBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ReadLandmarkFile", BM_ReadDataFile, &gFiles.lmk, &gFiles.lmkBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("CountLines/kmx", BM_CountLines, &gFiles.kmx, &gFiles.kmxBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ReadMatrixFile", BM_ReadDataFile, &gFiles.kmx, &gFiles.kmxBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& t = reporter.seconds;
    auto mbps = [](std::size_t bytes, double s) { return bytes / 1e6 / s; };
    if (t.count("CountLines/lmk") && t.count("ReadLandmarkFile") && t.count("CountLines/kmx") && t.count("ReadMatrixFile")) {
        std::printf("\nline count (lmk)   %8.1f MB/s\n", mbps(gFiles.lmkBytes, t["CountLines/lmk"]));
        std::printf("landmark reader    %8.1f MB/s   reader / line count = %.2f\n", mbps(gFiles.lmkBytes, t["ReadLandmarkFile"]),
                    t["ReadLandmarkFile"] / t["CountLines/lmk"]);
        std::printf("line count (kmx)   %8.1f MB/s\n", mbps(gFiles.kmxBytes, t["CountLines/kmx"]));
        std::printf("matrix reader      %8.1f MB/s   reader / line count = %.2f\n", mbps(gFiles.kmxBytes, t["ReadMatrixFile"]),
                    t["ReadMatrixFile"] / t["CountLines/kmx"]);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
