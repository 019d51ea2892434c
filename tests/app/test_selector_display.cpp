// What the six slot selectors show in the shown main window, linked to the
// gauge simulator, is their current item: after every way the program or the
// user changes a selector's item or its list, the next frame that the window
// holds in its backing store equals a fresh render of the window, and each
// selector draws its own current text. The marquee's text is drawn by a child
// of the box, so the box's own repaints don't show it.
#include "app/texts.h"
#include "app/widepopupcombobox.h"
#include "app/zorvex_connect.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "files/zvcf_file.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/window_link.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// Two pages that trade the arc and main PIDs: in the 131-pixel arc and main
// selectors "Pressão de Admissão" (11) scrolls far and "Rotação do Motor"
// (12) a few pixels (its end would hide under the arrow), so each page move
// puts a short run where a long one was, or a pause where a run was. In the
// 101-pixel upper quadrants "Vazão do MAF" (16) scrolls least.
QByteArray read_answer(int arc0, int main0) {
    const Json answer = {{"Type", "Read"},
                         {"ScreenParameters",
                          {{"PageQtd", 2},
                           {"ScreensPIDs", Json::array({{{"Page", 0},
                                                         {"PIDs",
                                                          {{"ExternArc", arc0},
                                                           {"MainQuadrant", main0},
                                                           {"LeftSuperiorQuadrant", 16},
                                                           {"LeftInferiorQuadrant", 4},
                                                           {"RightSuperiorQuadrant", 14},
                                                           {"RightInferiorQuadrant", 13}}}},
                                                        {{"Page", 1},
                                                         {"PIDs",
                                                          {{"ExternArc", main0},
                                                           {"MainQuadrant", arc0},
                                                           {"LeftSuperiorQuadrant", 4},
                                                           {"LeftInferiorQuadrant", 5},
                                                           {"RightSuperiorQuadrant", 16},
                                                           {"RightInferiorQuadrant", 47}}}}})}}},
                         {"PIDsAvailables",
                          {{"PIDs_01_20", 0xBFFFFFFFu},
                           {"PIDs_21_40", 0xFFFFFFFFu},
                           {"PIDs_41_60", 0xFFFFFFFFu},
                           {"PIDs_61_80", 0u},
                           {"PIDs_81_A0", 0u}}}};
    return QByteArray::fromStdString(answer.dump());
}

QList<AdvancedComboBox*> selectors(const FormView& ui) {
    QList<AdvancedComboBox*> boxes;
    for (QComboBox* combo : ui.slot_combos())
        boxes << static_cast<AdvancedComboBox*>(combo);
    return boxes;
}

QStringList current_texts(const QList<AdvancedComboBox*>& boxes) {
    QStringList texts;
    for (AdvancedComboBox* box : boxes)
        texts << box->currentText();
    return texts;
}

// What the platform shows of the window: under the offscreen platform the
// window's backing store, under X11 the pixels of the X server.
QImage held(QWidget& window) {
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage fresh(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The selectors whose pixels in the window's backing store differ from a
// fresh render, or whose drawn text isn't their current text; empty when the
// window shows what it holds.
QStringList wrong_selectors(MainWindow& window, const QList<AdvancedComboBox*>& boxes,
                            bool whole_window = true) {
    const QImage on_screen = held(window);
    const QImage rendered = fresh(window);
    QStringList wrong;
    for (AdvancedComboBox* box : boxes) {
        const QRect area(box->mapTo(&window, QPoint(0, 0)), box->size());
        if (box->marquee_text() != box->currentText())
            wrong << QStringLiteral("%1 draws \"%2\" for \"%3\"")
                         .arg(box->objectName(), box->marquee_text(), box->currentText());
        else if (on_screen.copy(area) != rendered.copy(area))
            wrong << QStringLiteral("%1 (\"%2\") shows other pixels")
                         .arg(box->objectName(), box->currentText());
    }
    if (whole_window && wrong.isEmpty() && on_screen != rendered)
        wrong << QStringLiteral("the window outside the selectors");
    return wrong;
}

// The frame the change asked for, and nothing else: posted events only, so
// that no scroll step or field frame comes in between.
void next_frame() {
    QCoreApplication::sendPostedEvents();
}

// Holds every selector's text where it is and waits for the frames still due
// (the steps taken before are shown at most one scroll interval later), so
// that only the change under test can repaint a selector: what is wrong once
// the window's frame shows what the window holds, or at the end of the wait.
QStringList hold_marquees(MainWindow& window, const QList<AdvancedComboBox*>& boxes) {
    for (AdvancedComboBox* box : boxes)
        box->stop_timers();
    QStringList wrong;
    if (QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents();
                wrong = wrong_selectors(window, boxes);
                return wrong.isEmpty();
            },
            10000))
        return {};
    return wrong;
}

