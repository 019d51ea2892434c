// Every text the program shows to the user, in one place: box titles and
// texts, labels, status lines and dialog captions. Console lines are written
// where they happen. Kept exactly as the gauge owner sees them.
#pragma once

#include <QString>

namespace texts {

// The device identity under the form.
inline const QString DEVICE_SOFTWARE_PREFIX = QStringLiteral("Software do aparelho: ");
inline const QString DEVICE_SERIAL_PREFIX = QStringLiteral("Número de série: ");

// The page on show: "Página 2 de 3".
inline const QString PAGE_LABEL = QStringLiteral("Página %1 de %2");

} // namespace texts
