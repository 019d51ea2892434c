// The yardstick of bench_startup: an empty QMainWindow of the configurator's
// size, brought up the way the configurator's entry point brings up its own.
#include "first_show.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    const long long entered = first_show::monotonic_ns();
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(789, 492);
    first_show::Probe probe(&window, entered);
    window.show();
    return app.exec();
}
