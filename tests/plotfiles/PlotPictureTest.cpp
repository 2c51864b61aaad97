// The picture files of the plot, written the way the command-line program
// writes them: no application and no display beforehand.
#include "ChildProcess.h"
#include "PlotFixtures.h"
#include "TestSupport.h"

#include "base/Errors.h"
#include "base/SafeFile.h"
#include "plotfiles/PainterCanvas.h"
#include "plotfiles/PlotPicture.h"

#include <QColor>
#include <QImage>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ovalis;
using ovalis::test::PlotData;

namespace {

class PlotExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("ovalis-plotexport-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string readAll(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_;
};

constexpr TColor kGreen = 0x00C000;  // 0xBBGGRR

// The box [left, right] x [top, bottom] of the pixels of colour c within
// distance reach of (x, y).
QRect colouredBox(const QImage& image, int x, int y, int reach, TColor c)
{
    const QRgb want = ToQColor(c).rgb();
    QRect box;
    for (int v = y - reach; v <= y + reach; ++v)
        for (int u = x - reach; u <= x + reach; ++u)
            if (image.pixel(u, v) == want)
                box |= QRect(u, v, 1, 1);
    return box;
}

} // namespace

TEST_F(PlotExportTest, ThePictureHasDotsWhereDataToPixelPutsThemAndBothLinesToTheirEnds)
{
    PlotData d = PlotData::Four();
    d.slope = 0.9;
    TOptionsOrd o(kPlotSection);
    o.PointFill = true;
    o.PointColor = kGreen;
    o.radius = 3;
    SavePlotPicture(path("plot.png"), 400, 300, o, d.inputs(), {true, false});

    QImage image(QString::fromStdString(path("plot.png")));
    ASSERT_EQ(QSize(400, 300), image.size());
    for (int i = 2; i <= 4; ++i)
        for (int j = 1; j < i; ++j) {
            const Ticoords p = DataToPixel(o, d.procrustes->Getij(i, j), d.tangent->Getij(i, j));
            // A filled dot of radius 3 covers [p - 3, p + 3).
            EXPECT_EQ(QRect(QPoint(p.x - 3, p.y - 3), QPoint(p.x + 2, p.y + 2)), colouredBox(image, p.x, p.y, 6, kGreen))
                << i << "," << j;
        }

    const Ticoords origin = DataToPixel(o, 0, 0);
    const Ticoords blueEnd = DataToPixel(o, 0.18, 0.18);
    const Ticoords redEnd = DataToPixel(o, 0.18, 0.9 * 0.18);
    EXPECT_EQ(QPoint(25, 275), QPoint(origin.x, origin.y));
    const QRgb blue = QColor(0, 0, 255).rgb(), red = QColor(255, 0, 0).rgb();
    EXPECT_EQ(red, image.pixel(origin.x, origin.y));  // drawn last at the shared start
    EXPECT_EQ(blue, image.pixel(200, 150));  // half way along Y = X
    // Lines stop one pixel short of their end, as the classic line drawing does.
    const QRect blueTip = colouredBox(image, blueEnd.x, blueEnd.y, 1, kBlue);
    EXPECT_EQ(374, blueTip.left());
    EXPECT_EQ(374, blueTip.right());
    EXPECT_LE(blueEnd.y, blueTip.top());
    EXPECT_GE(blueEnd.y + 1, blueTip.bottom());
    EXPECT_EQ(QPoint(375, 50), QPoint(redEnd.x, redEnd.y));
    EXPECT_EQ(QRect(QPoint(374, 50), QPoint(374, 50)), colouredBox(image, redEnd.x, redEnd.y, 1, kRed));
    // The background is white and the axes black.
    EXPECT_EQ(QColor(Qt::white).rgb(), image.pixel(390, 290));
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(25, 100));
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(300, 275));
}

TEST_F(PlotExportTest, EachExtensionWritesItsFormatInAnyLetterCase)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    o.LabelPoints = true;

    SavePlotPicture(path("a.BMP"), 345, 249, o, d.inputs(), {true, false});
    const std::string bmp = readAll(path("a.BMP"));
    EXPECT_EQ("BM", bmp.substr(0, 2));
    EXPECT_EQ(QSize(345, 249), QImage(QString::fromStdString(path("a.BMP"))).size());

    SavePlotPicture(path("b.emf"), 345, 249, o, d.inputs(), {true, false});
    const std::string emf = readAll(path("b.emf"));
    ASSERT_GT(emf.size(), 100u);
    EXPECT_EQ(" EMF", emf.substr(40, 4));

    SavePlotPicture(path("c.Svg"), 345, 249, o, d.inputs(), {false, true});
    const std::string svg = readAll(path("c.Svg"));
    EXPECT_NE(std::string::npos, svg.find("<svg"));
    EXPECT_NE(std::string::npos, svg.find("viewBox=\"0 0 345 249\""));
    EXPECT_NE(std::string::npos, svg.find("<title>Ovalis</title>"));
    EXPECT_NE(std::string::npos, svg.find(">4<")) << "the label of specimen 4";

    SavePlotPicture(path("d.png"), 200, 100, o, d.inputs(), {true, false});
    EXPECT_EQ(QSize(200, 100), QImage(QString::fromStdString(path("d.png"))).size());
}

TEST_F(PlotExportTest, AnotherExtensionIsRefusedAndTouchesNoFile)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    std::ofstream(path("old.jpg")) << "kept";
    for (const char* name : {"old.jpg", "plot", "plot.bmp.txt"})
        EXPECT_THROW_MSG(SavePlotPicture(path(name), 300, 200, o, d.inputs(), {true, false}), ElmkException,
                         "Unsupported file type for pictures of screen. Ovalis Ver. 1.36");
    EXPECT_EQ("kept", readAll(path("old.jpg")));
    EXPECT_FALSE(std::filesystem::exists(path("plot")));
}

TEST_F(PlotExportTest, AFailedWriteLeavesNoPartialFile)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    const std::string target = path("missing-folder/plot.bmp");
    EXPECT_THROW(SavePlotPicture(target, 300, 200, o, d.inputs(), {true, false}), FileError);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(PlotExportTest, APictureBeyondTheFileSizeLimitKeepsTheOldFile)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    for (const char* name : {"plot.bmp", "plot.emf", "plot.svg", "plot.png"}) {
        SCOPED_TRACE(name);
        const std::string target = path(name);
        std::ofstream(target) << "precious";
        {
            test::FileSizeLimit limit(512);
            EXPECT_THROW_MSG(SavePlotPicture(target, 800, 600, o, d.inputs(), {true, false}), SaveError,
                             "Cannot write file \"" + target + "\". File too large");
        }
        EXPECT_EQ("precious", readAll(target));
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
        std::filesystem::remove(target);
    }
}
