// The analysis workspace: the one body of analysis state of a run (data set,
// reference, options, every result of the last compute) and the operations
// the main window's buttons and menu items start. It is toolkit-free: it
// drives a StatusDisplay (the desktop program's widgets, the command-line
// program's terminal, a test's recorder) and asks a FileChooser for files.
#pragma once

#include "analysis/DistanceComparison.h"
#include "analysis/Methods.h"
#include "analysis/PairStream.h"
#include "analysis/Progress.h"
#include "analysis/Superimposition.h"
#include "base/AddProc.h"
#include "io/DataForms.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/Specimen.h"
#include "model/Vectors.h"
#include "plot/PairMarks.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovalis {

// The commands whose availability follows the workspace state.
enum class WorkspaceCommand {
    Compute,
    ViewPlot,
    SaveAlignedSpecimens,
    SaveCentroidSize,
    SaveConsensus,
    SaveProcrustesDistances,
    SaveTangentDistances,
    SaveProcrustesDToReference,
    SaveTangentDToReference,
    Count_
};
inline constexpr std::size_t kWorkspaceCommandCount = static_cast<std::size_t>(WorkspaceCommand::Count_);

// What the workspace shows: the labels Data_lab and Data_lab2, the status
// text, the gauge, which commands are enabled, the "Reference" button and the
// check marks of the option items.
class StatusDisplay : public GaugeDisplay {
public:
    virtual void SetDataLabel(const std::string& /*text*/) {}
    virtual void SetDataSummary(const std::string& /*text*/) {}
    // Shown (repainted) at once.
    virtual void SetStatusText(const std::string& /*text*/) {}
    virtual void SetCommandEnabled(WorkspaceCommand /*command*/, bool /*enabled*/) {}
    virtual void SetReferenceButtonVisible(bool /*visible*/) {}
    virtual void SetScalingMark(ScalingMethod /*marked*/) {}
    virtual void SetProjectionMark(ProjectionMethod /*marked*/) {}
    virtual void SetDecimalMark(char /*decimal*/) {}
    // The plot window shows results that are about to change.
    virtual void ClosePlotWindow() {}
    // A workspace command starts (true) or ends (false); while one runs no
    // other may start.
    virtual void SetBusy(bool /*busy*/) {}
};

// What an open dialog gives: the files, read in this order as one sample,
// and the form the chosen file type names (nothing: the extension chooses).
struct DataChoice {
    std::vector<std::string> files;
    std::optional<DataForm> form;
};

// The open dialog: a file to read, or nothing when the user cancels.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::optional<std::string> ChooseDataFile(const std::string& initialFolder) = 0;
    // The data and reference dialogs: several files only when several is
    // true. By default one file of ChooseDataFile, read by its extension.
    virtual std::optional<DataChoice> ChooseData(const std::string& initialFolder, bool several);
};

// The name that stands for a sample's files in the report and in errors:
// the file's own, or the first and how many more.
std::string SampleName(const std::vector<std::string>& files);

// How a compute treats the two n x n distance matrices.
enum class MatrixKeeping {
    // Both kept in ProcrustesD and TangentD (the default).
    Keep,
    // Neither kept: one pass over the pairs gives the statistics and the
    // regression (and the dots of PlannedPlot); the plot and the saves of the
    // two matrices make passes of their own over Pairs. The report and every
    // file are the same bytes as when they are kept.
    Stream,
    // Kept when both take at most half the physical memory, else streamed.
    WhenTheyFit,
};

// The plot a shell will draw after a compute that streams the pairs, so that
// the compute's own pass marks its dots.
struct PlotPlan {
    // The pixel map of that drawing for pairs spanning the extents; nothing
    // when it draws no pairs.
    std::function<std::optional<PixelMap>(const TDistanceExtents&)> MapFor;
    // What the drawing needs of its dots: counts for density colours, an
    // index (counts, first pairs) for hover.
    PairMarking Marking = PairMarking::Bits;
};

// What the compute command reports of one run of distances (the pairs, or
// each specimen's distances to the reference): smallest, largest and mean
// Procrustes and tangent distance, and the regression through the origin.
struct TDistanceStatistics {
    double MinProcrustesD = 0.0;
    double MaxProcrustesD = 0.0;
    double MeanProcrustesD = 0.0;
    double MinTangentD = 0.0;
    double MaxTangentD = 0.0;
    double MeanTangentD = 0.0;
    TRegression Regression;
};

