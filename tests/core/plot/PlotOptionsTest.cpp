/*
 * Tests how the plot options are read from and written to an INI file through the settings layer,
 * and how picture sizes are parsed. A missing section gives every default, and stored choices
 * override them. A key that is no integer or out of range keeps its default and leaves one warning
 * pointing at its line. Save writes a fixed key order. FitMargins shrinks margins that leave the
 * picture no room. The fixture gives each test its own file, and writeIni must run before an
 * options object is built, since it is what opens the file.
 */
#include "TestSupport.h"

#include "base/Errors.h"
#include "base/Settings.h"
#include "plot/PlotOptions.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ovalis;

namespace {

class PlotOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory name joins the process id and the test name, so concurrent runs and
        // separate tests never share a file.
        dir_ = std::filesystem::temp_directory_path() /
               ("ovalis-plotoptions-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clearing first means leftovers of an aborted run cannot add keys.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "Ovalis.ini").string();
    }
    void TearDown() override
    {
        // The settings file is closed before its directory goes, so nothing is left open on a
        // deleted path.
        CloseIniFile();
        std::filesystem::remove_all(dir_);
    }
    void writeIni(const std::string& text)
    {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // reopen below reads the file. Binary mode keeps "\n" exactly as written.
        std::ofstream(path_, std::ios::binary) << text;
        // Each call reopens, so options built afterwards see only the new text.
        OpenIniFileAt(path_);
    }
    std::string readIni() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_;
    std::string path_;
};

} // namespace

TEST_F(PlotOptionsTest, AMissingSectionGivesEveryDefault)
{
    writeIni("[Prog]\nProgName=Ovalis\n");
    const TOptionsOrd o(kPlotSection);
    EXPECT_EQ("Plt", o.name);
    EXPECT_EQ(0, o.PointColor);
    EXPECT_EQ(3, o.radius);
    EXPECT_FALSE(o.PointFill);
    EXPECT_FALSE(o.LabelPoints);
    EXPECT_EQ(10, o.LabelSize);
    EXPECT_EQ(25, o.xMargin);
    EXPECT_EQ(25, o.yMargin);
    EXPECT_EQ(16777215, o.BackgroundColor);
    EXPECT_FALSE(o.ShowImage);
    EXPECT_EQ(255, o.VisPointColor);
    EXPECT_EQ(0, o.AxesColor);
    EXPECT_EQ(1, o.AxesWidth);
    EXPECT_EQ(0, o.AxesStyle);
    // A new user sees numbers and titles, equal aspect and density colours.
    EXPECT_TRUE(o.AxisNumbers);
    EXPECT_TRUE(o.EqualAspect);
    EXPECT_TRUE(o.DensityColors);
}

TEST_F(PlotOptionsTest, AStoredChoiceWinsOverTheNewUsersDefaults)
{
    // False, false and 0 all read as false.
    writeIni("[Plt]\nAxisNumbers=False\nEqualAspect=false\nDensityColors=0\n");
    const TOptionsOrd off(kPlotSection);
    EXPECT_FALSE(off.AxisNumbers);
    EXPECT_FALSE(off.EqualAspect);
    EXPECT_FALSE(off.DensityColors);
    // DensityColors is absent here, so it keeps its default true.
    writeIni("[Plt]\nAxisNumbers=True\nEqualAspect=1\n");
    const TOptionsOrd on(kPlotSection);
    EXPECT_TRUE(on.AxisNumbers);
    EXPECT_TRUE(on.EqualAspect);
    EXPECT_TRUE(on.DensityColors);
}

TEST_F(PlotOptionsTest, ReadsEveryKeyOfItsSection)
{
    // "[plt]" is read for "Plt", so section names match regardless of case. "yes" reads as true,
    // the key Image sets ShowImage, and the Radius under [Other] does not reach Plt.
    writeIni("[plt]\nPointColor=65280\nRadius=0\nPointFill=True\nLabelPoints=yes\nLabelSize=14\n"
             "xMargin=5\nyMargin=150\nBackgroundColor=12345\nImage=1\nVisPointColor=7\nAxesColor=16711680\n"
             "AxesWidth=3\nAxesStyle=4\n[Other]\nRadius=9\n");
    const TOptionsOrd o("Plt");
    EXPECT_EQ(65280, o.PointColor);
    EXPECT_EQ(0, o.radius);
    EXPECT_TRUE(o.PointFill);
    EXPECT_TRUE(o.LabelPoints);
    EXPECT_EQ(14, o.LabelSize);
    EXPECT_EQ(5, o.xMargin);
    EXPECT_EQ(150, o.yMargin);
    EXPECT_EQ(12345, o.BackgroundColor);
    EXPECT_TRUE(o.ShowImage);
    EXPECT_EQ(7, o.VisPointColor);
    EXPECT_EQ(16711680, o.AxesColor);
    EXPECT_EQ(3, o.AxesWidth);
    EXPECT_EQ(4, o.AxesStyle);
    EXPECT_EQ(9, TOptions("Other").radius);
}

