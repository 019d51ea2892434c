// Every line the gauge sends: parse, keep "Read" messages, apply their blocks
// in a fixed order.
#pragma once

#include <QString>

class GaugeSession;
class SetupDocument;
class Ui_MainWindow;

// What a received message changes: the parameter form, the pages of the
// setup document, and the session's record of the gauge (the confirmation
// awaited, the PID masks).
struct ReadTarget {
    Ui_MainWindow& ui;
    SetupDocument& document;
    GaugeSession& session;
};

void handle_read_response(const ReadTarget& target, const QString& json_str);
