// Writing a whole file so that a failed write never damages what was there:
// the text goes to a temporary file in the target's folder, which replaces
// the target only when everything was written.
#pragma once

#include <string>
#include <string_view>

namespace ovalis {

// Replaces (or creates) path with text. Raises FileError naming the file when
// it cannot be written; the target is then left exactly as it was and no
// temporary file remains. A symbolic link is followed: its target is replaced.
// A write-protected target is refused, as opening it for writing would be.
void WriteFileReplacing(const std::string& path, std::string_view text);

} // namespace ovalis
