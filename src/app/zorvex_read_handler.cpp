// Every line the gauge sends: parse it, keep "Read" messages and show their
// blocks in one fixed order (form values, pages, sensors, device identity,
// confirmation, and last the PID masks, which rebuild the slot selectors from
// the pages already in place). Each block is parsed, then shown, then the
// next one is taken: a block that fails to parse ends the message there, with
// the blocks before it shown. Nothing here may throw back into the serial
// poll: a failure ends the handling of this one line and is written to the
// console, and the link stays open.
#include "app/zorvex_read_handler.h"

#include "app/zorvex_connect.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_ui_apply.h"
#include "common/console.h"
#include "common/json_access.h"
#include "device/zorvex_blocks.h"
#include "pids/zorvex_pids.h"
#include "ui_zorvex_connect.h"

#include <set>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

void show_screen(MainWindow& window, const ScreenBlock& block) {
    init_pages(window, block.page_qtd, block.pages);
}

void show_pids(MainWindow& window, const PidsBlock& block) {
    for (std::size_t i = 0; i < PID_MASK_KEYS.size(); ++i) {
        const QString key = QString::fromLatin1(PID_MASK_KEYS[i].key);
        const QString hex = pid_mask_hex(block.masks[i]);
        bool stored = false;
        for (auto& [name, text] : window.pid_masks_hex) {
            if (name == key) {
                text = hex;
                stored = true;
            }
        }
        if (!stored)
            window.pid_masks_hex.emplace_back(key, hex);
    }
    std::set<int> supported = supported_pids(block);
    if (window.ui->checkBox_FlexSensorPresent->isChecked())
        supported.insert(PID_ETHANOL);
    window.available_pids = std::move(supported);
    window.memory_was_reset = false;
    window.setup_pid_combos();
}

void show_message(MainWindow& window, const Json& message) {
    Ui_MainWindow& ui = *window.ui;
    if (const Json* b = find_member(message, "TurboParameters"))
        show_turbo(ui, parse_turbo(*b));
    if (const Json* b = find_member(message, "ShiftParameters"))
        show_shift(ui, parse_shift(*b));
    if (const Json* b = find_member(message, "OxygenParameters"))
        show_oxygen(ui, parse_oxygen(*b));
    if (const Json* b = find_member(message, "ScreenParameters"))
        show_screen(window, parse_screen(*b));
    if (const Json* b = find_member(message, "FlexSensorType"))
        show_flex(ui, parse_flex(*b));
    if (const Json* b = find_member(message, "BoostSensorType"))
        show_boost(ui, parse_boost(*b));
    if (const Json* b = find_member(message, "DeviceParameters"))
        show_device(ui, parse_device(*b));
    // Its modal box runs a nested event loop; the PID step waits for it.
    if (find_member(message, "SaveConfirmationMessage"))
        window.on_save_success();
    if (const Json* b = find_member(message, "PIDsAvailables"))
        show_pids(window, parse_pids(*b));
}

} // namespace

void handle_read_response(MainWindow& window, const QString& json_str) {
    const ReceivedLine line = parse_received_line(json_str);
    if (line.kind == ReceivedLine::Refused)
        console_line(line.console_line);
    if (line.kind != ReceivedLine::Read)
        return;
    try {
        show_message(window, line.message);
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro na mensagem recebida: ") +
                     shortened_description(QString::fromUtf8(e.what())));
    } catch (...) {
        console_line(QStringLiteral("Erro na mensagem recebida"));
    }
}
