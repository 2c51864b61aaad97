// The picture files of the plot, written the way the command-line program
// writes them: no application and no display beforehand.
#include "ChildProcess.h"
#include "PlotFixtures.h"
#include "TestSupport.h"

#include "base/Errors.h"
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "plot/EmfCanvas.h"
#include "plotfiles/PainterCanvas.h"
#include "plotfiles/PlotPicture.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace ovalis;
using ovalis::test::PlotData;

namespace {

// Fixture giving each test its own empty folder under the system temporary directory, removed
// again after the test.
class PlotExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep concurrent runs and different tests out of each
        // other's folders. remove_all first clears anything an interrupted earlier run left.
        dir_ = std::filesystem::temp_directory_path() /
               ("ovalis-plotexport-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Reads the whole file as bytes, so binary headers such as those of BMP and EMF compare
    // exactly as written.
    static std::string readAll(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_;
};

// The colour of the dots, distinct from the lines' pure blue and red, so exact pixel matches tell
// dots from lines.
constexpr TColor kGreen = 0x00C000;  // 0xBBGGRR

// The box [left, right] x [top, bottom] of the pixels of colour c within
// distance reach of (x, y).
QRect colouredBox(const QImage& image, int x, int y, int reach, TColor c)
{
    // Counts exact matches only: a smoothed edge pixel of another shade stays out of the box.
    const QRgb want = ToQColor(c).rgb();
    QRect box;
    // Scans the square of side 2 * reach + 1 around (x, y), which is 13 x 13 pixels for reach 6.
    // The union starts empty, so an empty QRect comes back when no pixel matches.
    for (int v = y - reach; v <= y + reach; ++v)
        for (int u = x - reach; u <= x + reach; ++u)
            if (image.pixel(u, v) == want)
                box |= QRect(u, v, 1, 1);
    return box;
}

} // namespace

TEST_F(PlotExportTest, ThePictureHasDotsWhereDataToPixelPutsThemAndBothLinesToTheirEnds)
{
    // Four specimens give six pairs, with i from 2 to 4 and j below i; the loop below checks the
    // dot of each pair.
    PlotData d = PlotData::Four();
    // The red line then runs along Y = 0.9 X, below the blue line Y = X.
    d.slope = 0.9;
    TOptionsOrd o = test::ClassicOptions();
    o.PointFill = true;
    o.PointColor = kGreen;
    o.radius = 3;
    SavePlotPicture(path("plot.png"), 400, 300, o, d.inputs(), {true, false});

    QImage image(QString::fromStdString(path("plot.png")));
    ASSERT_EQ(QSize(400, 300), image.size());
    for (int i = 2; i <= 4; ++i)
        for (int j = 1; j < i; ++j) {
            // Each dot must be centred where DataToPixel maps the pair's Procrustes and tangent
            // distances. The box's corners are inclusive, so p - 3 to p + 2 spans six pixels a
            // side.
            const Ticoords p = DataToPixel(o, d.procrustes->Getij(i, j), d.tangent->Getij(i, j));
            // A filled dot of radius 3 covers [p - 3, p + 3).
            EXPECT_EQ(QRect(QPoint(p.x - 3, p.y - 3), QPoint(p.x + 2, p.y + 2)), colouredBox(image, p.x, p.y, 6, kGreen))
                << i << "," << j;
        }

    // Both lines start at the data origin, which with these options lands 25 pixels in from the
    // left and bottom edges of the 400 x 300 picture.
    const Ticoords origin = DataToPixel(o, 0, 0);
    const Ticoords blueEnd = DataToPixel(o, 0.18, 0.18);
    const Ticoords redEnd = DataToPixel(o, 0.18, 0.9 * 0.18);
    EXPECT_EQ(QPoint(25, 275), QPoint(origin.x, origin.y));
    const QRgb blue = QColor(0, 0, 255).rgb(), red = QColor(255, 0, 0).rgb();
    EXPECT_EQ(red, image.pixel(origin.x, origin.y));  // drawn last at the shared start
    // The centre of the picture lies on the blue line.
    EXPECT_EQ(blue, image.pixel(200, 150));  // half way along Y = X
    // Lines stop one pixel short of their end, as the classic line drawing does.
    const QRect blueTip = colouredBox(image, blueEnd.x, blueEnd.y, 1, kBlue);
    // The tip sits in column 374, one short of the end's column 375. Its rows are only bounded,
    // which allows one row of rounding.
    EXPECT_EQ(374, blueTip.left());
    EXPECT_EQ(374, blueTip.right());
    EXPECT_LE(blueEnd.y, blueTip.top());
    EXPECT_GE(blueEnd.y + 1, blueTip.bottom());
    // The red end at 0.9 * 0.18 = 0.162 maps to (375, 50), and its last drawn pixel is the single
    // one at (374, 50).
    EXPECT_EQ(QPoint(375, 50), QPoint(redEnd.x, redEnd.y));
    EXPECT_EQ(QRect(QPoint(374, 50), QPoint(374, 50)), colouredBox(image, redEnd.x, redEnd.y, 1, kRed));
    // The background is white and the axes black.
    EXPECT_EQ(QColor(Qt::white).rgb(), image.pixel(390, 290));
    // (25, 100) lies on the vertical axis at x = 25 and (300, 275) on the horizontal axis at y =
    // 275; both axes pass through the origin.
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(25, 100));
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(300, 275));
}

