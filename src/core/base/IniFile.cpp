/*
 * Holds a settings file as its list of lines and edits them in place, so comments, blank lines,
 * key spelling and line endings survive a write. read() checks and loads the file, and parse()
 * splits it into lines_. Queries find a section with findSection and a key inside it with findKey,
 * comparing names without regard to ASCII case. Every edit ends in changed(), which saves the
 * whole text while kept_ holds. The first failure to read or save clears kept_ and reports its
 * reason through the OnStopKeeping handler; later edits stay in memory only.
 */
#include "base/IniFile.h"

#include "base/Errors.h"
#include "base/InputText.h"
#include "base/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace ovalis {

namespace {

std::string_view trim(std::string_view s)
{
    // Any byte at or below the space counts as blank, including tab and CR.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Case folding covers ASCII letters only.
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// "[name]" -> name; otherwise false.
bool sectionName(std::string_view line, std::string_view& name)
{
    line = trim(line);
    // Text after ']' is ignored, so "[name] ; note" still names a section.
    if (line.size() < 2 || line.front() != '[')
        return false;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = trim(line.substr(1, close - 1));
    return true;
}

// "key=value" -> key, value (both trimmed); comments and other lines: false.
bool keyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    const std::string_view t = trim(line);
    // A line starting with ';' or '[' is never a key, even if it contains '='.
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    // The first '=' splits the line, so "a=b=c" gives key a and value b=c.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return true;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) { read(); }

TIniFile TIniFile::FromText(std::string_view text)
{
    TIniFile ini;
    ini.parse(text);
    // Text given directly has no file to write back, so edits are never saved.
    ini.kept_ = false;
    return ini;
}

void TIniFile::read()
{
    // Looked at before it is opened: opening a pipe could wait for ever.
    struct stat st {};
    // A missing file is not a failure: kept_ stays set, and the first edit writes a new file.
    if (stat(fileName_.c_str(), &st) != 0)
        return; // none yet: the first write creates it
    if (!S_ISREG(st.st_mode))
        return stopKeeping(fileName_ + " is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > kStreamLimit)
        return stopKeeping(fileName_ + " is larger than 1 GB");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName_.c_str(), "rb"), &std::fclose);
    if (!file)
        return stopKeeping("Cannot open file \"" + fileName_ + "\". " + std::strerror(errno));
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 14];
    std::size_t got;
    // Reading stops once the limit is passed, which catches a file that grew after stat.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0 && text.size() <= kStreamLimit)
        text.append(chunk, got);
    if (std::ferror(file.get()))
        return stopKeeping("Cannot read file \"" + fileName_ + "\". " + std::strerror(errno));
    if (text.size() > kStreamLimit)
        return stopKeeping(fileName_ + " is larger than 1 GB");
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        // A NUL byte marks the file as not text; the line reported is the number of line ends
        // before the NUL plus one, so a NUL on the first line reports 1.
        const std::int64_t line = CountLineEnds(std::string_view(text).substr(0, nul), false) + 1;
        return stopKeeping(NotTextFileMessage(fileName_, line));
    }
    parse(text);
}

void TIniFile::parse(std::string_view text)
{
    // A UTF-8 byte order mark is no part of the first line; it is written
    // back as it was.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    bom_ = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (bom_)
        text.remove_prefix(kByteOrderMark.size());
    // If CRLF occurs anywhere, every line is saved with CRLF.
    if (text.find("\r\n") != std::string_view::npos)
        eol_ = "\r\n";
    lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    // A last line without '\n' is kept, and a final '\n' adds no empty line, so save(), which ends
    // each line with eol_, gives back the same text.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::size_t stop = end;
        // Only one CR before the '\n' is removed.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines_.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
}

void TIniFile::OnStopKeeping(std::function<void(const std::string&)> handler)
{
    onStopKeeping_ = std::move(handler);
    // A handler set after reading has already failed is called at once, so the reason is not
    // missed.
    if (!kept_ && onStopKeeping_)
        onStopKeeping_(notKeptReason_);
}

void TIniFile::stopKeeping(std::string reason)
{
    // Only the first reason is kept and reported; later failures are silent.
    if (!kept_)
        return;
    kept_ = false;
    notKeptReason_ = std::move(reason);
    if (onStopKeeping_)
        onStopKeeping_(notKeptReason_);
}

