/*
 * Carries the Qt side of the Dialogs interface, the routing to whichever Dialogs is installed, and
 * the helpers that read the program's "description|patterns" filter strings. OpenFile and SaveFile
 * run runFileDialog, which builds a FileDialog through CreateFileDialog, repeats exec until the
 * user accepts a real name, and maps the chosen Qt name filter back to a 1-based entry.
 * filterEntries is the one parser of the filter form, and every helper here that takes an entry
 * index reads entries through it. DisplayText and ErrorText turn the core's 8-bit messages into
 * window text.
 */
#include "gui/Dialogs.h"

#include "base/InputText.h"
#include "base/ProgramInfo.h"
#include "gui/Help.h"

#include <QApplication>
#include <QColorDialog>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeView>

#include <algorithm>
#include <iterator>

namespace ovalis::gui {

namespace {

// The Qt dialogs live for the whole run; gCurrent stays nullptr until SetDialogs installs others,
// and CurrentDialogs falls back to gQtDialogs while it is.
QtDialogs gQtDialogs;
Dialogs* gCurrent = nullptr;

// Entries of a filter as (description, patterns) pairs.
std::vector<std::pair<QString, QStringList>> filterEntries(const QString& filter)
{
    // Parts are taken in pairs, so "Data files|*.KMX;*.LMK|All|*" gives ("Data files", {"*.KMX",
    // "*.LMK"}) and ("All", {"*"}); a last description without patterns is dropped, and empty
    // patterns from ";;" are skipped. Patterns keep their spaces; callers trim them where they
    // need to.
    std::vector<std::pair<QString, QStringList>> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.emplace_back(parts[i].trimmed(), parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts));
    return entries;
}

// A plain extension that a dialog can append ("M", not "*" or "").
bool isPlainExtension(const QString& ext)
{
    return !ext.isEmpty() && !ext.contains(QLatin1Char('*')) && !ext.contains(QLatin1Char('?'));
}

bool isPattern(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// Cancel, or an accept with no selection, gives nothing. A typed pattern clears the name and runs
// the same dialog object again, so the folder and type the user reached are kept.
std::optional<FileDialogResult> runFileDialog(QWidget* parent, const FileDialogSetup& setup, bool save)
{
    const auto dialog = CreateFileDialog(parent, setup, save);
    for (;;) {
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        // A pattern is no file name: the dialog stays for a real one (the
        // list already shows what the chosen type matches).
        if (!isPattern(QFileInfo(dialog->selectedFiles().constFirst()).fileName()))
            break;
        dialog->selectFile(QString());
    }
    FileDialogResult result;
    result.fileNames = dialog->selectedFiles();
    result.fileName = result.fileNames.constFirst();
    // indexOf gives -1 when the selected filter is not in the list, as with no name filters, which
    // +1 and max turn into entry 1; otherwise Qt's index 2 reports entry 3.
    result.filterIndex = std::max(1, static_cast<int>(dialog->nameFilters().indexOf(dialog->selectedNameFilter())) + 1);
    return result;
}

// Qt's dialog opens too narrow for its list. Its columns get the width of
// what they show: a name of 30 characters, a size, the types of folders and
// of the filter's files, a date in the desktop's format. Once laid out, the
// dialog widens until its list holds every column whole, within the screen.
class FileDialog : public QFileDialog {
public:
    // view_ is Qt's own list, found by its object name; without it the dialog keeps Qt's sizes and
    // showEvent does nothing.
    FileDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
        : QFileDialog(parent, title, folder), view_(findChild<QTreeView*>(QStringLiteral("treeView")))
    {
        if (view_)
            sizeColumns(filter);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        if (!view_)
            return;
        // What the list lacks to show its columns whole: header length plus a vertical scroll bar
        // and both frames, less the list's width. With a header of 700, a scroll bar of 15, frames
        // of 1 and a list 600 wide, the dialog grows by 117 pixels, capped at the screen's free
        // area.
        const int missing = view_->header()->length() + view_->verticalScrollBar()->sizeHint().width()
                            + 2 * view_->frameWidth() - view_->width();
        if (missing <= 0)
            return;
        QSize size(width() + missing, height());
        if (const QScreen* s = screen())
            size = size.boundedTo(s->availableSize());
        resize(size);
    }

private:
    void sizeColumns(const QString& filter)
    {
        const QFontMetrics fm(view_->font());
        // Data files are text: where no type of their own is installed, they
        // are plain text.
        const QMimeDatabase mime;
        // A pattern "*.KMX" becomes the name "x.KMX", so the database names the type by its
        // extension; the widest of these, the folder type and the plain-text type sets the type
        // column.
        QStringList types = {QFileIconProvider().type(QFileInfo(QDir::rootPath())),
                             mime.mimeTypeForName(QStringLiteral("text/plain")).comment()};
        for (const auto& entry : filterEntries(filter))
            for (const QString& pattern : entry.second)
                types << mime.mimeTypeForFile(QStringLiteral("x") + QString(pattern).remove(QLatin1Char('*')),
                                              QMimeDatabase::MatchExtension)
                             .comment();
        int type = 0;
        for (const QString& t : types)
            type = std::max(type, fm.horizontalAdvance(t));
        const QLocale locale = QLocale::system();
        const int padding = 2 * fm.averageCharWidth();
        // Widths for columns 0 to 3 in Qt's order of name, size, type and date; the samples are a
        // twelve-digit size and a date whose day, month and hour take two digits. Each column
        // keeps Qt's own hint when that is wider.
        const int needed[] = {
            30 * fm.averageCharWidth() + view_->iconSize().width(),
            fm.horizontalAdvance(locale.formattedDataSize(Q_INT64_C(999999999999))),
            type,
            fm.horizontalAdvance(
                locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)),
        };
        QHeaderView* header = view_->header();
        for (int i = 0; i < header->count() && i < static_cast<int>(std::size(needed)); ++i)
            header->resizeSection(i, std::max(header->sectionSizeHint(i), needed[i] + padding));
        // At least 24 text lines tall; the width is left to showEvent, which runs after layout.
        resize(sizeHint().expandedTo(QSize(0, 24 * fm.height())));
    }

    QTreeView* view_;
};

} // namespace

