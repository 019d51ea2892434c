// The main window's names for screen readers, its first focus, its file
// shortcuts, its menu and button keys and the selectors' focus ring.
#include "app/window_access.h"

#include "app/texts.h"
#include "app/widepopupcombobox.h"
#include "common/guard.h"
#include "ui_zorvex_connect.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

#include <cmath>

namespace {

// A slot selector as a screen reader sees it: Qt's combo box, named by its
// caption. On Linux Qt names a combo box by its current entry and leaves the
// caption to a label's relation (and the four quadrants have no label); here
// the entry is the selector's value and its text, which is what a screen
// reader speaks as a combo box's value.
class SelectorAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SelectorAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
    QString entry() const { return combo()->currentText(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The popup list, whether open or not.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName().isEmpty() ? entry() : widget()->accessibleName();
        case QAccessible::Value:
            return entry();
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = isValid() && combo()->view()->isVisible();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The entry as read-only text, without a caret or selection.
    QString text(int start, int end) const override { return entry().mid(start, end - start); }
    int characterCount() const override { return int(entry().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

QAccessibleInterface* selector_accessible(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(AdvancedComboBox::staticMetaObject.className()))
        if (auto* combo = qobject_cast<AdvancedComboBox*>(object))
            return new SelectorAccessible(combo);
    return nullptr;
}

// A caption as a name: without the colon that ends a field's caption and
// the blank that pads "Arco ".
QString name_of_caption(const QLabel* caption) {
    QString name = caption->text().trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}

void name_after_caption(QLabel* caption, QWidget* widget) {
    caption->setBuddy(widget);
    widget->setAccessibleName(name_of_caption(caption));
}

// Enter and Return press a focused push button of the main window, as Space
// does; Qt gives them only to a dialog's default button.
class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A held key presses once, as Space does.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->animateClick();
        return true;
    }
};

// The style's focus line on a slot selector is faint over the dark picture
// of the gauge; this ring around the box is not. It shows while a selector
// has the focus and the window shows focus marks (once the keyboard has
// moved the focus, as the styles decide), and follows the box when the
// window's content scrolls. A child of the window above everything else, it
// is cut to where the box shows and takes no mouse events.
class SelectorFocusRing : public QWidget {
public:
    SelectorFocusRing(QWidget* window, const QList<QWidget*>& selectors)
        : QWidget(window), selectors_(selectors) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        connect(qApp, &QApplication::focusChanged, this,
                guarded("follow_selector_focus", [this](QWidget*, QWidget* now) { follow(now); }));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            if (target_)
                place();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!target_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring_colour(), LINE_WIDTH));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = LINE_WIDTH / 2.0;
        painter.drawRoundedRect(QRectF(ring_).adjusted(inset, inset, -inset, -inset), RADIUS,
                                RADIUS);
    }

private:
    // The ring lies this far outside the box, drawn with a line this wide:
    // one pixel of the picture stays between the box and the ring.
    static constexpr int MARGIN = 4;
    static constexpr int LINE_WIDTH = 3;
    static constexpr qreal RADIUS = 4.0;

    void follow(QWidget* now) {
        const bool selector = now && selectors_.contains(now) &&
                              now->window()->testAttribute(Qt::WA_KeyboardFocusChange);
        if (!selector) {
            target_ = nullptr;
            hide();
            return;
        }
        target_ = now;
        // Scrolling moves the box's ancestors, not the box.
        for (QWidget* widget = now; widget && widget != parentWidget();
             widget = widget->parentWidget())
            widget->installEventFilter(this);
        place();
    }

    void place() {
        QWidget* window = parentWidget();
        if (!target_ || !target_->isVisible() || target_->window() != window) {
            hide();
            return;
        }
        const QRect box(target_->mapTo(window, QPoint(0, 0)), target_->size());
        const QRect ring = box.adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN);
        // Where the box can show: inside each of its ancestors.
        QRect visible = window->rect();
        for (QWidget* widget = target_->parentWidget(); widget && widget != window;
             widget = widget->parentWidget())
            visible &= QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
        const QRect shown = ring & visible;
        if (shown.isEmpty()) {
            hide();
            return;
        }
        setGeometry(shown);
        ring_ = ring.translated(-shown.topLeft());
        raise();
        show();
        update();
    }

    // The selection colour, made light enough to stand out on the black
    // display of the picture (a contrast of at least 3:1).
    QColor ring_colour() const {
        QColor colour = target_->palette().color(QPalette::Active, QPalette::Highlight);
        for (int k = 0; k < 8 && relative_luminance(colour) < 0.1; ++k)
            colour = colour.lighter(140);
        return colour;
    }

    static double relative_luminance(const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    }

    QList<QWidget*> selectors_;
    QPointer<QWidget> target_;
    QRect ring_;
};

} // namespace

