/*
 * Exercises the settings kept in an INI file: reading keys in any letter case, writing each change
 * straight to disk, erasing sections, range-checked integer reads, the decimal character, and
 * where the file lives. Each test gets its own scratch folder under the system temp directory,
 * named from the run's random seed and the test's name. Most tests open the global settings file
 * with OpenIniFileAt and then use the Ini* free functions that act on it. A separate TIniFile
 * opened on the same path shows what actually reached disk. TearDown closes the global file and
 * restores '.' as the decimal character, so the next test starts from the same state.
 */
#include "base/Settings.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/ProgramInfo.h"

#include "ChildProcess.h"
#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

using namespace ovalis;

namespace {

// Reads the file as raw bytes, so CR LF line ends and a leading byte order mark come back exactly
// as stored. A missing file gives an empty string, because the stream simply fails.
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
        // Joining the seed and the test name, for example ovalis-settings-42-TextToBool, gives
        // each test a folder of its own.
        dir_ = std::filesystem::temp_directory_path() /
               ("ovalis-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same seed and name left behind, before the folder is
        // made anew.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "Ovalis.ini").string();
    }
    void TearDown() override
    {
        // The global file is closed before its folder is removed. The decimal character, which
        // some tests change, goes back to '.'.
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
        // The sections and keys are spelled differently from the reads below. The line 'radius = 7
        // ' has spaces around the = and after the value; reading 7 shows they are trimmed.
        out << "[prog]\r\nPROGNAME=Ovalis\r\n\r\n[Plt]\r\nradius = 7 \r\npointfill=True\r\n; note\r\n";
    }
    OpenIniFileAt(path_);
    EXPECT_EQ("Ovalis", IniReadString("Prog", "ProgName", ""));
    EXPECT_EQ(7, IniReadInt("PLT", "Radius", 3));
    EXPECT_TRUE(IniReadBool("Plt", "PointFill", false));
    // An absent key returns the default that was passed in.
    EXPECT_EQ(25, IniReadInt("Plt", "xMargin", 25));

    // 'plt'/'RADIUS' matches the existing radius line. That line is rewritten in place as
    // radius=9, keeping its own spelling, and the spaces go. A new key such as LabelSize is added
    // at the end of its section, after the comment line.
    IniWriteInt("plt", "RADIUS", 9);
    IniWriteInt("Plt", "LabelSize", 12);
    // A section that does not exist yet is appended after a blank line, with CR LF line ends like
    // the rest of the file.
    IniWriteString("Files", "Directory", "/data/skulls/");
    // Each write reaches the file at once, keeping its CR LF line ends, the
    // key's own spelling and the other lines.
    EXPECT_EQ("[prog]\r\nPROGNAME=Ovalis\r\n\r\n[Plt]\r\nradius=9\r\npointfill=True\r\n; note\r\nLabelSize=12\r\n"
              "\r\n[Files]\r\nDirectory=/data/skulls/\r\n",
              readAll(path_));
    // An independent TIniFile reads the file again from disk. This proves the write was not only
    // held in memory.
    TIniFile again(path_);
    EXPECT_EQ("12", again.ReadString("plt", "labelsize", ""));
}

// A settings file that begins with a byte order mark reads as without it
// and keeps it when written.
TEST_F(SettingsTest, AByteOrderMarkIsReadPastAndKept)
{
    {
        std::ofstream out(path_, std::ios::binary);
        out << "\xEF\xBB\xBF[Config]\r\nDecimalChar=,\r\n";
    }
    OpenIniFileAt(path_);
    // ApplyNumberFormats reads Config/DecimalChar. Getting ',' shows that the [Config] header
    // right after the mark was recognised.
    EXPECT_EQ(',', ApplyNumberFormats());
    IniWriteInt("Config", "Other", 1);
    EXPECT_EQ("\xEF\xBB\xBF[Config]\r\nDecimalChar=,\r\nOther=1\r\n", readAll(path_));
}

