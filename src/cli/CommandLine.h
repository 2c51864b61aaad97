// The options of ovalis-cli.
#pragma once

#include "analysis/Methods.h"
#include "io/DataForms.h"

#include <optional>
#include <string>
#include <vector>

namespace ovalis::cli {

struct Options {
    std::vector<std::string> dataFiles;  // files and folders, read as one sample
    DataReading reading;
    std::optional<std::string> reference;
    ScalingMethod scaling = ScalingMethod::UnitCentroidSize;
    ProjectionMethod projection = ProjectionMethod::Orthogonal;
    std::optional<char> decimal;  // from the INI file when not given
    std::optional<std::string> saveAligned;
    std::optional<std::string> saveConsensus;
    std::optional<std::string> saveCentroidSizes;
    std::optional<std::string> saveProcrustes;
    std::optional<std::string> saveTangent;
    std::optional<std::string> saveProcrustesToRef;
    std::optional<std::string> saveTangentToRef;
    std::optional<std::string> plot;
    int plotWidth = 800;
    int plotHeight = 600;
    bool plotToReference = false;
    bool plotEqualScales = true;
    bool plotPlain = false;  // no axis numbers and titles
    bool plotEqualAspect = true;
    bool plotDensity = true;
    int threads = 0;  // 0: one per processor the process may use
    bool keepMatrices = false;  // keep both distance matrices instead of streaming the pairs
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Thrown for a command line that cannot be understood (exit code 2).
struct UsageError {
    std::string message;
};

Options ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText(const std::string& programName);

} // namespace ovalis::cli
