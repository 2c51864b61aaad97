/*
 * Reads the plot options from an INI section and writes them back, bounds and parses picture
 * sizes, and fits margins to a picture. Each constructor reads its own keys with the field's
 * current value as default, the base class's keys first. Save writes the base keys, then the
 * derived ones. FitMargins replaces margins that leave no room and returns a warning for each one,
 * and ParsePictureSize splits a size text at its first x.
 */
#include "plot/PlotOptions.h"

#include "base/Format.h"
#include "base/Settings.h"

#include <charconv>

namespace ovalis {

// Values far beyond anything the options dialog offers are not used, so a
// hand-edited settings file cannot ask for a drawing that fails or takes
// seconds; values a little outside its ranges stay as they were stored. A
// value that is not used leaves its default and a warning
// (TakeSettingsWarnings); the other keys are read as stored.
TOptions::TOptions(std::string IniSection) : name(std::move(IniSection))
{
    // Without a section, nothing is read from the settings.
    if (name.empty())
        return;
    PointColor = IniReadIntOr(name, "PointColor", PointColor, 0, kMostColor);
    // Each read passes the allowed range after the default: here a radius from 0 to 1000.
    radius = IniReadIntOr(name, "Radius", radius, 0, 1000);
    PointFill = IniReadBool(name, "PointFill", PointFill);
    LabelPoints = IniReadBool(name, "LabelPoints", LabelPoints);
    LabelSize = IniReadIntOr(name, "LabelSize", LabelSize, 1, 1000);
    xMargin = IniReadIntOr(name, "xMargin", xMargin, 0, 10000);
    yMargin = IniReadIntOr(name, "yMargin", yMargin, 0, 10000);
    BackgroundColor = IniReadIntOr(name, "BackgroundColor", BackgroundColor, 0, kMostColor);
    ShowImage = IniReadBool(name, "Image", ShowImage);
}

void TOptions::Save() const
{
    IniWriteInt(name, "Radius", radius);
    IniWriteBool(name, "PointFill", PointFill);
    IniWriteBool(name, "LabelPoints", LabelPoints);
    IniWriteInt(name, "LabelSize", LabelSize);
    IniWriteInt(name, "xMargin", xMargin);
    IniWriteInt(name, "yMargin", yMargin);
    IniWriteInt(name, "BackgroundColor", BackgroundColor);
    IniWriteInt(name, "PointColor", PointColor);
}

// The base constructor runs first with the same name, so its keys are read before these.
TOptionsOrd::TOptionsOrd(std::string IniSection) : TOptions(std::move(IniSection))
{
    if (name.empty())
        return;
    AxesColor = IniReadIntOr(name, "AxesColor", AxesColor, 0, kMostColor);
    AxesWidth = IniReadIntOr(name, "AxesWidth", AxesWidth, 0, 1000);
    // The range 0..4 keeps AxesStyle to the line styles, so a stored value never selects
    // PenStyle::Clear (5); the range also makes the narrowing cast lossless.
    AxesStyle = static_cast<std::uint8_t>(IniReadIntOr(name, "AxesStyle", AxesStyle, 0, 4));
    VisPointColor = IniReadIntOr(name, "VisPointColor", VisPointColor, 0, kMostColor);
    AxisNumbers = IniReadBool(name, "AxisNumbers", AxisNumbers);
    EqualAspect = IniReadBool(name, "EqualAspect", EqualAspect);
    DensityColors = IniReadBool(name, "DensityColors", DensityColors);
}

void TOptionsOrd::Save() const
{
    TOptions::Save();
    IniWriteInt(name, "AxesColor", AxesColor);
    IniWriteInt(name, "AxesWidth", AxesWidth);
    IniWriteByte(name, "AxesStyle", AxesStyle);
    IniWriteInt(name, "VisPointColor", VisPointColor);
    IniWriteBool(name, "AxisNumbers", AxisNumbers);
    IniWriteBool(name, "EqualAspect", EqualAspect);
    IniWriteBool(name, "DensityColors", DensityColors);
}

bool DrawablePictureSize(std::int64_t width, std::int64_t height) noexcept
{
    // Only the upper bound is checked: 20001 x 10 is refused, and 1 x 1 passes.
    return width <= kMostPictureSide && height <= kMostPictureSide;
}

std::string TooLargePictureMessage(std::int64_t width, std::int64_t height)
{
    return Format("A picture of %d x %d pixels is too large: the largest is %d x %d pixels",
                  {width, height, std::int64_t{kMostPictureSide}, std::int64_t{kMostPictureSide}});
}

std::vector<SettingsWarning> FitMargins(TOptions& o, std::int32_t width, std::int32_t height)
{
    std::vector<SettingsWarning> warnings;
    const auto fit = [&](std::int32_t& margin, const char* key, std::int32_t side, const char* across) {
        // A margin stays when twice it is below the side. On a side of 100, 49 stays (98 < 100)
        // and 50 is replaced.
        if (2LL * margin < side)
            return;
        // The default 25 replaces it when 50 < side; on a side of 40 the margin becomes 0.
        const std::int32_t used = 2LL * kDefaultMargin < side ? kDefaultMargin : 0;
        ErrorPlace place;
        if (const TIniFile* ini = IniFile())
            place = {ini->FileName(), ini->LineOf(o.name, key), 0, {}};
        // The range in the message is the largest margin that stays: (100 - 1) / 2 = 49 on a side
        // of 100.
        warnings.push_back({Format("'%d' is not a valid value for %s (0 to %d) in a picture %d pixels %s; %d is used",
                                   {margin, key, (side - 1) / 2, side, across, used}),
                            std::move(place)});
        margin = used;
    };
    fit(o.xMargin, "xMargin", width, "wide");
    fit(o.yMargin, "yMargin", height, "high");
    return warnings;
}

std::optional<PictureSize> ParsePictureSize(std::string_view text)
{
    auto side = [](std::string_view digits) -> std::optional<std::int32_t> {
        // Only spaces are trimmed, so a tab around a number makes it invalid.
        while (!digits.empty() && digits.front() == ' ')
            digits.remove_prefix(1);
        while (!digits.empty() && digits.back() == ' ')
            digits.remove_suffix(1);
        std::int32_t v = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // The whole trimmed text must be digits within the side limits. "80" followed by junk
        // fails on ptr, an empty side fails on empty(), and "-5" parses but is below
        // kLeastPictureSide.
        if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || v < kLeastPictureSide
            || v > kMostPictureSide)
            return std::nullopt;
        return v;
    };
    // The first x or X splits the text. In "800x600x2" the height "600x2" fails because parsing
    // stops at the second x.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::int32_t> w = side(text.substr(0, x)), h = side(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return PictureSize{*w, *h};
}

} // namespace ovalis
