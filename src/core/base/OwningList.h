// An ordered list that owns its elements, counted from 0 like the program's
// other lists: destroying the list destroys every element in order.
#pragma once

#include "base/Errors.h"

#include <memory>
#include <vector>

namespace ovalis {

template <typename T>
class OwningList {
public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }

    // A bad index raises the list-index error.
    T& Items(int k) { return *items_[checkedIndex(k)]; }
    const T& Items(int k) const { return *items_[checkedIndex(k)]; }

    // Appends and takes ownership; returns the stored element.
    T& Add(std::unique_ptr<T> item)
    {
        items_.push_back(std::move(item));
        return *items_.back();
    }

    void Clear() noexcept { items_.clear(); }

private:
    std::size_t checkedIndex(int k) const
    {
        if (k < 0 || k >= Count())
            throw ListIndexError(k);
        return static_cast<std::size_t>(k);
    }

    std::vector<std::unique_ptr<T>> items_;
};

} // namespace ovalis
