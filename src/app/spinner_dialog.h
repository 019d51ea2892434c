// The busy dialog: a text over an activity bar, no buttons.
#pragma once

#include "app/texts.h"

#include <QDialog>

class QLabel;
class QProgressBar;

class SpinnerDialog : public QDialog {
    Q_OBJECT

public:
    explicit SpinnerDialog(QWidget* parent = nullptr, const QString& text = texts::SPINNER_TEXT);

    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
};
