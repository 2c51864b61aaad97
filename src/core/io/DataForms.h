// The forms a data file can take, how the form of a file is chosen (the
// extension, or the form the user names), and what the readers of the forms
// beyond the landmark and matrix files hand on: specimens whose missing
// landmarks hold NaN coordinates, before any policy for them applies.
#pragma once

#include "base/Errors.h"
#include "io/TextFile.h"
#include "model/DataList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovalis {

enum class DataForm { Landmark, Matrix, Table, Morphologika, Slicer };

// What is done with specimens that lack landmarks. Keep leaves them NaN for
// a caller that handles them itself (the R package); it has no name.
enum class MissingPolicy { Refuse, DropLandmarks, DropSpecimens, Estimate, Keep };

// How data files are read; the default reads them as the desktop program
// always has.
struct DataReading {
    std::optional<DataForm> form;  // named by the user; else the extension chooses
    std::int32_t dimension = 0;    // of a table without a header (2 or 3); 0: not given
    MissingPolicy missing = MissingPolicy::Refuse;
    bool negativeMissing = false;  // a negative coordinate marks a missing landmark
};

// "landmark", "matrix", "table", "morphologika", "slicer".
std::string_view DataFormName(DataForm form) noexcept;
std::optional<DataForm> DataFormNamed(std::string_view name) noexcept;
// "refuse", "drop-landmarks", "drop-specimens", "estimate".
std::string_view MissingPolicyName(MissingPolicy policy) noexcept;
std::optional<MissingPolicy> MissingPolicyNamed(std::string_view name) noexcept;

// The form the extension of path gives (.lmk, .kmx, .csv, .tsv, .json,
// .fcsv, any case), or none.
std::optional<DataForm> FormOfExtension(const std::string& path);
// The form of the file: the named one, else by its extension. An unknown
// extension raises "Unknown file extension: ..."; when the first bytes of
// the file read as one of the forms, a second line says which to name.
DataForm ChooseForm(const std::string& path, const DataReading& reading);
// "Unknown file extension: .EXT. Ovalis Ver. 1.36" (the extension as given).
std::string UnknownExtensionMessage(const std::string& extension);
// The form that text (the start of a file) reads as, if any.
std::optional<DataForm> GuessForm(std::string_view text);

// What a reader of the table, Morphologika and markups forms found.
struct FormContent {
    std::unique_ptr<TdataList> specimens;  // missing landmarks NaN; centroids not computed
    bool identified = true;                // false: the file gives no IDs
    std::string coordinateSystem;          // of markups files: as the file states it
    ErrorPlace firstMissing;               // where the reader met the first missing landmark
};

// A specimen of n landmarks of dims coordinates, landmark by landmark.
std::unique_ptr<TSpecimen> MakeSpecimen(std::int32_t n, std::int32_t dims, const double* values, std::string id);

// A coordinate: [+|-]digits[.digits][(e|E)[+|-]digits], with a period, or,
// when decimalComma, a comma in its place; blanks around it allowed.
// False for anything else and for values beyond the finite doubles.
bool ParseCoordinate(std::string_view text, bool decimalComma, double& value);

// Splits line at sep into cells; a cell in double quotes keeps separators,
// a doubled quote inside standing for one. False for an unclosed quote.
bool SplitCells(std::string_view line, char sep, std::vector<std::string>& cells);

// An error at a line of a file (0: no line).
ElmkException ErrorAtLine(const std::string& file, std::int64_t line, const std::string& message);
inline ElmkException ErrorAtLine(const TextFile& file, std::int64_t line, const std::string& message)
{
    return ErrorAtLine(file.Name(), line, message);
}

// The readers of one open file by form, for the forms beyond the landmark
// and matrix files.
FormContent ReadTable(TextFile& file, const DataReading& reading);
FormContent ReadMorphologika(TextFile& file);
// Markups: the JSON form when the first character is "{", else the
// comma-separated form with "#" comment lines.
FormContent ReadMarkups(TextFile& file);

} // namespace ovalis
