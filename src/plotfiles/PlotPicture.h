// Pictures of the plot: a drawing routine run on an image, an enhanced
// metafile, an SVG or a PDF document, and written to a file in the format
// its extension names. Needs Qt Gui, not Widgets, and works without a display.
#pragma once

#include "plot/DistancePlot.h"
#include "plot/PlotCanvas.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ovalis {

// A QGuiApplication on the "offscreen" platform for as long as it lives,
// when the process has none yet: pictures need one for their text, and no
// display is needed. A caller that has an application keeps using it.
class HeadlessApplication {
public:
    HeadlessApplication();
    ~HeadlessApplication();
    HeadlessApplication(const HeadlessApplication&) = delete;
    HeadlessApplication& operator=(const HeadlessApplication&) = delete;

private:
    char name_[7] = "ovalis";
    char platformSwitch_[10] = "-platform";
    char platform_[10] = "offscreen";
    char* argv_[4] = {name_, platformSwitch_, platform_, nullptr};
    int argc_ = 3;
    std::unique_ptr<QGuiApplication> app_;
};

// A routine that draws a picture of the given size on a surface.
using PlotDrawing = std::function<void(PlotCanvas& surface, std::int32_t width, std::int32_t height)>;

enum class PictureFormat { Bmp, Emf, Svg, Png, Pdf };

// The format of a file name's extension in any letter case (".bmp", ".emf",
// ".svg", ".png", ".pdf"; PNG for a stream without one, such as "-"), or
// nothing.
std::optional<PictureFormat> PictureFormatOf(const std::string& path);

// "Unsupported file type for pictures of screen. Ovalis Ver. 1.36"
std::string UnsupportedPictureMessage();

// The drawing on each kind of surface. Text needs a QGuiApplication.
QImage DrawToImage(std::int32_t width, std::int32_t height, const PlotDrawing& draw);
std::string DrawToEmf(std::int32_t width, std::int32_t height, const PlotDrawing& draw);
// svg with every font-family that names no generic family given one: Qt's
// alias "Sans Serif" becomes sans-serif, another font is followed by it.
QByteArray WithGenericFontFamily(const QByteArray& svg);
QByteArray DrawToSvg(std::int32_t width, std::int32_t height, const PlotDrawing& draw);
// A page of width x height pixels at 96 per inch, the drawing in vectors.
QByteArray DrawToPdf(std::int32_t width, std::int32_t height, const PlotDrawing& draw);

// Draws and writes the picture in the given format. The file is replaced
// only when the whole picture was written (FileError otherwise); a size
// beyond DrawablePictureSize raises ElmkException before anything is drawn.
void WritePicture(const std::string& path, PictureFormat format, std::int32_t width, std::int32_t height,
                  const PlotDrawing& draw);

// Replaces path with bytes as every save does (base/SafeFile): a failed
// write leaves an existing file as it was and raises SaveError.
void WriteFileReplacing(const std::string& path, const QByteArray& bytes);

// The pixel map of the pairs in the picture SavePlotPicture would draw to
// path for pairs spanning these extents (text measured on the same kind of
// surface); nothing for an extension it refuses. options stay as they are.
std::optional<PixelMap> PicturePixelMap(const std::string& path, std::int32_t width, std::int32_t height,
                                        const TOptionsOrd& options, const TDistanceExtents& extents,
                                        bool equalScales);

// The command-line program's export: the distance plot of data, width x
// height pixels, as BMP, EMF, SVG or PNG by the extension of path (any
// letter case); another extension raises ElmkException with
// UnsupportedPictureMessage() before any file is touched. Without a running
// application it starts a QGuiApplication on the "offscreen" platform for
// the call, so no display is needed; a caller that has a QGuiApplication
// keeps using it.
void SavePlotPicture(const std::string& path, std::int32_t width, std::int32_t height, TOptionsOrd& options,
                     const PlotInputs& data, PlotMode mode);

} // namespace ovalis