TEST_F(SettingsTest, EraseSectionAndBadNumbers)
{
    OpenIniFileAt(path_);
    IniWriteInt("Plt", "Radius", 4);
    IniWriteString("Plt", "AxesStyle", "x");
    IniWriteInt("Other", "Keep", 1);
    // IniReadByte throws on a value that is not a number; it does not fall back to the default.
    EXPECT_THROW_MSG(IniReadByte("Plt", "AxesStyle", 0), ConversionError, "'x' is not a valid integer value");
    // Erasing 'plt' removes [Plt], so section names match regardless of letter case.
    IniFile()->EraseSection("plt");
    EXPECT_FALSE(IniFile()->SectionExists("Plt"));
    // With the section gone, the read falls back to its default.
    EXPECT_EQ(3, IniReadInt("Plt", "Radius", 3));
    // A fresh read from disk shows that [Other] survived the erase.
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
    // The write runs in a child process, so the file-size limit applies only there. The parent
    // then inspects the file the child tried to write.
    const auto outcome = test::RunInChild([&] {
        // The limit equals the old file's length, so any write that makes the file longer fails.
        test::FileSizeLimit limit(old.size());
        ini.WriteString("Plt", "Caption", std::string(4096, 'c'));
        // A failed write stops the keeping of settings; the child reports why.
        if (!ini.Kept())
            throw std::runtime_error(ini.NotKeptReason());
    });
    // The reason thrown in the child comes back as outcome.error, and the child's exit status is
    // 1.
    EXPECT_EQ(1, outcome.exitStatus);
    EXPECT_EQ("Cannot write the settings file " + path_ + ": File too large", outcome.error);
    // The old content is unchanged: the failed write neither truncated nor replaced the file.
    EXPECT_EQ(old, readAll(path_));
    // Ovalis.ini is the only entry left in the folder, so no temporary or partial file remains.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
}

// A stored number that cannot be used names the settings file and its line.
TEST_F(SettingsTest, ABadNumberNamesItsLine)
{
    {
        std::ofstream out(path_, std::ios::binary);
        out << "[Prog]\r\nProgName=Ovalis\r\n\r\n[Plt]\r\nRadius=x\r\nAxesStyle=300\r\nxMargin=-1\r\n";
    }
    OpenIniFileAt(path_);
    const struct {
        std::function<void()> read;
        std::int64_t line;
    } cases[] = {
        {[] { IniReadInt("plt", "radius", 3); }, 5},
        {[] { IniReadByte("Plt", "AxesStyle", 0); }, 6},
        {[] { IniReadIntIn("Plt", "xMargin", 25, 0, 10000); }, 7},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(path_, e.Place().file);
            EXPECT_EQ(c.line, e.Place().line);
        }
    }
}

TEST_F(SettingsTest, IntegersOutsideTheirRange)
{
    OpenIniFileAt(path_);
    // The values are stored as text, so they can hold numbers that the integer reads then refuse.
    IniWriteString("Plt", "Radius", "2000000000");
    IniWriteString("Plt", "xMargin", "-1");
    // The range check applies only to a stored value. A missing key returns its default even
    // without checking it.
    EXPECT_EQ(7, IniReadIntIn("Plt", "LabelSize", 7, 1, 1000)) << "a missing key has its default";
    // 2000000000 fits in an int but exceeds 1000. The message names the key as spelled in the
    // call, together with the allowed range.
    EXPECT_THROW_MSG(IniReadIntIn("Plt", "Radius", 3, 0, 1000), ConversionError,
                     "'2000000000' is not a valid value for Radius (0 to 1000)");
    EXPECT_THROW_MSG(IniReadIntIn("Plt", "xMargin", 25, 0, 10000), ConversionError,
                     "'-1' is not a valid value for xMargin (0 to 10000)");
}

