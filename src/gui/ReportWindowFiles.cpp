// The report window's files: plain text and RTF in and out, printing and
// the PDF export.
#include "gui/ReportWindow.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Platform.h"
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "base/Settings.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "gui/Rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>

namespace ovalis::gui {

namespace {

// Filters are description and pattern pairs separated by '|'; kAnyReportFilter lists two pairs,
// RTF first.
const QString kTextFilter = QStringLiteral("TXT files|*.txt");
const QString kRichFilter = QStringLiteral("RT files|*.rtf");
const QString kPdfFilter = QStringLiteral("PDF files|*.pdf");
const QString kAnyReportFilter = QStringLiteral("RT files|*.rtf|TXT files|*.txt");

// Reads the whole file into memory. A file that cannot be opened raises FileError with Qt's error
// text, which the menu commands show in an error box.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError("Cannot open file \"" + path.toStdString() + "\". " + f.errorString().toStdString());
    return f.readAll();
}

// As every save: a failed one leaves an existing file as it was.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // encodeName gives the path's bytes in the file system's encoding, the form WriteFileReplacing
    // takes.
    WriteFileReplacing(QFile::encodeName(path).toStdString(),
                       std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace

// ---- files ---------------------------------------------------------------------

std::optional<QString> ReportWindow::askOpenFile(const QString& filter, const QString& title, int helpContext)
{
    // The dialog opens in the remembered folder, and the chosen file's folder is remembered in its
    // place; a cancel yields nullopt and remembers nothing.
    FileDialogSetup setup;
    setup.title = title;
    setup.filter = filter;
    setup.folder = DisplayText(RememberedFolder());
    setup.helpContext = helpContext;
    const auto chosen = CurrentDialogs().OpenFile(this, setup);
    if (!chosen)
        return std::nullopt;
    RememberFolderOf(chosen->fileName.toStdString());
    return chosen->fileName;
}

std::optional<QString> ReportWindow::askSaveFile(const QString& filter, const QString& ext)
{
    FileDialogSetup setup;
    setup.title = QStringLiteral("Save listing file");
    setup.filter = filter;
    setup.folder = DisplayText(RememberedFolder());
    setup.defaultExt = ext;  // the command's own type: an RTF file is never named .TXT
    setup.helpContext = kHelpSaveListing;
    // When DataFileName is set, SuggestedFileName gets the data file's name, decoded from the file
    // system's encoding, together with "report" and the setup.
    if (DataFileName)
        setup.fileName = SuggestedFileName(QFile::decodeName(QByteArray::fromStdString(DataFileName())),
                                           QStringLiteral("report"), setup);
    const auto chosen = CurrentDialogs().SaveFile(this, setup);
    if (!chosen)
        return std::nullopt;
    RememberFolderOf(chosen->fileName.toStdString());
    return chosen->fileName;
}

void ReportWindow::OpenTxtFile()
{
    // A cancelled dialog loads nothing; any exception from the dialog or the load ends in
    // reportError.
    try {
        if (const auto path = askOpenFile(kTextFilter))
            LoadText(*path);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void ReportWindow::OpenRtFile()
{
    try {
        if (const auto path = askOpenFile(kRichFilter))
            LoadRichText(*path);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void ReportWindow::openAny()
{
    try {
        // The file is read once here to look at its first bytes and again by the loader. trimmed
        // drops leading whitespace, so an RTF file that starts with a blank line still counts.
        if (const auto path = askOpenFile(kAnyReportFilter)) {
            // The content decides: an RTF file may carry any name.
            if (readFile(*path).trimmed().startsWith("{\\rtf"))
                LoadRichText(*path);
            else
                LoadText(*path);
        }
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void ReportWindow::SaveTxtFile()
{
    try {
        if (const auto path = askSaveFile(kTextFilter, QStringLiteral("TXT")))
            SaveText(*path);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void ReportWindow::SaveRtFile()
{
    try {
        if (const auto path = askSaveFile(kRichFilter, QStringLiteral("RTF")))
            SaveRichText(*path);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void ReportWindow::saveAny()
{
    try {
        // Only a ".txt" suffix, in any case, gives plain text; any other suffix, or none, gives
        // RTF, the dialog's default extension.
        if (const auto path = askSaveFile(kAnyReportFilter, QStringLiteral("RTF"))) {
            if (QFileInfo(*path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
                SaveText(*path);
            else
                SaveRichText(*path);
        }
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void ReportWindow::LoadText(const QString& path)
{
    // The new document is filled before newDocument installs it, so an unreadable file throws from
    // readFile and leaves the report untouched. DisplayText turns the raw bytes into the
    // document's text, set in the report format.
    const QByteArray bytes = readFile(path);
    auto* doc = new QTextDocument;
    doc->setDefaultFont(ReportFont(10));
    QTextCursor(doc).insertText(DisplayText(std::string_view(bytes.constData(), bytes.size())), defaultFormat_);
    newDocument(doc);
}

void ReportWindow::LoadRichText(const QString& path)
{
    const QByteArray bytes = readFile(path);
    // unique_ptr frees the half-filled document if RtfToDocument throws; release hands it to
    // newDocument only on success.
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(ReportFont(10));
    RtfToDocument(bytes, *doc);  // the report stays as it was when this fails
    newDocument(doc.release());
}

void ReportWindow::refuseProtected(const QString& path) const
{
    // ProtectedFile sees the path in the same encoded form writeFile uses. A refusal becomes an
    // ElmkException, thrown before anything is written.
    if (ProtectedFile)
        if (const std::optional<std::string> refusal = ProtectedFile(QFile::encodeName(path).toStdString()))
            throw ElmkException(*refusal);
}

void ReportWindow::SaveText(const QString& path) const
{
    refuseProtected(path);
    // toPlainText separates paragraphs with '\n'; each becomes CR LF and one more ends the file,
    // so "a\nb" is saved as "a\r\nb\r\n".
    QString text = editor_->document()->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    writeFile(path, text.toUtf8());
}

void ReportWindow::SaveRichText(const QString& path) const
{
    refuseProtected(path);
    writeFile(path, DocumentToRtf(*editor_->document()));
}

void ReportWindow::Print()
{
    // A cancelled printer setup prints nothing. Full page with zero margins puts the origin at the
    // paper's edge, so paintPages measures its own 20 mm margins from there. When printing to a
    // file its name goes in the footer; otherwise the window title does.
    QPrinter printer(QPrinter::HighResolution);
    if (!CurrentDialogs().SetUpPrinter(this, printer))
        return;
    // The export's pages, not the editor's own printout (another layout,
    // whose page count could leave a last page with nothing but its number).
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const QString name = printer.outputFileName();
    if (!paintPages(printer, name.isEmpty() ? windowTitle() : QFileInfo(name).fileName()))
        reportError(FileError("Cannot print the report."));
}

void ReportWindow::ExportToPdf()
{
    // The hourglass from the start of the command, dialog included.
    BusyCursor busy;
    try {
        const auto path = askSaveFile(kPdfFilter, QStringLiteral("PDF"));
        if (!path)
            return;
        WritePdf(*path);
        // After a successful write the PDF's path goes to OpenUrl as a local file URL.
        CurrentDialogs().OpenUrl(QUrl::fromLocalFile(*path));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void ReportWindow::WritePdf(const QString& path) const
{
    refuseProtected(path);
    // A report's PDF is small: it is made in memory and saved whole.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 300 dpi one millimetre is 300 / 25.4 ≈ 11.8 device pixels, so the 20 mm margins in
        // paintPages come to about 236 pixels.
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QString::fromLatin1(kProgramName) + QLatin1Char(' ') + QString::fromLatin1(kVersion));
        writer.setTitle(windowTitle());
        if (!paintPages(writer, QFileInfo(path).fileName()))
            throw FileError("Cannot write file \"" + path.toStdString() + "\".");
    }
    writeFile(path, bytes);
}

bool ReportWindow::paintPages(QPagedPaintDevice& device, const QString& fileName) const
{
    {
        // For an A4 PDF at 300 dpi the page is about 2480 by 3508 pixels, and the area inside the
        // margins about 2008 wide. Header and footer each take one Arial 9 pt line, and the body
        // loses that line plus 5 mm at top and at bottom.
        QPaintDevice& writer = device;
        QFont arial(QStringLiteral("Arial"));
        arial.setStyleHint(QFont::SansSerif);
        arial.setPointSize(9);
        // Margins of 20 mm hold everything the page shows: the header line at
        // the top of the area inside them, the footer line (file name, page
        // number) at its foot, the report in between.
        const double mm = writer.logicalDpiY() / 25.4; // device pixels per millimetre
        const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
        const QRectF inside = page.adjusted(20 * mm, 20 * mm, -20 * mm, -20 * mm);
        const QFontMetricsF metrics(arial, &writer);
        const double line = metrics.height();
        const QRectF header(inside.topLeft(), QSizeF(inside.width(), line));
        const QRectF footer(QPointF(inside.left(), inside.bottom() - line), QSizeF(inside.width(), line));
        const QRectF body = inside.adjusted(0, line + 5 * mm, 0, -(line + 5 * mm));

        // The clone takes the Arial default font, the device and the page size, so the editor's
        // own document is untouched. With the page size set to the body's, pageCount splits the
        // text into body-high pages.
        std::unique_ptr<QTextDocument> doc(editor_->document()->clone());
        doc->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
        doc->documentLayout()->setPaintDevice(&writer);
        doc->setPageSize(body.size());

        const QString headerText = DisplayText(ProgramName) + QLatin1Char(' ') + DisplayText(ProgVersion) +
                                   QStringLiteral(" - ") + windowTitle();
        // The file's name stops short of the page number.
        const QString footerText = metrics.elidedText(fileName, Qt::ElideMiddle, footer.width() - 10 * line);
        QPainter painter(&writer);
        const int pages = doc->pageCount();
        // Page i shows the slice of laid-out text that starts at y = i × body height: the painter
        // is shifted up by that much and clipped to the slice. For i = 1, the text from one body
        // height to two lands in the body rectangle.
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                device.newPage();
            painter.setFont(arial);
            painter.setPen(Qt::black);
            painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, headerText);
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, footerText);
            // Page numbers start at 1.
            painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(Format("%d", {i + 1})));
            painter.save();
            painter.translate(body.left(), body.top() - i * body.height());
            const QRectF shown(0, i * body.height(), body.width(), body.height());
            painter.setClipRect(shown);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = shown;
            // Text without its own colour prints black, whatever the screen palette.
            context.palette.setColor(QPalette::Text, Qt::black);
            doc->documentLayout()->draw(&painter, context);
            painter.restore();
        }
        // end reports whether painting to the device succeeded; both callers treat false as
        // failure.
        return painter.end();
    }
}

} // namespace ovalis::gui
