// The yardstick of bench_idle: an empty QMainWindow of the configurator's
// size that sits in its event loop until it is ended.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(789, 492);
    window.show();
    return app.exec();
}
