// The workspace operations that read data and reference files and write
// results.
#include "workspace/Workspace.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "base/Settings.h"
#include "io/DataFiles.h"
#include "io/ResultExport.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ovalis {

namespace {

// Shown in the data label whenever the workspace has no data: after a cancelled dialog with
// nothing loaded, and after a failed read.
constexpr const char* kSelectFile = "<--select file";

} // namespace

// ---- data -----------------------------------------------------------------

std::optional<DataChoice> FileChooser::ChooseData(const std::string& initialFolder, bool /*several*/)
{
    // The default asks for exactly one file whatever several says, and leaves the form empty so
    // that the reader picks it from the extension.
    std::optional<std::string> file = ChooseDataFile(initialFolder);
    if (!file)
        return std::nullopt;
    return DataChoice{{std::move(*file)}, std::nullopt};
}

// With files {"a.txt","b.txt","c.txt"} the name is "a.txt and 2 more", and a single file keeps its
// own path; front() is read in both branches, so the list must hold at least one file.
std::string SampleName(const std::vector<std::string>& files)
{
    if (files.size() == 1)
        return files.front();
    return files.front() + " and " + std::to_string(files.size() - 1) + " more";
}

void Workspace::DataBtnClick(FileChooser& chooser)
{
    // The scope refuses the command while another workspace command runs, and the button then does
    // nothing.
    CommandScope scope(*this);
    if (!scope.Acquired())
        return;
    // Loaded data stays loaded when the dialog is cancelled, so its name and
    // summary stay too: the window never says "no file" while Compute would
    // run on one.
    const bool loaded = DataSet != nullptr;
    if (!loaded) {
        display_.SetDataLabel("");
        display_.SetDataSummary("");
    }
    const std::string folder = RememberedFolder();
    // The remembered folder is offered only if it still exists; an empty folder lets the chooser
    // pick its own start. Several files may be chosen as one sample.
    const std::optional<DataChoice> chosen = chooser.ChooseData(FolderExists(folder) ? folder : "", true);
    if (!chosen || chosen->files.empty()) {
        if (!loaded) {
            display_.SetDataLabel(kSelectFile);
            SetStatusText(" ");
        }
        return;
    }
    // The chosen form stays in Reading for later reads of data files; a dialog that returns no
    // form clears it, so the extension chooses again.
    Reading.form = chosen->form;
    openChosenData(chosen->files);
}

void Workspace::OpenDataFile(const std::string& fn)
{
    OpenDataFiles({fn});
}

void Workspace::OpenDataFiles(const std::vector<std::string>& files)
{
    // An empty list is ignored, as is a call while another command runs.
    CommandScope scope(*this);
    if (scope.Acquired() && !files.empty())
        openChosenData(files);
}

// Shared by the dialog and by files given directly; it catches errors rather than passing them on,
// so a failed read ends with the window in its "no data" state.
void Workspace::openChosenData(const std::vector<std::string>& files)
{
    const auto noData = [this] {
        display_.SetDataLabel(kSelectFile);
        display_.SetDataSummary("");
        DataSet.reset();
        // The sizes kept are the last good file's, not the data the window
        // now says are gone.
        SetEnabled(WorkspaceCommand::SaveCentroidSize, false);
        SetStatusText("  ");
    };
    try {
        // The folder is remembered before reading, so the next dialog starts there even when this
        // read fails.
        RememberFolderOf(files.front());
        // One file is named by its own path; several are named by SampleName and read in the given
        // order.
        if (files.size() == 1)
            loadData(files.front());
        else
            loadData(SampleName(files), nullptr, files);
    } catch (const Error& e) {
        // Every error of the program, not only format errors, leaves the
        // workspace without data rather than with a half-read set.
        ErrorBoxAt(e.what(), e.Place());
        noData();
    } catch (const std::bad_alloc&) {
        // So does a data set too large for the memory there is.
        ErrorBox(kOutOfMemory);
        noData();
    }
}

// Unlike openChosenData, do_data and UseDataSet let the reader's errors reach the caller.
void Workspace::do_data(const std::string& fn)
{
    CommandScope scope(*this);
    if (scope.Acquired())
        loadData(fn);
}

void Workspace::do_data(const std::vector<std::string>& files, const std::string& name)
{
    CommandScope scope(*this);
    if (scope.Acquired())
        loadData(name, nullptr, files);
}

void Workspace::UseDataSet(std::unique_ptr<TdataList> data, const std::string& name)
{
    CommandScope scope(*this);
    // A null data set becomes an empty list, so the steps below get a list to describe instead of
    // a null pointer.
    if (scope.Acquired())
        loadData(name, data ? std::move(data) : std::make_unique<TdataList>());
}