TEST_F(PlotExportTest, OutsideTheDataRectangleOnlyAxesNumbersAndDotsAreDrawn)
{
    // Each case varies the plot mode, the red line's slope and intercept, and whether axis numbers
    // are drawn. In every case the lines' colours must stay inside the frame.
    struct Case {
        const char* what;
        PlotMode mode;
        double slope, intercept;
        bool numbers;
    } cases[] = {
        {"real minima", {false, false}, 0.95, 0.0, true},
        {"real minima, bare", {false, false}, 0.95, 0.0, false},
        {"real minima, steep", {false, false}, 1.7, -0.05, true},
        {"equal scales, steep and below", {true, false}, 1.6, -0.02, true},
        {"to the reference", {true, true}, 0.95, 0.0, true},
    };
    for (const Case& c : cases) {
        PlotData d = PlotData::Four();
        d.procrustesToRef->Puti(2, 0.3); // Y = X beyond the tangent maximum
        d.slope = c.slope;
        PlotInputs in = d.inputs();
        in.RegressionIntercept = c.intercept;
        TOptionsOrd o = test::ClassicOptions();
        o.AxisNumbers = c.numbers;
        o.PointColor = kGreen;
        o.radius = 4;
        // Each case overwrites the same file name.
        SavePlotPicture(path("plot.png"), 640, 480, o, in, c.mode);
        const QImage image(QString::fromStdString(path("plot.png")));
        ASSERT_EQ(QSize(640, 480), image.size()) << c.what;
        const Ticoords low = DataToPixel(o, o.min_x, o.min_y), high = DataToPixel(o, o.max_x, o.max_y);
        // Pixel rows grow downward, so the maximum's row high.y is the frame's top and the
        // minimum's row low.y is its bottom.
        const QRect frame(QPoint(low.x, high.y), QPoint(high.x, low.y));

        // Beyond the frame: the background, the dots' rims, and the black
        // axes, ticks and texts with their grey edges; no line's colour.
        const QRgb green = ToQColor(kGreen).rgb();
        int stray = 0, ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Green dot pixels may appear anywhere, since a dot near the frame can reach past
                // it.
                if (frame.contains(x, y) || p == green)
                    continue;
                // A pixel with equal red, green and blue counts as grey, which covers the white
                // background, black ink and smoothed text edges. Any other colour is stray.
                const bool grey = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
                stray += !grey;
                ink += grey && qGray(p) < 128;
                // Only the first three stray pixels are reported, so one bad line does not flood
                // the log.
                if (!grey && stray <= 3)
                    ADD_FAILURE() << c.what << ": " << QColor(p).name().toStdString() << " at " << x << "," << y;
            }
        EXPECT_EQ(0, stray) << c.what;
        // More than 100 dark grey pixels outside the frame show that the axes were drawn at all.
        EXPECT_GT(ink, 100) << c.what; // the axes are there

        // Both lines are drawn, inside.
        int blue = 0, red = 0;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x) {
                blue += image.pixel(x, y) == QColor(0, 0, 255).rgb();
                red += image.pixel(x, y) == QColor(255, 0, 0).rgb();
            }
        EXPECT_GT(blue, 100) << c.what;
        // In the reference mode at most 100 red pixels may appear; in the other modes more than
        // 100 must.
        EXPECT_EQ(!c.mode.DistanceToReference, red > 100) << c.what;
    }
}

