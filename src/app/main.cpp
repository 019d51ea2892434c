// Zorvex Connect: the configurator of the K7Q4X dashboard gauge.
#include "zorvex_connect.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    register_resources();
    QApplication app(argc, argv);
    // Lets a Wayland desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("br.com.zorvexracing.ZorvexConnect"));
    MainWindow window;
    window.show();
    return app.exec();
}
