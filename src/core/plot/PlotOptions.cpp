#include "plot/PlotOptions.h"

#include "base/Settings.h"

#include <charconv>

namespace ovalis {

// Values far beyond anything the options dialog offers are refused, so a
// hand-edited settings file cannot ask for a drawing that fails or takes
// seconds; values a little outside its ranges stay as they were stored.
TOptions::TOptions(std::string IniSection) : name(std::move(IniSection))
{
    if (name.empty())
        return;
    PointColor = IniReadInt(name, "PointColor", PointColor);
    radius = IniReadIntIn(name, "Radius", radius, 0, 1000);
    PointFill = IniReadBool(name, "PointFill", PointFill);
    LabelPoints = IniReadBool(name, "LabelPoints", LabelPoints);
    LabelSize = IniReadIntIn(name, "LabelSize", LabelSize, 1, 1000);
    xMargin = IniReadIntIn(name, "xMargin", xMargin, 0, 10000);
    yMargin = IniReadIntIn(name, "yMargin", yMargin, 0, 10000);
    BackgroundColor = IniReadInt(name, "BackgroundColor", BackgroundColor);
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

TOptionsOrd::TOptionsOrd(std::string IniSection) : TOptions(std::move(IniSection))
{
    if (name.empty())
        return;
    AxesColor = IniReadInt(name, "AxesColor", AxesColor);
    AxesWidth = IniReadIntIn(name, "AxesWidth", AxesWidth, 0, 1000);
    AxesStyle = IniReadByte(name, "AxesStyle", AxesStyle);
    VisPointColor = IniReadInt(name, "VisPointColor", VisPointColor);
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
    return width <= kMostPictureSide && height <= kMostPictureSide;
}

std::string TooLargePictureMessage(std::int64_t width, std::int64_t height)
{
    return "A picture of " + std::to_string(width) + " x " + std::to_string(height)
           + " pixels is too large: the largest is " + std::to_string(kMostPictureSide) + " x "
           + std::to_string(kMostPictureSide) + " pixels";
}

std::optional<PictureSize> ParsePictureSize(std::string_view text)
{
    auto side = [](std::string_view digits) -> std::optional<std::int32_t> {
        while (!digits.empty() && digits.front() == ' ')
            digits.remove_prefix(1);
        while (!digits.empty() && digits.back() == ' ')
            digits.remove_suffix(1);
        std::int32_t v = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || v < kLeastPictureSide
            || v > kMostPictureSide)
            return std::nullopt;
        return v;
    };
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::int32_t> w = side(text.substr(0, x)), h = side(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return PictureSize{*w, *h};
}

} // namespace ovalis