void name_widgets_for_screen_readers(Ui_MainWindow& ui) {
    static bool factory_installed = false;
    if (!factory_installed) {
        QAccessible::installFactory(selector_accessible);
        factory_installed = true;
    }

    name_after_caption(ui.label_PagesNumber, ui.lineEdit_PagesNumber);
    name_after_caption(ui.label_RpmShiftlight, ui.lineEdit_RpmShiftlight);
    name_after_caption(ui.label_TurboPressAlert, ui.lineEdit_TurboPressAlert);
    name_after_caption(ui.label_HallmeterRichValue, ui.lineEdit_HallmeterRichValue);
    name_after_caption(ui.label_HallmeterLeanValue, ui.lineEdit_HallmeterLeanValue);
    name_after_caption(ui.label_Arc, ui.comboBox_ExternArc);
    name_after_caption(ui.label_Arc_2, ui.comboBox_MainQuadrant);
    ui.comboBox_LeftSuperiorQuadrant->setAccessibleName(texts::ACCESSIBLE_LEFT_SUPERIOR);
    ui.comboBox_RightSuperiorQuadrant->setAccessibleName(texts::ACCESSIBLE_RIGHT_SUPERIOR);
    ui.comboBox_LeftInferiorQuadrant->setAccessibleName(texts::ACCESSIBLE_LEFT_INFERIOR);
    ui.comboBox_RightInferiorQuadrant->setAccessibleName(texts::ACCESSIBLE_RIGHT_INFERIOR);
    ui.pushButton_PrevPage->setAccessibleName(texts::ACCESSIBLE_PREV_PAGE);
    ui.pushButton_NextPage->setAccessibleName(texts::ACCESSIBLE_NEXT_PAGE);
    ui.pushButton_PIDs->setAccessibleName(texts::ACCESSIBLE_PID_MASKS);
    ui.label->setAccessibleName(texts::ACCESSIBLE_GAUGE_PICTURE);
    name_status_light(ui, false);
}

void name_status_light(Ui_MainWindow& ui, bool connected) {
    ui.label_LedUsbConection->setAccessibleName(connected ? texts::ACCESSIBLE_LIGHT_CONNECTED
                                                          : texts::ACCESSIBLE_LIGHT_DISCONNECTED);
}

void set_up_keyboard(Ui_MainWindow& ui) {
    // The first field has the focus once the window is shown.
    ui.lineEdit_PagesNumber->setFocus();

    ui.actionNovo->setShortcuts(QKeySequence::New);
    ui.actionAbrir->setShortcuts(QKeySequence::Open);
    ui.actionSalvar->setShortcuts(QKeySequence::Save);
    ui.actionSalvar_Como->setShortcuts(QKeySequence::SaveAs);
    // Windows, KDE and plain X11 name no keys for Save As; Ctrl+Shift+S is
    // what GNOME and macOS name and what programs elsewhere use.
    if (ui.actionSalvar_Como->shortcuts().isEmpty())
        ui.actionSalvar_Como->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    // F10 opens the first menu with its first entry picked, as on most
    // desktops.
    QMenuBar* bar = ui.menubar;
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    QObject::connect(f10, &QShortcut::activated, bar, guarded("open_first_menu", [bar] {
                         const QList<QAction*> menus = bar->actions();
                         if (menus.isEmpty() || !menus.first()->menu())
                             return;
                         bar->setActiveAction(menus.first());
                         QMenu* menu = menus.first()->menu();
                         if (!menu->actions().isEmpty())
                             menu->setActiveAction(menu->actions().first());
                     }));

    auto* enter = new EnterPressesButtons(ui.centralwidget);
    for (QPushButton* button : ui.centralwidget->findChildren<QPushButton*>())
        button->installEventFilter(enter);

    new SelectorFocusRing(ui.centralwidget->window(),
                          {ui.comboBox_ExternArc, ui.comboBox_MainQuadrant,
                           ui.comboBox_LeftSuperiorQuadrant, ui.comboBox_RightSuperiorQuadrant,
                           ui.comboBox_LeftInferiorQuadrant, ui.comboBox_RightInferiorQuadrant});
}
