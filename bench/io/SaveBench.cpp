// Speed and memory of saving a distance matrix: the half matrix of n
// specimens (n (n + 1) / 2 values, realistic Procrustes distances) saved
// through save() as a matrix file (or in the form another extension picks),
// against a raw write of the same bytes (the saved file copied in 1 MiB
// pieces, only the writes and the final fsync timed), both on disk and,
// when there is one, in a memory file system.
// Prints MB/s, the ratio save / raw write, and the memory a save takes
// beyond the matrix: the peak resident size during the save against the
// resident size before it.
//
//     io_save_bench [n [extension [folder...]]]
//
// n is 2000 by default, the extension .kmx (.csv and .m write the whole
// matrix), the folders the temporary folder and /dev/shm.
#include "io/ResultExport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The processor time of this process so far (user and system): beside the
// elapsed time, it shows what a save costs when other programs share the
// processors.
double cpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
double statusMB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string key;
    double kb = 0;
    while (in >> key) {
        if (key == std::string(field) + ":") {
            in >> kb;
            return kb / 1024.0;
        }
        in.ignore(1 << 16, '\n');
    }
    return 0;
}

// Starts a new peak of the resident size (VmHWM) from the current size.
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// n specimens as points of a small tangent space: distances of the size a
// sample of wings or skulls gives (a few hundredths to a few tenths).
std::unique_ptr<ovalis::Tmatrix> distances(std::uint32_t n)
{
    constexpr int dims = 24;
    std::mt19937_64 rng(20000);
    std::normal_distribution<double> spread(0.0, 0.02);
    std::vector<double> points(static_cast<std::size_t>(n) * dims);
    for (double& x : points)
        x = spread(rng);
    auto m = std::make_unique<ovalis::Tmatrix>("Procrustes distance (radians)", ovalis::Tkind::HalfdSymmetric, n, n);
    double* cell = m->halfData();
    for (std::uint32_t i = 0; i < n; ++i) {
        const double* p = &points[static_cast<std::size_t>(i) * dims];
        for (std::uint32_t j = 0; j <= i; ++j) {
            const double* q = &points[static_cast<std::size_t>(j) * dims];
            double s = 0;
            for (int k = 0; k < dims; ++k)
                s += (p[k] - q[k]) * (p[k] - q[k]);
            *cell++ = std::asin(std::min(1.0, std::sqrt(s)));
        }
    }
    return m;
}

// Copies from to a new file to, timing only the writes, the fsync and the
// close; returns the seconds.
double rawWrite(const std::string& from, const std::string& to)
{
    std::vector<char> buffer(std::size_t{1} << 20);
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("raw write");
        std::exit(1);
    }
    double timed = 0;
    ssize_t got;
    while ((got = ::read(in, buffer.data(), buffer.size())) > 0) {
        const auto t = Clock::now();
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (n < 0) {
                std::perror("raw write");
                std::exit(1);
            }
            done += n;
        }
        timed += secondsSince(t);
    }
    const auto t = Clock::now();
    ::fsync(out);
    ::close(out);
    timed += secondsSince(t);
    ::close(in);
    return timed;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint32_t n = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 2000;
    const std::string extension = argc > 2 ? argv[2] : ".kmx";
    std::vector<std::string> folders;
    for (int a = 3; a < argc; ++a)
        folders.emplace_back(argv[a]);
    if (folders.empty()) {
        folders.push_back(std::filesystem::temp_directory_path().string());
        if (std::filesystem::is_directory("/dev/shm"))
            folders.emplace_back("/dev/shm");
    }

    auto t = Clock::now();
    const auto matrix = distances(n);
    const double matrixMB = static_cast<double>(matrix->nn()) * sizeof(double) / 1e6;
    std::printf("n = %u: %lld values, the matrix %.1f MB, filled in %.1f s\n", n, static_cast<long long>(matrix->nn()), matrixMB,
                secondsSince(t));

    for (const std::string& folder : folders) {
        const std::string base = folder + "/ovalis-save-bench-" + std::to_string(::getpid());
        const std::string saved = base + extension;
        const std::string raw = base + "-raw" + extension;

        const double rssBefore = statusMB("VmRSS");
        resetPeakRss();
        const double cpuBefore = cpuSeconds();
        t = Clock::now();
        ovalis::save(*matrix, saved);
        const double saveSeconds = secondsSince(t);
        const double saveCpu = cpuSeconds() - cpuBefore;
        const double peakRss = statusMB("VmHWM");

        const double fileMB = static_cast<double>(std::filesystem::file_size(saved)) / 1e6;
        const double rawSeconds = rawWrite(saved, raw);
        std::filesystem::remove(saved);
        std::filesystem::remove(raw);

        std::printf("\n%s: a file of %.1f MB\n", folder.c_str(), fileMB);
        std::printf("  raw write of the same bytes + fsync  %7.2f s  %8.1f MB/s\n", rawSeconds, fileMB / rawSeconds);
        std::printf("  save (format, write, fsync, rename)   %7.2f s  %8.1f MB/s   save / raw write = %.2f\n",
                    saveSeconds, fileMB / saveSeconds, saveSeconds / rawSeconds);
        std::printf("  processor time of the save            %7.2f s  %8.1f MB per processor second\n", saveCpu,
                    fileMB / saveCpu);
        std::printf("  memory: resident %.1f MB before the save, peak %.1f MB during it (%+.2f %% of the matrix)\n",
                    rssBefore, peakRss, 100.0 * (peakRss - rssBefore) / matrixMB);
    }
    return 0;
}
