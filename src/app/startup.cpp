// Start-up. fontconfig's first parse of its configuration and font list is
// the longest single step before the window is built; a helper thread does
// it while the application object and the platform come up, and is joined
// before the first widget exists, so the window finds it done.
#include "app/startup.h"

#include "app/deferred_icon_style.h"
#include "app/qt_translation.h"
#include "app/zorvex_connect.h"

#include <QApplication>
#include <QStyleFactory>

#ifdef ZORVEX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <optional>
#include <system_error>
#include <thread>

int run_zorvex_connect(int argc, char* argv[],
                       const std::function<void(MainWindow&)>& before_show) {
    std::optional<std::thread> fonts;
#ifdef ZORVEX_HAVE_FONTCONFIG
    try {
        fonts.emplace([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: Qt parses the fonts itself when it first needs them.
    }
#endif
    register_resources();
    QApplication app(argc, argv);
    install_qt_translation(app);
    // Lets a Wayland desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("br.com.zorvexracing.ZorvexConnect"));
    // The style Qt chose (the command line's -style included), with the
    // menu bar's overflow icons deferred.
    app.setStyle(new DeferredIconStyle(QStyleFactory::create(QApplication::style()->name())));
    if (fonts)
        fonts->join();
    MainWindow window;
    if (before_show)
        before_show(window);
    window.show();
    return app.exec();
}
