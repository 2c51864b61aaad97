// Loading the data files and the reference file of the workspace: the
// reader of each file is chosen by ChooseForm (the upper-cased extension, or
// the form named); the data loader joins the files into one sample, applies
// the policy for missing landmarks and builds the table of centroid sizes.
#pragma once

#include "io/DataForms.h"
#include "io/TextFile.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/Specimen.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovalis {

// Replaces DataSet by the specimens of the file and sets the landmark and
// dimension counts (of its specimens), the specimen count and CentroidSizes
// ("Centroid size", one row per specimen: its centroid size times its scale
// when the scale is not 0). Shows the busy cursor while reading. Raises
// FileError when the file cannot be read or is no text, and ElmkException
// for an unknown extension, a format error or a reading that stopped early;
// DataSet is then empty, the counts and CentroidSizes keep their old values.
// Every error but a FileError (whose message names the file) carries the
// file and the line that caused it in its ErrorPlace.
void ReadDataFile(const std::string& DataFileName, std::unique_ptr<TdataList>& DataSet,
                  std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount, std::int32_t& SpecimenCount,
                  std::unique_ptr<Tmatrix>& CentroidSizes);

// The counts and the table of centroid sizes of a data set, as ReadDataFile
// sets them from the specimens it read.
void DescribeDataSet(const TdataList& DataSet, std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount,
                     std::int32_t& SpecimenCount, std::unique_ptr<Tmatrix>& CentroidSizes);

// Replaces Reference by the first specimen of the file. Returns false when
// the file holds no specimen. On success sets ReferenceLandmarkCount and
// LandmarkCount to its landmark count; ReferenceLandmarkCount is 0 otherwise.
// Raises like ReadDataFile; Reference is then empty. The file is read in
// form when one is given, else in the form its extension chooses.
bool ReadReferenceFile(const std::string& ReferenceFileName, std::unique_ptr<TSpecimen>& Reference,
                       std::int32_t& ReferenceLandmarkCount, std::int32_t& LandmarkCount,
                       std::optional<DataForm> form = std::nullopt);

// The same loaders on an open file whose upper-cased extension is given
// (".LMK", ".KMX"); the fuzz targets and benchmarks enter here.
void ReadDataFrom(TextFile& file, const std::string& extension, std::unique_ptr<TdataList>& DataSet,
                  std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount, std::int32_t& SpecimenCount,
                  std::unique_ptr<Tmatrix>& CentroidSizes);
bool ReadReferenceFrom(TextFile& file, const std::string& extension, std::unique_ptr<TSpecimen>& Reference,
                       std::int32_t& ReferenceLandmarkCount, std::int32_t& LandmarkCount);

// The files of a sample: each path as given, a folder standing for the
// files in it in name order (hidden files and subfolders left out).
std::vector<std::string> SampleFiles(const std::vector<std::string>& paths);

// Reads the files, each in the form ChooseForm gives it, as one sample:
// all specimens of every file in order, into DataSet with the counts and
// CentroidSizes as ReadDataFile sets them. A file that gives no IDs gives
// its specimens its name (numbered when it holds several); the first file
// whose landmark count or dimension differs from the files before stops
// the reading. Missing landmarks are refused, their landmarks or
// specimens dropped, or kept as NaN coordinates, as reading.missing says. notes receives the lines
// for the report: what was dropped, the coordinate system of markups.
// Raises as ReadDataFile; DataSet is then empty.
void ReadSample(const std::vector<std::string>& files, const DataReading& reading,
                std::unique_ptr<TdataList>& DataSet, std::int32_t& DataLandmarkCount,
                std::int32_t& DataDimensionCount, std::int32_t& SpecimenCount,
                std::unique_ptr<Tmatrix>& CentroidSizes, std::vector<std::string>& notes);

// ReadSample of one open file of the given form; the fuzz targets and the
// benchmarks enter here.
void ReadSampleFrom(TextFile& file, DataForm form, const DataReading& reading, std::unique_ptr<TdataList>& DataSet,
                    std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount,
                    std::int32_t& SpecimenCount, std::unique_ptr<Tmatrix>& CentroidSizes,
                    std::vector<std::string>& notes);

} // namespace ovalis
