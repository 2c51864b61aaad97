// The two alignment options and their report labels.
#pragma once

#include <cstdint>
#include <string>

namespace ovalis {

enum class ScalingMethod : std::uint8_t { CosRho = 0, UnitCentroidSize = 1, None = 2 };
enum class ProjectionMethod : std::uint8_t { Orthogonal = 0, Stereographic = 1, None = 2 };

// Sets label to the report label of the value; any other value leaves it
// unchanged.
void ScalingLabel(std::uint8_t value, std::string& label);
void ProjectionLabel(std::uint8_t value, std::string& label);

inline std::string ScalingLabel(ScalingMethod m)
{
    std::string label;
    ScalingLabel(static_cast<std::uint8_t>(m), label);
    return label;
}

inline std::string ProjectionLabel(ProjectionMethod m)
{
    std::string label;
    ProjectionLabel(static_cast<std::uint8_t>(m), label);
    return label;
}

} // namespace ovalis