class Workspace {
public:
    Workspace(StatusDisplay& display, AddProc add);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // ---- items -------------------------------------------------------------
    std::string DataFileName;
    std::unique_ptr<TdataList> DataSet;
    // The landmarks missing from DataSet as read: every superimposition
    // estimates them afresh.
    MissingLandmarks MissingData;
    std::int32_t SpecimenCount = 0;
    std::int32_t LandmarkCount = 0;
    std::int32_t DimensionCount = 0;
    std::int32_t DataLandmarkCount = 0;
    std::int32_t DataDimensionCount = 0;
    std::unique_ptr<Tmatrix> CentroidSizes;
    std::string ReferenceFileName;
    std::unique_ptr<TSpecimen> Reference;
    std::int32_t ReferenceLandmarkCount = 0;
    bool ReferenceMode = false;
    ovalis::ScalingMethod ScalingMethod = ovalis::ScalingMethod::UnitCentroidSize;
    ovalis::ProjectionMethod ProjectionMethod = ovalis::ProjectionMethod::Orthogonal;
    std::unique_ptr<TdataList> AlignedSet;
    std::unique_ptr<Tmatrix> ProcrustesD;
    std::unique_ptr<Tmatrix> TangentD;
    std::unique_ptr<TVect> ProcrustesDToRef;
    std::unique_ptr<TVect> TangentDToRef;
    TDistanceExtents DistanceExtents;
    double RegressionSlope = 0.0;
    double RegressionIntercept = 0.0;
    // The statistics of the last compute's report, for shells that present
    // them otherwise, and the iterations of its superimposition (0 after a
    // fit to a given reference).
    TDistanceStatistics PairStatistics;
    TDistanceStatistics ReferenceStatistics;
    int Iterations = 0;
    // Threads of the compute's pair loops; 0: one per core. The results are
    // the same for any number.
    int ThreadCount = 0;
    // How the next compute treats the distance matrices.
    MatrixKeeping Matrices = MatrixKeeping::Keep;
    // Whether a compute keeps what it changes (the data set copied once) so
    // that a Cancelled thrown at one of its yields puts everything back; a
    // shell with a way to cancel sets it. Without it a Cancelled stops the
    // compute as any other exception does, leaving what was done so far.
    bool RestoreOnCancel = false;
    // The local time that a report line of a cancel gives; empty: the
    // computer's clock.
    std::function<std::tm()> LocalTime;
    // The plot to come after a compute that streams.
    std::optional<PlotPlan> PlannedPlot;
    // After a compute that streamed the pairs: the pairs, to stream again,
    // and the dots its pass marked for PlannedPlot (when the map it guessed
    // before the pass is the drawing's for the distances as they came).
    std::unique_ptr<PairStream> Pairs;
    std::shared_ptr<const PairMarks> PlotMarks;

    // The check marks of the options menu; the compute command copies them
    // into ScalingMethod and ProjectionMethod when it starts.
    ovalis::ScalingMethod MarkedScaling() const noexcept { return markedScaling_; }
    ovalis::ProjectionMethod MarkedProjection() const noexcept { return markedProjection_; }

    // ---- state --------------------------------------------------------------
    bool IsEnabled(WorkspaceCommand c) const noexcept { return enabled_[static_cast<std::size_t>(c)]; }
    bool Busy() const noexcept { return busy_; }
    const AddProc& Add() const noexcept { return add_; }
    StatusDisplay& Display() noexcept { return display_; }

    // ---- data and reference --------------------------------------------------
    // Asks for a data file and opens it as OpenDataFile does.
    void DataBtnClick(FileChooser& chooser);
    // Remembers the file's folder and loads it with do_data; an error is shown
    // with ErrorBox and the workspace returns to "no data". (A file given on
    // the command line or dropped on the window.)
    void OpenDataFile(const std::string& fn);
    // OpenDataFile for several files read as one sample, in this order.
    void OpenDataFiles(const std::vector<std::string>& files);
    // Discards the old data and results, loads fn, checks it, reports the
    // summary. Raises the reader's error for bad data.
    void do_data(const std::string& fn);
    // do_data for several files read as one sample (a folder stands for its
    // files in name order); name stands for them in the report and in errors.
    void do_data(const std::vector<std::string>& files, const std::string& name);
    // How data files are read: the form (else the extension chooses), the
    // dimension of a table without a header, the policy for missing
    // landmarks. The default reads them as the program always has.
    DataReading Reading;
    // do_data for specimens built in memory (an array of a shell's own):
    // name stands for the file name in the report and in errors. The
    // specimens share one landmark count and dimension and have their
    // centroids computed, as a reader leaves them.
    void UseDataSet(std::unique_ptr<TdataList> data, const std::string& name);
    // Asks for a reference file and reads it.
    void ReferenceBtnClick(FileChooser& chooser);
    // Reads fn as the reference (the part of ReferenceBtnClick after the
    // dialog), in form when one is given, else in the form its extension
    // chooses. Returns whether a reference was read. A reference whose
    // landmark count or dimension differs from the data is refused with
    // ElmkException and Reference stays absent.
    bool LoadReference(const std::string& fn, std::optional<DataForm> form = std::nullopt);
    // LoadReference for a configuration built in memory, refused the same
    // way.
    void UseReference(std::unique_ptr<TSpecimen> reference, const std::string& name);
    // Alt+R while the "Data" button has the focus: shows or hides "Reference".
    void DataBtnKeyDown(int key, bool altHeld);
    // Shows or hides "Reference" (the menu item "Fit to a reference").
    void SetReferenceMode(bool on);