TEST_F(PlotExportTest, EachExtensionWritesItsFormatInAnyLetterCase)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    o.LabelPoints = true;

    // Extension case does not matter: the saves use ".BMP", ".emf", ".Svg" and ".png".
    SavePlotPicture(path("a.BMP"), 345, 249, o, d.inputs(), {true, false});
    const std::string bmp = readAll(path("a.BMP"));
    // A BMP file starts with the two bytes "BM".
    EXPECT_EQ("BM", bmp.substr(0, 2));
    EXPECT_EQ(QSize(345, 249), QImage(QString::fromStdString(path("a.BMP"))).size());

    SavePlotPicture(path("b.emf"), 345, 249, o, d.inputs(), {true, false});
    const std::string emf = readAll(path("b.emf"));
    ASSERT_GT(emf.size(), 100u);
    // An EMF header carries the signature " EMF" at byte offset 40; the size check before it makes
    // sure that offset exists.
    EXPECT_EQ(" EMF", emf.substr(40, 4));

    SavePlotPicture(path("c.Svg"), 345, 249, o, d.inputs(), {false, true});
    const std::string svg = readAll(path("c.Svg"));
    EXPECT_NE(std::string::npos, svg.find("<svg"));
    // The SVG's coordinate box equals the requested pixel size.
    EXPECT_NE(std::string::npos, svg.find("viewBox=\"0 0 345 249\""));
    EXPECT_NE(std::string::npos, svg.find("<title>Ovalis</title>"));
    // LabelPoints is on, so the specimen numbers appear as text.
    EXPECT_NE(std::string::npos, svg.find(">4<")) << "the label of specimen 4";

    SavePlotPicture(path("d.png"), 200, 100, o, d.inputs(), {true, false});
    EXPECT_EQ(QSize(200, 100), QImage(QString::fromStdString(path("d.png"))).size());
}

// Browsers know generic families, not Qt's alias: every text of a picture
// names one last, so it shows in a sans-serif font everywhere.
TEST_F(PlotExportTest, SvgTextNamesAGenericFontFamily)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    o.LabelPoints = true;
    SavePlotPicture(path("p.svg"), 345, 249, o, d.inputs(), {true, false});
    const std::string svg = readAll(path("p.svg"));
    const std::string attribute = "font-family=\"";
    int texts = 0;
    // Each match counts one text, and the next search starts one character past it so the same
    // attribute is not found again.
    for (std::size_t at = svg.find(attribute); at != std::string::npos; at = svg.find(attribute, at + 1), ++texts) {
        const std::size_t start = at + attribute.size();
        // The value runs from just after the opening quote to the next quote.
        const std::string family = svg.substr(start, svg.find('"', start) - start);
        // Accepted values are the bare generic name, or a quoted named family followed by it.
        EXPECT_TRUE(family == "sans-serif" || family.ends_with("', sans-serif")) << family;
    }
    // More than four attributes show the check covered the axis texts and the labels, not one lone
    // match.
    EXPECT_GT(texts, 4);
    // Qt's own alias must not survive anywhere in the file.
    EXPECT_EQ(std::string::npos, svg.find("Sans Serif"));
}

