// The main window as built at start-up: layout, menus, pictures, the About
// box, and the state before any gauge is found.
#include "app/zorvex_connect.h"
#include "common/build_settings.h"
#include "simulator/fake_ports.h"
#include "support/captions.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"

#include <QImageReader>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

// Builds a new main window in each test that needs one and compares what it finds with fixed
// expectations: texts, rectangles, child order, timers, signals and pixels. FormView reaches the
// widgets by name, and FakePorts supplies the port lister the window is built with. Tests that
// depend on stacking, focus or drawing show the window and wait until it is exposed; the others
// inspect it unshown. Several tests lean on the same facts, so a change to the order in which
// widgets are created, or to a rectangle, can break more than one.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, ahead of the first test, so the windows and the ":/Images" paths
    // read later find their resources registered.
    void initTestCase() { register_resources(); }
    void startup_state();
    void fixed_size();
    void menus();
    // Qt Test runs central_widgets once for each row added by the slot of the same name ending in
    // _data.
    void central_widgets_data();
    void central_widgets();
    void creation_order();
    void hidden_button_takes_clicks_at_the_right_end_of_the_lines();
    void captions_on_the_picture_readable_on_a_dark_palette_data();
    void captions_on_the_picture_readable_on_a_dark_palette();
    void return_in_a_field_presses_no_button();
    void boost_options_are_one_exclusive_set();
    void pictures();
    void about_box();
    void wiring_order_options_before_mark_mark_before_flex();
};

// Qt timers fire only from an event loop, and this test enters none itself, so what it checks is
// the state the constructor leaves.
void TestMainWindow::startup_state() {
    // Declared before the window, so it is destroyed after it and outlives the lister's user.
    FakePorts ports;
    MainWindow w(ports.lister());
    QCOMPARE(w.windowTitle(), QStringLiteral("Zorvex Connect"));
    QCOMPARE(FormView(w).label_DeviceConnected->text(), QStringLiteral("Desconectado"));
    QCOMPARE(FormView(w).label_LedUsbConection->styleSheet(), QString::fromLatin1(LED_RED));
    QVERIFY(QString::fromLatin1(LED_RED).contains("background-color: #c0392b;"));
    QVERIFY(QString::fromLatin1(LED_GREEN).contains("background-color: #27ae60;"));
    // A radius of 7 is half the label's 14 by 14 pixels, which turns the square into a round lamp.
    QVERIFY(QString::fromLatin1(LED_GREEN).contains("border-radius: 7px;"));
    // No page yet: the selectors edit what becomes page 1, and neither page
    // button has a page to go to.
    QCOMPARE(FormView(w).label_SelectedPage->text(), QStringLiteral("Página 1 de 1"));
    QVERIFY(!FormView(w).pushButton_PrevPage->isEnabled());
    QVERIFY(!FormView(w).pushButton_NextPage->isEnabled());
    for (QLineEdit* field :
         {FormView(w).lineEdit_PagesNumber, FormView(w).lineEdit_RpmShiftlight,
          FormView(w).lineEdit_TurboPressAlert, FormView(w).lineEdit_HallmeterRichValue,
          FormView(w).lineEdit_HallmeterLeanValue})
        QCOMPARE(field->text(), QString());
    QCOMPARE(FormView(w).label_FirmwareVersion->text(), QStringLiteral("Software do aparelho:"));
    QCOMPARE(FormView(w).label_SerialNumber->text(), QStringLiteral("Número de série:"));
    QVERIFY(!w.session().serial);
    QVERIFY(!w.session().current_com);
    // Unset is not the same as an empty set: the wiring test below assigns an empty set to get
    // past this state.
    QVERIFY(!w.session().available_pids);
    // The count is 0 although the label already reads "1 de 1": the label shows the page being
    // edited, which isn't stored yet.
    QCOMPARE(w.document().page_qtd, 0);
    QCOMPARE(w.document().current_page, 0);
    QVERIFY(w.document().screens_cache.empty());
    QVERIFY(!w.document().is_dirty);
    // The five keys exist from the start and only their values are missing.
    QCOMPARE(w.session().pid_masks_hex.size(), size_t(5));
    for (const auto& [key, value] : w.session().pid_masks_hex)
        QVERIFY2(!value, qPrintable(key));
    QCOMPARE(w.session().timer->interval(), 1000);
    QCOMPARE(w.session().serial_timer->interval(), 50);
    // Without a gauge the search runs alone; the poll starts with a link.
    QVERIFY(w.session().timer->isActive());
    QVERIFY(!w.session().serial_timer->isActive());
    // The timers belong to the window through its session.
    QCOMPARE(w.session().timer->parent(), &w.session());
    // Qt deletes children with their parent, so the session goes with the window and the timers go
    // with the session.
    QCOMPARE(w.session().parent(), &w);
    QVERIFY(!FormView(w).checkBox_BoostSensorPresent->isChecked());
    // The options start enabled although the box above them is unchecked; they are disabled only
    // once the box has been checked and unchecked, as the wiring test does.
    QVERIFY(FormView(w).radioButton_Boost3barOption->isEnabled());
}

