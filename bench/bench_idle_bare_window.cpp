// The yardstick of bench_idle: an empty QMainWindow of the configurator's
// size that sits in its event loop until it is ended.
//
//   bench_idle_bare_window [--cover]
//     --cover  instead, two seconds after start, a frameless window over the
//              whole screen, above whatever was shown before it (X11, no
//              window manager): the programs under it are wholly covered.
#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    if (QApplication::arguments().contains(QStringLiteral("--cover"))) {
        window.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        window.setGeometry(window.screen()->geometry());
        QTimer::singleShot(2000, &window, [&window] { window.show(); });
        return app.exec();
    }
    window.resize(789, 492);
    window.show();
    return app.exec();
}
