/*
 * Implements the plot window: a drawing area (PlotBox) above a status line and a Close button,
 * with File, Edit, Options and Help menus. Painting runs from PlotBox::paintEvent through
 * paintPlot and drawScreen into drawPlot, which renders into an off-screen image kept in screen_
 * and reused until repaintPlot sets stale_. With streamed pairs, a drawing on screen only records
 * the pixel map it wants in wanted_. A zero-delay timer then runs markPairs outside the paint,
 * keeps the marks in marks_ and repaints. Errors raised while drawing or running a command are
 * gathered by ErrorBoxCollector, which replaces the current Platform for its lifetime, and are
 * shown only afterwards. Hovering the mouse or stepping with the keys names a dot through nameDot,
 * which updates the status line, the tooltip and the ring around a stepped dot.
 */
#include "gui/PlotWindow.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/Settings.h"
#include "gui/Dialogs.h"
#include "gui/ElidedLabel.h"
#include "gui/Icons.h"
#include "gui/PlotOptionsDialog.h"
#include "gui/WindowHelpers.h"
#include "plot/DotSteps.h"
#include "plotfiles/PainterCanvas.h"
#include "plotfiles/PlotPicture.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace ovalis::gui {

namespace {

// The help context of this window's page, used by the F1 key, the "Help on this window" menu item
// and the save dialog.
constexpr int kHelpContext = 8;
constexpr int kContentsHelpContext = 1;
// Drawn by PrintOn below the printed picture.
constexpr const char* kPrintCaption = "Distance in tangent space, Y, vs. Procrustes distance, X.";
// Pairs of a description and its patterns, joined by '|', with the patterns joined by ';'; the
// first entry offers all five types at once.
constexpr const char* kPictureFilter = "Pictures (PNG, SVG, PDF, BMP, EMF)|*.PNG;*.SVG;*.PDF;*.BMP;*.EMF|"
                                       "PNG pictures|*.PNG|SVG drawings|*.SVG|PDF documents|*.PDF|"
                                       "BMP pictures|*.BMP|EMF drawings|*.EMF";
// Shown when ParsePictureSize rejects the typed size; nothing is saved then.
constexpr const char* kBadSizeMessage = "The size must be WIDTHxHEIGHT in pixels, each from 16 to 20000.";
// The name a printout to a PDF file is offered under until one is chosen.
constexpr const char* kPrintFileName = "plot.pdf";

// Collects the messages the drawing would show in the error box, so the
// window shows them after the drawing (never from inside a paint) and each
// message once.
class ErrorBoxCollector : public Platform {
public:
    // forward_ is initialised before installed_ because of the order the members are declared in,
    // so it is bound to the platform that was current before SetPlatform(this) installs the
    // collector.
    ErrorBoxCollector() : forward_(CurrentPlatform()), installed_(SetPlatform(this)) {}
    // Hands installed_ back to SetPlatform, so the collector only acts within the scope that
    // creates it.
    ~ErrorBoxCollector() override { SetPlatform(installed_); }
    // Copying is deleted because a copy's destructor would call SetPlatform a second time.
    ErrorBoxCollector(const ErrorBoxCollector&) = delete;
    ErrorBoxCollector& operator=(const ErrorBoxCollector&) = delete;

    // Everything except ErrorBox passes straight through to the previous platform, so busy cursors
    // and event processing work as they would without the collector.
    void ProcessPendingEvents() override { forward_.ProcessPendingEvents(); }
    void ShowBusyCursor() override { forward_.ShowBusyCursor(); }
    void RestoreCursor() override { forward_.RestoreCursor(); }
    // Keeps each distinct message once, in the order it first arrived; a second identical ErrorBox
    // call adds nothing.
    void ErrorBox(const std::string& message) override
    {
        const QString m = DisplayText(message);
        if (!messages.contains(m))
            messages.push_back(m);
    }

    // Public so that callers can append the text of a caught exception; that push_back bypasses
    // the duplicate check in ErrorBox.
    QStringList messages;

private:
    Platform& forward_;
    Platform* installed_;
};

// Gives exception text the same DisplayText conversion that ErrorBox messages get.
QString messageOf(const std::exception& e) { return DisplayText(e.what()); }

// The step of a key; nothing for a key that does not step.
std::optional<DotStep> stepOfKey(int key)
{
    // Used twice: PlotBox uses it to decide whether a key steps, and stepDot uses it to choose the
    // step.
    switch (key) {
    case Qt::Key_Right: return DotStep::Next;
    case Qt::Key_Left: return DotStep::Previous;
    case Qt::Key_Down: return DotStep::NextRow;
    case Qt::Key_Up: return DotStep::PreviousRow;
    case Qt::Key_Home: return DotStep::First;
    case Qt::Key_End: return DotStep::Last;
    default: return std::nullopt;
    }
}

} // namespace

