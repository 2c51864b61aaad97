/*
 * Tests the Workspace as the user meets it, through a RecordingDisplay that records labels,
 * status, marks and enabled commands, a Report that collects the report lines, and a
 * RecordingPlatform whose errors and places hold the error boxes shown. Most tests load an example
 * or a scratch file with do_data, OpenDataFile or a chooser, optionally compute, and then check
 * the state the display was left in. Loading must come before any compute or reference, and option
 * menus only mark choices that the next compute applies. The fixture builds a fresh Workspace per
 * test, and TearDown restores the global decimal character and ini file that some tests change.
 */
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/ProgramInfo.h"
#include "base/Settings.h"
#include "analysis/Superimposition.h"
#include "io/DataFiles.h"
#include "workspace/Workspace.h"

#include "FailingAllocation.h"
#include "Recorders.h"
#include "TestSupport.h"

#include <algorithm>
#include <filesystem>

using namespace ovalis;
using ovalis::test::FixedChooser;
using ovalis::test::RecordingDisplay;
using ovalis::test::RecordingPlatform;
using ovalis::test::Report;
using WC = ovalis::WorkspaceCommand;

namespace {

// Example paths are relative to the working directory, so the tests must run from the directory
// these paths resolve against.
const std::string kWings = "../examples/wings-small-variation.lmk";
const std::string kSkulls = "../examples/skulls-small-variation.kmx";

class WorkspaceTest : public ::testing::Test {
protected:
    // The decimal and ini settings are process-wide, so a test that changes them would otherwise
    // affect every test after it.
    void TearDown() override
    {
        SetDecimalChar('.');
        CloseIniFile();
    }
    RecordingPlatform platform;
    RecordingDisplay display;
    Report report;
    // Declared after display and report, so both exist before the Workspace is built from them;
    // reordering these members would hand it unconstructed objects.
    Workspace ws{display, report.sink()};
};

TEST_F(WorkspaceTest, StartsWithNothingEnabled)
{
    EXPECT_TRUE(display.Enabled().empty());
    EXPECT_FALSE(display.referenceVisible);
    EXPECT_EQ(ScalingMethod::UnitCentroidSize, display.scalingMark);
    EXPECT_EQ(ProjectionMethod::Orthogonal, display.projectionMark);
}

TEST_F(WorkspaceTest, OpeningDataReportsTheSummaryAndEnablesCompute)
{
    // Each load appends three report lines: the "@H" header with the file name, the summary, and a
    // blank " " line.
    ws.do_data(kWings);
    EXPECT_EQ((std::vector<std::string>{"@HData file: " + kWings,
                                        "There are 30 2D specimens with 12 landmarks.", " "}),
              report.lines);
    EXPECT_EQ("wings-small-variation.lmk", display.dataLabel);
    EXPECT_EQ("n = 30 for 12 2D landmarks", display.dataSummary);
    EXPECT_EQ("Data ready", display.status);
    EXPECT_EQ((std::vector<WC>{WC::Compute, WC::SaveCentroidSize}), display.Enabled());
    ASSERT_TRUE(ws.CentroidSizes);
    EXPECT_EQ(30u, ws.CentroidSizes->nRows());
    EXPECT_EQ(2, ws.DimensionCount);

    ws.do_data(kSkulls);
    EXPECT_EQ("There are 20 3D specimens with 10 landmarks.", report.lines[4]);
}

TEST_F(WorkspaceTest, RejectedFilesReturnToNoData)
{
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"core/workspace/data/two-specimens.lmk", std::string("Need at least three specimens. Ver. ") + kVersion},
        {"core/workspace/data/not-data.txt", std::string("Unknown file extension: .TXT. Ovalis Ver. ") + kVersion},
    };
    for (const Case& c : cases) {
        // Good data is loaded first each time, so the checks show that a rejection drops loaded
        // data rather than just leaving an empty workspace empty.
        ws.OpenDataFile(kWings);
        ASSERT_TRUE(ws.DataSet);
        ws.OpenDataFile(c.file);
        ASSERT_FALSE(platform.errors.empty()) << c.file;
        EXPECT_EQ(c.message, platform.errors.back());
        // The error box carries the rejected file as its place, not only the message.
        EXPECT_EQ(c.file, platform.places.back().file) << "the message names the file";
        EXPECT_FALSE(ws.DataSet) << c.file;
        EXPECT_EQ("<--select file", display.dataLabel);
        EXPECT_EQ("", display.dataSummary);
        // A rejection leaves two spaces in the status, unlike the single space left by a cancelled
        // dialog without data.
        EXPECT_EQ("  ", display.status);
        EXPECT_FALSE(ws.IsEnabled(WC::Compute));
    }
    // The summary of a rejected file is already in the report.
    EXPECT_NE(std::find(report.lines.begin(), report.lines.end(), "There are 2 2D specimens with 3 landmarks."),
              report.lines.end());
}

