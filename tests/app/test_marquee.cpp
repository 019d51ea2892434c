// The marquee combo box: a popup as wide as its longest item, a closed box
// that scrolls a current text that doesn't fit (20 px/s, 0.5 s pauses at
// each end), and the drawing of that text. The scroll and pause steps are
// driven directly so nothing here depends on timing.
#include "app/widepopupcombobox.h"
#include "pids/zorvex_pids.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest>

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

// A box as the main window lays out the narrowest quadrant selector.
std::unique_ptr<AdvancedComboBox> box_of_width(int width, const QStringList& items = {}) {
    auto box = std::make_unique<AdvancedComboBox>();
    box->setGeometry(0, 0, width, 22);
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
    void still_text_doesnt_scroll_drawn_five_pixels_in();
    void no_current_item_shows_only_frame_and_arrow();
    void text_between_field_and_box_is_cut_off_without_scrolling();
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
    void every_offset_same_render_as_draw_text_data();
    void every_offset_same_render_as_draw_text();
    void scroll_steps_on_a_picture_leave_what_a_fresh_render_shows();
    void new_look_of_a_still_box_shows_on_the_next_frame_data();
    void new_look_of_a_still_box_shows_on_the_next_frame();
};

void TestMarquee::defaults_twenty_pixels_per_second_half_second_pauses() {
    auto box = box_of_width(91, {LONG_NAME});
    QVERIFY(box->scroll_timer()->isActive());
    QCOMPARE(box->scroll_timer()->interval(), 50);
    box->_scroll_text();
    QCOMPARE(box->offset(), 1); // 1 px per 50 ms tick: 20 px/s
    for (int i = 1; i < box->max_offset(); ++i)
        box->_scroll_text();
    QCOMPARE(box->offset(), box->max_offset());
    QVERIFY(box->pause_timer()->isActive());
    QCOMPARE(box->pause_timer()->interval(), 500);
    QVERIFY(box->pause_timer()->isSingleShot());
}

void TestMarquee::still_text_doesnt_scroll_drawn_five_pixels_in() {
    auto box = box_of_width(91, {"Carga"});
    QCOMPARE(box->marquee_text(), QStringLiteral("Carga"));
    QVERIFY(text_width(*box, "Carga") <= 91 - 10);
    QVERIFY(!box->scroll_timer()->isActive());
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
    QVERIFY(!box->scroll_timer()->isActive());
    auto empty = box_of_width(91);
    QCOMPARE(grab_image(*box), grab_image(*empty));
    box->clear();
    QCOMPARE(grab_image(*box), grab_image(*empty));
}

void TestMarquee::text_between_field_and_box_is_cut_off_without_scrolling() {
    auto box = box_of_width(91);
    const QString text = text_between_field_and_box(*box);
    QVERIFY2(!text.isEmpty(), "no such text in this style and font");
    box->addItem(text);
    QCOMPARE(box->marquee_text(), text);
    QVERIFY(!box->scroll_timer()->isActive());
    QVERIFY(box->max_offset() > 0); // it would have somewhere to go
    QCOMPARE(box->offset(), 0);
}

