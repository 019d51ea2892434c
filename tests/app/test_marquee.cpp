// The marquee combo box: a popup as wide as its longest item, a closed box
// that scrolls a current text that doesn't fit (20 px/s, 0.5 s pauses at
// each end), the drawing of that text, and its timers, which run only while
// the box can be seen. The scroll and pause steps are driven directly so
// nothing here depends on timing. The same tests run offscreen and on a
// private X display (test_marquee_xvfb).
#include "app/marquee_clock.h"
#include "app/widepopupcombobox.h"
#include "pids/zorvex_pids.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString LONG_NAME = QStringLiteral("Temperatura do Líquido de Arrefecimento");

QRect edit_field(const AdvancedComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.frame = box.hasFrame();
    return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                       &box);
}

int text_width(const QWidget& w, const QString& text) {
    return QFontMetrics(w.font()).horizontalAdvance(text);
}

enum class Shown { no, yes };

// A box as the main window lays out the narrowest quadrant selector. A shown
// one runs its timers (a box that can't be seen keeps them stopped); each
// new one stands where the others don't cover it (on an X display a covered
// box would stop its marquee).
std::unique_ptr<AdvancedComboBox> box_of_width(int width, const QStringList& items = {},
                                               Shown shown = Shown::no) {
    static int placed = 0;
    const int place = placed++ % 150;
    auto box = std::make_unique<AdvancedComboBox>();
    box->setGeometry(place % 5 * 250, place / 5 * 32, width, 22);
    if (shown == Shown::yes) {
        box->show();
        if (!QTest::qWaitForWindowExposed(box.get()))
            QTest::qFail("the box was never exposed", __FILE__, __LINE__);
    }
    box->addItems(items);
    return box;
}

QImage grab_image(AdvancedComboBox& box) {
    return box.grab().toImage();
}

// Bounding box of the pixels that differ between two images of one size.
QRect difference(const QImage& a, const QImage& b) {
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r = r.united(QRect(x, y, 1, 1));
    return r;
}

// A text whose width lies in (field width - 10, box width - 10].
QString text_between_field_and_box(const AdvancedComboBox& box) {
    const int low = edit_field(box).width() - 10;
    const int high = box.width() - 10;
    QString text;
    for (int i = 0; i < 200; ++i) {
        text += QLatin1Char(i % 2 ? 'i' : 'l');
        const int w = text_width(box, text);
        if (w > low && w <= high)
            return text;
        if (w > high)
            break;
    }
    return {};
}

// The box painted the plain way: the text measured and shaped on every paint
// and drawn with drawText at the baseline. The marquee's own painting must
// give the same pixels.
class DrawTextBox : public AdvancedComboBox {
public:
    // The box draws the text itself, without its field widget.
    DrawTextBox() { findChild<QWidget*>(QStringLiteral("marquee_field"))->hide(); }

protected:
    void resizeEvent(QResizeEvent* event) override { QComboBox::resizeEvent(event); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        painter.save();
        painter.setClipRect(field);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        const QFontMetrics metrics(font());
        const int sum = field.height() + metrics.ascent() - metrics.descent();
        const int y = field.top() + (sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
        painter.drawText(field.left() + 5 - offset(), y, marquee_text());
        painter.restore();
    }
};

// Three boxes of the window's widths on a picture, as the selectors stand on
// the gauge's face, each showing a text that scrolls.
struct BoxesOnPicture {
    QWidget window;
    QLabel* label = new QLabel(&window);
    QList<AdvancedComboBox*> boxes;

    BoxesOnPicture(int height, int top) {
        window.resize(360, height);
        QImage picture(window.size(), QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, ((x ^ y) * 5) % 256));
        label->setGeometry(QRect(QPoint(0, 0), window.size()));
        label->setPixmap(QPixmap::fromImage(picture));
        int x = 4;
        for (const int width : {91, 111, 131}) {
            auto* box = new AdvancedComboBox(&window);
            box->setGeometry(x, top, width, 22);
            box->addItems({LONG_NAME});
            boxes << box;
            x += width + 6;
        }
    }
};

// A marquee clock whose time the test moves; its beats run only when the
// test passes time.
struct TestClock {
    qint64 now = 1000000;
    MarqueeClock clock;
    explicit TestClock(int interval) : clock(interval, [this] { return now; }) {}
    // Moves time on by `ms`, running each beat asked for on the way.
    void pass(int ms) {
        const qint64 until = now + ms;
        while (const std::optional<qint64> beat = clock.next_beat()) {
            const qint64 at = now + clock.ms_until(*beat);
            if (at > until)
                break;
            now = at;
            clock.run_due();
        }
        now = until;
        clock.run_due();
    }
    qint64 ms_to_next_beat() const {
        const std::optional<qint64> beat = clock.next_beat();
        return beat ? clock.ms_until(*beat) : -1;
    }
};

// Scrolls both boxes through every offset of one forward run and compares
// their renders at each; returns the number of offsets compared.
int compare_every_offset(AdvancedComboBox& box, AdvancedComboBox& reference) {
    const int fresh_max =
        std::max(0, text_width(box, box.marquee_text()) - (edit_field(box).width() - 10));
    if (box.max_offset() != fresh_max) {
        QTest::qFail(qPrintable(QString("\"%1\": maximum offset %2, measured afresh %3")
                                    .arg(box.marquee_text())
                                    .arg(box.max_offset())
                                    .arg(fresh_max)),
                     __FILE__, __LINE__);
        return -1;
    }
    int compared = 0;
    for (;;) {
        const QImage got = grab_image(box);
        const QImage want = grab_image(reference);
        if (got != want) {
            QTest::qFail(qPrintable(QString("\"%1\" at offset %2 of %3: differs in %4,%5 %6x%7")
                                        .arg(box.marquee_text())
                                        .arg(box.offset())
                                        .arg(box.max_offset())
                                        .arg(difference(got, want).x())
                                        .arg(difference(got, want).y())
                                        .arg(difference(got, want).width())
                                        .arg(difference(got, want).height())),
                         __FILE__, __LINE__);
            return -1;
        }
        ++compared;
        if (box.offset() >= box.max_offset())
            return compared;
        box._scroll_text();
        reference._scroll_text();
        if (box.offset() != reference.offset())
            return -1;
    }
}

} // namespace

