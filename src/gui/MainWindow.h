// The main window: the small control panel that drives the analysis. It owns
// the workspace, shows its state (labels, status text, gauge, enabled
// commands, option marks) and forwards every button and menu item to a
// workspace operation; it computes, reads and writes nothing itself.
#pragma once

#include "gui/Dialogs.h"
#include "workspace/Workspace.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace ovalis {
class TOptionsOrd;
}

namespace ovalis::gui {

class ElidedLabel;
class AboutDialog;
class ReportWindow;

// The open dialog's filter and the save commands' filters.
// Each form has a type of its own, which reads any file chosen under it in
// that form; the first type lists every form's extensions.
inline constexpr const char* kDataFilter
    = "All landmark files|*.LMK;*.KMX;*.CSV;*.TSV;*.JSON;*.FCSV;*.TXT|Data files|*.KMX;*.LMK|"
      "Landmark files|*.LMK|Matrix files|*.KMX|Table files|*.CSV;*.TSV|Markups files|*.JSON;*.FCSV|"
      "Morphologika files|*.TXT|All files|*";
inline constexpr const char* kFilterAligned = "Data files (*.LMK,*.KMX)|*.LMK;*.KMX|MATLAB files (*.M)|*.M";
inline constexpr const char* kFilterCentroidSize = "KMX files (*.KMX)|*.KMX|MATLAB files (*.M)|*.M";
inline constexpr const char* kFilterConsensus = "Data files|*.LMK;*.KMX";
inline constexpr const char* kFilterDistances =
    "KMX files (*.KMX)|*.KMX|MATLAB files (*.M)|*.M|CSV files (*.CSV)|*.CSV";

// "ZQ www site": the program has no web site of its own, so the address is
// the help contents page beside the program.
inline constexpr const char* kWebSitePage = "contents.html";

class MainWindow : public QMainWindow, public StatusDisplay, public FileChooser {
    Q_OBJECT
public:
    // Runs the creation handler: args are the command-line arguments without
    // the program path, programPath the program file (its folder holds the
    // INI file with "-E" and is put before a bare command-line file name).
    MainWindow(const std::vector<std::string>& args, const std::string& programPath);
    ~MainWindow() override;

    Workspace& workspace() noexcept { return *ws_; }
    ReportWindow* Report() const noexcept;
    AboutDialog* AboutBox() const noexcept;
    TOptionsOrd* PlotOptions() const noexcept { return plotOptions_.get(); }
    // The data file named on the command line ("" without arguments).
    const std::string& CommandLineFile() const noexcept { return commandLineFile_; }
    // A distance matrix save of more bytes than this is said and asked first.
    std::uint64_t LargeSaveBytes = 1'000'000'000;
    // Once the gauge of a command has stood this long by Clock, Cancel and
    // Esc ask before they stop it: an Esc meant for something else must not
    // lose minutes of work.
    std::chrono::milliseconds AskBeforeCancelAfter{3000};
    std::function<std::chrono::steady_clock::time_point()> Clock = [] { return std::chrono::steady_clock::now(); };
    // True while a workspace command runs.
    bool IsBusy() const noexcept { return busy_ || running_ > 0; }

    // ---- controls -------------------------------------------------------------
    QGroupBox* GroupBox1;
    QPushButton* DataBtn;
    ElidedLabel* Data_lab;
    QPushButton* ReferenceBtn;
    QLabel* Data_lab2;
    QGroupBox* GroupBox2;
    QPushButton* ComputeBtn;
    QPushButton* ViewPlotBtn;
    // A line of its own above the status panel: the verdict of the pairs'
    // regression while the results are current.
    ElidedLabel* VerdictLabel;
    QWidget* StatusPanel;
    QLabel* StatusLabel;
    QProgressBar* Gauge;
    // Beside the gauge while a command that yields runs: stops it, and a
    // compute puts back what it had changed.
    QPushButton* CancelBtn;
    QPushButton* CloseBtn;

