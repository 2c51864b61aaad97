// Owning lists of point arrays (the curves of a specimen). Counted from 0
// like the program's other lists; destroying a list destroys its arrays.
#pragma once

#include "base/OwningList.h"
#include "model/PointArrays.h"

#include <memory>
#include <type_traits>

namespace ovalis {

// Deep copy of a list of arrays: creates other when empty, else empties it;
// then appends a copy of every array, in order.
template <typename List>
void CopyArrayList(const List& from, std::unique_ptr<List>& other)
{
    if (!other)
        other = std::make_unique<List>();
    else
        other->Clear();
    for (int k = 0; k < from.Count(); ++k) {
        std::unique_ptr<std::remove_cvref_t<decltype(from.Items(k))>> copy;
        from.Items(k).CopyTo(copy);
        other->Add(std::move(copy));
    }
}

class TixyList : public OwningList<Tixy> {
public:
    void CopyTo(std::unique_ptr<TixyList>& other) const { CopyArrayList(*this, other); }
};

class TxyList : public OwningList<Txy> {
public:
    void CopyTo(std::unique_ptr<TxyList>& other) const { CopyArrayList(*this, other); }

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
