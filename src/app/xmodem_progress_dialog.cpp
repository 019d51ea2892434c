#include "xmodem_progress_dialog.h"

XmodemProgressDialog::XmodemProgressDialog(QWidget* parent) : QDialog(parent) {}
void XmodemProgressDialog::start_timer() {}
void XmodemProgressDialog::update_progress(int) {}
void XmodemProgressDialog::finish_success() {}
