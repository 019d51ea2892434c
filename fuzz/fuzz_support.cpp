// Shared set-up of the fuzz drivers (see fuzz_support.h).
#include "fuzz_support.h"

#include "app/console.h"
#include "app/zorvex_connect.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>

namespace {

// Every modal dialog is rejected as soon as it shows, inside its own loop.
class DismissModals : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal())
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

void fuzz_init() {
    static QApplication* app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.*=false;*.debug=false;*.warning=false");
    static int argc = 1;
    static char name[] = "zorvex-fuzz";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    app->installEventFilter(new DismissModals(app));
    register_resources();
    // A sink keeps the lines off stdout; console_line still builds each one.
    set_console_sink([](const QString&) {});
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

void fuzz_require(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

QByteArray fuzz_bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
