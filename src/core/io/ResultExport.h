// Writers of results: matrices, vectors, the consensus configuration and the
// aligned specimens, in the form the upper-cased extension of the path
// chooses (landmark file .LMK, matrix file .KMX, MATLAB script .M, comma-
// separated .CSV). The form is decided before the disk is touched, and the
// file is replaced only when the whole text was written, so a refused or
// failed save leaves an existing file as it was. Numbers are written in the
// scientific form with the program's decimal character; lines end with CR LF.
#pragma once

#include "analysis/Methods.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/Specimen.h"
#include "model/Vectors.h"

#include <string>

namespace ovalis {

// .KMX, .M or .CSV; anything else raises ElmkException
// "Invalid file type: " followed by the extension.
void save(const Tmatrix& m, const std::string& fnm);
// As above. width 0 writes every value in the scientific form; a positive
// width writes "%*.*f" with width and decimal.
void save(const TVect& v, const std::string& fnm, int width, int decimal);

// .LMK (also a name without extension), .KMX or .M; anything else raises
// ElmkException "Unknown file type: <EXT> (must be LMK, KMX, or M".
// 3D configurations are written with three coordinates per landmark (LM3=
// lines; DIM=3 in the matrix header).
void SaveConsensus(const TSpecimen& consensus, const std::string& path, const std::string& version);
void SaveAlignedSpecimens(const TdataList& aligned, const std::string& path, const std::string& version,
                          ScalingMethod scaling, ProjectionMethod projection);

// A data set as the readers take it back: .LMK (also a name without
// extension) with each specimen's ID, comment, variables, scale (when not 0)
// and image file name, or .KMX with the IDs as row labels (when any is not
// empty); anything else raises ElmkException "Unknown file type: <EXT>
// (must be LMK or KMX)". The specimens share the first one's landmark count
// and dimension.
void SaveDataSet(const TdataList& data, const std::string& path);

} // namespace ovalis