std::unique_ptr<QFileDialog> CreateFileDialog(QWidget* parent, const FileDialogSetup& setup, bool save)
{
    // Returned unrun and owned by the caller, with every option in place before exec.
    std::unique_ptr<QFileDialog> dialog = std::make_unique<FileDialog>(parent, setup.title, setup.folder, setup.filter);
    // Qt's own dialog: the same on every desktop, with the Help button and
    // extensions matched in any letter case.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save                 ? QFileDialog::AnyFile
                        : setup.severalFiles ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    const QStringList names = QtNameFilters(setup.filter);
    if (!names.isEmpty()) {
        dialog->setNameFilters(names);
        // filterIndex is 1-based and clamped: 0 or less picks the first entry, and 9 with three
        // entries picks the third.
        dialog->selectNameFilter(names[std::clamp(setup.filterIndex, 1, static_cast<int>(names.size())) - 1]);
    }
    dialog->setDefaultSuffix(WithoutDot(setup.defaultExt));
    // A pattern as the initial name ("*.kmx") only says what to list.
    if (!setup.fileName.isEmpty() && !isPattern(QFileInfo(setup.fileName).fileName()))
        dialog->selectFile(setup.fileName);
    if (save) {
        // A change of file type makes its extension the one appended.
        QFileDialog* d = dialog.get();
        // The lambda keeps copies of the filter and names, so it outlives setup. A type not in
        // names gives index 0, and a type like "All|*" gives an empty extension; neither is plain,
        // so the suffix set before stays, while "M files|*.M" sets "M".
        QObject::connect(d, &QFileDialog::filterSelected, d, [d, filter = setup.filter, names](const QString& f) {
            const QString ext = WithoutDot(FilterEntryExtension(filter, static_cast<int>(names.indexOf(f)) + 1));
            if (isPlainExtension(ext))
                d->setDefaultSuffix(ext);
        });
    }
    if (setup.helpContext != 0) {
        const auto help = [context = setup.helpContext] { ShowHelp(context); };
        if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
            box->addButton(QDialogButtonBox::Help);
            QObject::connect(box, &QDialogButtonBox::helpRequested, dialog.get(), help);
        }
        // A shortcut, as the name field takes every key pressed in it.
        auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), dialog.get());
        QObject::connect(f1, &QShortcut::activated, dialog.get(), help);
    }
    return dialog;
}

Dialogs& CurrentDialogs()
{
    return gCurrent ? *gCurrent : gQtDialogs;
}

Dialogs* SetDialogs(Dialogs* d) noexcept
{
    // The previous one is returned so a caller such as DialogsScope can put it back, which makes
    // nested scopes restore in last-in, first-out order.
    Dialogs* before = gCurrent;
    gCurrent = d;
    return before;
}

// ---- Qt ---------------------------------------------------------------------

std::optional<FileDialogResult> QtDialogs::OpenFile(QWidget* parent, const FileDialogSetup& setup)
{
    return runFileDialog(parent, setup, false);
}

std::optional<FileDialogResult> QtDialogs::SaveFile(QWidget* parent, const FileDialogSetup& setup)
{
    return runFileDialog(parent, setup, true);
}

void QtDialogs::ErrorBox(QWidget* parent, const QString& message)
{
    QApplication::beep();
    QMessageBox::critical(parent ? parent : QApplication::activeWindow(), QString::fromUtf8(kApplicationTitle),
                          message);
}

bool QtDialogs::Confirm(QWidget* parent, const QString& question, const QString& action)
{
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kApplicationTitle), question, QMessageBox::Cancel,
                    parent ? parent : QApplication::activeWindow());
    // Cancel stays the default and the escape button, so Enter, Escape or closing the box give
    // false; only a click on the action button gives true.
    const QPushButton* go = box.addButton(action, QMessageBox::DestructiveRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == go;
}

