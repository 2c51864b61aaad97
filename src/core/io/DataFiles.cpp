/*
 * Reads sample files into one data set, then works out its counts and its column of centroid
 * sizes. ReadSample and ReadSampleFrom read each file with readPart, in the form ChooseForm picks,
 * into a FilePart whose missing landmarks are still NaN. joinParts then merges the parts, checks
 * that their shapes and coordinate systems agree, applies the missing-landmark policy and writes
 * notes. DescribeDataSet fills the counts last. ReadDataFrom and ReadReferenceFrom pick a reader
 * by extension instead. The data set or reference is cleared first and handed over only after a
 * full read, so a failed read leaves none.
 */
#include "io/DataFiles.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/InputText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "io/LandmarkFile.h"
#include "io/MatrixFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace ovalis {

namespace {

// Gives an error that does not say where yet the file and the line the
// reading had reached.
void placeIn(Error& e, const TextFile& file)
{
    ErrorPlace& place = e.Place();
    // Only an error without a file gets one, and a non-zero line it already carries is kept rather
    // than replaced by the reading position.
    if (place.file.empty()) {
        place.file = file.Name();
        if (place.line == 0)
            place.line = file.Line();
    }
}

// Reads file by the reader its extension chooses into target (a data set
// or a reference). An error of the program that does not say where yet gets
// the file and the line the reading had reached; file errors name their
// file in their message already.
template <typename Target>
void readByExtension(TextFile& file, const std::string& extension, std::unique_ptr<Target>& target)
{
    try {
        // Only the exact strings ".LMK" and ".KMX" select a reader; any other text, a lower-case
        // one included, raises the unknown-extension error.
        if (extension == ".LMK") {
            std::string stopReason;
            // ReadLandmarkFile reports failure by returning false with a reason rather than by
            // throwing; that reason is raised here as an ElmkException.
            if (!ReadLandmarkFile(file, target, true, &stopReason))
                throw ElmkException(stopReason);
        } else if (extension == ".KMX") {
            MatrixToSpecimens(file, target);
        } else {
            throw ElmkException(UnknownExtensionMessage(extension));
        }
    } catch (const FileError&) {
        throw;
    } catch (Error& e) {
        // placeIn changes the caught object through the reference, and throw; rethrows that same
        // object, so the added place travels with it.
        placeIn(e, file);
        throw;
    }
}

// The specimens of one file of a sample, before the policy for missing
// landmarks: those hold NaN coordinates.
struct FilePart {
    std::string name;
    std::unique_ptr<TdataList> list;
    // False when the form's reader found no IDs; joinParts then names the specimens after the
    // file.
    bool identified = true;
    // Empty when the file states no system; joinParts refuses to mix two different non-empty
    // systems.
    std::string coordinateSystem;
    // Where the first missing landmark lies, for the refuse policy's error; an empty file here
    // means none was recorded.
    ErrorPlace firstMissing;
    // Set for the matrix form, whose place for a missing-value error is the line in matrixMissing
    // rather than firstMissing.
    bool matrix = false;
    MatrixMissing matrixMissing;
};

bool landmarkMissing(const TSpecimen& s, std::int32_t i)
{
    // i is 0-based. A landmark counts as missing when any of its coordinates is NaN, read through
    // the 2D or 3D store that the dimension count selects.
    if (s.nDims() == 2) {
        const Tcoords& p = s.xy()->data()[i];
        return std::isnan(p.x) || std::isnan(p.y);
    }
    const Tcoords3& p = s.xyz()->data()[i];
    return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
}

// Some digitisers write a negative coordinate for a landmark they could
// not place.
void negativeAsMissing(FilePart& part)
{
    // A landmark with any negative coordinate becomes NaN in every coordinate, so that
    // landmarkMissing sees it; for example (3.5, -1) turns into (NaN, NaN).
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::int32_t k = 0; k < part.list->Count(); ++k) {
        TSpecimen& s = part.list->Items(k);
        for (std::int32_t i = 0; i < s.nLM(); ++i) {
            bool negative = false;
            if (s.nDims() == 2) {
                Tcoords& p = s.xy()->data()[i];
                negative = p.x < 0 || p.y < 0;
                if (negative)
                    p = {nan, nan};
            } else {
                Tcoords3& p = s.xyz()->data()[i];
                negative = p.x < 0 || p.y < 0 || p.z < 0;
                if (negative)
                    p = {nan, nan, nan};
            }
            if (negative && part.firstMissing.file.empty())
                part.firstMissing = ErrorPlace{part.name, 0, 0, {}};
        }
    }
}