void TestMarquee::long_text_scrolls_to_the_end_pauses_comes_back_pauses_again() {
    auto box = box_of_width(91, {"Carga", LONG_NAME});
    box->setCurrentIndex(1);
    const int max = text_width(*box, LONG_NAME) - (edit_field(*box).width() - 10);
    QCOMPARE(box->_text_visible_width(), edit_field(*box).width() - 10);
    QCOMPARE(box->max_offset(), max);
    QVERIFY(max > 50);
    QVERIFY(box->scroll_timer()->isActive());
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
    QVERIFY(!box->scroll_timer()->isActive());
    QVERIFY(box->pause_timer()->isActive());
    QCOMPARE(box->direction(), 1); // reversed only when the pause ends

    // Ticks during the pause change nothing.
    box->_scroll_text();
    QCOMPARE(box->offset(), max);

    box->_end_pause();
    QVERIFY(!box->paused());
    QCOMPARE(box->direction(), -1);
    QVERIFY(box->scroll_timer()->isActive());
    QCOMPARE(box->scroll_timer()->interval(), 50);

    // Back to the start.
    for (int i = max - 1; i > 0; --i) {
        box->_scroll_text();
        QCOMPARE(box->offset(), i);
    }
    box->_scroll_text();
    QCOMPARE(box->offset(), 0);
    QVERIFY(box->paused());
    QVERIFY(box->pause_timer()->isActive());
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
    auto box = box_of_width(91, {LONG_NAME, "Carga", "Ajuste do Combustível - Longo Prazo"});
    while (!box->paused())
        box->_scroll_text();
    QVERIFY(box->pause_timer()->isActive());

    // A short text: still, and the pause armed for the old text is gone.
    box->setCurrentIndex(1);
    QCOMPARE(box->marquee_text(), QStringLiteral("Carga"));
    QCOMPARE(box->offset(), 0);
    QCOMPARE(box->direction(), 1);
    QVERIFY(!box->paused());
    QVERIFY(!box->pause_timer()->isActive());
    QVERIFY(!box->scroll_timer()->isActive());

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
    QVERIFY(box->scroll_timer()->isActive());
    QVERIFY(!box->pause_timer()->isActive());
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
    QVERIFY(!box->scroll_timer()->isActive());
    QCOMPARE(box->offset(), 12);
    box->hidePopup();
    QCOMPARE(box->offset(), 0);
    QCOMPARE(box->direction(), 1);
    QVERIFY(box->scroll_timer()->isActive());

    // Opened during a pause: the pause is cancelled, nothing moves while open.
    while (!box->paused())
        box->_scroll_text();
    const int at = box->offset();
    box->showPopup();
    QVERIFY(!box->pause_timer()->isActive());
    QVERIFY(!box->scroll_timer()->isActive());
    QCOMPARE(box->offset(), at);
    box->hidePopup();
    QCOMPARE(box->offset(), 0);
    QVERIFY(!box->paused());
    QVERIFY(box->scroll_timer()->isActive());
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
        QVERIFY(!box->scroll_timer()->isActive());
        QCOMPARE(box->offset(), 12);
        // Closed the way Qt's popup handling closes it, past hidePopup.
        QWidget* popup = QApplication::activePopupWidget();
        QCOMPARE(popup, box->view()->window());
        popup->close();
        QVERIFY(!box->view()->isVisible());
        QCOMPARE(box->view()->minimumWidth(), original);
        QCOMPARE(box->offset(), 0);
        QCOMPARE(box->direction(), 1);
        QVERIFY(box->scroll_timer()->isActive());
    }

    // Closed through hidePopup the steps run once: the marquee that starts
    // there is not started over when the window's hide comes in.
    box->showPopup();
    box->hidePopup();
    QCOMPARE(box->view()->minimumWidth(), original);
    QVERIFY(box->scroll_timer()->isActive());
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
    box.addItem(LONG_NAME);
    QVERIFY(box.scroll_timer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(box.direction() == -1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(box.direction() == 1 && box.offset() > 0, 5000);
    box.setCurrentIndex(-1);
    QVERIFY(!box.scroll_timer()->isActive());
    QVERIFY(!box.pause_timer()->isActive());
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
    QWidget window;
    window.resize(360, 90);
    QImage picture(window.size(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, ((x ^ y) * 5) % 256));
    auto* label = new QLabel(&window);
    label->setGeometry(QRect(QPoint(0, 0), window.size()));
    label->setPixmap(QPixmap::fromImage(picture));
    QList<AdvancedComboBox*> boxes;
    int x = 4;
    for (const int width : {91, 111, 131}) {
        auto* box = new AdvancedComboBox(&window);
        box->setGeometry(x, 30, width, 22);
        box->addItems({LONG_NAME});
        boxes << box;
        x += width + 6;
    }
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
        const_cast<QTimer*>(box->scroll_timer())->stop();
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
    for (const char* change : {"focus", "hover", "disabled", "palette"})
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
    QVERIFY(!box->scroll_timer()->isActive());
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

QTEST_MAIN(TestMarquee)
#include "test_marquee.moc"
