/*
 * Turns the numeric codes of the scaling and projection options into the alignment lines of the
 * report.
 */
#include "analysis/Methods.h"

namespace ovalis {

void ScalingLabel(std::uint8_t value, std::string& label)
{
    switch (value) {
    case 0: label = "Alignment scaling method = cos(rho)"; break;
    case 1: label = "Alignment scaling method = unit centroid size"; break;
    case 2: label = "Alignment scaling method = none"; break;
    // Codes above 2 leave label as the caller passed it.
    default: break;
    }
}

void ProjectionLabel(std::uint8_t value, std::string& label)
{
    switch (value) {
    case 0: label = "Alignment projection method = orthogonal"; break;
    case 1: label = "Alignment projection method = stereographic"; break;
    case 2: label = "Alignment projection method = none"; break;
    default: break;
    }
}

} // namespace ovalis