TEST(SvgFonts, GenericFamilyAfterANamedOne)
{
    // Each pair is an input and its expected output. A Qt alias, a bare "sans" and an empty value
    // become "sans-serif", and a single named family is quoted and followed by the generic name. A
    // list that already ends in a generic name, text that is not an attribute, and an unclosed
    // value stay unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<text font-family="Sans Serif" x="1">)", R"(<text font-family="sans-serif" x="1">)"},
        {R"(<g font-family="DejaVu Sans"><g font-family="sans">)",
         R"(<g font-family="'DejaVu Sans', sans-serif"><g font-family="sans-serif">)"},
        {R"(<g font-family="Arial, sans-serif">)", R"(<g font-family="Arial, sans-serif">)"},
        {R"(<g font-family="">)", R"(<g font-family="sans-serif">)"},
        {R"(<svg><title>font-family</title></svg>)", R"(<svg><title>font-family</title></svg>)"},
        {R"(<g font-family="unclosed)", R"(<g font-family="unclosed)"},
    };
    // Each failure names its input.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QByteArray(out), WithGenericFontFamily(QByteArray(in))) << in;
}

TEST_F(PlotExportTest, AnotherExtensionIsRefusedAndTouchesNoFile)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    // An existing file of an unsupported type, whose text must survive the refusal.
    std::ofstream(path("old.jpg")) << "kept";
    // The names have a wrong extension, no extension, and a supported extension followed by
    // another one, so only the last extension decides.
    for (const char* name : {"old.jpg", "plot", "plot.bmp.txt"})
        EXPECT_THROW_MSG(SavePlotPicture(path(name), 300, 200, o, d.inputs(), {true, false}), ElmkException,
                         std::string("Unsupported file type for pictures of screen. Ovalis Ver. ") + kVersion);
    EXPECT_EQ("kept", readAll(path("old.jpg")));
    // A refused name without an extension must not be created either.
    EXPECT_FALSE(std::filesystem::exists(path("plot")));
}

TEST_F(PlotExportTest, APictureLargerThanTheProgramDrawsIsRefusedBeforeAnyDrawing)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    std::ofstream(path("old.png")) << "kept";
    // Each case goes past 20000 on one side. A height of 2000000000 still fits std::int32_t, so
    // the check receives it unchanged.
    struct Case {
        std::int32_t width, height;
        const char* message;
    } cases[] = {
        {20001, 600, "A picture of 20001 x 600 pixels is too large: the largest is 20000 x 20000 pixels"},
        {800, 2000000000, "A picture of 800 x 2000000000 pixels is too large: the largest is 20000 x 20000 pixels"},
    };
    for (const Case& c : cases)
        for (const char* name : {"old.png", "new.bmp", "new.svg", "new.emf", "new.pdf"}) {
            bool drawn = false;
            // WritePicture gets a drawing callback that only records that it was called, so drawn
            // staying false proves the size check comes before any drawing. PictureFormatOf(name)
            // is dereferenced, so every listed name needs a known format.
            EXPECT_THROW_MSG(WritePicture(path(name), *PictureFormatOf(name), c.width, c.height,
                                          [&](PlotCanvas&, std::int32_t, std::int32_t) { drawn = true; }),
                             ElmkException, c.message);
            EXPECT_FALSE(drawn) << name;
            EXPECT_THROW_MSG(SavePlotPicture(path(name), c.width, c.height, o, d.inputs(), {true, false}),
                             ElmkException, c.message);
        }
    EXPECT_EQ("kept", readAll(path("old.png")));
    // Only old.png remains, so no refused save left a file or a temporary file behind.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
    // The largest side itself is drawn.
    EXPECT_NO_THROW(SavePlotPicture(path("tall.png"), 16, 20000, o, d.inputs(), {true, false}));
    EXPECT_TRUE(std::filesystem::exists(path("tall.png")));
}

