/*
 * Calling reset_ui leaves the form as it stands: no widget changes.
 */
#include "zorvex_ui_reset.h"

#include "ui_zorvex_connect.h"

void reset_ui(Ui_MainWindow&) {}