TEST_F(PlotOptionsTest, SaveWritesTheKeysInTheirOrderButNeverImage)
{
    writeIni("");
    TOptionsOrd o("Plt");
    o.radius = 5;
    o.PointFill = true;
    o.LabelSize = 8;
    o.BackgroundColor = 65535;
    o.PointColor = 255;
    o.AxesStyle = 2;
    o.ShowImage = true;
    // The output includes every key, defaults too, in its own fixed order. Image is left out
    // although ShowImage is true.
    o.Save();
    EXPECT_EQ("[Plt]\nRadius=5\nPointFill=True\nLabelPoints=False\nLabelSize=8\nxMargin=25\nyMargin=25\n"
              "BackgroundColor=65535\nPointColor=255\nAxesColor=0\nAxesWidth=1\nAxesStyle=2\nVisPointColor=255\n"
              "AxisNumbers=True\nEqualAspect=True\nDensityColors=True\n",
              readIni());
    // Saved through the base class, the derived keys still follow.
    const TOptions& base = o;
    writeIni("");
    // Saving through a TOptions reference still writes VisPointColor, a key of TOptionsOrd.
    base.Save();
    EXPECT_NE(std::string::npos, readIni().find("VisPointColor=255"));
}

// A stored value that is no integer, or lies outside its range (sizes far
// beyond any plot, a line style beyond the five, a colour that is no 24-bit
// colour), leaves that key's default with a warning naming the key, the
// range and the default at the key's line; every other key is read as
// stored. The defaults read nothing, not even a section named "".
TEST_F(PlotOptionsTest, AValueThatCannotBeUsedLeavesItsDefaultWithAWarning)
{
    struct Case {
        const char* stored;
        const char* message;
        std::int32_t TOptionsOrd::*field; // nullptr: AxesStyle
        std::int32_t value;
    };
    const Case cases[] = {
        {"Radius=3.5", "'3.5' is not a valid integer value for Radius (0 to 1000); the default 3 is used",
         &TOptionsOrd::radius, 3},
        {"Radius=2000000000", "'2000000000' is not a valid value for Radius (0 to 1000); the default 3 is used",
         &TOptionsOrd::radius, 3},
        {"Radius=-1", "'-1' is not a valid value for Radius (0 to 1000); the default 3 is used", &TOptionsOrd::radius,
         3},
        {"LabelSize=0", "'0' is not a valid value for LabelSize (1 to 1000); the default 10 is used",
         &TOptionsOrd::LabelSize, 10},
        {"xMargin=10001", "'10001' is not a valid value for xMargin (0 to 10000); the default 25 is used",
         &TOptionsOrd::xMargin, 25},
        {"yMargin=-2147483648", "'-2147483648' is not a valid value for yMargin (0 to 10000); the default 25 is used",
         &TOptionsOrd::yMargin, 25},
        {"AxesWidth=1001", "'1001' is not a valid value for AxesWidth (0 to 1000); the default 1 is used",
         &TOptionsOrd::AxesWidth, 1},
        {"PointColor=-1", "'-1' is not a valid value for PointColor (0 to 16777215); the default 0 is used",
         &TOptionsOrd::PointColor, 0},
        {"BackgroundColor=16777216",
         "'16777216' is not a valid value for BackgroundColor (0 to 16777215); the default 16777215 is used",
         &TOptionsOrd::BackgroundColor, 16777215},
        {"AxesColor=x", "'x' is not a valid integer value for AxesColor (0 to 16777215); the default 0 is used",
         &TOptionsOrd::AxesColor, 0},
        {"VisPointColor=-255", "'-255' is not a valid value for VisPointColor (0 to 16777215); the default 255 is used",
         &TOptionsOrd::VisPointColor, 255},
        {"AxesStyle=-1", "'-1' is not a valid value for AxesStyle (0 to 4); the default 0 is used", nullptr, 0},
        {"AxesStyle=5", "'5' is not a valid value for AxesStyle (0 to 4); the default 0 is used", nullptr, 0},
        {"AxesStyle=300", "'300' is not a valid value for AxesStyle (0 to 4); the default 0 is used", nullptr, 0},
    };
    // Drains warnings from earlier tests, so each case sees only its own.
    TakeSettingsWarnings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeIni(std::string("[Plt]\nPointFill=True\n") + c.stored + "\nAxesWidth=2\n");
        const TOptionsOrd o("Plt");
        const std::vector<SettingsWarning> warnings = TakeSettingsWarnings();
        ASSERT_EQ(1u, warnings.size());
        // "not a valid integer value" is for text that is no integer (3.5, x); "not a valid value"
        // is for integers outside the range, such as 2000000000, which fits 32 bits but exceeds
        // 1000.
        EXPECT_EQ(c.message, warnings[0].message);
        EXPECT_EQ(path_, warnings[0].place.file);
        EXPECT_EQ(3, warnings[0].place.line);
        EXPECT_EQ(c.value, c.field ? o.*c.field : o.AxesStyle);
        // The keys around it are used.
        EXPECT_TRUE(o.PointFill);
        // Skipped for the AxesWidth case: there the later AxesWidth=2 line is not used and the
        // default 1 stays, so the first occurrence of a key decides.
        if (c.field != &TOptionsOrd::AxesWidth)
            EXPECT_EQ(2, o.AxesWidth);
    }
    // The ranges include their ends: 4, 16777215 and 0 give no warning.
    writeIni("[Plt]\nAxesStyle=4\nPointColor=16777215\nxMargin=0\n");
    const TOptionsOrd edges("Plt");
    EXPECT_TRUE(TakeSettingsWarnings().empty());
    EXPECT_EQ(4, edges.AxesStyle);
    EXPECT_EQ(16777215, edges.PointColor);
    writeIni("[]\nRadius=big\nAxesStyle=300\n");
    // An empty section name reads nothing, not even the "[]" section, so its bad values raise no
    // warning.
    const TOptionsOrd defaults{std::string()};
    EXPECT_EQ(3, defaults.radius);
    EXPECT_EQ(0, defaults.AxesStyle);
    EXPECT_TRUE(TakeSettingsWarnings().empty());
}