void TIniFile::changed()
{
    if (!kept_)
        return;
    // A failed save does not reach the caller of the edit; it turns saving off, and the change
    // lives on in lines_ only.
    try {
        save();
    } catch (const FileError& e) {
        stopKeeping(e.what());
    }
}

// The first section with a matching name wins; its keys end at the next header or at the end of
// the file, so a later section with the same name is not searched.
bool TIniFile::findSection(std::string_view section, std::size_t& header, std::size_t& end) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (sectionName(lines_[i], name) && equalsNoCase(name, section)) {
            header = i;
            end = i + 1;
            while (end < lines_.size() && !sectionName(lines_[end], name))
                ++end;
            return true;
        }
    }
    return false;
}

std::size_t TIniFile::findKey(std::size_t from, std::size_t to, std::string_view key) const
{
    for (std::size_t i = from; i < to; ++i) {
        std::string_view k, v;
        if (keyValue(lines_[i], k, v) && equalsNoCase(k, key))
            return i;
    }
    return std::string::npos;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    std::size_t header = 0, end = 0;
    if (!findSection(section, header, end))
        return std::string(def);
    const std::size_t at = findKey(header + 1, end, key);
    if (at == std::string::npos)
        return std::string(def);
    std::string_view k, v;
    keyValue(lines_[at], k, v);
    // A value in matching quotes loses them.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::int64_t TIniFile::LineOf(std::string_view section, std::string_view key) const
{
    std::size_t header = 0, end = 0;
    if (!findSection(section, header, end))
        return 0;
    const std::size_t at = findKey(header + 1, end, key);
    // Indexes in lines_ are 0-based, so one is added to give a 1-based line; 0 means not found.
    return at == std::string::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    std::size_t header = 0, end = 0;
    return findSection(section, header, end);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    std::size_t header = 0, end = 0;
    return findSection(section, header, end) && findKey(header + 1, end, key) != std::string::npos;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    std::size_t header = 0, end = 0;
    if (!findSection(section, header, end))
        return keys;
    for (std::size_t i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (keyValue(lines_[i], k, v))
            keys.emplace_back(k);
    }
    return keys;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string line = std::string(key) + "=" + std::string(value);
    std::size_t header = 0, end = 0;
    if (!findSection(section, header, end)) {
        // A new section is set apart from preceding text by one blank line.
        if (!lines_.empty() && !trim(lines_.back()).empty())
            lines_.push_back("");
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(line);
    } else {
        const std::size_t at = findKey(header + 1, end, key);
        if (at != std::string::npos) {
            // Keep the key as the file spells it.
            std::string_view k, v;
            keyValue(lines_[at], k, v);
            // Only the value changes; the key keeps the spelling and case used in the file.
            lines_.replace(at, std::string(k) + "=" + std::string(value));
        } else {
            // After the section's last non-empty line.
            std::size_t insert = end;
            // A new key goes before the blank lines that end the section, so the gap before the
            // next header stays below it.
            while (insert > header + 1 && trim(lines_[insert - 1]).empty())
                --insert;
            lines_.insert(insert, line);
        }
    }
    changed();
}

void TIniFile::EraseSection(std::string_view section)
{
    std::size_t header = 0, end = 0;
    bool erased = false;
    // Every section with that name is removed, not only the first, and the file is saved once.
    while (findSection(section, header, end)) {
        lines_.erase(header, end);
        erased = true;
    }
    if (erased)
        changed();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    std::size_t header = 0, end = 0;
    if (!findSection(section, header, end))
        return;
    const std::size_t at = findKey(header + 1, end, key);
    if (at == std::string::npos)
        return;
    // Only the first matching key in the section is removed.
    lines_.erase(at, at + 1);
    changed();
}

void TIniFile::save() const
{
    // A byte order mark read from the file is written back in front of the first line.
    std::string text = bom_ ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i];
        text += eol_;
    }
    try {
        WriteFileReplacing(fileName_, text);
    } catch (const SaveError& e) {
        // The SaveError code is an errno value, turned into text by strerror.
        throw FileError("Cannot write the settings file " + fileName_ + ": " + std::strerror(e.code()));
    }
}

} // namespace ovalis
