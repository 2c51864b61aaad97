// The plot window: shows the distance plot of the workspace and takes it
// elsewhere (PNG, SVG, PDF, BMP or EMF file, clipboard bitmap or metafile,
// printed page), switches the plot's modes and opens the options dialog.
#pragma once

#include "plot/DistancePlot.h"
#include "plot/DotIndex.h"
#include "plot/PlotOptions.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>

class QAction;
class QPrinter;
class QPushButton;

namespace ovalis::gui {

class ElidedLabel;
class PlotOptionsDialog;

// The windows the plot window opens but does not own.
struct PlotWindowHooks {
    std::function<void()> ViewReport;       // show the report window
    std::function<void()> About;            // the About box, modal
    std::function<void(int context)> Help;  // the help page of a help context
    // With streamed pairs: a pass that marks their dots for a drawing's
    // pixel map; nothing when it cannot run or was stopped.
    std::function<std::shared_ptr<const PairMarks>(const PixelMap&, PairMarking marking)> MarkPairs;
    // Why a picture may not be saved to a path (the program's data file,
    // say); nullopt when it may.
    std::function<std::optional<std::string>(const std::string& path)> ProtectedFile;
    // The data file the plot shows, whose name the save dialog's suggested
    // name is made from; empty for none.
    std::function<std::string()> DataFileName;
};

class PlotWindow : public QMainWindow {
    Q_OBJECT
public:
    // source: the workspace items, read at every drawing; options: the
    // program's plot options (replaced in place by "Plot defaults"). The
    // window has no owner and deletes itself when closed. Its dialogs go
    // through CurrentDialogs(). The picture on screen is kept and drawn
    // anew only when the options, the mode or the size change (or
    // PlotChanged() says the data did).
    PlotWindow(std::function<PlotInputs()> source, std::unique_ptr<TOptionsOrd>& options, PlotWindowHooks hooks);
    ~PlotWindow() override;

    // Size of the last drawing on screen, margins included.
    std::int32_t ActualWidth() const noexcept { return actualWidth_; }
    std::int32_t ActualHeight() const noexcept { return actualHeight_; }
    bool Drawn() const noexcept { return drawn_; }
    PlotMode Mode() const noexcept { return mode_; }
    // The plot as last drawn on screen.
    const QImage& ScreenImage() const noexcept { return screen_; }
    PlotOptionsDialog* OptionsDialog() const noexcept { return optionsDialog_; }

    // The menu commands.
    void SavePlotClick();
    void SavePlotAtSizeClick();
    void PrintPlotClick();
    void CopyBitmapClick();
    void CopyMetafileClick();
    void PlotOptionsClick();
    void PlotDefaultsClick();
    void EqualScalesClick();
    void DistanceToReferenceClick();

    // Prints the plot with its caption on a printer set up by the caller:
    // the window's picture enlarged as a whole to the page's width, or to
    // its height above the caption, every dot, line, letter and margin by
    // the same factor.
    void PrintOn(QPrinter& printer);
    // The data changed: draw the plot anew at the next paint.
    void PlotChanged();
    // What the window says about the dot under (x, y) of the drawing area
    // (the tooltip's lines); empty where there is none.
    QStringList DotTextAt(int x, int y) const;
    // The dot the status line names (the last one pointed at or stepped to
    // with the keys), in the drawing area's pixels where it is drawn.
    std::optional<DotIndex::Dot> NamedDot() const noexcept { return named_; }
    // Writes the plot, drawn anew at the size of the last drawing or at
    // width x height, as PNG, SVG, PDF, BMP or EMF by the extension; another
    // extension raises ElmkException.
    void SavePicture(const std::string& path);
    void SavePicture(const std::string& path, std::int32_t width, std::int32_t height);

    // The drawing area, and the bottom panel's status line and button.
    QWidget* PlotPB;
    ElidedLabel* StatusLine;
    QPushButton* CloseBtn;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class PlotBox;
    void paintPlot(QWidget& area);
    void drawScreen(QWidget& area);
    void hoverAt(const QPoint& position, const QPoint& global);
    void leftPlot();
    // The arrow keys, Home and End step through the dots.
    void stepDot(int key);
    std::optional<DotIndex::Dot> dotAt(int x, int y) const;
    QStringList describe(const DotIndex::Dot& dot) const;
    // Makes dot (or none) the named one and shows it, with its tooltip at
    // tipAt (global) when given.
    void nameDot(const std::optional<DotIndex::Dot>& dot, bool stepped, std::optional<QPoint> tipAt);
    void showNamedDot(std::optional<QPoint> tipAt);
    // Where the screen's drawing puts the dot of pair (i, j), or of specimen
    // i with j = 0; nothing when it is not drawn.
    std::optional<QPoint> screenPixelOf(std::int32_t i, std::int32_t j) const;
    void paintStepMark(QWidget& area) const;
    // On screen a drawing of streamed pairs runs no pass: it notes the map
    // it wants, and a pass follows outside the paint.
    PlotExtent drawPlot(PlotCanvas& surface, std::int32_t width, std::int32_t height, DotIndex* index = nullptr,
                        bool onScreen = false);
    void markPairs();
    void runCommand(const std::function<void()>& command);
    void savePlotAs(std::int32_t width, std::int32_t height);
    void repaintPlot();

    std::function<PlotInputs()> source_;
    std::unique_ptr<TOptionsOrd>& options_;
    PlotWindowHooks hooks_;
    QPointer<PlotOptionsDialog> optionsDialog_;
    QAction* equalScalesAction_;
    QAction* toReferenceAction_;

    PlotMode mode_;
    std::int32_t actualWidth_ = 0;
    std::int32_t actualHeight_ = 0;
    bool drawn_ = false;
    QImage screen_;
    QImage complete_;  // the last picture with every dot
    bool stale_ = true;  // screen_ needs drawing anew
    DotIndex dots_;      // of screen_
    // The layout of screen_'s drawing (a picture saved since may have laid
    // the options out anew).
    std::optional<TOptionsOrd> screenLayout_;
    // The dot the status line names; stepped_ when the keys chose it, which
    // marks it on the screen.
    std::optional<DotIndex::Dot> named_;
    bool stepped_ = false;
    // Streamed pairs: the dots of the last pass for the screen, the map a
    // drawing on screen still wants, the one whose pass failed (not tried
    // again until the layout changes), and whether a pass runs.
    std::shared_ptr<const PairMarks> marks_;
    std::optional<std::pair<PixelMap, PairMarking>> wanted_;
    std::optional<PixelMap> failed_;
    bool marking_ = false;
    // A paint that fails shows its message once, not at every repaint.
    QString lastPaintError_;
};

} // namespace ovalis::gui
