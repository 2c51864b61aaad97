// An ordered data set of specimens that owns them, counted from 0.
#pragma once

#include "model/Specimen.h"

#include <memory>
#include <vector>

namespace ovalis {

class TdataList {
public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TSpecimen& Items(int k) { return *items_.at(static_cast<std::size_t>(k)); }
    const TSpecimen& Items(int k) const { return *items_.at(static_cast<std::size_t>(k)); }

    // Appends and takes ownership; returns the stored specimen.
    TSpecimen& Add(std::unique_ptr<TSpecimen> specimen)
    {
        items_.push_back(std::move(specimen));
        return *items_.back();
    }
    void Clear() noexcept { items_.clear(); }

    // True when some specimen names an image file.
    bool AnyImages() const noexcept { return FAnyImages; }
    void setAnyImages(bool v) noexcept { FAnyImages = v; }
    bool FAnyImages = false;

    // print of every specimen, in order.
    void print(const AddProc& add, int width, int decimal) const;

    // Creates NewData when empty, else empties it; copies AnyImages and a deep
    // copy of every specimen, in order.
    void CopyTo(std::unique_ptr<TdataList>& NewData) const;

private:
    std::vector<std::unique_ptr<TSpecimen>> items_;
};

} // namespace ovalis
