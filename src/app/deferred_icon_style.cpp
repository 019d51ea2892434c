// A QIconEngine that asks the base style for the real icon the first time
// anything about the icon is wanted, then hands every call on to it.
#include "app/deferred_icon_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace {

// The style hands out placeholder icons for the two toolbar extension buttons and leaves other
// icons to its base. A placeholder keeps the request's arguments; calls that need the picture go
// through icon(), which looks it up once and stores it. The counter is shared by all engines in
// the process and has no lock.
int decoded = 0;

class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QStyle* style, QStyle::StandardPixmap which, const QWidget* widget,
                       std::optional<Qt::LayoutDirection> direction)
        : style_(style), which_(which), widget_(const_cast<QWidget*>(widget)),
          direction_(direction) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& file, const QSize& size, QIcon::Mode mode,
                 QIcon::State state) override {
        icon().addFile(file, size, mode, state);
    }
    // Even a null test resolves the icon, because only the base style's answer can tell.
    bool isNull() override { return icon().isNull(); }
    QString iconName() override { return icon().name(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    // A copy made before the first use does its own lookup later and counts again; one made
    // afterwards carries the resolved icon along.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    QIcon& icon() {
        if (!resolved_) {
            // Set before the lookup, so a null result is kept rather than asked for again on each
            // call.
            resolved_ = true;
            // The style that made the icon may have been replaced since; the
            // icon is then the present style's.
            const QStyle* style = style_ ? style_.data() : QApplication::style();
            // Asking a deferring style would only return another placeholder, so its base is asked
            // instead.
            if (auto deferred = qobject_cast<const DeferredIconStyle*>(style))
                style = deferred->baseStyle();
            if (style) {
                ++decoded;
                // The option is gone by now; of it the base style reads only
                // the direction, kept here.
                QStyleOption option;
                if (direction_)
                    option.direction = *direction_;
                // A request that came without an option is repeated without one. A widget
                // destroyed in the meantime is passed as null.
                real_ = style->standardIcon(which_, direction_ ? &option : nullptr, widget_.data());
            }
        }
        return real_;
    }

    // Icons can outlive the style and the widget; these guarded pointers turn null when their
    // object is destroyed instead of dangling.
    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<QWidget> widget_;
    std::optional<Qt::LayoutDirection> direction_;
    bool resolved_ = false;
    QIcon real_;
};

} // namespace

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

int DeferredIconStyle::decoded_count() {
    return decoded;
}

QIcon DeferredIconStyle::standardIcon(StandardPixmap standard_icon, const QStyleOption* option,
                                      const QWidget* widget) const {
    if (standard_icon != SP_ToolBarHorizontalExtensionButton &&
        standard_icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standard_icon, option, widget);
    // Empty means no option was given, which differs from an option that says left-to-right.
    std::optional<Qt::LayoutDirection> direction;
    if (option)
        direction = option->direction;
    // The QIcon owns the engine and deletes it with its last copy.
    return QIcon(new DeferredIconEngine(baseStyle(), standard_icon, widget, direction));
}
