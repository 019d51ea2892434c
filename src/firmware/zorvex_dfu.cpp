#include "zorvex_dfu.h"
