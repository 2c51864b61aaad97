/*
 * Writes a distance plot to a picture file, choosing the kind of file from its extension. BMP,
 * PNG, SVG and PDF are drawn through a QPainter-backed canvas, and EMF through its own canvas.
 * Each DrawTo function builds one surface, runs the caller's drawing callback on it with the
 * picture's width and height, and returns the encoded bytes. WritePicture checks the size, picks
 * the function and then replaces the file with the finished bytes. The entry points make a
 * HeadlessApplication first, so that Qt painting has an application object when the program has
 * none. PicturePixelMap runs the plot's layout on a small surface of the same kind, so that the
 * text measures match the picture.
 */
#include "plotfiles/PlotPicture.h"

#include "base/Errors.h"
#include "base/Paths.h"
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "plot/EmfCanvas.h"
#include "plotfiles/PainterCanvas.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>
#include <memory>

namespace ovalis {

HeadlessApplication::HeadlessApplication()
{
    // The application object is made only when none exists; inside the desktop program the
    // existing one is used, and the destructor leaves it alone.
    if (!QCoreApplication::instance())
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

HeadlessApplication::~HeadlessApplication() = default;

std::optional<PictureFormat> PictureFormatOf(const std::string& path)
{
    // The extension is compared in upper case, so ".png" and ".Png" both count as PNG.
    const std::string ext = UpperCase(ExtractFileExt(path));
    if (ext == ".BMP")
        return PictureFormat::Bmp;
    if (ext == ".EMF")
        return PictureFormat::Emf;
    if (ext == ".SVG")
        return PictureFormat::Svg;
    // A path without an extension is PNG only when WritesInPlace holds for it; otherwise it has no
    // format.
    if (ext == ".PNG" || (ext.empty() && WritesInPlace(path)))
        return PictureFormat::Png;
    if (ext == ".PDF")
        return PictureFormat::Pdf;
    return std::nullopt;
}

std::string UnsupportedPictureMessage()
{
    return std::string("Unsupported file type for pictures of screen. Ovalis Ver. ") + kVersion;
}

QImage DrawToImage(std::int32_t width, std::int32_t height, const PlotDrawing& draw)
{
    // The image is filled with white first, because a new Format_RGB32 image starts with undefined
    // pixels.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PainterCanvas canvas(painter);
    draw(canvas, width, height);
    return image;
}

std::string DrawToEmf(std::int32_t width, std::int32_t height, const PlotDrawing& draw)
{
    EmfCanvas canvas(width, height);
    draw(canvas, width, height);
    return canvas.Finish();
}

QByteArray WithGenericFontFamily(const QByteArray& svg)
{
    // Qt writes its own alias ("Sans Serif"), which browsers do not know and
    // replace by a serif font; a named font is kept before the generic one.
    static const QByteArray kAttribute = "font-family=\"";
    QByteArray out;
    // The extra space allows for the text that the loop adds; the array still grows if that is not
    // enough.
    out.reserve(svg.size() + svg.size() / 50);
    qsizetype from = 0;
    // from marks the first byte not yet copied. Each attribute value is rewritten, and the text
    // between values is copied as it is: "Arial" becomes "'Arial', sans-serif", while "Arial,
    // Helvetica" stays unchanged.
    for (qsizetype at = svg.indexOf(kAttribute); at >= 0; at = svg.indexOf(kAttribute, from)) {
        const qsizetype start = at + kAttribute.size();
        const qsizetype end = svg.indexOf('"', start);
        // A value with no closing quote stops the rewriting, and the rest is copied unchanged
        // after the loop.
        if (end < 0)
            break;
        const QByteArray family = svg.mid(start, end - start);
        out += svg.mid(from, start - from);
        // "Sans Serif", "sans-serif" and "SansSerif" all fold to "sansserif" and become the
        // generic "sans-serif".
        const QByteArray folded = family.toLower().replace(' ', "").replace('-', "");
        if (folded == "sansserif" || folded == "sans" || family.isEmpty())
            out += "sans-serif";
        else if (family.contains(','))
            out += family; // a list already
        else
            out += "'" + family + "', sans-serif";
        out += '"';
        from = end + 1;
    }
    out += svg.mid(from);
    return out;
}

QByteArray DrawToSvg(std::int32_t width, std::int32_t height, const PlotDrawing& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));
    // At 96 dots per inch, label point sizes turn into the same pixel sizes that PicturePixelMap
    // measures with.
    generator.setResolution(96);
    generator.setTitle(QString::fromLatin1(kMetafileDescription));
    generator.setDescription(QString::fromLatin1(kMetafileCreator));
    {
        // The painter lives in its own scope, so painting has ended and the generator has written
        // the whole SVG before the bytes are read.
        QPainter painter(&generator);
        PainterCanvas canvas(painter);
        draw(canvas, width, height);
    }
    return WithGenericFontFamily(bytes);
}

