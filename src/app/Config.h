// Configuration and helpers shared by the programs and windows: the program
// constants, the one INI file of a run and typed access to it, the number
// and date formats, and path helpers.
#pragma once

#include "app/IniFile.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovalis {

// ---- program constants ----------------------------------------------------
inline constexpr const char* kProgramName = "Ovalis";
inline constexpr const char* kVersion = "1.36";
inline constexpr const char* kCopyYear = "2021";
inline constexpr const char* kBitsLabel = "";
inline constexpr const char* kApplicationTitle = "Ovalis -- is shape variation small?";
// "Ovalis ver. 1.36", a space and the bits label.
std::string MainWindowCaption();

// ---- the INI file of the run ------------------------------------------------
// Sets the "-E" flag from the first argument (args excludes the program
// path), finds the folder (next to programPath with "-E", else
// $XDG_CONFIG_HOME or ~/.config, followed by /lmk), creates it with its
// parents and opens "Ovalis.ini" there. Replaces an INI object opened before.
TIniFile& OpenIniFile(const std::vector<std::string>& args, const std::string& programPath);
// Opens the INI file at an explicit path (tests, tools).
TIniFile& OpenIniFileAt(const std::string& path);
// The INI object of the run, or nullptr before OpenIniFile / after CloseIniFile.
TIniFile* IniFile() noexcept;
void CloseIniFile() noexcept;
// True when the first argument was "-E" in any letter case.
bool ExeFolderFlag() noexcept;
// The folder the INI file lives in, for the given flag and program path.
std::string IniFolder(bool exeFolder, const std::string& programPath);

// Section "Prog": ProgName, ProgVersion, CopyYear, Bits.
void WriteProgramSection();

// Typed access to the run's INI file. Without an INI object the reads return
// their default and the writes do nothing. A stored integer that is not one
// raises ConversionError.
std::int32_t IniReadInt(std::string_view section, std::string_view key, std::int32_t def);
void IniWriteInt(std::string_view section, std::string_view key, std::int32_t value);
std::uint8_t IniReadByte(std::string_view section, std::string_view key, std::uint8_t def);
void IniWriteByte(std::string_view section, std::string_view key, std::uint8_t value);
bool IniReadBool(std::string_view section, std::string_view key, bool def);
void IniWriteBool(std::string_view section, std::string_view key, bool value);
std::string IniReadString(std::string_view section, std::string_view key, std::string_view def);
void IniWriteString(std::string_view section, std::string_view key, std::string_view value);

// True for "TRUE" and "YES" in any letter case and for "1".
bool TextToBool(std::string_view text);
// "True" or "False".
std::string BoolToText(bool value);

// ---- number and date formats ------------------------------------------------
// Decimal character from [Config] DecimalChar ("." unless it starts with ",");
// the list separator follows. Returns the decimal character now in force.
char ApplyNumberFormats();

// The short date format of the report header (day, month, year letters as
// d, dd, m, mm, yy, yyyy) and the long time format (h, hh, n, nn, s, ss).
const std::string& ShortDateFormat() noexcept;
void SetShortDateFormat(std::string format);
const std::string& LongTimeFormat() noexcept;
// Inserts "yy" at the first "yy" (or at the start), so a two-letter year
// shows four digits.
void WidenShortDateFormat();
// Formats a time with such a format; three or more y show the four-digit year.
std::string FormatDateTime(std::string_view format, const std::tm& t);

// ---- paths ------------------------------------------------------------------
inline constexpr char kPathDelim = '/';
bool FolderExists(const std::string& path);
// Removes a final separator unless the path is a root ("/").
std::string StripTrailingBackslash(const std::string& path);
// Trims blanks and control characters, then turns each pair of separators
// (left to right, without overlap) into one.
std::string TidyPath(const std::string& path);
// The folder part of a path with its trailing separator ("" without one).
std::string ExtractFilePath(const std::string& path);
// The name without its folder.
std::string ExtractFileName(const std::string& path);
// The extension from the last "." of the name, with the dot ("" without one).
std::string ExtractFileExt(const std::string& path);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// The remembered data folder ([Files] Directory): read with a trailing
// separator removed, written as the folder of a chosen file.
std::string RememberedFolder();
void RememberFolderOf(const std::string& chosenFile);

} // namespace ovalis
