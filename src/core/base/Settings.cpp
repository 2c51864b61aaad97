/*
 * Keeps one settings file open for the whole program, and every read and write of a setting goes
 * through it. Reads fall back to the caller's default when no file is open, and writes are then
 * dropped. Numeric reads come in three kinds: IniReadInt and IniReadByte throw an error that
 * points at the key's line, IniReadIntIn throws for a value out of range, and IniReadIntOr returns
 * the default and queues a warning. TakeSettingsWarnings hands out the queued warnings and empties
 * the queue.
 */
#include "base/Settings.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/InputText.h"
#include "base/Paths.h"
#include "base/ProgramInfo.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <tuple>

namespace ovalis {

namespace {

// Replaced by UseIniFile and emptied by CloseIniFile; a reference returned earlier dangles after
// either.
std::unique_ptr<TIniFile> gIni;
bool gExeFolder = false;
// Filled by warnAbout, emptied only by TakeSettingsWarnings.
std::vector<SettingsWarning> gWarnings;

// A stored value of key that is not used; the default is.
void warnAbout(std::string_view section, std::string_view key, const std::string& message)
{
    // With no file open, the warning carries an empty place.
    ErrorPlace place;
    if (gIni)
        place = {gIni->FileName(), gIni->LineOf(section, key), 0, {}};
    gWarnings.push_back({message, std::move(place)});
}

// The value of key made into a number by convert; an error that the value
// causes names the settings file and the key's line.
template <typename Convert>
auto convertedValue(std::string_view section, std::string_view key, std::string_view def, Convert convert)
{
    const std::string text = IniReadString(section, key, def);
    try {
        return convert(text);
    } catch (Error& e) {
        // A place the converter already set is kept; only an error without one is tied to this
        // key's line.
        if (gIni && e.Place().file.empty())
            e.Place() = {gIni->FileName(), gIni->LineOf(section, key), 0, {}};
        throw;
    }
}

} // namespace

std::string IniFolder(bool exeFolder, const std::string& programPath)
{
    if (exeFolder)
        return StripTrailingBackslash(ExtractFilePath(programPath));
    std::string base;
    // An empty variable counts as unset, so the next source is tried.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    return base + "/lmk";
}

TIniFile& OpenIniFile(const std::vector<std::string>& args, const std::string& programPath)
{
    // Only the first argument is looked at, in any case: "-e" also selects the program's own
    // folder.
    gExeFolder = !args.empty() && UpperCase(args.front()) == "-E";
    const std::string folder = IniFolder(gExeFolder, programPath);
    std::error_code ec;
    // A folder that cannot be made is not reported here; the error code is dropped.
    std::filesystem::create_directories(folder, ec);
    return OpenIniFileAt(TidyPath(folder + "/" + kProgramName + ".ini"));
}

TIniFile& OpenIniFileAt(const std::string& path) { return UseIniFile(TIniFile(path)); }

TIniFile& UseIniFile(TIniFile ini)
{
    // The file held before is destroyed here.
    gIni = std::make_unique<TIniFile>(std::move(ini));
    return *gIni;
}

TIniFile* IniFile() noexcept { return gIni.get(); }

void CloseIniFile() noexcept { gIni.reset(); }

bool ExeFolderFlag() noexcept { return gExeFolder; }

void WriteProgramSection()
{
    IniWriteString("Prog", "ProgName", kProgramName);
    IniWriteString("Prog", "ProgVersion", kVersion);
    IniWriteString("Prog", "CopyYear", kCopyYear);
    IniWriteString("Prog", "Bits", kBitsLabel);
}

std::string IniReadString(std::string_view section, std::string_view key, std::string_view def)
{
    return gIni ? gIni->ReadString(section, key, def) : std::string(def);
}

void IniWriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (gIni)
        gIni->WriteString(section, key, value);
}

std::int32_t IniReadInt(std::string_view section, std::string_view key, std::int32_t def)
{
    // The default goes through the same text path, so a missing key converts back to def.
    return convertedValue(section, key, std::to_string(def), [](const std::string& t) { return StrToInt(t); });
}

