/*
 * Holds the run's settings in one process-wide INI object, gIni. IniReadString and IniWriteString
 * are the only paths to it: without an opened file, reads return their defaults and writes do
 * nothing, so OpenIniFile or OpenIniFileAt must come first for stored values to count. The
 * integer, byte and bool accessors are layered over the string pair. The file also keeps the short
 * date format as mutable shared state, formats dates with Delphi-style letters, and splits and
 * tidies paths using '/' as the separator.
 */
#include "app/Config.h"

#include "model/Errors.h"
#include "model/Format.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ovalis {

namespace {

std::unique_ptr<TIniFile> gIni;
bool gExeFolder = false;
std::string gShortDate = "dd/mm/yy";
const std::string gLongTime = "hh:nn:ss";

std::string twoDigits(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

} // namespace

std::string MainWindowCaption() { return std::string("Ovalis ver. ") + kVersion + " " + kBitsLabel; }

// ---- INI file ---------------------------------------------------------------

std::string IniFolder(bool exeFolder, const std::string& programPath)
{
    if (exeFolder)
        return StripTrailingBackslash(ExtractFilePath(programPath));
    std::string base;
    // The env lookups use if-initialisers; when neither variable is set or both are empty, base
    // stays empty and the result is "/lmk".
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    return base + "/lmk";
}

TIniFile& OpenIniFile(const std::vector<std::string>& args, const std::string& programPath)
{
    // Only the first argument is compared, after upper-casing, so "-e" also selects the program's
    // folder.
    gExeFolder = !args.empty() && UpperCase(args.front()) == "-E";
    const std::string folder = IniFolder(gExeFolder, programPath);
    std::error_code ec;
    // The error_code overload keeps an existing folder, or a failure to create one, from throwing;
    // opening goes ahead either way.
    std::filesystem::create_directories(folder, ec);
    return OpenIniFileAt(TidyPath(folder + "/" + kProgramName + ".ini"));
}

TIniFile& OpenIniFileAt(const std::string& path)
{
    // Assigning a new object destroys the one opened before, so any reference returned earlier no
    // longer refers to a live object.
    gIni = std::make_unique<TIniFile>(path);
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
    // The default is passed as text so that a missing key and a stored value go through the same
    // StrToInt conversion.
    return StrToInt(IniReadString(section, key, std::to_string(def)));
}

void IniWriteInt(std::string_view section, std::string_view key, std::int32_t value)
{
    IniWriteString(section, key, std::to_string(value));
}

std::uint8_t IniReadByte(std::string_view section, std::string_view key, std::uint8_t def)
{
    const std::int32_t v = IniReadInt(section, key, def);
    // For example, a stored 300 or -1 raises RangeError instead of wrapping to a byte.
    if (v < 0 || v > 255)
        throw RangeError();
    return static_cast<std::uint8_t>(v);
}

void IniWriteByte(std::string_view section, std::string_view key, std::uint8_t value)
{
    IniWriteInt(section, key, value);
}

bool IniReadBool(std::string_view section, std::string_view key, bool def)
{
    return TextToBool(IniReadString(section, key, def ? "1" : "0"));
}

void IniWriteBool(std::string_view section, std::string_view key, bool value)
{
    IniWriteString(section, key, BoolToText(value));
}

bool TextToBool(std::string_view text)
{
    const std::string up = UpperCase(text);
    // The "1" test uses the original text; any other value, including "0" or an empty string,
    // reads as false.
    return up == "TRUE" || up == "YES" || text == "1";
}

std::string BoolToText(bool value) { return value ? "True" : "False"; }

// ---- formats ------------------------------------------------------------------

char ApplyNumberFormats()
{
    SetDecimalChar('.');
    const std::string stored = IniReadString("Config", "DecimalChar", ".");
    // Only a stored value beginning with a comma switches to ','; anything else, including an
    // empty value, gives '.'.
    SetDecimalChar(!stored.empty() && stored[0] == ',' ? ',' : '.');
    return DecimalChar();
}

const std::string& ShortDateFormat() noexcept { return gShortDate; }

void SetShortDateFormat(std::string format) { gShortDate = std::move(format); }

const std::string& LongTimeFormat() noexcept { return gLongTime; }

void WidenShortDateFormat()
{
    std::string f = UpperCase(gShortDate);
    const std::size_t at = f.find("YY");
    // The position is found in an upper-cased copy, so "dd/mm/YY" also matches. For example,
    // "dd/mm/yy" becomes "dd/mm/yyyy"; with no year letters, "yy" is prepended.
    gShortDate.insert(at == std::string::npos ? 0 : at, "yy");
}

std::string FormatDateTime(std::string_view format, const std::tm& t)
{
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        // Or-ing 0x20 folds ASCII capitals to lower case, so "DD" and "dd" count as the same run.
        const char c = static_cast<char>(format[i] | 0x20);  // lower case letters
        std::size_t run = 1;
        while (i + run < format.size() && static_cast<char>(format[i + run] | 0x20) == c)
            ++run;
        switch (c) {
        case 'y':
            // A run of one or two y gives the year modulo 100, and three or more the full year:
            // 2021 prints as "21" or "2021".
            out += run >= 3 ? std::to_string(t.tm_year + 1900) : twoDigits((t.tm_year + 1900) % 100);
            break;
        case 'm':
            out += run >= 2 ? twoDigits(t.tm_mon + 1) : std::to_string(t.tm_mon + 1);
            break;
        case 'd':
            out += run >= 2 ? twoDigits(t.tm_mday) : std::to_string(t.tm_mday);
            break;
        case 'h':
            out += run >= 2 ? twoDigits(t.tm_hour) : std::to_string(t.tm_hour);
            break;
        // n stands for minutes, so m always means month: "hh:nn:ss" at 9:05:07 gives "09:05:07".
        case 'n':
            out += run >= 2 ? twoDigits(t.tm_min) : std::to_string(t.tm_min);
            break;
        case 's':
            out += run >= 2 ? twoDigits(t.tm_sec) : std::to_string(t.tm_sec);
            break;
        default:
            // Any other run is copied as written, with its original case, so separators such as
            // "/" or ":" pass through.
            out.append(format.substr(i, run));
            break;
        }
        i += run;
    }
    return out;
}