// A settings file that is not text, or not a file, is left as it is: the
// settings start empty, live in memory, and their owner is told once.
TEST_F(SettingsTest, AFileThatCannotBeReadIsLeftAlone)
{
    using namespace std::string_literals;
    const std::string garbage = "[Plt]\r\nRadius=7\r\n\x01\x02\x00\xff"s + "junk";
    test::WriteBytes(path_, garbage);
    std::vector<std::string> told;
    TIniFile& ini = OpenIniFileAt(path_);
    // The callback is attached after the failed open, yet 'told' already holds the reason. The
    // reason is therefore kept and delivered when a listener registers.
    ini.OnStopKeeping([&told](const std::string& reason) { told.push_back(reason); });
    EXPECT_FALSE(ini.Kept());
    EXPECT_EQ(std::vector<std::string>{path_ + " is not a text file (byte 0 at line 3)"}, told);
    // Radius=7 from the file is not used, because the settings start empty. The default 3 comes
    // back.
    EXPECT_EQ(3, IniReadInt("Plt", "Radius", 3));
    WriteProgramSection();
    IniWriteInt("Plt", "Radius", 9);
    EXPECT_EQ(9, IniReadInt("Plt", "Radius", 3)) << "changes live on in memory";
    // The writes above changed only memory; the file's bytes are exactly as written.
    EXPECT_EQ(garbage, test::ReadBytes(path_));
    // The later writes did not repeat the notice.
    EXPECT_EQ(1u, told.size());

    for (const char* kind : {"folder", "pipe"}) {
        SCOPED_TRACE(kind);
        const std::string odd = (dir_ / kind).string();
        if (std::string(kind) == "folder")
            std::filesystem::create_directory(odd);
        else
            ASSERT_EQ(0, mkfifo(odd.c_str(), 0600)); // opening it would wait for a writer
        // Reopening switches the global file to the new path. A directory or a FIFO is refused
        // before any reading starts.
        TIniFile& other = OpenIniFileAt(odd);
        EXPECT_FALSE(other.Kept());
        EXPECT_EQ(odd + " is not a regular file", other.NotKeptReason());
        // Even with that refused path, writes and reads work in memory.
        IniWriteString("Files", "Directory", "/x/");
        EXPECT_EQ("/x/", IniReadString("Files", "Directory", ""));
    }
}

// A settings folder that cannot be created: the first write fails, the
// settings go on in memory and the failure is told once.
TEST_F(SettingsTest, AFolderThatCannotBeWrittenStopsKeeping)
{
    // A regular file named plain stands where a folder has to be created, so creating plain/config
    // must fail.
    test::WriteBytes((dir_ / "plain").string(), "a file, not a folder");
    setenv("XDG_CONFIG_HOME", (dir_ / "plain" / "config").c_str(), 1);
    // With no arguments the file goes under XDG_CONFIG_HOME. The second argument is the program
    // path, which is used only when -e is given, as the last test shows.
    TIniFile& ini = OpenIniFile({}, (dir_ / "ovalis").string());
    // The variable is unset before the failing write. The location was therefore fixed when the
    // file was opened.
    unsetenv("XDG_CONFIG_HOME");
    int told = 0;
    ini.OnStopKeeping([&told](const std::string& reason) {
        ++told;
        EXPECT_FALSE(reason.empty());
    });
    // Opening does not create the folder, so keeping fails only at the first write.
    EXPECT_TRUE(ini.Kept()) << "nothing has failed yet";
    // The failure does not reach the caller as an exception. It becomes the single stop-keeping
    // notice instead.
    EXPECT_NO_THROW(WriteProgramSection());
    EXPECT_FALSE(ini.Kept());
    EXPECT_EQ(1, told);
    IniWriteBool("Plt", "PointFill", true);
    // Further writes and erases act on memory and send no second notice.
    IniFile()->EraseSection("Prog");
    EXPECT_TRUE(IniReadBool("Plt", "PointFill", false));
    EXPECT_FALSE(IniFile()->SectionExists("Prog"));
    EXPECT_EQ(1, told);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "plain" / "config"));
}

TEST_F(SettingsTest, TextToBool)
{
    // Only 'true' and 'yes' in any letter case, and '1', count as true. 'T', '2' and the empty
    // string are all false.
    for (const char* t : {"true", "TRUE", "True", "yes", "YeS", "1"})
        EXPECT_TRUE(TextToBool(t)) << t;
    for (const char* t : {"T", "0", "", "2", "no", "false"})
        EXPECT_FALSE(TextToBool(t)) << t;
    // BoolToText writes the capitalised forms, which TextToBool also accepts.
    EXPECT_EQ("True", BoolToText(true));
    EXPECT_EQ("False", BoolToText(false));
}