class TestMarquee : public QObject {
    Q_OBJECT

private slots:
    void defaults_twenty_pixels_per_second_half_second_pauses();
    void boxes_step_on_one_beat_each_with_its_pauses();
    void a_box_that_starts_between_beats_steps_on_the_nearest_data();
    void a_box_that_starts_between_beats_steps_on_the_nearest();
    void one_frame_a_beat_for_every_box_that_moves();
    void still_text_doesnt_scroll_drawn_five_pixels_in();
    void no_current_item_shows_only_frame_and_arrow();
    void text_between_field_and_box_scrolls();
    void long_text_scrolls_to_the_end_pauses_comes_back_pauses_again();
    void scrolled_text_is_clipped_to_the_edit_field();
    void baseline_follows_the_formula();
    void disabled_item_made_current_drawn_in_normal_text_colour();
    void text_change_restarts_from_the_start_and_cancels_a_pending_pause();
    void popup_data();
    void popup();
    void popup_freezes_the_text_close_restarts_it();
    void popup_restores_the_width_from_before_the_first_opening();
    void popup_closed_without_hide_popup_restores_width_and_restarts();
    void real_timers_run_the_whole_cycle();
    void real_clock_runs_every_beat_at_its_time_or_after();
    void every_offset_same_render_as_draw_text_data();
    void every_offset_same_render_as_draw_text();
    void scroll_steps_on_a_picture_leave_what_a_fresh_render_shows();
    void new_look_of_a_still_box_shows_on_the_next_frame_data();
    void new_look_of_a_still_box_shows_on_the_next_frame();
    void each_step_shows_at_once_and_only_the_texts_rows();
    void every_pid_name_reads_whole_data();
    void every_pid_name_reads_whole();
    void timers_run_only_while_the_box_can_be_seen_data();
    void timers_run_only_while_the_box_can_be_seen();
    void tool_tip_is_the_whole_current_text();
};

void TestMarquee::defaults_twenty_pixels_per_second_half_second_pauses() {
    auto box = box_of_width(91, {LONG_NAME}, Shown::yes);
    QVERIFY(box->stepping());
    QCOMPARE(box->clock().interval(), 50);
    // On a clock whose time the test moves: one 1 px step every 50 ms, the
    // first 50 ms after the start (20 px/s); at the end 500 ms still, then
    // back from 50 ms later; during the pause the clock sleeps.
    TestClock test(50);
    box->use_clock(test.clock);
    QVERIFY(box->stepping());
    test.pass(49);
    QCOMPARE(box->offset(), 0);
    test.pass(1);
    QCOMPARE(box->offset(), 1);
    const int max = box->max_offset();
    QVERIFY(max > 50);
    for (int i = 2; i <= max; ++i) {
        test.pass(50);
        QCOMPARE(box->offset(), i);
    }
    QVERIFY(box->paused());
    QVERIFY(box->pausing());
    QCOMPARE(box->pause_left_ms(), std::optional<int>(500));
    QCOMPARE(test.ms_to_next_beat(), 550);
    test.pass(549);
    QCOMPARE(box->offset(), max);
    test.pass(1);
    QCOMPARE(box->offset(), max - 1);
    QCOMPARE(box->direction(), -1);
    QVERIFY(box->stepping());
    for (int i = max - 2; i >= 0; --i) {
        test.pass(50);
        QCOMPARE(box->offset(), i);
    }
    QVERIFY(box->pausing());
    QCOMPARE(test.ms_to_next_beat(), 550);
    test.pass(550);
    QCOMPARE(box->offset(), 1);
    QCOMPARE(box->direction(), 1);
}

void TestMarquee::boxes_step_on_one_beat_each_with_its_pauses() {
    // Boxes of different widths pause at different times; each runs as it
    // would alone (a step every 50 ms, 550 ms from the step that reaches an
    // end to the next), and all of them on the one clock's beats. Offsets
    // are checked against that timeline through several pauses.
    BoxesOnPicture on_picture(90, 30);
    QWidget& window = on_picture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TestClock test(50);
    struct Expected {
        int offset = 0, direction = 1;
        qint64 next_step;
    };
    std::vector<Expected> expected;
    for (AdvancedComboBox* box : std::as_const(on_picture.boxes)) {
        QVERIFY(box->max_offset() > 0);
        box->use_clock(test.clock);
        // From the start, on the test's clock alone.
        box->_on_text_changed(box->currentText());
        QVERIFY(box->stepping());
        expected.push_back({0, 1, test.now + 50});
    }
    int pauses = 0;
    for (int beat = 0; beat < 600; ++beat) {
        test.pass(50);
        for (int k = 0; k < on_picture.boxes.size(); ++k) {
            AdvancedComboBox& box = *on_picture.boxes[k];
            Expected& e = expected[k];
            if (test.now == e.next_step) {
                e.offset += e.direction;
                e.next_step += 50;
                if (e.offset >= box.max_offset() || e.offset <= 0) {
                    e.offset = std::clamp(e.offset, 0, box.max_offset());
                    e.direction = -e.direction;
                    e.next_step += 500;
                    ++pauses;
                }
            }
            QVERIFY2(box.offset() == e.offset,
                     qPrintable(QStringLiteral("box %1 at %2 ms: offset %3, expected %4")
                                    .arg(k)
                                    .arg(beat * 50 + 50)
                                    .arg(box.offset())
                                    .arg(e.offset)));
        }
        // Asleep through the beats where every box pauses.
        const qint64 next = std::min_element(expected.begin(), expected.end(),
                                             [](const Expected& a, const Expected& b) {
                                                 return a.next_step < b.next_step;
                                             })
                                ->next_step;
        QCOMPARE(test.ms_to_next_beat(), next - test.now);
    }
    // Each box at both of its ends at least once.
    QVERIFY2(pauses >= 2 * on_picture.boxes.size(), qPrintable(QString::number(pauses)));
}

