// Every window in every style, rendered and measured: each text and each
// mark must stand out from what is behind it, each control from what is
// around it, and the keyboard focus from what is there without it. The
// measure is the contrast ratio of the web's accessibility guidelines
// between the background of a text's place (its commonest colour) and the
// pixel there that differs most from it (the ink of the glyphs): at least
// 4.5 for text, 3 for marks on tool buttons, for the edge of a button or a
// check box and for the focus frame.
#include "GuiWorld.h"

#include "gui/AboutDialog.h"
#include "gui/GuiPlatform.h"
#include "gui/Help.h"
#include "gui/HelpWindow.h"
#include "gui/MainWindow.h"
#include "gui/PlotOptionsDialog.h"
#include "gui/PlotWindow.h"
#include "gui/ReportWindow.h"
#include "gui/StyleChooserDialog.h"
#include "gui/WindowHelpers.h"
#include "gui/WindowStyles.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>
#include <functional>

using namespace ovalis;
using namespace ovalis::gui;
using ovalis::test::GuiWorld;

namespace {

const QString kWings = QStringLiteral(OVALIS_EXAMPLES_DIR "/wings-small-variation.lmk");

double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the ink in a place of the picture against its background.
double inkContrast(const QImage& image, const QRect& place)
{
    const QRect r = place.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

// How well the edge of a control stands out from both sides of it: along
// each side (corners left out), the contrast of its outer two pixels against
// the colour just outside (the window) and, with inside, the colour within
// (a box's fill). The share of the places along the edge where it reaches
// least.
double edgeShare(const QImage& image, const QRect& control, double least, bool inside)
{
    const auto commonest = [&image](const QRegion& region) {
        QHash<QRgb, int> counts;
        for (const QRect& r : region)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (image.rect().contains(x, y))
                        ++counts[image.pixel(x, y) | 0xff000000];
        QRgb best = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most)
                most = it.value(), best = it.key();
        return best;
    };
    const QRgb outer = commonest(QRegion(control.adjusted(-4, -4, 4, 4)) - QRegion(control.adjusted(-1, -1, 1, 1)));
    const QRgb inner = commonest(QRegion(control.adjusted(3, 3, -3, -3)));
    const auto standsOut = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return contrast(c, outer) >= least && (!inside || contrast(c, inner) >= least);
    };
    int places = 0, clear = 0;
    const QRect r = control;
    for (int x = r.left() + 3; x <= r.right() - 3; ++x)
        for (const auto& [y, step] : {std::pair{r.top(), 1}, std::pair{r.bottom(), -1}}) {
            ++places;
            clear += standsOut(x, y) || standsOut(x, y + step);
        }
    for (int y = r.top() + 3; y <= r.bottom() - 3; ++y)
        for (const auto& [x, step] : {std::pair{r.left(), 1}, std::pair{r.right(), -1}}) {
            ++places;
            clear += standsOut(x, y) || standsOut(x + step, y);
        }
    return places == 0 ? 0.0 : static_cast<double>(clear) / places;
}

// The pixels of a place that differ between two pictures by least or more.
int changedPixels(const QImage& a, const QImage& b, const QRect& place, double least)
{
    int changed = 0;
    const QRect r = place.intersected(a.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            changed += contrast(a.pixel(x, y), b.pixel(x, y)) >= least;
    return changed;
}

QImage picture(QWidget* w)
{
    QCoreApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What is checked: a place in the window's picture, its name and the least
// contrast it needs.
struct Place {
    QString name;
    QRect rect;
    double least;
};

QRect inWindow(const QWidget* w, const QRect& r)
{
    return QRect(w->mapTo(w->window(), r.topLeft()), r.size());
}

// The places of every text and mark that a user can read in the window.
std::vector<Place> placesOf(QWidget* window)
{
    std::vector<Place> places;
    const auto add = [&places](const QWidget* w, const QString& what, const QRect& r, double least) {
        places.push_back({QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()),
                                                            w->objectName(), what),
                          inWindow(w, r), least});
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || w->window() != window)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().trimmed().isEmpty()) {
            add(w, label->text(), label->contentsRect(), 4.5);
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton o;
            o.initFrom(check);
            o.text = check->text();
            add(w, check->text(), check->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, check), 4.5);
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            add(w, push->text(), push->rect().adjusted(4, 4, -4, -4), 4.5);
            if (!push->icon().isNull() && push->text() == QStringLiteral("Close")) {
                // The close mark: left of the caption, the two centred together.
                const QSize icon = push->iconSize();
                const int whole = icon.width() + 4 + push->fontMetrics().horizontalAdvance(push->text());
                add(w, QStringLiteral("close mark"),
                    QRect((push->width() - whole) / 2, (push->height() - icon.height()) / 2, icon.width(),
                          icon.height()),
                    3.0);
            }
        } else if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->defaultAction()) {
            add(w, tool->defaultAction()->text(), tool->rect().adjusted(3, 3, -3, -3), 3.0);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox o;
            o.initFrom(group);
            o.text = group->title();
            o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, group);
            label.translate(std::max(0, -group->x()), 0);
            add(w, group->title(), label.intersected(group->rect()), 4.5);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->text().isEmpty()) {
            if (!qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget()))
                add(w, edit->text(), edit->rect().adjusted(3, 3, -3, -3), 4.5);
        } else if (auto* box = qobject_cast<QAbstractSpinBox*>(w)) {
            QStyleOptionSpinBox o;
            o.initFrom(box);
            add(w, box->text(), box->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxEditField, box),
                4.5);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox o;
            o.initFrom(combo);
            o.editable = combo->isEditable();
            add(w, combo->currentText(),
                combo->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, combo), 4.5);
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : bar->actions())
                add(w, a->text(), bar->actionGeometry(a), 4.5);
        } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
            QWidget* page = text->viewport();
            add(page, QStringLiteral("page"), page->rect().adjusted(0, 0, 0, -page->height() / 2), 4.5);
        }
    }
    return places;
}