TEST_F(SettingsTest, IntegersThatCannotBeUsedLeaveTheirDefaultWithAWarning)
{
    {
        std::ofstream out(path_, std::ios::binary);
        out << "[Plt]\r\nRadius=x\r\nxMargin=-1\r\nLabelSize=12\r\n";
    }
    OpenIniFileAt(path_);
    // Drains the warnings left by earlier calls, so only the reads below are counted.
    TakeSettingsWarnings();
    EXPECT_EQ(3, IniReadIntOr("Plt", "Radius", 3, 0, 1000));
    EXPECT_EQ(25, IniReadIntOr("plt", "XMARGIN", 25, 0, 10000));
    EXPECT_EQ(12, IniReadIntOr("Plt", "LabelSize", 10, 1, 1000));
    // A missing key gives its default and no warning, so only two warnings are recorded.
    EXPECT_EQ(7, IniReadIntOr("Plt", "Missing", 7, 0, 10));
    const std::vector<SettingsWarning> w = TakeSettingsWarnings();
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ("'x' is not a valid integer value for Radius (0 to 1000); the default 3 is used", w[0].message);
    EXPECT_EQ(2, w[0].place.line);
    // The warning names the key as spelled in the call (XMARGIN), not as it is written in the
    // file.
    EXPECT_EQ("'-1' is not a valid value for XMARGIN (0 to 10000); the default 25 is used", w[1].message);
    EXPECT_EQ(3, w[1].place.line);
    EXPECT_EQ(path_, w[1].place.file);
    // Taking the warnings empties the list.
    EXPECT_TRUE(TakeSettingsWarnings().empty());
}

TEST_F(SettingsTest, DecimalCharacterFromTheIniFile)
{
    struct Case {
        const char* stored;
        char decimal;
        char list;
    };
    // Each case gives the stored text, the decimal character expected and the list separator
    // expected. ',' pairs with ';' and everything else with ','. An empty value and ';' fall back
    // to '.'. ',x' is read by its first character only.
    for (Case c : {Case{",", ',', ';'}, Case{".", '.', ','}, Case{"", '.', ','}, Case{";", '.', ','},
                   Case{",x", ',', ';'}}) {
        // The path stays the same on each pass, and the write below replaces the previous pass's
        // value.
        OpenIniFileAt(path_);
        IniWriteString("Config", "DecimalChar", c.stored);
        // Drains earlier warnings, so the check below sees only those from ApplyNumberFormats.
        TakeSettingsWarnings();
        EXPECT_EQ(c.decimal, ApplyNumberFormats()) << c.stored;
        EXPECT_EQ(c.list, ListSeparator()) << c.stored;
        // Only a character other than "." and "," is named.
        const std::vector<SettingsWarning> w = TakeSettingsWarnings();
        if (c.stored[0] == ';') {
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ("';' is not a valid value for DecimalChar (\".\" or \",\"); the default \".\" is used",
                      w[0].message);
            EXPECT_EQ(path_, w[0].place.file);
        } else {
            EXPECT_TRUE(w.empty()) << c.stored;
        }
    }
    CloseIniFile();
    // Once the file is closed, no INI value applies and '.' is the result.
    EXPECT_EQ('.', ApplyNumberFormats()) << "no INI file: the default";
}

TEST_F(SettingsTest, LocationAndProgramSection)
{
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    const std::string program = (dir_ / "bin" / "ovalis").string();
    // With an ordinary first argument, the file lives in an lmk folder under XDG_CONFIG_HOME.
    OpenIniFile({"somefile.lmk"}, program);
    EXPECT_FALSE(ExeFolderFlag());
    EXPECT_EQ((dir_ / "lmk" / "Ovalis.ini").string(), IniFile()->FileName());
    // WriteProgramSection creates the folder and the file, and stores kVersion as
    // Prog/ProgVersion.
    WriteProgramSection();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "lmk" / "Ovalis.ini"));
    EXPECT_EQ(kVersion, TIniFile((dir_ / "lmk" / "Ovalis.ini").string()).ReadString("Prog", "ProgVersion", ""));

    // '-e' as the first argument puts the file in the program's own folder, next to bin/ovalis.
    OpenIniFile({"-e"}, program);
    EXPECT_TRUE(ExeFolderFlag());
    EXPECT_EQ((dir_ / "bin" / "Ovalis.ini").string(), IniFile()->FileName());
    OpenIniFile({"x", "-E"}, program);
    EXPECT_FALSE(ExeFolderFlag()) << "only the first argument counts";
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
