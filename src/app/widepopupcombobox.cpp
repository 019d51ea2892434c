#include "widepopupcombobox.h"

AdvancedComboBox::AdvancedComboBox(QWidget* parent, int, int, int, int) : QComboBox(parent) {}
