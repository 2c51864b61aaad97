// The program's own identity: the rights holder and maker shown in the report
// header and the About box, and the logo.
#pragma once

#include <QPixmap>
#include <QString>

namespace ovalis::gui {

inline constexpr const char* kRightsHolder = "Ovalis developers";
inline constexpr const char* kMakerOrganisation = "Free software for geometric morphometrics";

// "Copyright (c) <year>,"; the rights holder follows on its own line.
QString RightsNotice(const QString& copyYear);

// The logo: two superimposed ovals with their landmarks, size x size pixels.
QPixmap ProgramLogo(int size = 150);

} // namespace ovalis::gui
