// Every dialog the desktop program shows (file, message, colour, print, a
// line of text, a choice from a list) and the "open this document or address"
// request go through one interface. The program installs the Qt one; tests
// install their own, which answer from a queue and record what was asked.
#pragma once

#include "base/Errors.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <string_view>

class QFileDialog;
class QPrinter;
class QWidget;

namespace ovalis::gui {

// A file dialog as a command sets it up. Filters keep the program's own form:
// description and pattern separated by "|", entries one after the other,
// patterns of one entry separated by ";" ("Data files|*.KMX;*.LMK").
struct FileDialogSetup {
    QString title;          // empty: the toolkit's default title
    QString filter;
    int filterIndex = 1;    // 1-based entry shown first
    QString folder;         // initial folder
    QString fileName;       // initial file name
    QString defaultExt;     // appended when the user types no extension ("KMX" or ".KMX")
    int helpContext = 0;    // 0: no Help button
    bool severalFiles = false; // an open dialog that takes several files
};

struct FileDialogResult {
    QString fileName;       // the first file chosen
    QStringList fileNames;  // every file chosen, in the dialog's order
    int filterIndex = 1;    // 1-based entry in force when the user pressed OK
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen file or files (they exist), or nothing when cancelled.
    virtual std::optional<FileDialogResult> OpenFile(QWidget* parent, const FileDialogSetup& setup) = 0;
    // The chosen file, confirmed by the user when it exists already.
    virtual std::optional<FileDialogResult> SaveFile(QWidget* parent, const FileDialogSetup& setup) = 0;
    // Error beep and a modal box with the message and one OK button.
    virtual void ErrorBox(QWidget* parent, const QString& message) = 0;
    // A question before a step that loses something: true when the user
    // chooses the button named action, false for Cancel (the default).
    virtual bool Confirm(QWidget* parent, const QString& question, const QString& action) = 0;
    virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial, const QString& title) = 0;
    // The print dialog on printer; false when cancelled.
    virtual bool SetUpPrinter(QWidget* parent, QPrinter& printer) = 0;
    // One line of text, or nothing when cancelled.
    virtual std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& label,
                                           const QString& initial) = 0;
    // One of items, or nothing when cancelled.
    virtual std::optional<QString> ChooseItem(QWidget* parent, const QString& title, const QString& label,
                                              const QStringList& items) = 0;
    // Opens a document or web address with the desktop's handler; false when
    // none could be started.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The installed dialogs (the Qt ones unless a test installed others).
Dialogs& CurrentDialogs();
// Installs d (nullptr: the Qt ones); the caller keeps ownership. Returns the
// dialogs installed before.
Dialogs* SetDialogs(Dialogs* d) noexcept;

class QtDialogs : public Dialogs {
public:
    std::optional<FileDialogResult> OpenFile(QWidget* parent, const FileDialogSetup& setup) override;
    std::optional<FileDialogResult> SaveFile(QWidget* parent, const FileDialogSetup& setup) override;
    void ErrorBox(QWidget* parent, const QString& message) override;
    bool Confirm(QWidget* parent, const QString& question, const QString& action) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial, const QString& title) override;
    bool SetUpPrinter(QWidget* parent, QPrinter& printer) override;
    std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& initial) override;
    std::optional<QString> ChooseItem(QWidget* parent, const QString& title, const QString& label,
                                      const QStringList& items) override;
    bool OpenUrl(const QUrl& url) override;
};

// The file dialog QtDialogs shows, set up but not run.
std::unique_ptr<QFileDialog> CreateFileDialog(QWidget* parent, const FileDialogSetup& setup, bool save);

// ---- filters --------------------------------------------------------------

// The entries of a filter as Qt name filters: "Data files (*.KMX *.LMK)".
QStringList QtNameFilters(const QString& filter);
// The pattern of the 1-based entry up to its first ";" with every "*"
// removed ("M files|*.M" and 1 give ".M"); empty when there is no such entry.
QString FilterEntryExtension(const QString& filter, int index);
// True when the file name matches a pattern of the 1-based entry, letters
// compared in any case.
bool MatchesFilterEntry(const QString& filter, int index, const QString& fileName);

// An extension without its leading dot ("KMX" for ".KMX" and "KMX").
QString WithoutDot(const QString& ext);

// The name a save dialog offers for a file made from the data file
// dataFile (any folder) that holds what: "wings-plot.png" for "wings.lmk"
// and "plot", with the extension the dialog appends to a bare name (its
// default extension where the type in force lists it, else that type's
// own), in lower case. Empty without a data file.
QString SuggestedFileName(const QString& dataFile, const QString& what, const FileDialogSetup& setup);

// Text from the program's 8-bit world for a window: UTF-8 when it is valid
// UTF-8, otherwise Windows-1252.
QString DisplayText(std::string_view bytes);

// An error box's text: the message and, below it, where in the input its
// cause lies ("Line 12 of FILE", "Specimen 3 (ID=wing3) of FILE").
QString ErrorText(std::string_view message, const ErrorPlace& place);

// Installs dialogs for its lifetime and puts the earlier ones back.
class DialogsScope {
public:
    explicit DialogsScope(Dialogs& d) : before_(SetDialogs(&d)) {}
    ~DialogsScope() { SetDialogs(before_); }
    DialogsScope(const DialogsScope&) = delete;
    DialogsScope& operator=(const DialogsScope&) = delete;

private:
    Dialogs* before_;
};

} // namespace ovalis::gui
