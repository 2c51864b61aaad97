/*
 * Small helpers that work on copies of path strings, split only at '/', plus ASCII case changes.
 * FolderExists is the only one that asks the filesystem.
 */
#include "base/Paths.h"

#include <filesystem>
#include <system_error>

namespace ovalis {

bool FolderExists(const std::string& path)
{
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path give false rather than throw. An
    // empty path is false before the filesystem is asked.
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string StripTrailingBackslash(const std::string& path)
{
    // Requiring size above 1 keeps "/" whole. Only one separator goes, so "a//" becomes "a/".
    if (path.size() > 1 && path.back() == kPathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

std::string TidyPath(const std::string& path)
{
    std::size_t b = 0, e = path.size();
    // The cast to unsigned char keeps bytes above 127, so only spaces and control characters are
    // trimmed.
    while (b < e && static_cast<unsigned char>(path[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(path[e - 1]) <= ' ')
        --e;
    std::string out;
    out.reserve(e - b);
    for (std::size_t i = b; i < e; ++i) {
        out += path[i];
        // Skipping the second of a pair gives "a///b" → "a//b".
        if (path[i] == kPathDelim && i + 1 < e && path[i + 1] == kPathDelim)
            ++i;
    }
    return out;
}

std::string ExtractFilePath(const std::string& path)
{
    const std::size_t slash = path.rfind(kPathDelim);
    // "dir/f.txt" gives "dir/", and "f.txt" gives "".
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
    // Only the name is searched, so "a.b/c" has no extension, and ".cfg" is all extension.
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

} // namespace ovalis
