#include "plot/PlotOptions.h"

#include "base/Settings.h"

namespace ovalis {

TOptions::TOptions(std::string IniSection) : name(std::move(IniSection))
{
    PointColor = IniReadInt(name, "PointColor", PointColor);
    radius = IniReadInt(name, "Radius", radius);
    PointFill = IniReadBool(name, "PointFill", PointFill);
    LabelPoints = IniReadBool(name, "LabelPoints", LabelPoints);
    LabelSize = IniReadInt(name, "LabelSize", LabelSize);
    xMargin = IniReadInt(name, "xMargin", xMargin);
    yMargin = IniReadInt(name, "yMargin", yMargin);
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
    AxesColor = IniReadInt(name, "AxesColor", AxesColor);
    AxesWidth = IniReadInt(name, "AxesWidth", AxesWidth);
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