FilePart readPart(TextFile& file, DataForm form, const DataReading& reading)
{
    FilePart part;
    part.name = file.Name();
    // Landmark and matrix files use their own readers; the table, Morphologika and markups readers
    // return a FormContent whose specimens, naming, coordinate system and first missing place move
    // into the part.
    try {
        if (form == DataForm::Landmark) {
            std::string stopReason;
            if (!ReadLandmarkFile(file, part.list, true, &stopReason))
                throw ElmkException(stopReason);
            // Negative coordinates become NaN only when the reading asks for it, and this happens
            // before joinParts looks for missing landmarks.
            if (reading.negativeMissing)
                negativeAsMissing(part);
        } else if (form == DataForm::Matrix) {
            part.matrix = true;
            // The matrix reader also reports in matrixMissing whether, and on which line, its
            // header announces missing values.
            MatrixToSpecimens(file, part.list, &part.matrixMissing);
        } else {
            // Any form other than Landmark, Matrix, Table or Morphologika is read as markups.
            FormContent content = form == DataForm::Table          ? ReadTable(file, reading)
                                  : form == DataForm::Morphologika ? ReadMorphologika(file)
                                                                   : ReadMarkups(file);
            part.list = std::move(content.specimens);
            part.identified = content.identified;
            part.coordinateSystem = std::move(content.coordinateSystem);
            part.firstMissing = std::move(content.firstMissing);
        }
    } catch (const FileError&) {
        throw;
    } catch (Error& e) {
        placeIn(e, file);
        throw;
    }
    return part;
}

// A file name without its folder and extensions (wing.mrk.json: wing).
std::string stemOf(const std::string& path)
{
    std::string name = ExtractFileName(path);
    const std::string ext = UpperCase(ExtractFileExt(name));
    // The last extension is cut first and a .MRK before .JSON second, both compared in upper case:
    // "wing.mrk.json" loses ".json" and then ".mrk". A name that would end up empty falls back to
    // the whole file name.
    name.resize(name.size() - ext.size());
    if (ext == ".JSON" && UpperCase(ExtractFileExt(name)) == ".MRK")
        name.resize(name.size() - 4);
    return name.empty() ? ExtractFileName(path) : name;
}

// Lists in notes name at most this many items and then end with "...".
constexpr std::size_t kMostNamedInNote = 20;

// With 25 items the result shows the first 20 joined by separator, then the separator and "...";
// an empty list gives an empty string.
std::string listed(const std::vector<std::string>& items, const std::string& separator = ", ")
{
    std::string out;
    for (std::size_t k = 0; k < items.size() && k < kMostNamedInNote; ++k)
        out += (k == 0 ? "" : separator) + items[k];
    if (items.size() > kMostNamedInNote)
        out += separator + "...";
    return out;
}

void copyDescription(const TSpecimen& from, TSpecimen& to)
{
    // Carries everything but the coordinates over to a specimen rebuilt under drop-landmarks: ID,
    // comment, variables, image name and scale.
    to.setID(from.ID());
    to.setComment(from.comment());
    to.setVariables(from.Variables());
    to.setImageFn(from.ImageFn());
    to.setScale(from.scale());
}

