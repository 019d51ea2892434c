// A QComboBox whose popup opens as wide as its longest item and whose closed
// box scrolls a current text that doesn't fit (a marquee).
#pragma once

#include <QComboBox>

class AdvancedComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit AdvancedComboBox(QWidget* parent = nullptr, int extra_width = 40, int speed = 50,
                              int step = 1, int pause_ms = 500);
};
