// An ordered data set of specimens that owns them, counted from 0.
#pragma once

#include "base/OwningList.h"
#include "model/Specimen.h"

#include <memory>
#include <vector>

namespace ovalis {

class TdataList : public OwningList<TSpecimen> {
public:
    // True when some specimen names an image file.
    bool AnyImages() const noexcept { return FAnyImages; }
    void setAnyImages(bool v) noexcept { FAnyImages = v; }
    bool FAnyImages = false;

    // print of every specimen, in order.
    void print(const AddProc& add, int width, int decimal) const;

    // Creates NewData when empty, else empties it; copies AnyImages and a deep
    // copy of every specimen, in order.
    void CopyTo(std::unique_ptr<TdataList>& NewData) const;
};

} // namespace ovalis
