// The main window without a mouse: the names a screen reader reads from the
// widgets' accessible interfaces (the status light's following the link), the
// order of the Tab key, the shortcuts of the setup-file actions, the keys that
// open the menus and press the buttons, given as key events to the shown
// window. (test_window_on_screen gives the same keys through an X server.)
#include "app/zorvex_page_view.h"
#include "app/zorvex_read_handler.h"
#include "files/zvcf_file.h"
#include "support/captions.h"
#include "support/document_fixture.h"
#include "support/tab_order.h"
#include "support/window_fixtures.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

QAccessibleInterface* accessible(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("%s has no accessible interface", qPrintable(object->objectName()));
    return iface;
}

QString accessible_name(QObject* object) {
    return accessible(object)->text(QAccessible::Name);
}

bool takes_tab(const QWidget* widget, const QWidget* window) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isVisibleTo(window);
}

// The focus chain from `start` once round, keeping the widgets Tab stops at.
QStringList tab_chain(QWidget* window, QWidget* start, bool forward) {
    QStringList names;
    QWidget* widget = start;
    do {
        if (takes_tab(widget, window))
            names << widget->objectName();
        widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain();
    } while (widget != start && names.size() <= 100);
    return names;
}

void press(QKeyCombination keys) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
}

bool show_active(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class TestWindowAccess : public QObject, DocumentFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        register_resources();
        init_test_case();
    }
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void accessible_names_data();
    void accessible_names();
    void fields_are_labelled_by_their_captions();
    void selectors_read_out_their_entry();
    void status_light_name_follows_the_link();
    void tab_chain_follows_the_layout();
    void tab_key_walks_the_chain();
    void shortcuts_are_the_standard_keys();
    void shortcuts_trigger_their_actions_data();
    void shortcuts_trigger_their_actions();
    void save_shortcut_takes_a_typed_page_count();
    void menus_read_without_their_letter_marks();
    void keys_open_the_menus_data();
    void keys_open_the_menus();
    void enter_presses_a_focused_button_data();
    void enter_presses_a_focused_button();
    void written_page_count_stays_when_the_focus_moves_on();
};

void TestWindowAccess::accessible_names_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("name");
    const auto row = [](const char* widget, const char* name) {
        QTest::newRow(widget) << QString::fromLatin1(widget) << QString::fromUtf8(name);
    };
    row("lineEdit_PagesNumber", "Páginas");
    row("lineEdit_RpmShiftlight", "RPM ShiftLight");
    row("lineEdit_TurboPressAlert", "Alerta pressão de turbo");
    row("lineEdit_HallmeterRichValue", "Hallmeter mistura rica");
    row("lineEdit_HallmeterLeanValue", "Hallmeter mistura pobre");
    row("comboBox_ExternArc", "Arco");
    row("comboBox_MainQuadrant", "Principal");
    row("comboBox_LeftSuperiorQuadrant", "Quadrante superior esquerdo");
    row("comboBox_RightSuperiorQuadrant", "Quadrante superior direito");
    row("comboBox_LeftInferiorQuadrant", "Quadrante inferior esquerdo");
    row("comboBox_RightInferiorQuadrant", "Quadrante inferior direito");
    row("label_LedUsbConection", "Luz de status: desconectado");
    row("label", "Mostrador do K7Q4X");
    row("pushButton_PrevPage", "Página anterior");
    row("pushButton_NextPage", "Próxima página");
    row("pushButton_PIDs", "Máscaras de PIDs");
    // Widgets with a caption of their own keep it as their name.
    row("pushButton_ConfigParameters", "Configurar Parâmetros");
    row("checkBox_BoostSensorPresent", "Sensor boost presente");
    row("radioButton_Boost3barOption", "Sensor 3bar");
    row("label_DeviceConnected", "Desconectado");
}

void TestWindowAccess::accessible_names() {
    QFETCH(QString, widget);
    QFETCH(QString, name);
    QWidget* found = w().findChild<QWidget*>(widget);
    QVERIFY(found);
    QCOMPARE(accessible_name(found), name);
}