std::optional<QColor> QtDialogs::ChooseColor(QWidget* parent, const QColor& initial, const QString& title)
{
    const QColor c = QColorDialog::getColor(initial, parent, title);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool QtDialogs::SetUpPrinter(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> QtDialogs::AskText(QWidget* parent, const QString& title, const QString& label,
                                          const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtDialogs::ChooseItem(QWidget* parent, const QString& title, const QString& label,
                                             const QStringList& items)
{
    bool ok = false;
    const QString item = QInputDialog::getItem(parent, title, label, items, 0, false, &ok);
    if (!ok)
        return std::nullopt;
    return item;
}

bool QtDialogs::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

// ---- filters ----------------------------------------------------------------

QStringList QtNameFilters(const QString& filter)
{
    QStringList names;
    // A description that shows its own patterns ("KMX files (*.KMX)") gets
    // them in the form the dialog reads back.
    static const QRegularExpression ownPatterns(QStringLiteral("\\s*\\([^()]*\\)$"));
    // The description arrives as a copy, so removing its own "(...)" leaves filter untouched: "KMX
    // files (*.KMX)|*.KMX;*.kmx" gives "KMX files (*.KMX *.kmx)".
    for (auto [description, patterns] : filterEntries(filter))
        names << QStringLiteral("%1 (%2)").arg(description.remove(ownPatterns), patterns.join(QLatin1Char(' ')));
    return names;
}

QString FilterEntryExtension(const QString& filter, int index)
{
    const auto entries = filterEntries(filter);
    if (index < 1 || index > static_cast<int>(entries.size()) || entries[index - 1].second.isEmpty())
        return {};
    // Only the first pattern counts: "*.KMX;*.LMK" gives ".KMX", and "*" gives "", which callers
    // treat as no extension.
    QString pattern = entries[index - 1].second.constFirst().trimmed();
    return pattern.remove(QLatin1Char('*'));
}

bool MatchesFilterEntry(const QString& filter, int index, const QString& fileName)
{
    const auto entries = filterEntries(filter);
    if (index < 1 || index > static_cast<int>(entries.size()))
        return false;
    const QString name = QFileInfo(fileName).fileName();
    for (const QString& pattern : entries[index - 1].second) {
        // Each pattern becomes an anchored expression for the whole name, so "*.KMX" matches
        // "wing.kmx" but not "wing.kmx.bak"; only the name without its folder is tested.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern.trimmed()),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

QString WithoutDot(const QString& ext)
{
    return ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
}

QString SuggestedFileName(const QString& dataFile, const QString& what, const FileDialogSetup& setup)
{
    const QString base = QFileInfo(dataFile).completeBaseName();
    if (base.isEmpty())
        return {};
    QString ext = WithoutDot(setup.defaultExt);
    // The default extension is kept when the type in force accepts it. With defaultExt "KMX" and
    // the type "Text|*.txt", "x.KMX" fails to match, so the type's own "txt" is taken; with
    // "All|*" the type's own is empty, so "KMX" stays.
    if (ext.isEmpty() || !MatchesFilterEntry(setup.filter, setup.filterIndex, QStringLiteral("x.") + ext)) {
        const QString own = WithoutDot(FilterEntryExtension(setup.filter, setup.filterIndex));
        if (isPlainExtension(own))
            ext = own;
    }
    const QString name = base + QLatin1Char('-') + what;
    return isPlainExtension(ext) ? name + QLatin1Char('.') + ext.toLower() : name;
}

QString DisplayText(std::string_view bytes)
{
    const auto utf8 = QUtf8StringView(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // A string of only ASCII bytes is valid UTF-8 and takes this path; one invalid byte anywhere
    // sends the whole string to the byte-wise decoding below.
    if (utf8.isValidUtf8())
        return utf8.toString();
    // Windows-1252: Latin-1 except for the printable characters of 0x80..0x9F.
    static constexpr char16_t k80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes 0x80 to 0x9F are looked up in k80 at b - 0x80 (0x85 reads k80[5]); every other
        // byte becomes the character of the same code.
        text += (b >= 0x80 && b < 0xA0) ? QChar(k80[b - 0x80]) : QChar(b);
    }
    return text;
}

QString ErrorText(std::string_view message, const ErrorPlace& place)
{
    QString text = DisplayText(message);
    const QString file = DisplayText(place.file);
    const QString id = DisplayText(Excerpt(place.specimenId)).trimmed();
    QString where;
    if (place.specimen > 0)
        where = QStringLiteral("Specimen %1 (ID=%2)").arg(place.specimen).arg(id);
    else if (place.line > 0)
        where = QStringLiteral("Line %1").arg(place.line);
    if (!file.isEmpty())
        where = where.isEmpty() ? file : where + QStringLiteral(" of ") + file;
    // With no place at all the message stands alone, without the blank line.
    if (!where.isEmpty())
        text += QStringLiteral("\n\n") + where;
    return text;
}

} // namespace ovalis::gui
