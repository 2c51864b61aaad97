// The plot options dialog: edits the program's plot options, saves them to
// section "Plt" and repaints the plot on Apply. Not modal; destroys itself
// when closed.
#pragma once

#include "plot/PlotOptions.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace ovalis::gui {

class PlotOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // options: the program's plot options (read at Apply, so a replaced
    // object is the one changed); repaint: redraws the plot after Apply.
    PlotOptionsDialog(QWidget* owner, std::unique_ptr<TOptionsOrd>& options,
               std::function<void()> repaint, std::function<void(int)> help = {});

    // The line style names, styles 0 to 4.
    static const char* const kStyleNames[5];

    void ApplyBtnClick();
    void OKButtonClick();
    void CancelButtonClick();

    QSpinBox* XMargSpin;
    QSpinBox* YMargSpin;
    QSpinBox* RadiusSpin;
    QPushButton* PointsColorBtn;
    QCheckBox* LabelPointsCheck;
    QSpinBox* LabelSizeSpin;
    QCheckBox* PointFillCheck;
    QCheckBox* DensityColorsCheck;
    QSpinBox* AxesWidthSpin;
    QComboBox* AxesStyleCombo;
    QPushButton* AxesColorBtn;
    QCheckBox* AxisNumbersCheck;
    QCheckBox* EqualAspectCheck;
    QPushButton* BackgroundColorBtn;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* ApplyBtn;

    // The colours the buttons chose, applied only by Apply.
    TColor WorkingPointColor = 0;
    TColor WorkingAxesColor = 0;
    TColor WorkingBackgroundColor = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseColor(TColor& working);
    void showColours();

    std::unique_ptr<TOptionsOrd>& options_;
    std::function<void()> repaint_;
    std::function<void(int)> help_;
};

} // namespace ovalis::gui
