// The marquee combo box. The closed box is painted here rather than by the
// style so that the text can be shifted; the style still draws the frame,
// background and arrow. The start test uses the whole box width while the
// scroll range uses the style's edit field, so a text between the two is cut
// off without scrolling. The text is shaped once per text, font and style
// and drawn as a QStaticText at the baseline the plain drawText would use,
// so a tick costs no measuring or shaping. The text is drawn by an opaque
// child widget on the edit field, which paints the box's own look within its
// rectangle and then the text: a scroll step repaints that child alone, not
// the box and the window under it. The boxes step on the beats of a shared
// clock, so the fields that moved are repainted together, in one frame a
// beat.
#include "app/widepopupcombobox.h"

#include "app/marquee_clock.h"
#include "app/window_occlusion.h"
#include "common/guard.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTransform>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// Integer division rounding towards minus infinity.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

// The edit field's widget. The style fills a closed box's edit field, so the
// widget is opaque and Qt paints nothing under it; mouse events pass through
// to the box. Being opaque, it is also left out of the box's own repaints: it
// is repainted only when it is updated itself (see _follow_box).
class MarqueeField : public QWidget {
public:
    explicit MarqueeField(AdvancedComboBox* box) : QWidget(box), _box(box) {
        setObjectName(QStringLiteral("marquee_field"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A render of the window (grab, a first show) may come before the
        // window's next frame has let the box catch up.
        _box->_follow_current_text();
        QPainter painter(this);
        _box->_paint_field(painter, pos());
    }

private:
    AdvancedComboBox* _box;
};

AdvancedComboBox::AdvancedComboBox(QWidget* parent, int extra_width, int speed, int step,
                                   int pause_ms)
    : QComboBox(parent), _extra_width(extra_width), _speed(speed), _step(step), _pause_ms(pause_ms),
      _clock(&MarqueeClock::shared(speed)), _field(new MarqueeField(this)) {
    connect(this, &QComboBox::currentTextChanged, this,
            guarded("_on_text_changed", [this](const QString& text) { _on_text_changed(text); }));
    connect(&WindowOcclusion::instance(), &WindowOcclusion::changed, this,
            guarded("_update_schedule", [this](QWindow* window) {
                if (window == _watched_handle)
                    _update_schedule();
            }));
}

AdvancedComboBox::~AdvancedComboBox() {
    _leave_clock();
}

void AdvancedComboBox::showPopup() {
    QAbstractItemView* list = view();
    if (!_original_popup_width)
        _original_popup_width = list->minimumWidth();
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    list->setMinimumWidth(std::max(width(), widest + _extra_width));
    // The text freezes where it is while the list is open; the box shows
    // its list open.
    ++_events;
    _frozen = true;
    _leave_clock();
    _pause_left.reset();
    // Installing twice keeps one filter; the window is the same for the
    // life of the box even when its view is replaced.
    list->window()->installEventFilter(this);
    QComboBox::showPopup();
    // QComboBox opens no list for a box without items, so no close will
    // follow: undo the widening and carry on as after a close.
    if (!list->isVisible()) {
        list->setMinimumWidth(*_original_popup_width);
        _frozen = false;
        _on_text_changed(currentText());
        return;
    }
    _popup_open = true;
}

void AdvancedComboBox::hidePopup() {
    _restore_after_popup();
    QComboBox::hidePopup();
}

void AdvancedComboBox::_restore_after_popup() {
    // Cleared first: the window's hide that follows inside
    // QComboBox::hidePopup must not restart the marquee a second time.
    _popup_open = false;
    _frozen = false;
    ++_events;
    if (_original_popup_width)
        view()->setMinimumWidth(*_original_popup_width);
    _on_text_changed(currentText());
}

bool AdvancedComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && _popup_open && watched == view()->window())
        run_guarded("popup_hidden", [this] { _restore_after_popup(); });
    // The window is about to paint its next frame.
    if (event->type() == QEvent::UpdateRequest && watched == _watched_window)
        run_guarded("_follow_box", [this] { _follow_box(); });
    // The window went to or came back from the taskbar, or was hidden or
    // uncovered by the window system.
    if ((event->type() == QEvent::WindowStateChange && watched == _watched_window) ||
        (event->type() == QEvent::Expose && watched == _watched_handle))
        run_guarded("_update_schedule", [this] { _update_schedule(); });
    return QComboBox::eventFilter(watched, event);
}

