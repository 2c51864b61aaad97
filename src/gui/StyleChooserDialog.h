// The style chooser: shows the style in force, offers every style sorted by
// name, previews one on the whole program, and keeps it (OK) or returns to the
// one it started with (Cancel, Escape or the window's close button).
#pragma once

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ovalis::gui {

class StyleChooserDialog : public QDialog {
    Q_OBJECT
public:
    // mainWindow (may be null) is disabled while a preview is on show and
    // enabled again however the chooser closes.
    explicit StyleChooserDialog(QWidget* mainWindow = nullptr, QWidget* parent = nullptr);
    ~StyleChooserDialog() override;

    QLineEdit* CurrentStyleEdit;
    QComboBox* AvailableStylesCombo;
    QPushButton* PreviewBtn;
    QPushButton* OKBitBtn;
    QPushButton* CancelBitBtn;

    void PreviewBtnClick();
    void OKBitBtnClick();
    void reject() override;  // Cancel: back to the style of CurrentStyleEdit

protected:
    void done(int result) override;

private:
    void enableMainWindow();
    QPointer<QWidget> mainWindow_;
};

// "Windows style ...": runs the chooser modally, then stores the name of the
// style in force under "Style"/"Name" whatever the outcome.
void ExecStyleChooser(QWidget* mainWindow);

} // namespace ovalis::gui
