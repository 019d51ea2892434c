// The main window and the crop dialog as the X server shows them, on a
// private Xvfb screen of the size that the ctest entry names
// (ZORVEX_TEST_SCREEN, default 1280x1024), at its font resolution and scale
// (QT_FONT_DPI, QT_SCALE_FACTOR). The pixels compared are the X server's; the
// keys are xdotool's, which reach the program through the X server as a
// user's do. What is checked:
// - the window lies on the available screen: at its fixed size when that
//   fits, exactly as a window never fitted to a screen; scrolling inside,
//   with every widget reachable, when the screen is smaller;
// - the page label reads whole with Fusion, a dark palette and a desktop's
//   larger fonts;
// - a picture in the crop dialog stays in its own area, above the hint and
//   the buttons, which read whole;
// - the menus open from the keyboard (Alt and a letter, F10, Alt alone), a
//   letter picks an entry, and Enter presses a focused button as Space does;
// - a focused slot selector shows a plain focus mark over the dark picture;
// - during an upload whose progress dialog is hidden, the status bar shows
//   the transfer, an action turned away brings the dialog back with its
//   notice line, and a close asks first in a box of its own, each reading
//   whole on the screen.
// The executable starts its own Xvfb and runs itself on it (main below).
// With ZORVEX_SHOT_DIR set, the pictures it compares are also saved there.
#include "app/file_dialogs.h"
#include "app/photo_crop_dialog.h"
#include "app/qt_translation.h"
#include "app/startup.h"
#include "app/xmodem_progress_dialog.h"
#include "app/zorvex_connect.h"
#include "app/zorvex_page_view.h"
#include "simulator/fake_ports.h"
#include "simulator/xmodem_receiver.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/tab_order.h"
#include "support/virtual_display.h"
#include "support/window_fixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// The window's size as its layout gives it.
const QSize DESIGN_SIZE(789, 492);

// The crop dialog's picture ends this far below the dialog's top: the
// square's top margin, the square and a gap before the hint.
constexpr int CROP_PICTURE_BOTTOM = 20 + CROP_SIZE + 6;

