// The plot options: how the distance plot looks (dots, labels, margins,
// colours, axes), read from and saved to one INI section, and the working
// fields the last drawing left behind.
#pragma once

#include "base/Settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovalis {

// A colour as one integer: 0x00BBGGRR (0 black, 255 red, 16711680 blue).
using TColor = std::int32_t;

inline constexpr TColor kBlack = 0;
inline constexpr TColor kRed = 255;
inline constexpr TColor kBlue = 16711680;
inline constexpr TColor kWhite = 16777215;
inline constexpr TColor kMostColor = kWhite; // the largest 24-bit colour
inline constexpr std::int32_t kDefaultMargin = 25;

class TOptions {
public:
    // Reads every key of section IniSection, each with its default; a stored
    // integer that is not one, or a size or margin far beyond any plot's,
    // raises ConversionError. An empty IniSection gives every default
    // without reading.
    explicit TOptions(std::string IniSection);
    virtual ~TOptions() = default;
    TOptions(const TOptions&) = default;
    TOptions& operator=(const TOptions&) = default;

    // Writes Radius, PointFill, LabelPoints, LabelSize, xMargin, yMargin,
    // BackgroundColor, PointColor, in this order ("Image" is never written).
    virtual void Save() const;

    std::string name;
    TColor PointColor = kBlack;
    std::int32_t radius = 3;  // dot radius; also the half length of a tick
    bool PointFill = false;
    bool LabelPoints = false;
    std::int32_t LabelSize = 10;  // points
    std::int32_t xMargin = kDefaultMargin;
    std::int32_t yMargin = kDefaultMargin;
    TColor BackgroundColor = kWhite;

    // The data rectangle and scale of the last drawing; meaningless between
    // drawings.
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    double FactX = 0.0, FactY = 0.0;
    double range_x = 0.0, range_y = 0.0;
    // Pixels the last drawing put left of and above the data rectangle
    // beyond the margins: room for axis numbers and titles, and margins
    // scaled to a printer. 0 for a bare plot on the screen or a picture.
    std::int32_t xShift = 0, yShift = 0;

    // Read ("Image") but never saved, and no drawing refers to it.
    bool ShowImage = false;
};

class TOptionsOrd : public TOptions {
public:
    explicit TOptionsOrd(std::string IniSection);

    // TOptions::Save, then AxesColor, AxesWidth, AxesStyle, VisPointColor,
    // AxisNumbers, EqualAspect, DensityColors.
    void Save() const override;

    TColor VisPointColor = kRed;  // kept with the options; no drawing uses it
    TColor AxesColor = kBlack;
    std::int32_t AxesWidth = 1;
    std::uint8_t AxesStyle = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
    bool AxisNumbers = true;     // numbers at the long ticks and the axes' titles
    // With both axes from 0, one unit of distance as long across as up, so
    // that Y = X rises at 45 degrees: with equal scales the data area is a
    // square centred in the picture. No effect with real minima.
    bool EqualAspect = true;
    // Each dot coloured by how many dots share its pixel, with a colour key.
    bool DensityColors = true;
};

// The sides a plot picture may have, in pixels.
inline constexpr std::int32_t kLeastPictureSide = 16;
inline constexpr std::int32_t kMostPictureSide = 20000;

struct PictureSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// "WIDTHxHEIGHT" ("800x600", "800 X 600"), each side from kLeastPictureSide
// to kMostPictureSide; nothing for anything else.
std::optional<PictureSize> ParsePictureSize(std::string_view text);

// Whether a picture of width x height pixels is within what the program
// draws: its pixels' store and its image stay within 32-bit counts and the
// image formats' limits.
bool DrawablePictureSize(std::int64_t width, std::int64_t height) noexcept;
// The refusal of a larger picture, with the largest size.
std::string TooLargePictureMessage(std::int64_t width, std::int64_t height);

// The section the program keeps its plot options in.
inline constexpr const char* kPlotSection = "Plt";

// Margins that leave a picture of width x height pixels no room for the data
// (twice the margin at least the side) are not used for it: the default is,
// or none when even that leaves no room. Returns a warning for each, at the
// key's line of the run's settings file when one is open.
std::vector<SettingsWarning> FitMargins(TOptions& o, std::int32_t width, std::int32_t height);

} // namespace ovalis