void TestMainWindow::fixed_size() {
    FakePorts ports;
    MainWindow w(ports.lister());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(789, 492));
    QCOMPARE(w.minimumSize(), QSize(789, 492));
    QCOMPARE(w.maximumSize(), QSize(789, 492));
    // QWidget::resize keeps within the minimum and maximum size, so with both equal a request for
    // 1000 by 700 changes nothing.
    w.resize(1000, 700);
    QCOMPARE(w.size(), QSize(789, 492));
}

// The captions read as laid out; each carries a mnemonic letter, one letter
// for one title or entry within its menu bar or menu.
void TestMainWindow::menus() {
    FakePorts ports;
    MainWindow w(ports.lister());
    QStringList titles;
    QList<QStringList> entries;
    // Letters are joined in menu order, so one string comparison checks both which letter an entry
    // has and where it stands.
    QString title_letters;
    QStringList entry_letters;
    for (QAction* action : FormView(w).menubar->actions()) {
        titles << without_mnemonic(action->text());
        title_letters += mnemonic_of(action->text());
        QStringList captions;
        QString letters;
        for (QAction* entry : action->menu()->actions()) {
            captions << without_mnemonic(entry->text());
            letters += mnemonic_of(entry->text());
        }
        entries << captions;
        entry_letters << letters;
    }
    QCOMPARE(titles, (QStringList{"Arquivo", "Ajuda", "Memória"}));
    QCOMPARE(entries[0], (QStringList{"Novo", "Abrir", "Salvar", "Salvar Como"}));
    QCOMPARE(entries[1], (QStringList{"BOOT", "Sobre"}));
    QCOMPARE(entries[2], (QStringList{"Alterar foto", "Resetar PIDs", "Formatar memória"}));
    QCOMPARE(title_letters, QStringLiteral("ajm"));
    // One string for each menu: Salvar holds "s" in the first, so Salvar Como takes "c". A letter
    // may repeat between menus, as "a" does here and in the title letters.
    QCOMPARE(entry_letters, (QStringList{"nasc", "bs", "arf"}));
    QCOMPARE(FormView(w).menubar->geometry().height(), 26);
    // Only the four file actions have shortcuts (test_window_access).
    for (QAction* action : w.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2((action->shortcut().isEmpty() !=
                  entries[0].contains(without_mnemonic(action->text()))) &&
                     !action->isCheckable(),
                 qPrintable(action->text()));
}

// Each row gives a widget's object name, exact class, rectangle in the central widget and caption.
// verticalLayoutWidget has no row because its size comes from its layout.
void TestMainWindow::central_widgets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    // The name doubles as the row's tag, so a failure names its widget. Captions go through
    // fromUtf8 for their accented letters.
    const auto row = [](const char* name, const char* cls, QRect g, const char* caption = "") {
        QTest::newRow(name) << QString(name) << QString(cls) << g << QString::fromUtf8(caption);
    };
    // The label is 351 by 351 while its picture is 350 by 336; the picture is shown unscaled, as
    // the pictures test checks.
    row("label", "QLabel", {410, 20, 351, 351});
    row("pushButton_ConfigParameters", "QPushButton", {20, 400, 151, 28}, "Configurar Parâmetros");
    row("comboBox_ExternArc", "AdvancedComboBox", {520, 100, 131, 22});
    row("comboBox_LeftSuperiorQuadrant", "AdvancedComboBox", {480, 200, 101, 22});
    row("comboBox_RightSuperiorQuadrant", "AdvancedComboBox", {590, 200, 101, 22});
    row("comboBox_LeftInferiorQuadrant", "AdvancedComboBox", {490, 250, 91, 22});
    row("comboBox_RightInferiorQuadrant", "AdvancedComboBox", {590, 250, 91, 22});
    row("label_FirmwareVersion", "QLabel", {400, 400, 361, 20}, "Software do aparelho:");
    row("label_SerialNumber", "QLabel", {400, 420, 371, 20}, "Número de série:");
    row("gridLayoutWidget", "QWidget", {10, 20, 341, 151});
    row("comboBox_MainQuadrant", "AdvancedComboBox", {520, 160, 131, 22});
    row("label_Arc", "QLabel", {565, 75, 40, 22}, "Arco ");
    row("label_Arc_2", "QLabel", {555, 130, 60, 22}, "Principal");
    row("label_LedUsbConection", "QLabel", {400, 380, 14, 14});
    row("label_DeviceConnected", "QLabel", {420, 380, 131, 20}, "Desconectado");
    row("pushButton_NextPage", "QPushButton", {650, 0, 41, 28}, ">");
    row("pushButton_PrevPage", "QPushButton", {490, 0, 41, 28}, "<");
    row("label_SelectedPage", "QLabel", {550, 0, 81, 24}, "Página 1 de 1");
    // Covers x 670 to 762 and y 410 to 430, over the right ends of the firmware and serial number
    // lines, and has no caption.
    row("pushButton_PIDs", "QPushButton", {670, 410, 93, 21});
}

