// Path and letter-case helpers. Paths use the native "/" separator; a root
// keeps its separator.
#pragma once

#include <string>
#include <string_view>

namespace ovalis {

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
// ASCII letters only: file extensions and keywords, never the user's text.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

} // namespace ovalis