void TestMarquee::a_box_that_starts_between_beats_steps_on_the_nearest_data() {
    QTest::addColumn<int>("starts_at");
    QTest::addColumn<int>("first_step_at");
    // The beats fall every 50 ms from the first box's start + 50; a box
    // alone would step 50 ms after its start, it steps on the beat nearest
    // to that (a tie goes to the later one).
    QTest::newRow("10 ms after a beat") << 60 << 100;
    QTest::newRow("half way") << 75 << 150;
    QTest::newRow("10 ms before a beat") << 90 << 150;
    QTest::newRow("on a beat") << 100 << 150;
}

void TestMarquee::a_box_that_starts_between_beats_steps_on_the_nearest() {
    QFETCH(int, starts_at);
    QFETCH(int, first_step_at);
    auto first = box_of_width(91, {LONG_NAME}, Shown::yes);
    auto later = box_of_width(111, {}, Shown::yes);
    TestClock test(50);
    const qint64 zero = test.now;
    first->use_clock(test.clock);
    first->_on_text_changed(LONG_NAME);
    later->use_clock(test.clock);
    test.pass(starts_at);
    later->addItem(LONG_NAME);
    QVERIFY(later->stepping());
    while (test.now - zero < first_step_at - 1) {
        test.pass(1);
        QCOMPARE(later->offset(), 0);
    }
    test.pass(1);
    // On the first box's beat: it steps at 50, 100, 150...
    QCOMPARE(later->offset(), 1);
    QCOMPARE(first->offset(), first_step_at / 50);
    // From there on the two step together.
    test.pass(50);
    QCOMPARE(later->offset(), 2);
    QCOMPARE(first->offset(), first_step_at / 50 + 1);
}

void TestMarquee::one_frame_a_beat_for_every_box_that_moves() {
    // On the application's clock: each beat steps every box that moves, and
    // the window paints all their fields in one frame.
    BoxesOnPicture on_picture(60, 20);
    QWidget& window = on_picture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (AdvancedComboBox* box : std::as_const(on_picture.boxes))
        QTRY_VERIFY(box->stepping());
    QCOMPARE(&on_picture.boxes[0]->clock(), &on_picture.boxes[2]->clock());
    // The field paints of each frame: a frame begins with the window's
    // update request.
    struct Frames : QObject {
        QList<QSet<QObject*>> painted{{}};
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::UpdateRequest && !painted.last().isEmpty())
                painted << QSet<QObject*>{};
            if (event->type() == QEvent::Paint &&
                watched->objectName() == QLatin1String("marquee_field"))
                painted.last() << watched;
            return false;
        }
    } frames;
    window.installEventFilter(&frames);
    QList<QWidget*> fields;
    for (AdvancedComboBox* box : std::as_const(on_picture.boxes)) {
        fields << box->findChild<QWidget*>(QStringLiteral("marquee_field"));
        fields.last()->installEventFilter(&frames);
    }
    const int start = on_picture.boxes[0]->offset();
    QTRY_VERIFY_WITH_TIMEOUT(on_picture.boxes[0]->offset() >= start + 15, 10000);
    window.removeEventFilter(&frames);
    for (QWidget* field : std::as_const(fields))
        field->removeEventFilter(&frames);
    if (frames.painted.last().isEmpty())
        frames.painted.removeLast();
    QVERIFY(frames.painted.size() >= 14);
    const QSet<QObject*> all(fields.begin(), fields.end());
    for (const QSet<QObject*>& frame : std::as_const(frames.painted))
        QCOMPARE(frame, all);
    QVERIFY(frames.painted.size() <= on_picture.boxes[0]->offset() - start + 1);
    // They started together and none has paused yet.
    for (AdvancedComboBox* box : std::as_const(on_picture.boxes))
        QCOMPARE(box->offset(), on_picture.boxes[0]->offset());
}

void TestMarquee::still_text_doesnt_scroll_drawn_five_pixels_in() {
    auto box = box_of_width(91, {"Carga"});
    QCOMPARE(box->marquee_text(), QStringLiteral("Carga"));
    QVERIFY(text_width(*box, "Carga") <= 91 - 10);
    QVERIFY(!box->scrolling());
    QVERIFY(!box->stepping());
    QCOMPARE(box->offset(), 0);

    const QImage with_text = grab_image(*box);
    const QImage frame_only = grab_image(*box_of_width(91));
    const QRect drawn = difference(with_text, frame_only);
    const QRect field = edit_field(*box);
    QVERIFY(!drawn.isEmpty());
    QVERIFY2(field.contains(drawn), qPrintable(QString("%1,%2 %3x%4")
                                                   .arg(drawn.x())
                                                   .arg(drawn.y())
                                                   .arg(drawn.width())
                                                   .arg(drawn.height())));
    // 'C' has a small left bearing; antialiasing may touch one more column.
    QVERIFY2(qAbs(drawn.left() - (field.left() + 5)) <= 1,
             qPrintable(QString("left %1, field %2").arg(drawn.left()).arg(field.left())));
}

