// Reading landmark files: keyword lines (LM, LM3, CURVES, OUTLINES, IMAGE,
// ID, COMMENT, VARIABLES, SCALE) and the coordinate, curve and outline data
// that follow them.
#pragma once

#include "io/TextFile.h"
#include "model/DataList.h"
#include "model/PointArrays.h"
#include "model/Specimen.h"

#include <memory>
#include <string>

namespace ovalis {

// Reads a.n() lines of "x y" (Txyz: "x y z") into the points of a, in order.
void ReadFile(TextFile& file, Txy& a);
void ReadFile(TextFile& file, Txyz& a);

// Reads every specimen from the current position of file and appends it to
// list (created when empty). checkCounts refuses a first specimen of fewer
// than three landmarks and specimens whose counts differ from the first.
// Returns false when the reading stopped early (a missing count, or a RADII
// parameter line without four items): list is then destroyed and cleared,
// and stopReason (when given) says what was missing. Format errors raise
// ElmkException; after one the list holds what was read so far, except after
// a count mismatch, which destroys it first.
bool ReadLandmarkFile(TextFile& file, std::unique_ptr<TdataList>& list, bool checkCounts,
                      std::string* stopReason = nullptr);

// Reads the first specimen of file (ID "Ref") into specimen, replacing what
// it held; the rest of the file is not looked at. Returns true also when the
// file holds no specimen (specimen is then empty); false, with specimen
// cleared, when the reading stopped early.
bool ReadLandmarkFile(TextFile& file, std::unique_ptr<TSpecimen>& specimen, bool checkCounts,
                      std::string* stopReason = nullptr);

} // namespace ovalis