// The drawing area: paints the plot, names the dot under the mouse and
// opens the options on a right click.
class PlotBox : public QWidget {
public:
    PlotBox(PlotWindow& window, QWidget* parent) : QWidget(parent), window_(window)
    {
        setObjectName("PlotPB");
        // paintPlot always covers the whole area with an image of the area's size drawn at (0, 0),
        // so Qt does not need to erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, mouseMoveEvent arrives only while a button is held, and hovering would
        // name no dot.
        setMouseTracking(true);
        // The keys step through the dots.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // All painting is done by the window, which owns the cached image and the dot index.
    void paintEvent(QPaintEvent*) override { window_.paintPlot(*this); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The local point is used to find the dot, and the global point to place the tooltip.
        window_.hoverAt(event->position().toPoint(), event->globalPosition().toPoint());
        QWidget::mouseMoveEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        window_.leftPlot();
        QWidget::leaveEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Masking out KeypadModifier lets the keypad's arrow, Home and End keys step as well. A
        // key with Shift, Ctrl or another modifier goes to the base class, and so does any key
        // that stepOfKey does not map.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && stepOfKey(event->key()))
            window_.stepDot(event->key());
        else
            QWidget::keyPressEvent(event);
    }
    // The options open when the right button is released, not when it is pressed.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton)
            window_.PlotOptionsClick();
        else
            QWidget::mouseReleaseEvent(event);
    }

private:
    // The box is a child of the window's client widget, so the window outlives it.
    PlotWindow& window_;
};

