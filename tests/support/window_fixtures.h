// The windows the tests start from. A window's session supervises the link
// on two timers: `session().timer` searches the ports each second,
// `session().serial_timer` polls the open link. With both stopped, only the
// steps a test calls itself happen, and nothing but the code under test
// writes to the link or the console.
#pragma once

#include "app/zorvex_connect.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "support/form_view.h"
#include "support/test_ports.h"
#include "support/window_link.h"

#include <QTimer>

#include <memory>

// Whether the link's polling stays on when the port search is stopped.
enum class Polling { stopped, running };

inline void stop_supervision(MainWindow& w, Polling polling = Polling::stopped) {
    w.session().timer->stop();
    if (polling == Polling::stopped)
        w.session().serial_timer->stop();
}

// A window on `ports` (whose lister outlives them) with its supervision stopped.
inline std::unique_ptr<MainWindow> quiet_window(const FakePorts& ports,
                                                Polling polling = Polling::stopped) {
    auto w = std::make_unique<MainWindow>(ports.lister());
    stop_supervision(*w, polling);
    return w;
}

// What stands behind a quiet window's link.
enum class Link {
    none,      // no link
    recorded,  // a recording port, the window not told it is connected
    connected, // a recording port, and the window shows the link connected
};

// A window without a gauge, its supervision stopped; optionally holding a
// recording port as its link.
struct QuietWindow {
    FakePorts ports;
    MainWindow w{ports.lister()};
    FormView ui{w};
    std::shared_ptr<RecordingPort> port; // the link, unless Link::none

    explicit QuietWindow(Link link = Link::none) {
        stop_supervision(w);
        if (link == Link::none)
            return;
        port = std::make_shared<RecordingPort>();
        w.session().serial = port;
        w.session().current_com = QStringLiteral("/dev/fake0");
        if (link == Link::connected)
            w.set_connected(true);
    }
};

// A quiet window that shows a link to a recording port as connected.
struct ConnectedWindow : QuietWindow {
    ConnectedWindow() : QuietWindow(Link::connected) {}
};

// A window whose ordinary supervision found the gauge simulator on a
// pseudo-terminal and applied its Read answer (see connect_window); the
// timers run on. Configure `sim` before calling link().
struct LinkedWindow {
    FakePorts ports;
    GaugeSimulator sim{&ports};
    MainWindow w{ports.lister()};
    FormView ui{w};

    bool link() { return connect_window(w, sim); }
};
