// The busy dialog: a text over an activity bar, no buttons.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

class SpinnerDialog : public QDialog {
    Q_OBJECT

public:
    explicit SpinnerDialog(QWidget* parent = nullptr,
                           const QString& text = QStringLiteral("Aguarde..."));

    QLabel* label = nullptr;
    QProgressBar* progress = nullptr;
};