PlotWindow::PlotWindow(std::function<PlotInputs()> source, std::unique_ptr<TOptionsOrd>& options,
                   PlotWindowHooks hooks)
    : QMainWindow(nullptr), source_(std::move(source)), options_(options), hooks_(std::move(hooks))
{
    setObjectName("lmkPltF");
    setWindowTitle("Tangent distances vs. Procrustes distances");
    // The window deletes itself once it is closed, so holders must not keep a plain pointer to it
    // past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Arial", 10));

    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stretch factor 1 gives the drawing area all the height above the 36-pixel panel.
    PlotPB = new PlotBox(*this, client);
    column->addWidget(PlotPB, 1);
    auto* closePanel = new QWidget(client);
    closePanel->setObjectName("ClosePanel");
    closePanel->setFixedHeight(36);
    auto* row = new QHBoxLayout(closePanel);
    row->setContentsMargins(5, 3, 5, 3);  // the button keeps 5 pixels to the right edge
    StatusLine = new ElidedLabel(closePanel, Qt::ElideRight);
    StatusLine->setObjectName("StatusLine");
    // A long text is cut, never widens the window.
    StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(StatusLine, 1);
    CloseBtn = new QPushButton("Close", closePanel);
    (new IconInk(this, CloseBtn->iconSize()))->Bind(CloseBtn, QStringLiteral("close"));
    CloseBtn->setObjectName("CloseBtn");
    CloseBtn->setFixedSize(81, 30);
    row->addWidget(CloseBtn);
    column->addWidget(closePanel);
    setCentralWidget(client);
    // Clicking Close goes through close(), so closeEvent still saves the placement and closes the
    // options dialog.
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);

    // Adds an action with an object name and connects it with this window as context, so the
    // connection ends when the window is destroyed. It returns the action so that callers can add
    // a shortcut or keep it.
    auto item = [this](QMenu* menu, const char* name, const char* text, auto&& slot) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    item(file, "SavePlotMenu", "Save plot...", [this] { SavePlotClick(); })->setShortcut(QKeySequence::Save);
    item(file, "SavePlotAtSizeMenu", "Save plot at size...", [this] { SavePlotAtSizeClick(); });
    item(file, "PrintPlotMenu", "Print plot...", [this] { PrintPlotClick(); })->setShortcut(QKeySequence::Print);
    item(file, "ViewReportMenu", "View report...", [this] {
        if (hooks_.ViewReport)
            hooks_.ViewReport();
    });
    item(file, "CloseMenu", "Close", [this] { close(); });
    QMenu* edit = menuBar()->addMenu("&Edit");
    item(edit, "CopyBitmapMenu", "Copy bitmap", [this] { CopyBitmapClick(); })->setShortcut(QKeySequence::Copy);
    item(edit, "CopyMetafileMenu", "Copy metafile", [this] { CopyMetafileClick(); });
    QMenu* opts = menuBar()->addMenu("&Options");
    item(opts, "PlotOptionsMenu", "Plot options", [this] { PlotOptionsClick(); });
    item(opts, "PlotDefaultsMenu", "Plot defaults", [this] { PlotDefaultsClick(); });
    // Both action pointers are kept so that EqualScalesClick and DistanceToReferenceClick can
    // update their tick marks.
    equalScalesAction_ = item(opts, "EqualScalesMenu", "Equal scales", [this] { EqualScalesClick(); });
    toReferenceAction_ = item(opts, "DistanceToReferenceMenu", "Distance to reference", [this] { DistanceToReferenceClick(); });
    // The tick marks follow the mode; the commands flip it.
    equalScalesAction_->setCheckable(true);
    toReferenceAction_->setCheckable(true);
    // The initial ticks follow the default-constructed mode_.
    equalScalesAction_->setChecked(mode_.EqualScales);
    toReferenceAction_->setChecked(mode_.DistanceToReference);
    QMenu* help = menuBar()->addMenu("&Help");
    item(help, "ContentsMenu", "Contents", [this] {
        if (hooks_.Help)
            hooks_.Help(kContentsHelpContext);
    });
    item(help, "WindowHelpMenu", "Help on this window", [this] {
        if (hooks_.Help)
            hooks_.Help(kHelpContext);
    })->setShortcut(QKeySequence(QStringLiteral("F1")));
    item(help, "AboutMenu", "About...", [this] {
        if (hooks_.About)
            hooks_.About();
    });

    // A client area of 345 x 285 below the menu bar.
    resize(345, 285 + menuBar()->sizeHint().height());
    // A saved placement under "lmkPlt" (the key closeEvent writes) overrides the default size set
    // just above.
    RestoreWindowPlacement(this, IniFile(), "lmkPlt");
    KeepOnScreen(this);
    // Focus goes to the drawing area so that arrow, Home and End keys reach
    // PlotBox::keyPressEvent.
    PlotPB->setFocus();
}

PlotWindow::~PlotWindow() = default;

// Reads the inputs anew from source_ on every call and draws with the current options and mode;
// with no options it returns an empty extent. It is used on screen with an index to fill, and off
// screen for files, pages and the clipboard.
PlotExtent PlotWindow::drawPlot(PlotCanvas& surface, std::int32_t width, std::int32_t height, DotIndex* index,
                                bool onScreen)
{
    // The program frees its options before it closes this window at exit.
    if (!options_)
        return {};
    PlotInputs in = source_ ? source_() : PlotInputs{};
    if (in.MarkPairs) {
        // The marks of the last pass are reused, so a repaint after markPairs draws the dots.
        if (marks_)
            in.Marks = marks_;
        if (onScreen) {
            in.MarkPairs = [this](const PixelMap& map, PairMarking marking) {
                // Records the map and gives back no marks, so no pass runs inside a paint.
                // drawScreen resets wanted_ first, so afterwards wanted_ holds only this drawing's
                // request.
                wanted_.emplace(map, marking);
                return std::shared_ptr<const PairMarks>();
            };
        } else {
            // A picture or a page without its dots is no picture of the plot.
            in.MarkPairs = [this](const PixelMap& map, PairMarking marking) {
                std::shared_ptr<const PairMarks> marks = hooks_.MarkPairs ? hooks_.MarkPairs(map, marking) : nullptr;
                // An empty Abort is swallowed by runCommand's Abort branch, so a save, print or
                // copy whose pass returns nothing ends without an error box.
                if (!marks)
                    throw Abort("");
                return marks;
            };
        }
    }
    return DrawDistancePlot(surface, width, height, *options_, in, mode_, index);
}

