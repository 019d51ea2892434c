// Covered windows on X11: the server sends a visibility notice when a window
// becomes wholly covered or seen again, once the window asks for them. Qt's
// X11 platform doesn't ask, so each followed window adds the notices to the
// events it selects, and a native event filter reads them. On another
// platform (offscreen, Wayland) nothing is followed.
//
// libxcb is already in the process whenever the X11 platform runs (Qt's
// platform plugin brings it); its functions are taken from there, so the
// program itself doesn't load libxcb on the other platforms.
#include "app/window_occlusion.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>

#include <xcb/xcb.h>

#include <dlfcn.h>

namespace {

// The few libxcb functions used here, from the copy the process holds.
struct Xcb {
    decltype(&xcb_get_window_attributes) get_window_attributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) get_window_attributes_reply = nullptr;
    decltype(&xcb_change_window_attributes) change_window_attributes = nullptr;
    decltype(&xcb_flush) flush = nullptr;

    bool load() {
        void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return false;
        const auto take = [library](auto& function, const char* name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        const bool all = take(get_window_attributes, "xcb_get_window_attributes") &&
                         take(get_window_attributes_reply, "xcb_get_window_attributes_reply") &&
                         take(change_window_attributes, "xcb_change_window_attributes") &&
                         take(flush, "xcb_flush");
        // The library stays loaded: Qt's platform holds it too.
        dlclose(library);
        return all;
    }
};

class X11Occlusion final : public WindowOcclusion, public QAbstractNativeEventFilter {
public:
    explicit X11Occlusion(QObject* parent) : WindowOcclusion(parent) {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection() || !xcb_.load())
            return;
        connection_ = x11->connection();
        // Taken out again by the filter's own destructor.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_VISIBILITY_NOTIFY)
            return false;
        const auto* notice = static_cast<const xcb_visibility_notify_event_t*>(message);
        if (const QPointer<QWindow> window = windows_.value(notice->window))
            set_covered(window, notice->state == XCB_VISIBILITY_FULLY_OBSCURED);
        return false;
    }

protected:
    void follow(QWindow* window) override {
        if (!connection_)
            return;
        const auto id = static_cast<xcb_window_t>(window->winId());
        if (windows_.value(id) == window)
            return;
        windows_.removeIf([](const auto& entry) { return entry.value().isNull(); });
        windows_.insert(id, window);
        // The window's other events stay as Qt selected them: its mask is
        // read once and the notices added to it.
        xcb_get_window_attributes_reply_t* attributes = xcb_.get_window_attributes_reply(
            connection_, xcb_.get_window_attributes(connection_, id), nullptr);
        if (!attributes)
            return;
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        free(attributes);
        xcb_.change_window_attributes(connection_, id, XCB_CW_EVENT_MASK, &mask);
        xcb_.flush(connection_);
    }

private:
    Xcb xcb_;
    xcb_connection_t* connection_ = nullptr;
    QHash<xcb_window_t, QPointer<QWindow>> windows_;
};

} // namespace

WindowOcclusion& WindowOcclusion::instance() {
    static QPointer<WindowOcclusion> occlusion;
    if (!occlusion)
        occlusion = new X11Occlusion(QCoreApplication::instance());
    return *occlusion;
}
