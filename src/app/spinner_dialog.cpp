// The busy dialog of the memory format: a text over Qt's activity bar, no
// buttons and no close button; the caller shows and closes it.
#include "app/spinner_dialog.h"

#include "app/texts.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

SpinnerDialog::SpinnerDialog(QWidget* parent, const QString& text) : QDialog(parent) {
    setWindowTitle(texts::SPINNER_TITLE);
    setModal(true);
    setFixedSize(260, 120);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);

    progress = new QProgressBar(this);
    progress->setRange(0, 0); // busy indicator
    progress->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(progress);
}
