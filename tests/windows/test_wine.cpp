// The Windows release under Wine, each case on a new Wine prefix and an X
// display of its own (wine_session.h): the silent install and the uninstall,
// the installed program on a gauge (the Linux gauge simulator's
// pseudo-terminal on COM3) worked through its window with xdotool as a user
// would, the release check, the download and BOOT through the cross-built
// test_wine_update.exe against the update host on 127.0.0.1 with its CA
// passed as a CA file, and the demonstration beside the Linux one.
//
// What the Windows program does is held against what this same source does
// on Linux: the Save line and the setup file byte for byte, the window's
// layout by its pictures. Settings (scripts/test-windows gives them):
//   ZORVEX_WINDOWS_SETUP   the installer
//   ZORVEX_WINDOWS_BUILD   the cross build (test_wine_update.exe, fake_dfu_util.exe)
//   ZORVEX_LINUX_DEMO      the Linux zorvex-connect-demo, for the layout
#include "support/dialog_answerer.h"
#include "support/update_host.h"
#include "support/window_fixtures.h"
#include "wine_session.h"

#include "simulator/xmodem_receiver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

constexpr int WINDOW_WIDTH = 789;
constexpr int WINDOW_HEIGHT = 492;
// Places in the central widget (zorvex_connect.ui): the status light, the
// status line beside it, the form's five fields and the two identity lines,
// the parameter Save button.
const QRect LED(400, 380, 14, 14);
const QRect STATUS(400, 378, 160, 22);
const QRect FIELDS(180, 20, 171, 151);
const QRect IDENTITY(400, 400, 371, 40);
const QPoint SAVE_BUTTON(95, 414);
// The gauge face (the picture at 410,20, 351×351) where no selector covers
// it: its ring on the left, right, top and bottom.
const QRect RING[] = {
    {412, 120, 36, 150}, {724, 120, 36, 150}, {500, 42, 170, 18}, {480, 336, 210, 34}};
const QRgb LIGHT_RED = qRgb(0xc0, 0x39, 0x2b);
// At most what a field's blinking text cursor changes.
constexpr int CURSOR_PIXELS = 40;
const QRgb LIGHT_GREEN = qRgb(0x27, 0xae, 0x60);

QString setting(const char* name) {
    return qEnvironmentVariable(name);
}

QString installed(const QString& exe) {
    return QStringLiteral("C:\\Program Files\\Zorvex Connect\\") + exe;
}

// The bounding box of the pixels of `color` in `image`.
QRect color_box(const QImage& image, QRgb color) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (color & 0xffffff))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Pixels that differ between two pictures of the same size, by more than
// `tolerance` in a colour channel.
int differing_pixels(const QImage& a, const QImage& b, int tolerance = 0) {
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            n += qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                         qAbs(qBlue(p) - qBlue(q)) > tolerance
                     ? 1
                     : 0;
        }
    return n;
}

// The program's main window on the session's screen.
struct Window {
    const WineSession& session;
    qulonglong id = 0;
    QRect frame;

    Window(const WineSession& s, const QString& title) : session(s) {
        id = session.display().wait_window(title, 60000);
        if (id)
            frame = session.display().geometry(id);
    }
    bool found() const { return id && frame.size() == QSize(WINDOW_WIDTH, WINDOW_HEIGHT); }
    QImage picture() const { return session.screenshot(frame); }
    // Where the central widget starts in the window (below the menu bar),
    // found from the status light, red or green.
    QPoint origin(const QImage& picture) const {
        QRect box = color_box(picture, LIGHT_RED);
        if (box.isNull())
            box = color_box(picture, LIGHT_GREEN);
        return box.isNull() ? QPoint(-1, -1) : box.center() - LED.center();
    }
    QImage part(const QImage& picture, const QRect& rect) const {
        return picture.copy(rect.translated(origin(picture)));
    }
    QString title() const {
        return session.display()
            .xdotool({QStringLiteral("getwindowname"), QString::number(id)})
            .value_or(QString())
            .trimmed();
    }
    bool wait_title(const QString& wanted, int timeout_ms = 15000) const {
        return QTest::qWaitFor([&] { return title() == wanted; }, timeout_ms);
    }
    bool keys(const QStringList& keys) const {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"),
                              QStringLiteral("100")};
        return session.display().xdotool(arguments + keys).has_value();
    }
    bool focus() const {
        return session.display()
            .xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(id)})
            .has_value();
    }
    bool click(const QImage& picture, QPoint central) const {
        const QPoint at = frame.topLeft() + origin(picture) + central;
        return session.display().click(at.x(), at.y());
    }
};