void TestMarquee::no_current_item_shows_only_frame_and_arrow() {
    auto box = box_of_width(91, {LONG_NAME, "Carga"});
    box->setCurrentIndex(-1);
    QCOMPARE(box->marquee_text(), QString());
    QVERIFY(!box->scrolling());
    QVERIFY(!box->stepping());
    auto empty = box_of_width(91);
    QCOMPARE(grab_image(*box), grab_image(*empty));
    box->clear();
    QCOMPARE(grab_image(*box), grab_image(*empty));
}

void TestMarquee::text_between_field_and_box_scrolls() {
    // Wider than the edit field shows, though not wider than the box: the
    // arrow and the frame would hide its end ("Rotação do Moto").
    auto box = box_of_width(91, {}, Shown::yes);
    const QString text = text_between_field_and_box(*box);
    QVERIFY2(!text.isEmpty(), "no such text in this style and font");
    box->addItem(text);
    QCOMPARE(box->marquee_text(), text);
    QVERIFY(box->scrolling());
    QVERIFY(box->stepping());
    QCOMPARE(box->max_offset(), text_width(*box, text) - (edit_field(*box).width() - 10));
    QVERIFY(box->max_offset() > 0);
    while (!box->paused())
        box->_scroll_text();
    QCOMPARE(box->offset(), box->max_offset());

    // One pixel less wide than the field shows stands still.
    box->addItem(QString());
    for (QString fits = text; !fits.isEmpty(); fits.chop(1)) {
        if (text_width(*box, fits) <= edit_field(*box).width() - 10) {
            box->setItemText(1, fits);
            break;
        }
    }
    box->setCurrentIndex(1);
    QVERIFY(!box->marquee_text().isEmpty());
    QVERIFY(!box->scrolling());
    QVERIFY(!box->stepping());
    QCOMPARE(box->max_offset(), 0);
}

void TestMarquee::long_text_scrolls_to_the_end_pauses_comes_back_pauses_again() {
    auto box = box_of_width(91, {"Carga", LONG_NAME}, Shown::yes);
    box->setCurrentIndex(1);
    const int max = text_width(*box, LONG_NAME) - (edit_field(*box).width() - 10);
    QCOMPARE(box->_text_visible_width(), edit_field(*box).width() - 10);
    QCOMPARE(box->max_offset(), max);
    QVERIFY(max > 50);
    QVERIFY(box->stepping());
    QCOMPARE(box->direction(), 1);

    // Forward, one pixel per tick, up to the end.
    for (int i = 1; i < max; ++i) {
        box->_scroll_text();
        QCOMPARE(box->offset(), i);
        QVERIFY(!box->paused());
    }
    box->_scroll_text();
    QCOMPARE(box->offset(), max);
    QVERIFY(box->paused());
    QVERIFY(!box->stepping());
    QVERIFY(box->pausing());
    QCOMPARE(box->direction(), 1); // reversed only when the pause ends

    // Ticks during the pause change nothing.
    box->_scroll_text();
    QCOMPARE(box->offset(), max);

    box->_end_pause();
    QVERIFY(!box->paused());
    QCOMPARE(box->direction(), -1);
    QVERIFY(box->stepping());
    QCOMPARE(box->clock().interval(), 50);

    // Back to the start.
    for (int i = max - 1; i > 0; --i) {
        box->_scroll_text();
        QCOMPARE(box->offset(), i);
    }
    box->_scroll_text();
    QCOMPARE(box->offset(), 0);
    QVERIFY(box->paused());
    QVERIFY(box->pausing());
    box->_end_pause();
    QCOMPARE(box->direction(), 1);
    box->_scroll_text();
    QCOMPARE(box->offset(), 1);
}

void TestMarquee::scrolled_text_is_clipped_to_the_edit_field() {
    auto box = box_of_width(91, {LONG_NAME});
    const QRect field = edit_field(*box);
    const QImage frame_only = grab_image(*box_of_width(91));
    for (int i = 0; i < 30; ++i)
        box->_scroll_text();
    const QImage scrolled = grab_image(*box);
    const QRect drawn = difference(scrolled, frame_only);
    QVERIFY(field.contains(drawn));
    // Shifted 30 px left, the text runs into the field's left edge.
    QCOMPARE(drawn.left(), field.left());

    // At the end, its last glyph stands about 5 px inside the right edge.
    while (!box->paused())
        box->_scroll_text();
    const QRect at_end = difference(grab_image(*box), frame_only);
    QVERIFY2(
        qAbs((field.right() - at_end.right()) - 5) <= 2,
        qPrintable(QString("right %1, field right %2").arg(at_end.right()).arg(field.right())));
}

