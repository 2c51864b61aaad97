// The report listing: the rich-text window that collects every line the
// program writes (through add, the target of AddProc), which the user can
// edit, save as plain text, RTF or PDF, print, and load a text or RTF file
// into. Closing it only hides it; its text stays.
#pragma once

#include "base/AddProc.h"
#include "gui/Help.h"

#include <QMainWindow>
#include <QPointer>
#include <QTextCharFormat>

#include <functional>
#include <optional>

#include <string>

class QAction;
class QPagedPaintDevice;
class QTextEdit;
class QToolBar;

namespace ovalis::gui {

class AboutDialog;

class ReportWindow : public QMainWindow {
    Q_OBJECT
public:
    // Created hidden (object name "lmkLstF"); owner may be null. Opens the
    // run's INI file when none is open and applies the stored placement.
    explicit ReportWindow(QWidget* owner = nullptr);
    ~ReportWindow() override;

    // Program name, version and copy year of the header; hc is the help
    // context of F1 in this window.
    void Setup(const std::string& n, const std::string& v, const std::string& cy, int hc);
    // Empties the report and writes the three header lines.
    void Initialize();
    // Appends one line; "@H" and at least one more character make a heading
    // (an empty line, then at most 99 characters in Courier New 14 pt bold).
    // Every 200th line lets pending events run (the core's
    // ProcessPendingEvents hook).
    void add(const std::string& s);
    // A report sink bound to this window; it writes nothing once the window
    // is gone.
    AddProc Sink();

    // Lines of the report as the editor counts them (a final line break
    // opens no new line).
    int LineCount() const;
    QTextEdit* Editor() const noexcept { return editor_; }
    int HelpContext() const noexcept { return helpContext_; }

    // ---- menu commands (each asks its dialog; errors go to an error box) ----
    void OpenTxtFile();
    void OpenRtFile();
    void SaveTxtFile();
    void SaveRtFile();
    // Initialize, after asking when the report holds more than its header.
    void Clear();
    void Print();
    void ExportToPdf();
    void ShowAbout();

    // ---- the work behind them (errors raise ovalis::FileError) ---------------
    void LoadText(const QString& path);
    void LoadRichText(const QString& path);
    // Plain text, paragraphs ending in CR LF, as UTF-8.
    void SaveText(const QString& path) const;
    void SaveRichText(const QString& path) const;
    // A4 pages with margins of 20 mm around a header line, the report and a
    // footer line with the page number, header and footer in Arial.
    void WritePdf(const QString& path) const;
    // Opens a link of the text in the browser: web and e-mail addresses only.
    void OpenLink(const QString& href);

    // Why a save to a path is refused (the program's data file, say);
    // nullopt, or no function, when it may go on.
    std::function<std::optional<std::string>(const std::string& path)> ProtectedFile;
    // The data file of the analysis, whose name the save dialogs' suggested
    // names are made from; empty, or no function, for none.
    std::function<std::string()> DataFileName;

    bool Reallyexit = false;
    std::string ProgramName;
    std::string ProgVersion;
    std::string CopyYear;

    // Menu items.
    QAction *OpenTxtMnu, *OpenRtMnu, *SaveTxtMnu, *SaveRtMnu, *ClearMnu, *PrintMnu, *PdfMnu, *ExitMnu;
    // Cut, Copy and Paste of the Edit menu are the toolbar's actions.
    QAction *SelectAllMnu, *CutMnu, *CopyMnu, *PasteMnu, *ContentsMnu, *WindowHelpMnu, *AboutMnu;
    // Edit toolbar.
    QToolBar* EditToolBar;
    QAction *OpenBtn, *SaveBtn, *CutBtn, *CopyBtn, *PasteBtn, *UndoBtn, *RedoBtn;
    // Format toolbar.
    QToolBar* FormatToolBar;
    QAction *BoldBtn, *ItalicBtn, *UnderlineBtn, *StrikeBtn, *SubscriptBtn, *SuperscriptBtn, *PictureBtn,
        *SpecialCharBtn, *BulletBtn, *NumberingBtn, *TextColorBtn, *BackColorBtn, *AlignLeftBtn, *AlignCenterBtn,
        *AlignRightBtn, *HyperlinkBtn, *IndentBtn, *OutdentBtn;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Raises the refusal of ProtectedFile for path, if any.
    void refuseProtected(const QString& path) const;
    // Courier New in points, the report's font.
    static QFont ReportFont(double points, bool bold = false);
    static QTextCharFormat ReportFormat(double points, bool bold);

    // ReportWindow.cpp: the window, the report lines.
    void buildMenus();
    void newDocument(QTextDocument* doc);
    void reportError(const std::exception& e);
    // ReportWindowFiles.cpp: files, printing and PDF.
    std::optional<QString> askSaveFile(const QString& filter, const QString& ext);
    // helpContext: the page of the dialog's Help button and F1.
    std::optional<QString> askOpenFile(const QString& filter, const QString& title = {},
                                       int helpContext = kHelpSaveListing);
    // The report's pages with their header and footer (fileName and the page
    // number) on device, for the PDF export and the printer alike; false when
    // the device failed.
    bool paintPages(QPagedPaintDevice& device, const QString& fileName) const;
    void openAny();
    void saveAny();
    // ReportWindowToolbars.cpp: toolbars and formatting.
    void buildToolbars();
    void showFormat(const QTextCharFormat& f);
    void showAlignment();
    void insertPicture();
    void insertSpecialCharacter();
    void toggleList(int style);
    void changeIndent(int by);
    void chooseColour(bool background);
    void setHyperlink();

    QTextEdit* editor_;
    int helpContext_ = 0;
    QTextCharFormat defaultFormat_;
    QTextCharFormat headingFormat_;
    QString header_; // the text Initialize wrote last
    QPointer<AboutDialog> ownAbout_;
    QPoint pressedAt_;
    int pictures_ = 0;
};

} // namespace ovalis::gui