bool AdvancedComboBox::event(QEvent* event) {
    // Any event but a paint may bring a new look (focus, hover, enabled,
    // palette, style, the window's activation, a press on the arrow).
    if (event->type() != QEvent::Paint)
        ++_events;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        _watch_window();
        [[fallthrough]];
    case QEvent::Hide:
        // Sent also when a widget the box sits in is shown or hidden.
        run_guarded("_update_schedule", [this] { _update_schedule(); });
        break;
    case QEvent::ToolTip:
        // A change with the box's signals blocked may not have come in yet.
        _follow_current_text();
        break;
    default:
        break;
    }
    return QComboBox::event(event);
}

void AdvancedComboBox::_watch_window() {
    QWidget* const top = window();
    if (top != _watched_window) {
        if (_watched_window)
            _watched_window->removeEventFilter(this);
        _watched_window = top;
        top->installEventFilter(this);
    }
    // The native window exists once the window has been shown.
    QWindow* const handle = top->windowHandle();
    if (handle == _watched_handle)
        return;
    if (_watched_handle)
        _watched_handle->removeEventFilter(this);
    _watched_handle = handle;
    if (!handle)
        return;
    handle->installEventFilter(this);
    WindowOcclusion::instance().watch(handle);
}

bool AdvancedComboBox::on_screen() const {
    if (!isVisible())
        return false;
    const QWidget* const top = window();
    const QWindow* const handle = top->windowHandle();
    return !top->isMinimized() && handle && handle->isExposed() &&
           !WindowOcclusion::instance().covered(handle);
}

bool AdvancedComboBox::scrolling() const {
    return !_frozen && (_paused || _text_width() > _text_visible_width());
}

void AdvancedComboBox::_update_schedule() {
    // Measured only for a box on screen: a text set and replaced while the
    // window is still being built is never shaped.
    if (!on_screen() || !scrolling()) {
        if (pausing())
            _pause_left = pause_left_ms();
        _leave_clock();
        return;
    }
    if (_on_clock != OnClock::No || !_clock)
        return;
    // The first step comes an interval after the start, or after the end
    // of the pause.
    const int interval = _clock->interval();
    const bool pause = _paused;
    const int delay =
        pause ? std::exchange(_pause_left, std::nullopt).value_or(_pause_ms) + interval : interval;
    _clock->ask(this, delay, [this] { _on_beat(); });
    _on_clock = pause ? OnClock::Pause : OnClock::Step;
}

void AdvancedComboBox::_leave_clock() {
    if (_clock)
        _clock->forget(this);
    _on_clock = OnClock::No;
}

void AdvancedComboBox::_on_beat() {
    // The clock has taken back what was asked; the box asks again below.
    _on_clock = OnClock::No;
    if (_paused) {
        _direction = _direction_after_pause;
        _paused = false;
        _pause_left.reset();
    }
    _scroll_text();
    _update_schedule();
}

std::optional<int> AdvancedComboBox::pause_left_ms() const {
    if (_on_clock == OnClock::Pause && _clock)
        if (const std::optional<qint64> beat = _clock->asked(this))
            return static_cast<int>(
                std::clamp<qint64>(_clock->ms_until(*beat) - _clock->interval(), 0, INT_MAX));
    return _pause_left;
}

MarqueeClock& AdvancedComboBox::clock() const {
    return *_clock;
}

void AdvancedComboBox::use_clock(MarqueeClock& clock) {
    _leave_clock();
    _clock = &clock;
    _update_schedule();
}

void AdvancedComboBox::stop_timers() {
    _leave_clock();
    _pause_left.reset();
}