// What the X server shows of `widget`'s window, in device pixels.
QImage on_screen(QWidget& widget) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return widget.screen()
        ->grabWindow(widget.window()->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Saves `shot` into ZORVEX_SHOT_DIR, when set, under the test's name.
void keep_shot(const QImage& shot, const QString& what = {}) {
    const QString dir = qEnvironmentVariable("ZORVEX_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* row = QTest::currentDataTag())
        name += QLatin1Char('-') + QString::fromUtf8(row);
    if (!what.isEmpty())
        name += QLatin1Char('-') + what;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QImage rendered(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A rectangle of logical pixels of `widget`'s window as device pixels.
QRect device_rect(const QWidget& widget, const QRect& logical) {
    const qreal ratio = widget.devicePixelRatioF();
    return QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                  logical.height() * ratio)
        .toAlignedRect();
}

QRect in_window(const QWidget& widget);

// Whether the X server comes to show what the window holds: its first frame,
// or the frame after a change, may still be on its way. The slot selectors
// are left out: at a fractional scale their text is drawn a little
// differently into a widget's picture than into the window (their own test
// compares them at scale 1).
bool shows_as_held(QWidget& window) {
    const auto without_selectors = [&window](QImage image) {
        image.setDevicePixelRatio(1.0);
        QPainter painter(&image);
        for (const AdvancedComboBox* box : window.findChildren<AdvancedComboBox*>())
            if (box->isVisible())
                painter.fillRect(device_rect(window, in_window(*box)), Qt::black);
        return image;
    };
    const QDeadlineTimer deadline(5000);
    do {
        if (without_selectors(on_screen(window)) == without_selectors(rendered(window)))
            return true;
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    return false;
}

QRect in_window(const QWidget& widget) {
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

double luminance(QRgb c) {
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

// The contrast ratio of two colours, 1 to 21.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme's palette: light text on dark windows.
QPalette dark_palette() {
    QPalette p(QColor(53, 53, 53));
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(35, 35, 35));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

// Key strokes as xdotool names them, one after the other, to the window that
// has the X input focus.
bool press_keys(const QStringList& keys) {
    for (const QString& key : keys) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        if (!xdotool.waitForFinished(30000) || xdotool.exitCode() != 0)
            return false;
        // Each stroke is handled before the next one comes.
        QTest::qWait(150);
    }
    return true;
}

// Holds every selector's text where it is, so two pictures of a window can
// be compared.
void hold_marquees(QWidget& window) {
    for (AdvancedComboBox* box : window.findChildren<AdvancedComboBox*>()) {
        box->stop_timers();
    }
}

bool show_active(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// A solid picture file of `size`.
QString picture_file(const QTemporaryDir& dir, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(
        QStringLiteral("%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(colour.name()));
    QImageWriter writer(path);
    if (!writer.write(image))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The right end of the text's pixels in the device-pixel rows `rows` of
// `image` between the columns `from` and `to`: the last column with a pixel
// of clear contrast to the first column's; -1 for none.
int ink_right(const QImage& image, int from, int to, const QRect& rows) {
    int right = -1;
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const QRgb background = image.pixel(from, y);
        for (int x = from; x < to; ++x)
            if (contrast(image.pixel(x, y), background) > 1.5)
                right = std::max(right, x);
    }
    return right;
}

} // namespace

class TestWindowOnScreen : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<FakePorts> ports_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<DialogAnswerer> answerer_;
    QString style_;
    QPalette palette_;
    QFont font_;

    MainWindow& w() { return *window_; }
    FormView ui() { return FormView(*window_); }

    // A window without a gauge, its supervision and marquees stopped.
    void make_window() {
        window_ = std::make_unique<MainWindow>(ports_->lister());
        stop_supervision(w());
        hold_marquees(w());
    }

private slots:
    void initTestCase() {
        register_resources();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(dir_.isValid());
        style_ = QApplication::style()->name();
        palette_ = QApplication::palette();
        font_ = QApplication::font();
        qInfo("screen %dx%d, available %dx%d logical pixels, device pixel ratio %g",
              QGuiApplication::primaryScreen()->size().width(),
              QGuiApplication::primaryScreen()->size().height(),
              QGuiApplication::primaryScreen()->availableGeometry().width(),
              QGuiApplication::primaryScreen()->availableGeometry().height(),
              QGuiApplication::primaryScreen()->devicePixelRatio());
    }

    void init() {
        ports_ = std::make_unique<FakePorts>();
        answerer_ = std::make_unique<DialogAnswerer>();
    }

    void cleanup() {
        answerer_.reset();
        if (window_)
            window_->document().is_dirty = false; // nothing may ask while the window goes
        window_.reset();
        ports_.reset();
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }

    void window_lies_on_the_available_screen();
    void page_label_reads_whole_data();
    void page_label_reads_whole();
    void crop_picture_stays_in_its_area_data();
    void crop_picture_stays_in_its_area();
    void menus_open_from_the_keyboard_data();
    void menus_open_from_the_keyboard();
    void menu_letters_pick_entries_data();
    void menu_letters_pick_entries();
    void enter_presses_the_focused_button_data();
    void enter_presses_the_focused_button();
    void focused_selector_is_plainly_marked_data();
    void focused_selector_is_plainly_marked();
    void hidden_upload_reads_whole_data();
    void hidden_upload_reads_whole();
    void page_buttons_look_as_they_work();
    // Installs Qt's translation, as the program does: last.
    void file_dialog_lies_on_the_screen_in_portuguese_data();
    void file_dialog_lies_on_the_screen_in_portuguese();
};

void TestWindowOnScreen::window_lies_on_the_available_screen() {
    make_window();
    // The same window, never shown: nothing has fitted it to a screen.
    const auto twin = std::make_unique<MainWindow>(ports_->lister());
    stop_supervision(*twin);
    hold_marquees(*twin);
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    const QRect available = w().screen()->availableGeometry();
    QVERIFY2(available.contains(w().frameGeometry()),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                            .arg(w().frameGeometry().x())
                            .arg(w().frameGeometry().y())
                            .arg(w().frameGeometry().width())
                            .arg(w().frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    // What the X server shows is the window as it holds it.
    QVERIFY(shows_as_held(w()));
    keep_shot(on_screen(w()));

    auto* area = w().findChild<QScrollArea*>();
    if (available.width() >= DESIGN_SIZE.width() && available.height() >= DESIGN_SIZE.height()) {
        // Room enough: the window is as it always was, to the pixel.
        QCOMPARE(w().size(), DESIGN_SIZE);
        QVERIFY(!area);
        QCOMPARE(w().centralWidget(), ui().centralwidget);
        // Its status bar's size grip comes out when the window shows.
        twin->findChild<QSizeGrip*>()->show();
        QCOMPARE(on_screen(w()), rendered(*twin));
        return;
    }
    // Too small: the window scrolls inside, its content at the size it has
    // in a window of the fixed size.
    QVERIFY(area);
    QCOMPARE(w().centralWidget(), area);
    QCOMPARE(area->widget(), ui().centralwidget);
    twin->ensurePolished();
    twin->layout()->activate();
    QCOMPARE(ui().centralwidget->size(), FormView(*twin).centralwidget->size());
    QVERIFY(w().width() <= DESIGN_SIZE.width() + area->verticalScrollBar()->width());
    // Every widget of the window can be scrolled into view, where the X
    // server shows it as the window holds it.
    const QRect viewport(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
    for (QObject* child : ui().centralwidget->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isHidden())
            continue;
        area->ensureWidgetVisible(widget, 0, 0);
        const QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        // Along each side, the whole widget shows, or it fills the view.
        const auto in_view = [](int from, int length, int view_from, int view_length) {
            return length <= view_length
                       ? from >= view_from && from + length <= view_from + view_length
                       : from <= view_from && from + length >= view_from + view_length;
        };
        QVERIFY2(in_view(shown.x(), shown.width(), viewport.x(), viewport.width()) &&
                     in_view(shown.y(), shown.height(), viewport.y(), viewport.height()),
                 qPrintable(widget->objectName()));
        QVERIFY2(shows_as_held(w()), qPrintable(widget->objectName()));
    }
    // The Tab key scrolls to the widget it reaches.
    area->verticalScrollBar()->setValue(0);
    area->horizontalScrollBar()->setValue(0);
    QVERIFY(show_active(w()));
    ui().checkBox_BoostSensorPresent->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui().checkBox_BoostSensorPresent, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QPushButton* configure = ui().pushButton_ConfigParameters;
    QCOMPARE(QApplication::focusWidget(), configure);
    QVERIFY(viewport.contains(QRect(configure->mapToGlobal(QPoint(0, 0)), configure->size())));
}

void TestWindowOnScreen::page_label_reads_whole_data() {
    QTest::addColumn<qreal>("points"); // the desktop's font size
    QTest::addColumn<int>("page");     // 1-based, of 8; 0: the window has no page yet
    for (const qreal points : {9.0, 10.0, 12.0}) {
        for (const int page : {1, 8})
            QTest::addRow("%g pt, page %d", points, page) << points << page;
        QTest::addRow("%g pt, no page yet", points) << points << 0;
    }
}

// Fusion and a dark palette, as a dark desktop theme gives them, with the
// font sizes desktops use.
void TestWindowOnScreen::page_label_reads_whole() {
    QFETCH(qreal, points);
    QFETCH(int, page);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dark_palette());
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    QApplication::setFont(font);
    make_window();
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    if (page > 0)
        init_pages(w().document(), w().form(), 8, {});
    for (int k = 1; k < page; ++k)
        go_next_page(w().document(), w().form());
    hold_marquees(w());
    QLabel* label = ui().label_SelectedPage;
    const QString text =
        page > 0 ? QStringLiteral("Página %1 de 8").arg(page) : QStringLiteral("Página 1 de 1");
    QCOMPARE(label->text(), text);

    // The text's pixels between the page buttons end where the whole text
    // ends.
    QVERIFY(shows_as_held(w()));
    const QImage shot = on_screen(w());
    keep_shot(shot);
    const QRect band = device_rect(w(), in_window(*label));
    const int from = device_rect(w(), in_window(*ui().pushButton_PrevPage)).right() + 2;
    const int to = device_rect(w(), in_window(*ui().pushButton_NextPage)).left() - 1;
    const QRect ink = QFontMetrics(label->font()).boundingRect(text);
    const int whole_right = qFloor((in_window(*label).x() + ink.right()) * w().devicePixelRatioF());
    const int right = ink_right(shot, from, to, band);
    // Hinting at a fractional scale may end the pixels a little short of
    // the text's measure; a cut takes off at least a glyph.
    QVERIFY2(right >= whole_right - 2 * w().devicePixelRatioF(),
             qPrintable(QStringLiteral("\"%1\" ends at %2, its text at %3")
                            .arg(text)
                            .arg(right)
                            .arg(whole_right)));
    // A text that fits keeps the layout's place.
    if (ink.right() < 81)
        QCOMPARE(label->geometry(), QRect(550, 0, 81, 24));
}

void TestWindowOnScreen::crop_picture_stays_in_its_area_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("tall") << QSize(1080, 1920);
    QTest::newRow("wide") << QSize(1920, 1080);
    QTest::newRow("long strip") << QSize(240, 3000);
    QTest::newRow("small square") << QSize(100, 100);
}

// Two pictures of the same size and different colours: below the picture's
// area the dialog looks the same for both.
void TestWindowOnScreen::crop_picture_stays_in_its_area() {
    QFETCH(QSize, size);
    QImage shots[2];
    qreal ratio = 1.0;
    int k = 0;
    for (const QColor colour : {QColor(Qt::white), QColor(Qt::red)}) {
        CropDialog dialog(picture_file(dir_, size, colour));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect available = dialog.screen()->availableGeometry();
        QVERIFY(available.contains(dialog.frameGeometry()));
        // The hint and both buttons, each reading whole, below the picture.
        auto* hint = dialog.findChild<QLabel*>();
        QVERIFY2(hint, "no hint");
        for (const char* word : {"Arraste", "setas", "roda", "+ / −"})
            QVERIFY2(hint->text().contains(QString::fromUtf8(word), Qt::CaseInsensitive), word);
        QPushButton* cancel = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Cancelar"))
                cancel = button;
        QVERIFY2(cancel, "no Cancelar");
        for (QWidget* part : {static_cast<QWidget*>(hint), static_cast<QWidget*>(dialog.btn_ok),
                              static_cast<QWidget*>(cancel)}) {
            QVERIFY(part->isVisible());
            QVERIFY2(part->width() >= part->sizeHint().width() &&
                         part->height() >= part->sizeHint().height(),
                     qPrintable(part->metaObject()->className()));
            QVERIFY(dialog.rect().contains(in_window(*part)));
            QVERIFY(in_window(*part).top() >= CROP_PICTURE_BOTTOM);
        }
        ratio = dialog.devicePixelRatioF();
        QVERIFY(shows_as_held(dialog));
        shots[k] = on_screen(dialog);
        keep_shot(shots[k++], colour.name());
    }
    QCOMPARE(shots[0].size(), shots[1].size());
    const int first_row = qCeil(CROP_PICTURE_BOTTOM * ratio);
    const QRect below(0, first_row, shots[0].width(), shots[0].height() - first_row);
    QCOMPARE(shots[0].copy(below), shots[1].copy(below));
    // Inside the circle each picture shows.
    const QPoint centre = QPointF(150 * ratio, 140 * ratio).toPoint();
    QCOMPARE(shots[0].pixel(centre), qRgb(255, 255, 255));
    QCOMPARE(shots[1].pixel(centre), qRgb(255, 0, 0));
}

void TestWindowOnScreen::menus_open_from_the_keyboard_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Alt+A") << QStringList{"alt+a"} << "menuArquivo";
    QTest::newRow("Alt+M") << QStringList{"alt+m"} << "menuMemoria";
    QTest::newRow("Alt+J") << QStringList{"alt+j"} << "menuAjuda";
    QTest::newRow("F10") << QStringList{"F10"} << "menuArquivo";
    QTest::newRow("Alt, then M") << QStringList{"alt", "m"} << "menuMemoria";
    QTest::newRow("Alt, then Down") << QStringList{"alt", "Down"} << "menuArquivo";
}

void TestWindowOnScreen::menus_open_from_the_keyboard() {
    QFETCH(QStringList, keys);
    QFETCH(QString, menu);
    make_window();
    QVERIFY(show_active(w()));
    QVERIFY(press_keys(keys));
    QTRY_VERIFY(QApplication::activePopupWidget());
    QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
    QVERIFY(press_keys({QStringLiteral("Escape"), QStringLiteral("Escape")}));
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void TestWindowOnScreen::menu_letters_pick_entries_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog"); // the title of the box or file dialog it opens
    const auto row = [](const char* name, QStringList keys, const char* action,
                        const char* dialog) {
        QTest::newRow(name) << keys << QString::fromLatin1(action) << QString::fromUtf8(dialog);
    };
    row("Arquivo, Novo", {"alt+a", "n"}, "actionNovo", "");
    row("Arquivo, Abrir", {"alt+a", "a"}, "actionAbrir", "Abrir arquivo");
    row("Arquivo, Salvar", {"alt+a", "s"}, "actionSalvar", "Salvar como");
    row("Arquivo, Salvar Como", {"alt+a", "c"}, "actionSalvar_Como", "Salvar como");
    row("Memória, Alterar foto", {"alt+m", "a"}, "actionAlterar_foto", "Erro");
    row("Memória, Resetar PIDs", {"alt+m", "r"}, "actionResetar_PIDs", "Erro");
    row("Memória, Formatar memória", {"alt+m", "f"}, "actionFormatar_memoria", "Erro");
    row("Ajuda, BOOT", {"alt+j", "b"}, "actionBOOT", "DFU");
    row("Ajuda, Sobre", {"alt+j", "s"}, "actionSobre", "Sobre");
}

// A letter of an open menu picks its entry; what the entry opens is titled
// as it always was, without the marks of the letters.
void TestWindowOnScreen::menu_letters_pick_entries() {
    QFETCH(QStringList, keys);
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    make_window();
    QAction* entry = w().findChild<QAction*>(action);
    QVERIFY(entry);
    QSignalSpy triggered(entry, &QAction::triggered);
    answerer_->push_file(QString()); // a file dialog is cancelled
    QVERIFY(show_active(w()));
    QVERIFY(press_keys(keys));
    QTRY_COMPARE(triggered.count(), 1);
    if (dialog.isEmpty()) {
        QCOMPARE(answerer_->count(), 0);
        return;
    }
    QVERIFY(answerer_->wait_for_count(1));
    QCOMPARE(answerer_->last().title, dialog);
    QVERIFY(!answerer_->last().text.contains(u'&'));
}

void TestWindowOnScreen::enter_presses_the_focused_button_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    for (const char* button :
         {"pushButton_NextPage", "pushButton_PrevPage", "pushButton_ConfigParameters"})
        for (const char* key : {"Return", "KP_Enter", "space"})
            QTest::addRow("%s, %s", button, key)
                << QString::fromLatin1(button) << QString::fromLatin1(key);
}

void TestWindowOnScreen::enter_presses_the_focused_button() {
    QFETCH(QString, button);
    QFETCH(QString, key);
    make_window();
    // On the third of five pages, where either page button still has a
    // page to go to after its press.
    init_pages(w().document(), w().form(), 5, {});
    go_next_page(w().document(), w().form());
    go_next_page(w().document(), w().form());
    auto* target = w().findChild<QPushButton*>(button);
    QVERIFY(target);
    QSignalSpy clicked(target, &QPushButton::clicked);
    QVERIFY(show_active(w()));
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    QVERIFY(press_keys({key}));
    QTRY_COMPARE(clicked.count(), 1);
    if (target == ui().pushButton_NextPage)
        QCOMPARE(w().document().current_page, 3);
    else if (target == ui().pushButton_PrevPage)
        QCOMPARE(w().document().current_page, 1);
    else
        QTRY_COMPARE(answerer_->texts(), QStringList{QStringLiteral("Dispositivo não conectado")});
    // Once, and the focus stays on the button (back from the box, if one
    // opened). The window's own focus widget, not the application's: with
    // no window manager on the display nothing activates the window again
    // after a box (Qt 6.8 leaves it inactive; a desktop's manager would).
    QTest::qWait(300);
    QCOMPARE(clicked.count(), 1);
    QTRY_COMPARE(w().focusWidget(), target);
}

void TestWindowOnScreen::focused_selector_is_plainly_marked_data() {
    QTest::addColumn<QString>("before"); // the widget the Tab key leaves
    QTest::addColumn<QString>("selector");
    QTest::addColumn<bool>("dark");
    // From the last button to the last selector.
    const QStringList chain =
        TAB_ORDER.mid(TAB_ORDER.indexOf(QStringLiteral("pushButton_NextPage")));
    for (qsizetype k = 1; k < chain.size(); ++k)
        for (const bool dark : {false, true})
            QTest::addRow("%s, %s palette", qPrintable(chain[k]), dark ? "dark" : "light")
                << chain[k - 1] << chain[k] << dark;
}

// The focus mark, against the same place without the focus, has a contrast
// of at least 3:1 over at least the area of a 2 px line around the box.
void TestWindowOnScreen::focused_selector_is_plainly_marked() {
    QFETCH(QString, before);
    QFETCH(QString, selector);
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(dark_palette());
    make_window();
    // Three pages, so that ">" is a stop of the Tab key.
    init_pages(w().document(), w().form(), 3, {});
    auto* box = w().findChild<AdvancedComboBox*>(selector);
    auto* left = w().findChild<QWidget*>(before);
    QVERIFY(box && left);
    QVERIFY(show_active(w()));
    hold_marquees(w());
    // The keyboard moves the focus, as the styles draw it then.
    left->setFocus(Qt::TabFocusReason);
    QVERIFY(press_keys({QStringLiteral("Tab"), QStringLiteral("shift+Tab")}));
    QTRY_COMPARE(QApplication::focusWidget(), left);
    QVERIFY(shows_as_held(w()));
    const QImage without = on_screen(w());
    QVERIFY(press_keys({QStringLiteral("Tab")}));
    QTRY_COMPARE(QApplication::focusWidget(), box);
    hold_marquees(w());
    QVERIFY(shows_as_held(w()));
    const QImage with = on_screen(w());
    keep_shot(with);

    const qreal ratio = w().devicePixelRatioF();
    const QRect around = device_rect(w(), in_window(*box).adjusted(-6, -6, 6, 6));
    int marked = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (contrast(with.pixel(x, y), without.pixel(x, y)) >= 3.0)
                ++marked;
    const double line = 2 * 2 * (box->width() + box->height()) * ratio * ratio;
    QVERIFY2(
        marked >= line,
        qPrintable(QStringLiteral("%1 pixels marked, a 2 px line has %2").arg(marked).arg(line)));
}

void TestWindowOnScreen::hidden_upload_reads_whole_data() {
    QTest::addColumn<bool>("flash");
    QTest::addColumn<QString>("status"); // the status bar's text, before the percentage
    QTest::newRow("logo") << false << "Enviando imagem";
    QTest::newRow("firmware") << true << "Gravando firmware";
}

// An upload to the gauge simulator, held inside one of its progress reports
// while the X server's pixels are read: its dialog hidden, then brought back
// by Configurar Parâmetros, then the window closed.
void TestWindowOnScreen::hidden_upload_reads_whole() {
    QFETCH(bool, flash);
    QFETCH(QString, status);
    LinkedWindow linked;
    auto rx = std::make_shared<XmodemReceiver>();
    linked.sim.set_transfer_receiver(rx);
    MainWindow& w = linked.w;
    QVERIFY(show_active(w));
    QVERIFY(linked.link());
    hold_marquees(w);
    auto* line = linked.ui.statusbar->findChild<QLabel*>(QStringLiteral("label_TransferStatus"));
    QVERIFY(line);
    const qreal ratio = w.devicePixelRatioF();
    const QRect available = w.screen()->availableGeometry();

    QPointer<XmodemProgressDialog> progress;
    bool checked = false;
    const auto check = [&] {
        // The dialog hidden from its title bar: the window shows the
        // transfer in its status bar, whole.
        QVERIFY(progress && !progress->isVisible());
        QVERIFY(line->isVisible());
        QVERIFY2(line->text().startsWith(status + QStringLiteral(": ")) &&
                     line->text().endsWith(QStringLiteral(" %")),
                 qPrintable(line->text()));
        QVERIFY(shows_as_held(w));
        const QImage window_shot = on_screen(w);
        keep_shot(window_shot, QStringLiteral("status"));
        const QRect band = device_rect(w, in_window(*line));
        const QRect ink = QFontMetrics(line->font()).boundingRect(line->text());
        const int whole_right = qFloor((in_window(*line).x() + ink.right()) * ratio);
        const int from = std::max(0, band.left() - qCeil(2 * ratio));
        const int right = ink_right(window_shot, from, window_shot.width(), band);
        QVERIFY2(right >= whole_right - 2 * ratio,
                 qPrintable(QStringLiteral("\"%1\" ends at %2, its text at %3")
                                .arg(line->text())
                                .arg(right)
                                .arg(whole_right)));
        QVERIFY(w.frameGeometry().contains(QRect(line->mapToGlobal(QPoint(0, 0)), line->size())));

        // Turned away, Configurar Parâmetros brings the dialog back, which
        // says so in its own line, whole, on the screen.
        linked.ui.pushButton_ConfigParameters->click();
        QVERIFY(progress && progress->isVisible());
        QVERIFY(!line->isVisible());
        auto* notice = progress->findChild<QLabel*>(QStringLiteral("label_Notice"));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(),
                 QStringLiteral("Configurar Parâmetros não foi feito: uma transferência está em "
                                "andamento."));
        QVERIFY(QTest::qWaitForWindowExposed(progress));
        QVERIFY(progress->rect().contains(notice->geometry()));
        QVERIFY(notice->height() >= notice->heightForWidth(notice->width()));
        QVERIFY(available.contains(progress->frameGeometry()));
        QVERIFY(shows_as_held(*progress));
        const QImage dialog_shot = on_screen(*progress);
        keep_shot(dialog_shot, QStringLiteral("notice"));
        // Ink in the notice's band, down to its last line of text.
        const QRect text_rows = device_rect(*progress, in_window(*notice));
        const int line_height = qCeil(QFontMetrics(notice->font()).height() * ratio);
        int lowest = -1;
        for (int y = text_rows.top(); y <= text_rows.bottom(); ++y)
            if (ink_right(dialog_shot, text_rows.left(), text_rows.right(), QRect(0, y, 1, 1)) >= 0)
                lowest = y;
        QVERIFY2(
            lowest >= text_rows.bottom() - line_height,
            qPrintable(QStringLiteral("ink to row %1 of %2").arg(lowest).arg(text_rows.bottom())));

        // Hidden again, the window closed: the close asks first, in a box
        // that reads whole while the transfer waits for its answer.
        progress->close();
        answerer_->set_hold(true);
        w.close();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box && box->windowTitle() == QStringLiteral("Transferência em andamento"));
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(available.contains(box->frameGeometry()));
        auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(text && text->height() >= text->heightForWidth(text->width()));
        QVERIFY(shows_as_held(*box));
        keep_shot(on_screen(*box), QStringLiteral("question"));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        for (const QMessageBox::StandardButton role : {QMessageBox::Close, QMessageBox::Cancel}) {
            QAbstractButton* button = box->button(role);
            QVERIFY(button && button->isVisible());
            QVERIFY(button->width() >= button->sizeHint().width());
        }
        QCOMPARE(box->button(QMessageBox::Close)->text(), QStringLiteral("Fechar"));
        QCOMPARE(box->button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));
        box->button(QMessageBox::Cancel)->click();
        answerer_->set_hold(false);
        checked = true;
    };
    if (!flash) {
        answerer_->push_file(picture_file(dir_, QSize(400, 300), QColor(40, 90, 200)));
        answerer_->push_action(QStringLiteral("CropDialog"), [](QDialog* dialog) {
            static_cast<CropDialog*>(dialog)->btn_ok->click();
        });
    }
    answerer_->push_action(QStringLiteral("XmodemProgressDialog"), [&](QDialog* dialog) {
        progress = static_cast<XmodemProgressDialog*>(dialog);
        dialog->close(); // from its title bar: it only hides
    });
    // Checked from a progress report once a good part is through.
    const qint64 blocks = flash ? 1024 : 3600;
    bool started = false;
    QTimer midway;
    connect(&midway, &QTimer::timeout, &midway, [&] {
        if (started || !progress || rx->blocks_accepted() < blocks * 4 / 10)
            return;
        started = true;
        check();
    });
    midway.start(5);
    if (flash) {
        w.session().firmware_bytes = QByteArray(int(blocks) * 32, '\x5A');
        w.start_firmware_update();
    } else {
        linked.ui.actionAlterar_foto->trigger();
    }
    QVERIFY(checked);
    // Kept going: the upload goes through, and the window stays.
    QVERIFY(rx->wait_finished(10000));
    QVERIFY(w.isVisible());
    QVERIFY(!line->isVisible());
    w.document().is_dirty = false; // nothing may ask while the window goes
}

// A button that has no page to go to looks so on the screen: "<" and ">"
// each show one face when they work and another when they don't, at the
// start (no page yet) and at either end of three pages.
void TestWindowOnScreen::page_buttons_look_as_they_work() {
    make_window();
    w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w()));
    QPushButton* buttons[] = {ui().pushButton_PrevPage, ui().pushButton_NextPage};
    const auto faces = [&] {
        hold_marquees(w());
        const bool held = shows_as_held(w());
        const QImage shot = on_screen(w());
        keep_shot(shot, ui().label_SelectedPage->text());
        QList<QImage> out;
        for (QPushButton* button : buttons)
            out << (held ? shot.copy(device_rect(w(), in_window(*button))) : QImage());
        return out;
    };
    const QList<QImage> start = faces();
    QVERIFY(!start[0].isNull());
    QCOMPARE(ui().label_SelectedPage->text(), QStringLiteral("Página 1 de 1"));
    init_pages(w().document(), w().form(), 3, {});
    go_next_page(w().document(), w().form());
    const QList<QImage> middle = faces();
    go_next_page(w().document(), w().form());
    const QList<QImage> last = faces();
    QVERIFY(!middle[0].isNull() && !last[0].isNull());
    QVERIFY(start[0] != middle[0]); // "<" off, then on
    QVERIFY(start[1] != middle[1]); // ">" off, then on
    QCOMPARE(last[0], middle[0]);   // "<" on
    QCOMPARE(last[1], start[1]);    // ">" off again
}

