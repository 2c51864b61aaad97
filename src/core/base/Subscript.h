// The one subscript check of every container: 1-based subscripts, tested on
// every access at the container boundary, failing with the program's
// two-line message "subscript out of bounds in" LF <label><subscripts>.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace ovalis {

// Builds the message and raises ElmkException. suffix follows the subscripts
// (the matrix adds its comment there).
[[noreturn]] void ThrowSubscriptError(std::string_view label,
                                      std::initializer_list<long long> subscripts,
                                      std::string_view suffix = {});

// 1 <= i <= n
constexpr bool InRange(long long i, long long n) noexcept { return i >= 1 && i <= n; }

template <typename... Index>
inline void CheckSubscript(bool valid, std::string_view label, Index... subscripts)
{
    if (!valid) [[unlikely]]
        ThrowSubscriptError(label, {static_cast<long long>(subscripts)...});
}

} // namespace ovalis