std::int32_t IniReadIntIn(std::string_view section, std::string_view key, std::int32_t def, std::int32_t low,
                          std::int32_t high)
{
    return convertedValue(section, key, std::to_string(def), [&](const std::string& t) {
        const std::int32_t v = StrToInt(t);
        if (v < low || v > high)
            throw ConversionError(Format("'%d' is not a valid value for %s (%d to %d)", {v, key, low, high}));
        return v;
    });
}

std::int32_t IniReadIntOr(std::string_view section, std::string_view key, std::int32_t def, std::int32_t low,
                          std::int32_t high)
{
    const std::string text = IniReadString(section, key, std::to_string(def));
    // For key "Size", range 1 to 10 and default 5, a stored "12" warns "'12' is not a valid value
    // for Size (1 to 10); the default 5 is used" and returns 5.
    const std::string tail = Format(" for %s (%d to %d); the default %d is used", {key, low, high, def});
    std::int32_t v = 0;
    // Only a ConversionError becomes a warning; any other error still propagates.
    try {
        v = StrToInt(text);
    } catch (const ConversionError& e) {
        warnAbout(section, key, e.what() + tail);
        return def;
    }
    if (v < low || v > high) {
        warnAbout(section, key, Format("'%d' is not a valid value", {v}) + tail);
        return def;
    }
    return v;
}

void IniWriteInt(std::string_view section, std::string_view key, std::int32_t value)
{
    IniWriteString(section, key, std::to_string(value));
}

std::uint8_t IniReadByte(std::string_view section, std::string_view key, std::uint8_t def)
{
    return convertedValue(section, key, std::to_string(def), [](const std::string& t) {
        const std::int32_t v = StrToInt(t);
        if (v < 0 || v > 255)
            throw RangeError();
        return static_cast<std::uint8_t>(v);
    });
}

void IniWriteByte(std::string_view section, std::string_view key, std::uint8_t value)
{
    IniWriteInt(section, key, value);
}

bool IniReadBool(std::string_view section, std::string_view key, bool def)
{
    // A missing key yields "1" or "0", which TextToBool maps back to def.
    return TextToBool(IniReadString(section, key, def ? "1" : "0"));
}

void IniWriteBool(std::string_view section, std::string_view key, bool value)
{
    IniWriteString(section, key, BoolToText(value));
}

bool TextToBool(std::string_view text)
{
    const std::string up = UpperCase(text);
    // "TRUE" and "YES" match in any case, but "1" only as it stands; anything else, "0" and "on"
    // included, is false.
    return up == "TRUE" || up == "YES" || text == "1";
}

std::string BoolToText(bool value) { return value ? "True" : "False"; }

char ApplyNumberFormats()
{
    SetDecimalChar('.');
    const std::string stored = IniReadString("Config", "DecimalChar", ".");
    // Only the first character is looked at, so ",x" selects ',' with no warning, and an empty
    // value selects '.' quietly.
    SetDecimalChar(!stored.empty() && stored[0] == ',' ? ',' : '.');
    if (!stored.empty() && stored[0] != ',' && stored[0] != '.')
        warnAbout("Config", "DecimalChar",
                  "'" + Excerpt(stored)
                      + "' is not a valid value for DecimalChar (\".\" or \",\"); the default \".\" is used");
    return DecimalChar();
}

std::vector<SettingsWarning> TakeSettingsWarnings()
{
    std::vector<SettingsWarning> taken;
    // The swap leaves the queue empty for the warnings of a later reading.
    taken.swap(gWarnings);
    // In the order of the file, as a reader looks for them.
    std::stable_sort(taken.begin(), taken.end(), [](const SettingsWarning& a, const SettingsWarning& b) {
        // Warnings without a file have an empty name and come first; warnings on one line keep the
        // order they were made in.
        return std::tie(a.place.file, a.place.line) < std::tie(b.place.file, b.place.line);
    });
    return taken;
}

// Stored by RememberFolderOf as the chosen file's path; read back without its trailing backslash.
std::string RememberedFolder() { return StripTrailingBackslash(IniReadString("Files", "Directory", "")); }

void RememberFolderOf(const std::string& chosenFile)
{
    IniWriteString("Files", "Directory", ExtractFilePath(chosenFile));
}

} // namespace ovalis
