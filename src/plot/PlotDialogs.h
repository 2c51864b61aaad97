// What the plot window and its options dialog ask of the user or of the
// rest of the program: the common dialogs and the error box, behind one
// interface so that tests can answer them, and the companion windows
// (report, About box, help) as callbacks the main window supplies.
#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace ovalis::gui {

class PlotDialogs {
public:
    virtual ~PlotDialogs() = default;
    // A save dialog; the chosen file, or nothing when cancelled.
    virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                                const QString& filter) = 0;
    // The colour dialog (without its custom-colour part) opened on initial;
    // the chosen colour, or nothing when cancelled.
    virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
    // The print dialog set up on printer; false when cancelled.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // The program's error box for a command that failed: beep and a modal
    // box with the message.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;
};

// The real dialogs.
class QtPlotDialogs : public PlotDialogs {
public:
    std::optional<QString> SaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                        const QString& filter) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer) override;
    void ShowError(QWidget* parent, const QString& message) override;
};

// The windows the plot window opens but does not own.
struct PlotWindowHooks {
    std::function<void()> ViewReport;         // show the report window
    std::function<void()> About;              // the About box, modal
    std::function<void(int context)> Help;    // the help page of a help context
};

} // namespace ovalis::gui
