// Links a window to the gauge simulator for a test: the supervision step
// opens the simulated port, and the wait lasts until the gauge's Read answer
// has filled the form (the simulator's default state has two pages), so that
// nothing else is due on the link when the test starts its own traffic.
#pragma once

#include "app/zorvex_connect.h"
#include "link/serial_port.h"
#include "simulator/gauge_simulator.h"

inline bool connect_window(MainWindow& w, GaugeSimulator& sim) {
    w.session().usb_task();
    if (!w.session().serial || !w.session().serial->is_open())
        return false;
    return GaugeSimulator::wait_until(
        [&] { return sim.read_requests() >= 1 && w.document().page_qtd == 2; }, 5000);
}
