// The support log's folder on POSIX systems (see log_folder.h).
#include "common/log_folder.h"

#include <QDir>

QString log_folder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/zorvex-connect");
}