void TestMarquee::baseline_follows_the_formula() {
    auto box = box_of_width(200, {"TTTT"});
    const QRect field = edit_field(*box);
    const QFontMetrics m(box->font());
    const int sum = field.height() + m.ascent() - m.descent();
    const int y = field.top() + (sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
    const QImage with_text = grab_image(*box);
    const QRect drawn = difference(with_text, grab_image(*box_of_width(200)));
    // "T" sits on the baseline: its lowest row is just above it.
    QVERIFY2(drawn.bottom() >= y - 2 && drawn.bottom() <= y,
             qPrintable(QString("bottom %1, baseline %2").arg(drawn.bottom()).arg(y)));
    QVERIFY(drawn.top() >= y - m.ascent() - 1);
}

void TestMarquee::disabled_item_made_current_drawn_in_normal_text_colour() {
    auto enabled = box_of_width(131, {"Carga do Motor"});
    auto disabled = box_of_width(131, {"Carga do Motor"});
    qobject_cast<QStandardItemModel*>(disabled->model())->item(0)->setEnabled(false);
    disabled->setCurrentIndex(-1);
    disabled->setCurrentIndex(0);
    QCOMPARE(disabled->marquee_text(), QStringLiteral("Carga do Motor"));
    QCOMPARE(grab_image(*disabled), grab_image(*enabled));
}

void TestMarquee::text_change_restarts_from_the_start_and_cancels_a_pending_pause() {
    auto box =
        box_of_width(91, {LONG_NAME, "Carga", "Ajuste do Combustível - Longo Prazo"}, Shown::yes);
    while (!box->paused())
        box->_scroll_text();
    QVERIFY(box->pausing());

    // A short text: still, and the pause armed for the old text is gone.
    box->setCurrentIndex(1);
    QCOMPARE(box->marquee_text(), QStringLiteral("Carga"));
    QCOMPARE(box->offset(), 0);
    QCOMPARE(box->direction(), 1);
    QVERIFY(!box->paused());
    QVERIFY(!box->pausing());
    QVERIFY(!box->stepping());

    // Another long text: scrolls from the start, forward.
    box->setCurrentIndex(0);
    while (!box->paused())
        box->_scroll_text();
    box->_end_pause();
    box->_scroll_text();
    QCOMPARE(box->direction(), -1);
    box->setCurrentIndex(2);
    QCOMPARE(box->offset(), 0);
    QCOMPARE(box->direction(), 1);
    QVERIFY(box->stepping());
    QVERIFY(!box->pausing());
}

void TestMarquee::popup_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("no items: no list opens") << 91 << QStringList{};
    QTest::newRow("widest item + 40") << 91 << QStringList{"Carga", LONG_NAME, "Vazão do MAF"};
    QTest::newRow("box wider than widest + 40") << 400 << QStringList{"Carga", "Vazão do MAF"};
}

void TestMarquee::popup() {
    QFETCH(int, width);
    QFETCH(QStringList, items);
    auto box = box_of_width(width, items);
    // Disabled items count too.
    if (!items.isEmpty())
        qobject_cast<QStandardItemModel*>(box->model())->item(1)->setEnabled(false);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const int original = box->view()->minimumWidth();
    int widest = 0;
    for (const QString& t : items)
        widest = std::max(widest, text_width(*box, t));
    const int expected = std::max(width, widest + 40);

    box->showPopup();
    QCOMPARE(box->original_popup_width(), std::optional<int>(original));
    if (items.isEmpty()) {
        // Qt opens no list for a box without items; nothing stays widened.
        QVERIFY(!box->view()->isVisible());
        QCOMPARE(box->view()->minimumWidth(), original);
        return;
    }
    QVERIFY(box->view()->isVisible());
    QCOMPARE(box->view()->minimumWidth(), expected);
    QVERIFY(box->view()->window()->width() >= expected);
    box->hidePopup();
    QCOMPARE(box->view()->minimumWidth(), original);
}

void TestMarquee::popup_freezes_the_text_close_restarts_it() {
    auto box = box_of_width(91, {LONG_NAME, "Carga"});
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    for (int i = 0; i < 12; ++i)
        box->_scroll_text();
    box->showPopup();
    QVERIFY(!box->stepping());
    QCOMPARE(box->offset(), 12);
    box->hidePopup();
    QCOMPARE(box->offset(), 0);
    QCOMPARE(box->direction(), 1);
    QVERIFY(box->stepping());

    // Opened during a pause: the pause is cancelled, nothing moves while open.
    while (!box->paused())
        box->_scroll_text();
    const int at = box->offset();
    box->showPopup();
    QVERIFY(!box->pausing());
    QVERIFY(!box->stepping());
    QCOMPARE(box->offset(), at);
    box->hidePopup();
    QCOMPARE(box->offset(), 0);
    QVERIFY(!box->paused());
    QVERIFY(box->stepping());
}

void TestMarquee::popup_restores_the_width_from_before_the_first_opening() {
    auto box = box_of_width(91, {LONG_NAME});
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    box->view()->setMinimumWidth(33);
    box->showPopup();
    box->hidePopup();
    QCOMPARE(box->view()->minimumWidth(), 33);
    box->view()->setMinimumWidth(77);
    box->showPopup();
    QCOMPARE(box->view()->minimumWidth(), text_width(*box, LONG_NAME) + 40);
    box->hidePopup();
    QCOMPARE(box->view()->minimumWidth(), 33);
}

void TestMarquee::popup_closed_without_hide_popup_restores_width_and_restarts() {
    auto box = box_of_width(91, {LONG_NAME, "Carga"});
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const int original = box->view()->minimumWidth();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 12; ++i)
            box->_scroll_text();
        box->showPopup();
        QVERIFY(box->view()->isVisible());
        QVERIFY(box->view()->minimumWidth() > original);
        QVERIFY(!box->stepping());
        QCOMPARE(box->offset(), 12);
        // Closed the way Qt's popup handling closes it, past hidePopup.
        QWidget* popup = QApplication::activePopupWidget();
        QCOMPARE(popup, box->view()->window());
        popup->close();
        QVERIFY(!box->view()->isVisible());
        QCOMPARE(box->view()->minimumWidth(), original);
        QCOMPARE(box->offset(), 0);
        QCOMPARE(box->direction(), 1);
        QVERIFY(box->stepping());
    }

    // Closed through hidePopup the steps run once: the marquee that starts
    // there is not started over when the window's hide comes in.
    box->showPopup();
    box->hidePopup();
    QCOMPARE(box->view()->minimumWidth(), original);
    QVERIFY(box->stepping());
    for (int i = 0; i < 3; ++i)
        box->_scroll_text();
    QCoreApplication::processEvents();
    QCOMPARE(box->offset(), 3);
    // A later hide of the window, with no popup open, changes nothing.
    box->view()->window()->hide();
    QCOMPARE(box->offset(), 3);
}