    // ---- menu items -------------------------------------------------------------
    QAction *OpenDataMenu, *ViewReportMenu, *ExitMenu;
    QMenu* SaveMenu;
    QAction *mniAlignedspecimens, *CentroidsizeMenu, *SaveConsensusMenu, *mniProcrustesdistances,
        *mniTangentdistances, *ProcrustesdtoreferenceMenu, *TangentdtoreferenceMenu;
    QAction *DecimalPeriodMnu, *DecimalCommaMnu;
    QAction *CosRhoMenu, *N1Menu;
    QAction *OrthogonalMenu, *StereographicMenu, *NoneMenu;
    QAction* ReferenceModeMenu; // "Fit to a reference": shows the "Reference" button
    QAction* WindowsStyleMenu;
    QAction *ContentsMenu, *WindowHelpMenu, *WebSiteMenu, *AboutMenu;
    QAction* ExamplesMenu; // the open dialog in the folder of the example data

    // ---- handlers -----------------------------------------------------------------
    void DataBtnClick();
    void ReferenceBtnClick();
    void ComputeBtnClick();
    void CancelBtnClick();
    void ViewPlotBtnClick();
    void mniAlignedspecimensClick();
    void CentroidsizeMenuClick();
    void SaveConsensusMenuClick();
    void mniProcrustesdistancesClick();
    void mniTangentdistancesClick();
    void ProcrustesdtoreferenceMenuClick();
    void TangentdtoreferenceMenuClick();
    void ViewReportClick();
    void WindowsStyleClick();
    void ContentsClick();
    void WebSiteClick();
    void ExamplesClick();
    void AboutClick();
    // A data file given on the command line or dropped on the window.
    void OpenDataFile(const std::string& path);

    // ---- StatusDisplay ------------------------------------------------------------
    void SetDataLabel(const std::string& text) override;
    void SetDataSummary(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void SetCommandEnabled(WorkspaceCommand command, bool enabled) override;
    void SetReferenceButtonVisible(bool visible) override;
    void SetScalingMark(ScalingMethod marked) override;
    void SetProjectionMark(ProjectionMethod marked) override;
    void SetDecimalMark(char decimal) override;
    void ClosePlotWindow() override;
    void SetBusy(bool busy) override;
    void ShowGauge(bool visible) override;
    void SetGaugePosition(int percent) override;

    // ---- FileChooser --------------------------------------------------------------
    std::optional<std::string> ChooseDataFile(const std::string& initialFolder) override;
    std::optional<DataChoice> ChooseData(const std::string& initialFolder, bool several) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class YieldPoint;

    void buildControls();
    void buildMenus();
    void placeControls();
    void creationHandler(const std::vector<std::string>& args, const std::string& programPath);
    void closeHandler();
    // Runs a command at the event boundary: its error goes to the error box.
    // A workspace command does not start while another one runs.
    template <typename Command>
    void runCommand(Command&& command);
    template <typename Command>
    void runWorkspaceCommand(Command&& command);
    // The save dialog as set up; the chosen path, or nothing when cancelled.
    std::optional<std::string> executeSaveDialog();
    void setSaveFilter(const char* filter);
    // The name the save dialog offers for a file of what ("aligned") made
    // from the data file, as the dialog is set up now.
    QString suggestedName(const char* what) const;
    void saveToRememberedFolder(const char* filter, void (Workspace::*save)(const std::string&), const char* what);
    void SaveMatrixAs(void (Workspace::*save)(const std::string&), const char* what);
    // For a distance matrix of more than LargeSaveBytes: the size said and
    // the user asked. False when the user declines.
    bool confirmLargeSave(const std::string& path, void (Workspace::*save)(const std::string&));
    void applyEnabled();
    void showVerdict();
    // Busy or not: the enabled commands; once idle, the gauge and a pending
    // close.
    void busyChanged();
    QWidget* commandWidget(WorkspaceCommand c) const;
    QAction* commandAction(WorkspaceCommand c) const;

    std::unique_ptr<YieldPoint> yieldPoint_;
    std::unique_ptr<Workspace> ws_;
    AddProc addProc_;
    QPointer<ReportWindow> report_;
    QPointer<AboutDialog> about_;
    std::unique_ptr<TOptionsOrd> plotOptions_;
    FileDialogSetup saveDialog_;
    std::string commandLineFile_;
    std::array<bool, kWorkspaceCommandCount> enabled_{};
    bool busy_ = false;     // as the workspace reports it
    int running_ = 0;       // workspace commands the window started
    // When the running command's gauge appeared.
    std::optional<std::chrono::steady_clock::time_point> gaugeShownAt_;
    bool closeRequested_ = false;
    bool closed_ = false;
};

} // namespace ovalis::gui
