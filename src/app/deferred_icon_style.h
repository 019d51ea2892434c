// The application's style with the menu bar's overflow-button icons decoded
// when first drawn instead of when the menu bar is built. The button shows
// only when the menus don't fit, yet its icons were the only images decoded
// through Qt's image plugins at start-up (the plugin directory scan and
// loading included). Everything else is the base style's, unchanged.
#pragma once

#include <QProxyStyle>

class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Takes the base style over; nullptr: Qt's default style.
    explicit DeferredIconStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // How many deferred icons have been decoded so far (for the tests).
    static int decoded_count();
};
