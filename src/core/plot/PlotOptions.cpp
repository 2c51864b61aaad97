#include "plot/PlotOptions.h"

#include "base/Settings.h"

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
}

void TOptionsOrd::Save() const
{
    TOptions::Save();
    IniWriteInt(name, "AxesColor", AxesColor);
    IniWriteInt(name, "AxesWidth", AxesWidth);
    IniWriteByte(name, "AxesStyle", AxesStyle);
    IniWriteInt(name, "VisPointColor", VisPointColor);
    IniWriteBool(name, "AxisNumbers", AxisNumbers);
}

} // namespace ovalis
