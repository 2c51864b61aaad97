// The plot window and its options dialog, driven as a user would, with the
// common dialogs answered by the test.
#include "PlotFixtures.h"
#include "ScriptedDialogs.h"

#include "base/ProgramInfo.h"
#include "base/Settings.h"
#include "gui/Dialogs.h"
#include "gui/ElidedLabel.h"
#include "gui/PlotOptionsDialog.h"
#include "gui/PlotWindow.h"
#include "plot/DistancePlot.h"
#include "plotfiles/PainterCanvas.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cmath>

using namespace ovalis;
using namespace ovalis::gui;
using ovalis::test::PlotData;

namespace {

// Reads the whole file. If it cannot be opened, readAll on the closed file gives an empty array,
// so a missing file shows up as a failed comparison and not as a crash.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Reads the four bytes at b[at..at+3] as an unsigned little-endian word. The loop starts at the
// highest byte and shifts it up each round, so bytes 10 00 00 00 give 16. at + 3 must lie inside
// b.
std::uint32_t u32(const QByteArray& b, int at)
{
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<unsigned char>(b[at + k]);
    return v;
}

} // namespace

// A Qt Test case: QTEST_MAIN runs each private slot as a test, with init before it and cleanup
// after it. The fields below are the fixture that each test rebuilds.
class PlotWindowTest : public QObject {
    Q_OBJECT

private:
    // Holds the ini file and every picture or PDF a test writes. QTemporaryDir removes it with its
    // contents when the test object is destroyed.
    QTemporaryDir dir_;
    // The options the window draws with. Tests read its fields directly after a user action to see
    // what the window changed. init replaces it, and so do the tests that need stored or new-user
    // settings.
    std::unique_ptr<TOptionsOrd> options_;
    PlotData data_;
    // Records every dialog request the window makes and returns the answers queued with the Answer
    // calls. Clear drops both the records and the queued answers.
    ScriptedDialogs dialogs_;
    // Built from dialogs_, so it must stay declared after dialogs_: members are initialised in
    // declaration order, and moving it up would hand it an unconstructed object.
    DialogsScope dialogsScope_{dialogs_};
    // A QPointer turns null when the window is deleted. This lets cleanup's delete and the closing
    // test's last check work whether the window still exists or has already deleted itself.
    QPointer<PlotWindow> window_;
    // The context number the window last passed to its Help hook; 0 until help is asked for.
    int helpAsked_ = 0;
    // Tests compare this counter before and after an action to tell a fresh drawing from a repaint
    // of the kept picture.
    int inputsRead_ = 0;  // every drawing reads the workspace's items once

    // Builds a path inside the temporary directory.
    QString path(const QString& name) const { return dir_.filePath(name); }

    // The last save dialog as the window set it up.
    FileDialogSetup lastSave() const { return dialogs_.RequestsOf(ScriptedDialogs::Kind::SaveFile).back().file; }
    // Collects the text of every error box shown since the last dialogs_.Clear(), in order. An
    // empty list means no error was reported.
    QStringList errors() const
    {
        QStringList messages;
        for (const auto& r : dialogs_.RequestsOf(ScriptedDialogs::Kind::ErrorBox))
            messages << r.text;
        return messages;
    }
    // The print dialog answered with a PDF file; printSelection_ tells whether
    // the window asked for the selection range.
    void answerPrinterWithPdf(const QString& pdfPath)
    {
        // pdfPath is captured by value because the lambda runs later, when the window opens its
        // print dialog. It also fixes the page to A4, so the page measurements in the tests do not
        // depend on the system's default paper.
        dialogs_.AnswerPrinter([this, pdfPath](QPrinter& printer) {
            printSelection_ = printer.printRange() == QPrinter::Selection;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath);
            printer.setPageSize(QPageSize(QPageSize::A4));
        });
    }
    // Reset in init, so a test that never prints sees false.
    bool printSelection_ = false;
    QString protected_; // the file the window's hook refuses
    // Cleared in init. The save dialog's suggested file name is built from it, and an empty string
    // means there is no suggestion.
    std::string dataFile_; // the data file the window's hook names

    // Builds the window with test hooks, shows it and waits until it is on screen. Most tests call
    // it first because the window draws its plot only once it is shown.
    PlotWindow* openWindow()
    {
        PlotWindowHooks hooks;
        hooks.Help = [this](int context) { helpAsked_ = context; };
        // Refuses only the exact path held in protected_. The returned text is what the error box
        // shows; nullopt lets the save go on.
        hooks.ProtectedFile = [this](const std::string& p) -> std::optional<std::string> {
            if (p == protected_.toStdString())
                return "refused: " + p;
            return std::nullopt;
        };
        hooks.DataFileName = [this] { return dataFile_; };
        // The inputs callback counts its calls, so inputsRead_ rises by one each time the window
        // asks for the workspace's data.
        window_ = new PlotWindow(
            [this] {
                ++inputsRead_;
                return data_.inputs();
            },
            options_, hooks);
        window_->show();
        // Only warns if the window is not exposed in time; the checks that follow then fail on
        // their own.
        if (!QTest::qWaitForWindowExposed(window_))
            qWarning("plot window not exposed");
        // Lets pending layout and paint events run, so the first drawing exists before the test
        // looks at sizes or pixels.
        QCoreApplication::processEvents();
        return window_;
    }

    // Opens the options dialog through the same slot as the menu and returns the window's pointer
    // to it. As the right-click test shows, a second call leaves a single dialog.
    PlotOptionsDialog* openOptions()
    {
        window_->PlotOptionsClick();
        return window_->OptionsDialog();
    }

    // Runs pending deleteLater requests at once. Closed dialogs and the closed window are really
    // gone only after this, and the checks for null pointers depend on it.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // ScreenImage is the stored picture, not a grab of the widget, so a ring or other overlay
    // drawn only on screen does not show here.
    QColor pixelAt(const Ticoords& p) const { return window_->ScreenImage().pixelColor(p.x, p.y); }

    // Whether the dot of radius 3 at p, [p - 3, p + 3), has pixels of colour c.
    bool dotHasColour(const Ticoords& p, const QColor& c) const
    {
        for (int y = p.y - 3; y < p.y + 3; ++y)
            for (int x = p.x - 3; x < p.x + 3; ++x)
                if (window_->ScreenImage().pixelColor(x, y).rgb() == c.rgb())
                    return true;
        return false;
    }

    // The dot of the pair (2, 1), the first pair the keys reach. DataToPixel maps it with the
    // current options, so the value changes after scales or margins change.
    Ticoords firstDot() const
    {
        return DataToPixel(*options_, data_.procrustes->Getij(2, 1), data_.tangent->Getij(2, 1));
    }

