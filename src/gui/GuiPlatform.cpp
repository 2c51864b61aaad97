/*
 * Each call hands on to Qt: error boxes go to CurrentDialogs with the active window and the
 * message as DisplayText, and each ShowBusyCursor pushes one wait cursor that one RestoreCursor
 * pops.
 */
#include "gui/GuiPlatform.h"

#include "gui/Dialogs.h"

#include <QApplication>
#include <QCursor>

namespace ovalis::gui {

void GuiPlatform::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void GuiPlatform::ErrorBox(const std::string& message)
{
    CurrentDialogs().ErrorBox(QApplication::activeWindow(), DisplayText(message));
}

void GuiPlatform::ErrorBoxAt(const std::string& message, const ErrorPlace& place)
{
    CurrentDialogs().ErrorBox(QApplication::activeWindow(), ErrorText(message, place));
}

void GuiPlatform::ShowBusyCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void GuiPlatform::RestoreCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace ovalis::gui