// A dialog that gives several files and the form of the type chosen.
struct ChoiceChooser : FileChooser {
    // Returned unchanged for every ChooseData call, so each case sets the files and form it wants
    // before clicking.
    DataChoice answer;
    // Records the `many` argument of each ChooseData request, which is how the test tells the data
    // dialog from the reference dialog.
    std::vector<bool> several;  // what each request allowed
    // Requests for a single data file are answered as if the dialog were cancelled.
    std::optional<std::string> ChooseDataFile(const std::string&) override { return std::nullopt; }
    std::optional<DataChoice> ChooseData(const std::string&, bool many) override
    {
        several.push_back(many);
        return answer;
    }
};

TEST_F(WorkspaceTest, TheDialogsFilesAreOneSampleInTheFormItNames)
{
    struct Case {
        std::vector<std::string> files;
        std::optional<DataForm> form;
        std::string label;    // empty: refused
        std::string summary;
    };
    // Two wings files become one sample of 60; skulls read as Matrix are accepted; skulls read as
    // Landmark are refused; and wings (2D) mixed with skulls (3D) are refused.
    const Case cases[] = {
        {{kWings, kWings}, std::nullopt, "wings-small-variation.lmk and 1 more", "n = 60 for 12 2D landmarks"},
        {{kSkulls}, DataForm::Matrix, "skulls-small-variation.kmx", "n = 20 for 10 3D landmarks"},
        {{kSkulls}, DataForm::Landmark, "", ""},
        {{kWings, kSkulls}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        ChoiceChooser chooser;
        chooser.answer = {c.files, c.form};
        // Cleared for each case so that the single-error check counts only that case's error box.
        platform.errors.clear();
        ws.DataBtnClick(chooser);
        // The data dialog asks with `many` set to true, allowing several files.
        EXPECT_EQ(std::vector<bool>{true}, chooser.several);
        EXPECT_EQ(c.label.empty() ? "<--select file" : c.label, display.dataLabel) << c.files.size();
        EXPECT_EQ(c.summary, display.dataSummary);
        EXPECT_EQ(c.label.empty(), platform.errors.size() == 1) << c.label;
    }

    // The reference dialog gives one file, read in the form named too.
    ws.do_data(kSkulls);
    ChoiceChooser chooser;
    chooser.answer = {{kSkulls}, DataForm::Landmark};
    // Read in the Landmark form the skulls file is not a valid reference, so the click throws and
    // no reference is kept.
    EXPECT_THROW(ws.ReferenceBtnClick(chooser), Error);
    EXPECT_FALSE(ws.Reference);
    chooser.answer.form = DataForm::Matrix;
    ws.ReferenceBtnClick(chooser);
    // Both reference clicks asked for one file only.
    EXPECT_EQ((std::vector<bool>{false, false}), chooser.several);
    EXPECT_TRUE(ws.Reference);
}

// A data set too large for the memory there is ends like a rejected file,
// with the out-of-memory message, and the program carries on.
TEST_F(WorkspaceTest, DataBeyondMemoryReturnsToNoData)
{
    test::ScratchDir dir;
    // One specimen of 100000 landmarks, each "1 2", written with CRLF line ends.
    std::string big = "LM=100000\r\n";
    for (int i = 0; i < 100000; ++i)
        big += "1 2\r\n";
    test::WriteBytes(dir.file("big.lmk"), big);
    ws.OpenDataFile(kWings);
    ASSERT_TRUE(ws.DataSet);

    // Arms a single allocation failure of this size, so reading the big file fails for lack of
    // memory instead of the test needing that memory.
    test::FailNextAllocationOf(std::size_t{1} << 20); // the specimen's landmarks
    ws.OpenDataFile(dir.file("big.lmk"));
    EXPECT_EQ(std::vector<std::string>{"Out of memory allocating arrays"}, platform.errors);
    EXPECT_FALSE(ws.DataSet);
    EXPECT_EQ("<--select file", display.dataLabel);
    EXPECT_EQ("", display.dataSummary);
    EXPECT_EQ("  ", display.status);
    EXPECT_FALSE(ws.IsEnabled(WC::Compute));
    // The failed load must not leave the workspace marked busy, or later commands would be
    // blocked.
    EXPECT_FALSE(ws.Busy());

    // Reopening a good file enables Compute again, showing that the program carries on after the
    // failure.
    ws.OpenDataFile(kWings);
    EXPECT_TRUE(ws.IsEnabled(WC::Compute));
}

// The error box of a file that cannot be read, and the error of a compute
// that one specimen stops, say where their cause lies.
TEST_F(WorkspaceTest, ErrorsPointAtTheLineOrTheSpecimen)
{
    const std::string bad = "core/workspace/data/bad-coordinate.lmk";
    ws.OpenDataFile(bad);
    ASSERT_EQ(1u, platform.errors.size());
    EXPECT_EQ("'x' is not a valid floating point value\nBad decimal character in coordinates?", platform.errors[0]);
    EXPECT_EQ(bad, platform.places[0].file);
    EXPECT_EQ(14, platform.places[0].line);

    const std::string onePoint = "core/workspace/data/one-point.lmk";
    ws.OpenDataFile(onePoint);
    ASSERT_TRUE(ws.DataSet);
    try {
        // The file loads, but the specimen whose landmarks coincide stops the compute with a
        // FloatingPointError that names it.
        ws.ComputeBtnClick();
        ADD_FAILURE() << "no error";
    } catch (const FloatingPointError& e) {
        EXPECT_EQ(std::string("Invalid floating point operation\n") + kLandmarksCoincide, e.what());
        EXPECT_EQ(onePoint, e.Place().file);
        EXPECT_EQ(3, e.Place().specimen);
        // The specimen id is kept as read, including its trailing space.
        EXPECT_EQ("wing3 ", e.Place().specimenId);
    }
}

// Cancelling the dialog changes nothing that is loaded: the labels keep
// naming the data that Compute would use. Without data it asks for a file.
TEST_F(WorkspaceTest, CancellingTheDialogChangesNothing)
{
    // A chooser that always answers "cancelled".
    FixedChooser cancel(std::nullopt);
    ws.DataBtnClick(cancel);
    EXPECT_FALSE(ws.DataSet);
    EXPECT_EQ("<--select file", display.dataLabel);
    EXPECT_EQ("", display.dataSummary);
    EXPECT_EQ(" ", display.status);

    FixedChooser open(kWings);
    ws.DataBtnClick(open);
    ASSERT_TRUE(ws.DataSet);
    ws.ComputeBtnClick();
    // The report length and status are saved so the later cancel can be shown to add no report
    // line and to keep the status.
    const std::size_t reportLines = report.lines.size();
    const std::string status = display.status;
    ws.DataBtnClick(cancel);
    EXPECT_TRUE(ws.DataSet);
    EXPECT_TRUE(ws.ProcrustesD);
    EXPECT_EQ("wings-small-variation.lmk", display.dataLabel);
    EXPECT_EQ("n = 30 for 12 2D landmarks", display.dataSummary);
    EXPECT_EQ(status, display.status);
    EXPECT_TRUE(ws.IsEnabled(WC::ViewPlot));
    EXPECT_EQ(reportLines, report.lines.size());
}

TEST_F(WorkspaceTest, RememberedFolderStartsTheDialog)
{
    // A scratch ini file in the temp folder, so the remembered folder does not touch the user's
    // settings.
    const auto dir = std::filesystem::temp_directory_path() / "ovalis-ws-folder";
    std::filesystem::create_directories(dir);
    OpenIniFileAt((dir / "Ovalis.ini").string());
    const std::string wings = std::filesystem::absolute(kWings).lexically_normal().string();
    FixedChooser open(wings);
    ws.DataBtnClick(open);
    // After a file is chosen, its folder is stored under Files/Directory in the ini file.
    EXPECT_EQ(ExtractFilePath(wings), IniReadString("Files", "Directory", ""));
    ws.DataBtnClick(open);
    ASSERT_EQ(2u, open.askedFolders.size());
    // The second click's request, askedFolders[1], starts at the stored folder with its trailing
    // backslash removed.
    EXPECT_EQ(StripTrailingBackslash(ExtractFilePath(wings)), open.askedFolders[1]);
    CloseIniFile();
    std::filesystem::remove_all(dir);
}

TEST_F(WorkspaceTest, OptionsInvalidateOnlyWhenTheyChange)
{
    // Clicking the item that is already marked records no status change at all.
    ws.N1MenuClick();
    EXPECT_TRUE(display.statusHistory.empty()) << "the marked item changes nothing";
    ws.CosRhoMenuClick();
    // Marking a new scaling sets the status to "Data ready", but without data Compute stays
    // disabled.
    EXPECT_FALSE(ws.IsEnabled(WC::Compute)) << "no data yet";
    EXPECT_EQ(ScalingMethod::CosRho, ws.MarkedScaling());
    EXPECT_EQ(ScalingMethod::CosRho, display.scalingMark);
    EXPECT_EQ("Data ready", display.status);

    ws.do_data(kWings);
    ws.NoneMenuClick();
    EXPECT_EQ(ProjectionMethod::None, display.projectionMark);
    EXPECT_TRUE(ws.IsEnabled(WC::Compute));
    // CosRho is marked but ScalingMethod still holds the starting value, since menus only mark
    // choices.
    EXPECT_EQ(ScalingMethod::UnitCentroidSize, ws.ScalingMethod) << "values change only at the next compute";
}

TEST_F(WorkspaceTest, AltRTogglesTheReferenceButton)
{
    // R without Alt and Alt with another key are both ignored; only Alt+R toggles.
    ws.DataBtnKeyDown('R', false);
    ws.DataBtnKeyDown('X', true);
    EXPECT_FALSE(display.referenceVisible);
    ws.DataBtnKeyDown('R', true);
    EXPECT_TRUE(display.referenceVisible);
    EXPECT_TRUE(ws.ReferenceMode);
    // A second Alt+R turns reference mode off again.
    ws.DataBtnKeyDown('R', true);
    EXPECT_FALSE(ws.ReferenceMode);
}

TEST_F(WorkspaceTest, DecimalCharacter)
{
    // With a comma as decimal, the list separator becomes ';' so fields stay distinct; going back
    // to a period restores ','.
    ws.DecimalCommaMnuClick();
    EXPECT_EQ(',', DecimalChar());
    EXPECT_EQ(';', ListSeparator());
    EXPECT_EQ(',', display.decimalMark);
    ws.DecimalPeriodMnuClick();
    EXPECT_EQ(',', ListSeparator());
    EXPECT_EQ('.', display.decimalMark);
}

TEST_F(WorkspaceTest, ReferenceOfAnotherShapeIsRefused)
{
    ws.do_data(kWings);
    // The 4-landmark reference does not match the 12-landmark data and is refused, leaving no
    // reference and both counts unchanged.
    EXPECT_THROW_MSG(ws.LoadReference("core/workspace/data/square-reference.lmk"), ElmkException,
                     "The reference has 4 2D landmarks, the data have 12 2D landmarks.");
    EXPECT_FALSE(ws.Reference);
    EXPECT_EQ(0, ws.ReferenceLandmarkCount);
    EXPECT_EQ(12, ws.LandmarkCount);

    // A matching reference is accepted and reported, with its ID taken from the file.
    EXPECT_TRUE(ws.LoadReference("../examples/wing-reference.lmk"));
    ASSERT_TRUE(ws.Reference);
    EXPECT_EQ("mean wing01", ws.Reference->ID()) << "the file names it";
    EXPECT_EQ(12, ws.ReferenceLandmarkCount);
    EXPECT_EQ("Reference file: ../examples/wing-reference.lmk", report.lines.back());
    EXPECT_EQ("Reading reference", display.status);
}

// A compute in reference mode says in the report whether a reference was
// used: after a refused one, the "Reference file: ..." line above it would
// otherwise read as if it had been.
TEST_F(WorkspaceTest, ComputeWithoutAReferenceSaysSo)
{
    const std::string noReference = "No reference is loaded: the specimens are fitted to their own consensus.";
    struct Case {
        const char* name;
        bool referenceMode;
        const char* reference; // loaded before the compute, if any
        bool said;
    } const cases[] = {
        {"reference mode, refused reference", true, "core/workspace/data/square-reference.lmk", true},
        {"reference mode, no reference chosen", true, nullptr, true},
        {"reference mode, reference used", true, "../examples/wing-reference.lmk", false},
        {"generalized fit", false, nullptr, false},
    };
    // A fresh Workspace per case, so one case's report lines cannot satisfy another's search and
    // reference mode is set before the data load.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report lines;
        RecordingDisplay shown;
        Workspace w{shown, lines.sink()};
        w.ReferenceMode = c.referenceMode;
        w.do_data(kWings);
        if (c.reference) {
            // The refusal is swallowed so that the compute still runs, now without a reference.
            try {
                w.LoadReference(c.reference);
            } catch (const ElmkException&) {
            }
        }
        w.ComputeBtnClick();
        EXPECT_EQ("Results exist", shown.status);
        const auto said = std::find(lines.lines.begin(), lines.lines.end(), noReference);
        EXPECT_EQ(c.said, said != lines.lines.end());
        // The note appears exactly once per compute, not once per step.
        if (c.said)
            EXPECT_EQ(1, std::count(lines.lines.begin(), lines.lines.end(), noReference));
    }
}

