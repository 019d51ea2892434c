// Whether a K7Q4X is plugged in, looked for as the window looks for it: the
// port search with the gauge's USB ids on the system's port list. Prints the
// gauge's port and exits 0, or exits 1 when there is none; the search's own
// console lines go to the standard error. scripts/run starts the
// demonstration when there is none.
#include "link/gauge_usb_ids.h"
#include "link/usb_com_detector.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::fflush(stdout);
    const int answer = dup(STDOUT_FILENO);
    if (answer < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 2;
    const std::optional<QString> port =
        UsbComDetector(GAUGE_USB_VID, {GAUGE_USB_PIDS.begin(), GAUGE_USB_PIDS.end()}).find();
    std::fflush(stdout);
    if (dup2(answer, STDOUT_FILENO) < 0)
        return 2;
    if (!port)
        return 1;
    std::printf("%s\n", qUtf8Printable(*port));
    return 0;
}