void PlotWindow::markPairs()
{
    // Returns at once while a pass is already running, when nothing is wanted, or when there is no
    // hook.
    if (marking_ || !wanted_ || !hooks_.MarkPairs)
        return;
    // Copied out before the call because a paint during the pass runs drawScreen, which resets
    // wanted_.
    const auto [map, marking] = *wanted_;
    // A timer queued by a paint during the pass finds marking_ set and returns without starting a
    // second pass.
    marking_ = true;
    // The pass yields: this window may be closed (and go) meanwhile.
    const QPointer<PlotWindow> self(this);
    const std::shared_ptr<const PairMarks> marks = hooks_.MarkPairs(map, marking);
    // The window may have been deleted during the pass; the QPointer is then null and no member is
    // touched.
    if (!self)
        return;
    marking_ = false;
    // A failure is remembered as failed_, so drawScreen queues no new pass for the same map; a
    // different map (after a resize or new options) is tried again. Old marks_ are kept on
    // failure.
    if (marks)
        marks_ = marks;
    else
        failed_ = map;
    // Refreshes the status line text for the named dot without showing a tooltip.
    showNamedDot(std::nullopt);
    repaintPlot();
}

void PlotWindow::paintPlot(QWidget& area)
{
    // Another window moved over this one costs a copy, not a drawing.
    const qreal ratio = area.devicePixelRatioF();
    // Redraws only when the image is stale or no longer matches the area. For example, an area of
    // 345 x 250 at ratio 2 needs a 690 x 500 image, and moving the window to a ratio-1 screen
    // forces a redraw.
    if (stale_ || screen_.size() != area.size() * ratio || screen_.devicePixelRatio() != ratio)
        drawScreen(area);
    QPainter(&area).drawImage(0, 0, screen_);
    // The ring is painted over the copied image, never into screen_, so moving it needs only an
    // update and not a redraw.
    paintStepMark(area);
    drawn_ = true;
}

void PlotWindow::paintStepMark(QWidget& area) const
{
    // Rings only a dot reached with the keys, and only when the last screen drawing left a layout
    // to place it with.
    if (!stepped_ || !named_ || !screenLayout_)
        return;
    const std::optional<QPoint> p = screenPixelOf(named_->i, named_->j);
    if (!p)
        return;
    // A ring around the dot, dark on light and light on dark, over the
    // picture only.
    QPainter painter(&area);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The ring sits 4 pixels outside the dot radius. The 4-pixel white pen under the 2-pixel black
    // one makes it visible on dark and light colours alike.
    const double r = screenLayout_->radius + 4.0;
    painter.setPen(QPen(Qt::white, 4));
    painter.drawEllipse(QPointF(*p), r, r);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(QPointF(*p), r, r);
}