// Types `text` into the window that has the keyboard focus.
bool type_text(const WineSession& session, const QString& text) {
    return session.display()
        .xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text})
        .has_value();
}

// A dialog of the program (by its title), answered with Return once it is up.
bool answer_dialog(const WineSession& session, const QString& title) {
    const qulonglong id = session.display().wait_window(QLatin1Char('^') + title + u'$', 30000);
    if (!id)
        return false;
    session.display().xdotool(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(id)});
    return session.display()
        .xdotool({QStringLiteral("key"), QStringLiteral("--window"), QString::number(id),
                  QStringLiteral("Return")})
        .has_value();
}

// What the program on Linux sends for a Save and writes for Salvar Como, for
// the simulated gauge's Read answer: the same source built for this machine.
struct LinuxReference {
    QByteArray save_line;
    QByteArray setup_file;
};

LinuxReference linux_reference(const QString& folder) {
    LinuxReference reference;
    LinkedWindow linked;
    if (!linked.link())
        return reference;
    DialogAnswerer answerer;
    linked.w.on_save_parameters();
    GaugeSimulator::wait_until([&] { return linked.sim.last_save().has_value(); }, 5000);
    reference.save_line = linked.sim.last_save().value_or(QByteArray());
    answerer.wait_for_count(1, 5000);
    const QString path = QDir(folder).filePath(QStringLiteral("linux.zvcf"));
    answerer.push_file(path);
    linked.w.action_save_as();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        reference.setup_file = file.readAll();
    return reference;
}

} // namespace

class TestWine : public QObject {
    Q_OBJECT

    // A new session with the release installed, or a failed check.
    std::unique_ptr<WineSession> installed_session() {
        auto session = std::make_unique<WineSession>();
        if (!session->error().isEmpty()) {
            qWarning("%s", qPrintable(session->error()));
            return nullptr;
        }
        if (!session->install(WineSession::windows_path(setting("ZORVEX_WINDOWS_SETUP")))) {
            qWarning("the installer put nothing down");
            return nullptr;
        }
        return session;
    }

    // The installed program on the gauge, its window found and its first
    // (unconnected) picture taken before the gauge is plugged in.
    struct ProgramOnGauge {
        std::unique_ptr<WineSession> session;
        GaugeSimulator sim;
        std::shared_ptr<XmodemReceiver> receiver = std::make_shared<XmodemReceiver>();
        std::unique_ptr<WineProgram> program;
        std::unique_ptr<Window> window;
        QImage unconnected;
    };

    static bool form_filled(const ProgramOnGauge& run, const QImage& now) {
        const Window& window = *run.window;
        if (color_box(now, LIGHT_GREEN).isNull())
            return false;
        for (int row = 0; row < 5; ++row) {
            const QRect band(FIELDS.x(), FIELDS.y() + row * FIELDS.height() / 5, FIELDS.width(),
                             FIELDS.height() / 5);
            if (differing_pixels(window.part(run.unconnected, band), window.part(now, band)) < 20)
                return false;
        }
        return differing_pixels(window.part(run.unconnected, IDENTITY),
                                window.part(now, IDENTITY)) > 50;
    }

