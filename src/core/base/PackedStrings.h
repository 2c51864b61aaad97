// Many short strings of outside input (the lines of a settings file, the
// labels of a matrix file) one after another in one buffer: each costs its
// characters and a 4-byte offset, where a std::string costs 32 bytes however
// short it is. A file of empty lines or one-letter labels then costs a few
// times its size, not forty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovalis {

class PackedStrings {
public:
    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    // Valid until the next change.
    std::string_view operator[](std::size_t i) const noexcept
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(chars_).substr(begin, ends_[i] - begin);
    }
    std::string_view back() const noexcept { return (*this)[size() - 1]; }

    // Room for `count` more strings, so that no growth of the offsets
    // doubles them on the way.
    void reserve(std::size_t count) { ends_.reserve(ends_.size() + count); }
    // At most 4 GB of characters in all; beyond, std::bad_alloc.
    void push_back(std::string_view s);
    void insert(std::size_t at, std::string_view s);
    void replace(std::size_t at, std::string_view s);
    // Strings [from, to).
    void erase(std::size_t from, std::size_t to);

    std::vector<std::string> Strings() const;

private:
    std::string chars_;
    std::vector<std::uint32_t> ends_; // string i ends at ends_[i]
};

} // namespace ovalis
