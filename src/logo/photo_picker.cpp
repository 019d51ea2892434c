/*
 * Answers every photo request with nullopt, whatever the parent widget.
 */
#include "photo_picker.h"

std::optional<QByteArray> select_photo(QWidget*) { return std::nullopt; }