    std::unique_ptr<ProgramOnGauge> start_on_gauge(const QStringList& arguments = {}) {
        auto run = std::make_unique<ProgramOnGauge>();
        run->session = installed_session();
        if (!run->session)
            return nullptr;
        run->sim.set_transfer_receiver(run->receiver);
        run->program = run->session->start(
            QStringList{installed(QStringLiteral("zorvex-connect.exe"))} + arguments);
        run->window = std::make_unique<Window>(*run->session, QStringLiteral("^Zorvex Connect"));
        if (!run->window->found() || !run->program->wait_line(QStringLiteral("Procurando Zorvex")))
            return nullptr;
        run->unconnected = run->window->picture();
        if (!run->session->plug_gauge(run->sim.device()) ||
            !run->program->wait_line(QStringLiteral("Serial aberta com sucesso")) ||
            !GaugeSimulator::wait_until([&] { return run->sim.read_requests() >= 1; }, 10000) ||
            !run->program->wait_line(QStringLiteral("RX: {\"Type\": \"Read\"")))
            return nullptr;
        // The answer applied: the light green and the form filled on the
        // screen (every field and the identity lines drawn anew).
        if (!QTest::qWaitFor([&] { return form_filled(*run, run->window->picture()); }, 15000)) {
            QDir().mkpath(QStringLiteral("wine-screenshots"));
            run->unconnected.save(QStringLiteral("wine-screenshots/unfilled-before.png"));
            run->window->picture().save(QStringLiteral("wine-screenshots/unfilled-after.png"));
            qWarning("the form was not filled on the screen (wine-screenshots/unfilled-*.png)");
            return nullptr;
        }
        return run;
    }

private slots:
    void initTestCase() {
        const QString missing = WineSession::missing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        for (const char* name :
             {"ZORVEX_WINDOWS_SETUP", "ZORVEX_WINDOWS_BUILD", "ZORVEX_LINUX_DEMO"})
            QVERIFY2(!setting(name).isEmpty(), name);
        QVERIFY(QFile::exists(setting("ZORVEX_WINDOWS_SETUP")));
    }

    // /S installs into Program Files, puts both Start-menu entries down,
    // registers the uninstaller and the setup files; the uninstaller takes
    // all of it away again.
    void silent_install_and_uninstall() {
        auto session = installed_session();
        QVERIFY(session);
        const QString dir = session->install_dir();
        for (const QString& file :
             {QStringLiteral("zorvex-connect.exe"), QStringLiteral("zorvex-connect-demo.exe"),
              QStringLiteral("libzorvex_https.dll"), QStringLiteral("Qt6Core.dll"),
              QStringLiteral("platforms/qwindows.dll"), QStringLiteral("qt.conf"),
              QStringLiteral("qtbase_pt_BR.qm"), QStringLiteral("tools/dfu-util.exe"),
              QStringLiteral("tools/libusb-1.0.dll"), QStringLiteral("tools/COPYING.dfu-util.txt"),
              QStringLiteral("tools/FONTES.txt"), QStringLiteral("LEIA-ME.txt"),
              QStringLiteral("uninstall.exe")})
            QVERIFY2(QFile::exists(dir + u'/' + file), qPrintable(file));

        // Both programs carry their icon and version information (ICON,
        // GROUP_ICON and VERSION resources), the version the project's.
        for (const QString& exe :
             {QStringLiteral("zorvex-connect.exe"), QStringLiteral("zorvex-connect-demo.exe")}) {
            QProcess objdump;
            objdump.start(QStringLiteral("x86_64-w64-mingw32-objdump"),
                          {QStringLiteral("-p"), dir + u'/' + exe});
            QVERIFY(objdump.waitForFinished(30000));
            const QString headers = QString::fromUtf8(objdump.readAllStandardOutput());
            const QString resources =
                headers.mid(headers.indexOf(QStringLiteral(".rsrc Resource")));
            for (const char* type : {"ID: 0x000003", "ID: 0x00000e", "ID: 0x000010"})
                QVERIFY2(resources.contains(QLatin1String(type)), type);
            QFile file(dir + u'/' + exe);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (const QString& text : {QStringLiteral("ProductVersion"), QStringLiteral("1.9.2"),
                                        QStringLiteral("Zorvex Racing")})
                QVERIFY2(bytes.contains(QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                                   text.size() * 2)),
                         qPrintable(exe + u' ' + text));
        }