    // ---- options --------------------------------------------------------------
    void CosRhoMenuClick() { SelectScaling(ovalis::ScalingMethod::CosRho); }
    void N1MenuClick() { SelectScaling(ovalis::ScalingMethod::UnitCentroidSize); }
    void OrthogonalMenuClick() { SelectProjection(ovalis::ProjectionMethod::Orthogonal); }
    void StereographicMenuClick() { SelectProjection(ovalis::ProjectionMethod::Stereographic); }
    void NoneMenuClick() { SelectProjection(ovalis::ProjectionMethod::None); }
    void SelectScaling(ovalis::ScalingMethod m);
    void SelectProjection(ovalis::ProjectionMethod m);
    void DecimalPeriodMnuClick();
    void DecimalCommaMnuClick();
    // Marks the decimal item matching the character now in force (start-up).
    void ShowDecimalMark();

    // ---- compute ----------------------------------------------------------------
    // Superimposition, both distance matrices (or one pass over the pairs,
    // by Matrices), distances to the reference, statistics and regressions.
    // Errors pass to the caller. With RestoreOnCancel, a Cancelled thrown at
    // a yield puts back every result, command and text the workspace had
    // before, and passes on. A Cancelled leaves a report line saying when.
    void ComputeBtnClick();
    // Whether a compute of n specimens keeps the distance matrices.
    bool KeepsMatrices(std::int32_t n) const;
    // The dots of the streamed pairs under a pixel map, from a pass with the
    // gauge moving; nullptr without streamed pairs or while another command
    // runs.
    std::shared_ptr<const PairMarks> MarkPairs(const PixelMap& map, PairMarking marking);

    // ---- save commands (after the dialog; each reports its line) ----------------
    // A Cancelled thrown at a yield of a save leaves a report line saying
    // when, and passes on.
    void SaveAlignedSpecimens(const std::string& path);
    void SaveCentroidSizes(const std::string& path);
    void SaveConsensus(const std::string& path);
    void SaveProcrustesDistances(const std::string& path);
    void SaveTangentDistances(const std::string& path);
    void SaveProcrustesDToReference(const std::string& path);
    void SaveTangentDToReference(const std::string& path);
    // Why a save to path is refused: it would replace the data file or the
    // reference file read (the same file by any name); nullopt when it may.
    std::optional<std::string> ProtectedInput(const std::string& path) const;
    // The exact size in bytes of the file SaveProcrustesDistances (procrustes)
    // or SaveTangentDistances would write to path; nothing without the
    // distances. Raises the writer's message for an extension it refuses.
    std::optional<std::uint64_t> DistanceFileSize(const std::string& path, bool procrustes) const;

    // Frees every workspace object (main window closing).
    void Release();

    // Enables or disables a command and tells the display.
    void SetEnabled(WorkspaceCommand c, bool enabled);
    // Reports "<what> cancelled by the user at <time>." (a compute and a save
    // do when a Cancelled leaves them; a shell whose cancel ends the work
    // from outside says it so).
    void ReportCancelled(const std::string& what) const;
    // Shows a status text (and keeps it, so that a cancelled command can put
    // it back).
    void SetStatusText(const std::string& text);

    // Marks a workspace command as running for its lifetime; a second one
    // cannot start meanwhile (Acquired() is false then).
    class CommandScope {
    public:
        explicit CommandScope(Workspace& ws);
        ~CommandScope();
        bool Acquired() const noexcept { return acquired_; }
        CommandScope(const CommandScope&) = delete;
        CommandScope& operator=(const CommandScope&) = delete;

    private:
        Workspace& ws_;
        bool acquired_;
    };

private:
    struct Snapshot;
    std::unique_ptr<Snapshot> takeSnapshot();
    void restore(Snapshot& s);
    void compute(Snapshot& before);
    void computeRestoring();
    StreamedStatistics streamPairs(std::int32_t n);
    void saveDistances(const std::string& path, bool procrustes);
    // One pass over the streamed pairs to the consumers, the gauge moving
    // under status.
    void passOverPairs(const std::string& status, const PairPassRows& rows,
                       const std::vector<PairConsumer*>& consumers);
    void optionChanged();
    // The data (reference) of the file fn, or the one given.
    // Reads files (fn alone when empty) unless the data are given.
    void loadData(const std::string& fn, std::unique_ptr<TdataList> given = nullptr,
                  const std::vector<std::string>& files = {});
    void openChosenData(const std::vector<std::string>& files);
    bool loadReference(const std::string& fn, std::unique_ptr<TSpecimen> given = nullptr,
                       std::optional<DataForm> form = std::nullopt);
    template <typename Write>
    void saveResult(const std::string& path, Write write);
    void report(const std::string& line) const
    {
        if (add_)
            add_(line);
    }

    StatusDisplay& display_;
    AddProc add_;
    ovalis::ScalingMethod markedScaling_ = ovalis::ScalingMethod::UnitCentroidSize;
    ovalis::ProjectionMethod markedProjection_ = ovalis::ProjectionMethod::Orthogonal;
    std::array<bool, kWorkspaceCommandCount> enabled_{};
    bool busy_ = false;
    std::string status_;
};

} // namespace ovalis
