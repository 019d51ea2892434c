// The main window fitted to the free area of its screen, and the page label
// to its text.
#include "app/screen_fit.h"

#include "common/guard.h"
#include "ui_zorvex_connect.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

class ScreenFit : public QObject {
public:
    ScreenFit(QMainWindow& window, Ui_MainWindow& ui)
        : QObject(&window), window_(window), content_(ui.centralwidget),
          label_(ui.label_SelectedPage), prev_(ui.pushButton_PrevPage),
          next_(ui.pushButton_NextPage), design_size_(window.size()),
          label_place_(ui.label_SelectedPage->geometry()) {
        window.installEventFilter(this);
        // A child whose text changes asks its parent, which has no layout,
        // for a new layout; the label itself hears of its font and style.
        content_->installEventFilter(this);
        label_->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        run_guarded("fit_to_screen", [&] { react(watched, event->type()); });
        return false;
    }

private:
    void react(QObject* watched, QEvent::Type type) {
        if (watched == &window_) {
            if (type == QEvent::Show) {
                first_show();
                fit(false);
                fit_label();
            } else if (type == QEvent::Move && window_.windowHandle() &&
                       window_.windowHandle()->frameMargins() != frame_) {
                // The window manager has framed the window.
                fit(true);
            }
        } else if ((watched == content_ && type == QEvent::LayoutRequest) ||
                   (watched == label_ &&
                    (type == QEvent::FontChange || type == QEvent::StyleChange))) {
            fit_label();
        }
    }

    void first_show() {
        if (watching_)
            return;
        watching_ = true;
        // The content's size in the window of the fixed size, which the
        // layout has just given it.
        content_size_ = content_->size();
        QWindow* handle = window_.windowHandle();
        if (!handle)
            return;
        connect(handle, &QWindow::screenChanged, this, guarded("fit_to_screen", [this] {
                    watch_screen();
                    fit(true);
                }));
        watch_screen();
    }

    void watch_screen() {
        disconnect(screen_connection_);
        if (QScreen* screen = window_.screen())
            screen_connection_ = connect(screen, &QScreen::availableGeometryChanged, this,
                                         guarded("fit_to_screen", [this] { fit(true); }));
    }

    // The window at its fixed size when the free area holds it; otherwise
    // as large as the area, its content scrolling. `place`: also move it
    // onto the area (not before the window manager first placed it).
    void fit(bool place) {
        QScreen* screen = window_.screen();
        if (!screen || content_size_.isEmpty())
            return;
        const QRect free = screen->availableGeometry();
        frame_ = window_.windowHandle() ? window_.windowHandle()->frameMargins() : QMargins();
        QSize room = free.size().shrunkBy(frame_);
        // At a fractional scale the area's size is rounded to whole window
        // pixels and may be up to half a pixel more than the screen has.
        const qreal ratio = screen->devicePixelRatio();
        if (ratio != std::floor(ratio))
            room -= QSize(1, 1);
        bool across = design_size_.width() > room.width();
        bool down = design_size_.height() > room.height();
        if (!across && !down) {
            if (area_)
                unwrap();
        } else {
            if (!area_)
                wrap();
            // A scroll bar takes room from the other direction.
            const int bar = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_);
            if (down && design_size_.width() + bar > room.width())
                across = true;
            if (across && design_size_.height() + bar > room.height())
                down = true;
            window_.setFixedSize(
                std::min(room.width(), design_size_.width() + (down ? bar : 0)),
                std::min(room.height(), design_size_.height() + (across ? bar : 0)));
        }
        if (place)
            keep_on(free);
    }

    void wrap() {
        QWidget* focus = window_.focusWidget();
        window_.takeCentralWidget();
        area_ = new QScrollArea;
        area_->setObjectName(QStringLiteral("scrollArea_Window"));
        area_->setFrameShape(QFrame::NoFrame);
        // The Tab key goes to the widgets inside, and scrolls to them.
        area_->setFocusPolicy(Qt::NoFocus);
        area_->setWidgetResizable(false);
        content_->resize(content_size_);
        area_->setWidget(content_);
        window_.setCentralWidget(area_);
        if (focus)
            focus->setFocus();
    }

    void unwrap() {
        QWidget* focus = window_.focusWidget();
        area_->takeWidget();
        content_->setAutoFillBackground(false);
        window_.setCentralWidget(content_); // the scroll area goes
        area_ = nullptr;
        window_.setFixedSize(design_size_);
        if (focus)
            focus->setFocus();
    }

    void keep_on(const QRect& free) {
        const QRect frame = window_.frameGeometry();
        if (free.contains(frame))
            return;
        const int x = std::clamp(frame.x(), free.left(),
                                 std::max(free.left(), free.right() + 1 - frame.width()));
        const int y = std::clamp(frame.y(), free.top(),
                                 std::max(free.top(), free.bottom() + 1 - frame.height()));
        window_.move(x, y);
    }

    // The label keeps its place unless its text's pixels would go past its
    // right edge; then it takes the width its text needs, as far as the
    // room between the page buttons goes, keeping its left edge while it
    // can.
    void fit_label() {
        const QString text = label_->text();
        const QRect ink = label_->fontMetrics().boundingRect(text);
        QRect place = label_place_;
        if (!text.isEmpty() && ink.right() >= place.width()) {
            const int room_left = prev_->geometry().right() + 1;
            const int room_right = next_->geometry().left();
            const int width = std::min(std::max(label_->sizeHint().width(), ink.right() + 1),
                                       room_right - room_left);
            const int left = std::max(room_left, std::min(place.left(), room_right - width));
            place = QRect(left, place.top(), width, place.height());
        }
        if (label_->geometry() != place)
            label_->setGeometry(place);
    }

    QMainWindow& window_;
    QWidget* content_;
    QLabel* label_;
    QPushButton* prev_;
    QPushButton* next_;
    const QSize design_size_;
    const QRect label_place_;
    QSize content_size_;
    QMargins frame_;
    QPointer<QScrollArea> area_;
    bool watching_ = false;
    QMetaObject::Connection screen_connection_;
};

} // namespace

void fit_to_screen(QMainWindow& window, Ui_MainWindow& ui) {
    new ScreenFit(window, ui);
}
