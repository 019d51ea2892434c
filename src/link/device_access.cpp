// The permission hint's platform-free part (see device_access.h).
#include "link/device_access.h"

// Case-sensitive, and the name may stand anywhere in the line.
bool is_dfu_access_error(const QString& line) {
    return line.contains(QLatin1String("LIBUSB_ERROR_ACCESS"));
}