void TestWindowAccess::fields_are_labelled_by_their_captions() {
    const FormView v = ui();
    const std::pair<QLabel*, QWidget*> pairs[] = {
        {v.label_PagesNumber, v.lineEdit_PagesNumber},
        {v.label_RpmShiftlight, v.lineEdit_RpmShiftlight},
        {v.label_TurboPressAlert, v.lineEdit_TurboPressAlert},
        {v.label_HallmeterRichValue, v.lineEdit_HallmeterRichValue},
        {v.label_HallmeterLeanValue, v.lineEdit_HallmeterLeanValue},
        {v.label_Arc, v.comboBox_ExternArc},
        {v.label_Arc_2, v.comboBox_MainQuadrant}};
    for (const auto& [caption, widget] : pairs) {
        QList<QAccessibleInterface*> labels;
        for (const auto& [other, relation] : accessible(widget)->relations(QAccessible::Label))
            labels << other;
        QVERIFY2(labels.contains(accessible(caption)), qPrintable(widget->objectName()));
    }
    // The captions read as before.
    QCOMPARE(v.label_PagesNumber->text(), QStringLiteral("Páginas:"));
    QCOMPARE(v.label_Arc->text(), QStringLiteral("Arco "));
}

// Named by its caption, a selector still reads out the entry it shows: as its
// value, and as its text (what a screen reader speaks as a combo box's value).
void TestWindowAccess::selectors_read_out_their_entry() {
    const FormView v = ui();
    set_combobox_by_pid(v.comboBox_LeftInferiorQuadrant, 12);
    for (QComboBox* combo : v.slot_combos()) {
        QAccessibleInterface* iface = accessible(combo);
        QCOMPARE(iface->role(), QAccessible::ComboBox);
        QVERIFY(!combo->currentText().isEmpty());
        QCOMPARE(iface->text(QAccessible::Value), combo->currentText());
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), combo->currentText());
        // Its popup list is its one child.
        QCOMPARE(iface->childCount(), 1);
        QCOMPARE(iface->child(0)->object(), combo->view());
        QCOMPARE(iface->indexOfChild(iface->child(0)), 0);
    }
    QCOMPARE(v.comboBox_LeftInferiorQuadrant->currentText(), QStringLiteral("Rotação do Motor"));
    // Its action opens the list, as Alt+Down would.
    QAccessibleInterface* arc = accessible(v.comboBox_ExternArc);
    QVERIFY(show_active(w()));
    arc->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(v.comboBox_ExternArc->view()->isVisible());
    QVERIFY(arc->state().expanded);
    arc->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(!v.comboBox_ExternArc->view()->isVisible());
}

void TestWindowAccess::status_light_name_follows_the_link() {
    QLabel* light = ui().label_LedUsbConection;
    connect_gauge();
    QCOMPARE(ui().label_DeviceConnected->text(), QStringLiteral("Conectado"));
    QCOMPARE(accessible_name(light), QStringLiteral("Luz de status: conectado"));

    ports_->remove(sim_->device());
    QVERIFY(GaugeSimulator::wait_until([this] { return !w().session().serial; }, 5000));
    QCOMPARE(ui().label_DeviceConnected->text(), QStringLiteral("Desconectado"));
    QCOMPARE(accessible_name(light), QStringLiteral("Luz de status: desconectado"));
}

void TestWindowAccess::tab_chain_follows_the_layout() {
    QWidget* start = ui().lineEdit_PagesNumber;
    QCOMPARE(tab_chain(&w(), start, true), TAB_ORDER);
    QStringList backwards = TAB_ORDER.mid(1);
    std::reverse(backwards.begin(), backwards.end());
    backwards.prepend(TAB_ORDER.first());
    QCOMPARE(tab_chain(&w(), start, false), backwards);
    // The flat button nobody sees is never the focus.
    QCOMPARE(ui().pushButton_PIDs->focusPolicy(), Qt::NoFocus);
}

// The boost options are one stop of the Tab key, as Qt makes a group of
// options (its first); the arrow keys move between them.
void TestWindowAccess::tab_key_walks_the_chain() {
    QStringList stops = TAB_ORDER;
    stops.removeOne(QStringLiteral("radioButton_Boost5barOption"));
    stops.removeOne(QStringLiteral("radioButton_BoostX300Option"));
    // On the second of three pages, where both page buttons have a page to
    // go to.
    init_pages(w().document(), w().form(), 3, {});
    go_next_page(w().document(), w().form());
    QVERIFY(show_active(w()));
    // The window starts in its first field.
    QCOMPARE(QApplication::focusWidget(), ui().lineEdit_PagesNumber);
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < stops.size(); ++i) {
        press(QKeyCombination(Qt::Key_Tab));
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, stops);
    press(QKeyCombination(Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), ui().lineEdit_PagesNumber);
    press(QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab));
    QCOMPARE(QApplication::focusWidget(), ui().comboBox_RightInferiorQuadrant);

    ui().radioButton_Boost3barOption->setFocus();
    press(QKeyCombination(Qt::Key_Down));
    QCOMPARE(QApplication::focusWidget(), ui().radioButton_Boost5barOption);
    press(QKeyCombination(Qt::Key_Down));
    QCOMPARE(QApplication::focusWidget(), ui().radioButton_BoostX300Option);
}