AdvancedComboBox::Gate AdvancedComboBox::_gate() {
    QAbstractItemModel* const items = model();
    if (items != _watched_model) {
        // Only these connections: the box's own to the model stay.
        for (const QMetaObject::Connection& c : _model_connections)
            disconnect(c);
        _model_connections.clear();
        _watched_model = items;
        ++_model_changes;
        if (items) {
            const auto changed = guarded("model_changed", [this] { ++_model_changes; });
            _model_connections = {
                connect(items, &QAbstractItemModel::dataChanged, this, changed),
                connect(items, &QAbstractItemModel::rowsInserted, this, changed),
                connect(items, &QAbstractItemModel::rowsRemoved, this, changed),
                connect(items, &QAbstractItemModel::rowsMoved, this, changed),
                connect(items, &QAbstractItemModel::columnsInserted, this, changed),
                connect(items, &QAbstractItemModel::columnsRemoved, this, changed),
                connect(items, &QAbstractItemModel::columnsMoved, this, changed),
                connect(items, &QAbstractItemModel::layoutChanged, this, changed),
                connect(items, &QAbstractItemModel::modelReset, this, changed),
            };
        }
    }
    return {_events,          _model_changes, items,        currentIndex(), modelColumn(),
            rootModelIndex(), hasFrame(),     isEditable(), size()};
}

void AdvancedComboBox::_follow_box() {
    // Nothing has happened to the box since the last frame that could have
    // changed its text or its look.
    if (_frame_gate == _gate())
        return;
    // With the box's signals blocked (QSignalBlocker), a new current item,
    // a cleared list or a model reset sends no currentTextChanged.
    if (_follow_current_text()) {
        update();
        _field->update();
    }
    _frame_gate = _gate();
    if (_field->isHidden()) {
        _frame_look.reset();
        return;
    }
    // A new look of the box (hover, focus, enabled, palette, style) repaints
    // the box but not the field, which draws the box's look itself. Compared
    // with the last frame rather than with the kept picture, which a render
    // elsewhere (grab) may have drawn anew in between.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    FrameLook look{_text, _background_key(option)};
    if (look != _frame_look)
        _field->update();
    _frame_look = std::move(look);
}

bool AdvancedComboBox::_follow_current_text() {
    if (_text_gate == _gate())
        return false;
    const QString text = currentText();
    const bool changed = text != _text;
    if (changed)
        _restart_marquee(text);
    _text_gate = _gate();
    return changed;
}

void AdvancedComboBox::_on_text_changed(const QString& text) {
    _restart_marquee(text);
    update();
    _field->update();
}

void AdvancedComboBox::_restart_marquee(const QString& text) {
    _text = text;
    _forget_text_layout();
    setToolTip(text);
    _offset = 0;
    _direction = 1;
    _paused = false;
    // A pause armed for the previous text would otherwise restart scrolling
    // for a text that may not even need it.
    _leave_clock();
    _pause_left.reset();
    // A text scrolls when it doesn't fit the field it is seen in, whatever
    // the box's width beyond it (the arrow and the frame hide the rest).
    _update_schedule();
}

void AdvancedComboBox::_forget_text_layout() {
    _cached_text_width.reset();
    _static_text.reset();
    _text_strip_image.reset();
}

int AdvancedComboBox::_text_width() const {
    if (!_cached_text_width)
        _cached_text_width = QFontMetrics(font()).horizontalAdvance(_text);
    return *_cached_text_width;
}

QRect AdvancedComboBox::_edit_field() const {
    return _field_geometry().rect;
}

const AdvancedComboBox::Field& AdvancedComboBox::_field_geometry() const {
    // Keyed by what the style's edit field depends on, so that a box resized
    // while hidden (its resize event still pending) is measured afresh; a
    // new font or style forgets it (changeEvent).
    const FieldKey key{size(), hasFrame(), isEditable(), layoutDirection()};
    if (!_cached_field || _cached_field->key != key) {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        // The field's rows that the text covers, a row more each way for
        // antialiased edges.
        const QFontMetrics metrics(font());
        const int baseline = floor_div(field.height() + metrics.ascent() - metrics.descent(), 2);
        const QRect strip =
            QRect(0, baseline - metrics.ascent() - 1, field.width(), metrics.height() + 2)
                .intersected(QRect(QPoint(0, 0), field.size()));
        _cached_field.emplace(Field{key, field, strip});
    }
    return *_cached_field;
}