void PlotWindow::drawScreen(QWidget& area)
{
    const qreal ratio = area.devicePixelRatioF();
    // The image is sized in device pixels, and its ratio lets the painter work in the logical
    // pixels that drawPlot is given (area.width() x area.height()).
    QImage image(area.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QStringList messages;
    {
        // The collector's scope holds the painter and the drawing, and it ends before any message
        // is shown.
        ErrorBoxCollector boxes;
        QPainter painter(&image);
        painter.setFont(area.font());
        PainterCanvas canvas(painter);
        // Reset so that wanted_ and screenLayout_ describe only this drawing. If the drawing
        // throws, the layout stays empty, and screenPixelOf and the ring then find nothing.
        wanted_.reset();
        screenLayout_.reset();
        try {
            // Fills dots_, which dotAt uses for hovering and stepping.
            const PlotExtent extent = drawPlot(canvas, area.width(), area.height(), &dots_, true);
            actualWidth_ = extent.ActualWidth;
            actualHeight_ = extent.ActualHeight;
            // A copy of the options as drawn, so later changes (such as the dialog's Apply) do not
            // move the pixel mapping until the next redraw.
            if (options_)
                screenLayout_ = *options_;
        } catch (const Abort&) {
        } catch (const std::exception& e) {
            boxes.messages.push_back(messageOf(e));
        }
        messages = boxes.messages;
    }
    // A pass is queued unless this drawing wants the map whose pass already failed. In that case
    // the picture without the pairs' dots becomes the complete one.
    if (wanted_ && wanted_->first != failed_) {
        // The dots of streamed pairs come from a pass after this paint; till
        // then the last picture, stretched.
        if (!complete_.isNull()) {
            // Until the pass ends, the last complete picture is shown stretched to the new size;
            // with none yet, the drawing without dots is shown.
            image = complete_.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            image.setDevicePixelRatio(ratio);
        }
        StatusLine->SetFullText(QStringLiteral("Drawing the dots of the pairs ..."));
        // Runs after the paint returns. stale_ stays true, so the repaint from markPairs draws
        // again with marks_, and dotAt finds no dots meanwhile.
        QTimer::singleShot(0, this, [this] { markPairs(); });
        screen_ = image;
        stale_ = true;
    } else {
        screen_ = complete_ = image;
        stale_ = false;
    }

    // A box now would paint again behind itself; show it after this paint,
    // and a message that every repaint repeats only once.
    const QString message = messages.join('\n');
    // Shown through a timer, and only when the text differs from the last paint's, so repeated
    // repaints of the same failure raise one box; repaintPlot clears lastPaintError_ so an
    // explicit change can show it again.
    if (message != lastPaintError_ && !message.isEmpty())
        QTimer::singleShot(0, this, [this, message] { CurrentDialogs().ErrorBox(this, message); });
    lastPaintError_ = message;
}

void PlotWindow::repaintPlot()
{
    // Clearing the last error lets a failure caused by the new state be shown even if its text is
    // unchanged.
    lastPaintError_.clear();
    stale_ = true;
    PlotPB->update();
}

void PlotWindow::PlotChanged()
{
    // The named dot is dropped because the changed data may no longer hold its pair.
    nameDot(std::nullopt, false, std::nullopt);
    repaintPlot();
}

std::optional<DotIndex::Dot> PlotWindow::dotAt(int x, int y) const
{
    // While the image is stale, dots_ belongs to an older drawing, so no dot is reported.
    return stale_ ? std::nullopt : dots_.DotAt(x, y);
}

QStringList PlotWindow::describe(const DotIndex::Dot& dot) const
{
    QStringList lines;
    // Calls source_ again, so every hover describes the current inputs.
    if (source_)
        for (const std::string& line : DescribeDot(source_(), dot))
            lines << DisplayText(line);
    return lines;
}

QStringList PlotWindow::DotTextAt(int x, int y) const
{
    const std::optional<DotIndex::Dot> dot = dotAt(x, y);
    return dot ? describe(*dot) : QStringList();
}

void PlotWindow::hoverAt(const QPoint& position, const QPoint& global)
{
    // Between the dots the status line keeps the last one, so that its
    // text can be read to the end.
    if (const std::optional<DotIndex::Dot> dot = dotAt(position.x(), position.y()))
        nameDot(dot, false, global);
    else
        QToolTip::hideText();
}

void PlotWindow::leftPlot()
{
    nameDot(std::nullopt, false, std::nullopt);
}

void PlotWindow::nameDot(const std::optional<DotIndex::Dot>& dot, bool stepped, std::optional<QPoint> tipAt)
{
    // The mark of a stepped dot goes or moves.
    if (stepped_ || stepped)
        PlotPB->update();
    named_ = dot;
    // stepped_ is set only when there is a dot to ring.
    stepped_ = dot && stepped;
    showNamedDot(tipAt);
}

void PlotWindow::showNamedDot(std::optional<QPoint> tipAt)
{
    const QStringList lines = named_ ? describe(*named_) : QStringList();
    // The status line shows the lines joined by "; " on one line; the tooltip shows one line each.
    StatusLine->SetFullText(lines.join("; "));
    // A tooltip appears only when tipAt is given, so refreshes such as the one from markPairs do
    // not pop one up.
    if (lines.isEmpty())
        QToolTip::hideText();
    else if (tipAt)
        QToolTip::showText(*tipAt, lines.join('\n'), PlotPB);
}

std::optional<QPoint> PlotWindow::screenPixelOf(std::int32_t i, std::int32_t j) const
{
    if (!screenLayout_ || !source_)
        return std::nullopt;
    try {
        // Any exception here is treated as an unplaced dot, so stepping never raises an error box.
        const std::optional<std::pair<double, double>> distances = DotDistances(source_(), i, j);
        if (!distances)
            return std::nullopt;
        const Ticoords p = DataToPixel(*screenLayout_, distances->first, distances->second);
        return QPoint(p.x, p.y);
    } catch (const std::exception&) {
        // A value the drawing could not place has no dot.
        return std::nullopt;
    }
}

void PlotWindow::stepDot(int key)
{
    const std::int32_t n = source_ ? source_().SpecimenCount : 0;
    std::optional<DotPair> from;
    // Steps on from the named dot only if it belongs to the current mode (j == 0 exactly in
    // distance-to-reference mode) and i is within the specimen count. Otherwise from stays empty
    // and SteppedDot decides where to start.
    if (named_ && (named_->j == 0) == mode_.DistanceToReference && named_->i <= n)
        from = DotPair{named_->i, named_->j};
    const std::optional<DotStep> step = stepOfKey(key);
    const std::optional<DotPair> to = step ? SteppedDot(*step, from, n, mode_.DistanceToReference) : std::nullopt;
    if (!to)
        return;
    DotIndex::Dot dot{to->first, to->second, 0, 0, 1};
    // A dot that cannot be placed keeps its initial position and gets no tooltip.
    const std::optional<QPoint> pixel = screenPixelOf(dot.i, dot.j);
    if (pixel) {
        dot.x = pixel->x();
        dot.y = pixel->y();
        // The company it has on its pixel, as the mouse would find it.
        if (const std::optional<DotIndex::Dot> there = dotAt(dot.x, dot.y);
            there && there->x == dot.x && there->y == dot.y)
            dot.count = there->count;
    }
    // The tooltip is placed at the global position of the dot's pixel, as a hover there would
    // place it.
    nameDot(dot, true, pixel ? std::optional<QPoint>(PlotPB->mapToGlobal(*pixel)) : std::nullopt);
}

// Runs a command under an error collector. Abort ends it silently, and other exceptions add their
// text. The messages are shown one box each, in order, after the collector has restored the
// platform.
void PlotWindow::runCommand(const std::function<void()>& command)
{
    QStringList messages;
    {
        ErrorBoxCollector boxes;
        try {
            command();
        } catch (const Abort&) {
        } catch (const std::exception& e) {
            boxes.messages.push_back(messageOf(e));
        }
        messages = boxes.messages;
    }
    for (const QString& m : messages)
        CurrentDialogs().ErrorBox(this, m);
}

void PlotWindow::SavePlotClick()
{
    // Saves at the size of the last screen drawing.
    savePlotAs(actualWidth_, actualHeight_);
}

void PlotWindow::SavePlotAtSizeClick()
{
    // Offers the current size; after a 345 x 249 drawing, for example, the default answer is
    // "345x249".
    const std::optional<QString> answer = CurrentDialogs().AskText(
        this, QStringLiteral("Save plot at size"), QStringLiteral("Width x height in pixels:"),
        QStringLiteral("%1x%2").arg(actualWidth_).arg(actualHeight_));
    if (!answer)
        return;
    const std::optional<PictureSize> size = ParsePictureSize(answer->toStdString());
    if (!size) {
        CurrentDialogs().ErrorBox(this, QString::fromLatin1(kBadSizeMessage));
        return;
    }
    savePlotAs(size->Width, size->Height);
}

void PlotWindow::savePlotAs(std::int32_t width, std::int32_t height)
{
    FileDialogSetup setup;
    setup.title = QStringLiteral("Save picture as");
    setup.filter = QString::fromLatin1(kPictureFilter);
    // The dialog starts in the remembered folder, and with a data file it offers a name made from
    // it and "plot".
    setup.folder = QString::fromLocal8Bit(RememberedFolder().c_str());
    if (hooks_.DataFileName)
        setup.fileName = SuggestedFileName(QFile::decodeName(QByteArray::fromStdString(hooks_.DataFileName())),
                                           QStringLiteral("plot"), setup);
    setup.helpContext = kHelpContext; // the window's page tells the picture types apart
    const std::optional<FileDialogResult> chosen = CurrentDialogs().SaveFile(this, setup);
    if (!chosen)
        return;
    // runCommand calls the lambda before returning, so the references to chosen, width and height
    // are used while they exist.
    runCommand([&] {
        BusyCursor busy;
        SavePicture(chosen->fileName.toLocal8Bit().toStdString(), width, height);
    });
}

void PlotWindow::SavePicture(const std::string& path)
{
    SavePicture(path, actualWidth_, actualHeight_);
}

void PlotWindow::SavePicture(const std::string& path, std::int32_t width, std::int32_t height)
{
    // The checks run in order: a protected path is refused first, then an unknown extension. The
    // folder is remembered only when WritePicture returns without throwing.
    if (hooks_.ProtectedFile)
        if (const std::optional<std::string> refusal = hooks_.ProtectedFile(path))
            throw ElmkException(*refusal);
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    if (!format)
        throw ElmkException(UnsupportedPictureMessage());
    WritePicture(path, *format, width, height,
                 [this](PlotCanvas& surface, std::int32_t w, std::int32_t h) { drawPlot(surface, w, h); });
    RememberFolderOf(path);
}

void PlotWindow::PrintPlotClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrintRange(QPrinter::Selection);
    // A printout to a PDF file starts as the last one did, in the remembered
    // folder; a printer, where there is one, stays the first choice.
    const std::string folder = RememberedFolder();
    // Only the file name is kept from the stored value; for example, "old/x.pdf" becomes "x.pdf",
    // and the folder comes from the remembered one.
    const QString name =
        QFileInfo(QString::fromLocal8Bit(IniReadString("Files", "PrintFile", kPrintFileName).c_str())).fileName();
    // Falls back to the home folder when no folder is remembered or the remembered one no longer
    // exists.
    printer.setOutputFileName(
        QDir(folder.empty() || !FolderExists(folder) ? QDir::homePath() : QString::fromLocal8Bit(folder.c_str()))
            .filePath(name.isEmpty() ? QString::fromLatin1(kPrintFileName) : name));
    // Giving the printer a ".pdf" file name switches Qt to PDF output, so the native format is set
    // back to keep a printer as the first choice.
    printer.setOutputFormat(QPrinter::NativeFormat);
    if (!CurrentDialogs().SetUpPrinter(this, printer))
        return;
    // The folder and name are stored only when the user printed to a PDF file.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        const QFileInfo file(printer.outputFileName());
        RememberFolderOf(file.absoluteFilePath().toLocal8Bit().toStdString());
        IniWriteString("Files", "PrintFile", file.fileName().toLocal8Bit().toStdString());
    }
    runCommand([&] { PrintOn(printer); });
}