void TestMainWindow::central_widgets() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    FakePorts ports;
    MainWindow w(ports.lister());
    // Looks at direct children only, so a widget of the same name nested deeper doesn't satisfy
    // the row.
    auto* widget = FormView(w).centralwidget->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget);
    // The meta-object gives the most derived class that declares Q_OBJECT, so a plain QComboBox in
    // place of an AdvancedComboBox fails.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // The vertical layout sizes its own widget; everything else sits where laid out.
    QCOMPARE(widget->geometry(), geometry);
    // Only labels and buttons have their caption compared; for the selectors and the layout's
    // widget the empty caption in the row goes unused.
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), caption);
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), caption);
}

// Creation order matters to Qt twice: a sibling created later lies above earlier ones where they
// overlap, and the default tab order follows it. pushButton_PIDs comes last, which puts it over
// the two text lines.
void TestMainWindow::creation_order() {
    FakePorts ports;
    MainWindow w(ports.lister());
    QStringList names;
    for (QObject* child : FormView(w).centralwidget->children())
        if (child->isWidgetType())
            names << child->objectName();
    QCOMPARE(names, (QStringList{"label",
                                 "pushButton_ConfigParameters",
                                 "comboBox_ExternArc",
                                 "comboBox_LeftSuperiorQuadrant",
                                 "comboBox_RightSuperiorQuadrant",
                                 "comboBox_LeftInferiorQuadrant",
                                 "comboBox_RightInferiorQuadrant",
                                 "label_FirmwareVersion",
                                 "label_SerialNumber",
                                 "gridLayoutWidget",
                                 "verticalLayoutWidget",
                                 "comboBox_MainQuadrant",
                                 "label_Arc",
                                 "label_Arc_2",
                                 "label_LedUsbConection",
                                 "label_DeviceConnected",
                                 "pushButton_NextPage",
                                 "pushButton_PrevPage",
                                 "label_SelectedPage",
                                 "pushButton_PIDs"}));
    QStringList grid;
    for (QObject* child : FormView(w).gridLayoutWidget->children())
        if (child->isWidgetType())
            grid << child->objectName();
    // This order differs from the one on screen, because the grid places each widget by its cell;
    // the positions are checked separately below.
    QCOMPARE(grid, (QStringList{"label_HallmeterLeanValue", "lineEdit_HallmeterRichValue",
                                "lineEdit_PagesNumber", "lineEdit_TurboPressAlert",
                                "lineEdit_HallmeterLeanValue", "label_HallmeterRichValue",
                                "label_RpmShiftlight", "label_TurboPressAlert",
                                "lineEdit_RpmShiftlight", "label_PagesNumber"}));
    // Arguments are row, then column: column 0 holds the captions and column 1 the fields.
    QCOMPARE(FormView(w).gridLayout->itemAtPosition(2, 0)->widget(),
             FormView(w).label_TurboPressAlert);
    QCOMPARE(FormView(w).gridLayout->itemAtPosition(0, 1)->widget(),
             FormView(w).lineEdit_PagesNumber);
    QCOMPARE(FormView(w).label_HallmeterLeanValue->text(),
             QStringLiteral("Hallmeter mistura pobre:"));
    QCOMPARE(FormView(w).label_PagesNumber->text(), QStringLiteral("Páginas:"));
    QCOMPARE(FormView(w).label_TurboPressAlert->text(), QStringLiteral("Alerta pressão de turbo:"));
    QCOMPARE(FormView(w).checkBox_ZeroPeakTurbo->text(),
             QStringLiteral("Zerar pico de turbo ao ligar"));
    QCOMPARE(FormView(w).radioButton_BoostX300Option->text(), QStringLiteral("Sensor X300"));
    QCOMPARE(FormView(w).verticalLayout_2->contentsMargins().left(), 21);
    QCOMPARE(FormView(w).verticalLayout_2->spacing(), 0);
    QCOMPARE(FormView(w).label_Arc->font().pointSize(), 10);
    QCOMPARE(FormView(w).label_Arc->alignment(), Qt::AlignCenter);
    // Text and background colours are both fixed, so neither follows the desktop's palette.
    QCOMPARE(FormView(w).label_Arc->styleSheet(),
             QStringLiteral("background-color: rgb(255, 255, 255); color: rgb(0, 0, 0);"));
    QVERIFY(FormView(w).pushButton_PIDs->isFlat());
    // Qt lets Return press a default button only inside a dialog; the test of Return in a field
    // checks that this window keeps to that.
    QVERIFY(FormView(w).pushButton_PIDs->isDefault());
    QCOMPARE(FormView(w).lineEdit_PagesNumber->sizePolicy().horizontalPolicy(),
             QSizePolicy::Expanding);
    QCOMPARE(FormView(w).label_PagesNumber->sizePolicy().horizontalPolicy(),
             QSizePolicy::Preferred);
    QCOMPARE(FormView(w).label_LedUsbConection->sizePolicy().verticalPolicy(),
             QSizePolicy::Expanding);
}

