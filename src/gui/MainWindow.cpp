#include "gui/MainWindow.h"

#include "base/DateTimeFormats.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "base/Settings.h"
#include "gui/AboutDialog.h"
#include "gui/ElidedLabel.h"
#include "gui/Help.h"
#include "gui/HelpWindow.h"
#include "gui/Icons.h"
#include "gui/PlotOptionsDialog.h"
#include "gui/PlotWindow.h"
#include "gui/ReportWindow.h"
#include "gui/Startup.h"
#include "gui/StyleChooserDialog.h"
#include "gui/WindowHelpers.h"
#include "gui/WindowStyles.h"
#include "plot/PlotOptions.h"
#include "workspace/PlotInputs.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>

namespace ovalis::gui {

namespace {

constexpr const char* kInitialStyle = "Iceberg Classico";
constexpr const char* kSettingsNotKept = "Settings will not be kept";
constexpr int kKeyR = 82;
constexpr int kClientWidth = 339;
constexpr int kClientHeight = 158;     // with the verdict's line above the status panel
const QColor kGaugeColour(0, 255, 0);  // lime green

// Thrown out of the event pump of a running command when the program is
// being closed: the command unwinds from its yield point and the close
// completes. Deliberately no ovalis::Error, so no command reports it.
struct CommandStopped {};

std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString pathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The report's numbers of a regression, in a line that fits the window.
QString verdictText(const TRegression& r)
{
    const auto number = [](double v) { return DisplayText(FormatFixed(v, 6)); };
    return QStringLiteral("Slope %1, uncentered r %2, RMS error %3")
        .arg(number(r.Slope), number(r.Correlation), number(r.Error));
}

// A frame whose left edge lies outside the window (the "Data" frame): its
// caption moves in by what is cut off and a little more, so that it shows
// whole and clear of the window's edge.
class EdgeFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        QStyleOptionGroupBox frame = option;
        frame.subControls &= ~QStyle::SC_GroupBoxLabel;
        p.drawComplexControl(QStyle::CC_GroupBox, frame);
        const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
        const int cut = x() < 0 ? -x() + 2 : 0;
        p.drawItemText(label.translated(cut, 0), Qt::AlignLeft | Qt::TextShowMnemonic, palette(),
                       isEnabled(), title(), QPalette::WindowText);
    }
};

} // namespace

// Between the core and the platform installed before the window: a yield of
// a running command stops it when a close is pending.
class MainWindow::YieldPoint : public Platform {
public:
    YieldPoint() : forward_(CurrentPlatform()), installed_(SetPlatform(this)) {}
    ~YieldPoint() override { SetPlatform(installed_); }
    YieldPoint(const YieldPoint&) = delete;
    YieldPoint& operator=(const YieldPoint&) = delete;

    void ProcessPendingEvents() override
    {
        ++depth_;
        try {
            forward_.ProcessPendingEvents();
        } catch (...) {
            --depth_;
            throw;
        }
        --depth_;
        // Only the command's own yield unwinds, never one inside a handler
        // that the pump is running.
        if (stop && depth_ == 0)
            throw CommandStopped{};
        if (cancel && depth_ == 0) {
            cancel = false;
            throw Cancelled{};
        }
    }
    void ErrorBox(const std::string& message) override { forward_.ErrorBox(message); }
    void ErrorBoxAt(const std::string& message, const ErrorPlace& place) override
    {
        forward_.ErrorBoxAt(message, place);
    }
    void ShowBusyCursor() override { forward_.ShowBusyCursor(); }
    void RestoreCursor() override { forward_.RestoreCursor(); }

    bool stop = false;
    bool cancel = false;

private:
    Platform& forward_;
    Platform* installed_;
    int depth_ = 0;
};

// ---- creation ---------------------------------------------------------------------