void TestWindowOnScreen::file_dialog_lies_on_the_screen_in_portuguese_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Abrir") << "actionAbrir";
    QTest::newRow("Salvar Como") << "actionSalvar_Como";
}

// Qt's own dialog, as the program shows it where the desktop has none: in
// the folder last used, on the available screen, its file list's columns
// whole where the screen has room, every text Portuguese (test_qt_translation
// walks them all). The picture is kept with the others.
void TestWindowOnScreen::file_dialog_lies_on_the_screen_in_portuguese() {
    QFETCH(QString, action);
    static const bool translated = install_qt_translation(*qApp);
    QVERIFY(translated);
    QTemporaryDir folder;
    QTemporaryDir config;
    QVERIFY(folder.isValid() && config.isValid());
    // The folders this run remembers are its own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("pasta")));
    picture_file(folder, QSize(320, 200), Qt::darkCyan);
    QFile setup(folder.filePath(QStringLiteral("carro.zvcf")));
    QVERIFY(setup.open(QIODevice::WriteOnly) && setup.write("{}") == 2);
    setup.close();
    remember_folder(FileKind::Setup, setup.fileName());
    make_window();
    QVERIFY(show_active(w()));
    QRect placed;
    QRect available;
    QString shown_folder;
    bool listed = false; // the folder's two entries, on the screen
    bool columns_whole = false;
    QStringList labels;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !placed.isNull())
            return;
        dialog->setViewMode(QFileDialog::Detail);
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(tree);
        listed = QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) == 2; },
                                 5000) &&
                 QTest::qWaitForWindowExposed(dialog);
        shown_folder = dialog->directory().absolutePath();
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name)))
                labels << label->text();
        QTest::qWait(300); // the list's last repaint
        columns_whole = tree->header()->length() <= tree->viewport()->width();
        keep_shot(dialog->screen()->grabWindow(0).toImage());
        placed = dialog->frameGeometry();
        available = dialog->screen()->availableGeometry();
        dialog->reject();
    });
    look.start(20);
    w().findChild<QAction*>(action)->trigger();
    look.stop();
    QVERIFY(listed);
    QCOMPARE(shown_folder, folder.path());
    QCOMPARE(labels,
             (QStringList{QStringLiteral("Procurar em:"), QStringLiteral("&Nome do arquivo:"),
                          QStringLiteral("Arquivos do tipo:")}));
    QVERIFY2(available.contains(placed), qPrintable(QStringLiteral("dialog %1,%2 %3x%4 on %5x%6")
                                                        .arg(placed.x())
                                                        .arg(placed.y())
                                                        .arg(placed.width())
                                                        .arg(placed.height())
                                                        .arg(available.width())
                                                        .arg(available.height())));
    // The size, kind and date read whole, unless the dialog is as wide as
    // the screen: then the list scrolls.
    QVERIFY(columns_whole || placed.width() == available.width());
}

// Run by ctest under the offscreen platform, the executable starts Xvfb with
// one screen of the size ZORVEX_TEST_SCREEN names and runs itself there on
// the xcb platform, with the same arguments. Without Xvfb or xdotool it
// skips (exit 77).
int main(int argc, char** argv) {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")) {
        QCoreApplication app(argc, argv);
        if (const QString why = VirtualDisplay::missing({QStringLiteral("xdotool")});
            !why.isEmpty()) {
            qInfo("SKIP: %s", qPrintable(why));
            return 77;
        }
        QSize size(1280, 1024);
        if (const QString screen = qEnvironmentVariable("ZORVEX_TEST_SCREEN"); !screen.isEmpty())
            size = QSize(screen.section(u'x', 0, 0).toInt(), screen.section(u'x', 1, 1).toInt());
        VirtualDisplay display(size);
        if (display.name().isEmpty()) {
            qCritical("Xvfb did not start");
            return 1;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
            return 1;
        return child.exitCode();
    }
    // The X11 image transport the programs choose.
    std::optional<PlainX11Images> images(std::in_place);
    QApplication app(argc, argv);
    images.reset();
    TestWindowOnScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_on_screen.moc"
