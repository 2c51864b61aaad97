/*
 * A main window around a PageBrowser that shows the HTML pages of one folder. The browser follows
 * no links itself: anchorClicked goes to FollowLink, which hands web and mail addresses to the
 * desktop, shows pages of the help folder and reports anything else. Each style sheet the pages
 * load gets rules in the palette's colours appended, and a palette change reloads the page so they
 * apply. Back and Forward track the browser's history, and the window deletes itself on close.
 */
#include "gui/HelpWindow.h"
#include "gui/WindowHelpers.h"

#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "gui/Icons.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QTextBrowser>
#include <QToolBar>

namespace ovalis::gui {

namespace {

// The pages' style sheet is made for a white page; in the help window the
// page takes the colours of the window style instead.
QByteArray paletteRules(const QPalette& p)
{
    // Colours as "#rrggbb" names; appended after the sheet, these rules win over its own for the
    // same selectors.
    const auto name = [&p](QPalette::ColorRole role) { return p.color(role).name().toLatin1(); };
    return "\nbody { color: " + name(QPalette::Text) + "; background-color: " + name(QPalette::Base) + "; }\n" +
           "h1, h2, h3 { color: " + name(QPalette::Link) + "; }\n" +
           "a { color: " + name(QPalette::Link) + "; }\n" +
           "pre, code, th { background-color: " + name(QPalette::AlternateBase) + "; }\n" +
           ".note { background-color: " + name(QPalette::AlternateBase) + "; }\n";
}

class PageBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        QVariant resource = QTextBrowser::loadResource(type, name);
        // Only style sheets change; pages and images load as QTextBrowser loads them.
        if (type == QTextDocument::StyleSheetResource)
            return resource.toByteArray() + paletteRules(palette());
        return resource;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        // A new style's colours reach the page: loaded anew into a fresh
        // document, as a document keeps the style sheet it loaded once.
        if (event->type() == QEvent::PaletteChange && !source().isEmpty()) {
            // reload asks loadResource for the sheet again, now with the new palette.
            setDocument(new QTextDocument(this));
            reload();
        }
        QTextBrowser::changeEvent(event);
    }
};

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // mailto counts too, so mail addresses go to the desktop's handler rather than the browser.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

} // namespace

HelpWindow::HelpWindow(const QString& folder, QWidget* parent)
    : QMainWindow(parent, Qt::Window), folder_(QDir::cleanPath(folder))
{
    setObjectName(QStringLiteral("HelpF"));
    setWindowTitle(QStringLiteral("Ovalis Help"));
    // Closing deletes the window, which clears the QPointer that Help.cpp keeps.
    setAttribute(Qt::WA_DeleteOnClose);

    browser_ = new PageBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    // The browser follows no link itself; anchorClicked goes to FollowLink instead.
    browser_->setOpenLinks(false);
    setCentralWidget(browser_);

    QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* ink = new IconInk(this, bar->iconSize());
    const auto action = [&](const QString& text, const char* picture, QKeySequence::StandardKey key) {
        QAction* a = bar->addAction(text);
        a->setShortcut(key);
        ink->Bind(a, QLatin1String(picture));
        return a;
    };
    BackAction = action(QStringLiteral("Back"), "back", QKeySequence::Back);
    ForwardAction = action(QStringLiteral("Forward"), "forward", QKeySequence::Forward);
    HomeAction = action(QStringLiteral("Contents"), "home", QKeySequence::UnknownKey);
    HomeAction->setToolTip(QStringLiteral("The contents page"));
    // Back and Forward start disabled and follow backwardAvailable and forwardAvailable from then
    // on.
    BackAction->setEnabled(false);
    ForwardAction->setEnabled(false);
    connect(BackAction, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(ForwardAction, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(HomeAction, &QAction::triggered, this, [this] { ShowPage(HelpPage(kHelpContents)); });
    connect(browser_, &QTextBrowser::backwardAvailable, BackAction, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, ForwardAction, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::FollowLink);
    // Closed from the keyboard like a dialog or a page of a browser.
    CloseAction = new QAction(QStringLiteral("Close"), this);
    CloseAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))});
    // Added to the window, the action's shortcuts work while the browser has focus.
    addAction(CloseAction);
    connect(CloseAction, &QAction::triggered, this, &QWidget::close);
    connect(browser_, &QTextBrowser::highlighted, this, [this](const QUrl& link) {
        // An empty link, as when the pointer leaves a link, keeps the last tooltip; a relative
        // link clears it and a full address shows it.
        if (!link.isEmpty())
            browser_->setToolTip(link.isRelative() ? QString() : link.toString());
    });

    resize(640, 560);
    KeepOnScreen(this);
}

void HelpWindow::ShowPage(const QString& page)
{
    // page is a name inside folder_, such as "report.html".
    browser_->setSource(QUrl::fromLocalFile(folder_ + QLatin1Char('/') + page));
}

void HelpWindow::FollowLink(const QUrl& link)
{
    // A relative link resolves against the shown page: "report.html" from ".../help/contents.html"
    // gives ".../help/report.html".
    const QUrl target = browser_->source().resolved(link);
    if (isWebAddress(target)) {
        CurrentDialogs().OpenUrl(target);
        return;
    }
    // Only pages of the help folder open here; anything else is no page of
    // the help and is not handed to another program either.
    const QFileInfo file(target.toLocalFile());
    // The file must exist and lie directly in folder_: "../notes.html" or "sub/page.html" give the
    // error box.
    if (target.isLocalFile() && file.isFile() && QDir::cleanPath(file.absolutePath()) == folder_)
        browser_->setSource(target);
    else
        CurrentDialogs().ErrorBox(this, QStringLiteral("The help has no page %1.").arg(link.toString()));
}

QUrl HelpWindow::CurrentPage() const
{
    return browser_->source();
}

} // namespace ovalis::gui
