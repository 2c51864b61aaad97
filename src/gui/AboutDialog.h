// The About box: program name, version, word-size label and rights notice
// from section "Prog" of the INI file, with the logo. One box serves the
// whole run; closing it only hides it.
#pragma once

#include <QDialog>

#include <string>

class QFrame;
class QLabel;
class QPushButton;

namespace ovalis::gui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // Reads its texts once, here. Without an INI object of the run it opens
    // iniName, or the run's usual INI file when iniName is empty.
    explicit AboutDialog(QWidget* parent = nullptr, const std::string& iniName = {});

    // The picture shown in ProgramLogo, stretched to fit.
    void SetLogo(const QPixmap& logo);

    std::string INIname;
    std::string copyyear;
    std::string MyVersion;
    std::string bits;

    QFrame* Panel;
    QLabel* ProgramLogo;
    QLabel* ProgNameLab;
    QLabel* VersionLab;
    QLabel* BitsLab;
    QLabel* RightsLab;
    QLabel* Label2;  // rights holder
    QLabel* Label1;  // maker
    QPushButton* OKButton;
};

// Opens the run's INI file when none is open (windows created before or
// without start-up): iniName when given, else the usual place.
void EnsureIniFile(const std::string& iniName = {});

} // namespace ovalis::gui