// Specimens built in memory (an R array) enter the workspace as a file's do.
TEST_F(WorkspaceTest, DataSetFromMemoryIsTakenAsAFilesIs)
{
    // Reads a file straight into a specimen list, bypassing the workspace; the counts and sizes it
    // also returns are discarded.
    auto readInto = [](const std::string& file) {
        std::unique_ptr<TdataList> data;
        std::int32_t landmarks = 0, dims = 0, count = 0;
        std::unique_ptr<Tmatrix> sizes;
        ReadDataFile(file, data, landmarks, dims, count, sizes);
        return data;
    };
    ws.do_data(kSkulls);
    // Moved out so the file's centroid sizes survive the in-memory load that replaces them.
    const std::unique_ptr<Tmatrix> fromFile = std::move(ws.CentroidSizes);
    const std::vector<std::string> fileReport = report.lines;
    report.lines.clear();

    std::unique_ptr<TdataList> data = readInto(kSkulls);
    // Items is zero-based, so this is the second specimen, whose centroid size is row 2 in the
    // 1-based Getij below.
    data->Items(1).setScale(0.5);
    ws.UseDataSet(std::move(data), "skulls");
    EXPECT_EQ("@HData file: skulls", report.lines[0]);
    // Apart from the header naming "skulls", the report is the same as for the file.
    EXPECT_EQ(std::vector<std::string>(fileReport.begin() + 1, fileReport.end()),
              std::vector<std::string>(report.lines.begin() + 1, report.lines.end()));
    EXPECT_EQ((std::vector<WC>{WC::Compute, WC::SaveCentroidSize}), display.Enabled());
    EXPECT_EQ("skulls", ws.DataFileName);
    EXPECT_EQ(20, ws.SpecimenCount);
    EXPECT_EQ(10, ws.LandmarkCount);
    EXPECT_EQ(3, ws.DimensionCount);
    ASSERT_TRUE(ws.CentroidSizes);
    ASSERT_EQ(20u, ws.CentroidSizes->nRows());
    for (std::uint32_t i = 1; i <= 20; ++i)
        EXPECT_EQ(fromFile->Getij(i, 1) * (i == 2 ? 0.5 : 1.0), ws.CentroidSizes->Getij(i, 1)) << i;

    // Too few specimens: refused as a file of them is, without data.
    std::unique_ptr<TdataList> two = readInto(kSkulls);
    // Copies of the first two specimens, each 10 landmarks in 3D, make a set too small to accept.
    auto kept = std::make_unique<TdataList>();
    for (int k = 0; k < 2; ++k) {
        auto s = std::make_unique<TSpecimen>(10, 3);
        s->Copy(two->Items(k));
        kept->Add(std::move(s));
    }
    EXPECT_THROW_MSG(ws.UseDataSet(std::move(kept), "two"), ElmkException,
                     std::string("Need at least three specimens. Ver. ") + kVersion);
    // The summary of the refused set is reported before the refusal.
    EXPECT_EQ("There are 2 3D specimens with 10 landmarks.", report.lines.back());
    EXPECT_FALSE(ws.IsEnabled(WC::Compute));
}