void TestMainWindow::captions_on_the_picture_readable_on_a_dark_palette_data() {
    QTest::addColumn<QString>("caption");
    QTest::newRow("Arco") << QStringLiteral("label_Arc");
    QTest::newRow("Principal") << QStringLiteral("label_Arc_2");
}

void TestMainWindow::captions_on_the_picture_readable_on_a_dark_palette() {
    // A dark desktop theme: light text on dark windows. The captions keep
    // their white background, so their text must be dark whatever the palette.
    QFETCH(QString, caption);
    // The palette belongs to the whole application, so the old one is kept to be put back for the
    // tests that follow.
    const QPalette before = QApplication::palette();
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    FakePorts ports;
    // Built after the dark palette is set, as at a start under a dark theme, and held by pointer
    // so it can be destroyed before the palette is restored.
    auto w = std::make_unique<MainWindow>(ports.lister());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QImage shot = w->findChild<QLabel*>(caption)->grab().toImage();
    w.reset();
    // Restored ahead of the checks on the picture, because a failed check returns from the test at
    // once.
    QApplication::setPalette(before);

    // The corner lies outside the centred text, so it shows the background.
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::white));
    int dark_pixels = 0;
    // Starts at the brightest gray value, so any darker pixel lowers it.
    int darkest = 255;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const int gray = qGray(shot.pixel(x, y));
            darkest = std::min(darkest, gray);
            // The comparison adds 1 for each pixel in the darker half of the range and 0
            // otherwise.
            dark_pixels += gray < 128;
        }
    // Two conditions: a gray below 64 shows that the text is really dark and not just a tint at
    // its edges, and 20 dark pixels show strokes instead of a stray dot. White text on white would
    // give a darkest value of 255 and a count of 0.
    QVERIFY2(darkest < 64 && dark_pixels >= 20,
             qPrintable(QString("darkest %1, %2 dark pixels").arg(darkest).arg(dark_pixels)));
}