// Joins the parts into one data set: names, counts, coordinate systems,
// then the policy for missing landmarks.
std::unique_ptr<TdataList> joinParts(std::vector<FilePart>& parts, const DataReading& reading,
                                     std::vector<std::string>& notes)
{
    auto joined = std::make_unique<TdataList>();
    std::vector<std::size_t> partOf; // the part of each specimen
    // Specimens are appended in file order. start holds each part's first index in the joined list
    // and partOf each specimen's part, so that errors can name a file and a 1-based position
    // within it.
    std::vector<std::int32_t> start(parts.size(), 0);
    std::int32_t shapeLandmarks = -1, shapeDims = 0; // of the first file with specimens
    std::string system;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        FilePart& part = parts[p];
        start[p] = joined->Count();
        if (part.list->AnyImages())
            joined->setAnyImages(true);
        const std::int32_t count = part.list->Count();
        // An empty file adds no specimens and takes no part in the shape check, though its images
        // flag has already been merged.
        if (count == 0)
            continue;
        const TSpecimen& first = part.list->Items(0);
        if (shapeLandmarks < 0) {
            shapeLandmarks = first.nLM();
            shapeDims = first.nDims();
        } else if (first.nLM() != shapeLandmarks || first.nDims() != shapeDims) {
            throw ErrorAtLine(part.name, 0, Format("%d %dD landmarks, but the files before hold %d %dD landmarks",
                                            {first.nLM(), first.nDims(), shapeLandmarks, shapeDims}));
        }
        // A file without a coordinate system matches any other; two files that name different
        // systems fail.
        if (!part.coordinateSystem.empty()) {
            if (!system.empty() && system != part.coordinateSystem)
                throw ErrorAtLine(part.name, 0, "markups in " + part.coordinateSystem +
                                             " coordinates, but the files before are in " + system);
            system = part.coordinateSystem;
        }
        for (std::int32_t k = 0; k < count; ++k) {
            // Unnamed specimens take the file stem, with _1, _2 … added when the file holds more
            // than one: wing.lmk with three specimens gives wing_1, wing_2 and wing_3.
            if (!part.identified)
                part.list->Items(k).setID(count == 1 ? stemOf(part.name)
                                                     : stemOf(part.name) + "_" + std::to_string(k + 1));
            partOf.push_back(p);
        }
        // The first file's specimens are taken over, later ones copied.
        if (joined->Count() == 0) {
            // The move below replaces joined, which would lose an images flag set by earlier empty
            // parts, so the flag is kept and merged.
            const bool images = joined->AnyImages();
            // The first non-empty list is taken over whole rather than copied.
            joined = std::move(part.list);
            joined->setAnyImages(images || joined->AnyImages());
            continue;
        }
        for (std::int32_t k = 0; k < count; ++k) {
            std::unique_ptr<TSpecimen> s;
            // Later specimens are copied one by one, and each part's own list is released as soon
            // as it has been copied.
            part.list->Items(k).CopyTo(s);
            joined->Add(std::move(s));
        }
        part.list.reset();
    }
    if (!system.empty())
        notes.push_back("Markups coordinate system: " + system + " (read as given)");

    const std::int32_t n = joined->Count();
    // The landmark count comes from the first specimen of the joined set; an empty set gives 0.
    const std::int32_t landmarks = n > 0 ? joined->Items(0).nLM() : 0;
    std::vector<bool> landmarkDropped(static_cast<std::size_t>(landmarks), false);
    std::vector<bool> specimenDropped(static_cast<std::size_t>(n), false);
    std::int32_t firstSpecimen = -1, firstLandmark = -1;
    // One pass marks every landmark index that is missing in any specimen and every specimen that
    // misses any landmark. It also remembers the first (specimen, landmark) pair in specimen order
    // for the refuse error.
    for (std::int32_t k = 0; k < n; ++k)
        for (std::int32_t i = 0; i < landmarks; ++i)
            if (landmarkMissing(joined->Items(k), i)) {
                if (firstSpecimen < 0) {
                    firstSpecimen = k;
                    firstLandmark = i;
                }
                landmarkDropped[static_cast<std::size_t>(i)] = true;
                specimenDropped[static_cast<std::size_t>(k)] = true;
            }

    if (reading.missing == MissingPolicy::Refuse) {
        const FilePart* announced = nullptr;
        for (const FilePart& part : parts)
            if (part.matrixMissing.announced && !announced)
                announced = &part;
        // With no NaN anywhere, a matrix header that announced missing values still fails, at that
        // header's line; otherwise the first missing landmark is reported.
        if (firstSpecimen < 0) {
            if (announced) // a header that declares missing values is refused as before
                throw ErrorAtLine(announced->name, announced->matrixMissing.line, "No misssing values permitted");
        } else {
            const FilePart& part = parts[partOf[static_cast<std::size_t>(firstSpecimen)]];
            // firstSpecimen is an index into the joined list. Subtracting its part's start gives
            // its 1-based place in its own file: index 7 in a part that starts at 5 is specimen 3.
            const std::int32_t inFile = firstSpecimen - start[partOf[static_cast<std::size_t>(firstSpecimen)]] + 1;
            // The place starts from what the reader recorded. A matrix file takes the announced
            // line instead, and the file is set to the part's name in every case.
            ErrorPlace place = part.firstMissing;
            if (part.matrix)
                place.line = part.matrixMissing.line;
            place.file = part.name;
            ElmkException e((part.matrix ? "No misssing values permitted" : "Missing landmarks are not permitted") +
                            Format("\nThe first missing landmark is landmark %d of specimen %d (ID=%s); the policies "
                                   "for missing landmarks are refuse, drop-landmarks, drop-specimens and estimate.",
                                   {firstLandmark + 1, inFile, Excerpt(joined->Items(firstSpecimen).ID())}));
            e.Place() = place;
            throw e;
        }
    } else if (firstSpecimen >= 0 && reading.missing == MissingPolicy::DropLandmarks) {
        // An index missing in any specimen is removed from all of them. For example, of 10
        // landmarks with 4 and 7 missing somewhere, 8 are kept and the note lists "4, 7".
        std::vector<std::int32_t> kept;
        std::vector<std::string> dropped;
        for (std::int32_t i = 0; i < landmarks; ++i) {
            if (landmarkDropped[static_cast<std::size_t>(i)])
                dropped.push_back(std::to_string(i + 1));
            else
                kept.push_back(i);
        }
        // At least three landmarks shared by every specimen must remain; this error carries no
        // file place.
        if (kept.size() < 3)
            throw ElmkException(Format("Only %d landmarks are present in every specimen: at least 3 are needed",
                                       {static_cast<std::int32_t>(kept.size())}));
        const std::int32_t dims = joined->Items(0).nDims();
        auto result = std::make_unique<TdataList>();
        result->setAnyImages(joined->AnyImages());
        std::vector<double> values;
        // Each specimen is rebuilt from the kept landmarks, with values laid out landmark by
        // landmark. getXY3 takes a 1-based landmark and a 1-based dimension.
        for (std::int32_t k = 0; k < n; ++k) {
            const TSpecimen& s = joined->Items(k);
            values.clear();
            for (std::int32_t i : kept)
                for (std::int32_t d = 1; d <= dims; ++d)
                    values.push_back(s.getXY3(i + 1, d));
            auto made = MakeSpecimen(static_cast<std::int32_t>(kept.size()), dims, values.data(), s.ID());
            copyDescription(s, *made);
            result->Add(std::move(made));
        }
        joined = std::move(result);
        // affected counts the specimens with any missing landmark; all of them stay in the data
        // set.
        const auto affected = static_cast<std::int32_t>(std::count(specimenDropped.begin(), specimenDropped.end(), true));
        notes.push_back(Format("Missing landmarks: dropped %d landmarks (%s), missing in %d specimens; %d landmarks kept",
                               {static_cast<std::int32_t>(dropped.size()), listed(dropped), affected,
                                static_cast<std::int32_t>(kept.size())}));
    } else if (firstSpecimen >= 0 && reading.missing == MissingPolicy::DropSpecimens) {
        // Specimens with any missing landmark are left out and the rest are copied, so the result
        // is empty when every specimen has a gap. The note names the dropped specimens by ID.
        auto result = std::make_unique<TdataList>();
        result->setAnyImages(joined->AnyImages());
        std::vector<std::string> dropped;
        for (std::int32_t k = 0; k < n; ++k) {
            const TSpecimen& s = joined->Items(k);
            if (specimenDropped[static_cast<std::size_t>(k)]) {
                dropped.push_back("ID=" + Excerpt(s.ID()));
                continue;
            }
            std::unique_ptr<TSpecimen> copy;
            s.CopyTo(copy);
            result->Add(std::move(copy));
        }
        joined = std::move(result);
        notes.push_back(Format("Missing landmarks: dropped %d specimens (%s); %d specimens kept",
                               {static_cast<std::int32_t>(dropped.size()), listed(dropped), joined->Count()}));
    } else if (firstSpecimen >= 0 && reading.missing == MissingPolicy::Estimate) {
        // The superimposition estimates them; a fit needs three landmarks.
        std::vector<std::string> estimated;
        // The data stay as read, NaN included. This pass only checks that each incomplete specimen
        // keeps at least three landmarks and counts what is missing for the note.
        std::int32_t count = 0;
        for (std::int32_t k = 0; k < n; ++k) {
            const TSpecimen& s = joined->Items(k);
            std::vector<std::string> absent;
            for (std::int32_t i = 0; i < landmarks; ++i)
                if (landmarkMissing(s, i))
                    absent.push_back(std::to_string(i + 1));
            if (absent.empty())
                continue;
            const auto present = landmarks - static_cast<std::int32_t>(absent.size());
            // For example, 5 landmarks with 3 missing leave 2 present and fail, naming the file
            // and the specimen's 1-based place in it.
            if (present < 3) {
                const std::size_t inPart = partOf[static_cast<std::size_t>(k)];
                throw ErrorAtLine(parts[inPart].name, 0,
                                  Format("Specimen %d (ID=%s) has %d landmarks present: at least 3 are needed "
                                         "to estimate its missing landmarks",
                                         {k - start[inPart] + 1, Excerpt(s.ID()), present}));
            }
            count += static_cast<std::int32_t>(absent.size());
            estimated.push_back("ID=" + Excerpt(s.ID()) + ": " + listed(absent));
        }
        notes.push_back(Format("Missing landmarks: %d landmarks of %d specimens estimated in the superimposition (%s)",
                               {count, static_cast<std::int32_t>(estimated.size()), listed(estimated, "; ")}));
    }
    // Centroids and MinMax run on each specimen of the final set, after any rebuilding or
    // dropping, so they see the data as they are handed on.
    for (std::int32_t k = 0; k < joined->Count(); ++k) {
        TSpecimen& s = joined->Items(k);
        s.Centroids();
        s.MinMax();
    }
    return joined;
}

} // namespace