void AdvancedComboBox::changeEvent(QEvent* event) {
    const bool measure = event->type() == QEvent::FontChange ||
                         event->type() == QEvent::StyleChange ||
                         event->type() == QEvent::LayoutDirectionChange;
    if (measure) {
        _forget_text_layout();
        _cached_field.reset();
    }
    QComboBox::changeEvent(event);
    if (measure) {
        // A new edit field or text width: the field moves now, and the text
        // may now fit or no longer fit.
        _place_field();
        _update_schedule();
    }
}

int AdvancedComboBox::_text_visible_width() const {
    return _edit_field().width() - 10;
}

int AdvancedComboBox::max_offset() const {
    return std::max(0, _text_width() - _text_visible_width());
}

void AdvancedComboBox::_scroll_text() {
    if (_paused)
        return;
    const int limit = max_offset();
    _offset += _direction * _step;
    if (_offset >= limit) {
        _offset = limit;
        _pause_and_reverse(-1);
    } else if (_offset <= 0) {
        _offset = 0;
        _pause_and_reverse(1);
    }
    // Only the text moved: repainting its rows of the field alone keeps six
    // scrolling boxes (and the picture under them) cheap.
    if (_field->isHidden())
        update(_edit_field());
    else
        _field->update(_text_strip());
}

QRect AdvancedComboBox::_text_strip() const {
    return _field_geometry().text_strip;
}

void AdvancedComboBox::_pause_and_reverse(int direction) {
    _paused = true;
    _direction_after_pause = direction;
    // Taken on a beat, the pause ends on one: from the beat's time.
    _leave_clock();
    _pause_left = _pause_ms;
    _update_schedule();
}

void AdvancedComboBox::_end_pause() {
    _direction = _direction_after_pause;
    _paused = false;
    _leave_clock();
    _pause_left.reset();
    _update_schedule();
}

void AdvancedComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    _place_field();
}

void AdvancedComboBox::_place_field() {
    // An editable box shows its line edit there instead; the box then draws
    // the text itself, under the line edit.
    const QRect field = _edit_field();
    const bool shown = !isEditable() && !field.isEmpty();
    if (shown && _field->geometry() != field)
        _field->setGeometry(field);
    if (_field->isHidden() == shown)
        _field->setVisible(shown);
}

void AdvancedComboBox::paintEvent(QPaintEvent*) {
    // The edit field follows the style's rectangle also after a change of
    // style, frame or direction, which send no resize.
    _place_field();
    // Should a change have come past the window's frames, the field follows
    // on the next one.
    if (_follow_current_text())
        _field->update();
    QPainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The current text is a separate control element that isn't drawn here.
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    if (_field->isHidden())
        _paint_text(painter);
}

AdvancedComboBox::BackgroundKey
AdvancedComboBox::_background_key(const QStyleOptionComboBox& option) const {
    return {style(),
            _edit_field(),
            size(),
            static_cast<int>(option.state),
            static_cast<int>(option.subControls),
            static_cast<int>(option.activeSubControls),
            option.editable,
            option.frame,
            option.direction,
            option.palette.cacheKey(),
            devicePixelRatioF()};
}

