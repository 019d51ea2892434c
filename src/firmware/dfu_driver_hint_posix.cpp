// The DFU driver hint on POSIX systems (see dfu_driver_hint.h): none.
#include "firmware/dfu_driver_hint.h"

QString dfu_driver_hint() {
    return {};
}
