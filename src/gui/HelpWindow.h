// The help window: the help pages in a small browser of the program's own,
// with back, forward and home (the contents page), so help opens with no
// web browser installed. Links between help pages stay in it; web and mail
// addresses go to the desktop's browser.
#pragma once

#include <QMainWindow>
#include <QUrl>

class QAction;
class QTextBrowser;

namespace ovalis::gui {

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    // folder: the help pages (HelpFolder()).
    explicit HelpWindow(const QString& folder, QWidget* parent = nullptr);

    // Shows a page of the folder ("report.html").
    void ShowPage(const QString& page);
    // Follows a link as a click on it does.
    void FollowLink(const QUrl& link);
    QUrl CurrentPage() const;
    QTextBrowser* Browser() const noexcept { return browser_; }

    QAction* BackAction;
    QAction* ForwardAction;
    QAction* HomeAction;
    QAction* CloseAction; // Esc or Ctrl+W

private:
    QString folder_;
    QTextBrowser* browser_;
};

} // namespace ovalis::gui