void TestMainWindow::hidden_button_takes_clicks_at_the_right_end_of_the_lines() {
    FakePorts ports;
    MainWindow w(ports.lister());
    // childAt finds visible children only, so the window has to be shown first.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* central = FormView(w).centralwidget;
    // The button starts at 670,410 and measures 93 by 21, so its last pixel is 762,430. Both
    // corners must hit the button, while 669,410, one pixel to the left, must still hit the
    // firmware line.
    QCOMPARE(central->childAt(670, 410), FormView(w).pushButton_PIDs);
    QCOMPARE(central->childAt(762, 430), FormView(w).pushButton_PIDs);
    QCOMPARE(central->childAt(669, 410), FormView(w).label_FirmwareVersion);
    QCOMPARE(central->childAt(600, 425), FormView(w).label_SerialNumber);
    // The selectors lie over the picture and take its clicks.
    QCOMPARE(central->childAt(530, 110), FormView(w).comboBox_ExternArc);
}

void TestMainWindow::return_in_a_field_presses_no_button() {
    FakePorts ports;
    MainWindow w(ports.lister());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The spies are connected before the keys are sent, so no click can be missed.
    QSignalSpy save(FormView(w).pushButton_ConfigParameters, &QPushButton::clicked);
    QSignalSpy masks(FormView(w).pushButton_PIDs, &QPushButton::clicked);
    FormView(w).lineEdit_RpmShiftlight->setFocus();
    QTest::keyClick(FormView(w).lineEdit_RpmShiftlight, Qt::Key_Return);
    // Key_Enter is the keypad's key and Key_Return the main one; Qt reports them separately, so
    // each is tried.
    QTest::keyClick(FormView(w).lineEdit_TurboPressAlert, Qt::Key_Enter);
    QCOMPARE(save.count(), 0);
    QCOMPARE(masks.count(), 0);
}

void TestMainWindow::boost_options_are_one_exclusive_set() {
    FakePorts ports;
    MainWindow w(ports.lister());
    auto* bar3 = FormView(w).radioButton_Boost3barOption;
    auto* bar5 = FormView(w).radioButton_Boost5barOption;
    bar3->setChecked(true);
    // In an exclusive set a checked button is left only by checking another one, so bar3 stays on
    // until bar5 is checked.
    bar3->setChecked(false); // a program-made uncheck has no effect
    QVERIFY(bar3->isChecked());
    bar5->setChecked(true);
    QVERIFY(!bar3->isChecked());
    QVERIFY(bar5->isChecked());
    FormView(w).checkBox_FlexSensorPresent->setChecked(true);
    QVERIFY(bar5->isChecked()); // check boxes are not part of the set
}

void TestMainWindow::pictures() {
    // A QImageReader is used here because, unlike QImage, it can also tell how many pictures the
    // icon file holds.
    QImageReader icon(QStringLiteral(":/Images/icon.ico"));
    const QImage image = icon.read();
    QVERIFY2(!image.isNull(), qPrintable(icon.errorString()));
    QCOMPARE(image.size(), QSize(256, 256));
    QCOMPARE(icon.imageCount(), 1);
    QVERIFY(image.hasAlphaChannel());

    const QImage face(QStringLiteral(":/Images/K7Q4X.png"));
    QCOMPARE(face.size(), QSize(350, 336));
    QVERIFY(face.hasAlphaChannel());

    FakePorts ports;
    MainWindow w(ports.lister());
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(FormView(w).label->pixmap().size(), QSize(350, 336));
    // Without scaling, the label draws the picture at its own 350 by 336 pixels.
    QVERIFY(!FormView(w).label->hasScaledContents());
}