TEST_F(PlotExportTest, AFailedWriteLeavesNoPartialFile)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    // The folder does not exist, so the file cannot be created and a FileError is expected.
    const std::string target = path("missing-folder/plot.bmp");
    EXPECT_THROW(SavePlotPicture(target, 300, 200, o, d.inputs(), {true, false}), FileError);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(PlotExportTest, APictureBeyondTheFileSizeLimitKeepsTheOldFile)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    for (const char* name : {"plot.bmp", "plot.emf", "plot.svg", "plot.png", "plot.pdf"}) {
        SCOPED_TRACE(name);
        const std::string target = path(name);
        // An existing file whose content must survive the failed save.
        std::ofstream(target) << "precious";
        {
            // 512 bytes is far below what an 800 x 600 picture takes in any of these formats. The
            // inner scope lifts the limit before the file is read back.
            test::FileSizeLimit limit(512);
            EXPECT_THROW_MSG(SavePlotPicture(target, 800, 600, o, d.inputs(), {true, false}), SaveError,
                             "Cannot write file \"" + target + "\". File too large");
        }
        EXPECT_EQ("precious", readAll(target));
        // One entry in the folder means the failed write left no temporary file beside the target.
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
        // Removing the file lets the next format's folder count start again from its own file
        // alone.
        std::filesystem::remove(target);
    }
}

namespace {

// 3,003 pairs in clusters: many share a pixel, many more overlap, and on a
// narrow margin those at the ends hang over the picture's edge.
PlotData crowdedPairs()
{
    // Each coordinate takes one of 97 steps of 0.002 above 0.02, so many pairs share a value. For
    // i = 2 and j = 1, (62 + 17) % 97 = 79 gives x = 0.178.
    auto x = [](int i, int j) { return 0.02 + 0.002 * ((i * 31 + j * 17) % 97); };
    // The tangent value is 0.95 x plus up to 0.022. For i = 2 and j = 1, (14 + 13) % 23 = 4 adds
    // 0.004, giving 0.1731.
    return PlotData::Pairs(78, x, [x](int i, int j) { return x(i, j) * 0.95 + 0.001 * ((i * 7 + j * 13) % 23); });
}

int pixelsOfColour(const QImage& image, TColor c)
{
    // Counts exact matches only, so smoothed edge pixels of another shade are left out.
    const QRgb want = ToQColor(c).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == want;
    return count;
}

// The vector picture is drawn smoothed, so compare it with the bitmap as an
// eye does from a little way off: blocks of 4 x 4 pixels, and all the ink.
void expectLooksAlike(const QImage& vector, const QImage& bitmap)
{
    ASSERT_EQ(bitmap.size(), vector.size());
    // Both images are converted to one format, so pixel() reads comparable values whatever format
    // each file loaded as.
    const QImage a = vector.convertToFormat(QImage::Format_RGB32), b = bitmap.convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    double inkVector = 0, inkBitmap = 0;
    // Only whole 4 x 4 blocks are compared; a last strip narrower than 4 pixels is left out.
    for (int by = 0; by + 4 <= a.height(); by += 4)
        for (int bx = 0; bx + 4 <= a.width(); bx += 4) {
            double u = 0, v = 0;
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x) {
                    // Each pixel adds its darkness, from 0 for white to 1 for black, so a block's
                    // total runs from 0 to 16.
                    u += (255 - qGray(a.pixel(x, y))) / 255.0;
                    v += (255 - qGray(b.pixel(x, y))) / 255.0;
                }
            differ += std::fabs(u - v) > 4; // a quarter of the block
            inkVector += u;
            inkBitmap += v;
        }
    // Fewer than one block in 50 may differ, which at 640 x 480 means under 384 of the 19200
    // blocks.
    EXPECT_LT(differ, a.width() * a.height() / 16 / 50);
    // At least 2000 pixels' worth of ink keeps two nearly empty pictures from passing.
    EXPECT_GT(inkBitmap, 2000);
    // The total ink of the two pictures may differ by at most an eighth.
    EXPECT_NEAR(inkBitmap, inkVector, inkBitmap / 8);
}

} // namespace

