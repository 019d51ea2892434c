// The configurator's start-up as its entry point runs it (resources, the
// application object, the main window with the real port list and port
// factory), ending once the window's first frame is painted.
#include "first_show.h"
#include "zorvex_connect.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    const long long entered = first_show::monotonic_ns();
    register_resources();
    QApplication app(argc, argv);
    MainWindow window;
    first_show::Probe probe(&window, entered);
    window.show();
    return app.exec();
}
