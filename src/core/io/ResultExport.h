// Writers of results: matrices, vectors, the consensus configuration and the
// aligned specimens, in the form the upper-cased extension of the path
// chooses (landmark file .LMK, matrix file .KMX, MATLAB script .M, comma-
// separated .CSV). The form is decided before the disk is touched, and the
// file is replaced only when the whole text was written, so a refused or
// failed save leaves an existing file as it was. Numbers are written in the
// scientific form with the program's decimal character; lines end with CR LF.
#pragma once

#include "analysis/Methods.h"
#include "analysis/PairStream.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/Specimen.h"
#include "model/Vectors.h"

#include <memory>
#include <string>

namespace ovalis {

// The characters of a non-negative finite number in the scientific form, a
// distance's: "1.23456789012345E-002".
constexpr std::uint64_t kDistanceWidth = 21;

// .KMX, .M or .CSV; anything else raises ElmkException
// "Invalid file type: " followed by the extension. A file that would not
// fit the free space of its disk is refused before the disk is touched
// (NoRoomError, with both sizes).
void save(const Tmatrix& m, const std::string& fnm);
// The exact size in bytes of the file save(m, fnm) writes (save's message
// for another extension).
std::uint64_t SavedSize(const Tmatrix& m, const std::string& fnm);
// The exact size in bytes of the file a DistanceMatrixWriter of these
// arguments writes, every distance being non-negative and finite.
std::uint64_t DistanceMatrixSize(const std::string& path, const std::string& comment, std::int32_t n,
                                 const TStringList* rowLabels);
// As above. width 0 writes every value in the scientific form; a positive
// width writes "%*.*f" with width and decimal.
void save(const TVect& v, const std::string& fnm, int width, int decimal);

// A symmetric n x n distance matrix (kind HalfdSymmetric, diagonal 0)
// written while a pass over the pairs computes its rows, never held whole:
// the same bytes as save() of the matrix. The form (.KMX: the lower
// triangle; .M, .CSV: whole rows) is decided before the disk is touched,
// with save()'s message for another extension. Each block of rows is
// formatted on the thread that computed it and written in row order; the
// file replaces path only at Commit(), and a writer dropped before leaves
// any old file as it was. A file that would not fit its disk is refused
// at construction, as save() refuses it.
class DistanceMatrixWriter final : public PairConsumer {
public:
    // rowLabels (nullptr: none) must outlive the writer; procrustes picks
    // the kind of distance the rows are read from.
    DistanceMatrixWriter(const std::string& path, const std::string& comment, std::int32_t n,
                         const TStringList* rowLabels, bool procrustes);
    ~DistanceMatrixWriter() override;

    // The rows the pass must compute for it.
    PairPassRows Rows() const noexcept;
    void Block(const PairBlock& block) override;
    void RowDone(std::int32_t r) override;
    void Commit();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// .LMK (also a name without extension), .KMX, .M or .CSV (a table: an ID
// column, then x1, y1[, z1], x2, ... columns, one configuration a row,
// separated by the list separator); anything else raises ElmkException
// "Unknown file type: <EXT> (must be LMK, KMX, or M". SaveConsensus also
// writes .JSON: a markups file of a 3D configuration (a 2D one is refused
// before the disk is touched).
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
