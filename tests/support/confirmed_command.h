// The commands that await the gauge's confirmation by name, for the tests'
// tables and transcripts.
#pragma once

#include "device/awaited_confirmations.h"

#include <QString>

inline QString name_of(ConfirmedCommand command) {
    switch (command) {
    case ConfirmedCommand::Save:
        return QStringLiteral("Save");
    case ConfirmedCommand::PidReset:
        return QStringLiteral("PidReset");
    case ConfirmedCommand::Format:
        return QStringLiteral("Format");
    }
    return QStringLiteral("?");
}
