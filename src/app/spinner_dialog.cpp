#include "spinner_dialog.h"

SpinnerDialog::SpinnerDialog(QWidget* parent, const QString&) : QDialog(parent) {}
