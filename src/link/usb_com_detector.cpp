// Finding the gauge by USB ids (see usb_com_detector.h).
#include "link/usb_com_detector.h"

#include "common/console.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

// Picks the gauge's serial port out of a port list by vendor id, product id and an optional
// description text, logging each port it looks at. The port list comes from a callable, so the
// search itself touches no hardware. Waiting is a polling loop around the single search, and both
// give an empty optional when nothing matches.
QString format_usb_id(const std::optional<int>& id) {
    if (!id || *id == 0)
        return QStringLiteral("N/A");
    return QStringLiteral("0x") + QString::number(*id, 16);
}

namespace {
QString port_details(const PortInfo& port) {
    return port.device + QStringLiteral(" | VID=") + format_usb_id(port.vid) +
           QStringLiteral(" | PID=") + format_usb_id(port.pid) + QStringLiteral(" | ") +
           port.description;
}
} // namespace

UsbComDetector::UsbComDetector(int vid, std::vector<int> pids,
                               std::optional<QString> description_filter, int open_delay_ms,
                               PortLister lister)
    : vid(vid), pids(std::move(pids)), description_filter(std::move(description_filter)),
      open_delay_ms(open_delay_ms), lister_(std::move(lister)) {}

std::optional<QString> UsbComDetector::find() const {
    // A search that finds what the one before found is logged once.
    begin_console_round();
    for (const PortInfo& port : lister_()) {
        console_line(QStringLiteral("Debug: ") + port_details(port));
        if (!port.vid || !port.pid) {
            console_line(QStringLiteral("Debug: Porta ignorada por não ter VID/PID"));
            continue;
        }
        // An empty product list matches no port.
        if (*port.vid != vid || std::find(pids.begin(), pids.end(), *port.pid) == pids.end())
            continue;
        console_line(QStringLiteral("Encontrado dispositivo: ") + port.device +
                     QStringLiteral(" | ") + port.description);
        // A null or empty filter accepts any description; otherwise the text must occur in it,
        // ignoring case.
        if (description_filter && !description_filter->isEmpty() &&
            !port.description.toLower().contains(description_filter->toLower()))
            continue;
        return port.device;
    }
    return std::nullopt;
}

std::optional<QString> UsbComDetector::wait_for_device(double timeout_s) const {
    QElapsedTimer clock;
    clock.start();
    // The deadline is checked only before a search: with 0.5 s and instant searches, they run at
    // 0, 200 and 400 ms, and the loop ends near 600 ms. A zero time-out never searches.
    while (clock.elapsed() < static_cast<qint64>(timeout_s * 1000.0)) {
        if (auto device = find()) {
            // Clamped because a negative delay cast to unsigned would become an enormous sleep.
            QThread::msleep(static_cast<unsigned long>(std::max(open_delay_ms, 0)));
            return device;
        }
        QThread::msleep(200);
    }
    return std::nullopt;
}

void UsbComDetector::list_all(const PortLister& lister) {
    for (const PortInfo& port : lister())
        console_line(port_details(port));
}