void TestMarquee::real_timers_run_the_whole_cycle() {
    // Fast settings so the real timers go round in a few milliseconds.
    AdvancedComboBox box(nullptr, 40, 1, 5, 1);
    box.setGeometry(0, 0, 91, 22);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.addItem(LONG_NAME);
    QVERIFY(box.stepping());
    QTRY_VERIFY_WITH_TIMEOUT(box.direction() == -1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(box.direction() == 1 && box.offset() > 0, 5000);
    box.setCurrentIndex(-1);
    QVERIFY(!box.stepping());
    QVERIFY(!box.pausing());
}

void TestMarquee::real_clock_runs_every_beat_at_its_time_or_after() {
    // The clock on its own timer, a member stepping beat after beat with a
    // pause between runs: each beat runs once, never before its time, and
    // the beats after a pause come on the same grid.
    MarqueeClock clock(20);
    QObject member;
    struct Run {
        qint64 beat;
        qint64 ms_after;
    };
    std::vector<Run> runs;
    std::function<void()> on_beat = [&] {
        const qint64 beat = clock.beat_now();
        runs.push_back({beat, -clock.ms_until(beat)});
        if (runs.size() < 30)
            clock.ask(&member, runs.size() == 15 ? 100 : 20, on_beat);
    };
    clock.ask(&member, 20, on_beat);
    QTRY_COMPARE_WITH_TIMEOUT(runs.size(), size_t(30), 10000);
    for (size_t i = 0; i < runs.size(); ++i) {
        QVERIFY2(runs[i].ms_after >= 0, qPrintable(QString::number(i)));
        if (i > 0)
            QVERIFY(runs[i].beat > runs[i - 1].beat);
    }
    // The pause's beat came on the grid, five beats on.
    QVERIFY(runs[15].beat >= runs[14].beat + 5);
    QVERIFY(!clock.next_beat());
}

void TestMarquee::every_offset_same_render_as_draw_text_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("change");
    // The quadrant, arc and main selectors' widths and a wide box; after
    // each kind of change that makes the box measure its text afresh.
    for (const int width : {91, 111, 131, 220})
        QTest::addRow("%d px", width) << width << QString();
    QTest::addRow("font change") << 111 << QStringLiteral("font");
    QTest::addRow("resize") << 91 << QStringLiteral("resize");
    QTest::addRow("style change") << 131 << QStringLiteral("style");
}

void TestMarquee::every_offset_same_render_as_draw_text() {
    QFETCH(int, width);
    QFETCH(QString, change);
    QStringList names;
    for (const PIDInfo& info : PIDS)
        names << info.text();
    names << LONG_NAME << QStringLiteral("Ação ÇÃÕ — ñ ø ß fi ffl") << QStringLiteral("Carga");

    std::unique_ptr<QStyle> other_style; // outlives the boxes that use it
    auto box = box_of_width(width, names);
    auto reference = std::make_unique<DrawTextBox>();
    reference->setGeometry(0, 0, width, 22);
    reference->addItems(names);
    int compared = 0;
    for (int i = 0; i < names.size(); ++i) {
        box->setCurrentIndex(i);
        reference->setCurrentIndex(i);
        if (i == names.size() / 2 && !change.isEmpty()) {
            // Half way through, once the text has been measured and shaped.
            grab_image(*box);
            QCOMPARE(box->offset(), 0);
            if (change == "font") {
                QFont font = box->font();
                font.setPointSizeF(font.pointSizeF() * 1.5);
                font.setItalic(true);
                box->setFont(font);
                reference->setFont(font);
            } else if (change == "resize") {
                box->setGeometry(0, 0, width + 37, 26);
                reference->setGeometry(0, 0, width + 37, 26);
            } else if (change == "style") {
                other_style.reset(QStyleFactory::create(QStringLiteral("Windows")));
                QVERIFY(other_style);
                box->setStyle(other_style.get());
                reference->setStyle(other_style.get());
            }
        }
        const int n = compare_every_offset(*box, *reference);
        QVERIFY(n > 0);
        compared += n;
    }
    // Most of the names scroll in these boxes.
    QVERIFY2(compared > 2 * names.size(), qPrintable(QString::number(compared)));
}

