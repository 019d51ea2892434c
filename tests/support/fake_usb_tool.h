// Where fake-usb-port.sh is, and whether a simulated USB port can be made
// here (root, socat, the tool). Programs that use it define
// FAKE_USB_TOOL_BESIDE, the tool's place beside the source tree.
#pragma once

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <unistd.h>

// $FAKE_USB_TOOL, else the tool beside the source tree; empty when there is
// none.
inline QString fake_usb_tool() {
    const QString given = qEnvironmentVariable("FAKE_USB_TOOL");
    for (const QString& candidate : {given, QString::fromUtf8(FAKE_USB_TOOL_BESIDE)})
        if (!candidate.isEmpty() && QFileInfo::exists(candidate))
            return candidate;
    return {};
}

inline bool can_fake_usb() {
    return geteuid() == 0 && !fake_usb_tool().isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty();
}
