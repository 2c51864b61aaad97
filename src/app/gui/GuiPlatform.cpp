/*
 * Carries out platform calls through Qt: event processing, a beeping error box, and an
 * application-wide wait cursor.
 */
#include "app/gui/GuiPlatform.h"

#include "app/Config.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

namespace ovalis::gui {

void GuiPlatform::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void GuiPlatform::ErrorBox(const std::string& message)
{
    QApplication::beep();
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8(kApplicationTitle),
                          QString::fromLocal8Bit(message.c_str()));
}

void GuiPlatform::ShowBusyCursor()
{
    // Override cursors stack in Qt, so each call needs its own RestoreCursor.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void GuiPlatform::RestoreCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace ovalis::gui