TEST_F(PlotExportTest, DrawingEachPixelsDotOnceGivesThePictureOfDrawingEveryDot)
{
    PlotData d = crowdedPairs();
    const auto n = static_cast<std::int32_t>(d.procrustes->nRows());
    // 4 radii, 2 fill settings and 2 modes give 16 comparisons.
    for (const std::int32_t radius : {1, 2, 3, 5})
        for (const bool fill : {false, true})
            for (const PlotMode mode : {PlotMode{true, false}, PlotMode{false, false}}) {
                TOptionsOrd o = test::ClassicOptions();
                o.radius = radius;
                o.PointFill = fill;
                o.PointColor = kGreen;
                // Narrow margins put the extreme dots over the picture's edge, where the clipping
                // must agree as well.
                o.xMargin = o.yMargin = 2;
                const QImage once = DrawToImage(300, 200, [&](PlotCanvas& c, std::int32_t w, std::int32_t h) {
                    DrawDistancePlot(c, w, h, o, d.inputs(), mode);
                });
                // The axes and lines alone, then every dot as it comes, in
                // pair order.
                const QImage every = DrawToImage(300, 200, [&](PlotCanvas& c, std::int32_t w, std::int32_t h) {
                    PlotInputs axesOnly = d.inputs();
                    // With no specimens the plot draws its axes and lines but no dots, which
                    // leaves the dots to the loop below.
                    axesOnly.SpecimenCount = 0;
                    DrawDistancePlot(c, w, h, o, axesOnly, mode);
                    // A one-pixel green outline, filled green or left clear to match PointFill.
                    c.Pen = {kGreen, 1, PenStyle::Solid};
                    c.Brush = {kGreen, fill ? BrushStyle::Solid : BrushStyle::Clear};
                    for (std::int32_t i = 2; i <= n; ++i)
                        for (std::int32_t j = 1; j < i; ++j) {
                            const Ticoords p = DataToPixel(o, d.procrustes->Getij(i, j), d.tangent->Getij(i, j));
                            // Each dot is the ellipse in the square of side 2 * radius around its
                            // pixel, drawn again for every pair that shares that pixel.
                            c.Ellipse(p.x - radius, p.y - radius, p.x + radius, p.y + radius);
                        }
                });
                ASSERT_EQ(once.size(), every.size());
                int differ = 0;
                for (int y = 0; y < once.height(); ++y)
                    for (int x = 0; x < once.width(); ++x)
                        differ += once.pixel(x, y) != every.pixel(x, y);
                // The two pictures must match pixel for pixel: drawing each pixel's dot once must
                // look the same as drawing it over and over.
                EXPECT_EQ(0, differ) << "radius " << radius << " fill " << fill << " equal scales " << mode.EqualScales;
                // More than 500 green pixels prove that dots were drawn at all.
                EXPECT_GT(pixelsOfColour(once, kGreen), 500);
            }
}

TEST_F(PlotExportTest, AnSvgHasOneDotPerPixelNotPerPair)
{
    PlotData d = crowdedPairs();
    TOptionsOrd o(kPlotSection);
    SavePlotPicture(path("plot.svg"), 300, 200, o, d.inputs(), {true, false});
    const std::string svg = readAll(path("plot.svg"));
    // The distinct pixels that the 3003 pairs map to.
    std::set<std::pair<std::int32_t, std::int32_t>> pixels;
    for (std::int32_t i = 2; i <= 78; ++i)
        for (std::int32_t j = 1; j < i; ++j) {
            const Ticoords p = DataToPixel(o, d.procrustes->Getij(i, j), d.tangent->Getij(i, j));
            pixels.insert({p.x, p.y});
        }
    std::size_t dots = 0;
    // Counts the occurrences of "<circle", resuming one character past each match.
    for (std::size_t at = svg.find("<circle"); at != std::string::npos; at = svg.find("<circle", at + 1))
        ++dots;
    // Fewer than 1001 distinct pixels shows that the data really crowd, so one dot per pair would
    // give a different count.
    EXPECT_LT(pixels.size(), 3003u / 3);
    // Exactly one circle per distinct pixel.
    EXPECT_EQ(pixels.size(), dots);
}

