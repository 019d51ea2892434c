// Every line the gauge sends: parse, keep "Read" messages, apply their blocks
// in a fixed order.
#pragma once

#include <QString>

class MainWindow;

void handle_read_response(MainWindow& window, const QString& json_str);