TEST_F(WorkspaceTest, ReferenceFromMemoryIsRefusedAsAFilesIs)
{
    ws.do_data(kWings);
    // The landmark counts match, but the reference is 3D and the data are 2D, so it is refused.
    EXPECT_THROW_MSG(ws.UseReference(std::make_unique<TSpecimen>(12, 3), "ref3d"), ElmkException,
                     "The reference has 12 3D landmarks, the data have 12 2D landmarks.");
    EXPECT_FALSE(ws.Reference);
    EXPECT_EQ(0, ws.ReferenceLandmarkCount);

    ws.UseReference(std::make_unique<TSpecimen>(12, 2), "ref");
    ASSERT_TRUE(ws.Reference);
    EXPECT_EQ(12, ws.ReferenceLandmarkCount);
    EXPECT_EQ("ref", ws.ReferenceFileName);
    EXPECT_EQ("Reference file: ref", report.lines.back());
}

// The enabled commands in each state of the workspace.
TEST_F(WorkspaceTest, EnabledCommandsFollowTheState)
{
    // With data but no results, only Compute and the centroid size save are enabled.
    const std::vector<WC> dataReady = {WC::Compute, WC::SaveCentroidSize};
    const std::vector<WC> resultsExist = {WC::Compute,
                                          WC::ViewPlot,
                                          WC::SaveAlignedSpecimens,
                                          WC::SaveCentroidSize,
                                          WC::SaveConsensus,
                                          WC::SaveProcrustesDistances,
                                          WC::SaveTangentDistances,
                                          WC::SaveProcrustesDToReference,
                                          WC::SaveTangentDToReference};
    // After an option change, only the saves that stay meaningful remain enabled; the plot,
    // aligned specimens and pairwise distances are dropped.
    const std::vector<WC> resultsStale = {WC::Compute, WC::SaveCentroidSize, WC::SaveConsensus,
                                          WC::SaveProcrustesDToReference, WC::SaveTangentDToReference};

    ws.do_data(kWings);
    EXPECT_EQ(dataReady, display.Enabled());
    ws.ComputeBtnClick();
    EXPECT_EQ(resultsExist, display.Enabled());
    EXPECT_EQ("Results exist", display.status);
    const int closedBefore = display.plotClosed;
    // Changing the projection makes the results stale and closes any open plot.
    ws.StereographicMenuClick();
    EXPECT_EQ(resultsStale, display.Enabled());
    EXPECT_EQ("Data ready", display.status);
    EXPECT_GT(display.plotClosed, closedBefore);
    EXPECT_TRUE(ws.AlignedSet) << "stale results stay in memory";
    ws.ComputeBtnClick();
    EXPECT_EQ(resultsExist, display.Enabled());
    // The marked projection is applied at this compute.
    EXPECT_EQ(ProjectionMethod::Stereographic, ws.ProjectionMethod);

    // A rejected file goes back to no data, with nothing to save: the
    // centroid sizes kept are those of the file before.
    ws.OpenDataFile("core/workspace/data/two-specimens.lmk");
    // Nothing is enabled, not even SaveCentroidSize, although sizes from the earlier file are
    // still held.
    EXPECT_EQ(std::vector<WC>{}, display.Enabled());
    EXPECT_EQ("<--select file", display.dataLabel);
    EXPECT_FALSE(ws.AlignedSet);
    EXPECT_FALSE(ws.ProcrustesD);
}