void TestWindowAccess::shortcuts_are_the_standard_keys() {
    const FormView v = ui();
    QCOMPARE(v.actionNovo->shortcuts(), QKeySequence::keyBindings(QKeySequence::New));
    QCOMPARE(v.actionAbrir->shortcuts(), QKeySequence::keyBindings(QKeySequence::Open));
    QCOMPARE(v.actionSalvar->shortcuts(), QKeySequence::keyBindings(QKeySequence::Save));
    // Where the platform names no Save As keys, the ones GNOME and macOS name.
    const QList<QKeySequence> save_as = QKeySequence::keyBindings(QKeySequence::SaveAs);
    QCOMPARE(v.actionSalvar_Como->shortcuts(),
             save_as.isEmpty() ? QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+S"))}
                               : save_as);
    // The menu shows them, as a screen reader reads the entries too.
    QAccessibleInterface* menu = accessible(v.menuArquivo);
    QCOMPARE(menu->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QAction* action = v.menuArquivo->actions()[i];
        QVERIFY(!action->shortcut().isEmpty());
        QCOMPARE(menu->child(i)->text(QAccessible::Accelerator),
                 action->shortcut().toString(QKeySequence::NativeText));
    }
    // The other actions have none.
    for (QAction* action : {v.actionBOOT, v.actionSobre, v.actionAlterar_foto,
                            v.actionFormatar_memoria, v.actionResetar_PIDs})
        QVERIFY2(action->shortcuts().isEmpty(), qPrintable(action->text()));
}

void TestWindowAccess::shortcuts_trigger_their_actions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog"); // the file dialog's title, "" none
    QTest::newRow("Novo") << "actionNovo"
                          << "";
    QTest::newRow("Abrir") << "actionAbrir"
                           << "Abrir arquivo";
    QTest::newRow("Salvar, unbound") << "actionSalvar"
                                     << "Salvar como";
    QTest::newRow("Salvar Como") << "actionSalvar_Como"
                                 << "Salvar como";
}

void TestWindowAccess::shortcuts_trigger_their_actions() {
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    QAction* target = w().findChild<QAction*>(action);
    QVERIFY(target && !target->shortcut().isEmpty());
    QVERIFY(show_active(w()));
    QSignalSpy triggered(target, &QAction::triggered);
    if (!dialog.isEmpty())
        answerer_->push_file(QString()); // cancelled
    QTest::keyClick(&w(), target->shortcut()[0].key(), target->shortcut()[0].keyboardModifiers());
    QCOMPARE(triggered.count(), 1);
    if (dialog.isEmpty()) {
        QCOMPARE(answerer_->count(), 0);
        QCOMPARE(ui().lineEdit_PagesNumber->text(), QStringLiteral("1")); // the new setup's count
    } else {
        QCOMPARE(answerer_->count(), 1);
        QCOMPARE(answerer_->last().type, QStringLiteral("QFileDialog"));
        QCOMPARE(answerer_->last().title, dialog);
    }
}

// A count typed in the page-count field, the focus still there: Salvar by
// its shortcut writes the count the field shows, as from the menu.
void TestWindowAccess::save_shortcut_takes_a_typed_page_count() {
    const QString file = path(QStringLiteral("carro.zvcf"));
    bind_to_saved(file);
    QVERIFY(show_active(w()));
    QLineEdit* count = ui().lineEdit_PagesNumber;
    count->setFocus();
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("3"));
    QCOMPARE(count->text(), QStringLiteral("3"));
    QVERIFY(w().document().is_dirty);
    QTest::keyClick(&w(), ui().actionSalvar->shortcut()[0].key(),
                    ui().actionSalvar->shortcut()[0].keyboardModifiers());
    QCOMPARE(QApplication::focusWidget(), count);
    QCOMPARE(w().document().page_qtd, 3);
    QCOMPARE(load_zvcf(file)["pages"]["page_qtd"].get<int>(), 3);
    QVERIFY(!w().document().is_dirty);
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect - carro.zvcf"));
    QCOMPARE(answerer_->count(), 0);
}

