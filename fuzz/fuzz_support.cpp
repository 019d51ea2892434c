// Shared set-up of the fuzz drivers (see fuzz_support.h).
#include "fuzz_support.h"

#include "app/zorvex_connect.h"
#include "app/zorvex_ui_reset.h"
#include "common/console.h"
#include "support/form_view.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QMetaObject>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>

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

MainWindow& fuzz_window(int which) {
    // Never destroyed: they live as long as the application, which the run
    // leaves without tearing down.
    static auto* windows = new std::map<int, std::unique_ptr<MainWindow>>;
    std::unique_ptr<MainWindow>& slot = (*windows)[which];
    if (!slot) {
        slot = std::make_unique<MainWindow>([] { return std::vector<PortInfo>{}; });
        // The link supervision and the poll run only when a driver calls
        // them, so an input does the same whatever the time it takes.
        slot->session().timer->stop();
        slot->session().serial_timer->stop();
    }
    MainWindow& w = *slot;
    w.session().close_serial();
    for (QRadioButton* option :
         {FormView(w).radioButton_Boost3barOption, FormView(w).radioButton_Boost5barOption,
          FormView(w).radioButton_BoostX300Option}) {
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
    w.document().screens_cache = PageCache{};
    w.document().page_qtd = 0;
    w.document().current_page = 0;
    w.session().available_pids.reset();
    for (auto& entry : w.session().pid_masks_hex)
        entry.second.reset();
    w.session().memory_was_reset = false;
    w.setup_pid_combos();
    w.document().current_zvcf_path.reset();
    w.document().is_dirty = false;
    return w;
}

QString fuzz_file(const char* name, const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir* dir = new QTemporaryDir;
    const QString path = dir->filePath(QString::fromLatin1(name));
    QFile file(path);
    fuzz_require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "temporary file");
    fuzz_require(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                     static_cast<qint64>(size),
                 "temporary file written");
    return path;
}
