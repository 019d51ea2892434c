// Picks an image file and frames it in the crop dialog.
#pragma once

#include <QByteArray>

#include <optional>

class QWidget;

// The logo bytes, or nothing when the user gave up.
std::optional<QByteArray> select_photo(QWidget* parent);