        const QString menu =
            session->drive_c(QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs/"));
        const QList<QPair<QString, QString>> shortcuts{
            {QStringLiteral("Zorvex Connect.lnk"), QStringLiteral("zorvex-connect.exe")},
            {QStringLiteral("Zorvex Connect (demonstração).lnk"),
             QStringLiteral("zorvex-connect-demo.exe")}};
        for (const auto& [name, target] : shortcuts) {
            QFile link(menu + name);
            QVERIFY2(link.open(QIODevice::ReadOnly), qPrintable(name));
            const QByteArray bytes = link.readAll();
            const QString wanted = installed(target);
            const QByteArray utf16(reinterpret_cast<const char*>(wanted.utf16()),
                                   wanted.size() * 2);
            QVERIFY2(bytes.contains(wanted.toLatin1()) || bytes.contains(utf16), qPrintable(name));
        }

        const QString uninstall = QStringLiteral(
            "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZorvexConnect");
        QCOMPARE(session->reg_value(uninstall, QStringLiteral("DisplayName")),
                 QStringLiteral("Zorvex Connect"));
        QCOMPARE(session->reg_value(uninstall, QStringLiteral("DisplayVersion")),
                 QStringLiteral("1.9.2"));
        QCOMPARE(session->reg_value(uninstall, QStringLiteral("Publisher")),
                 QStringLiteral("Zorvex Racing"));
        QCOMPARE(session->reg_value(uninstall, QStringLiteral("UninstallString")),
                 QStringLiteral("\"C:\\Program Files\\Zorvex Connect\\uninstall.exe\""));
        QCOMPARE(session->reg_value(QStringLiteral("HKLM\\Software\\Classes\\.zvcf")),
                 QStringLiteral("ZorvexConnect.Setup"));
        QCOMPARE(
            session->reg_value(QStringLiteral(
                "HKLM\\Software\\Classes\\ZorvexConnect.Setup\\shell\\open\\command")),
            QStringLiteral("\"C:\\Program Files\\Zorvex Connect\\zorvex-connect.exe\" \"%1\""));

        session->run({installed(QStringLiteral("uninstall.exe")), QStringLiteral("/S")});
        QVERIFY(session->wait_idle());
        QVERIFY(!QFileInfo::exists(dir));
        QVERIFY(!QFileInfo::exists(menu + shortcuts[0].first));
        QVERIFY(!QFileInfo::exists(menu + shortcuts[1].first));
        QVERIFY(!session->reg_key_exists(uninstall));
        QVERIFY(!session->reg_key_exists(QStringLiteral("HKLM\\Software\\Classes\\.zvcf")));
    }