std::vector<std::string> SampleFiles(const std::vector<std::string>& paths)
{
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        // A path that is not a folder is passed on as given, whether it exists or not; a folder
        // contributes its regular, non-hidden files.
        if (!FolderExists(path)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> inFolder;
        std::error_code ec;
        // The error_code overload reports an unreadable folder in ec instead of throwing, and the
        // loop then yields nothing; the check after the loop raises the error.
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            const std::string name = entry.path().filename().string();
            std::error_code typeEc;
            // Names starting with '.' are skipped, and a failed type query counts as not a regular
            // file.
            if (!name.empty() && name[0] != '.' && entry.is_regular_file(typeEc))
                inFolder.push_back(entry.path().string());
        }
        if (ec)
            throw ErrorAtLine(path, 0, "the folder cannot be read: " + ec.message());
        if (inFolder.empty())
            throw ErrorAtLine(path, 0, "the folder holds no data file");
        // Sorting by path makes the order independent of the order in which the directory lists
        // its entries, which std::filesystem leaves open.
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    return files;
}

void ReadSample(const std::vector<std::string>& files, const DataReading& reading,
                std::unique_ptr<TdataList>& DataSet, std::int32_t& DataLandmarkCount,
                std::int32_t& DataDimensionCount, std::int32_t& SpecimenCount,
                std::unique_ptr<Tmatrix>& CentroidSizes, std::vector<std::string>& notes)
{
    BusyCursor busy;
    DataSet.reset();
    // Every file is read before any joining, so one bad file aborts the whole sample with nothing
    // assigned to DataSet.
    std::vector<FilePart> parts;
    std::vector<std::string> found;
    for (const std::string& name : files) {
        TextFile file(name);
        DataForm form;
        try {
            form = ChooseForm(name, reading);
        } catch (Error& e) {
            // A form error knows no file yet, so the name is set here, overwriting any file
            // already in its place.
            e.Place().file = name;
            throw;
        }
        parts.push_back(readPart(file, form, reading));
    }
    // Notes go to found first and are appended to notes only after the describe step succeeds, so
    // a failed read adds no notes.
    auto joined = joinParts(parts, reading, found);
    try {
        DescribeDataSet(*joined, DataLandmarkCount, DataDimensionCount, SpecimenCount, CentroidSizes);
    } catch (Error& e) {
        // A description error can be pinned to a file only when there is one file; with several,
        // the place stays as DescribeDataSet left it.
        if (files.size() == 1)
            e.Place().file = files[0];
        throw;
    }
    DataSet = std::move(joined);
    notes.insert(notes.end(), found.begin(), found.end());
}

