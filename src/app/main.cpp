// Zorvex Connect: the configurator of the K7Q4X dashboard gauge.
#include "zorvex_connect.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    register_resources();
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