void PlotWindow::PrintOn(QPrinter& printer)
{
    QPainter painter;
    // If the painter cannot start, a FileError names the output file, or the printer when there is
    // no file.
    if (!painter.begin(&printer)) {
        const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        throw FileError("Cannot print on " + target.toStdString());
    }
    QFont captionFont("Arial", 14);
    painter.setFont(captionFont);
    const QFontMetrics metrics(captionFont, &printer);
    const std::int32_t pageWidth = printer.width();
    const std::int32_t pageHeight = printer.height();
    // The caption band: half an inch and a line of the caption font, the
    // same on paper at any resolution.
    const std::int32_t a = printer.logicalDpiY() / 2 + metrics.height();

    // The window's picture as a whole, as wide as the page or as high as
    // the page leaves above two caption bands, centred across the page.
    const std::int32_t width = actualWidth_ > 0 ? actualWidth_ : PlotPB->width();
    const std::int32_t height = actualHeight_ > 0 ? actualHeight_ : PlotPB->height();
    // For a 4800 x 6600 page, a 345 x 249 picture and a = 400, this is min(4800 / 345 ≈ 13.9, 5800
    // / 249 ≈ 23.3), giving 13.9. std::max(…, 1) guards against a zero size, and the outer max
    // against a page shorter than two bands.
    const double factor = std::max(0.0, std::min(static_cast<double>(pageWidth) / std::max(width, 1),
                                                 (pageHeight - 2.0 * a) / std::max(height, 1)));
    const double left = (pageWidth - factor * width) / 2;
    std::exception_ptr failure;
    // save and restore confine the translation and scale to the picture, so the caption is drawn
    // in page coordinates.
    painter.save();
    try {
        painter.translate(left, 0);
        painter.scale(factor, factor);
        // The canvas gets the window's logical dpi rather than the printer's, leaving all the
        // enlarging to the scale above.
        PainterCanvas canvas(painter, logicalDpiY());
        drawPlot(canvas, width, height);
    } catch (...) {
        // The failure is held so that the caption and painter.end() still run; it is rethrown
        // last.
        failure = std::current_exception();
    }
    painter.restore();
    // The caption and the end of the document come whatever the drawing did;
    // the caption below the picture, smaller where the page is too narrow.
    const QString caption = QString::fromUtf8(kPrintCaption);
    // The caption starts 15 picture pixels in from the picture's left edge, scaled by the same
    // factor.
    const std::int32_t x = static_cast<std::int32_t>(left + factor * 15);
    const int room = pageWidth - 2 * x, advance = metrics.horizontalAdvance(caption);
    // Shrinks the font in proportion; for example, with room 3000 and an advance of 4000, 14 pt
    // becomes 10.5 pt.
    if (advance > room && room > 0)
        captionFont.setPointSizeF(captionFont.pointSizeF() * room / advance);
    painter.setFont(captionFont);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The caption's top lies half a band below the picture, and the text baseline is that top plus
    // the font's ascent.
    const std::int32_t top = fp::roundToInt32(factor * height + 0.5 * a);
    painter.drawText(QPoint(x, top + QFontMetrics(captionFont, &printer).ascent()), caption);
    painter.end();
    if (failure)
        std::rethrow_exception(failure);
}