// The window starts in the page-count field. A count the program writes
// there (a device read's 12, beyond the 8 a user may type) stays as it came
// when the focus moves on or Return is pressed; a count typed is applied.
void TestWindowAccess::written_page_count_stays_when_the_focus_moves_on() {
    QVERIFY(show_active(w()));
    QLineEdit* count = ui().lineEdit_PagesNumber;
    QCOMPARE(QApplication::focusWidget(), count);
    handle_read_response(
        {w().form(), w().document(), w().session()},
        QStringLiteral(R"({"Type": "Read", "ScreenParameters": {"PageQtd": 12, "ScreensPIDs":
            [{"Page": 11, "PIDs": {"ExternArc": 12}}]}})"));
    QCOMPARE(count->text(), QStringLiteral("12"));
    QCOMPARE(w().document().page_qtd, 12);
    press(QKeyCombination(Qt::Key_Return));
    press(QKeyCombination(Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), ui().lineEdit_RpmShiftlight);
    QCOMPARE(count->text(), QStringLiteral("12"));
    QCOMPARE(w().document().page_qtd, 12);
    QCOMPARE(w().document().screens_cache.size(), std::size_t(12));

    count->setFocus();
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("5"));
    press(QKeyCombination(Qt::Key_Tab));
    QCOMPARE(w().document().page_qtd, 5);
    QCOMPARE(w().document().screens_cache.size(), std::size_t(5));
}

// A screen reader reads the menus' titles and entries as the layout has
// them, without the marks of their mnemonic letters, which it reads as keys.
void TestWindowAccess::menus_read_without_their_letter_marks() {
    QCOMPARE(w().windowTitle(), QStringLiteral("Zorvex Connect"));
    QAccessibleInterface* bar = accessible(ui().menubar);
    QCOMPARE(bar->childCount(), 3);
    for (int i = 0; i < bar->childCount(); ++i) {
        QAction* title = ui().menubar->actions()[i];
        QAccessibleInterface* item = bar->child(i);
        QCOMPARE(item->text(QAccessible::Name), without_mnemonic(title->text()));
        QVERIFY(!item->text(QAccessible::Name).contains(u'&'));
        QAccessibleInterface* menu = accessible(title->menu());
        QCOMPARE(menu->childCount(), title->menu()->actions().size());
        for (int k = 0; k < menu->childCount(); ++k) {
            const QString name = menu->child(k)->text(QAccessible::Name);
            QCOMPARE(name, without_mnemonic(title->menu()->actions()[k]->text()));
            QVERIFY2(!name.contains(u'&'), qPrintable(name));
        }
    }
}

void TestWindowAccess::keys_open_the_menus_data() {
    QTest::addColumn<int>("keys");
    QTest::addColumn<QString>("menu");
    const auto keys = [](Qt::KeyboardModifiers modifiers, Qt::Key key) {
        return QKeyCombination(modifiers, key).toCombined();
    };
    QTest::newRow("Alt+A") << keys(Qt::AltModifier, Qt::Key_A) << "menuArquivo";
    QTest::newRow("Alt+M") << keys(Qt::AltModifier, Qt::Key_M) << "menuMemoria";
    QTest::newRow("Alt+J") << keys(Qt::AltModifier, Qt::Key_J) << "menuAjuda";
    QTest::newRow("F10") << keys(Qt::NoModifier, Qt::Key_F10) << "menuArquivo";
}

void TestWindowAccess::keys_open_the_menus() {
    QFETCH(int, keys);
    QFETCH(QString, menu);
    QVERIFY(show_active(w()));
    press(QKeyCombination::fromCombined(keys));
    QTRY_VERIFY(QApplication::activePopupWidget());
    QCOMPARE(QApplication::activePopupWidget()->objectName(), menu);
    QApplication::activePopupWidget()->close();
}

void TestWindowAccess::enter_presses_a_focused_button_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << QKeyCombination(Qt::Key_Return).toCombined();
    QTest::newRow("keypad Enter")
        << QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter).toCombined();
    QTest::newRow("Space") << QKeyCombination(Qt::Key_Space).toCombined();
}

// As Space does; with Ctrl or Alt held it presses nothing.
void TestWindowAccess::enter_presses_a_focused_button() {
    QFETCH(int, key);
    init_pages(w().document(), w().form(), 3, {});
    QVERIFY(show_active(w()));
    QPushButton* next = ui().pushButton_NextPage;
    next->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(next, &QPushButton::clicked);
    press(QKeyCombination::fromCombined(key));
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(w().document().current_page, 1);
    const QKeyCombination pressed = QKeyCombination::fromCombined(key);
    if (pressed.key() == Qt::Key_Space)
        return;
    press(QKeyCombination(pressed.keyboardModifiers() | Qt::ControlModifier, pressed.key()));
    QTest::qWait(300);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(w().document().current_page, 1);
}

QTEST_MAIN(TestWindowAccess)
#include "test_window_access.moc"
