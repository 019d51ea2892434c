#include "zorvex_read_handler.h"

#include "app/zorvex_connect.h"

void handle_read_response(MainWindow&, const QString&) {}