void PlotWindow::CopyBitmapClick()
{
    // What is on the screen, not a new drawing.
    const qreal ratio = screen_.devicePixelRatio();
    // Copies the drawn part in device pixels; for example, 345 x 249 at ratio 2 gives 690 x 498.
    // Setting the ratio to 1 puts the bitmap on the clipboard at its full pixel size.
    QImage bitmap = screen_.copy(QRect(0, 0, qRound(actualWidth_ * ratio), qRound(actualHeight_ * ratio)));
    bitmap.setDevicePixelRatio(1.0);
    QGuiApplication::clipboard()->setImage(bitmap);
}

void PlotWindow::CopyMetafileClick()
{
    // EMF, SVG and a bitmap are each drawn anew by the same function. If any one throws, the
    // clipboard is left unchanged, and release() hands the data to the clipboard only at the end.
    runCommand([this] {
        const PlotDrawing draw = [this](PlotCanvas& surface, std::int32_t w, std::int32_t h) { drawPlot(surface, w, h); };
        const std::string emf = DrawToEmf(actualWidth_, actualHeight_, draw);
        auto mime = std::make_unique<QMimeData>();
        mime->setData("image/emf", QByteArray(emf.data(), static_cast<qsizetype>(emf.size())));
        mime->setData("image/svg+xml", DrawToSvg(actualWidth_, actualHeight_, draw));
        mime->setImageData(DrawToImage(actualWidth_, actualHeight_, draw));
        QGuiApplication::clipboard()->setMimeData(mime.release());
    });
}

