// Reading speed of the table and markups readers against the landmark
// file of the same numbers: 20,000 specimens of 30 2D landmarks as one wide
// table (.csv) and as one .lmk file; 2,000 markups files (.mrk.json) of 500
// 3D landmarks, one per specimen, read as a folder, and as one .lmk file.
// Every reading goes through ReadSample, as the programs read data. Prints
// the best of a few readings of each and the ratio form / landmark file.
//
//     io_forms_bench [repetitions]
#include "io/DataFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

unsigned gState = 12345;
double next()
{
    gState = gState * 1103515245u + 12345u;
    return ((gState >> 8) % 1000000) / 1e6;
}

// The best time of reading files as one sample, in seconds.
double best(const std::vector<std::string>& files, int repetitions, std::int32_t specimens, std::int32_t landmarks)
{
    double fastest = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        std::unique_ptr<ovalis::TdataList> data;
        std::unique_ptr<ovalis::Tmatrix> sizes;
        std::int32_t n = 0, dims = 0, count = 0;
        std::vector<std::string> notes;
        const auto t = Clock::now();
        ovalis::ReadSample(ovalis::SampleFiles(files), {}, data, n, dims, count, sizes, notes);
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - t).count());
        if (count != specimens || n != landmarks) {
            std::fprintf(stderr, "wrong data set: %d specimens of %d landmarks\n", count, n);
            std::exit(1);
        }
    }
    return fastest;
}

std::uintmax_t bytesOf(const std::string& path)
{
    if (!std::filesystem::is_directory(path))
        return std::filesystem::file_size(path);
    std::uintmax_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(path))
        total += e.file_size();
    return total;
}

void compare(const char* what, const std::string& form, const std::string& lmk, int repetitions,
             std::int32_t specimens, std::int32_t landmarks)
{
    const double tForm = best({form}, repetitions, specimens, landmarks);
    const double tLmk = best({lmk}, repetitions, specimens, landmarks);
    std::printf("%-34s %8.3f s %8.1f MB   .lmk %8.3f s %8.1f MB   ratio %.2f\n", what, tForm, bytesOf(form) / 1e6,
                tLmk, bytesOf(lmk) / 1e6, tForm / tLmk);
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("ovalis-forms-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder + "/markups");

    // 20,000 x 30 2D: a wide table with a header row, and a landmark file.
    {
        constexpr int kSpecimens = 20000, kLandmarks = 30;
        std::FILE* csv = std::fopen((folder + "/wide.csv").c_str(), "wb");
        std::FILE* lmk = std::fopen((folder + "/wide.lmk").c_str(), "wb");
        std::fprintf(csv, "ID");
        for (int i = 1; i <= kLandmarks; ++i)
            std::fprintf(csv, ",x%d,y%d", i, i);
        std::fprintf(csv, "\n");
        for (int s = 1; s <= kSpecimens; ++s) {
            std::fprintf(csv, "specimen%d", s);
            std::fprintf(lmk, "LM=%d\n", kLandmarks);
            for (int i = 0; i < kLandmarks; ++i) {
                const double x = 100.0 + i * 7.0 + next(), y = -50.0 + i * 3.0 + next();
                std::fprintf(csv, ",%.6f,%.6f", x, y);
                std::fprintf(lmk, "%.6f %.6f\n", x, y);
            }
            std::fprintf(csv, "\n");
            std::fprintf(lmk, "ID=specimen%d\n", s);
        }
        std::fclose(csv);
        std::fclose(lmk);
        compare("wide table, 20000 x 30 2D", folder + "/wide.csv", folder + "/wide.lmk", repetitions, kSpecimens,
                kLandmarks);
    }
    // 2,000 markups files of 500 3D landmarks, and one landmark file.
    {
        constexpr int kSpecimens = 2000, kLandmarks = 500;
        std::FILE* lmk = std::fopen((folder + "/markups.lmk").c_str(), "wb");
        for (int s = 1; s <= kSpecimens; ++s) {
            char name[64];
            std::snprintf(name, sizeof name, "/markups/specimen%04d.mrk.json", s);
            std::FILE* json = std::fopen((folder + name).c_str(), "wb");
            std::fprintf(json, "{\n    \"@schema\": \"markups-schema-v1.0.3.json#\",\n    \"markups\": [\n        {\n"
                               "            \"type\": \"Fiducial\",\n            \"coordinateSystem\": \"LPS\",\n"
                               "            \"controlPoints\": [\n");
            std::fprintf(lmk, "LM3=%d\n", kLandmarks);
            for (int i = 0; i < kLandmarks; ++i) {
                const double x = 10.0 + i * 0.7 + next(), y = -5.0 + i * 0.3 + next(), z = 2.0 + next();
                std::fprintf(json,
                             "                {\n                    \"id\": \"%d\",\n                    \"label\": "
                             "\"F-%d\",\n                    \"position\": [%.6f, %.6f, %.6f],\n"
                             "                    \"orientation\": [-1.0, -0.0, -0.0, -0.0, -1.0, -0.0, 0.0, 0.0, "
                             "1.0],\n                    \"selected\": true,\n                    \"locked\": false,\n"
                             "                    \"visibility\": true,\n                    \"positionStatus\": "
                             "\"defined\"\n                }%s\n",
                             i + 1, i + 1, x, y, z, i + 1 < kLandmarks ? "," : "");
                std::fprintf(lmk, "%.6f %.6f %.6f\n", x, y, z);
            }
            std::fprintf(json, "            ]\n        }\n    ]\n}\n");
            std::fclose(json);
            std::fprintf(lmk, "ID=specimen%04d\n", s);
        }
        std::fclose(lmk);
        compare("markups, 2000 files x 500 3D", folder + "/markups", folder + "/markups.lmk", repetitions,
                kSpecimens, kLandmarks);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