// Every earlier result is dropped and each result command disabled before anything is read, so a
// read that throws leaves no results of the old data beside the new set.
void Workspace::loadData(const std::string& fn, std::unique_ptr<TdataList> given,
                         const std::vector<std::string>& files)
{
    DataFileName = fn;
    // The streamed pairs read the data: gone before it.
    Pairs.reset();
    PlotMarks.reset();
    DataSet.reset();
    MissingData.clear();
    AlignedSet.reset();
    Reference.reset();
    ProcrustesD.reset();
    TangentD.reset();
    ProcrustesDToRef.reset();
    TangentDToRef.reset();
    // SaveCentroidSize is not in this list: it is turned on at the end of a successful read and
    // turned off by openChosenData's failure path.
    for (WorkspaceCommand c : {WorkspaceCommand::Compute, WorkspaceCommand::ViewPlot,
                               WorkspaceCommand::SaveAlignedSpecimens, WorkspaceCommand::SaveProcrustesDistances,
                               WorkspaceCommand::SaveTangentDistances, WorkspaceCommand::SaveConsensus,
                               WorkspaceCommand::SaveProcrustesDToReference,
                               WorkspaceCommand::SaveTangentDToReference})
        SetEnabled(c, false);
    display_.ClosePlotWindow();
    // The label shows only the file name part of fn; the report line keeps the full path.
    display_.SetDataLabel(ExtractFileName(fn));
    report("@HData file: " + fn);
    SetStatusText("Reading data");

    // Given specimens are only described, their counts and centroid sizes taken from the set
    // itself; otherwise the files (fn alone when files is empty) are read as one sample and each
    // reader note becomes a report line.
    if (given) {
        DataSet = std::move(given);
        DescribeDataSet(*DataSet, DataLandmarkCount, DataDimensionCount, SpecimenCount, CentroidSizes);
    } else {
        std::vector<std::string> notes;
        ReadSample(SampleFiles(files.empty() ? std::vector<std::string>{fn} : files), Reading, DataSet,
                   DataLandmarkCount, DataDimensionCount, SpecimenCount, CentroidSizes, notes);
        for (const std::string& note : notes)
            report(note);
    }
    // Missing landmarks are recorded once the set is in place, for read and given data alike.
    MissingData = FindMissing(*DataSet);
    // Both start as the data's sizes; loading a reference can later change LandmarkCount.
    LandmarkCount = DataLandmarkCount;
    DimensionCount = DataDimensionCount;

    // The count line is reported before the checks, so the report shows why a set is refused.
    report(Format("There are %d %dD specimens with %d landmarks.", {SpecimenCount, DimensionCount, LandmarkCount}));
    // The message ends with the version string, and Place names the file so that the error points
    // to it.
    const auto refuse = [&fn](const char* need) {
        ElmkException e(need + std::string(kVersion));
        e.Place().file = fn;
        throw e;
    };
    // A set of 2 specimens or 2 landmarks throws here, after DataSet was set; Compute stays
    // disabled.
    if (SpecimenCount < 3)
        refuse("Need at least three specimens. Ver. ");
    if (LandmarkCount < 3)
        refuse("Need at least three landmarks. Ver. ");
    display_.SetDataSummary(
        Format("n = %d for %d %dD landmarks", {SpecimenCount, LandmarkCount, DimensionCount}));
    report(" ");
    // Compute and the centroid-size save are enabled only once both checks have passed.
    SetEnabled(WorkspaceCommand::Compute, true);
    SetEnabled(WorkspaceCommand::SaveCentroidSize, true);
    SetStatusText("Data ready");
}

// ---- reference ----------------------------------------------------------------

void Workspace::ReferenceBtnClick(FileChooser& chooser)
{
    CommandScope scope(*this);
    if (!scope.Acquired())
        return;
    // The old reference is dropped before the dialog opens, so cancelling leaves the workspace
    // without one.
    Reference.reset();
    const std::string folder = RememberedFolder();
    // several is false, and only the first chosen file is read, in the form the dialog gives.
    const std::optional<DataChoice> chosen = chooser.ChooseData(FolderExists(folder) ? folder : "", false);
    if (!chosen || chosen->files.empty())
        return;
    loadReference(chosen->files.front(), nullptr, chosen->form);
}

bool Workspace::LoadReference(const std::string& fn, std::optional<DataForm> form)
{
    CommandScope scope(*this);
    // Returns false both while another command runs and when the reader gives no reference.
    return scope.Acquired() && loadReference(fn, nullptr, form);
}

void Workspace::UseReference(std::unique_ptr<TSpecimen> reference, const std::string& name)
{
    CommandScope scope(*this);
    // A null reference is ignored, and the reference held before stays.
    if (scope.Acquired() && reference)
        loadReference(name, std::move(reference));
}

