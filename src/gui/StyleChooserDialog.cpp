/*
 * A dialog for choosing the program's window style. The constructor lists StyleNames sorted
 * without regard to case and selects the style in force. Preview applies the chosen style and
 * disables the main window, OK applies and stores it, and reject puts back the style shown in
 * CurrentStyleEdit. done and the destructor both enable the main window again, so it returns
 * however the dialog ends.
 */
#include "gui/StyleChooserDialog.h"

#include "base/Settings.h"
#include "gui/WindowStyles.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ovalis::gui {

StyleChooserDialog::StyleChooserDialog(QWidget* mainWindow, QWidget* parent)
    : QDialog(parent), mainWindow_(mainWindow)
{
    // FindForm looks up top-level windows by this object name.
    setObjectName(QStringLiteral("AvailableStylesF"));
    setWindowTitle(QStringLiteral("Window styles"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);

    CurrentStyleEdit = new QLineEdit(this);
    CurrentStyleEdit->setReadOnly(true);
    CurrentStyleEdit->setMinimumWidth(193);
    AvailableStylesCombo = new QComboBox(this);
    // Ten rows when open, with a scroll bar (a style may otherwise drop the
    // whole list down).
    AvailableStylesCombo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    AvailableStylesCombo->setMaxVisibleItems(10);
    AvailableStylesCombo->setMinimumWidth(198);
    // The buttons in the desktop's order and place; Preview applies the
    // style without closing, as an Apply button does.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    PreviewBtn = buttons->addButton(QStringLiteral("Preview"), QDialogButtonBox::ApplyRole);
    PreviewBtn->setToolTip(QStringLiteral("Preview style"));
    OKBitBtn = buttons->button(QDialogButtonBox::Ok);
    OKBitBtn->setDefault(true);
    CancelBitBtn = buttons->button(QDialogButtonBox::Cancel);
    CancelBitBtn->setToolTip(QStringLiteral("Restore original style"));
    for (QPushButton* b : {PreviewBtn, OKBitBtn, CancelBitBtn})
        b->setMinimumSize(75, 25);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Current style"), this), 0, 0);
    grid->addWidget(CurrentStyleEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Available Styles:"), this), 1, 0);
    grid->addWidget(AvailableStylesCombo, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 12);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(buttons);
    // The size hint is kept, but it is never smaller than 294 by 138, and the dialog cannot be
    // resized.
    setFixedSize(sizeHint().expandedTo(QSize(294, 138)));

    QStringList names = StyleNames();
    names.sort(Qt::CaseInsensitive);
    AvailableStylesCombo->addItems(names);
    const QString active = ActiveStyleName();
    CurrentStyleEdit->setText(active);
    // findText gives -1 when the active name is not in the list, which leaves the combo with no
    // selection.
    AvailableStylesCombo->setCurrentIndex(AvailableStylesCombo->findText(active));

    connect(PreviewBtn, &QPushButton::clicked, this, &StyleChooserDialog::PreviewBtnClick);
    connect(OKBitBtn, &QPushButton::clicked, this, &StyleChooserDialog::OKBitBtnClick);
    connect(CancelBitBtn, &QPushButton::clicked, this, &StyleChooserDialog::reject);

    // The dialog opens at the top left of the primary screen's available area, when a primary
    // screen exists.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft());
}

StyleChooserDialog::~StyleChooserDialog()
{
    enableMainWindow();
}

void StyleChooserDialog::PreviewBtnClick()
{
    TrySetStyle(AvailableStylesCombo->currentText());
    // The list's style sheet keeps the colours of the style it was polished
    // in; set anew, it takes the previewed style's like the rest.
    AvailableStylesCombo->setStyleSheet(AvailableStylesCombo->styleSheet());
    // The main window stays disabled until done or the destructor. mainWindow_ is a QPointer, so a
    // main window already destroyed is skipped.
    if (mainWindow_)
        mainWindow_->setEnabled(false);
}

void StyleChooserDialog::OKBitBtnClick()
{
    TrySetStyle(AvailableStylesCombo->currentText());
    // Stores the name actually in force, which stays the previous one when the chosen style could
    // not be set.
    IniWriteString("Style", "Name", ActiveStyleName().toStdString());
    accept();
}

void StyleChooserDialog::reject()
{
    // Restores the style the dialog opened with, whether or not a preview was shown.
    TrySetStyle(CurrentStyleEdit->text());
    QDialog::reject();
}

void StyleChooserDialog::done(int result)
{
    enableMainWindow();
    QDialog::done(result);
}

void StyleChooserDialog::enableMainWindow()
{
    if (mainWindow_)
        mainWindow_->setEnabled(true);
}

void ExecStyleChooser(QWidget* mainWindow)
{
    {
        StyleChooserDialog chooser(mainWindow);
        chooser.setWindowModality(Qt::ApplicationModal);
        chooser.exec();
    }
    // Runs after Cancel too, so it stores the restored style.
    IniWriteString("Style", "Name", ActiveStyleName().toStdString());
}

} // namespace ovalis::gui