void ReadSampleFrom(TextFile& file, DataForm form, const DataReading& reading, std::unique_ptr<TdataList>& DataSet,
                    std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount,
                    std::int32_t& SpecimenCount, std::unique_ptr<Tmatrix>& CentroidSizes,
                    std::vector<std::string>& notes)
{
    // Reads an already open file in a given form as a one-part sample. Unlike ReadSample, its
    // notes are appended straight away and describe errors get no file.
    DataSet.reset();
    std::vector<FilePart> parts;
    parts.push_back(readPart(file, form, reading));
    auto joined = joinParts(parts, reading, notes);
    DescribeDataSet(*joined, DataLandmarkCount, DataDimensionCount, SpecimenCount, CentroidSizes);
    DataSet = std::move(joined);
}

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
        // DescribeDataSet sets its outputs only after every size is computed, so after a throw the
        // counts are unchanged and the data set is dropped here.
        e.Place().file = file.Name();
        DataSet.reset();
        throw;
    }
}

void DescribeDataSet(const TdataList& DataSet, std::int32_t& DataLandmarkCount, std::int32_t& DataDimensionCount,
                     std::int32_t& SpecimenCount, std::unique_ptr<Tmatrix>& CentroidSizes)
{
    // Centroid size is csize times scale when a scale is set, and csize as it is otherwise: csize
    // 40 with scale 0.5 gives 20. A count of 0 gives a 0-by-1 matrix and zero counts.
    const std::int32_t count = DataSet.Count();
    auto sizes = std::make_unique<Tmatrix>("Centroid size", Tkind::Rectangular, static_cast<std::uint32_t>(count), 1);
    double* cell = sizes->fullData();
    for (std::int32_t i = 0; i < count; ++i) {
        const TSpecimen& s = DataSet.Items(i);
        try {
            // Only the scaled product goes through fp::checked. An error from this step is tagged
            // with the 1-based specimen number and its ID.
            cell[i] = s.scale() != 0.0 ? fp::checked(s.csize() * s.scale()) : s.csize();
        } catch (Error& e) {
            e.Place().specimen = i + 1;
            e.Place().specimenId = s.ID();
            throw;
        }
    }
    // Landmark and dimension counts come from the first specimen, and an empty set reports 0 for
    // both.
    const TSpecimen* first = count > 0 ? &DataSet.Items(0) : nullptr;
    DataLandmarkCount = first ? first->nLM() : 0;
    DataDimensionCount = first ? first->nDims() : 0;
    SpecimenCount = count;
    CentroidSizes = std::move(sizes);
}

