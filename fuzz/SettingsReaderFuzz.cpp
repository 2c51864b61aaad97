// Feeds arbitrary bytes to the settings-file reader as the run's settings,
// then reads and changes them the way the two programs do at start-up and
// later: every typed read, the plot options, the decimal character, writes,
// erased sections and keys. The program's own errors (a stored number that
// is none) are expected; anything else is a finding.
#include "FuzzSupport.h"

#include "base/Settings.h"
#include "plot/PlotOptions.h"

namespace {

using namespace ovalis;

// The sections and keys the programs use, and two of the input's own.
const char* const kSections[] = {"Prog", "Style", "Config", "Files", "WinPos", "Plt"};
const char* const kKeys[] = {"ProgName", "Name", "DecimalChar", "Directory", "lmkLstF", "Radius", "AxesStyle",
                             "PointFill", "BackgroundColor"};

template <typename Read>
void tolerate(Read read)
{
    try {
        read();
    } catch (const Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallSilentPlatform();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TIniFile& ini = UseIniFile(TIniFile::FromText(text));
    // A section and a key named by the input: its first line's first bytes.
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    const std::string ownSection(firstLine.substr(0, 8)), ownKey(firstLine.substr(firstLine.size() / 2, 8));

    ApplyNumberFormats();
    RememberedFolder();
    tolerate([] { TOptionsOrd options(kPlotSection); });
    for (const std::string& section : {std::string(kSections[0]), std::string(kSections[5]), ownSection}) {
        for (const std::string& key : ini.ReadSection(section)) {
            IniReadString(section, key, "");
            tolerate([&] { IniReadInt(section, key, 0); });
            tolerate([&] { IniReadByte(section, key, 0); });
            IniReadBool(section, key, false);
        }
    }
    for (const char* section : kSections)
        for (const char* key : kKeys)
            tolerate([&] { IniReadIntIn(section, key, 1, 0, 1000); });

    WriteProgramSection();
    IniWriteString(ownSection, ownKey, text.substr(0, 16));
    ini.DeleteKey(kSections[ownKey.size() % 6], ownKey);
    TOptionsOrd defaults(std::string{});
    defaults.name = kPlotSection;
    defaults.Save();
    ini.EraseSection(ownSection);
    IniReadString(ownSection, ownKey, "");
    CloseIniFile();
    return 0;
}
