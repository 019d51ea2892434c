// A QComboBox whose popup opens as wide as its longest item and whose closed
// box scrolls a current text that doesn't fit (a marquee): left to the end,
// a pause, back to the start, a pause, and so on. Its steps come on the
// beats of a clock that all boxes of the same step interval share (see
// marquee_clock.h), so that the texts that move do so in one frame. A box
// asks the clock for beats only while it is on screen: shown, in a window
// that is neither minimized, unexposed nor wholly covered. The box's tool
// tip is its whole current text.
#pragma once

#include <QComboBox>
#include <QImage>
#include <QModelIndex>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QWindow>

#include <optional>
#include <vector>

class QStyleOptionComboBox;
class MarqueeClock;
class MarqueeField;

class AdvancedComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit AdvancedComboBox(QWidget* parent = nullptr, int extra_width = 40, int speed = 50,
                              int step = 1, int pause_ms = 500);
    ~AdvancedComboBox() override;

    void showPopup() override;
    void hidePopup() override;

    // The marquee's steps, public so that tests can drive them without
    // waiting on the clock.
    void _on_text_changed(const QString& text);
    void _scroll_text();
    void _pause_and_reverse(int direction);
    // The end of a pause: the new direction, and steps from the next beat.
    void _end_pause();
    int _text_visible_width() const;
    // What the box does on a beat it asked for: the pause ends if one ran,
    // then the step.
    void _on_beat();

    // Read-only views of the marquee state.
    // The text moves or pauses (it doesn't fit and no popup is open),
    // whether or not the box is on the clock.
    bool scrolling() const;
    // The box can be seen: it may ask the clock for beats.
    bool on_screen() const;
    // On the clock: the box steps on its next beat...
    bool stepping() const { return _on_clock == OnClock::Step; }
    // ...or a pause runs, and the box steps on the beat after its end.
    bool pausing() const { return _on_clock == OnClock::Pause; }
    // What is left of the pause: while it runs, or kept while the box
    // can't be seen. Nothing without a pause.
    std::optional<int> pause_left_ms() const;
    MarqueeClock& clock() const;
    // Steps on `clock` from now on instead of the application's clock.
    void use_clock(MarqueeClock& clock);
    // Off the clock, and a pause that ran forgotten, until the marquee's
    // state or the box's place on screen next changes: for a test or a
    // picture that takes the steps itself.
    void stop_timers();
    int offset() const { return _offset; }
    int direction() const { return _direction; }
    bool paused() const { return _paused; }
    const QString& marquee_text() const { return _text; }
    std::optional<int> original_popup_width() const { return _original_popup_width; }
    // The offset at which the end of the text stands 5 px inside the field.
    int max_offset() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Keeps the text's field widget on the style's edit field.
    void resizeEvent(QResizeEvent* event) override;
    // A new font or style changes the text's measure and the edit field.
    void changeEvent(QEvent* event) override;
    // Watches the popup's window: Qt can close it without hidePopup (a click
    // outside, another popup, QWidget::close()). Watches the box's window
    // too: before each of its frames the field catches up with the box.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Watches the window the box is shown in; shows and hides of the box
    // start and stop its timers; a tool tip takes the current text as it is.
    bool event(QEvent* event) override;

