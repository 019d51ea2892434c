// Clears the parameter form (link closed, New).
#pragma once

class Ui_MainWindow;

void reset_ui(Ui_MainWindow& ui);