// The windows, each made to show what it shows a user.
struct Windows {
    Windows() : scope(platform)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.Folder()));
        main = std::make_unique<MainWindow>(std::vector<std::string>{},
                                            world.Path(QStringLiteral("bin/ovalis")).toStdString());
        main->show();
        main->OpenDataFile(kWings.toStdString());
        main->ComputeBtn->click();
        main->ViewPlotBtn->click();
        plot = qobject_cast<PlotWindow*>(FindForm(QStringLiteral("lmkPltF")));
        plot->PlotOptionsClick();
        chooser = std::make_unique<StyleChooserDialog>();
        ShowHelp(kHelpMainWindow);
    }
    ~Windows()
    {
        delete OpenHelpWindow();
        main->close();
    }

    struct PlatformScope {
        explicit PlatformScope(Platform& p) : before(SetPlatform(&p)) {}
        ~PlatformScope() { SetPlatform(before); }
        Platform* before;
    };

    GuiWorld world;
    GuiPlatform platform;
    PlatformScope scope;
    std::unique_ptr<MainWindow> main;
    PlotWindow* plot = nullptr;
    std::unique_ptr<StyleChooserDialog> chooser;
};

} // namespace

class StyleContrastTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void theMeasureTellsFaintFromClearText();
    void everyTextAndMarkStandsOut_data();
    void everyTextAndMarkStandsOut();
    void theEdgeMeasureTellsFaintFromClearFrames();
    void everyStyleFramesItsControlsAndFocus_data();
    void everyStyleFramesItsControlsAndFocus();
};

void StyleContrastTest::theMeasureTellsFaintFromClearText()
{
    const struct {
        const char* ink;
        const char* paper;
        double least, most;
    } cases[] = {
        {"#000000", "#ffffff", 15.0, 21.0},  // antialiasing keeps the core of a glyph in full ink
        {"#ffffff", "#1e1e1e", 12.0, 21.0},
        {"#000000", "#2b2b2b", 1.0, 1.8},    // black on a dark style: the fault to catch
        {"#2c3e50", "#333333", 1.0, 1.6},
    };
    for (const auto& c : cases) {
        QLabel label(QStringLiteral("Compute"));
        QPalette p = label.palette();
        p.setColor(QPalette::WindowText, QColor(QString::fromLatin1(c.ink)));
        p.setColor(QPalette::Window, QColor(QString::fromLatin1(c.paper)));
        label.setPalette(p);
        label.setAutoFillBackground(true);
        label.resize(label.sizeHint());
        const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double measured = inkContrast(image, image.rect());
        QVERIFY2(measured >= c.least && measured <= c.most, qPrintable(QString::number(measured)));
    }
}

void StyleContrastTest::everyTextAndMarkStandsOut_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("window");
    for (const QString& style : StyleNames())
        for (const char* window : {"main", "report", "plot", "plot options", "style chooser", "about", "help"})
            QTest::addRow("%s, %s", qPrintable(style), window) << style << QString::fromLatin1(window);
}

void StyleContrastTest::everyTextAndMarkStandsOut()
{
    QFETCH(QString, style);
    QFETCH(QString, window);
    Windows windows;
    QVERIFY(windows.world.dialogs.RequestsOf(gui::ScriptedDialogs::Kind::ErrorBox).empty());
    const std::map<QString, QWidget*> shown = {
        {QStringLiteral("main"), windows.main.get()},
        {QStringLiteral("report"), windows.main->Report()},
        {QStringLiteral("plot"), windows.plot},
        {QStringLiteral("plot options"), windows.plot ? windows.plot->OptionsDialog() : nullptr},
        {QStringLiteral("style chooser"), windows.chooser.get()},
        {QStringLiteral("about"), windows.main->AboutBox()},
        {QStringLiteral("help"), OpenHelpWindow()},
    };
    QWidget* w = shown.at(window);
    QVERIFY(w);
    SetStyle(style);
    w->show();
    QCoreApplication::processEvents();
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::vector<Place> places = placesOf(w);
    QVERIFY(places.size() >= 2);
    QStringList faint;
    for (const Place& p : places) {
        const double c = inkContrast(image, p.rect);
        if (c < p.least)
            faint << QStringLiteral("%1: %2").arg(p.name).arg(c, 0, 'f', 2);
    }
    if (!faint.isEmpty()) {
        const QString picture = QDir::temp().filePath(QStringLiteral("contrast-%1-%2.png").arg(style, window));
        image.save(picture);
        QFAIL(qPrintable(QStringLiteral("too faint in %1 (see %2):\n  %3").arg(style, picture, faint.join("\n  "))));
    }
}

