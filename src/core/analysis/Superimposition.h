// The two superimpositions of the compute command: the generalized least
// squares fit to an iterated consensus, and the fit of every specimen to a
// given reference. Both normalise the data specimens in place, build a new
// AlignedSet, project it into the tangent space at the target, print their
// progress and the target, and drive the gauge.
#pragma once

#include "analysis/Methods.h"
#include "analysis/Progress.h"
#include "base/AddProc.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/Specimen.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ovalis {

// The cause that follows "Invalid floating point operation" for a specimen
// whose landmarks all lie at one point.
inline constexpr const char* kLandmarksCoincide = "its landmarks all coincide: its centroid size is 0";

// The landmarks (numbered from 1) of each data specimen that hold no
// coordinates (NaN) as read: the superimposition estimates them.
using MissingLandmarks = std::vector<std::vector<std::int32_t>>;
MissingLandmarks FindMissing(const TdataList& data);

// The workspace items a superimposition reads and writes.
struct SuperimpositionItems {
    TdataList& DataSet;
    std::unique_ptr<TSpecimen>& Reference;
    std::unique_ptr<TdataList>& AlignedSet;
    ScalingMethod Scaling;
    ProjectionMethod Projection;
    // The files the data and the reference came from: an error caused by
    // one specimen names it (ErrorPlace) with its file.
    std::string_view DataFile = {};
    std::string_view ReferenceFile = {};
    // Receives the number of iterations run (0 for a fit to a given
    // reference); may be null.
    int* Iterations = nullptr;
    // The missing landmarks of the data specimens as read; null (or not one
    // list per specimen): those that hold NaN now. Their estimates stay in
    // the data specimens, where the distances read them.
    const MissingLandmarks* Missing = nullptr;
    // The table of centroid sizes, one row per data specimen: a row that
    // holds no number (a specimen with missing landmarks as read) receives
    // the size with the estimates, times the scale when that is not 0.
    Tmatrix* CentroidSizes = nullptr;
};

// Replaces AlignedSet and Reference (the final consensus, "Consensus
// configuration"). principalAxes receives the axes of the last rotation.
// Returns false after running out of memory (shown with ErrorBox; AlignedSet
// and Reference are then absent); other errors pass to the caller, naming the
// specimen whose normalisation or fit failed.
bool GeneralizedAlignment(const SuperimpositionItems& items, std::unique_ptr<Tmatrix>& principalAxes,
                          const AddProc& add, GaugeDisplay& gauge);

// Reference must exist: it is normalised and rotated to its principal axes
// in place. Replaces AlignedSet. Returns false after running out of memory
// (AlignedSet is then absent); other errors pass to the caller.
bool AlignWithReference(const SuperimpositionItems& items, std::unique_ptr<Tmatrix>& principalAxes,
                        const AddProc& add, GaugeDisplay& gauge);

} // namespace ovalis