TEST_F(PlotExportTest, AxisNumbersAndTitlesReachEveryKindOfPicture)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    o.AxisNumbers = true;
    SavePlotPicture(path("plot.svg"), 640, 480, o, d.inputs(), {true, false});
    const std::string svg = readAll(path("plot.svg"));
    // Both axis titles and the tick numbers 0.00 and 0.15 must appear as text.
    for (const char* text : {">Procrustes distance (radians)<", ">Tangent distance<", ">0.00<", ">0.15<"})
        EXPECT_NE(std::string::npos, svg.find(text)) << text;
    // The vertical title turned a quarter turn counter-clockwise.
    EXPECT_NE(std::string::npos, svg.find("transform=\"matrix(0,-1,1,0,"));

    // On a bitmap the numbers take room: the axes move in from the margins.
    SavePlotPicture(path("plot.png"), 640, 480, o, d.inputs(), {true, false});
    const QImage image(QString::fromStdString(path("plot.png")));
    const Ticoords origin = DataToPixel(o, 0, 0);
    // The origin must lie more than 40 pixels in from the left and bottom edges.
    EXPECT_GT(origin.x, 40);
    EXPECT_LT(origin.y, 480 - 40);
    // 100 pixels above the origin lies on the vertical axis.
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(origin.x, origin.y - 100));
    // Text to the left of the vertical axis and below the horizontal one.
    int inkLeft = 0, inkBelow = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                // The 8-pixel gap keeps the axes and their ticks out of the counts of text ink.
                inkLeft += x < origin.x - 8;
                inkBelow += y > origin.y + 8;
            }
    EXPECT_GT(inkLeft, 100);
    EXPECT_GT(inkBelow, 100);
}

TEST_F(PlotExportTest, AnSvgLooksLikeTheBitmapOfTheSamePlot)
{
    PlotData d = crowdedPairs();
    TOptionsOrd o(kPlotSection);
    o.AxisNumbers = true;
    SavePlotPicture(path("plot.svg"), 640, 480, o, d.inputs(), {true, false});
    SavePlotPicture(path("plot.png"), 640, 480, o, d.inputs(), {true, false});
    // Drawing the SVG's texts needs an application, as a viewer has.
    int argc = 1;
    char name[] = "plotfiles_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QSvgRenderer svg(QString::fromStdString(path("plot.svg")));
    ASSERT_TRUE(svg.isValid());
    // A white underlay, so any part the SVG leaves unpainted compares as the bitmap's white
    // background.
    QImage rendered(640, 480, QImage::Format_RGB32);
    rendered.fill(Qt::white);
    {
        // The painter ends with this scope, which finishes the drawing before the image is
        // compared.
        QPainter painter(&rendered);
        svg.render(&painter);
    }
    expectLooksAlike(rendered, QImage(QString::fromStdString(path("plot.png"))));
}

TEST_F(PlotExportTest, APdfIsAPageOfThePicturesSizeAtNinetySixPixelsAnInch)
{
    PlotData d = crowdedPairs();
    TOptionsOrd o(kPlotSection);
    // The uppercase ".PDF" extension still selects PDF.
    SavePlotPicture(path("plot.PDF"), 400, 300, o, d.inputs(), {true, false});
    const std::string pdf = readAll(path("plot.PDF"));
    EXPECT_EQ("%PDF-", pdf.substr(0, 5));
    // 400 x 300 pixels at 96 an inch are 300 x 225 points of 1/72 inch: 400 * 72 / 96 = 300 and
    // 300 * 72 / 96 = 225.
    EXPECT_NE(std::string::npos, pdf.find("/MediaBox [0 0 300.000000 225.000000]"));

    // Shown at 96 pixels an inch it is the bitmap of the same plot.
    const std::string pdftoppm = "/usr/bin/pdftoppm";
    // The test fails, rather than skipping, when the renderer is absent.
    ASSERT_TRUE(std::filesystem::exists(pdftoppm)) << "pdftoppm (Debian package poppler-utils) renders the page";
    SavePlotPicture(path("plot.png"), 400, 300, o, d.inputs(), {true, false});
    // With -singlefile, pdftoppm writes path("page") with ".png" added and no page number, which
    // is the name read below. The paths are quoted for the shell.
    const std::string command = pdftoppm + " -r 96 -png -singlefile '" + path("plot.PDF") + "' '" + path("page") + "'";
    // A zero exit status means the page was rendered.
    ASSERT_EQ(0, std::system(command.c_str()));
    expectLooksAlike(QImage(QString::fromStdString(path("page.png"))),
                     QImage(QString::fromStdString(path("plot.png"))));
}

