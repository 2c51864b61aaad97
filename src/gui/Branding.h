// The program's own identity in the windows: the maker shown in the About box
// and the logo. (The rights holder and notice are in report/ReportHeader.h.)
#pragma once

#include <QPixmap>
#include <QString>

namespace ovalis::gui {

inline constexpr const char* kMakerOrganisation = "Free software for geometric morphometrics";

// The logo (the program's icon): two superimposed ovals with their landmarks,
// size x size pixels.
QPixmap ProgramLogo(int size = 150);

} // namespace ovalis::gui