MainWindow::MainWindow(const std::vector<std::string>& args, const std::string& programPath)
    : QMainWindow(nullptr), yieldPoint_(std::make_unique<YieldPoint>())
{
    setObjectName(QStringLiteral("OvalisF"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAcceptDrops(true);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(9);
    setFont(arial);
    saveDialog_.title = QStringLiteral("Save as");
    saveDialog_.defaultExt = QStringLiteral(".KMX");
    saveDialog_.helpContext = kHelpMainWindow;

    buildControls();
    buildMenus();
    placeControls();
    // A fixed client area below the menu bar; the window cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    creationHandler(args, programPath);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow()
{
    // The plot window has no owner and refers to this window's plot options.
    delete FindForm(QStringLiteral("lmkPltF"));
    delete OpenHelpWindow();
}

ReportWindow* MainWindow::Report() const noexcept { return report_; }
AboutDialog* MainWindow::AboutBox() const noexcept { return about_; }

void MainWindow::buildControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    const auto button = [](QWidget* parent, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, parent);
        b->setToolTip(hint);
        return b;
    };

    GroupBox1 = new EdgeFrame(QStringLiteral("Data"), client);
    // Each button has its Alt key; Alt+R stays the reference toggle of "Data".
    DataBtn = button(GroupBox1, QStringLiteral("&Data"), QStringLiteral("Select data file"));
    DataBtn->installEventFilter(this);
    Data_lab = new ElidedLabel(GroupBox1);
    Data_lab->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Data_lab->SetFullText(QStringLiteral("<- select file"));
    ReferenceBtn = button(GroupBox1, QStringLiteral("R&eference"), QString());
    ReferenceBtn->hide();
    Data_lab2 = new QLabel(GroupBox1);
    Data_lab2->setTextFormat(Qt::PlainText);

    GroupBox2 = new QGroupBox(QStringLiteral("Compute"), client);
    ComputeBtn = button(GroupBox2, QStringLiteral("&Compute"), QStringLiteral("Align data and compute distances"));
    ViewPlotBtn = button(GroupBox2, QStringLiteral("View &plot"), QStringLiteral("Plot tangent vs. Procrustes d"));

    VerdictLabel = new ElidedLabel(client, Qt::ElideRight);
    VerdictLabel->setObjectName(QStringLiteral("VerdictLabel"));
    VerdictLabel->SetHint(QStringLiteral("Regression through the origin of the pairs' tangent distances on their "
                                         "Procrustes distances, as in the report"));

    StatusPanel = new QWidget(client);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusLabel = new QLabel(QStringLiteral("status ..."), StatusPanel);
    StatusLabel->setTextFormat(Qt::PlainText);
    Gauge = new QProgressBar(StatusPanel);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    QPalette lime = Gauge->palette();
    lime.setColor(QPalette::Highlight, kGaugeColour);
    lime.setColor(QPalette::HighlightedText, Qt::black);
    Gauge->setPalette(lime);
    Gauge->hide();
    CancelBtn = button(StatusPanel, QStringLiteral("Cancel"),
                       QStringLiteral("Stop the computation; the results stay as they were (Esc)"));
    CancelBtn->hide();
    CloseBtn = button(StatusPanel, QStringLiteral("C&lose"), QStringLiteral("Exit this program"));
    // The close mark in the ink of the window style.
    (new IconInk(this, CloseBtn->iconSize()))->Bind(CloseBtn, QStringLiteral("close"));

    connect(DataBtn, &QPushButton::clicked, this, &MainWindow::DataBtnClick);
    connect(ReferenceBtn, &QPushButton::clicked, this, &MainWindow::ReferenceBtnClick);
    connect(ComputeBtn, &QPushButton::clicked, this, &MainWindow::ComputeBtnClick);
    connect(ViewPlotBtn, &QPushButton::clicked, this, &MainWindow::ViewPlotBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &MainWindow::CancelBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
}

// The controls at their designed places and sizes, all scaled up together
// where the fonts need more room than the design gives them (larger fonts of
// the desktop, wider substitutes for Arial).
void MainWindow::placeControls()
{
    const QFontMetrics fm(font());
    const auto advance = [&fm](const QString& text) { return fm.horizontalAdvance(text); };
    const auto buttonRoom = [&](const QPushButton* b) {
        return advance(QString(b->text()).remove(QLatin1Char('&')))
               + (b->icon().isNull() ? 0 : b->iconSize().width() + 4) + 12;
    };
    // How much each design size falls short of what its text needs.
    double scale = 1.0;
    const auto need = [&scale](double required, double designed) { scale = std::max(scale, required / designed); };
    for (const auto& [b, width] : {std::pair{DataBtn, 73}, {ReferenceBtn, 75}, {ComputeBtn, 89}, {ViewPlotBtn, 89},
                                   {CancelBtn, 53}, {CloseBtn, 81}})
        need(buttonRoom(b), width);
    need(fm.height() + 8, 25);  // a button's caption
    need(fm.height() + 6, 24);  // a frame's caption above its first button
    need(advance(GroupBox1->title()) + 20, 209 - 3);
    need(advance(GroupBox2->title()) + 20, 125);
    need(advance(QStringLiteral("n = 10000 for 999 3D landmarks")), 209 - 8 - 6);
    need(fm.height(), 17);
    // The longest phase of a compute stops short of the gauge.
    need(advance(QStringLiteral("Computing statistics")) + 7, 140 - 5);
    need(menuBar()->sizeHint().width(), kClientWidth);
    need(advance(verdictText({0.999999, 0.999999, 0.999999, 0.0})), kClientWidth - 10);
    need(fm.height(), 18);

    const auto at = [scale](int x, int y, int w, int h) {
        return QRect(qRound(x * scale), qRound(y * scale), qRound(w * scale), qRound(h * scale));
    };
    centralWidget()->setFixedSize(at(0, 0, kClientWidth, kClientHeight).size());
    GroupBox1->setGeometry(at(-3, 0, 209, 101));
    DataBtn->setGeometry(at(8, 24, 73, 25));
    Data_lab->setGeometry(at(88, 29, 209 - 88 - 6, 22));
    ReferenceBtn->setGeometry(at(8, 56, 75, 25));
    // Below the "Reference" button, so that showing it covers nothing.
    Data_lab2->setGeometry(at(8, 82, 209 - 8 - 6, 17));
    GroupBox2->setGeometry(at(212, 0, 125, 89));
    ComputeBtn->setGeometry(at(16, 25, 89, 25));
    ViewPlotBtn->setGeometry(at(16, 56, 89, 25));
    VerdictLabel->setGeometry(at(5, 102, kClientWidth - 10, 18));
    StatusPanel->setGeometry(at(0, kClientHeight - 34, kClientWidth, 34));
    StatusLabel->setGeometry(at(5, 7, 250, 20));
    // The gauge leaves room beside it for "Cancel".
    Gauge->setGeometry(at(140, 4, 55, 28));
    CancelBtn->setGeometry(at(198, 6, 53, 25));
    CloseBtn->setGeometry(at(256, 6, 81, 25));
}

void MainWindow::buildMenus()
{
    const auto item = [this](QMenu* menu, const QString& caption, void (MainWindow::*handler)()) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // The check marks follow the workspace: a click asks it, and it marks.
    const auto option = [this](QMenu* menu, const QString& caption, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, handler] {
            runWorkspaceCommand([this, handler] { std::invoke(handler, *ws_); });
            SetScalingMark(ws_->MarkedScaling());
            SetProjectionMark(ws_->MarkedProjection());
            SetDecimalMark(DecimalChar());
        });
        return a;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    OpenDataMenu = item(file, QStringLiteral("Open data..."), &MainWindow::DataBtnClick);
    OpenDataMenu->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    ViewReportMenu = item(file, QStringLiteral("View report..."), &MainWindow::ViewReportClick);
    file->addSeparator();
    SaveMenu = file->addMenu(QStringLiteral("&Save"));
    mniAlignedspecimens = item(SaveMenu, QStringLiteral("Aligned specimens..."), &MainWindow::mniAlignedspecimensClick);
    CentroidsizeMenu = item(SaveMenu, QStringLiteral("Centroid size..."), &MainWindow::CentroidsizeMenuClick);
    SaveConsensusMenu = item(SaveMenu, QStringLiteral("Consensus..."), &MainWindow::SaveConsensusMenuClick);
    mniProcrustesdistances =
        item(SaveMenu, QStringLiteral("Procrustes distances..."), &MainWindow::mniProcrustesdistancesClick);
    mniTangentdistances = item(SaveMenu, QStringLiteral("Tangent distances..."), &MainWindow::mniTangentdistancesClick);
    ProcrustesdtoreferenceMenu =
        item(SaveMenu, QStringLiteral("Procrustes d to reference ..."), &MainWindow::ProcrustesdtoreferenceMenuClick);
    TangentdtoreferenceMenu =
        item(SaveMenu, QStringLiteral("Tangent d to reference ..."), &MainWindow::TangentdtoreferenceMenuClick);
    file->addSeparator();
    ExitMenu = file->addAction(QStringLiteral("e&Xit"), this, &QWidget::close);
    ExitMenu->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    QMenu* decimal = options->addMenu(QStringLiteral("Decimal character"));
    DecimalPeriodMnu = option(decimal, QStringLiteral("."), &Workspace::DecimalPeriodMnuClick);
    DecimalCommaMnu = option(decimal, QStringLiteral(","), &Workspace::DecimalCommaMnuClick);
    QMenu* scale = options->addMenu(QStringLiteral("Scale aligned"));
    CosRhoMenu = option(scale, QStringLiteral("cos(rho)"), &Workspace::CosRhoMenuClick);
    N1Menu = option(scale, QStringLiteral("1"), &Workspace::N1MenuClick);
    QMenu* projection = options->addMenu(QStringLiteral("Projection"));
    OrthogonalMenu = option(projection, QStringLiteral("Orthogonal"), &Workspace::OrthogonalMenuClick);
    StereographicMenu = option(projection, QStringLiteral("Stereographic"), &Workspace::StereographicMenuClick);
    NoneMenu = option(projection, QStringLiteral("None"), &Workspace::NoneMenuClick);
    // What Alt+R on "Data" does, for the menu and the mouse.
    ReferenceModeMenu = options->addAction(QStringLiteral("Fit to a reference"));
    ReferenceModeMenu->setCheckable(true);
    connect(ReferenceModeMenu, &QAction::triggered, this, [this](bool on) {
        runWorkspaceCommand([this, on] { ws_->SetReferenceMode(on); });
        ReferenceModeMenu->setChecked(ws_->ReferenceMode);
    });
    options->addSeparator();
    WindowsStyleMenu = item(options, QStringLiteral("Windows style ..."), &MainWindow::WindowsStyleClick);
    // Radio items: one mark per group, drawn as such.
    for (const auto& group : {std::vector<QAction*>{DecimalPeriodMnu, DecimalCommaMnu},
                              std::vector<QAction*>{CosRhoMenu, N1Menu},
                              std::vector<QAction*>{OrthogonalMenu, StereographicMenu, NoneMenu}}) {
        auto* g = new QActionGroup(this);
        for (QAction* a : group)
            g->addAction(a);
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    ContentsMenu = item(help, QStringLiteral("Contents"), &MainWindow::ContentsClick);
    WindowHelpMenu = help->addAction(QStringLiteral("Help on this window"), this, [] { ShowHelp(kHelpMainWindow); });
    WindowHelpMenu->setShortcut(QKeySequence(QStringLiteral("F1")));
    WebSiteMenu = item(help, QStringLiteral("ZQ www site"), &MainWindow::WebSiteClick);
    ExamplesMenu = item(help, QStringLiteral("Examples..."), &MainWindow::ExamplesClick);
    help->addSeparator();
    AboutMenu = item(help, QStringLiteral("About..."), &MainWindow::AboutClick);
}

void MainWindow::creationHandler(const std::vector<std::string>& args, const std::string& programPath)
{
    // Every step runs, whatever an earlier one met: the report sink, the plot
    // options and the report window must exist afterwards.
    const auto step = [this](auto&& work) {
        try {
            work();
        } catch (const std::exception& e) {
            CurrentDialogs().ErrorBox(this, DisplayText(e.what()));
        }
    };
    // The help pages are found beside the program when asked for (Help.h).
    step([&] {
        // Settings that cannot be read or written leave the defaults for
        // this run; the status line says so once.
        OpenIniFile(args, programPath).OnStopKeeping([this](const std::string& reason) {
            StatusLabel->setText(QString::fromLatin1(kSettingsNotKept));
            StatusLabel->setToolTip(DisplayText(reason));
        });
    });
    setWindowTitle(QString::fromStdString(MainWindowCaption()));
    step([] { WriteProgramSection(); });
    step([] {
        const std::string stored = IniReadString("Style", "Name", "");
        TrySetStyle(stored.empty() ? QString::fromLatin1(kInitialStyle) : QString::fromStdString(stored));
    });
    WidenShortDateFormat();
    // The workspace starts empty with every save item disabled and the
    // "Reference" button hidden; its report lines go to addProc_ once bound.
    ws_ = std::make_unique<Workspace>(*this, [this](const std::string& s) {
        if (addProc_)
            addProc_(s);
    });
    // Matrices that would take more than half the memory are not kept but
    // streamed (the status line says so); a cancelled compute leaves the
    // results as they were.
    ws_->Matrices = MatrixKeeping::WhenTheyFit;
    ws_->RestoreOnCancel = true;
    report_ = new ReportWindow(this);
    report_->ProtectedFile = [this](const std::string& path) { return ws_ ? ws_->ProtectedInput(path) : std::nullopt; };
    report_->DataFileName = [this] { return ws_ && ws_->DataSet ? ws_->DataFileName : std::string(); };
    step([this] {
        ApplyNumberFormats();
        ws_->ShowDecimalMark();
    });
    report_->Setup(kProgramName, kVersion, kCopyYear, kHelpReport);
    report_->Initialize();
    about_ = new AboutDialog(this);  // with the program logo
    step([this] { plotOptions_ = std::make_unique<TOptionsOrd>(kPlotSection); });
    if (!plotOptions_) {
        // Stored options that do not read: the defaults, saved over them by
        // the next Apply or OK of the options dialog.
        plotOptions_ = std::make_unique<TOptionsOrd>(std::string());
        plotOptions_->name = kPlotSection;
    }
    // Stored values that are not used, each with its key and line, in one box.
    if (const std::vector<SettingsWarning> warnings = TakeSettingsWarnings(); !warnings.empty()) {
        QStringList texts;
        for (const SettingsWarning& w : warnings)
            texts << ErrorText(w.message, w.place);
        CurrentDialogs().ErrorBox(this, texts.join(QStringLiteral("\n\n")));
    }
    ws_->SetEnabled(WorkspaceCommand::Compute, false);
    addProc_ = report_->Sink();
    commandLineFile_ = CommandLineDataFile(args, programPath);
    if (!commandLineFile_.empty())
        QMetaObject::invokeMethod(
            this, [this] { OpenDataFile(commandLineFile_); }, Qt::QueuedConnection);
}

// ---- commands -----------------------------------------------------------------------

template <typename Command>
void MainWindow::runCommand(Command&& command)
{
    try {
        command();
    } catch (const CommandStopped&) {
    } catch (const Cancelled&) {
    } catch (const Abort&) {
    } catch (const std::bad_alloc&) {
        // The data file of the work that ran out, where there is one.
        CurrentDialogs().ErrorBox(this, ErrorText("Out of memory", ErrorPlace{ws_ ? ws_->DataFileName : std::string(), 0, 0, {}}));
    } catch (const Error& e) {
        CurrentDialogs().ErrorBox(this, ErrorText(e.what(), e.Place()));
    } catch (const std::exception& e) {
        CurrentDialogs().ErrorBox(this, DisplayText(e.what()));
    }
}

template <typename Command>
void MainWindow::runWorkspaceCommand(Command&& command)
{
    if (IsBusy() || closed_)
        return;
    // Busy from here, whether or not the workspace says so itself: a command
    // that yields must not meet another one, or the close handler.
    // Disabling the commands moves the keyboard focus on (to Close); it
    // returns to where the command was started.
    const QPointer<QWidget> focus = focusWidget();
    ++running_;
    applyEnabled();
    runCommand(std::forward<Command>(command));
    --running_;
    busyChanged();
    if (focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
}

void MainWindow::busyChanged()
{
    applyEnabled();
    if (IsBusy())
        return;
    // A command that failed part-way leaves no gauge standing.
    Gauge->hide();
    CancelBtn->hide();
    gaugeShownAt_.reset();
    yieldPoint_->stop = false;
    yieldPoint_->cancel = false;
    if (closeRequested_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::DataBtnClick()
{
    runWorkspaceCommand([this] { ws_->DataBtnClick(*this); });
}

void MainWindow::OpenDataFile(const std::string& path)
{
    runWorkspaceCommand([this, &path] {
        // A file given by name (dropped, on the command line) is read by its
        // extension, whatever type the dialog had last.
        ws_->Reading.form.reset();
        ws_->OpenDataFile(path);
    });
}

void MainWindow::ReferenceBtnClick()
{
    runWorkspaceCommand([this] { ws_->ReferenceBtnClick(*this); });
}

void MainWindow::ComputeBtnClick()
{
    runWorkspaceCommand([this] { ws_->ComputeBtnClick(); });
}

void MainWindow::CancelBtnClick()
{
    if (!IsBusy() || yieldPoint_->cancel)
        return;
    // Seconds of work are not lost to a stray Esc: the user confirms.
    if (gaugeShownAt_ && Clock() - *gaugeShownAt_ >= AskBeforeCancelAfter
        && !CurrentDialogs().Confirm(this, QStringLiteral("Stop the computation?"), QStringLiteral("Stop")))
        return;
    // The running command stops at its next yield (it waited for the answer).
    yieldPoint_->cancel = true;
}

void MainWindow::ViewPlotBtnClick()
{
    runWorkspaceCommand([this] {
        ClosePlotWindow();
        PlotWindowHooks hooks;
        hooks.ViewReport = [this] { ViewReportClick(); };
        hooks.About = [this] { AboutClick(); };
        hooks.Help = [](int context) { ShowHelp(context); };
        // A pass over streamed pairs is a command of its own: nothing when
        // another runs, cancelled or failed (its error shown).
        hooks.MarkPairs = [this](const PixelMap& map, PairMarking marking) {
            std::shared_ptr<const PairMarks> marks;
            runWorkspaceCommand([&] { marks = ws_->MarkPairs(map, marking); });
            return marks;
        };
        hooks.ProtectedFile = [this](const std::string& path) { return ws_->ProtectedInput(path); };
        hooks.DataFileName = [this] { return ws_->DataFileName; };
        auto* plot = new PlotWindow([this] { return PlotInputsOf(*ws_); }, plotOptions_, hooks);
        plot->show();
    });
}

std::optional<std::string> MainWindow::ChooseDataFile(const std::string& initialFolder)
{
    const std::optional<DataChoice> chosen = ChooseData(initialFolder, false);
    if (!chosen)
        return std::nullopt;
    return chosen->files.front();
}

std::optional<DataChoice> MainWindow::ChooseData(const std::string& initialFolder, bool several)
{
    FileDialogSetup setup;
    setup.title = QStringLiteral("Input data file");
    setup.filter = QString::fromLatin1(kDataFilter);
    setup.defaultExt = QStringLiteral("KMX");
    setup.helpContext = kHelpOpenDialog;
    setup.severalFiles = several;
    if (FolderExists(initialFolder))
        setup.folder = pathText(initialFolder);
    const auto chosen = CurrentDialogs().OpenFile(this, setup);
    if (!chosen)
        return std::nullopt;
    const QStringList names = chosen->fileNames.isEmpty() ? QStringList{chosen->fileName} : chosen->fileNames;
    DataChoice choice;
    for (const QString& name : names)
        choice.files.push_back(pathBytes(name));
    // In name order, as a folder's files are read.
    std::sort(choice.files.begin(), choice.files.end());
    // The types of kDataFilter, in order; those of no form leave the choice
    // to the extension, except that no extension names Morphologika's .txt,
    // which the first type lists.
    static constexpr std::optional<DataForm> kForms[]
        = {std::nullopt,    std::nullopt,     DataForm::Landmark,     DataForm::Matrix,
           DataForm::Table, DataForm::Slicer, DataForm::Morphologika, std::nullopt};
    const int type = chosen->filterIndex;
    if (type >= 1 && type <= static_cast<int>(std::size(kForms)))
        choice.form = kForms[type - 1];
    const bool allText = std::all_of(names.cbegin(), names.cend(), [](const QString& name) {
        return QFileInfo(name).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
    });
    if (type == 1 && allText)
        choice.form = DataForm::Morphologika;
    return choice;
}

// ---- save commands ---------------------------------------------------------------

std::optional<std::string> MainWindow::executeSaveDialog()
{
    const auto chosen = CurrentDialogs().SaveFile(this, saveDialog_);
    if (!chosen)
        return std::nullopt;
    // As a dialog object keeps them for the next command.
    saveDialog_.fileName = chosen->fileName;
    saveDialog_.filterIndex = chosen->filterIndex;
    return pathBytes(chosen->fileName);
}

// The type chosen last stays chosen when the new filter offers it.
void MainWindow::setSaveFilter(const char* filter)
{
    saveDialog_.filter = QString::fromLatin1(filter);
    if (saveDialog_.filterIndex > QtNameFilters(saveDialog_.filter).size())
        saveDialog_.filterIndex = 1;
}

QString MainWindow::suggestedName(const char* what) const
{
    return SuggestedFileName(ws_->DataSet ? pathText(ws_->DataFileName) : QString(), QString::fromLatin1(what),
                             saveDialog_);
}

void MainWindow::saveToRememberedFolder(const char* filter, void (Workspace::*save)(const std::string&),
                                        const char* what)
{
    runWorkspaceCommand([&] {
        const std::string folder = RememberedFolder();
        saveDialog_.folder = FolderExists(folder) ? pathText(folder) : QString();
        setSaveFilter(filter);
        saveDialog_.fileName = suggestedName(what);
        if (const auto path = executeSaveDialog())
            (ws_.get()->*save)(*path);
    });
}

void MainWindow::mniAlignedspecimensClick()
{
    saveToRememberedFolder(kFilterAligned, &Workspace::SaveAlignedSpecimens, "aligned");
}

void MainWindow::CentroidsizeMenuClick()
{
    saveToRememberedFolder(kFilterCentroidSize, &Workspace::SaveCentroidSizes, "centroid-sizes");
}

void MainWindow::SaveConsensusMenuClick()
{
    runWorkspaceCommand([this] {
        if (!ws_->Reference)
            return;
        setSaveFilter(kFilterConsensus);
        saveDialog_.defaultExt = QStringLiteral("KMX");
        saveDialog_.title = QStringLiteral("Save consensus configuration");
        // The name of the last save stays offered; before any, one of its own.
        if (saveDialog_.fileName.isEmpty())
            saveDialog_.fileName = suggestedName("consensus");
        if (const auto path = executeSaveDialog())
            ws_->SaveConsensus(*path);
    });
}

void MainWindow::SaveMatrixAs(void (Workspace::*save)(const std::string&), const char* what)
{
    runWorkspaceCommand([&] {
        setSaveFilter(kFilterDistances);
        saveDialog_.folder = pathText(RememberedFolder());
        saveDialog_.fileName = suggestedName(what);
        if (const auto path = executeSaveDialog(); path && confirmLargeSave(*path, save))
            (ws_.get()->*save)(*path);
    });
}

bool MainWindow::confirmLargeSave(const std::string& path, void (Workspace::*save)(const std::string&))
{
    const bool procrustes = save == &Workspace::SaveProcrustesDistances;
    // A save that replaces an input is refused by the save itself, before any size.
    if ((!procrustes && save != &Workspace::SaveTangentDistances) || ws_->ProtectedInput(path))
        return true;
    const std::optional<std::uint64_t> size = ws_->DistanceFileSize(path, procrustes);
    if (!size || *size <= LargeSaveBytes)
        return true;
    // One that cannot fit is refused by the save itself, with both sizes.
    if (const std::optional<std::uint64_t> free = FreeSpaceFor(path); free && *size > *free)
        return true;
    const QString question = QStringLiteral("The file will take %1 (%2 bytes). Save it?")
                                 .arg(DisplayText(SizeText(*size)), QLocale::system().toString(qulonglong{*size}));
    return CurrentDialogs().Confirm(this, question, QStringLiteral("Save"));
}

void MainWindow::mniProcrustesdistancesClick()
{
    SaveMatrixAs(&Workspace::SaveProcrustesDistances, "procrustes");
}
void MainWindow::mniTangentdistancesClick()
{
    SaveMatrixAs(&Workspace::SaveTangentDistances, "tangent");
}
// The vectors of distances to the reference take the matrices' dialog.
void MainWindow::ProcrustesdtoreferenceMenuClick()
{
    SaveMatrixAs(&Workspace::SaveProcrustesDToReference, "procrustes-to-reference");
}
void MainWindow::TangentdtoreferenceMenuClick()
{
    SaveMatrixAs(&Workspace::SaveTangentDToReference, "tangent-to-reference");
}

// ---- window commands ---------------------------------------------------------------

void MainWindow::ViewReportClick()
{
    if (!report_)
        return;
    report_->show();
    report_->raise();
    report_->activateWindow();
}

void MainWindow::WindowsStyleClick()
{
    runCommand([this] { ExecStyleChooser(this); });
}

void MainWindow::ContentsClick()
{
    ShowHelp(kHelpContents);
}

void MainWindow::WebSiteClick()
{
    // A browser that does not start is no error here.
    const QString folder = HelpFolder();
    if (!folder.isEmpty())
        CurrentDialogs().OpenUrl(QUrl::fromLocalFile(folder + QLatin1Char('/') + QLatin1String(kWebSitePage)));
}

void MainWindow::ExamplesClick()
{
    const QString folder = ExamplesFolder();
    if (folder.isEmpty()) {
        CurrentDialogs().ErrorBox(this, QStringLiteral("The examples are not installed beside the program."));
        return;
    }
    runWorkspaceCommand([&] {
        if (const std::optional<DataChoice> chosen = ChooseData(pathBytes(folder), false)) {
            ws_->Reading.form = chosen->form;
            ws_->OpenDataFiles(chosen->files);
        }
    });
}

void MainWindow::AboutClick()
{
    if (about_)
        about_->exec();
}

// ---- status display --------------------------------------------------------------------

void MainWindow::SetDataLabel(const std::string& text)
{
    Data_lab->SetFullText(DisplayText(text));
}

void MainWindow::SetDataSummary(const std::string& text)
{
    Data_lab2->setText(DisplayText(text));
}

void MainWindow::SetStatusText(const std::string& text)
{
    StatusLabel->setText(DisplayText(text));
    StatusLabel->repaint();
}

void MainWindow::SetCommandEnabled(WorkspaceCommand command, bool enabled)
{
    enabled_[static_cast<std::size_t>(command)] = enabled;
    applyEnabled();
    if (command == WorkspaceCommand::ViewPlot)
        showVerdict();
}

// The results are current while their plot can be viewed.
void MainWindow::showVerdict()
{
    const bool current = enabled_[static_cast<std::size_t>(WorkspaceCommand::ViewPlot)];
    VerdictLabel->SetFullText(current && ws_ ? verdictText(ws_->PairStatistics.Regression) : QString());
}

QWidget* MainWindow::commandWidget(WorkspaceCommand c) const
{
    switch (c) {
    case WorkspaceCommand::Compute: return ComputeBtn;
    case WorkspaceCommand::ViewPlot: return ViewPlotBtn;
    default: return nullptr;
    }
}

QAction* MainWindow::commandAction(WorkspaceCommand c) const
{
    switch (c) {
    case WorkspaceCommand::SaveAlignedSpecimens: return mniAlignedspecimens;
    case WorkspaceCommand::SaveCentroidSize: return CentroidsizeMenu;
    case WorkspaceCommand::SaveConsensus: return SaveConsensusMenu;
    case WorkspaceCommand::SaveProcrustesDistances: return mniProcrustesdistances;
    case WorkspaceCommand::SaveTangentDistances: return mniTangentdistances;
    case WorkspaceCommand::SaveProcrustesDToReference: return ProcrustesdtoreferenceMenu;
    case WorkspaceCommand::SaveTangentDToReference: return TangentdtoreferenceMenu;
    default: return nullptr;
    }
}

// What the workspace enables, except that nothing which starts a workspace
// command is enabled while one runs.
void MainWindow::applyEnabled()
{
    for (std::size_t i = 0; i < kWorkspaceCommandCount; ++i) {
        const auto c = static_cast<WorkspaceCommand>(i);
        const bool on = enabled_[i] && !IsBusy();
        if (QWidget* w = commandWidget(c))
            w->setEnabled(on);
        if (QAction* a = commandAction(c))
            a->setEnabled(on);
    }
    for (QWidget* w : {static_cast<QWidget*>(DataBtn), static_cast<QWidget*>(ReferenceBtn)})
        w->setEnabled(!IsBusy());
    for (QAction* a : {OpenDataMenu, DecimalPeriodMnu, DecimalCommaMnu, CosRhoMenu, N1Menu, OrthogonalMenu,
                       StereographicMenu, NoneMenu, ReferenceModeMenu, ExamplesMenu})
        a->setEnabled(!IsBusy());
}

void MainWindow::SetReferenceButtonVisible(bool visible)
{
    ReferenceBtn->setVisible(visible);
    ReferenceModeMenu->setChecked(visible);
}

void MainWindow::SetScalingMark(ScalingMethod marked)
{
    CosRhoMenu->setChecked(marked == ScalingMethod::CosRho);
    N1Menu->setChecked(marked == ScalingMethod::UnitCentroidSize);
}

void MainWindow::SetProjectionMark(ProjectionMethod marked)
{
    OrthogonalMenu->setChecked(marked == ProjectionMethod::Orthogonal);
    StereographicMenu->setChecked(marked == ProjectionMethod::Stereographic);
    NoneMenu->setChecked(marked == ProjectionMethod::None);
}

void MainWindow::SetDecimalMark(char decimal)
{
    DecimalPeriodMnu->setChecked(decimal == '.');
    DecimalCommaMnu->setChecked(decimal == ',');
    showVerdict();
}

void MainWindow::ClosePlotWindow()
{
    if (QWidget* plot = FindForm(QStringLiteral("lmkPltF"))) {
        plot->close();
        delete plot;
    }
}

void MainWindow::SetBusy(bool busy)
{
    busy_ = busy;
    busyChanged();
}

void MainWindow::ShowGauge(bool visible)
{
    Gauge->setVisible(visible);
    CancelBtn->setVisible(visible && IsBusy());
    if (CancelBtn->isVisibleTo(this) && !gaugeShownAt_)
        gaugeShownAt_ = Clock();
    Gauge->repaint();
}

void MainWindow::SetGaugePosition(int percent)
{
    Gauge->setValue(std::clamp(percent, 0, 100));
}

// ---- events --------------------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DataBtn && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_R && (key->modifiers() & Qt::AltModifier)) {
            runWorkspaceCommand([this, key] { ws_->DataBtnKeyDown(kKeyR, key->modifiers() & Qt::AltModifier); });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && CancelBtn->isVisible()) {
        CancelBtnClick();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

namespace {

// The one local file of a drag, or nothing.
std::optional<QString> droppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return std::nullopt;
    const QString path = mime->urls().constFirst().toLocalFile();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!IsBusy() && droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const auto path = droppedFile(event->mimeData());
    if (!path || IsBusy())
        return;
    event->acceptProposedAction();
    // Opened after the drop has finished, so the source is not kept waiting
    // on an error box.
    QMetaObject::invokeMethod(this, [this, file = pathBytes(*path)] { OpenDataFile(file); }, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (IsBusy()) {
        // The running command stops at its next yield; the close follows.
        closeRequested_ = true;
        yieldPoint_->stop = true;
        StatusLabel->setText(QStringLiteral("Stopping ..."));
        event->ignore();
        return;
    }
    closeHandler();
    event->accept();
}

void MainWindow::closeHandler()
{
    if (closed_)
        return;
    closed_ = true;
    ws_->Release();
    if (report_)
        report_->close();
    plotOptions_.reset();
    if (QWidget* plot = FindForm(QStringLiteral("lmkPltF")))
        plot->close();
    CloseHelpWindow();
    CloseIniFile();
}

} // namespace ovalis::gui
