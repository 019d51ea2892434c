// The program's start-up as main() runs it: the window is built without
// Qt's image plugins and without libcurl, yet shows exactly the pixels of the
// embedded pictures and of the style's own icons. The checks run inside the
// real start-up, on the window it built, before it is shown.
#include "app/deferred_icon_style.h"
#include "app/pictures.h"
#include "app/startup.h"
#include "app/zorvex_connect.h"
#include "support/form_view.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>
#include <QtTest>

#include <optional>

namespace {

// Directories Qt's plugin loader looked into, from its own log.
QStringList& scanned_directories() {
    static QStringList dirs;
    return dirs;
}

QtMessageHandler previous_handler = nullptr;

void record_plugin_scans(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category && qstrcmp(context.category, "qt.core.plugin.factoryloader") == 0) {
        if (text.startsWith(QStringLiteral("checking directory path")))
            scanned_directories() << text;
        return;
    }
    previous_handler(type, context, text);
}

bool mapped(const QByteArray& name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// Whether the environment the test was started with chose the X11 image
// transport (taken in main, before the start-up).
bool& users_set_no_mitshm() {
    static bool set = false;
    return set;
}

QList<QImage> icon_images(const QIcon& icon) {
    QList<QImage> images;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        for (const int side : {16, 24, 32, 48, 64, 128, 256})
            images << icon.pixmap(QSize(side, side), mode).toImage();
    return images;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

public:
    explicit TestStartup(MainWindow& window) : window_(window) {}

private slots:
    // First, before anything here touches an image.
    void window_built_without_image_plugins_or_libcurl() {
        bool image_scan = false;
        for (const QString& dir : scanned_directories())
            image_scan = image_scan || dir.contains(QStringLiteral("imageformats")) ||
                         dir.contains(QStringLiteral("iconengines"));
        QVERIFY2(!image_scan, qPrintable(scanned_directories().join(u'\n')));
        QVERIFY(!mapped("/imageformats/"));
        QVERIFY(!mapped("libcurl"));
        QCOMPARE(DeferredIconStyle::decoded_count(), 0);
    }

    // The icon holds each side a window system asks for, with the pixels the
    // resource's one 256-pixel picture gives there, in every mode.
    void window_icon_is_the_resources_pixels() {
        const QIcon resource(QStringLiteral(":/Images/icon.ico"));
        QList<QSize> sides;
        for (const int side : {16, 20, 22, 24, 32, 40, 48, 64, 128})
            sides << QSize(side, side);
        QCOMPARE(window_.windowIcon().availableSizes(), sides);
        for (const QIcon::Mode mode :
             {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            for (const QSize& side : std::as_const(sides)) {
                const QImage shown = window_.windowIcon().pixmap(side, mode).toImage();
                QCOMPARE(shown.size(), side);
                QCOMPARE(shown, resource.pixmap(side, mode).toImage());
            }
        }
    }

    void gauge_face_is_the_resources_pixels() {
        const QPixmap resource(QStringLiteral(":/Images/K7Q4X.png"));
        QVERIFY(!resource.isNull());
        QCOMPARE(FormView(window_).label->pixmap().toImage(), resource.toImage());
        // The baked pixels are the resources' own, as a pixmap keeps them.
        QCOMPARE(BAKED_GAUGE_FACE.size(), std::size_t(1));
        QCOMPARE(baked_image(BAKED_GAUGE_FACE.front()),
                 QImage(QStringLiteral(":/Images/K7Q4X.png"))
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        const QIcon icon(QStringLiteral(":/Images/icon.ico"));
        for (const BakedPicture& picture : BAKED_WINDOW_ICON) {
            const QSize side(picture.width, picture.height);
            QCOMPARE(baked_image(picture), icon.pixmap(side).toImage().convertToFormat(
                                               QImage::Format_ARGB32_Premultiplied));
        }
    }

    void menu_bar_overflow_icon_is_the_styles_own() {
        auto* button =
            window_.menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(button);
        auto* style = qobject_cast<DeferredIconStyle*>(QApplication::style());
        QVERIFY(style);
        const QIcon own = style->baseStyle()->standardIcon(
            QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, window_.menuBar());
        QCOMPARE(icon_images(button->icon()), icon_images(own));
        QCOMPARE(DeferredIconStyle::decoded_count(), 1);
    }

    // The whole window and a menu bar too narrow for its menus look the same
    // as with the base style alone.
    void window_looks_as_with_the_plain_style() {
        QMenuBar narrow;
        for (const char* title : {"Arquivo", "Ajuda", "Memória"})
            narrow.addMenu(QString::fromUtf8(title))->addAction(QStringLiteral("x"));
        narrow.resize(70, narrow.sizeHint().height());
        // No event loop runs from here on, so the scrolling selectors stand
        // still between the two renders of the window.
        const QImage window_deferred = window_.grab().toImage();
        const QImage narrow_deferred = narrow.grab().toImage();
        auto* button = narrow.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        QVERIFY(button && !button->isHidden());

        auto* deferred = qobject_cast<QProxyStyle*>(QApplication::style());
        QVERIFY(deferred);
        const QString base = deferred->baseStyle()->name();
        QApplication::setStyle(QStyleFactory::create(base));
        QVERIFY(!qobject_cast<DeferredIconStyle*>(QApplication::style()));
        // A menu bar built under the plain style draws the plain icon.
        QMenuBar plain;
        for (const char* title : {"Arquivo", "Ajuda", "Memória"})
            plain.addMenu(QString::fromUtf8(title))->addAction(QStringLiteral("x"));
        plain.resize(70, plain.sizeHint().height());
        QCOMPARE(narrow_deferred, plain.grab().toImage());
        QCOMPARE(window_deferred, window_.grab().toImage());
    }

    // The X11 image transport is chosen only where the user's environment
    // doesn't, and only while the application object is made: the program's
    // children get the environment as it was.
    void plain_x11_images_chosen_only_where_the_user_left_it_data() {
        QTest::addColumn<std::optional<QByteArray>>("users");
        QTest::newRow("not set") << std::optional<QByteArray>();
        QTest::newRow("set to 1") << std::optional<QByteArray>("1");
        QTest::newRow("set to 0") << std::optional<QByteArray>("0");
        QTest::newRow("set empty") << std::optional<QByteArray>("");
    }

    void plain_x11_images_chosen_only_where_the_user_left_it() {
        QFETCH(std::optional<QByteArray>, users);
        const auto value = []() -> std::optional<QByteArray> {
            if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
                return std::nullopt;
            return qgetenv("QT_XCB_NO_MITSHM");
        };
        const std::optional<QByteArray> before = value();
        if (users)
            qputenv("QT_XCB_NO_MITSHM", *users);
        else
            qunsetenv("QT_XCB_NO_MITSHM");
        {
            const PlainX11Images images;
            QCOMPARE(images.chosen_here(), !users);
            QCOMPARE(value(), users ? users : std::optional<QByteArray>("1"));
        }
        QCOMPARE(value(), users);
        if (before)
            qputenv("QT_XCB_NO_MITSHM", *before);
        else
            qunsetenv("QT_XCB_NO_MITSHM");
    }

    // The start-up made its choice and gave the environment back.
    void environment_after_start_up_is_the_users() {
        QCOMPARE(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"), users_set_no_mitshm());
    }

private:
    MainWindow& window_;
};

int main(int argc, char* argv[]) {
    users_set_no_mitshm() = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    // The plugin loader's log shows every directory it scans.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.plugin.factoryloader.debug=true"));
    previous_handler = qInstallMessageHandler(record_plugin_scans);
    int result = 1;
    run_zorvex_connect(argc, argv, [&](MainWindow& window) {
        TestStartup test(window);
        result = QTest::qExec(&test, argc, argv);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    return result;
}

#include "test_startup.moc"
