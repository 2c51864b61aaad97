// The run's settings file (Ovalis.ini) and typed access to it: where it
// lives, the "Prog" section, the decimal character and the remembered data
// folder. Without an open settings file reads return their defaults and
// writes do nothing.
#pragma once

#include "base/Errors.h"
#include "base/IniFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovalis {

// Sets the "-E" flag from the first argument (args excludes the program
// path), finds the folder (next to programPath with "-E", else
// $XDG_CONFIG_HOME or ~/.config, followed by /lmk), creates it with its
// parents and opens "Ovalis.ini" there. Replaces an INI object opened before.
TIniFile& OpenIniFile(const std::vector<std::string>& args, const std::string& programPath);
// Opens the INI file at an explicit path (tests, tools).
TIniFile& OpenIniFileAt(const std::string& path);
// Makes ini the run's settings (tests, fuzzing).
TIniFile& UseIniFile(TIniFile ini);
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
// As IniReadInt for a value that must lie in [low, high]; one outside raises
// ConversionError naming the key and the range.
std::int32_t IniReadIntIn(std::string_view section, std::string_view key, std::int32_t def, std::int32_t low,
                          std::int32_t high);
// As IniReadIntIn, but a stored text that is no integer, or a value outside
// [low, high], is not used: def is, and a warning naming the key, the range
// and the default is kept for TakeSettingsWarnings.
std::int32_t IniReadIntOr(std::string_view section, std::string_view key, std::int32_t def, std::int32_t low,
                          std::int32_t high);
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

// Decimal character from [Config] DecimalChar ("." unless it starts with ",");
// the list separator follows. Returns the decimal character now in force. A
// value that starts with another character leaves a warning.
char ApplyNumberFormats();

// A stored setting that was not used, and where it lies (the settings file
// and the key's line).
struct SettingsWarning {
    std::string message;
    ErrorPlace place;
};
// The warnings left by the reads since the last call, by their line in the
// settings file; each program shows them as its warnings.
std::vector<SettingsWarning> TakeSettingsWarnings();

// The remembered data folder ([Files] Directory): read with a trailing
// separator removed, written as the folder of a chosen file.
std::string RememberedFolder();
void RememberFolderOf(const std::string& chosenFile);

} // namespace ovalis