private:
    friend class MarqueeField;
    // The field widget's paint: the style's drawing of the box within the
    // edit field, from a picture kept while the box looks the same, then the
    // text at its offset, clipped to the field. Where the field's picture is
    // the same in every column (as the styles draw a closed box), the text
    // is drawn once over it into a strip as long as the text, and each step
    // copies the part of the strip the field shows.
    // `origin`: where the painter's device stands in the box.
    void _paint_field(QPainter& painter, const QPoint& origin);
    const QImage& _kept_background();
    // The strip, or nothing where it can't stand in for the drawing.
    const QImage* _strip();
    void _paint_text(QPainter& painter);
    void _paint_text(QPainter& painter, const QRect& clip, int offset);
    // Puts the field widget on the edit field.
    void _place_field();
    void _watch_window();
    // Before a frame of the window: the field repainted where it would no
    // longer show what the box holds, its current text or its look.
    void _follow_box();
    // Takes up a current text that came without currentTextChanged; true
    // when there was one.
    bool _follow_current_text();
    // What the box's current text and look can change with, quick to read:
    // a count of the events the box got (its paints aside), a count of its
    // model's changes, and the few settings that change either without an
    // event. While it reads the same, what was found at the last check
    // still holds, and the frames and paints of a scrolling text skip the
    // checks (the text of the model, the style's option for the box).
    struct Gate {
        quint64 events;
        quint64 model_changes;
        const QAbstractItemModel* model;
        int index;
        int column;
        QModelIndex root;
        bool frame;
        bool editable;
        QSize size;
        bool operator==(const Gate&) const = default;
    };
    Gate _gate();
    // The text-change rule without the repaint: the text, from the start,
    // timers set for it.
    void _restart_marquee(const QString& text);
    // Asks the clock for the next beat, or takes back what was asked, as the
    // marquee's state and the box's place on screen ask: a box that can't
    // be seen keeps its offset and what is left of a pause, and goes on
    // from there once it can.
    void _update_schedule();
    void _leave_clock();
    // The field's rows that the text covers, in the field's coordinates.
    QRect _text_strip() const;

    // The width of _text in the box's font, measured once per text and font.
    int _text_width() const;
    // The style's edit field for the box as it is now.
    QRect _edit_field() const;
    // Forgets the text's measure and its prepared layout.
    void _forget_text_layout();

    // The close steps: the list's own width back, the marquee restarted.
    void _restore_after_popup();

    int _extra_width;
    std::optional<int> _original_popup_width;
    int _offset = 0;
    int _direction = 1;
    int _speed;
    int _step;
    int _pause_ms;
    bool _paused = false;
    QString _text;
    // What the box has asked of the clock. One pause at a time; a text
    // change or an opening popup cancels it.
    enum class OnClock { No, Step, Pause };
    OnClock _on_clock = OnClock::No;
    QPointer<MarqueeClock> _clock;
    int _direction_after_pause = 1;
    // What was left of the pause when the box went off screen.
    std::optional<int> _pause_left;
    // A popup opened by showPopup whose close steps haven't run yet; they run
    // once, from hidePopup or else when the popup's window hides.
    bool _popup_open = false;
    // From the opening of the popup to its close steps the text stays put.
    bool _frozen = false;

    // A scroll tick and a repaint only shift the text: its width, the edit
    // field and the shaped text are kept from one to the next.
    mutable std::optional<int> _cached_text_width;
    struct FieldKey {
        QSize size;
        bool frame;
        bool editable;
        Qt::LayoutDirection direction;
        bool operator==(const FieldKey&) const = default;
    };
    struct Field {
        FieldKey key;
        QRect rect;
        QRect text_strip;
    };
    mutable std::optional<Field> _cached_field;
    const Field& _field_geometry() const;
    quint64 _events = 0;
    quint64 _model_changes = 0;
    QPointer<QAbstractItemModel> _watched_model;
    std::vector<QMetaObject::Connection> _model_connections;
    // The gate at the last check of the kept background, of the current
    // text, and of the window's last frame.
    std::optional<Gate> _background_gate;
    std::optional<Gate> _text_gate;
    std::optional<Gate> _frame_gate;
    std::optional<QStaticText> _static_text;
    // The style's drawing of the edit field, and what it was drawn for.
    struct BackgroundKey {
        const QStyle* style;
        QRect field;
        QSize size;
        int state;
        int sub_controls;
        int active_sub_controls;
        bool editable;
        bool frame;
        Qt::LayoutDirection direction;
        qint64 palette;
        qreal pixel_ratio;
        bool operator==(const BackgroundKey&) const = default;
    };
    BackgroundKey _background_key(const QStyleOptionComboBox& option) const;
    std::optional<std::pair<BackgroundKey, QImage>> _field_background;
    // The text over the field's background (null where there is none).
    std::optional<QImage> _text_strip_image;
    // The window whose frames the field follows (and its native window,
    // whose exposure the timers follow), and what the field showed at the
    // last of them.
    QPointer<QWidget> _watched_window;
    QPointer<QWindow> _watched_handle;
    struct FrameLook {
        QString text;
        BackgroundKey background;
        bool operator==(const FrameLook&) const = default;
    };
    std::optional<FrameLook> _frame_look;
    // An opaque child on the edit field that draws the text: a scroll step
    // repaints it alone, without the box and whatever lies under the box.
    MarqueeField* _field;
};