void TestMarquee::scroll_steps_on_a_picture_leave_what_a_fresh_render_shows() {
    // A scroll step repaints only the text's field: what the window then
    // holds on screen must be what painting it all afresh gives, over a
    // picture as in the main window, with the boxes' own hover and focus
    // looks as well.
    BoxesOnPicture on_picture(90, 30);
    QWidget& window = on_picture.window;
    const QList<AdvancedComboBox*>& boxes = on_picture.boxes;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    boxes[1]->setFocus();
    boxes[2]->setAttribute(Qt::WA_UnderMouse);
    boxes[2]->update();
    QVERIFY(window.backingStore()->paintDevice()->devType() == QInternal::Image);
    const auto on_screen = [&] {
        return static_cast<QImage*>(window.backingStore()->paintDevice())
            ->convertToFormat(QImage::Format_RGB32);
    };
    // The steps are driven here; the boxes' own timers stay out of it.
    for (AdvancedComboBox* box : std::as_const(boxes))
        box->stop_timers();
    const auto fresh = [&] {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (int round = 0; round < 10; ++round) {
        for (int step = 0; step < 6; ++step)
            for (AdvancedComboBox* box : std::as_const(boxes))
                box->_scroll_text();
        // Shown on the next frame of the scroll interval.
        QTRY_VERIFY_WITH_TIMEOUT(on_screen() == fresh(), 2000);
    }
    QVERIFY(boxes[0]->offset() > 0);
}

void TestMarquee::new_look_of_a_still_box_shows_on_the_next_frame_data() {
    QTest::addColumn<QString>("change");
    // And two that come to the box without an event: its frame, and its
    // item's text changed with the box's signals blocked.
    for (const char* change : {"focus", "hover", "disabled", "palette", "no frame", "item text"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestMarquee::new_look_of_a_still_box_shows_on_the_next_frame() {
    // The style draws the box's state (focus, hover, enabled) over the
    // whole box; the field, which draws that look itself under a text that
    // doesn't scroll, must follow it without a scroll step to repaint it.
    QFETCH(QString, change);
    QWidget window;
    window.resize(200, 60);
    auto* other = new QLineEdit(&window);
    other->setGeometry(4, 34, 100, 22);
    auto* box = new AdvancedComboBox(&window);
    box->setGeometry(4, 4, 131, 22);
    box->addItems({QStringLiteral("Carga"), QStringLiteral("Vazão do MAF")});
    other->setFocus();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!box->stepping());
    const auto held = [&] {
        return static_cast<QImage*>(window.backingStore()->paintDevice())
            ->convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QTRY_VERIFY(difference(held(), fresh()).isEmpty());
    if (change == "focus") {
        box->setFocus();
    } else if (change == "hover") {
        // On a display the server's own pointer, elsewhere, has the say.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QSKIP("a made-up pointer entry on an X display");
        QEnterEvent enter(QPointF(10, 10), QPointF(14, 14), QPointF(14, 14));
        QApplication::sendEvent(box, &enter);
        QVERIFY(box->underMouse());
    } else if (change == "disabled") {
        box->setEnabled(false);
    } else if (change == "palette") {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Button, Qt::darkCyan);
        palette.setColor(QPalette::ButtonText, Qt::yellow);
        box->setPalette(palette);
    } else if (change == "no frame") {
        box->setFrame(false);
    } else if (change == "item text") {
        const QSignalBlocker quiet(box);
        box->setItemText(0, QStringLiteral("Cargo"));
    }
    // A render before the window's frame (a screenshot, say) must not keep
    // that frame from showing the new look.
    const QImage rendered = fresh();
    QCoreApplication::sendPostedEvents();
    const QRect wrong = difference(held(), rendered);
    QVERIFY2(wrong.isEmpty(), qPrintable(QString("%1,%2 %3x%4")
                                             .arg(wrong.x())
                                             .arg(wrong.y())
                                             .arg(wrong.width())
                                             .arg(wrong.height())));
}

namespace {

// What the platform shows of a widget's window once the frames due are in:
// the offscreen backing store, or the X server's pixels.
QImage shown_image(QWidget& widget) {
    QCoreApplication::sendPostedEvents();
    QWidget* top = widget.window();
    return top->screen()
        ->grabWindow(top->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(widget.mapTo(top, QPoint(0, 0)), widget.size()));
}

// Records the region of every paint a widget gets.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

void TestMarquee::each_step_shows_at_once_and_only_the_texts_rows() {
    // A scroll step, as its timer takes it, is in the window's next frame,
    // one step a frame: the frame comes with the events the step posts, not
    // on a timer of its own. The frame repaints the text's rows of each field
    // and nothing else: not the box, not the picture under it.
    BoxesOnPicture on_picture(60, 20);
    QWidget& window = on_picture.window;
    const QList<AdvancedComboBox*>& boxes = on_picture.boxes;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto fresh = [&] {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QList<std::shared_ptr<PaintRegions>> fields;
    std::vector<std::shared_ptr<PaintRegions>> others{
        std::make_shared<PaintRegions>(on_picture.label)};
    for (AdvancedComboBox* box : std::as_const(boxes)) {
        QTRY_VERIFY(box->stepping());
        box->stop_timers(); // the steps are driven here
        fields << std::make_shared<PaintRegions>(
            box->findChild<QWidget*>(QStringLiteral("marquee_field")));
        others.push_back(std::make_shared<PaintRegions>(box));
    }
    QTRY_COMPARE(shown_image(window), fresh());
    for (int step = 1; step <= 20; ++step) {
        for (const auto& p : std::as_const(fields))
            p->regions.clear();
        for (const auto& p : others)
            p->regions.clear();
        for (AdvancedComboBox* box : std::as_const(boxes))
            box->_scroll_text();
        const QImage shown = shown_image(window);
        for (int k = 0; k < boxes.size(); ++k) {
            QCOMPARE(boxes[k]->offset(), step);
            QCOMPARE(fields[k]->regions.size(), 1);
            const QFontMetrics metrics(boxes[k]->font());
            QVERIFY(fields[k]->regions.first().boundingRect().height() >=
                    metrics.ascent() + metrics.descent());
        }
        for (const auto& p : others)
            QCOMPARE(p->regions.size(), 0);
        QCOMPARE(shown, fresh());
    }
}

void TestMarquee::every_pid_name_reads_whole_data() {
    QTest::addColumn<int>("width");
    // The window's quadrant, upper quadrant and arc and main selectors.
    for (const int width : {91, 101, 131})
        QTest::addRow("%d px", width) << width;
}

void TestMarquee::every_pid_name_reads_whole() {
    // Every name starts 5 px inside the edit field; one that fits ends
    // inside it, one that doesn't scrolls until its end stands 5 px inside.
    // Seen on the platform's own pixels (the X server's on a display).
    QFETCH(int, width);
    QStringList names;
    for (const PIDInfo& info : PIDS)
        names << info.text();
    // Both boxes in one window, without the focus: alike but for the text.
    QWidget window;
    window.resize(width + 20, 60);
    auto* frame_only = new AdvancedComboBox(&window);
    auto* box = new AdvancedComboBox(&window);
    frame_only->setGeometry(10, 4, width, 22);
    box->setGeometry(10, 32, width, 22);
    frame_only->setFocusPolicy(Qt::NoFocus);
    box->setFocusPolicy(Qt::NoFocus);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->addItems(names);
    const QRect field = edit_field(*box);
    const QImage frame = shown_image(*frame_only);
    for (int i = 0; i < names.size(); ++i) {
        box->setCurrentIndex(i);
        box->stop_timers(); // the steps are driven here
        const QString name = names[i];
        const QRect start = difference(shown_image(*box), frame);
        QVERIFY2(field.contains(start), qPrintable(name));
        QVERIFY2(qAbs(start.left() - (field.left() + 5)) <= 2,
                 qPrintable(QStringLiteral("%1: left %2, field %3")
                                .arg(name)
                                .arg(start.left())
                                .arg(field.left())));
        const bool fits = text_width(*box, name) <= field.width() - 10;
        QCOMPARE(box->scrolling(), !fits);
        if (fits) {
            QVERIFY2(start.right() <= field.right() - 4,
                     qPrintable(QStringLiteral("%1 is cut: right %2, field right %3")
                                    .arg(name)
                                    .arg(start.right())
                                    .arg(field.right())));
            continue;
        }
        while (!box->paused())
            box->_scroll_text();
        const QRect end = difference(shown_image(*box), frame);
        QVERIFY2(qAbs((field.right() - end.right()) - 5) <= 2,
                 qPrintable(QStringLiteral("%1 at its end: right %2, field right %3")
                                .arg(name)
                                .arg(end.right())
                                .arg(field.right())));
    }
}

void TestMarquee::timers_run_only_while_the_box_can_be_seen_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"box hidden", "parent hidden", "window minimized", "window covered"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestMarquee::timers_run_only_while_the_box_can_be_seen() {
    // Off screen the marquee keeps where it is and sleeps: no timer of its
    // runs. Back on screen it goes on from there, a pause with what was left
    // of it.
    QFETCH(QString, how);
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (how == QLatin1String("window covered") && !x11)
        QSKIP("only an X display tells a covered window");
    QWidget window;
    window.setGeometry(100, 100, 300, 80);
    auto* holder = new QWidget(&window);
    holder->setGeometry(0, 0, 300, 80);
    // Timers so slow that they never fire here: the test takes the steps.
    auto* box = new AdvancedComboBox(holder, 40, 1000000, 1, 1000000);
    box->setGeometry(10, 10, 91, 22);
    box->addItem(LONG_NAME);
    QVERIFY(!box->stepping()); // never shown yet
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(box->stepping());

    QWidget cover(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    cover.setGeometry(window.geometry().adjusted(-20, -20, 20, 20));
    const auto go_off = [&] {
        if (how == QLatin1String("box hidden"))
            box->hide();
        else if (how == QLatin1String("parent hidden"))
            holder->hide();
        else if (how == QLatin1String("window minimized"))
            window.showMinimized();
        else
            cover.show();
        // What the platform says back about the window's state comes in.
        QCoreApplication::processEvents();
    };
    const auto come_back = [&] {
        if (how == QLatin1String("box hidden"))
            box->show();
        else if (how == QLatin1String("parent hidden"))
            holder->show();
        else if (how == QLatin1String("window minimized"))
            window.showNormal();
        else
            cover.hide();
        QCoreApplication::processEvents();
    };
    const auto asleep = [&] { return !box->stepping() && !box->pausing(); };

    // Qt closes a box's popup when the box is hidden (a minimized window's
    // widgets are too), and a closing popup starts the text over; a window
    // that stays but can't be seen keeps it where it is.
    const bool hidden = how != QLatin1String("window covered");

    for (int i = 0; i < 7; ++i)
        box->_scroll_text();
    go_off();
    QTRY_VERIFY(asleep());
    QVERIFY(box->scrolling());
    QCOMPARE(box->offset(), hidden ? 0 : 7);
    come_back();
    QTRY_VERIFY(box->stepping());
    QVERIFY(!box->pausing());
    QCOMPARE(box->offset(), hidden ? 0 : 7);
    QCOMPARE(box->direction(), 1);

    while (!box->paused())
        box->_scroll_text();
    QVERIFY(box->pausing());
    QTest::qWait(20);
    const int left = box->pause_left_ms().value_or(-1);
    QVERIFY(left > 0 && left < 1000000);
    go_off();
    QTRY_VERIFY(asleep());
    QCOMPARE(box->paused(), !hidden);
    QTest::qWait(50);
    come_back();
    if (hidden) {
        QTRY_VERIFY(box->stepping());
        QVERIFY(!box->pausing());
        QCOMPARE(box->offset(), 0);
        return;
    }
    QTRY_VERIFY(box->pausing());
    QVERIFY(!box->stepping());
    QVERIFY(box->paused());
    QVERIFY(box->pause_left_ms().value_or(-1) <= left);
    QVERIFY(box->pause_left_ms().value_or(-1) > left - 500000);
    box->_end_pause();
    QCOMPARE(box->direction(), -1);
    QVERIFY(box->stepping());
}

void TestMarquee::tool_tip_is_the_whole_current_text() {
    const QStringList names = {LONG_NAME, QStringLiteral("Carga"),
                               QStringLiteral("Rotação do Motor")};
    auto box = box_of_width(91, names, Shown::yes);
    QCOMPARE(box->toolTip(), LONG_NAME);
    box->setCurrentIndex(2);
    QCOMPARE(box->toolTip(), names[2]);
    box->setCurrentIndex(-1);
    QCOMPARE(box->toolTip(), QString());
    // A change the box wasn't told of: the tip asked for says the text it
    // now shows.
    {
        const QSignalBlocker quiet(box.get());
        box->setCurrentIndex(1);
    }
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box.get(), &help);
    QCOMPARE(box->toolTip(), names[1]);
    box->clear();
    QCOMPARE(box->toolTip(), QString());
}

QTEST_MAIN(TestMarquee)
#include "test_marquee.moc"
