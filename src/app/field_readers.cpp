// Form widgets to message values, through the readers the Save uses on the
// form's state.
#include "app/field_readers.h"

#include "common/decimal_text.h"

#include <QCheckBox>
#include <QLineEdit>

// The text readers pass the widget's text and the caller's default to the matching lenient parser,
// and skip the parser when the widget is null.
double get_float_from_lineedit(const QLineEdit* lineedit, double default_value) {
    return lineedit ? lenient_float(lineedit->text(), default_value) : default_value;
}

std::uint32_t get_uint32_from_lineedit(const QLineEdit* lineedit, std::uint32_t default_value) {
    return lineedit ? lenient_uint32(lineedit->text(), default_value) : default_value;
}

std::uint8_t get_uint8_from_lineedit(const QLineEdit* lineedit, std::uint8_t default_value) {
    return lineedit ? lenient_uint8(lineedit->text(), default_value) : default_value;
}

// Takes no default: a null box reads as 0, and a partially checked one as 1.
int get_uint8_from_checkbox(const QCheckBox* checkbox) {
    return checkbox && checkbox->isChecked() ? 1 : 0;
}
