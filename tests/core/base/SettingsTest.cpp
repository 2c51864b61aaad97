#include "base/Settings.h"

#include "base/Errors.h"
#include "base/Format.h"

#include "ChildProcess.h"
#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ovalis;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("ovalis-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "Ovalis.ini").string();
    }
    void TearDown() override
    {
        CloseIniFile();
        SetDecimalChar('.');
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(SettingsTest, ReadsAWindowsFileInAnyLetterCase)
{
    {
        std::ofstream out(path_, std::ios::binary);
        out << "[prog]\r\nPROGNAME=Ovalis\r\n\r\n[Plt]\r\nradius = 7 \r\npointfill=True\r\n; note\r\n";
    }
    OpenIniFileAt(path_);
    EXPECT_EQ("Ovalis", IniReadString("Prog", "ProgName", ""));
    EXPECT_EQ(7, IniReadInt("PLT", "Radius", 3));
    EXPECT_TRUE(IniReadBool("Plt", "PointFill", false));
    EXPECT_EQ(25, IniReadInt("Plt", "xMargin", 25));

    IniWriteInt("plt", "RADIUS", 9);
    IniWriteInt("Plt", "LabelSize", 12);
    IniWriteString("Files", "Directory", "/data/skulls/");
    // Each write reaches the file at once, keeping its CR LF line ends, the
    // key's own spelling and the other lines.
    EXPECT_EQ("[prog]\r\nPROGNAME=Ovalis\r\n\r\n[Plt]\r\nradius=9\r\npointfill=True\r\n; note\r\nLabelSize=12\r\n"
              "\r\n[Files]\r\nDirectory=/data/skulls/\r\n",
              readAll(path_));
    TIniFile again(path_);
    EXPECT_EQ("12", again.ReadString("plt", "labelsize", ""));
}

TEST_F(SettingsTest, EraseSectionAndBadNumbers)
{
    OpenIniFileAt(path_);
    IniWriteInt("Plt", "Radius", 4);
    IniWriteString("Plt", "AxesStyle", "x");
    IniWriteInt("Other", "Keep", 1);
    EXPECT_THROW_MSG(IniReadByte("Plt", "AxesStyle", 0), ConversionError, "'x' is not a valid integer value");
    IniFile()->EraseSection("plt");
    EXPECT_FALSE(IniFile()->SectionExists("Plt"));
    EXPECT_EQ(3, IniReadInt("Plt", "Radius", 3));
    EXPECT_EQ(1, TIniFile(path_).SectionExists("Other") ? 1 : 0);
}

TEST_F(SettingsTest, AWriteBeyondTheFileSizeLimitKeepsTheOldFile)
{
    const std::string old = "[Plt]\r\nRadius=4\r\n";
    {
        std::ofstream out(path_, std::ios::binary);
        out << old;
    }
    TIniFile ini(path_);
    const auto outcome = test::RunInChild([&] {
        test::FileSizeLimit limit(old.size());
        ini.WriteString("Plt", "Caption", std::string(4096, 'c'));
    });
    EXPECT_EQ(1, outcome.exitStatus);
    EXPECT_EQ("Cannot write the settings file " + path_ + ": File too large", outcome.error);
    EXPECT_EQ(old, readAll(path_));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
}

TEST_F(SettingsTest, TextToBool)
{
    for (const char* t : {"true", "TRUE", "True", "yes", "YeS", "1"})
        EXPECT_TRUE(TextToBool(t)) << t;
    for (const char* t : {"T", "0", "", "2", "no", "false"})
        EXPECT_FALSE(TextToBool(t)) << t;
    EXPECT_EQ("True", BoolToText(true));
    EXPECT_EQ("False", BoolToText(false));
}

TEST_F(SettingsTest, DecimalCharacterFromTheIniFile)
{
    struct Case {
        const char* stored;
        char decimal;
        char list;
    };
    for (Case c : {Case{",", ',', ';'}, Case{".", '.', ','}, Case{"", '.', ','}, Case{";", '.', ','},
                   Case{",x", ',', ';'}}) {
        OpenIniFileAt(path_);
        IniWriteString("Config", "DecimalChar", c.stored);
        EXPECT_EQ(c.decimal, ApplyNumberFormats()) << c.stored;
        EXPECT_EQ(c.list, ListSeparator()) << c.stored;
    }
    CloseIniFile();
    EXPECT_EQ('.', ApplyNumberFormats()) << "no INI file: the default";
}

TEST_F(SettingsTest, LocationAndProgramSection)
{
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    const std::string program = (dir_ / "bin" / "ovalis").string();
    OpenIniFile({"somefile.lmk"}, program);
    EXPECT_FALSE(ExeFolderFlag());
    EXPECT_EQ((dir_ / "lmk" / "Ovalis.ini").string(), IniFile()->FileName());
    WriteProgramSection();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "lmk" / "Ovalis.ini"));
    EXPECT_EQ("1.36", TIniFile((dir_ / "lmk" / "Ovalis.ini").string()).ReadString("Prog", "ProgVersion", ""));

    OpenIniFile({"-e"}, program);
    EXPECT_TRUE(ExeFolderFlag());
    EXPECT_EQ((dir_ / "bin" / "Ovalis.ini").string(), IniFile()->FileName());
    OpenIniFile({"x", "-E"}, program);
    EXPECT_FALSE(ExeFolderFlag()) << "only the first argument counts";
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