// The seed of the random page moves: ZORVEX_TEST_SEED when it is set (to
// replay a run), a new one otherwise.
quint32 page_move_seed() {
    bool given = false;
    const quint32 seed = qEnvironmentVariable("ZORVEX_TEST_SEED").toUInt(&given);
    return given ? seed : QRandomGenerator::global()->generate();
}

// Picks `text` in the selector's open popup with the keyboard, as a user does.
void pick_in_popup(QComboBox* combo, const QString& text) {
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const int row = combo->findText(text);
    QVERIFY(row >= 0);
    list->setCurrentIndex(combo->model()->index(row, combo->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!list->isVisible());
}

// One way the program or the user changes a selector's item or its list:
// what is set up before the window's frame is compared first (may be empty),
// and the change itself.
struct SelectorChange {
    std::function<void()> before;
    std::function<void()> change;
};

} // namespace

Q_DECLARE_METATYPE(SelectorChange)

class TestSelectorDisplay : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePorts> ports_;
    std::unique_ptr<GaugeSimulator> sim_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<DialogAnswerer> answerer_;
    QTemporaryDir dir_;

    MainWindow& w() { return *window_; }
    FormView ui() { return FormView(*window_); }

private slots:
    void initTestCase() {
        register_resources();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(dir_.isValid());
    }

    // A shown window linked to the simulator, page 0 of its two pages on
    // show, its supervision stopped so that only the test acts on it.
    void init() {
        ports_ = std::make_unique<FakePorts>();
        sim_ = std::make_unique<GaugeSimulator>(ports_.get());
        sim_->set_read_answer(read_answer(11, 12));
        window_ = std::make_unique<MainWindow>(ports_->lister());
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(connect_window(w(), *sim_));
        QVERIFY(w().session().available_pids.has_value());
        w().session().timer->stop();
        w().session().serial_timer->stop();
        answerer_ = std::make_unique<DialogAnswerer>();
        QCOMPARE(ui().comboBox_ExternArc->currentText(), QStringLiteral("Pressão de Admissão"));
    }

    void cleanup() {
        answerer_.reset();
        w().document().is_dirty = false; // nothing may ask while the window goes
        window_.reset();
        sim_.reset();
        ports_.reset();
    }

    void shows_the_current_items_on_the_next_frame_data();
    void shows_the_current_items_on_the_next_frame();
    void random_page_moves_with_pauses_stay_exact();
};