const QImage& AdvancedComboBox::_kept_background() {
    const Gate gate = _gate();
    if (_field_background && _background_gate == gate)
        return _field_background->second;
    _background_gate = gate;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = _edit_field();
    // The style fills the edit field without transparency, so its drawing
    // can be kept as a picture of the field alone.
    const qreal ratio = devicePixelRatioF();
    const BackgroundKey key = _background_key(option);
    if (!_field_background || _field_background->first != key) {
        QImage image((QSizeF(field.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter on_image(&image);
        on_image.translate(-field.topLeft());
        style()->drawComplexControl(QStyle::CC_ComboBox, &option, &on_image, this);
        on_image.end();
        _field_background.emplace(key, std::move(image));
        _text_strip_image.reset();
    }
    return _field_background->second;
}

void AdvancedComboBox::_paint_field(QPainter& painter, const QPoint& origin) {
    const QImage& background = _kept_background();
    const QRect field = _edit_field();
    if (const QImage* strip = _strip()) {
        // The painter is the field's own and ends here: its state needs no
        // keeping.
        const qreal ratio = strip->devicePixelRatio();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(field.translated(-origin)), *strip,
                          QRectF(QPointF(_offset * ratio, 0), QSizeF(field.size()) * ratio));
        return;
    }
    painter.translate(-origin);
    painter.drawImage(field.topLeft(), background);
    _paint_text(painter);
}

const QImage* AdvancedComboBox::_strip() {
    if (_text_strip_image)
        return _text_strip_image->isNull() ? nullptr : &*_text_strip_image;
    _text_strip_image.emplace();
    // Only where the field's background is the same in every column and the
    // steps move by whole device pixels does a copy of the strip give the
    // pixels that drawing the text in place would.
    const QImage& background = _kept_background();
    const qreal ratio = background.devicePixelRatio();
    if (_text.isEmpty() || ratio != std::floor(ratio) || background.isNull())
        return nullptr;
    for (int y = 0; y < background.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(background.constScanLine(y));
        if (std::any_of(row, row + background.width(), [row](QRgb p) { return p != row[0]; }))
            return nullptr;
    }
    const QRect field = _edit_field();
    const int width = field.width() + max_offset();
    QImage strip(QSize(width, field.height()) * int(ratio), QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(ratio);
    for (int y = 0; y < strip.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
        std::fill(row, row + strip.width(),
                  reinterpret_cast<const QRgb*>(background.constScanLine(y))[0]);
    }
    QPainter on_strip(&strip);
    // The text where it stands at offset 0, as _paint_text draws it.
    on_strip.translate(-field.topLeft());
    _paint_text(on_strip, QRect(field.topLeft(), QSize(width, field.height())), 0);
    on_strip.end();
    // An opaque strip holds the same bytes as the same picture without an
    // alpha channel, and read so it is copied onto a backing store of either
    // kind line by line: to one without alpha (offscreen, Windows) a copy in
    // its own format instead of a conversion of every pixel on each step.
    const bool opaque =
        std::all_of(reinterpret_cast<const QRgb*>(strip.constBits()),
                    reinterpret_cast<const QRgb*>(strip.constBits() + strip.sizeInBytes()),
                    [](QRgb p) { return qAlpha(p) == 255; });
    if (opaque)
        strip.reinterpretAsFormat(QImage::Format_RGB32);
    _text_strip_image = std::move(strip);
    return &*_text_strip_image;
}

void AdvancedComboBox::_paint_text(QPainter& painter) {
    _paint_text(painter, _edit_field(), _offset);
}

void AdvancedComboBox::_paint_text(QPainter& painter, const QRect& clip, int offset) {
    const QRect field = _edit_field();
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.setFont(font());
    // The box's own text colour, also for a disabled item made current.
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    const int y = field.top() + floor_div(field.height() + metrics.ascent() - metrics.descent(), 2);
    const int x = field.left() + 5 - offset;
    if (!_static_text) {
        _static_text.emplace(_text);
        _static_text->setTextFormat(Qt::PlainText);
        _static_text->setPerformanceHint(QStaticText::AggressiveCaching);
        _static_text->prepare(QTransform(), font());
    }
    // A static text is placed by the top of its line, which lies the font's
    // exact ascent above the baseline that drawText(x, y) would take.
    painter.drawStaticText(QPointF(x, y - QFontMetricsF(font()).ascent()), *_static_text);
    painter.restore();
}
