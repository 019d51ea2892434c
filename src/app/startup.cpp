// Start-up. fontconfig's first parse of its configuration and font list is
// the longest single step before the window is built; a helper thread does
// it while the application object and the platform come up, and is joined
// before the first widget exists, so the window finds it done.
//
// The X11 image transport. Through shared memory, Qt makes the X server read
// the pixels of each frame from a segment it shares with the program, and
// before it paints again where the server may still be reading, it waits
// for the server in a round trip. The marquee paints its strips again every
// step, so each of its 20 frames a second would cost two wake-ups more (the
// wait, and Qt's X11 reader thread taking the reply) and the round trip
// itself. With plain image requests the frame needs no wait: a third of the
// wake-ups and about 30 % less CPU a frame, the X server's included. Larger
// pictures cost more that way (the whole window, 789 x 492, about half a
// millisecond more; a step of a drag in the crop dialog up to as much), once
// for each thing the user does, and an uncovered window is redrawn by the
// server from its own copy. The pictures are the same pixels (bench_repaint
// measures all this and compares them). Remote displays never had shared
// memory.
#include "app/startup.h"

#include "app/deferred_icon_style.h"
#include "app/qt_translation.h"
#include "app/zorvex_connect.h"
#include "common/guard.h"
#include "common/termination_signals.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTimer>

#ifdef ZORVEX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <optional>
#include <system_error>
#include <thread>

namespace {

// Read by Qt's X11 platform only, when it connects to the display.
constexpr char NO_SHARED_IMAGES[] = "QT_XCB_NO_MITSHM";

} // namespace

PlainX11Images::PlainX11Images() : chosen_here_(!qEnvironmentVariableIsSet(NO_SHARED_IMAGES)) {
    if (chosen_here_)
        qputenv(NO_SHARED_IMAGES, "1");
}

PlainX11Images::~PlainX11Images() {
    if (chosen_here_)
        qunsetenv(NO_SHARED_IMAGES);
}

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
    std::optional<PlainX11Images> images(std::in_place);
    QApplication app(argc, argv);
    images.reset();
    install_qt_translation(app);
    set_desktop_names();
    // The style Qt chose (the command line's -style included), with the
    // menu bar's overflow icons deferred.
    app.setStyle(new DeferredIconStyle(QStyleFactory::create(QApplication::style()->name())));
    if (fonts)
        fonts->join();
    MainWindow window;
    if (before_show)
        before_show(window);
    window.show();
    if (const std::optional<QString> file = setup_file_argument(QApplication::arguments()))
        open_at_start(window, *file);
    return run_event_loop(window);
}

void set_desktop_names() {
    // Wayland matches the window to the menu entry by the entry's name.
    QGuiApplication::setDesktopFileName(QStringLiteral("br.com.zorvexracing.ZorvexConnect"));
    // X11 by the window's class, the application's name: the program's own
    // (StartupWMClass), also for the demonstration, an action of the same
    // entry. The instance name stays that of the executable.
    QCoreApplication::setApplicationName(QStringLiteral("zorvex-connect"));
}

int run_event_loop(MainWindow& window) {
    const TerminationSignals ending([&window](int) {
        window.close_without_saving();
        // Dialogs and boxes open now return unanswered.
        QCoreApplication::exit();
    });
    const int status = QApplication::exec();
    // A close that waited for a running transfer to stop, done now that
    // nothing runs below it any more.
    if (TerminationSignals::caught() != 0)
        window.close_without_saving();
    return status;
}

std::optional<QString> setup_file_argument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(u'-'))
            return QFileInfo(arguments[i]).absoluteFilePath();
    return std::nullopt;
}

void open_at_start(MainWindow& window, const QString& path) {
    QTimer::singleShot(0, &window,
                       guarded("open_zvcf_file", [&window, path] { window.open_zvcf_file(path); }));
}
