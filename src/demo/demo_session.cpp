/*
 * Sets up a simulated gauge with a made-up car's data and hands the configurator's window the
 * means to find and open it. The constructor loads the starting answer into the link's gauge and
 * sets how it behaves, before any window exists. The window then gets two callbacks, one listing
 * ports and one making them, which both reach the gauge through the link the session owns. The
 * session must therefore outlive its windows and any lister taken from it.
 */
#include "demo/demo_session.h"

#include "app/zorvex_connect.h"
#include "simulator/simulated_gauge.h"
#include "simulator/xmodem_receiver.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>

namespace {

// One availability mask: bit 31 stands for `first`, bit 0 for `first` + 31.
std::uint32_t mask_of(int first, std::initializer_list<int> pids) {
    // The range test keeps the shift between 0 and 31. With `first` 0x21, PID 0x2E is 13 places in
    // and sets bit 18; a PID outside the range is skipped.
    std::uint32_t mask = 0;
    for (const int pid : pids) {
        if (pid >= first && pid < first + 32)
            mask |= std::uint32_t{1} << (31 - (pid - first));
    }
    return mask;
}

nlohmann::ordered_json page(int index, int arc, int main, int left_top, int left_bottom,
                            int right_top, int right_bottom) {
    return {{"Page", index},
            {"PIDs",
             {{"ExternArc", arc},
              {"MainQuadrant", main},
              {"LeftSuperiorQuadrant", left_top},
              {"LeftInferiorQuadrant", left_bottom},
              {"RightSuperiorQuadrant", right_top},
              {"RightInferiorQuadrant", right_bottom}}}};
}

// How long the simulated gauge takes to format its memory (the busy dialog
// shows meanwhile).
constexpr int FORMAT_DELAY_MS = 1500;

} // namespace

QByteArray DemoSession::starting_state() {
    // A turbo car whose engine computer reports most of the catalogue, but no
    // fuel rail pressure (0x23), catalyst temperature (0x3C), ethanol share
    // (0x52) or oil temperature (0x5C). 0x20 and 0x40 announce the next range.
    const auto first = mask_of(0x01, {0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D, 0x0E,
                                      0x0F, 0x10, 0x11, 0x13, 0x14, 0x1C, 0x1F, 0x20});
    const auto second = mask_of(0x21, {0x21, 0x2E, 0x2F, 0x30, 0x31, 0x33, 0x40});
    // 0x60 is left out, so no further range is announced, in keeping with the zero masks for 61
    // and up.
    const auto third = mask_of(0x41, {0x41, 0x42, 0x43, 0x44, 0x46, 0x49, 0x4A});
    // The pages give PIDs in decimal, the masks above in hexadecimal: 47 on the last page is 0x2F,
    // in the second mask. Each PID on a page must also be in a mask, or the demonstration would
    // show a value its car doesn't report. PageQtd must match the number of pages.
    nlohmann::ordered_json state = {
        {"Type", "Read"},
        {"TurboParameters", {{"Alert", 1.8}, {"ZeroPowerOn", 1}}},
        {"ShiftParameters", {{"ShiftLightThrs", 6800}, {"BlinkMode", 1}}},
        {"OxygenParameters", {{"HallmeterLeanValue", 0.25}, {"HallmeterRichValue", 0.95}}},
        {"ScreenParameters",
         {{"PageQtd", 3},
          {"ScreensPIDs", nlohmann::ordered_json::array({page(0, 12, 11, 5, 15, 13, 14),
                                                         page(1, 20, 12, 6, 7, 4, 17),
                                                         page(2, 11, 20, 47, 51, 70, 16)})}}},
        {"FlexSensorType", {{"FlexType", 0}}},
        {"BoostSensorType", {{"BoostType", 1}}},
        {"DeviceParameters", {{"SoftVersion", "2.3.1"}, {"ChipSerial", "DEMO-K7Q4X-0001"}}},
        {"PIDsAvailables",
         {{"PIDs_01_20", first},
          {"PIDs_21_40", second},
          {"PIDs_41_60", third},
          {"PIDs_61_80", 0},
          {"PIDs_81_A0", 0}}}};
    return QByteArray::fromStdString(state.dump());
}

DemoSession::DemoSession()
    : DemoSession(platform_demo_link(DEMO_USB_PID, QString::fromUtf8(DEMO_PORT_DESCRIPTION))) {}

// Takes any link, so the same session runs on a pseudo-terminal or inside the program.
DemoSession::DemoSession(std::unique_ptr<DemoLink> link)
    : link_(std::move(link)), receiver_(std::make_shared<XmodemReceiver>()) {
    SimulatedGauge& gauge = link_->gauge();
    gauge.set_read_answer(starting_state());
    gauge.set_keep_saves(true);
    gauge.set_confirm_pid_resets(true);
    gauge.set_format_delay_ms(FORMAT_DELAY_MS);
    gauge.set_transfer_receiver(receiver_);
}

DemoSession::~DemoSession() = default;

PortLister DemoSession::lister() const {
    // Both lists are asked for anew at each call, the gauge's port first. The link is captured as
    // a plain pointer, which doesn't keep it alive.
    return [link = link_.get()] {
        std::vector<PortInfo> ports = link->gauge_ports();
        std::vector<PortInfo> system = list_system_ports();
        ports.insert(ports.end(), system.begin(), system.end());
        return ports;
    };
}

std::unique_ptr<MainWindow> DemoSession::make_window() const {
    return std::make_unique<MainWindow>(
        lister(), [link = link_.get()] { return link->make_port(); }, /*demo=*/true);
}
