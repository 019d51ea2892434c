// The demonstration's gauge on Windows: inside the program (see demo_link.h).
#include "demo/demo_link.h"

std::unique_ptr<DemoLink> platform_demo_link(int usb_pid, const QString& description) {
    return in_process_demo_link(usb_pid, description);
}
