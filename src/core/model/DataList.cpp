/*
 * Prints every specimen in list order through one sink. Deep-copies the set into a target list,
 * reusing the target object when it already exists and emptying it first.
 */
#include "model/DataList.h"

namespace ovalis {

void TdataList::print(const AddProc& add, int width, int decimal) const
{
    for (int k = 0; k < Count(); ++k)
        Items(k).print(add, width, decimal);
}

void TdataList::CopyTo(std::unique_ptr<TdataList>& NewData) const
{
    if (!NewData)
        NewData = std::make_unique<TdataList>();
    else
        NewData->Clear();
    NewData->FAnyImages = FAnyImages;
    for (int k = 0; k < Count(); ++k) {
        const TSpecimen& s = Items(k);
        auto copy = std::make_unique<TSpecimen>(s.nLM(), s.nDims());
        s.CopyTo(copy);
        NewData->Add(std::move(copy));
    }
}

} // namespace ovalis
