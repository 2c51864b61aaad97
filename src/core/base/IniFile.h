// A Windows-style INI file: [sections] of key=value lines. Look-up of
// sections and keys ignores letter case; every write reaches the disk at once
// (through a temporary file renamed over the old one), keeping the file's
// other lines, their order and its line ends (CR LF or LF) as they were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovalis {

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const noexcept { return fileName_; }

    // The value with surrounding blanks removed, or def when the key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Keys of a section, in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;

    // These raise FileError when the file cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

private:
    struct Line {
        std::string text;  // without its line end
    };
    // [first, last) lines of a section's body; npos when absent.
    bool findSection(std::string_view section, std::size_t& header, std::size_t& end) const;
    std::size_t findKey(std::size_t from, std::size_t to, std::string_view key) const;
    void save() const;

    std::string fileName_;
    std::vector<Line> lines_;
    std::string eol_ = "\n";
};

} // namespace ovalis
