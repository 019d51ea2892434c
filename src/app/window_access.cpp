// The main window's names for screen readers, its first focus and its file
// shortcuts.
#include "app/window_access.h"

#include "app/texts.h"
#include "app/widepopupcombobox.h"
#include "ui_zorvex_connect.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QKeySequence>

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
}
