// Owning lists of point arrays (the curves of a specimen). Counted from 0
// like the program's other lists; destroying a list destroys its arrays.
#pragma once

#include "model/PointArrays.h"

#include <memory>
#include <vector>

namespace ovalis {

template <typename Array>
class OwningArrayList {
public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    Array& Items(int k) { return *items_.at(static_cast<std::size_t>(k)); }
    const Array& Items(int k) const { return *items_.at(static_cast<std::size_t>(k)); }

    // Appends and takes ownership; returns the stored array.
    Array& Add(std::unique_ptr<Array> item)
    {
        items_.push_back(std::move(item));
        return *items_.back();
    }

    void Clear() noexcept { items_.clear(); }

    // Creates other when empty, else empties it; then appends a deep copy of
    // every array, in order.
    template <typename List>
    void CopyTo(std::unique_ptr<List>& other) const
    {
        if (!other)
            other = std::make_unique<List>();
        else
            other->Clear();
        for (const auto& item : items_) {
            std::unique_ptr<Array> copy;
            item->CopyTo(copy);
            other->Add(std::move(copy));
        }
    }

private:
    std::vector<std::unique_ptr<Array>> items_;
};

class TixyList : public OwningArrayList<Tixy> {
public:
    void CopyTo(std::unique_ptr<TixyList>& other) const { OwningArrayList::CopyTo(other); }
};

class TxyList : public OwningArrayList<Txy> {
public:
    void CopyTo(std::unique_ptr<TxyList>& other) const { OwningArrayList::CopyTo(other); }

    // Creates other when empty (a given list is not emptied) and appends the
    // integer copy of every array, in order.
    void CopyToInt(std::unique_ptr<TixyList>& other) const
    {
        if (!other)
            other = std::make_unique<TixyList>();
        for (int k = 0; k < Count(); ++k) {
            std::unique_ptr<Tixy> copy;
            Items(k).CopyToInt(copy);
            other->Add(std::move(copy));
        }
    }
};

} // namespace ovalis