void TestSelectorDisplay::shows_the_current_items_on_the_next_frame_data() {
    QTest::addColumn<SelectorChange>("path");
    const QString still = QStringLiteral("Rotação do Motor");
    const auto arc = [this] { return ui().comboBox_ExternArc; };
    const auto row = [](const char* name, std::function<void()> before,
                        std::function<void()> change) {
        QTest::newRow(name) << SelectorChange{std::move(before), std::move(change)};
    };
    row("next page", {}, [this] {
        QTest::mouseClick(ui().pushButton_NextPage, Qt::LeftButton);
        QCOMPARE(w().document().current_page, 1);
    });
    row(
        "previous page", [this] { go_next_page(w().document(), w().form()); },
        [this] {
            QTest::mouseClick(ui().pushButton_PrevPage, Qt::LeftButton);
            QCOMPARE(w().document().current_page, 0);
        });
    row("Novo", {}, [this, arc] {
        w().document().is_dirty = false;
        ui().actionNovo->trigger();
        QCOMPARE(arc()->currentIndex(), -1);
    });
    row("Abrir", {}, [this] {
        const QString file = dir_.filePath(QStringLiteral("trocado.zvcf"));
        save_zvcf(file, Json{{"pages",
                              {{"page_qtd", 1},
                               {"screens",
                                {{"0",
                                  {{"ExternArc", 12},
                                   {"MainQuadrant", 11},
                                   {"LeftSuperiorQuadrant", 4},
                                   {"LeftInferiorQuadrant", 16},
                                   {"RightSuperiorQuadrant", 16},
                                   {"RightInferiorQuadrant", 5}}}}}}}});
        w().document().is_dirty = false;
        answerer_->push_file(file);
        ui().actionAbrir->trigger();
        QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
    });
    row("Read", {}, [this] {
        const QByteArray answer = read_answer(12, 11);
        sim_->send_line(answer);
        // The whole line waits on the port before the poll takes it, without
        // any event (and so any marquee step) in between.
        QDeadlineTimer deadline(10000);
        while (w().session().serial->in_waiting() <= answer.size() && !deadline.hasExpired())
            QThread::msleep(5);
        w().session().poll_serial();
    });
    row("PID reset and unplug", {}, [this, arc] {
        ui().actionResetar_PIDs->trigger();
        QVERIFY(w().session().memory_was_reset);
        sim_->unplug();
        w().session().check_disconnect();
        QVERIFY(!w().session().serial);
        QCOMPARE(arc()->count(), 0);
        // The reset had no confirmation yet, so the window warns. The box
        // takes the focus from the window, and the field's frame without it
        // comes with the window system's events: the row compares once the
        // box is answered and those are in.
        QTRY_COMPARE(answerer_->count(), 1);
        QCOMPARE(answerer_->last().title, texts::UNCONFIRMED_TITLE);
        QCoreApplication::processEvents();
        // The fields the unplug emptied stay empty when the focus leaves one.
        QCOMPARE(ui().lineEdit_PagesNumber->text(), QString());
    });
    row(
        "rebuild (flex box)",
        // Chosen by the program and not stored: the rebuild takes the page's
        // "Vazão do MAF" back.
        [this] { set_combobox_by_pid(ui().comboBox_LeftSuperiorQuadrant, 4); },
        [this] {
            ui().checkBox_FlexSensorPresent->toggle();
            QCOMPARE(ui().comboBox_LeftSuperiorQuadrant->currentText(),
                     QStringLiteral("Vazão do MAF"));
        });
    row("pick from the popup", {}, [arc, still] { pick_in_popup(arc(), still); });
    row("setCurrentIndex, signals blocked", {}, [arc, still] {
        const QSignalBlocker quiet(arc());
        arc()->setCurrentIndex(arc()->findText(still));
    });
    row("setCurrentText, signals blocked", {}, [arc, still] {
        const QSignalBlocker quiet(arc());
        arc()->setCurrentText(still);
    });
    row("clear and addItems, signals blocked", {}, [arc, still] {
        const QSignalBlocker quiet(arc());
        arc()->clear();
        arc()->addItems({still, QStringLiteral("Sonda Lambda / Oxigênio")});
    });
    row("insertItem into the emptied box, signals blocked", {}, [arc, still] {
        // The first item of an empty box becomes its current item.
        arc()->clear();
        const QSignalBlocker quiet(arc());
        arc()->insertItem(0, still);
        QCOMPARE(arc()->currentIndex(), 0);
    });
    row("setItemText of the current", {},
        [arc, still] { arc()->setItemText(arc()->currentIndex(), still); });
    row("model reset, signals blocked", {}, [arc, still] {
        auto* model = qobject_cast<QStandardItemModel*>(arc()->model());
        QVERIFY(model);
        const QSignalBlocker quiet(arc());
        model->clear();
        model->appendRow(new QStandardItem(still));
        arc()->setCurrentIndex(0);
    });
    row("new model", {}, [arc, still] {
        auto* model = new QStandardItemModel(arc());
        model->appendRow(new QStandardItem(still));
        arc()->setModel(model);
    });
}

