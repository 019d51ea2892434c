// The second yardstick of bench_startup: the bare window with one line of
// text in a label, so that the fonts' configuration, the font engine and the
// first glyphs are paid as any window with text pays them.
#include "first_show.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    const long long entered = first_show::monotonic_ns();
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(789, 492);
    auto* label = new QLabel(QStringLiteral("Desconectado"), &window);
    label->setGeometry(400, 400, 200, 20);
    first_show::Probe probe(&window, entered);
    window.show();
    return app.exec();
}