TEST_F(PlotExportTest, DensityColoursReachEveryKindOfPicture)
{
    // 29 dots alone on their pixels and 406 on one.
    PlotData d = PlotData::Pairs(
        30, [](int i, int j) { return j == 1 ? 0.01 * i : 0.3; },
        [](int i, int j) { return j == 1 ? 0.009 * i : 0.28; });
    // 30 specimens give 435 pairs. The 29 pairs with j = 1 sit at (0.01 i, 0.009 i), and the other
    // 406 all sit at (0.3, 0.28).
    TOptionsOrd o(kPlotSection);
    o.PointFill = true;
    // The colours expected for a pixel holding 1 dot and for one holding 406, when the most dots
    // on any pixel is 406.
    const TColor one = DensityColor(1, 406), most = DensityColor(406, 406);

    SavePlotPicture(path("plot.png"), 500, 400, o, d.inputs(), {true, false});
    const QImage image(QString::fromStdString(path("plot.png")));
    // alone is the pair with i = 10 and j = 1.
    const Ticoords crowd = DataToPixel(o, 0.3, 0.28), alone = DataToPixel(o, 0.1, 0.09);
    EXPECT_EQ(ToQColor(most).rgb(), image.pixel(crowd.x, crowd.y));
    EXPECT_EQ(ToQColor(one).rgb(), image.pixel(alone.x, alone.y));

    // SVG and EMF name the two colours among their pens and brushes.
    auto hex = [](TColor c) {
        return ToQColor(c).name().toStdString(); // "#rrggbb"
    };
    SavePlotPicture(path("plot.svg"), 500, 400, o, d.inputs(), {true, false});
    const std::string svg = readAll(path("plot.svg"));
    EXPECT_NE(std::string::npos, svg.find("fill=\"" + hex(one) + "\""));
    EXPECT_NE(std::string::npos, svg.find("fill=\"" + hex(most) + "\""));
    // The count 406 appears as text in the SVG.
    EXPECT_NE(std::string::npos, svg.find(">406<"));

    SavePlotPicture(path("plot.emf"), 500, 400, o, d.inputs(), {true, false});
    const std::string emf = readAll(path("plot.emf"));
    std::set<std::uint32_t> penColours;
    // Walks the EMF record by record. Each record starts with its type and its byte size, both
    // little-endian 32-bit values.
    for (std::size_t at = 0; at + 8 <= emf.size();) {
        // Builds the value from byte k + 3 down to byte k, so the bytes 01 00 00 00 read as 1.
        auto u32 = [&](std::size_t k) {
            std::uint32_t v = 0;
            for (int b = 3; b >= 0; --b)
                v = v << 8 | static_cast<unsigned char>(emf[k + static_cast<std::size_t>(b)]);
            return v;
        };
        const std::uint32_t type = u32(at), size = u32(at + 4);
        if (type == emr::CreatePen)
            penColours.insert(u32(at + 24)); // after the handle, style and width
        // A size below 8 would stop the walk from advancing, so the test fails there instead.
        ASSERT_GE(size, 8u);
        at += size;
    }
    // TColor and the EMF colour share the 0xBBGGRR layout, so they compare as plain numbers.
    EXPECT_TRUE(penColours.count(static_cast<std::uint32_t>(one)));
    EXPECT_TRUE(penColours.count(static_cast<std::uint32_t>(most)));
    EXPECT_GT(penColours.size(), 10u); // the key's bar runs through the scale
}