void StyleContrastTest::theEdgeMeasureTellsFaintFromClearFrames()
{
    const struct {
        const char* window;
        const char* frame;
        const char* fill;
        bool clear;
    } cases[] = {
        {"#2f3437", "#d8dee0", "#262a2c", true},
        {"#2f3437", "#222527", "#3a4043", false}, // a shade of the window: the fault to catch
        {"#e8eef4", "#a6aaae", "#ffffff", false},
        {"#e8eef4", "#5c6670", "#ffffff", true},
        {"#ffffff", "#000000", "#fdfdfd", true},
    };
    for (const auto& c : cases) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(QString::fromLatin1(c.window)));
        const QRect control(8, 6, 24, 18);
        QPainter p(&image);
        p.setPen(QColor(QString::fromLatin1(c.frame)));
        p.setBrush(QColor(QString::fromLatin1(c.fill)));
        p.drawRect(control.adjusted(0, 0, -1, -1));
        p.end();
        const double share = edgeShare(image, control, 3.0, true);
        QVERIFY2(c.clear ? share == 1.0 : share == 0.0, qPrintable(QString::number(share)));
    }
}

void StyleContrastTest::everyStyleFramesItsControlsAndFocus_data()
{
    QTest::addColumn<QString>("style");
    for (const QString& style : StyleNames())
        QTest::newRow(qPrintable(style)) << style;
}

// Each push button stands out from the window (its face or its outline),
// each check box's frame from the window and from its fill, whether it is
// ticked or not, and the keyboard focus on a button is a mark of 3:1 against
// what is there without it.
void StyleContrastTest::everyStyleFramesItsControlsAndFocus()
{
    QFETCH(QString, style);
    Windows windows;
    SetStyle(style);
    QStringList faint;
    int buttons = 0, boxes = 0;
    for (QWidget* window : std::initializer_list<QWidget*>{windows.main.get(), windows.plot->OptionsDialog()}) {
        window->show();
        const QImage image = picture(window);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) || !w->isEnabled())
                continue;
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                ++buttons;
                const double share = edgeShare(image, inWindow(w, w->rect()), 3.0, false);
                if (share < 0.9)
                    faint << QStringLiteral("button %1: %2 of its edge").arg(button->text()).arg(share, 0, 'f', 2);
            } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
                ++boxes;
                QStyleOptionButton o;
                o.initFrom(check);
                const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &o, check);
                const double share = edgeShare(image, inWindow(w, box), 3.0, true);
                if (share < 0.9)
                    faint << QStringLiteral("box %1 (%2): %3 of its frame")
                                 .arg(check->text(), check->isChecked() ? "ticked" : "empty")
                                 .arg(share, 0, 'f', 2);
            }
        }
        if (!faint.isEmpty()) {
            const QString path
                = QDir::temp().filePath(QStringLiteral("frames-%1-%2.png").arg(style, window->objectName()));
            image.save(path);
            faint << QStringLiteral("(see %1)").arg(path);
        }
    }
    QVERIFY(buttons >= 8 && boxes >= 5);

    // The focus as Tab moves it, on Compute and then on the next control:
    // Compute's picture changes in a frame around it.
    MainWindow& main = *windows.main;
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    main.DataBtn->setFocus(Qt::OtherFocusReason);
    for (int tabs = 0; tabs < 10 && !main.ComputeBtn->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(main.ComputeBtn->hasFocus());
    const QImage focused = picture(&main);
    QTest::keyClick(main.ComputeBtn, Qt::Key_Tab);
    QVERIFY(!main.ComputeBtn->hasFocus());
    const QImage unfocused = picture(&main);
    const QRect compute = inWindow(main.ComputeBtn, main.ComputeBtn->rect());
    const int changed = changedPixels(focused, unfocused, compute.adjusted(-2, -2, 2, 2), 3.0);
    const int ring = compute.width() + compute.height();
    if (changed < ring) {
        const QString path = QDir::temp().filePath(QStringLiteral("focus-%1.png").arg(style));
        focused.save(path);
        faint << QStringLiteral("focus on Compute: %1 pixels of 3:1, at least %2 wanted (see %3)")
                     .arg(changed)
                     .arg(ring)
                     .arg(path);
    }
    QVERIFY2(faint.isEmpty(), qPrintable(QStringLiteral("too faint in %1:\n  %2").arg(style, faint.join("\n  "))));
}

QTEST_MAIN(StyleContrastTest)
#include "StyleContrastTest.moc"