    // The installed program finds the gauge by its USB ids on COM3 and fills
    // the form from its answer; Configurar Parâmetros sends the Save line the
    // Linux program sends; with the gauge's keys and link gone the window
    // shows "Desconectado" as before the gauge came.
    void installed_program_reads_saves_and_sees_the_unplug() {
        QTemporaryDir folder;
        const LinuxReference reference = linux_reference(folder.path());
        QVERIFY(!reference.save_line.isEmpty());
        auto run = start_on_gauge();
        QVERIFY(run);
        const Window& window = *run->window;

        // The form filled (start_on_gauge waited for it on the screen).
        const QImage connected = window.picture();
        QDir().mkpath(QStringLiteral("wine-screenshots"));
        connected.save(QStringLiteral("wine-screenshots/connected-windows.png"));
        QVERIFY(form_filled(*run, connected));
        QVERIFY(!run->program->has_line(QStringLiteral("Erro")));

        QVERIFY(window.click(connected, SAVE_BUTTON));
        QVERIFY(
            GaugeSimulator::wait_until([&] { return run->sim.last_save().has_value(); }, 10000));
        QCOMPARE(*run->sim.last_save(), reference.save_line);
        QVERIFY(run->program->wait_line(QStringLiteral("TX SAVE: ") +
                                        QString::fromUtf8(reference.save_line).trimmed()));
        QVERIFY(answer_dialog(*run->session, QStringLiteral("Sucesso")));

        QVERIFY(run->session->unplug_gauge());
        QVERIFY(run->program->wait_line(QStringLiteral("Zorvex desconectado!")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage now = window.picture();
                return differing_pixels(window.part(run->unconnected, STATUS),
                                        window.part(now, STATUS)) == 0;
            },
            10000));
        QVERIFY(!color_box(window.part(window.picture(), LED), LIGHT_RED).isNull());
    }

    // Salvar Como writes the file the Linux program writes; after Novo,
    // Abrir brings the same form back.
    void installed_program_saves_and_opens_a_setup_file() {
        QTemporaryDir folder;
        const LinuxReference reference = linux_reference(folder.path());
        QVERIFY(!reference.setup_file.isEmpty());
        auto run = start_on_gauge();
        QVERIFY(run);
        const Window& window = *run->window;
        const QImage connected = window.picture();
        const QString file = run->session->scratch(QStringLiteral("carro.zvcf"));

        QVERIFY(window.focus());
        QVERIFY(window.keys({QStringLiteral("ctrl+shift+s")}));
        const qulonglong save =
            run->session->display().wait_window(QStringLiteral("^Salvar como$"));
        QVERIFY(save);
        QVERIFY(type_text(*run->session, WineSession::windows_path(file)));
        QVERIFY(window.keys({QStringLiteral("Return")}));
        QVERIFY(window.wait_title(QStringLiteral("Zorvex Connect - carro.zvcf")));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The same text, its lines ended as Windows ends them.
        QByteArray expected = reference.setup_file;
        expected.replace("\n", "\r\n");
        QCOMPARE(saved.readAll(), expected);

        QVERIFY(window.focus());
        QVERIFY(window.keys({QStringLiteral("ctrl+n")}));
        QVERIFY(window.wait_title(QStringLiteral("Zorvex Connect *")));
        QVERIFY(differing_pixels(window.part(connected, FIELDS),
                                 window.part(window.picture(), FIELDS)) > 5 * CURSOR_PIXELS);
        QVERIFY(window.keys({QStringLiteral("ctrl+o")}));
        // Novo's empty setup is unsaved: Abrir asks first, and is told No
        // (Tab from the default Sim to Não, Windows' order of the buttons).
        const qulonglong question =
            run->session->display().wait_window(QStringLiteral("^Alterações não salvas$"));
        QVERIFY(question);
        run->session->display().xdotool(
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(question)});
        QVERIFY(window.keys({QStringLiteral("Tab"), QStringLiteral("space")}));
        QVERIFY(run->session->display().wait_window(QStringLiteral("^Abrir arquivo$")));
        QVERIFY(type_text(*run->session, WineSession::windows_path(file)));
        QVERIFY(window.keys({QStringLiteral("Return")}));
        QVERIFY(window.wait_title(QStringLiteral("Zorvex Connect - carro.zvcf")));
        // The same values drawn again (but for the blinking text cursor of
        // the focused field).
        QVERIFY(QTest::qWaitFor(
            [&] {
                return differing_pixels(window.part(connected, FIELDS),
                                        window.part(window.picture(), FIELDS)) < CURSOR_PIXELS;
            },
            10000));
    }

    // Memória → Alterar foto: a picture picked in the file dialog, framed as
    // it comes (Return), reaches the gauge whole: 240×240 RGB565 pixels.
    void installed_program_uploads_a_logo() {
        auto run = start_on_gauge();
        QVERIFY(run);
        const Window& window = *run->window;
        QImage picture(400, 300, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(20, 60, 160));
        painter.setBrush(QColor(240, 200, 30));
        painter.drawEllipse(QPoint(200, 150), 120, 120);
        painter.end();
        const QString file = run->session->scratch(QStringLiteral("logo.png"));
        QVERIFY(picture.save(file));

        QVERIFY(window.focus());
        // The menu bar from the keyboard: Alt, then Memória (the third menu).
        QVERIFY(
            window.keys({QStringLiteral("alt"), QStringLiteral("Right"), QStringLiteral("Right"),
                         QStringLiteral("Down"), QStringLiteral("Return")}));
        QVERIFY(run->session->display().wait_window(QStringLiteral("^Selecionar imagem$")));
        QVERIFY(type_text(*run->session, WineSession::windows_path(file)));
        QVERIFY(window.keys({QStringLiteral("Return")}));
        QVERIFY(answer_dialog(*run->session, QStringLiteral("Recorte circular")));
        QVERIFY(run->receiver->wait_finished(60000));
        QCOMPARE(run->receiver->errors(), QStringList{});
        QCOMPARE(run->receiver->raw_image().size(), 240 * 240 * 2);
        QVERIFY(answer_dialog(*run->session, QStringLiteral("Sucesso")));
    }

    // The cross-built checks of the release check, the download and BOOT
    // (test_wine_update.cpp) against the update host, the gauge on COM3.
    void release_check_download_and_boot_with_the_ca_file() {
        UpdateHost host;
        QVERIFY2(host.start(), qPrintable(host.error()));
        QByteArray image(4000, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>((i * 37 + i / 256) & 0xFF);
        // By name: with a CA file, libcurl 7.88's Schannel matches only the
        // DNS names of a certificate, not its IP addresses.
        const auto by_name = [](QString url) {
            return url.replace(QStringLiteral("//127.0.0.1:"), QStringLiteral("//localhost:"));
        };
        host.put(QStringLiteral("/fw/K7Q4X_9_9_9.bin"), image);
        host.set_versions(QStringLiteral("{\"Model\": \"K7Q4X\", \"LatestVersion\": \"9.9.9\", "
                                         "\"DownloadUrl\": \"%1\"}")
                              .arg(by_name(host.url(QStringLiteral("/fw/K7Q4X_9_9_9.bin"))))
                              .toUtf8());
        WineSession session;
        QVERIFY2(session.error().isEmpty(), qPrintable(session.error()));
        GaugeSimulator sim;
        auto receiver = std::make_shared<XmodemReceiver>();
        receiver->set_expected_length(image.size());
        sim.set_transfer_receiver(receiver);
        // Both BOOT cases find the gauge on COM3 again (a gauge whose boot
        // loader finds nothing to do restarts into its firmware).
        sim.set_leave_on_dfu_boot(false);
        QVERIFY(session.plug_gauge(sim.device()));

        const QString build = setting("ZORVEX_WINDOWS_BUILD");
        const QString results = session.scratch(QStringLiteral("results.txt"));
        QProcessEnvironment env;
        // Where Wine finds the cross-built Qt and the compiler's runtime.
        QFile wine_path(build + QStringLiteral("/wine-path.txt"));
        QVERIFY(wine_path.open(QIODevice::ReadOnly));
        env.insert(QStringLiteral("WINEPATH"), QString::fromUtf8(wine_path.readAll()));
        env.insert(QStringLiteral("ZORVEX_WINE_UPDATE_URL"), by_name(host.base_url()));
        env.insert(QStringLiteral("ZORVEX_WINE_UNTRUSTED_URL"), by_name(host.untrusted_base_url()));
        env.insert(QStringLiteral("ZORVEX_WINE_CA_FILE"),
                   WineSession::windows_path(host.ca_file()));
        env.insert(QStringLiteral("ZORVEX_WINE_FIRMWARE_SHA256"),
                   QString::fromLatin1(
                       QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
        env.insert(QStringLiteral("ZORVEX_WINE_FAKE_DFU"),
                   WineSession::windows_path(build + QStringLiteral("/fake_dfu_util.exe")));
        const std::optional<int> failures =
            session.run({build + QStringLiteral("/test_wine_update.exe"), QStringLiteral("-o"),
                         WineSession::windows_path(results) + QStringLiteral(",txt")},
                        300000, nullptr, env);
        QFile report(results);
        report.open(QIODevice::ReadOnly);
        const QByteArray text = report.readAll();
        qInfo("%s", text.constData());
        QCOMPARE(failures, 0);
        QVERIFY(text.contains("Totals: 6 passed, 0 failed"));

        // What the gauge received: the image whole, then the boot command.
        QVERIFY(receiver->wait_finished(5000));
        QCOMPARE(receiver->errors(), QStringList{});
        QCOMPARE(receiver->image(), image);
        QCOMPARE(sim.dfu_boots(), 2);
        int fetched_images = 0;
        for (const UpdateHost::Request& request : host.requests())
            fetched_images += request.server == QStringLiteral("main") &&
                                      request.path == QStringLiteral("/fw/K7Q4X_9_9_9.bin")
                                  ? 1
                                  : 0;
        QCOMPARE(fetched_images, 4); // the download, the release check's, both BOOTs'
    }

    // The installed demonstration from its Start-menu entry: the window of
    // the program with its simulated gauge linked, laid out as on Linux.
    void demonstration_from_the_start_menu_matches_the_linux_layout() {
        auto session = installed_session();
        QVERIFY(session);
        auto demo = session->start(
            {QStringLiteral("start"), QStringLiteral("/wait"),
             QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"
                            "Zorvex Connect (demonstração).lnk")});
        Window window(*session, QStringLiteral("^Zorvex Connect \\(demonstração\\)"));
        QVERIFY(window.found());
        // Its gauge answered and the window drew the answer: the identity
        // lines stay as they are over two pictures after the Read line.
        // (Started by the shortcut, it writes to its support log.)
        QVERIFY(session->wait_log(QStringLiteral("RX: {\"Type\":\"Read\"")));
        QVERIFY(!color_box(window.picture(), LIGHT_GREEN).isNull());
        const QImage windows_picture = settled(window);

        // The Linux demonstration on a display of its own.
        VirtualDisplay linux_display;
        QProcess linux_demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), linux_display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        linux_demo.setProcessEnvironment(env);
        linux_demo.setProcessChannelMode(QProcess::MergedChannels);
        linux_demo.start(setting("ZORVEX_LINUX_DEMO"), {});
        const qulonglong linux_id =
            linux_display.wait_window(QStringLiteral("^Zorvex Connect \\(demonstração\\)"), 30000);
        QVERIFY(linux_id);
        QVERIFY(QTest::qWaitFor(
            [&] {
                linux_demo.waitForReadyRead(50);
                return linux_demo.peek(1 << 20).contains("RX: {\"Type\":\"Read\"");
            },
            30000));
        const QRect linux_frame = linux_display.geometry(linux_id);
        QCOMPARE(linux_frame.size(), QSize(WINDOW_WIDTH, WINDOW_HEIGHT));
        const auto linux_shot = [&] {
            const QString file = session->scratch(QStringLiteral("linux.png"));
            QFile::remove(file);
            linux_display.run(QStringLiteral("import"),
                              {QStringLiteral("-window"), QString::number(linux_id), file});
            return QImage(file);
        };
        QImage linux_picture = linux_shot();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage next = linux_shot();
                const bool same = differing_pixels(window.part(linux_picture, IDENTITY),
                                                   window.part(next, IDENTITY)) == 0;
                linux_picture = next;
                return same;
            },
            10000));
        linux_demo.kill();
        linux_demo.waitForFinished(5000);
        QDir().mkpath(QStringLiteral("wine-screenshots"));
        windows_picture.save(QStringLiteral("wine-screenshots/demo-windows.png"));
        linux_picture.save(QStringLiteral("wine-screenshots/demo-linux.png"));

        // The same layout: the central widget at the same place (the menu
        // bars' heights may differ by a few pixels with the fonts), and the
        // gauge face's ring, which no text covers, pixel for pixel in both
        // (but for the shade of the window's background, a little lighter
        // in Windows' style than in Fusion).
        const QPoint windows_origin = window.origin(windows_picture);
        const QPoint linux_origin = window.origin(linux_picture);
        QVERIFY(windows_origin.y() > 0 && linux_origin.y() > 0);
        QCOMPARE(windows_origin.x(), linux_origin.x());
        QVERIFY2(
            qAbs(windows_origin.y() - linux_origin.y()) <= 6,
            qPrintable(QStringLiteral("%1 vs %2").arg(windows_origin.y()).arg(linux_origin.y())));
        for (const QRect& ring : RING) {
            const QImage windows_ring = window.part(windows_picture, ring);
            const QImage linux_ring = window.part(linux_picture, ring);
            const int differing = differing_pixels(windows_ring, linux_ring, 16);
            QVERIFY2(differing <= ring.width() * ring.height() / 100,
                     qPrintable(QStringLiteral("ring %1,%2: %3 pixels differ")
                                    .arg(ring.x())
                                    .arg(ring.y())
                                    .arg(differing)));
        }
        // The form and the status show the gauge's answer on both.
        QVERIFY(!color_box(window.part(windows_picture, LED), LIGHT_GREEN).isNull());
        QVERIFY(!color_box(window.part(linux_picture, LED), LIGHT_GREEN).isNull());

        // Its gauge takes a Save as the gauge does.
        QVERIFY(window.click(windows_picture, SAVE_BUTTON));
        QVERIFY(session->wait_log(QStringLiteral("TX SAVE: ")));
        QVERIFY(answer_dialog(*session, QStringLiteral("Sucesso")));
    }

    // A picture of the window once its identity lines are drawn and stay.
    static QImage settled(const Window& window) {
        QImage picture = window.picture();
        QTest::qWaitFor(
            [&] {
                const QImage next = window.picture();
                const bool same = differing_pixels(window.part(picture, IDENTITY),
                                                   window.part(next, IDENTITY)) == 0;
                picture = next;
                return same;
            },
            10000);
        return picture;
    }
};

QTEST_MAIN(TestWine)
#include "test_wine.moc"