void TestSelectorDisplay::shows_the_current_items_on_the_next_frame() {
    QFETCH(SelectorChange, path);
    const QList<AdvancedComboBox*> boxes = selectors(ui());
    if (path.before)
        path.before();
    if (QTest::currentTestFailed())
        return;
    QStringList wrong = hold_marquees(w(), boxes);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("before: ") + wrong.join("; ")));
    const QStringList texts_before = current_texts(boxes);

    path.change();
    if (QTest::currentTestFailed())
        return;
    next_frame();

    const QStringList texts_after = current_texts(boxes);
    QVERIFY2(texts_after != texts_before, "the path changed no text");
    wrong = wrong_selectors(w(), boxes);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    // A new text starts from the start, scrolling only when it doesn't fit
    // the edit field.
    for (int k = 0; k < boxes.size(); ++k) {
        if (texts_after[k] == texts_before[k])
            continue;
        const bool fits = QFontMetrics(boxes[k]->font()).horizontalAdvance(texts_after[k]) <=
                          boxes[k]->_text_visible_width();
        QCOMPARE(boxes[k]->offset(), 0);
        QVERIFY2(boxes[k]->stepping() == !fits, qPrintable(texts_after[k]));
        QVERIFY(!boxes[k]->pausing());
    }
    // And it stays so: the marquees that now run repaint what they hold.
    QTest::qWait(300);
    wrong = hold_marquees(w(), boxes);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("later: ") + wrong.join("; ")));
}

void TestSelectorDisplay::random_page_moves_with_pauses_stay_exact() {
    // The marquees run on their own timers as for a user; pauses of 0.2 to
    // 2 s land anywhere in their scroll runs and end pauses. A selector that
    // scrolls may show a step one frame late; one whose text the move
    // changed, or one that stands still, must be exact at once.
    const QList<AdvancedComboBox*> boxes = selectors(ui());
    const quint32 seed = page_move_seed();
    qInfo("page moves with seed %u (ZORVEX_TEST_SEED=%u replays them)", seed, seed);
    QRandomGenerator pick(seed);
    for (int move = 0; move < 16; ++move) {
        QTest::qWait(200 + static_cast<int>(pick.bounded(1800)));
        QList<AdvancedComboBox*> must_be_exact;
        for (AdvancedComboBox* box : boxes)
            if (!box->stepping() && !box->pausing())
                must_be_exact << box;
        const QStringList texts = current_texts(boxes);
        QPushButton* button =
            w().document().current_page == 0 ? ui().pushButton_NextPage : ui().pushButton_PrevPage;
        QTest::mouseClick(button, Qt::LeftButton);
        next_frame();
        for (int k = 0; k < boxes.size(); ++k)
            if (boxes[k]->currentText() != texts[k] && !must_be_exact.contains(boxes[k]))
                must_be_exact << boxes[k];
        // The rest of the window may hold a scroll step not yet shown.
        const QStringList wrong = wrong_selectors(w(), must_be_exact, false);
        QVERIFY2(
            wrong.isEmpty(),
            qPrintable(
                QStringLiteral("seed %1, move %2: %3").arg(seed).arg(move).arg(wrong.join("; "))));
    }
    const QStringList wrong = hold_marquees(w(), boxes);
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("seed %1, at the end: %2").arg(seed).arg(wrong.join("; "))));
}

QTEST_MAIN(TestSelectorDisplay)
#include "test_selector_display.moc"
