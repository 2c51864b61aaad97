#include "io/DataFiles.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/InputText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/ProgramInfo.h"
#include "io/LandmarkFile.h"
#include "io/MatrixFile.h"

namespace ovalis {

namespace {

[[noreturn]] void unknownExtension(const std::string& extension)
{
    throw ElmkException("Unknown file extension: " + Excerpt(extension) + ". " + kProgramName + " Ver. " +
                        kVersion);
}

std::string extensionOf(const std::string& path) { return UpperCase(ExtractFileExt(path)); }

// Reads file by the reader its extension chooses into target (a data set
// or a reference). An error of the program that does not say where yet gets
// the file and the line the reading had reached; file errors name their
// file in their message already.
template <typename Target>
void readByExtension(TextFile& file, const std::string& extension, std::unique_ptr<Target>& target)
{
    try {
        if (extension == ".LMK") {
            std::string stopReason;
            if (!ReadLandmarkFile(file, target, true, &stopReason))
                throw ElmkException(stopReason);
        } else if (extension == ".KMX") {
            MatrixToSpecimens(file, target);
        } else {
            unknownExtension(extension);
        }
    } catch (const FileError&) {
        throw;
    } catch (Error& e) {
        ErrorPlace& place = e.Place();
        if (place.file.empty()) {
            place.file = file.Name();
            if (place.line == 0)
                place.line = file.Line();
        }
        throw;
    }
}

} // namespace

void ReadDataFrom(TextFile& file, const std::string& extension, std::unique_ptr<TdataList>& DataSet,
                  std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount, std::int32_t& SpecimenCount,
                  std::unique_ptr<Tmatrix>& CentroidSizes)
{
    DataSet = std::make_unique<TdataList>();
    try {
        readByExtension(file, extension, DataSet);
    } catch (...) {
        // A half-read data set is never handed on.
        DataSet.reset();
        throw;
    }

    try {
        DescribeDataSet(*DataSet, DataLandmarkCount, DataDimensionCount, SpecimenCount, CentroidSizes);
    } catch (Error& e) {
        e.Place().file = file.Name();
        DataSet.reset();
        throw;
    }
}

void DescribeDataSet(const TdataList& DataSet, std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount,
                     std::int32_t& SpecimenCount, std::unique_ptr<Tmatrix>& CentroidSizes)
{
    const std::int32_t count = DataSet.Count();
    auto sizes = std::make_unique<Tmatrix>("Centroid size", Tkind::Rectangular, static_cast<std::uint32_t>(count), 1);
    double* cell = sizes->fullData();
    for (std::int32_t i = 0; i < count; ++i) {
        const TSpecimen& s = DataSet.Items(i);
        try {
            cell[i] = s.scale() != 0.0 ? fp::checked(s.csize() * s.scale()) : s.csize();
        } catch (Error& e) {
            e.Place().specimen = i + 1;
            e.Place().specimenId = s.ID();
            throw;
        }
    }
    const TSpecimen* first = count > 0 ? &DataSet.Items(0) : nullptr;
    DataLandmarkCount = first ? first->nLM() : 0;
    DataDimensionCount = first ? first->nDims() : 0;
    SpecimenCount = count;
    CentroidSizes = std::move(sizes);
}

bool ReadReferenceFrom(TextFile& file, const std::string& extension, std::unique_ptr<TSpecimen>& Reference,
                       std::int32_t& ReferenceLandmarkCount, std::int32_t& LandmarkCount)
{
    ReferenceLandmarkCount = 0;
    Reference.reset();
    try {
        readByExtension(file, extension, Reference);
    } catch (...) {
        Reference.reset();
        throw;
    }
    if (!Reference)
        return false;
    ReferenceLandmarkCount = Reference->nLM();
    LandmarkCount = Reference->nLM();
    return true;
}

void ReadDataFile(const std::string& DataFileName, std::unique_ptr<TdataList>& DataSet,
                  std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount, std::int32_t& SpecimenCount,
                  std::unique_ptr<Tmatrix>& CentroidSizes)
{
    BusyCursor busy;
    TextFile file(DataFileName);
    ReadDataFrom(file, extensionOf(DataFileName), DataSet, DataLandmarkCount, DataDimensionCount, SpecimenCount,
                 CentroidSizes);
}

bool ReadReferenceFile(const std::string& ReferenceFileName, std::unique_ptr<TSpecimen>& Reference,
                       std::int32_t& ReferenceLandmarkCount, std::int32_t& LandmarkCount)
{
    ReferenceLandmarkCount = 0;
    TextFile file(ReferenceFileName);
    return ReadReferenceFrom(file, extensionOf(ReferenceFileName), Reference, ReferenceLandmarkCount, LandmarkCount);
}

} // namespace ovalis
