// A Windows-style INI file: [sections] of key=value lines. Look-up of
// sections and keys ignores letter case; every write reaches the disk at once
// (through a temporary file renamed over the old one), keeping the file's
// other lines, their order and its line ends (CR LF or LF) as they were.
//
// Settings that cannot be kept do not stop the program: a file that cannot
// be read as text is left alone and the settings start empty, and a write
// that fails leaves its change in memory; from then on nothing is written,
// and the owner is told once why.
#pragma once

#include "base/PackedStrings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovalis {

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty one. A file
    // that is not a regular one, holds a byte 0, is larger than
    // kStreamLimit or fails to read is not used, and the settings are not
    // kept.
    explicit TIniFile(std::string fileName);
    // The settings of text, kept in memory only (tests, fuzzing).
    static TIniFile FromText(std::string_view text);

    const std::string& FileName() const noexcept { return fileName_; }

    // True while every change reaches the file.
    bool Kept() const noexcept { return kept_; }
    // Why the settings are not kept (empty while they are).
    const std::string& NotKeptReason() const noexcept { return notKeptReason_; }
    // handler(reason) runs once when the settings stop being kept, at once
    // when they are not kept already.
    void OnStopKeeping(std::function<void(const std::string&)> handler);

    // The value with surrounding blanks removed, or def when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The 1-based line of the key in the file, or 0 when it is missing.
    std::int64_t LineOf(std::string_view section, std::string_view key) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Keys of a section, in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;

    // Changes that reach the file at once while the settings are kept; one
    // that cannot be written stops keeping them.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

private:
    TIniFile() = default;

    // [first, last) lines of a section's body; npos when absent.
    bool findSection(std::string_view section, std::size_t& header, std::size_t& end) const;
    std::size_t findKey(std::size_t from, std::size_t to, std::string_view key) const;
    void read();
    void parse(std::string_view text);
    void changed();
    void stopKeeping(std::string reason);
    void save() const;

    std::string fileName_;
    PackedStrings lines_; // without their line ends
    std::string eol_ = "\n";
    bool bom_ = false; // the file begins with a UTF-8 byte order mark
    bool kept_ = true;
    std::string notKeptReason_;
    std::function<void(const std::string&)> onStopKeeping_;
};

} // namespace ovalis
