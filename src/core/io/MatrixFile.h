// Reading matrix files (the labelled-matrix text format): comment lines, the
// header "type rows[L|B|E] cols[L] flag [code] [DIM=d]", label blocks and
// the values row by row; and turning such a matrix into specimens.
#pragma once

#include "base/PackedStrings.h"
#include "io/TextFile.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/Specimen.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovalis {

// What ReadMatrixFile found. Values are kept as numbers: every value item
// must be one (a missing-value marker is replaced by the missing code first).
struct MatrixFileContent {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t dims = 2;             // from "DIM=", else 2
    std::vector<double> values;        // rows x columns, row by row (without a row sink)
    // Packed: a block of many short labels or comments costs a few times its
    // size in the file, not the 32 bytes a std::string takes.
    std::unique_ptr<PackedStrings> columnLabels; // when the column count ends with L
    std::unique_ptr<PackedStrings> rowLabels;    // when the row count ends with L, B or E
    std::unique_ptr<PackedStrings> comments;     // the comment lines, in file order
    std::string missingCode = "9999";
    std::int32_t missingFlag = 0;      // set to 1 by a missing-value marker
    std::int64_t headerLine = 0;       // line of the header in the file
    std::int64_t missingLine = 0;      // line that set the missing flag
};

// Receives row `row` (1-based) as soon as it and its label are read; the
// values are valid during the call only.
using MatrixRowSink = std::function<void(std::int32_t row, const double* values)>;

// Reads comments, header, labels and values from the current position of
// file into m (replacing what it held). With a sink the values go to it row
// by row and m.values stays empty. Lets the platform process pending events
// at every 200th row. Raises ElmkException for format errors, and
// ConversionError or RangeError for a bad count in the header.
bool ReadMatrixFile(TextFile& file, MatrixFileContent& m, const MatrixRowSink& sink = {});

// Data file: one specimen per row (n = columns / dims landmarks, ID from the
// row label or "Spec<row>", the ID as image file name when it holds a "."),
// appended to list (created when empty) once the whole matrix has been read
// and checked. Returns true when at least one specimen was built.
// With missing given, a missing value (the marker, or a value equal to the
// missing code of the header) becomes NaN instead of refusing the file, and
// missing says so: for a policy that decides what to do with them.
struct MatrixMissing {
    bool announced = false; // the header or a marker declared missing values
    std::int64_t line = 0;  // the line that declared them
};
bool MatrixToSpecimens(TextFile& file, std::unique_ptr<TdataList>& list, MatrixMissing* missing = nullptr);

// Reference file: the specimen of the first row, replacing what specimen
// held; every row is still read and checked.
bool MatrixToSpecimens(TextFile& file, std::unique_ptr<TSpecimen>& specimen);

} // namespace ovalis