bool ReadReferenceFrom(TextFile& file, const std::string& extension, std::unique_ptr<TSpecimen>& Reference,
                       std::int32_t& ReferenceLandmarkCount, std::int32_t& LandmarkCount)
{
    // Returns false, with ReferenceLandmarkCount 0 and no reference, when the reader leaves
    // Reference empty. LandmarkCount is changed only on success.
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
    // Reads one file with default reading options, and its notes are discarded.
    std::vector<std::string> notes;
    ReadSample({DataFileName}, DataReading{}, DataSet, DataLandmarkCount, DataDimensionCount, SpecimenCount,
               CentroidSizes, notes);
}

bool ReadReferenceFile(const std::string& ReferenceFileName, std::unique_ptr<TSpecimen>& Reference,
                       std::int32_t& ReferenceLandmarkCount, std::int32_t& LandmarkCount, std::optional<DataForm> form)
{
    ReferenceLandmarkCount = 0;
    Reference.reset();
    TextFile file(ReferenceFileName);
    DataReading reading;
    reading.form = form;
    DataForm chosen;
    try {
        chosen = ChooseForm(ReferenceFileName, reading);
    } catch (Error& e) {
        e.Place().file = ReferenceFileName;
        throw;
    }
    // Landmark and matrix forms go through the extension readers with their upper-case extensions,
    // whatever extension the file itself has.
    if (chosen == DataForm::Landmark || chosen == DataForm::Matrix)
        return ReadReferenceFrom(file, chosen == DataForm::Landmark ? ".LMK" : ".KMX", Reference,
                                 ReferenceLandmarkCount, LandmarkCount);
    // The other forms: the first specimen of the file, read as data.
    std::unique_ptr<TdataList> data;
    std::unique_ptr<Tmatrix> sizes;
    std::int32_t landmarks = 0, dims = 0, count = 0;
    std::vector<std::string> notes;
    // Other forms go through the full sample path, including the missing-landmark policy of this
    // DataReading, and only the first specimen is kept.
    ReadSampleFrom(file, chosen, reading, data, landmarks, dims, count, sizes, notes);
    if (count == 0)
        return false;
    data->Items(0).CopyTo(Reference);
    // The copy is renamed "Ref", whatever its ID in the file.
    Reference->setID("Ref");
    ReferenceLandmarkCount = Reference->nLM();
    LandmarkCount = Reference->nLM();
    return true;
}

} // namespace ovalis
