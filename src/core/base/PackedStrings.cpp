/*
 * Keeps strings in one character buffer, with ends_ holding where each ends, so string i spans
 * from ends_[i-1] (0 for the first) to ends_[i]. Each edit changes chars_, then moves the end of
 * every later string by the change in length.
 */
#include "base/PackedStrings.h"

#include <limits>
#include <new>

namespace ovalis {

namespace {

// Offsets are 32-bit, so a total beyond their range throws before anything changes.
void requireRoom(std::size_t chars)
{
    if (chars > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
}

} // namespace

void PackedStrings::push_back(std::string_view s)
{
    requireRoom(chars_.size() + s.size());
    chars_.append(s);
    ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
}

void PackedStrings::insert(std::size_t at, std::string_view s)
{
    requireRoom(chars_.size() + s.size());
    const std::uint32_t begin = at == 0 ? 0 : ends_[at - 1];
    chars_.insert(begin, s);
    // Inserting "ab" at 1 with ends {3,5}: begin is 3, ends become {3,3,5}, then +2 from index 1
    // gives {3,5,7}.
    ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(at), begin);
    for (std::size_t i = at; i < ends_.size(); ++i)
        ends_[i] += static_cast<std::uint32_t>(s.size());
}

void PackedStrings::replace(std::size_t at, std::string_view s)
{
    const std::string_view old = (*this)[at];
    requireRoom(chars_.size() - old.size() + s.size());
    const std::uint32_t begin = at == 0 ? 0 : ends_[at - 1];
    chars_.replace(begin, old.size(), s);
    // Negative when the string shrinks; the addition then wraps back into 32 bits.
    const std::int64_t shift = static_cast<std::int64_t>(s.size()) - static_cast<std::int64_t>(old.size());
    for (std::size_t i = at; i < ends_.size(); ++i)
        ends_[i] = static_cast<std::uint32_t>(ends_[i] + shift);
}

// Removes strings [from, to) and moves later ends down by their combined length.
void PackedStrings::erase(std::size_t from, std::size_t to)
{
    if (from >= to)
        return;
    const std::uint32_t begin = from == 0 ? 0 : ends_[from - 1];
    const std::uint32_t removed = ends_[to - 1] - begin;
    chars_.erase(begin, removed);
    ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(from), ends_.begin() + static_cast<std::ptrdiff_t>(to));
    for (std::size_t i = from; i < ends_.size(); ++i)
        ends_[i] -= removed;
}

std::vector<std::string> PackedStrings::Strings() const
{
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        out.emplace_back((*this)[i]);
    return out;
}

} // namespace ovalis