// All pairwise Procrustes distances 0: the regression fails; what was
// computed before stays, with its commands.
TEST_F(WorkspaceTest, ComputeThatFailsPartWay)
{
    // Every specimen has the same shape, so all pairwise distances are 0.
    ws.do_data("core/workspace/data/identical.lmk");
    EXPECT_THROW_MSG(ws.ComputeBtnClick(), FloatingPointError,
                     std::string("Invalid floating point operation\n") + kAllOfOneShape);
    // The enabled commands are those for the results computed before the failure; the plot and the
    // to-reference saves are not among them.
    EXPECT_EQ((std::vector<WC>{WC::Compute, WC::SaveAlignedSpecimens, WC::SaveCentroidSize, WC::SaveConsensus,
                               WC::SaveProcrustesDistances, WC::SaveTangentDistances}),
              display.Enabled());
    EXPECT_TRUE(ws.ProcrustesD);
    // The failed command must clear the busy state, or Compute could not run again.
    EXPECT_FALSE(ws.Busy()) << "the command has ended";
}

TEST_F(WorkspaceTest, CentroidSizesSaveReportsTheFile)
{
    ws.do_data(kWings);
    // Written to the temp folder and removed afterwards.
    const auto path = std::filesystem::temp_directory_path() / "ovalis-ws-csize.kmx";
    ws.SaveCentroidSizes(path.string());
    EXPECT_EQ("Centroid sizes written to file: " + path.string(), report.lines.back());
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

// A specimen's size with estimated landmarks waits for the estimates.
TEST_F(WorkspaceTest, CentroidSizesWithEstimatesAreSavedAfterCompute)
{
    test::ScratchDir dir;
    // b is a without its landmark 2, c a moved, d a little different.
    test::WriteBytes(dir.file("holed.csv"), "ID,x1,y1,x2,y2,x3,y3,x4,y4\na,0,0,3,0,0,4,1,1\nb,0,0,,,0,4,1,1\n"
                                            "c,1,1,4,1,1,5,2,2\nd,0,0,3,0.5,0,4,1,1.5\n");
    // With this policy missing landmarks are estimated at compute instead of the specimen being
    // refused.
    ws.Reading.missing = MissingPolicy::Estimate;
    ws.do_data(dir.file("holed.csv"));
    const std::string path = dir.file("sizes.kmx");
    EXPECT_THROW_MSG(ws.SaveCentroidSizes(path), ElmkException,
                     "The centroid sizes of specimens with missing landmarks are known once they are estimated: "
                     "compute first");
    // The refusal comes before the file is created.
    EXPECT_FALSE(std::filesystem::exists(path));
    ws.ComputeBtnClick();
    ws.SaveCentroidSizes(path);
    ASSERT_TRUE(ws.CentroidSizes);
    // Index 1 is specimen b; once its landmark is estimated, its size lies within 5% of a's, the
    // specimen it was derived from.
    const double size = ws.CentroidSizes->fullData()[1];
    EXPECT_NEAR(ws.CentroidSizes->fullData()[0], size, 0.05 * size);
    EXPECT_TRUE(std::filesystem::exists(path));
    // A second compute keeps the size and estimates again.
    ws.ComputeBtnClick();
    // The second compute leaves b's size exactly as it was, though the estimate runs again and is
    // reported again.
    EXPECT_EQ(size, ws.CentroidSizes->fullData()[1]);
    EXPECT_EQ(2, std::count(report.lines.begin(), report.lines.end(),
                            "Missing landmarks estimated: 1 landmarks of 1 specimens."));
}

// No save replaces the data file or the reference file, by any name; the
// refusal comes before any file is touched and reports nothing.
TEST_F(WorkspaceTest, SavesRefuseTheDataAndReferenceFiles)
{
    test::ScratchDir dir;
    const std::string data = dir.file("copy.lmk");
    const std::string reference = dir.file("ref.lmk");
    std::filesystem::copy_file(kWings, data);
    std::filesystem::copy_file("../examples/wing-reference.lmk", reference);
    // A link to the data file checks that a save sees through other names for the same file.
    std::filesystem::create_symlink(data, dir.file("link.lmk"));
    const std::string wings = test::ReadBytes(data);
    const std::string mean = test::ReadBytes(reference);
    ws.do_data(data);
    ws.ReferenceMode = true;
    ASSERT_TRUE(ws.LoadReference(reference));
    ws.ComputeBtnClick();
    ASSERT_TRUE(ws.IsEnabled(WC::SaveAlignedSpecimens));
    // Kept so the test can show that no refused save writes a report line.
    const std::size_t lines = report.lines.size();

    const struct {
        // Each case calls a different save through this member pointer, so one loop covers them
        // all.
        void (Workspace::*save)(const std::string&);
        std::string path;
        std::string message;
    } cases[] = {
        {&Workspace::SaveAlignedSpecimens, data,
         "Not saved: \"" + data + "\" is the data file, which a save never replaces."},
        {&Workspace::SaveCentroidSizes, dir.file("link.lmk"),
         "Not saved: \"" + dir.file("link.lmk") + "\" is the data file, which a save never replaces."},
        {&Workspace::SaveConsensus, dir.file("./ref.lmk"),
         "Not saved: \"" + dir.file("./ref.lmk") + "\" is the reference file, which a save never replaces."},
        {&Workspace::SaveProcrustesDistances, reference,
         "Not saved: \"" + reference + "\" is the reference file, which a save never replaces."},
        {&Workspace::SaveTangentDToReference, data,
         "Not saved: \"" + data + "\" is the data file, which a save never replaces."},
    };
    for (const auto& c : cases)
        EXPECT_THROW_MSG((ws.*c.save)(c.path), ElmkException, c.message);
    // Both input files still hold the bytes read before the saves.
    EXPECT_EQ(wings, test::ReadBytes(data));
    EXPECT_EQ(mean, test::ReadBytes(reference));
    EXPECT_EQ(lines, report.lines.size());
    // A path naming neither input is not protected.
    EXPECT_EQ(std::nullopt, ws.ProtectedInput(dir.file("aligned.lmk")));

    // The same save succeeds once the path is a new file.
    ws.SaveAlignedSpecimens(dir.file("aligned.lmk"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("aligned.lmk")));
}

} // namespace
