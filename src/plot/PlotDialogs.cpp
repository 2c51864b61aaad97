/*
 * The real versions of the plot window's dialogs: each method opens a modal Qt standard dialog on
 * parent and turns its cancel into an empty result or false.
 */
#include "plot/PlotDialogs.h"

#include "app/Config.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace ovalis::gui {

std::optional<QString> QtPlotDialogs::SaveFileName(QWidget* parent, const QString& title, const QString& folder,
                                                   const QString& filter)
{
    const QString name = QFileDialog::getSaveFileName(parent, title, folder, filter);
    // An empty name is how getSaveFileName reports a cancelled dialog.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QColor> QtPlotDialogs::ChooseColor(QWidget* parent, const QColor& initial)
{
    QColorDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

bool QtPlotDialogs::ChoosePrinter(QWidget* parent, QPrinter& printer)
{
    // The print range is preset to Selection and the PrintSelection option enabled, so the dialog
    // opens with the selection offered and chosen.
    printer.setPrintRange(QPrinter::Selection);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    return dialog.exec() == QDialog::Accepted;
}

void QtPlotDialogs::ShowError(QWidget* parent, const QString& message)
{
    // The beep comes before the box, which blocks until it is closed.
    QApplication::beep();
    QMessageBox::critical(parent, QString::fromUtf8(kApplicationTitle), message);
}

} // namespace ovalis::gui