TEST_F(PlotOptionsTest, MarginsThatLeaveThePictureNoRoomAreNotUsedForIt)
{
    writeIni("[Plt]\nxMargin=400\nyMargin=299\n");
    TOptionsOrd o("Plt");
    // A margin must stay under half the picture, so 800 wide allows 0 to 399 and 400 falls back to
    // 25. 299 in 600 high passes.
    const std::vector<SettingsWarning> warnings = FitMargins(o, 800, 600);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("'400' is not a valid value for xMargin (0 to 399) in a picture 800 pixels wide; 25 is used",
              warnings[0].message);
    EXPECT_EQ(path_, warnings[0].place.file);
    EXPECT_EQ(2, warnings[0].place.line);
    EXPECT_EQ(25, o.xMargin);
    EXPECT_EQ(299, o.yMargin); // leaves 2 rows
    // A picture too small even for the default: no margin.
    TOptionsOrd small("Plt");
    // 40 wide allows 0 to 19, so the default 25 does not fit either and 0 is used. The same
    // happens for yMargin in 20 high (0 to 9), which gives two warnings.
    const std::vector<SettingsWarning> w = FitMargins(small, 40, 20);
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ("'299' is not a valid value for yMargin (0 to 9) in a picture 20 pixels high; 0 is used", w[1].message);
    EXPECT_EQ(0, small.xMargin);
    EXPECT_EQ(0, small.yMargin);
    TOptionsOrd fits{std::string()};
    EXPECT_TRUE(FitMargins(fits, 800, 600).empty());
    EXPECT_EQ(25, fits.xMargin);
}

TEST(ParsePictureSize, TakesWidthByHeightWithinTheLimits)
{
    // Sizes run from 16 to 20000 each. The x may be either case, with spaces around it and around
    // the whole text but not inside a number. Signs, missing parts, a third part and overflow are
    // refused.
    struct Case {
        const char* text;
        std::int32_t width, height; // 0: refused
    } cases[] = {
        {"800x600", 800, 600}, {"800 X 600", 800, 600}, {" 16x20000 ", 16, 20000},
        {"15x600", 0, 0},      {"800x20001", 0, 0},     {"800", 0, 0},
        {"x600", 0, 0},        {"800x", 0, 0},          {"8 00x600", 0, 0},
        {"-800x600", 0, 0},    {"800x600x2", 0, 0},     {"99999999999x600", 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<PictureSize> size = ParsePictureSize(c.text);
        EXPECT_EQ(c.width != 0, size.has_value()) << c.text;
        if (size) {
            EXPECT_EQ(c.width, size->Width) << c.text;
            EXPECT_EQ(c.height, size->Height) << c.text;
        }
    }
}
