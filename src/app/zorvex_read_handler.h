// Every line the gauge sends: parse, keep "Read" messages, show their blocks
// in a fixed order; before a Read's values replace the window's work, ask.
#pragma once

#include <QString>

class GaugeSession;
class ReadQuestion;
class SetupDocument;
class Ui_MainWindow;

// What a received message changes: the parameter form, the pages of the
// setup document, and the session's record of the gauge (the confirmation
// awaited, the PID masks); and the question asked before a Read replaces
// the work on show (without one, every Read is shown as it comes).
struct ReadTarget {
    Ui_MainWindow& ui;
    SetupDocument& document;
    GaugeSession& session;
    ReadQuestion* question = nullptr;
};

void handle_read_response(const ReadTarget& target, const QString& json_str);
// The user's answer to the question: the values that waited are shown
// (`load`), or left (the window's values stay, and so does its work).
void answer_read_question(const ReadTarget& target, bool load);
// The link has closed: a question about its gauge ends unanswered, as a
// question kept, and what waited is dropped.
void drop_read_question(const ReadTarget& target);