bool Workspace::loadReference(const std::string& fn, std::unique_ptr<TSpecimen> given, std::optional<DataForm> form)
{
    Reference.reset();
    ReferenceFileName = fn;
    // Only a reference read from a file remembers its folder; one built in memory has none.
    if (!given)
        RememberFolderOf(fn);
    report("Reference file: " + fn);
    SetStatusText("Reading reference");

    // referenceCount starts at the data's LandmarkCount and is what LandmarkCount becomes on
    // success; a given reference sets it to its own landmark count.
    std::int32_t referenceCount = LandmarkCount;
    if (given) {
        Reference = std::move(given);
        ReferenceLandmarkCount = referenceCount = Reference->nLM();
    } else if (!ReadReferenceFile(ReferenceFileName, Reference, ReferenceLandmarkCount, referenceCount, form)) {
        return false;
    }
    // A reference of another shape than the data would fail the next compute
    // with an indexing error; refuse it now, naming both.
    if (DataSet && (Reference->nLM() != DataLandmarkCount || Reference->nDims() != DataDimensionCount)) {
        // The sizes are taken before the reset, since the message needs them once Reference is
        // gone.
        const std::int32_t refLandmarks = Reference->nLM();
        const std::int32_t refDims = Reference->nDims();
        Reference.reset();
        ReferenceLandmarkCount = 0;
        ElmkException e(Format("The reference has %d %dD landmarks, the data have %d %dD landmarks.",
                               {refLandmarks, refDims, DataLandmarkCount, DataDimensionCount}));
        e.Place().file = fn;
        throw e;
    }
    LandmarkCount = referenceCount;
    return true;
}

// ---- results ------------------------------------------------------------------

std::optional<std::string> Workspace::ProtectedInput(const std::string& path) const
{
    // Both the data and the reference name are checked; an empty name, nothing loaded, never
    // blocks a save. SavesOver decides whether two paths are the same file.
    const std::pair<const std::string*, const char*> inputs[]
        = {{&DataFileName, "data file"}, {&ReferenceFileName, "reference file"}};
    for (const auto& [name, what] : inputs)
        if (!name->empty() && SavesOver(path, *name))
            return "Not saved: \"" + path + "\" is the " + what + ", which a save never replaces.";
    return std::nullopt;
}

// Shared by every save: it takes the command scope, refuses to replace an input, then runs write.
// Only a Cancelled gets a report line here; other exceptions pass on without one.
template <typename Write>
void Workspace::saveResult(const std::string& path, Write write)
{
    CommandScope scope(*this);
    if (!scope.Acquired())
        return;
    if (const std::optional<std::string> refusal = ProtectedInput(path))
        throw ElmkException(*refusal);
    try {
        write();
    } catch (const Cancelled&) {
        ReportCancelled("Save of " + path);
        throw;
    }
}

void Workspace::SaveAlignedSpecimens(const std::string& path)
{
    // Each write returns quietly when its result does not exist, so such a save writes and reports
    // nothing.
    saveResult(path, [&] {
        if (!AlignedSet)
            return;
        RememberFolderOf(path);
        ovalis::SaveAlignedSpecimens(*AlignedSet, path, kVersion, ScalingMethod, ProjectionMethod);
        report("Aligned data written to file: " + path);
    });
}

void Workspace::SaveCentroidSizes(const std::string& path)
{
    saveResult(path, [&] {
        if (!CentroidSizes)
            return;
        const double* sizes = CentroidSizes->fullData();
        // Specimens with missing landmarks have non-finite centroid sizes until a compute
        // estimates them, so any non-finite value refuses the save.
        if (!std::all_of(sizes, sizes + CentroidSizes->nRows(), [](double v) { return std::isfinite(v); }))
            throw ElmkException("The centroid sizes of specimens with missing landmarks are known once they are "
                                "estimated: compute first");
        RememberFolderOf(path);
        save(*CentroidSizes, path);
        report("Centroid sizes written to file: " + path);
    });
}

void Workspace::SaveConsensus(const std::string& path)
{
    saveResult(path, [&] {
        // The consensus written is the Reference member; without one nothing is written.
        if (Reference)
            ovalis::SaveConsensus(*Reference, path, kVersion);
    });
}

void Workspace::SaveProcrustesDistances(const std::string& path)
{
    saveResult(path, [&] {
        // A compute that streamed the pairs keeps no matrix but keeps Pairs; saveDistances then
        // makes its own pass over them.
        if (!ProcrustesD && !Pairs)
            return;
        RememberFolderOf(path);
        if (!ProcrustesD)
            return saveDistances(path, true);
        save(*ProcrustesD, path);
        report(ProcrustesD->comment() + " written to file: " + path);
    });
}

void Workspace::SaveTangentDistances(const std::string& path)
{
    saveResult(path, [&] {
        if (!TangentD && !Pairs)
            return;
        RememberFolderOf(path);
        if (!TangentD)
            return saveDistances(path, false);
        save(*TangentD, path);
        report(TangentD->comment() + " written to file: " + path);
    });
}

void Workspace::SaveProcrustesDToReference(const std::string& path)
{
    saveResult(path, [&] {
        if (!ProcrustesDToRef)
            return;
        RememberFolderOf(path);
        save(*ProcrustesDToRef, path, 0, 0);
        report(ProcrustesDToRef->comment() + " written to file: " + path);
    });
}

void Workspace::SaveTangentDToReference(const std::string& path)
{
    saveResult(path, [&] {
        if (!TangentDToRef)
            return;
        RememberFolderOf(path);
        save(*TangentDToRef, path, 0, 0);
        report(TangentDToRef->comment() + " written to file: " + path);
    });
}

} // namespace ovalis