void PlotWindow::PlotOptionsClick()
{
    // Keeps at most one dialog: an open one is closed and deleted before a new one is made. The
    // QPointer becomes null if the dialog has deleted itself.
    if (optionsDialog_) {
        optionsDialog_->close();
        delete optionsDialog_;
    }
    optionsDialog_ = new PlotOptionsDialog(this, options_, [this] { repaintPlot(); }, hooks_.Help);
}

void PlotWindow::PlotDefaultsClick()
{
    runCommand([this] {
        // Erasing the section before building the options means the new object finds no saved
        // values under kPlotSection.
        if (TIniFile* ini = IniFile())
            ini->EraseSection(kPlotSection);
        // The dialog is closed before options_ is replaced, so none stays open showing the old
        // settings.
        if (optionsDialog_) {
            optionsDialog_->close();
            delete optionsDialog_;
        }
        // options_ refers to the program's own pointer, so the program and any later dialog see
        // the new object.
        options_ = std::make_unique<TOptionsOrd>(kPlotSection);
        repaintPlot();
    });
}

void PlotWindow::EqualScalesClick()
{
    mode_.EqualScales = !mode_.EqualScales;
    equalScalesAction_->setChecked(mode_.EqualScales);
    repaintPlot();
}

void PlotWindow::DistanceToReferenceClick()
{
    mode_.DistanceToReference = !mode_.DistanceToReference;
    toReferenceAction_->setChecked(mode_.DistanceToReference);
    // A pair is no dot of the other mode.
    nameDot(std::nullopt, false, std::nullopt);
    repaintPlot();
}

void PlotWindow::closeEvent(QCloseEvent* event)
{
    // Drawn() reports false once the window has closed.
    drawn_ = false;
    // Saved under the same key that the constructor restores.
    SaveWindowPlacement(this, IniFile(), "lmkPlt");
    if (optionsDialog_) {
        optionsDialog_->close();
        delete optionsDialog_;
    }
    event->accept();
}

void PlotWindow::keyPressEvent(QKeyEvent* event)
{
    // Without a help hook, F1 goes on to QMainWindow.
    if (event->key() == Qt::Key_F1 && hooks_.Help) {
        hooks_.Help(kHelpContext);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace ovalis::gui
