#include "gui/StyleChooserDialog.h"

#include "base/Settings.h"
#include "gui/WindowStyles.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace ovalis::gui {

StyleChooserDialog::StyleChooserDialog(QWidget* mainWindow, QWidget* parent)
    : QDialog(parent), mainWindow_(mainWindow)
{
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
    PreviewBtn = new QPushButton(QStringLiteral("Preview"), this);
    PreviewBtn->setToolTip(QStringLiteral("Preview style"));
    OKBitBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBitBtn->setDefault(true);
    CancelBitBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBitBtn->setToolTip(QStringLiteral("Restore original style"));
    for (QPushButton* b : {PreviewBtn, OKBitBtn, CancelBitBtn})
        b->setMinimumSize(75, 25);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Current style"), this), 0, 0);
    grid->addWidget(CurrentStyleEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Available Styles:"), this), 1, 0);
    grid->addWidget(AvailableStylesCombo, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PreviewBtn);
    buttons->addWidget(OKBitBtn);
    buttons->addWidget(CancelBitBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 12);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(294, 138)));

    QStringList names = StyleNames();
    names.sort(Qt::CaseInsensitive);
    AvailableStylesCombo->addItems(names);
    const QString active = ActiveStyleName();
    CurrentStyleEdit->setText(active);
    AvailableStylesCombo->setCurrentIndex(AvailableStylesCombo->findText(active));

    connect(PreviewBtn, &QPushButton::clicked, this, &StyleChooserDialog::PreviewBtnClick);
    connect(OKBitBtn, &QPushButton::clicked, this, &StyleChooserDialog::OKBitBtnClick);
    connect(CancelBitBtn, &QPushButton::clicked, this, &StyleChooserDialog::reject);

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
    if (mainWindow_)
        mainWindow_->setEnabled(false);
}

void StyleChooserDialog::OKBitBtnClick()
{
    TrySetStyle(AvailableStylesCombo->currentText());
    IniWriteString("Style", "Name", ActiveStyleName().toStdString());
    accept();
}

void StyleChooserDialog::reject()
{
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
    IniWriteString("Style", "Name", ActiveStyleName().toStdString());
}

} // namespace ovalis::gui