QByteArray DrawToPdf(std::int32_t width, std::int32_t height, const PlotDrawing& draw)
{
    // A page of whole points holding the picture at 72 points per 96 pixels.
    constexpr int kPixelsPerInch = 96;
    // An 800 by 600 pixel picture gives a 600 by 450 point page; 801 pixels gives 600.75 points,
    // rounded up to 601.
    constexpr double kPointsPerPixel = 72.0 / kPixelsPerInch;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 units per inch one painter unit is a point; the scale below then makes one unit
        // one 96-dpi pixel.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(std::ceil(width * kPointsPerPixel), std::ceil(height * kPointsPerPixel)),
                                     QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setTitle(QString::fromLatin1(kMetafileDescription));
        writer.setCreator(QString::fromLatin1(kMetafileCreator));
        QPainter painter(&writer);
        painter.scale(kPointsPerPixel, kPointsPerPixel);
        // With pixelsPerInch set, fonts and pens are sized in those pixels and scale with the
        // page.
        PainterCanvas canvas(painter, kPixelsPerInch);
        // The writer and painter end with this scope, which finishes the PDF before the bytes are
        // returned.
        draw(canvas, width, height);
    }
    return bytes;
}

void WriteFileReplacing(const std::string& path, const QByteArray& bytes)
{
    WriteFileReplacing(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void WritePicture(const std::string& path, PictureFormat format, std::int32_t width, std::int32_t height,
                  const PlotDrawing& draw)
{
    // The size is checked before anything is drawn or any file is touched.
    if (!DrawablePictureSize(width, height))
        throw ElmkException(TooLargePictureMessage(width, height));
    QByteArray bytes;
    switch (format) {
    case PictureFormat::Emf: {
        const std::string emf = DrawToEmf(width, height, draw);
        // The EMF string is copied into bytes, so every kind of picture reaches the same file
        // write.
        bytes = QByteArray(emf.data(), static_cast<qsizetype>(emf.size()));
        break;
    }
    case PictureFormat::Svg: bytes = DrawToSvg(width, height, draw); break;
    case PictureFormat::Pdf: bytes = DrawToPdf(width, height, draw); break;
    case PictureFormat::Bmp:
    case PictureFormat::Png: {
        const QImage image = DrawToImage(width, height, draw);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The image is encoded in memory, so a failed encoding throws before the file is written.
        if (!image.save(&buffer, format == PictureFormat::Bmp ? "BMP" : "PNG"))
            throw FileError("Cannot create file \"" + path + "\". The picture could not be encoded");
        break;
    }
    }
    // The file is replaced only after all drawing and encoding have succeeded.
    WriteFileReplacing(path, bytes);
}

std::optional<PixelMap> PicturePixelMap(const std::string& path, std::int32_t width, std::int32_t height,
                                        const TOptionsOrd& options, const TDistanceExtents& extents,
                                        bool equalScales)
{
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    if (!format)
        return std::nullopt;
    HeadlessApplication application;
    // PairPixelMap works on a copy, so the caller's options stay as they were.
    TOptionsOrd o = options;
    // Only the measure of text counts: the surfaces of the picture's kind,
    // one pixel large.
    if (*format == PictureFormat::Emf) {
        EmfCanvas canvas(width, height);
        // EMF is measured on a full-size EMF canvas, the same kind of surface WritePicture uses.
        return PairPixelMap(canvas, width, height, o, extents, equalScales);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    // BMP, PNG and PDF are measured on this one-pixel image; SVG uses the generator at the same
    // resolution as DrawToSvg.
    QImage image(1, 1, QImage::Format_RGB32);
    QPaintDevice* device = &image;
    if (*format == PictureFormat::Svg) {
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(1, 1));
        generator.setResolution(96);
        device = &generator;
    }
    QPainter painter(device);
    PainterCanvas canvas(painter);
    return PairPixelMap(canvas, width, height, o, extents, equalScales);
}

void SavePlotPicture(const std::string& path, std::int32_t width, std::int32_t height, TOptionsOrd& options,
                     const PlotInputs& data, PlotMode mode)
{
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    // An unknown extension throws before any Qt application is made.
    if (!format)
        throw ElmkException(UnsupportedPictureMessage());
    HeadlessApplication application;
    // The callback receives the same width and height and uses the caller's options and data by
    // reference.
    WritePicture(path, *format, width, height, [&](PlotCanvas& surface, std::int32_t w, std::int32_t h) {
        DrawDistancePlot(surface, w, h, options, data, mode);
    });
}

} // namespace ovalis
