// The support log's folder on Windows (see log_folder.h): the user's local
// application data, which stays on this computer (no roaming profile).
#include "common/log_folder.h"

#include <QStandardPaths>

QString log_folder() {
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (local.isEmpty())
        return {};
    return local + QStringLiteral("/zorvex-connect");
}
