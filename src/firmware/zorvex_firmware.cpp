#include "zorvex_firmware.h"