private slots:
    // Runs before each test and gives it a fresh ini file, the classic options, the four-specimen
    // data and an empty dialog script.
    void init()
    {
        QVERIFY(dir_.isValid());
        // The file is removed before it is opened, so no stored setting leaks from an earlier test
        // or run.
        QFile::remove(path("Ovalis.ini"));
        OpenIniFileAt(path("Ovalis.ini").toStdString());
        // The bare plot; the new user's plot has tests of its own.
        options_ = std::make_unique<TOptionsOrd>(test::ClassicOptions());
        // Four specimens, so six pairs of distances, which the key-stepping rows count on.
        data_ = PlotData::Four();
        // Also drops queued answers, so an unanswered dialog in a new test counts as cancelled.
        dialogs_.Clear();
        printSelection_ = false;
        inputsRead_ = 0;
        dataFile_.clear();
    }

    // delete on a null QPointer does nothing, so this also works after a test closed the window.
    // Deferred deletes are flushed before the ini file is closed, so objects that write settings
    // while they are destroyed still find it open.
    void cleanup()
    {
        delete window_;
        flushDeletes();
        CloseIniFile();
    }

    // Checks the starting layout and mode of the window with classic options.
    void opensWithEqualScalesAndFillsItsDrawingArea()
    {
        openWindow();
        QCOMPARE(window_->windowTitle(), QString("Tangent distances vs. Procrustes distances"));
        // The drawing area is the central widget less the 36-pixel button panel, so 285 - 36 =
        // 249.
        QCOMPARE(window_->centralWidget()->size(), QSize(345, 285));
        QCOMPARE(window_->PlotPB->height(), 285 - 36);
        QVERIFY(window_->Drawn());
        // Drawn at the full size of the drawing area, with no part unused.
        QCOMPARE(window_->ActualWidth(), window_->PlotPB->width());
        QCOMPARE(window_->ActualHeight(), window_->PlotPB->height());
        QVERIFY(window_->findChild<QAction*>("EqualScalesMenu")->isChecked());
        QVERIFY(!window_->findChild<QAction*>("DistanceToReferenceMenu")->isChecked());
        QCOMPARE(options_->max_x, 0.18);
        // Classic options draw plain black dots.
        QVERIFY(dotHasColour(firstDot(), Qt::black));
    }

    // Resizes the window and checks the new drawing size and the place of the close button.
    void resizingRedrawsAtTheNewSizeAndKeepsTheCloseButtonAtTheEdge()
    {
        openWindow();
        window_->resize(700, 520);
        QCoreApplication::processEvents();
        QTRY_COMPARE(window_->ActualWidth(), 700);
        QCOMPARE(window_->ActualHeight(), window_->PlotPB->height());
        const QWidget* panel = window_->CloseBtn->parentWidget();
        // QRect::right() is left + width - 1, hence the + 1; the remaining 5 is the gap between
        // the button and the panel's right edge.
        QCOMPARE(window_->CloseBtn->geometry().right() + 1 + 5, panel->width());
        QCOMPARE(window_->CloseBtn->size(), QSize(81, 30));
        QCOMPARE(panel->height(), 36);
    }

    // Switches both menu modes and checks how the plot's ranges follow.
    void theOptionsMenuSwitchesTheModesAndRedraws()
    {
        openWindow();
        window_->findChild<QAction*>("DistanceToReferenceMenu")->trigger();
        QCoreApplication::processEvents();
        QVERIFY(window_->Mode().DistanceToReference);
        QVERIFY(window_->findChild<QAction*>("DistanceToReferenceMenu")->isChecked());
        // Against the reference, the vertical maximum is raised to the data's largest tangent
        // distance, which is 0.25 here.
        QCOMPARE(options_->max_y, 0.25);
        QCOMPARE(data_.extents.MaxTangentD, 0.25);
        window_->findChild<QAction*>("DistanceToReferenceMenu")->trigger();
        window_->findChild<QAction*>("EqualScalesMenu")->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!window_->Mode().EqualScales);
        QCOMPARE(options_->min_x, 0.04);  // real minima, raised maxima
        QCOMPARE(options_->max_x, 0.2);
    }

    // Saves a BMP and an EMF and checks that both have the size of the last drawing.
    void savePlotWritesBmpAndEmfAtTheLastDrawnSize()
    {
        openWindow();
        const int w = window_->ActualWidth(), h = window_->ActualHeight();
        // Hidden and resized: no repaint, so the pictures keep the last size.
        window_->hide();
        // Resized while hidden, so no repaint happens and ActualWidth and ActualHeight stay at w
        // and h.
        window_->resize(600, 500);
        dialogs_.AnswerSaveFile(path("plot.bmp"));
        window_->findChild<QAction*>("SavePlotMenu")->trigger();
        QCOMPARE(lastSave().title, QString("Save picture as"));
        // No folder is stored yet, so the first save dialog is offered none.
        QCOMPARE(lastSave().folder, QString());
        QVERIFY(errors().isEmpty());
        QCOMPARE(QImage(path("plot.bmp")).size(), QSize(w, h));
        QCOMPARE(readFile(path("plot.bmp")).left(2), QByteArray("BM"));
        // A successful save stores its folder with a trailing slash.
        QCOMPARE(QString::fromStdString(IniReadString("Files", "Directory", "")), dir_.path() + "/");

        dialogs_.AnswerSaveFile(path("plot.emf"));
        window_->SavePlotClick();
        // The stored folder is offered again without its trailing slash.
        QCOMPARE(lastSave().folder, dir_.path());
        const QByteArray emf = readFile(path("plot.emf"));
        // The EMF header words: the ones at bytes 16 and 20 hold the last pixel column and row, w
        // - 1 and h - 1, and the one at byte 48 equals the file's length.
        QCOMPARE(u32(emf, 0), 1u);
        QCOMPARE(u32(emf, 16), std::uint32_t(w - 1));
        QCOMPARE(u32(emf, 20), std::uint32_t(h - 1));
        QCOMPARE(u32(emf, 48), std::uint32_t(emf.size()));
        QVERIFY(errors().isEmpty());
    }

    // Checks that an unsupported extension gives an error, writes no file and leaves the
    // remembered folder alone.
    void savePlotRefusesOtherExtensionsAndKeepsTheFolder()
    {
        openWindow();
        IniWriteString("Files", "Directory", "/somewhere/");
        QDir().mkpath(path("sub"));
        dialogs_.AnswerSaveFile(path("sub/plot.gif"));
        window_->SavePlotClick();
        // The stored folder "/somewhere/" is offered as "/somewhere", without its trailing slash.
        QCOMPARE(lastSave().folder, QString("/somewhere"));
        // The message ends with the program's version string, kVersion.
        QCOMPARE(errors(), QStringList{QStringLiteral("Unsupported file type for pictures of screen. Ovalis Ver. ") + kVersion});
        QVERIFY(!QFile::exists(path("sub/plot.gif")));
        // A refused save does not store the folder the user picked.
        QCOMPARE(IniReadString("Files", "Directory", ""), std::string("/somewhere/"));

        // Clear drops the queued answers too, so the next save dialog gets no answer, which counts
        // as a cancel.
        dialogs_.Clear();
        // no answer: cancelled, nothing at all
        window_->SavePlotClick();
        QVERIFY(errors().isEmpty());
    }

    // A file the main window protects (its data file) is refused before any
    // picture is drawn or written.
    void savePlotRefusesAProtectedFile()
    {
        // The file is given seven bytes of content first, so the test can prove the refused save
        // left it untouched.
        protected_ = path("data.png");
        {
            QFile f(protected_);
            // write returns the number of bytes written, 7 for "keep me".
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("keep me") == 7);
        }
        openWindow();
        dialogs_.AnswerSaveFile(protected_);
        window_->SavePlotClick();
        // The error box shows exactly the text the hook returned.
        QCOMPARE(errors(), QStringList{"refused: " + protected_});
        QCOMPARE(readFile(protected_), QByteArray("keep me"));
        dialogs_.Clear();
        dialogs_.AnswerSaveFile(path("other.png"));
        window_->SavePlotClick();
        QVERIFY(errors().isEmpty());
        // A name the hook does not refuse is written as usual.
        QVERIFY(QFileInfo(path("other.png")).size() > 0);
    }

    // Copies the bitmap and compares it with the screen picture.
    void copyBitmapTakesTheScreenAsDrawn()
    {
        openWindow();
        window_->findChild<QAction*>("CopyBitmapMenu")->trigger();
        const QImage copied = QGuiApplication::clipboard()->image();
        // The clipboard image has the drawn size, which may be smaller than the stored
        // ScreenImage, so only the stored picture's top-left part is compared. Both sides are
        // converted to RGB32 so a difference of pixel format alone does not fail the check.
        QCOMPARE(copied.size(), QSize(window_->ActualWidth(), window_->ActualHeight()));
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
                 window_->ScreenImage().copy(0, 0, copied.width(), copied.height()).convertToFormat(QImage::Format_RGB32));
    }

    // Copies the metafile and checks each format the clipboard is given.
    void copyMetafileOffersEmfSvgAndBitmapOfOneDrawing()
    {
        openWindow();
        window_->findChild<QAction*>("CopyMetafileMenu")->trigger();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        const QByteArray emf = mime->data("image/emf");
        // The length is checked first so that every fixed offset read below, up to byte 43, lies
        // inside the data.
        QVERIFY(emf.size() > 108);
        QCOMPARE(u32(emf, 40), 0x464D4520u);
        // Like the saved EMF, the word at byte 16 is the last pixel column.
        QCOMPARE(u32(emf, 16), std::uint32_t(window_->ActualWidth() - 1));
        QVERIFY(mime->data("image/svg+xml").contains("<svg"));
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QCOMPARE(image.size(), QSize(window_->ActualWidth(), window_->ActualHeight()));
        // The same drawing as on the screen.
        QCOMPARE(image.pixelColor(firstDot().x, firstDot().y), pixelAt(firstDot()));
    }

    // Prints to a PDF and measures where the caption lands on the page.
    void printingPutsTheCaptionBelowThePlot()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        QVERIFY2(!pdftotext.isEmpty(), "pdftotext (Debian package poppler-utils) reads the printed page");
        options_->AxisNumbers = true;
        openWindow();
        // No printer answer is queued, so the print dialog is cancelled and nothing is written.
        window_->PrintPlotClick();  // cancelled
        QVERIFY(!QFile::exists(path("page.pdf")));

        answerPrinterWithPdf(path("page.pdf"));
        window_->findChild<QAction*>("PrintPlotMenu")->trigger();
        // The window asked the print dialog for the selection range.
        QVERIFY(printSelection_);
        QVERIFY(errors().isEmpty());
        QVERIFY(QFile::exists(path("page.pdf")));

        QProcess text;
        // With -bbox, pdftotext writes every word with its box in page coordinates, and "-" sends
        // the result to standard output for the regular expressions below.
        text.start(pdftotext, {"-bbox", path("page.pdf"), "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString html = QString::fromUtf8(text.readAllStandardOutput());
        // Each word of the caption must appear as its own word element.
        for (const char* word : {"Distance", "tangent", "space,", "Y,", "vs.", "Procrustes", "distance,", "X."})
            QVERIFY2(html.contains(QString(">%1<").arg(word)), word);
        // The caption stands just below the picture, whose lowest text is the
        // title of the horizontal axis, at the page's left.
        const QRegularExpression page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
        const QRegularExpression caption("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Distance<");
        const QRegularExpression title("yMax=\"([0-9.]+)\"[^>]*>\\(radians\\)<");
        const auto p = page.match(html), c = caption.match(html), t = title.match(html);
        QVERIFY(p.hasMatch() && c.hasMatch() && t.hasMatch());
        // In pdftotext's boxes y grows down the page, so a caption below the picture has a larger
        // yMin than the axis title's yMax.
        const double pageHeight = p.captured(2).toDouble(), left = c.captured(1).toDouble();
        const double top = c.captured(2).toDouble(), pictureBottom = t.captured(1).toDouble();
        // The caption must start below the axis title, within 108 units of it, and in the upper 60
        // % of the page.
        QVERIFY2(top > pictureBottom && top < pictureBottom + 108 && top < pageHeight * 0.6,
                 qPrintable(QString("caption at %1, the picture's foot at %2").arg(top).arg(pictureBottom)));
        // The caption starts near the page's left margin.
        QVERIFY2(left < 40, qPrintable(QString::number(left)));
    }

    // A paint that fails reports its error once and keeps the window usable.
    void aPaintErrorIsShownOnceNotAtEveryRepaint()
    {
        // A NaN slope makes the drawing fail with a floating point error.
        data_.slope = std::nan("");
        openWindow();
        for (int k = 0; k < 3; ++k) {
            window_->PlotPB->repaint();
            QCoreApplication::processEvents();
        }
        // Three forced repaints still give one message. QTRY_COMPARE waits because the error box
        // may be posted after the paint.
        QTRY_COMPARE(errors(), QStringList{"Invalid floating point operation"});
        // The window still counts as drawn after the error.
        QVERIFY(window_->Drawn());
    }

    // Checks that only real changes make the window draw again.
    void aRepaintWithoutAChangeDoesNotDrawAgain()
    {
        openWindow();
        const int drawn = inputsRead_;
        // Opening has drawn at least once, and this is the baseline.
        QVERIFY(drawn >= 1);
        const QImage picture = window_->ScreenImage();
        for (int k = 0; k < 3; ++k) {
            window_->PlotPB->repaint();
            QCoreApplication::processEvents();
        }
        // Another window moved over the plot and away again.
        auto* cover = new QWidget;
        // A plain top-level widget over the window's geometry makes the plot need repainting when
        // it goes.
        cover->setGeometry(window_->geometry());
        cover->show();
        QCoreApplication::processEvents();
        delete cover;
        QCoreApplication::processEvents();
        window_->PlotPB->repaint();
        // Neither the repaints nor the uncovering read the data again, and the picture is pixel
        // for pixel the same.
        QCOMPARE(inputsRead_, drawn);
        QCOMPARE(window_->ScreenImage(), picture);

        // A change of mode, of options or of size draws once more.
        window_->findChild<QAction*>("EqualScalesMenu")->trigger();
        // QTRY_COMPARE waits because the new drawing may come in a later event.
        QTRY_COMPARE(inputsRead_, drawn + 1);
        PlotOptionsDialog* d = openOptions();
        d->RadiusSpin->setValue(5);
        d->ApplyBtn->click();
        // Apply in the options dialog counts as a change of options.
        QTRY_COMPARE(inputsRead_, drawn + 2);
        window_->resize(500, 400);
        QTRY_COMPARE(inputsRead_, drawn + 3);
        QTRY_COMPARE(window_->ActualWidth(), 500);
        // PlotChanged is the call for a change in the data, and it too draws exactly once.
        window_->PlotChanged();
        QTRY_COMPARE(inputsRead_, drawn + 4);
    }

    // Checks the text a hovered dot shows in the status line and its tooltip.
    void hoveringADotNamesItsPairAndDistances()
    {
        data_.procrustes->setRowLabs(std::make_unique<TStringList>(TStringList{"w1", "left wing 2", "w3", "w4"}));
        openWindow();
        // The pair (3, 2), whose labels "left wing 2" and "w3" belong to specimens 2 and 3.
        const Ticoords p = DataToPixel(*options_, data_.procrustes->Getij(3, 2), data_.tangent->Getij(3, 2));
        const int before = inputsRead_;
        // The pointer is one pixel right of the dot's centre and two above, so a dot is named
        // within its radius and not only at its centre pixel.
        QTest::mouseMove(window_->PlotPB, QPoint(p.x + 1, p.y - 2));
        const QString pair("Specimens 2 (left wing 2) and 3 (w3)");
        const QString distances("Procrustes distance 0.100000, tangent distance 0.095000");
        QTRY_COMPARE(window_->StatusLine->FullText(), pair + "; " + distances);
        // The tooltip holds the same two parts as the status line, on two lines and not joined by
        // "; ".
        QCOMPARE(QToolTip::text(), pair + "\n" + distances);
        // Longer than the status line: cut at the end with "…", whole in its
        // tooltip.
        const QString shown = window_->StatusLine->text();
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() < window_->StatusLine->FullText().size(),
                 qPrintable(shown));
        // The shown text is the full text cut short: without its final "…" it is a prefix of the
        // full text.
        QVERIFY(window_->StatusLine->FullText().startsWith(shown.chopped(1)));
        QVERIFY(window_->StatusLine->fontMetrics().horizontalAdvance(shown) <= window_->StatusLine->width());
        QCOMPARE(window_->StatusLine->toolTip(), window_->StatusLine->FullText());
        QCOMPARE(inputsRead_, before + 1);  // the description, not a drawing

        // Away from every dot the status line keeps the pair, so that its
        // whole text stays within reach; leaving the plot clears it.
        const QString named = window_->StatusLine->FullText();
        // The top-right corner of the drawing area, away from every dot of this data.
        QTest::mouseMove(window_->PlotPB, QPoint(window_->PlotPB->width() - 3, 3));
        QTRY_VERIFY(!QToolTip::isVisible());
        QCOMPARE(window_->StatusLine->FullText(), named);
        QCOMPARE(window_->StatusLine->toolTip(), named);
        // The pair (4, 1), so the status line switches to another pair.
        const Ticoords other = DataToPixel(*options_, data_.procrustes->Getij(4, 1), data_.tangent->Getij(4, 1));
        QTest::mouseMove(window_->PlotPB, QPoint(other.x, other.y));
        QTRY_VERIFY(window_->StatusLine->FullText().startsWith("Specimens 1 (w1) and 4 (w4)"));
        QEvent leave(QEvent::Leave);
        // A Leave event stands for the pointer leaving the drawing area. It clears both texts and
        // the named dot.
        QCoreApplication::sendEvent(window_->PlotPB, &leave);
        QVERIFY(window_->StatusLine->text().isEmpty());
        QVERIFY(window_->StatusLine->toolTip().isEmpty());
        QVERIFY(!window_->NamedDot());

        // To the reference a dot is a specimen.
        window_->findChild<QAction*>("DistanceToReferenceMenu")->trigger();
        QCoreApplication::processEvents();
        window_->PlotPB->repaint();
        // (0.2, 0.15) is where specimen 2's distances to the reference put its dot.
        const Ticoords s = DataToPixel(*options_, 0.2, 0.15);
        QCOMPARE(window_->DotTextAt(s.x, s.y),
                 (QStringList{"Specimen 2 (left wing 2)",
                              "Distances to the reference: Procrustes 0.200000, tangent 0.150000"}));
    }

    // Checks the text of a dot that shares its pixel with many others.
    void manyDotsOnOnePixelAreNamedByOneAndTheirNumber()
    {
        // With 200 specimens there are 200 · 199 / 2 = 19900 pairs. Only the pair with i == 2,
        // which is (2, 1), gets other distances, so 19899 dots share the pixel of (0.1, 0.09).
        data_ = PlotData::Pairs(
            200, [](int i, int) { return i == 2 ? 0.02 : 0.1; }, [](int i, int) { return i == 2 ? 0.01 : 0.09; });
        openWindow();
        // Pointing at the shared pixel names the first pair there, (3, 1), that is specimens 1 and
        // 3.
        const Ticoords p = DataToPixel(*options_, 0.1, 0.09);
        QCOMPARE(window_->DotTextAt(p.x, p.y),
                 (QStringList{"Specimens 1 and 3", "Procrustes distance 0.100000, tangent distance 0.090000",
                              "One of 19899 dots on this pixel"}));
        // Stepped to, a dot says the same of its pixel.
        QTest::keyClick(window_->PlotPB, Qt::Key_Right);
        // From nothing named, Right goes to the first pair (2, 1), the lone dot, so no count is
        // added.
        QCOMPARE(window_->StatusLine->FullText(),
                 QString("Specimens 1 and 2; Procrustes distance 0.020000, tangent distance 0.010000"));
        QTest::keyClick(window_->PlotPB, Qt::Key_Right);
        // The next pair, (3, 1), is on the shared pixel and carries the count.
        QCOMPARE(window_->StatusLine->FullText(),
                 QString("Specimens 1 and 3; Procrustes distance 0.100000, "
                         "tangent distance 0.090000; One of 19899 dots on this pixel"));
        // End goes to the last pair, (200, 199).
        QTest::keyClick(window_->PlotPB, Qt::Key_End);
        QCOMPARE(window_->StatusLine->FullText(),
                 QString("Specimens 199 and 200; Procrustes distance 0.100000, "
                         "tangent distance 0.090000; One of 19899 dots on this pixel"));
    }

    // The keys alone reach every dot: the pairs as the lower triangle of the
    // distance matrix reads (Right and Left along a row and on, Down and Up
    // a row), the specimens to the reference one after another.
    void theKeysStepThroughTheDots_data()
    {
        // Data for the stepping test: from nothing named, the keys given by letters must leave the
        // dot (i, j) named. j is 0 for the specimen dots against the reference.
        QTest::addColumn<bool>("toReference");
        QTest::addColumn<QString>("keys"); // R L D U H E, from nothing named
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("j");
        // The pairs of four specimens in order are (2,1), (3,1), (3,2), (4,1), (4,2), (4,3).
        QTest::newRow("first pair") << false << "R" << 2 << 1;
        QTest::newRow("along a row and on") << false << "RRR" << 3 << 2;
        QTest::newRow("to the last pair") << false << "RRRRRR" << 4 << 3;
        // Right at the last pair stays there.
        QTest::newRow("past the last") << false << "RRRRRRR" << 4 << 3;
        QTest::newRow("End") << false << "E" << 4 << 3;
        // From (4, 3), three Left steps go back through (4, 2) and (4, 1) to (3, 2).
        QTest::newRow("back along a row and up") << false << "ELLL" << 3 << 2;
        QTest::newRow("before the first") << false << "HL" << 2 << 1;
        // Down from nothing names (2, 1), and the second Down goes one row on to (3, 1).
        QTest::newRow("down a column") << false << "DD" << 3 << 1;
        QTest::newRow("down past the last row") << false << "DDDD" << 4 << 1;
        QTest::newRow("down keeps the column") << false << "RRRD" << 4 << 2;
        // Up keeps the column where the row above has it. Row 3 has no column 3, so End and two Up
        // steps end at (2, 1).
        QTest::newRow("up keeps the column") << false << "EUU" << 2 << 1;
        QTest::newRow("up from the row's end") << false << "RRRRRRU" << 3 << 2;
        QTest::newRow("Home") << false << "RRRRH" << 2 << 1;
        // Against the reference, each specimen is one dot, and Right and Down both step to the
        // next one.
        QTest::newRow("first specimen") << true << "D" << 1 << 0;
        QTest::newRow("onward") << true << "RDR" << 3 << 0;
        // From the last specimen, Right and Down stay on it.
        QTest::newRow("past the last specimen") << true << "ERD" << 4 << 0;
        QTest::newRow("back") << true << "ELU" << 2 << 0;
        QTest::newRow("before the first specimen") << true << "HL" << 1 << 0;
    }

    // Applies the keys of one data row and checks the named dot, its place and its texts.
    void theKeysStepThroughTheDots()
    {
        QFETCH(bool, toReference);
        QFETCH(QString, keys);
        QFETCH(int, i);
        QFETCH(int, j);
        openWindow();
        // The mode is switched before the keys are sent, because a change of mode forgets the
        // named dot.
        if (toReference)
            window_->DistanceToReferenceClick();
        window_->PlotPB->repaint();
        // Maps the letters in the data to keys. A letter outside these six would send Qt::Key(0),
        // and none of the rows use one.
        const QHash<QChar, Qt::Key> key = {{'R', Qt::Key_Right}, {'L', Qt::Key_Left}, {'D', Qt::Key_Down},
                                           {'U', Qt::Key_Up},    {'H', Qt::Key_Home}, {'E', Qt::Key_End}};
        for (const QChar k : keys)
            QTest::keyClick(window_->PlotPB, key[k]);
        // The pair or specimen named by the keys, together with its pixel.
        const std::optional<DotIndex::Dot> named = window_->NamedDot();
        QVERIFY(named);
        QCOMPARE(named->i, i);
        QCOMPARE(named->j, j);
        // Specimen dots are placed by the distances to the reference, and pairs by the two
        // distance matrices.
        const Ticoords p = toReference
                               ? DataToPixel(*options_, data_.procrustesToRef->geti(i), data_.tangentToRef->geti(i))
                               : DataToPixel(*options_, data_.procrustes->Getij(i, j), data_.tangent->Getij(i, j));
        QCOMPARE(QPoint(named->x, named->y), QPoint(p.x, p.y));
        // Named as pointing at it names it.
        QCOMPARE(window_->StatusLine->FullText(), window_->DotTextAt(p.x, p.y).join("; "));
        QCOMPARE(QToolTip::text(), window_->DotTextAt(p.x, p.y).join("\n"));
    }

    void aSteppedDotIsRingedUntilThePointerNamesAnother()
    {
        openWindow();
        QCOMPARE(window_->focusWidget(), window_->PlotPB); // the keys reach the dots at once
        const QImage before = window_->PlotPB->grab().toImage();
        QTest::keyClick(window_->PlotPB, Qt::Key_End);
        const Ticoords p = DataToPixel(*options_, data_.procrustes->Getij(4, 3), data_.tangent->Getij(4, 3));
        // The four test points lie 4 pixels beyond the dot's radius, on the ring and outside the
        // dot.
        const int r = options_->radius + 4;
        // Counts how many of the four points right, left, below and above the dot are dark (grey
        // below 128). 4 means the ring is there and 0 means it is not.
        const auto ringed = [&](const QImage& image) {
            int dark = 0;
            for (const QPoint& q :
                 {QPoint(p.x + r, p.y), QPoint(p.x - r, p.y), QPoint(p.x, p.y + r), QPoint(p.x, p.y - r)})
                dark += qGray(image.pixel(q)) < 128;
            return dark;
        };
        // Before any key the named dot is not drawn with a ring.
        QCOMPARE(ringed(before), 0);
        // The grab of the widget shows the ring around the dot reached with End.
        QCOMPARE(ringed(window_->PlotPB->grab().toImage()), 4);
        // The picture itself, and so every copy of it, stays without it.
        QCOMPARE(ringed(window_->ScreenImage()), 0);
        // The keys go on from a dot the pointer named, and the ring goes.
        const Ticoords first = DataToPixel(*options_, data_.procrustes->Getij(2, 1), data_.tangent->Getij(2, 1));
        // Pointing at (2, 1) moves the named dot there and removes the ring.
        QTest::mouseMove(window_->PlotPB, QPoint(first.x, first.y));
        QTRY_COMPARE(window_->NamedDot()->i, 2);
        QCOMPARE(ringed(window_->PlotPB->grab().toImage()), 0);
        QTest::keyClick(window_->PlotPB, Qt::Key_Right);
        QCOMPARE(window_->NamedDot()->i, 3);
        QCOMPARE(window_->NamedDot()->j, 1);
        // Another mode, other dots: the keys start again.
        window_->DistanceToReferenceClick();
        // The change of mode forgets the named dot and empties the status line.
        QVERIFY(!window_->NamedDot());
        QVERIFY(window_->StatusLine->FullText().isEmpty());
        window_->PlotPB->repaint();
        QTest::keyClick(window_->PlotPB, Qt::Key_Right);
        QCOMPARE(window_->StatusLine->FullText(),
                 QString("Specimen 1; Distances to the reference: Procrustes 0.050000, tangent 0.040000"));
    }

    // Checks the menu titles, the item texts, the shortcuts and that the shortcuts work from the
    // plot.
    void theMenusHaveTheirKeysAndTheUsualShortcuts()
    {
        openWindow();
        QStringList titles;
        for (const QAction* menu : window_->menuBar()->actions())
            titles << menu->text();
        // The & marks each menu's access key.
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Options", "&Help"}));
        const struct {
            const char* item;
            QString text;
            QKeySequence shortcut;
        } items[] = {
            {"SavePlotMenu", "Save plot...", QKeySequence::Save},
            {"PrintPlotMenu", "Print plot...", QKeySequence::Print},
            {"CopyBitmapMenu", "Copy bitmap", QKeySequence::Copy},
            {"WindowHelpMenu", "Help on this window", QKeySequence(Qt::Key_F1)},
            {"CopyMetafileMenu", "Copy metafile", QKeySequence()},
        };
        // Each item is looked up by its object name. A missing one fails with that name.
        for (const auto& it : items) {
            const QAction* a = window_->findChild<QAction*>(it.item);
            QVERIFY2(a, it.item);
            QCOMPARE(a->text(), it.text);
            QCOMPARE(a->shortcut(), it.shortcut);
        }
        // The shortcuts reach their commands from the plot.
        window_->activateWindow();
        // Shortcuts of the window's actions reach the plot only while the window is active.
        QVERIFY(QTest::qWaitForWindowActive(window_));
        QTest::keySequence(window_->PlotPB, QKeySequence::Save);
        // Save opened the save dialog once; it got no answer, so nothing was written.
        QCOMPARE(dialogs_.RequestsOf(ScriptedDialogs::Kind::SaveFile).size(), std::size_t{1});
        QTest::keySequence(window_->PlotPB, QKeySequence::Print);
        QCOMPARE(dialogs_.RequestsOf(ScriptedDialogs::Kind::SetUpPrinter).size(), std::size_t{1});
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(window_->PlotPB, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(window_->ActualWidth(), window_->ActualHeight()));
    }

    // Checks the file name the save dialog suggests.
    void theSaveDialogSuggestsANameFromTheDataFile()
    {
        dataFile_ = "/data/left wings.lmk";
        openWindow();
        window_->SavePlotClick();
        // The data file's name without its folder and extension, followed by "-plot.png".
        QCOMPARE(lastSave().fileName, QString("left wings-plot.png"));
        dataFile_.clear();
        dialogs_.AnswerText("100x100");
        window_->SavePlotAtSizeClick();
        // With no data file, no name is suggested. The size dialog gets an answer so that the save
        // dialog is reached.
        QCOMPARE(lastSave().fileName, QString());
    }

    // Turns on axis numbers in the dialog and checks the stored value and the drawing.
    void axisNumbersAreOffUntilTheCheckBoxTurnsThemOn()
    {
        openWindow();
        QCOMPARE(options_->xShift, 0);  // the classic look
        PlotOptionsDialog* d = openOptions();
        QVERIFY(!d->AxisNumbersCheck->isChecked());
        QCOMPARE(d->AxisNumbersCheck->text(), QString("Axis numbers and titles"));
        d->AxisNumbersCheck->setChecked(true);
        d->ApplyBtn->click();
        QVERIFY(options_->AxisNumbers);
        QCOMPARE(IniReadString("Plt", "AxisNumbers", ""), std::string("True"));
        // A positive xShift makes room left of the axis for the numbers. QTRY waits for the redraw
        // after Apply.
        QTRY_VERIFY(options_->xShift > 0);  // room for the numbers
        QCOMPARE(window_->ActualWidth(), window_->PlotPB->width());
        // Black text left of the vertical axis.
        const Ticoords origin = DataToPixel(*options_, 0, 0);
        // Counts dark pixels in the strip that ends 8 pixels left of the vertical axis, where only
        // the numbers and the title can be.
        int ink = 0;
        for (int y = 0; y < window_->ActualHeight(); ++y)
            for (int x = 0; x < origin.x - 8; ++x)
                ink += qGray(window_->ScreenImage().pixel(x, y)) < 128;
        // More than 50 dark pixels there means the numbers and the title were drawn.
        QVERIFY(ink > 50);

        // A new dialog shows the stored choice.
        d->OKButton->click();
        // OK closes the dialog through a deferred delete, so the flush lets the next openOptions
        // build a new one.
        flushDeletes();
        QVERIFY(openOptions()->AxisNumbersCheck->isChecked());
    }

    // The printout is the window's picture enlarged: at any printer
    // resolution its dots, and its axes, ticks, numbers and titles, cover the
    // same share of the plot as on the screen.
    void aPrintoutIsTheWindowEnlargedAtAnyResolution()
    {
        // Checks that a printout keeps the screen's proportions of dots and ink at two printer
        // resolutions.
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        QVERIFY2(!pdftoppm.isEmpty(), "pdftoppm (Debian package poppler-utils) renders the printed page");
        // Twelve specimens with spread-out distances give many separate dots across the plot.
        data_ = PlotData::Pairs(
            12, [](int i, int j) { return 0.01 * ((i * 5 + j * 3) % 17) + 0.02; },
            [](int i, int j) { return 0.01 * ((i * 3 + j * 7) % 19) + 0.02; });
        options_->PointFill = true;
        options_->PointColor = 0x00C000;        // green
        options_->BackgroundColor = 0xC0FFFF;   // light yellow
        options_->AxisNumbers = true;
        options_->EqualAspect = true;
        openWindow();
        window_->resize(520, 420);
        QTRY_COMPARE(window_->ActualWidth(), 520);

        // How much of a pixel a dot covers: green against yellow, black and
        // white alike, and the blend of a dot's edge in between; how much
        // black ink (lines, ticks, letters) on the yellow, which keeps red
        // equal to green and blue below them.
        auto dotCover = [](QRgb c) { return std::max(0, qGreen(c) - qRed(c)) / 192.0; };
        // inkCover counts greys only. For black, red, green and blue are all 0, giving (255 - 0) /
        // 255 = 1; the yellow background gives 255 - 255 = 0. A green dot has red 0 against green
        // 192, so it fails the red-equals-green test and gives 0. dotCover above gives 1 for a
        // full green pixel (192 - 0 = 192) and 0 for yellow, black or white.
        auto inkCover = [](QRgb c) {
            return qAbs(qRed(c) - qGreen(c)) < 16 && qBlue(c) <= qGreen(c) + 8 ? (255 - qGreen(c)) / 255.0 : 0.0;
        };
        // The average dot and ink coverage per pixel of a rectangle, and the rectangle's size.
        struct Shares {
            double dots = 0, ink = 0;
            QSize size;
        };
        // Sums both coverages over every pixel of plot, bounds included, and divides by its area,
        // so pictures of different sizes can be compared.
        auto sharesOf = [&](const QImage& image, const QRect& plot) {
            Shares s;
            for (int y = plot.top(); y <= plot.bottom(); ++y)
                for (int x = plot.left(); x <= plot.right(); ++x) {
                    s.dots += dotCover(image.pixel(x, y));
                    s.ink += inkCover(image.pixel(x, y));
                }
            const double area = plot.width() * plot.height();
            s.dots /= area;
            s.ink /= area;
            s.size = plot.size();
            return s;
        };
        // The screen's shares, measured over the area actually drawn.
        const Shares screen
            = sharesOf(window_->ScreenImage(), QRect(0, 0, window_->ActualWidth(), window_->ActualHeight()));
        // Both shares must be large enough for the ratios below to mean anything.
        QVERIFY(screen.dots > 0.01 && screen.ink > 0.01);

        // Two resolutions four times apart must give the same proportions.
        for (const int dpi : {300, 1200}) {
            const QString pdf = path(QString("page-%1.pdf").arg(dpi));
            // Each print gets its own PDF, so the second page does not overwrite the first.
            dialogs_.AnswerPrinter([pdf, dpi](QPrinter& printer) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                printer.setPageSize(QPageSize(QPageSize::A4));
                printer.setResolution(dpi);
            });
            window_->PrintPlotClick();
            QVERIFY(errors().isEmpty());
            QProcess render;
            const QString png = path(QString("page-%1").arg(dpi));
            // Each PDF is rendered at 150 dpi whatever the printer's resolution, so both pages are
            // measured on the same grid. -singlefile writes png + ".png".
            render.start(pdftoppm, {"-r", "150", "-png", "-singlefile", pdf, png});
            QVERIFY(render.waitForFinished(60000));
            const QImage page(png + ".png");
            QVERIFY(!page.isNull());
            // The union of every background-yellow pixel grows into the plot's bounding box on the
            // page. It stays empty if no yellow is found.
            QRect plot; // the yellow of the plot's background
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x) {
                    const QRgb c = page.pixel(x, y);
                    // Background yellow: red and green near full and blue close to 0xC0.
                    if (qRed(c) > 240 && qGreen(c) > 240 && qAbs(qBlue(c) - 0xC0) < 16)
                        plot |= QRect(x, y, 1, 1);
                }
            // The page's shares inside the yellow box.
            const Shares paper = sharesOf(page, plot);
            const QString report = QString("%1 dpi: dots %2 against %3, ink %4 against %5, %6 x %7")
                                       .arg(dpi)
                                       .arg(paper.dots)
                                       .arg(screen.dots)
                                       .arg(paper.ink)
                                       .arg(screen.ink)
                                       .arg(paper.size.width())
                                       .arg(paper.size.height());
            // The window's proportions, enlarged to nearly the page's width.
            QVERIFY2(qAbs(double(paper.size.width()) / paper.size.height() - 520.0 / window_->ActualHeight()) < 0.01,
                     qPrintable(report));
            // The plot is enlarged to more than 90 % of the page's width.
            QVERIFY2(paper.size.width() > page.width() * 0.9, qPrintable(report));
            // The screen's dots, whole pixels, are a little fuller than circles.
            QVERIFY2(paper.dots > 0.8 * screen.dots && paper.dots < 1.1 * screen.dots, qPrintable(report));
            // Ink may differ more than dots, from 0.75 to 1.3 times the screen's share, since
            // lines and letters are drawn anew at the printer's resolution.
            QVERIFY2(paper.ink > 0.75 * screen.ink && paper.ink < 1.3 * screen.ink, qPrintable(report));
        }
    }

    // Checks the PDF name and folder the print dialog offers and what printing stores.
    void thePrintDialogOffersTheLastPdfInTheRememberedFolder()
    {
        openWindow();
        QDir().mkpath(path("figures"));
        // The remembered folder, with its trailing slash as the window stores it.
        IniWriteString("Files", "Directory", (dir_.path() + "/").toStdString());
        QString offered;
        dialogs_.AnswerPrinter([&](QPrinter& printer) {
            offered = printer.outputFileName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path("figures/wings.pdf"));
        });
        window_->PrintPlotClick();
        // The first print offers plot.pdf in the remembered folder.
        QCOMPARE(offered, path("plot.pdf"));
        QVERIFY(QFile::exists(path("figures/wings.pdf")));
        // Printing to a PDF stores that PDF's folder as the new remembered one.
        QCOMPARE(QString::fromStdString(IniReadString("Files", "Directory", "")), path("figures") + "/");

        // The next time, in another window: that folder and that name.
        delete window_;
        // The new window must read both the folder and the name from the ini file.
        openWindow();
        dialogs_.AnswerPrinter([&](QPrinter& printer) {
            offered = printer.outputFileName();
            printer.setOutputFileName(path("again.pdf"));
        });
        window_->PrintPlotClick();
        // The second window offers the folder and the name of the last PDF.
        QCOMPARE(offered, path("figures/wings.pdf"));
        // The stored print file is only the name, without its folder.
        QCOMPARE(QString::fromStdString(IniReadString("Files", "PrintFile", "")), QString("again.pdf"));
        // Cancelled: nothing printed, nothing remembered.
        dialogs_.AnswerCancel();
        // A cancelled print dialog stores nothing. The folder stays the one of again.pdf, the
        // temporary directory itself.
        window_->PrintPlotClick();
        QCOMPARE(QString::fromStdString(IniReadString("Files", "Directory", "")), dir_.path() + "/");
        QCOMPARE(QString::fromStdString(IniReadString("Files", "PrintFile", "")), QString("again.pdf"));
    }

    // Checks PNG, SVG and PDF output at the window's size and at a size the user types.
    void savePlotWritesPngSvgAndPdfAtTheWindowsSizeOrAGivenOne()
    {
        openWindow();
        const int w = window_->ActualWidth(), h = window_->ActualHeight();
        // Each pass queues one answer and triggers one save.
        for (const char* name : {"plot.png", "plot.svg", "plot.pdf"}) {
            dialogs_.AnswerSaveFile(path(name));
            window_->findChild<QAction*>("SavePlotMenu")->trigger();
        }
        QVERIFY(errors().isEmpty());
        // Filter pairs are separated by "|": a description, then its patterns joined by ";".
        QCOMPARE(lastSave().filter, QString("Pictures (PNG, SVG, PDF, BMP, EMF)|*.PNG;*.SVG;*.PDF;*.BMP;*.EMF|"
                                            "PNG pictures|*.PNG|SVG drawings|*.SVG|PDF documents|*.PDF|"
                                            "BMP pictures|*.BMP|EMF drawings|*.EMF"));
        // Each format is checked at the drawn size w by h.
        QCOMPARE(QImage(path("plot.png")).size(), QSize(w, h));
        QVERIFY(readFile(path("plot.svg")).contains(QString("viewBox=\"0 0 %1 %2\"").arg(w).arg(h).toLatin1()));
        const QByteArray pdf = readFile(path("plot.pdf"));
        QVERIFY(pdf.startsWith("%PDF-"));
        // The PDF page is the drawing's size times 0.75, rounded up; a width of 345 would give
        // ceil(258.75) = 259.
        QVERIFY(pdf.contains(QString("/MediaBox [0 0 %1.000000 %2.000000]")
                                 .arg(std::ceil(w * 0.75))
                                 .arg(std::ceil(h * 0.75))
                                 .toLatin1()));

        // At a size the user gives, offered the window's.
        dialogs_.AnswerText("640 x 480");
        // Spaces around the x are accepted in the typed size.
        dialogs_.AnswerSaveFile(path("large.png"));
        window_->findChild<QAction*>("SavePlotAtSizeMenu")->trigger();
        const auto asked = dialogs_.RequestsOf(ScriptedDialogs::Kind::AskText);
        QCOMPARE(asked.size(), std::size_t{1});
        QCOMPARE(asked[0].title, QString("Save plot at size"));
        // The prompt and the default answer, the window's own size, are joined by "|".
        QCOMPARE(asked[0].text, QString("Width x height in pixels:|%1x%2").arg(w).arg(h));
        QCOMPARE(QImage(path("large.png")).size(), QSize(640, 480));
        QCOMPARE(window_->ActualWidth(), w); // the window stays as it was

        // A size that is none: a message, and no file dialog.
        const std::size_t saves = dialogs_.RequestsOf(ScriptedDialogs::Kind::SaveFile).size();
        // A text without an x is not a size. The message gives the accepted range, and no save
        // dialog follows.
        dialogs_.AnswerText("640 by 480");
        window_->SavePlotAtSizeClick();
        QCOMPARE(errors(), QStringList{"The size must be WIDTHxHEIGHT in pixels, each from 16 to 20000."});
        QCOMPARE(dialogs_.RequestsOf(ScriptedDialogs::Kind::SaveFile).size(), saves);
    }

    // Checks the look of a plot built from an empty options section, and turning parts of it off.
    void aNewUserSeesASquarePlotWithDensityColoursNumbersAndALegend()
    {
        options_ = std::make_unique<TOptionsOrd>(kPlotSection); // nothing stored
        openWindow();
        window_->resize(600, 400);
        QTRY_COMPARE(window_->ActualWidth(), 600);
        // Equal scale factors on both axes.
        QCOMPARE(options_->FactX, options_->FactY);
        QVERIFY(options_->xShift > 50); // numbers, and the square centred
        // The same data range, 0 to 0.18, on both axes must span the same number of pixels, so the
        // plot is square.
        const Ticoords origin = DataToPixel(*options_, 0, 0), end = DataToPixel(*options_, 0.18, 0.18);
        QCOMPARE(end.x - origin.x, origin.y - end.y);
        // Y = X is blue at 45 degrees where no dot or other line covers it.
        const QRgb blue = QColor(0, 0, 255).rgb();
        // Walks the diagonal from the origin, one pixel right and one up per step, counting exact
        // blue pixels.
        int onLine = 0;
        for (int k = 0; k <= end.x - origin.x; ++k)
            onLine += window_->ScreenImage().pixel(origin.x + k, origin.y - k) == blue;
        // At least a third of the diagonal is plain blue. Dots and axes may cover the rest.
        QVERIFY2(onLine > (end.x - origin.x) / 3, qPrintable(QString::number(onLine)));
        // Each dot of the four-specimen data has a pixel to itself, so the colour is
        // DensityColor(1, 1).
        QVERIFY(dotHasColour(firstDot(), ToQColor(DensityColor(1, 1))));

        // The dialog shows the new user's defaults checked.
        PlotOptionsDialog* d = openOptions();
        QVERIFY(d->AxisNumbersCheck->isChecked());
        QVERIFY(d->EqualAspectCheck->isChecked());
        QVERIFY(d->DensityColorsCheck->isChecked());
        QCOMPARE(d->EqualAspectCheck->text(), QString("Equal aspect"));
        QCOMPARE(d->DensityColorsCheck->text(), QString("Density colors"));
        // Turned off, stored, and the plot fills the window again.
        d->EqualAspectCheck->setChecked(false);
        // Both boxes are turned off before one Apply, which stores both.
        d->DensityColorsCheck->setChecked(false);
        d->ApplyBtn->click();
        QCOMPARE(IniReadString("Plt", "EqualAspect", ""), std::string("False"));
        QCOMPARE(IniReadString("Plt", "DensityColors", ""), std::string("False"));
        // Without equal aspect the scales follow the window's shape again. QTRY waits for the
        // redraw.
        QTRY_VERIFY(options_->FactX != options_->FactY);
        QVERIFY(dotHasColour(firstDot(), Qt::black));
    }

    // Two right clicks must leave exactly one options dialog.
    void rightClickingTwiceLeavesOneOptionsDialog()
    {
        openWindow();
        // A right click on the plot opens the options dialog, as the menu does.
        QTest::mouseClick(window_->PlotPB, Qt::RightButton);
        QTest::mouseClick(window_->PlotPB, Qt::RightButton);
        flushDeletes();
        // The flush lets a replaced dialog's deferred delete run before the count.
        QCOMPARE(window_->findChildren<PlotOptionsDialog*>().size(), 1);
        PlotOptionsDialog* dialog = window_->OptionsDialog();
        QVERIFY(dialog && dialog->isVisible());
        // This object name is also the dialog's identity in the window code.
        QCOMPARE(dialog->objectName(), QString("lmkPltOpF"));
        QCOMPARE(dialog->windowTitle(), QString("Plot options"));
        QVERIFY(!dialog->isModal());
        // Rows taller than the classic 328 x 237 for "Axis numbers and titles"
        // and "Equal aspect".
        QCOMPARE(dialog->width(), 328);
        // 328 wide like the classic dialog, with its height in a band that allows the two extra
        // rows.
        QVERIFY2(dialog->height() > 250 && dialog->height() < 290, qPrintable(QString::number(dialog->height())));
    }

    // Also run at the fonts of a desktop's 150 % text (tests/gui/CMakeLists.txt).
    void optionsDialogFitsItsTextsWithRoomAtItsEdges()
    {
        // Checks that the options dialog's controls fit their texts and leave a margin at its
        // edges.
        openWindow();
        PlotOptionsDialog* d = openOptions();
        // Never smaller than the classic 328 x 237.
        QVERIFY(d->width() >= 328 && d->height() >= 237);
        // OK, Cancel and Apply in the desktop's order and place.
        auto* box = qobject_cast<QDialogButtonBox*>(d->OKButton->parentWidget());
        // The buttons sit in a standard button box, which places them in the platform's order.
        QVERIFY(box);
        QCOMPARE(box->standardButton(d->OKButton), QDialogButtonBox::Ok);
        QCOMPARE(box->standardButton(d->CancelButton), QDialogButtonBox::Cancel);
        QCOMPARE(box->standardButton(d->ApplyBtn), QDialogButtonBox::Apply);
        // Each button must keep at least 6 pixels free from the dialog's left, right and bottom
        // edges.
        for (QPushButton* b : {d->OKButton, d->CancelButton, d->ApplyBtn}) {
            // mapTo gives the button's top-left corner in dialog coordinates, whatever its parents
            // are.
            const QRect r(b->mapTo(d, QPoint(0, 0)), b->size());
            // right() and bottom() are the last pixel inside, so bottom <= height - 7 leaves 6
            // free rows below.
            QVERIFY2(r.left() >= 6 && r.bottom() <= d->height() - 7 && r.right() <= d->width() - 7,
                     qPrintable(b->text()));
        }
        // Every control shows its whole text, and no two overlap.
        const QList<QWidget*> controls = d->findChildren<QWidget*>();
        // Hidden widgets, and widgets that are not text-bearing controls, are skipped.
        for (QWidget* w : controls) {
            // Only buttons, labels, spin boxes and combo boxes are measured.
            if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                                     qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)))
                continue;
            // A control smaller than its minimum size hint would cut its text.
            QVERIFY2(w->width() >= w->minimumSizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                     qPrintable(w->objectName() + w->property("text").toString()));
            // Only controls with the same parent are compared, and group boxes are skipped, so a
            // control is never tested against a box that contains it.
            for (QWidget* other : controls)
                if (other != w && other->parentWidget() == w->parentWidget() && other->isVisible() &&
                    !qobject_cast<QGroupBox*>(other) && other->parentWidget() != w && w->parentWidget() != other &&
                    (qobject_cast<QAbstractButton*>(other) || qobject_cast<QLabel*>(other) ||
                     qobject_cast<QAbstractSpinBox*>(other) || qobject_cast<QComboBox*>(other)))
                    QVERIFY2(!w->geometry().intersects(other->geometry()),
                             qPrintable(w->property("text").toString() + " / " + other->property("text").toString()));
        }
    }

    // Stores values outside the dialog's ranges and checks that the dialog shows them clamped and
    // that Apply stores the clamped values.
    void theDialogShowsStoredValuesClampedAndApplyStoresThem()
    {
        // Radius 0, xMargin 150 and LabelSize 2 are each out of range.
        IniWriteInt("Plt", "Radius", 0);
        IniWriteInt("Plt", "xMargin", 150);
        IniWriteInt("Plt", "LabelSize", 2);
        IniWriteInt("Plt", "AxesStyle", 3);
        options_ = std::make_unique<TOptionsOrd>(kPlotSection);
        openWindow();
        PlotOptionsDialog* d = openOptions();
        // Each value is shown at the nearest end of its range: 1, 99 and 3.
        QCOMPARE(d->RadiusSpin->value(), 1);
        QCOMPARE(d->XMargSpin->value(), 99);
        QCOMPARE(d->LabelSizeSpin->value(), 3);
        QCOMPARE(d->AxesStyleCombo->currentText(), QString("DashDot"));
        // Apply stores what the dialog shows, so the out-of-range values are replaced.
        d->ApplyBtn->click();
        QCOMPARE(options_->radius, 1);
        QCOMPARE(IniReadInt("Plt", "Radius", -1), 1);
        QCOMPARE(IniReadInt("Plt", "xMargin", -1), 99);
        QCOMPARE(IniReadInt("Plt", "AxesStyle", -1), 3);
    }

    // Checks the order of the stored keys, the colour buttons and the immediate repaint after
    // Apply.
    void applyWritesEveryKeyInItsOrderAndRepaintsAtOnce()
    {
        openWindow();
        PlotOptionsDialog* d = openOptions();
        d->XMargSpin->setValue(30);
        d->YMargSpin->setValue(20);
        d->RadiusSpin->setValue(5);
        d->PointFillCheck->setChecked(true);
        d->LabelSizeSpin->setValue(12);
        d->AxesStyleCombo->setCurrentText("Dash");
        // The colour dialog will answer red.
        dialogs_.AnswerColor(QColor(255, 0, 0));
        d->PointsColorBtn->click();
        // The colour dialog starts from the current point colour, black.
        QCOMPARE(dialogs_.RequestsOf(ScriptedDialogs::Kind::ChooseColor).back().color, QColor(0, 0, 0));
        QCOMPARE(options_->PointColor, 0);  // only the working colour so far
        // The chosen colour is held as the integer 255 until Apply.
        QCOMPARE(d->WorkingPointColor, 255);
        // Each colour button shows the colour it holds.
        const auto shown = [](QPushButton* b) { return b->icon().pixmap(16, 16).toImage().pixelColor(8, 8); };
        // Each button's icon is filled with its colour. The pixel at its centre shows it.
        QCOMPARE(shown(d->PointsColorBtn), QColor(255, 0, 0));
        QCOMPARE(shown(d->AxesColorBtn), ToQColor(options_->AxesColor));
        QCOMPARE(shown(d->BackgroundColorBtn), ToQColor(options_->BackgroundColor));

        // Apply stores the whole section.
        d->ApplyBtn->click();
        // The keys are compared in order as they are written. A missing key, an extra one or a
        // different order fails.
        const std::vector<std::string> keys = IniFile()->ReadSection("Plt");
        QCOMPARE(keys,
                 (std::vector<std::string>{"Radius", "PointFill", "LabelPoints", "LabelSize", "xMargin", "yMargin",
                                           "BackgroundColor", "PointColor", "AxesColor", "AxesWidth", "AxesStyle",
                                           "VisPointColor", "AxisNumbers", "EqualAspect", "DensityColors"}));
        QCOMPARE(IniReadInt("Plt", "PointColor", -1), 255);
        QCOMPARE(IniReadInt("Plt", "xMargin", -1), 30);
        QCOMPARE(IniReadInt("Plt", "AxesStyle", -1), 1);
        QCOMPARE(IniReadString("Plt", "PointFill", ""), std::string("True"));
        // The stored colour 255 is drawn as pure red, and the dot is repainted without any further
        // action.
        QTRY_COMPARE(pixelAt(firstDot()).rgb(), QColor(255, 0, 0).rgb());

        // Cancel keeps what Apply applied.
        dialogs_.AnswerColor(QColor(0, 255, 0));
        // The new choice is made and then cancelled, so only the earlier Apply counts.
        d->PointsColorBtn->click();
        d->CancelButton->click();
        flushDeletes();
        QVERIFY(!window_->OptionsDialog());
        // Cancel does not undo what Apply applied.
        QCOMPARE(options_->PointColor, 255);
    }

    // Checks that a wide axis pen forces the Solid style, and what OK does with an unknown style
    // text.
    void aWideAxisPenSwitchesTheStyleToSolid()
    {
        openWindow();
        PlotOptionsDialog* d = openOptions();
        d->AxesStyleCombo->setCurrentText("Dot");
        d->AxesWidthSpin->setValue(3);
        // A width of 3 with a dotted style switches the combo to Solid.
        QCOMPARE(d->AxesStyleCombo->currentText(), QString("Solid"));
        d->AxesWidthSpin->setValue(1);
        // Going back to width 1 does not restore the earlier style.
        QCOMPARE(d->AxesStyleCombo->currentText(), QString("Solid"));
        // A text that names no style leaves the style as it was.
        options_->AxesStyle = 4;
        // The text matches no item, so the combo keeps its current item.
        d->AxesStyleCombo->setCurrentText("Wavy");
        d->OKButton->click();
        flushDeletes();
        // OK applied the width of 1, but the style set directly on the options is kept.
        QCOMPARE(options_->AxesStyle, 4);
        QCOMPARE(options_->AxesWidth, 1);
        QVERIFY(!window_->OptionsDialog());
        // Closing saved the dialog's placement.
        QCOMPARE(QString::fromStdString(IniReadString("WinPos", "lmkPltOp", "")).split(' ').size(), 10);
    }

    // Checks that the defaults command removes the section, closes the dialog and restores the new
    // user's plot.
    void plotDefaultsEraseTheSectionAndRestoreEveryDefault()
    {
        openWindow();
        PlotOptionsDialog* d = openOptions();
        d->RadiusSpin->setValue(9);
        d->XMargSpin->setValue(5);
        d->ApplyBtn->click();
        // Apply has created the section, so its removal below can be seen.
        QVERIFY(IniFile()->SectionExists("Plt"));

        // The command closes the open dialog through a deferred delete, hence the flush.
        window_->findChild<QAction*>("PlotDefaultsMenu")->trigger();
        flushDeletes();
        QVERIFY(!IniFile()->SectionExists("Plt"));
        QVERIFY(!window_->OptionsDialog());
        // The default values: radius 3, xMargin 25 and a background of 16777215, 0xFFFFFF.
        QCOMPARE(options_->radius, 3);
        QCOMPARE(options_->xMargin, 25);
        QCOMPARE(options_->BackgroundColor, 16777215);
        // A new user's plot: density colours, one dot on every pixel here.
        QVERIFY(options_->DensityColors && options_->EqualAspect && options_->AxisNumbers);
        // The redraw with density colours happens through events, so the check waits for it.
        QCoreApplication::processEvents();
        QTRY_VERIFY(dotHasColour(firstDot(), ToQColor(DensityColor(1, 1))));
    }

    // Checks help, closing, the stored placement and the window's own deletion.
    void closingSavesThePlacementAndDestroysTheWindow()
    {
        openWindow();
        openOptions();
        // F1 with the options dialog open still reaches the window's help, and the window passes
        // context 8.
        QTest::keyClick(window_, Qt::Key_F1);
        QCOMPARE(helpAsked_, 8);
        // The close button ends the window's drawn state at once and stores its placement.
        window_->CloseBtn->click();
        QVERIFY(!window_->Drawn());
        // The placement is stored as ten fields separated by spaces.
        const QStringList fields = QString::fromStdString(IniReadString("WinPos", "lmkPlt", "")).split(' ');
        QCOMPARE(fields.size(), 10);
        // The second field is "1" for this window as the test leaves it.
        QCOMPARE(fields[1], QString("1"));
        flushDeletes();
        // The window deleted itself through a deferred delete, so the QPointer is now null.
        QVERIFY(!window_);
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs every test slot.
QTEST_MAIN(PlotWindowTest)
#include "PlotWindowTest.moc"