// ---- paths --------------------------------------------------------------------

bool FolderExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string StripTrailingBackslash(const std::string& path)
{
    // The size test keeps a lone "/" as it is; "a/b/" becomes "a/b".
    if (path.size() > 1 && path.back() == kPathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

std::string TidyPath(const std::string& path)
{
    std::size_t b = 0, e = path.size();
    // Every byte up to and including the space counts as blank, so tabs and newlines are trimmed
    // at both ends.
    while (b < e && static_cast<unsigned char>(path[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(path[e - 1]) <= ' ')
        --e;
    std::string out;
    out.reserve(e - b);
    for (std::size_t i = b; i < e; ++i) {
        out += path[i];
        // Skipping one delimiter after each kept one halves a run, so "a//b" becomes "a/b" but
        // "a///b" becomes "a//b".
        if (path[i] == kPathDelim && i + 1 < e && path[i + 1] == kPathDelim)
            ++i;
    }
    return out;
}

std::string ExtractFilePath(const std::string& path)
{
    const std::size_t slash = path.rfind(kPathDelim);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const std::size_t slash = path.rfind(kPathDelim);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    // The dot is searched in the name only, so a dot in a folder name is never taken: "dir.x/file"
    // has no extension.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string UpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

std::string LowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

std::string RememberedFolder() { return StripTrailingBackslash(IniReadString("Files", "Directory", "")); }

void RememberFolderOf(const std::string& chosenFile)
{
    // Stored with its trailing separator; RememberedFolder strips it when read.
    IniWriteString("Files", "Directory", ExtractFilePath(chosenFile));
}

} // namespace ovalis