void TestMainWindow::about_box() {
    FakePorts ports;
    MainWindow w(ports.lister());
    const QString url = QString::fromUtf8(ZORVEX_WEBSITE_URL);
    // The second round shows that the box opens again, with the same content, after it has been
    // closed.
    for (int round = 0; round < 2; ++round) {
        // Read everything, close the box, then check: a failed check inside
        // the box's event loop would leave it open.
        QString title, text;
        // The starting values differ from those expected, so a value that was never read can't
        // pass for a right one.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextInteractionFlags flags;
        QMessageBox::StandardButtons buttons;
        bool external_links = false;
        bool seen = false;
        // Queued before the trigger, because the trigger doesn't return until the box closes; the
        // timer fires inside the box's own event loop. The locals captured by reference are still
        // alive then.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = true;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            format = box->textFormat();
            flags = box->textInteractionFlags();
            buttons = box->standardButtons();
            // This is the name Qt itself gives the label holding the box's text. If it isn't
            // found, external_links stays false and the check below fails.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            external_links = label && label->openExternalLinks();
            // Ends the box's loop and lets the trigger return, so it comes after everything has
            // been read.
            box->button(QMessageBox::Ok)->click();
        });
        FormView(w).actionSobre->trigger();
        QVERIFY(seen);
        QCOMPARE(title, QStringLiteral("Sobre"));
        QCOMPARE(icon, QMessageBox::Information);
        QCOMPARE(format, Qt::RichText);
        QCOMPARE(text, QStringLiteral("<b>Zorvex Connect</b><br>Versão 1.9.2<br><br>"
                                      "Desenvolvido por Zorvex Racing<br><br><a href='") +
                           url + "'>" + url + "</a>");
        QCOMPARE(flags, Qt::TextInteractionFlags(Qt::TextBrowserInteraction));
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(external_links);
    }
}

// Qt calls the slots of a signal in the order they were connected. The test takes a sample at the
// moment the mark changes the title, and so sees which handlers have already run.
void TestMainWindow::wiring_order_options_before_mark_mark_before_flex() {
    FakePorts ports;
    MainWindow w(ports.lister());
    auto* boost = FormView(w).checkBox_BoostSensorPresent;
    boost->setChecked(true);
    // The options are enabled at the start, so the box is switched on and off once to get them
    // disabled; otherwise their being enabled at the mark would prove nothing.
    boost->setChecked(false); // options disabled again
    QVERIFY(!FormView(w).radioButton_Boost3barOption->isEnabled());
    // An empty set instead of an unset one, so that 82 can be looked up and its absence is a real
    // answer.
    w.session().available_pids = std::set<int>{};
    w.document().is_dirty = false;
    // The toggles above left the mark in the title. windowTitleChanged is emitted only when the
    // text changes, so without this the next mark would go unnoticed.
    w.update_window_title();

    // The unsaved mark shows in the title; what the other handlers have done
    // by then tells the order of the connections.
    bool options_enabled_at_mark = false;
    // Starts false, so it can be true later only if the title changed while the options were
    // enabled.
    bool ethanol_at_mark = true;
    connect(&w, &QWidget::windowTitleChanged, [&] {
        options_enabled_at_mark = FormView(w).radioButton_Boost3barOption->isEnabled();
        // The set is tested before it is dereferenced, and count gives 1 or 0 for 82.
        ethanol_at_mark = w.session().available_pids && w.session().available_pids->count(82);
    });
    boost->setChecked(true);
    QVERIFY(options_enabled_at_mark); // enabling the options comes first
    QVERIFY(w.document().is_dirty);

    w.document().is_dirty = false;
    // Takes the mark out of the title again, so that the flex box's mark is a change too; the
    // sampling lambda also runs for this one.
    w.update_window_title();
    // Both handlers run before setChecked returns: the mark changes the title while 82 is still
    // missing, then 82 joins the set, as the two checks below show.
    FormView(w).checkBox_FlexSensorPresent->setChecked(true);
    QVERIFY(!ethanol_at_mark); // the mark comes before the flex handler
    QVERIFY(w.session().available_pids->count(82));
}

// Supplies main with a QApplication and runs the slots. The moc output is included after it
// because a Q_OBJECT class defined in a .cpp has its meta-object code there.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
